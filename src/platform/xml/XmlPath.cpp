/*
 * Evaluates an XPath 1.0 expression over a document's node table and returns the selected node
 * numbers in document order. SelectNodes runs the stages in turn: Tokenize splits the text, Parser
 * builds a tree of Expr and Step, FoldDescendants shortens some "//" steps, and Evaluator walks
 * the tree with a Context of node, position and size. Results travel as a Value of one of four
 * kinds, converted by Str, Num and Truth where another kind is wanted. Syntax errors are raised
 * before evaluation starts, wrong kinds of value during it. The evaluator caches document order,
 * so the tree must not change meanwhile.
 */
#include "platform/xml/XmlPath.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "platform/runtime/Exceptions.h"

namespace qrv::detail {

namespace {

// The namespace the reserved prefix xml is bound to. Name tests with that prefix and lang()
// compare against it by content, not by pointer.
constexpr const char* kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// Nesting of parentheses and predicates a query may use; the parser recurses through them.
constexpr int kMaxNesting = 200;
// Limits the operators of a whole expression. It is counted apart from nesting because the parser
// reads a chain such as "1+1+1" in a loop, yet the resulting tree is as deep as the chain is long,
// and Eval, FoldDescendants and the destructors recurse through it.
constexpr int kMaxOperators = 2000;

// ---- tokens ----------------------------------------------------------------------------------

enum class Tok {
  // Tokenize puts this after the last real token, so the parser has something to look at past the
  // end.
  End,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Dot,
  DotDot,
  At,
  Comma,
  ColonColon,
  Slash,
  SlashSlash,
  Pipe,
  Plus,
  Minus,
  Eq,
  Neq,
  Lt,
  Le,
  Gt,
  Ge,
  Multiply,
  And,
  Or,
  Mod,
  Div,
  Literal,
  Number,
  NameTest,  // "*", "name", "prefix:*" or "prefix:name"
  // The names comment, text, processing-instruction and node, when a "(" follows.
  NodeType,
  FunctionName,
  AxisName,
  Variable,
};

// The text field holds a literal without its quotes, or the name for name, axis, function and
// variable tokens; number is filled for Number. For punctuation and operator words the kind says
// everything.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  double number = 0;
};

// Being noreturn, it lets functions that end in a failure, such as AxisNamed, do without a return
// value there.
[[noreturn]] void Invalid(std::string_view expression, const std::string& why) {
  throw XmlException("Invalid XPath expression \"" + std::string(expression) + "\": " + why);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameStart(char c) {
  // The cast matters where char is signed: bytes from 0x80 up count as letters, so a UTF-8 name is
  // read whole without decoding it.
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}
bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Since "-" and "." continue a name, "a-b" is one name, while "a - b" is a subtraction.
  return IsNameStart(c) || (u >= '0' && u <= '9') || u == '.' || u == '-';
}

bool IsOperatorToken(Tok kind) {
  switch (kind) {
    case Tok::And:
    case Tok::Or:
    case Tok::Mod:
    case Tok::Div:
    case Tok::Multiply:
    case Tok::Slash:
    case Tok::SlashSlash:
    case Tok::Pipe:
    case Tok::Plus:
    case Tok::Minus:
    case Tok::Eq:
    case Tok::Neq:
    case Tok::Lt:
    case Tok::Le:
    case Tok::Gt:
    case Tok::Ge:
      return true;
    default:
      return false;
  }
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  // Whether a "*" or a name here is an operator (XPath's rule: after a token that can end an
  // operand).
  auto operatorContext = [&] {
    if (tokens.empty()) return false;
    const Tok last = tokens.back().kind;
    // In "div div div" the first word has no token before it and is a name, the second follows a
    // name and becomes the operator, and the third follows an operator and is a name again.
    return !(last == Tok::At || last == Tok::ColonColon || last == Tok::LParen || last == Tok::LBracket ||
             last == Tok::Comma || IsOperatorToken(last));
  };
  auto readName = [&] {
    const std::size_t start = i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    return std::string(s.substr(start, i - start));
  };
  while (true) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i >= s.size()) break;
    const char c = s[i];
    Token t;
    // A zero byte stands for "nothing follows", so the two-character tests below need no bounds
    // check of their own.
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == '(') {
      t.kind = Tok::LParen, ++i;
    } else if (c == ')') {
      t.kind = Tok::RParen, ++i;
    } else if (c == '[') {
      t.kind = Tok::LBracket, ++i;
    } else if (c == ']') {
      t.kind = Tok::RBracket, ++i;
    } else if (c == '@') {
      t.kind = Tok::At, ++i;
    } else if (c == ',') {
      t.kind = Tok::Comma, ++i;
    } else if (c == ':' && next == ':') {
      t.kind = Tok::ColonColon, i += 2;
    } else if (c == '/') {
      if (next == '/') {
        t.kind = Tok::SlashSlash, i += 2;
      } else {
        t.kind = Tok::Slash, ++i;
      }
    } else if (c == '|') {
      t.kind = Tok::Pipe, ++i;
    } else if (c == '+') {
      t.kind = Tok::Plus, ++i;
    } else if (c == '-') {
      t.kind = Tok::Minus, ++i;
    } else if (c == '=') {
      t.kind = Tok::Eq, ++i;
    } else if (c == '!' && next == '=') {
      t.kind = Tok::Neq, i += 2;
    } else if (c == '<') {
      if (next == '=') {
        t.kind = Tok::Le, i += 2;
      } else {
        t.kind = Tok::Lt, ++i;
      }
    } else if (c == '>') {
      if (next == '=') {
        t.kind = Tok::Ge, i += 2;
      } else {
        t.kind = Tok::Gt, ++i;
      }
    } else if (c == '"' || c == '\'') {
      // A literal runs to the next quote of the kind that opened it, so the other kind may stand
      // inside; there is no escape.
      const std::size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) Invalid(s, "a literal is not closed");
      t.kind = Tok::Literal;
      t.text = std::string(s.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if ((c >= '0' && c <= '9') || (c == '.' && next >= '0' && next <= '9')) {
      // This branch comes before the one for "." so that ".5" is a number and not the context node
      // followed by 5. Digits after the point are optional, so "5." is a number too. Exponents are
      // not read: in "1e3" the number ends at 1, and e3 is then refused as a name where an
      // operator belongs.
      const std::size_t start = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      }
      t.kind = Tok::Number;
      // The copy gives strtod the terminating zero that a piece of a string_view lacks.
      t.number = std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr);
    } else if (c == '.') {
      if (next == '.') {
        t.kind = Tok::DotDot, i += 2;
      } else {
        t.kind = Tok::Dot, ++i;
      }
    } else if (c == '$') {
      // The name is read so that PrimaryExpr can give it in its error; no variables are defined.
      ++i;
      if (i >= s.size() || !IsNameStart(s[i])) Invalid(s, "a variable without a name");
      t.kind = Tok::Variable;
      t.text = readName();
    } else if (c == '*') {
      ++i;
      t.kind = operatorContext() ? Tok::Multiply : Tok::NameTest;
      t.text = "*";
    } else if (IsNameStart(c)) {
      std::string name = readName();
      // After an operand a word can only be one of these four operators, so "a b" is refused here,
      // before the parser sees it.
      if (operatorContext()) {
        if (name == "and") {
          t.kind = Tok::And;
        } else if (name == "or") {
          t.kind = Tok::Or;
        } else if (name == "mod") {
          t.kind = Tok::Mod;
        } else if (name == "div") {
          t.kind = Tok::Div;
        } else {
          Invalid(s, "\"" + name + "\" where an operator belongs");
        }
      } else {
        // A prefixed name, or "prefix:*".
        if (i + 1 < s.size() && s[i] == ':' && s[i + 1] != ':') {
          // The condition above leaves "::" alone, so in "child::a" the name stays "child" for the
          // axis test below, while "xml:lang" is joined into one token.
          if (s[i + 1] == '*') {
            name += ":*";
            i += 2;
          } else if (IsNameStart(s[i + 1])) {
            ++i;
            name += ":" + readName();
          } else {
            Invalid(s, "a name ends in \":\"");
          }
        }
        // Looks past spaces without consuming them, so "count (a)" is still a call and "child ::
        // a" still names an axis. The "(" or "::" becomes a token of its own in the next pass.
        std::size_t j = i;
        while (j < s.size() && IsSpace(s[j])) ++j;
        const bool call = j < s.size() && s[j] == '(';
        const bool axis = j + 1 < s.size() && s[j] == ':' && s[j + 1] == ':';
        if (call) {
          // Without the parenthesis these are ordinary names: "text" selects elements called text,
          // "text()" selects text nodes.
          t.kind = (name == "comment" || name == "text" || name == "processing-instruction" || name == "node")
                       ? Tok::NodeType
                       : Tok::FunctionName;
        } else if (axis) {
          t.kind = Tok::AxisName;
        } else {
          t.kind = Tok::NameTest;
        }
        t.text = std::move(name);
      }
    } else {
      Invalid(s, std::string("unexpected character '") + c + "'");
    }
    tokens.push_back(std::move(t));
  }
  // The closing End token also means that the list is never empty, which Peek and Take depend on.
  tokens.push_back(Token{});
  return tokens;
}

// ---- the parsed expression -------------------------------------------------------------------

enum class Axis {
  Ancestor,
  AncestorOrSelf,
  Attribute,
  Child,
  Descendant,
  DescendantOrSelf,
  Following,
  FollowingSibling,
  // Accepted by the parser, but Candidates yields nothing for it.
  Namespace,
  Parent,
  Preceding,
  PrecedingSibling,
  Self,
};

bool IsReverse(Axis axis) {
  // Candidates lists these axes from the node outwards, nearest first, and predicates count in
  // that order: "ancestor::*[1]" is the nearest enclosing element. Path turns the list round
  // afterwards.
  return axis == Axis::Ancestor || axis == Axis::AncestorOrSelf || axis == Axis::Preceding ||
         axis == Axis::PrecedingSibling;
}

// AnyName is "*" or "xml:*" and, like Name, is limited to the axis's main kind of node; AnyNode is
// node(); Pi may carry a target in Step::local.
enum class Test { AnyName, Name, AnyNode, Text, Comment, Pi };

enum class Fn {
  Last,
  Position,
  Count,
  Id,
  LocalName,
  NamespaceUri,
  Name,
  String,
  Concat,
  StartsWith,
  Contains,
  SubstringBefore,
  SubstringAfter,
  Substring,
  StringLength,
  NormalizeSpace,
  Translate,
  Boolean,
  Not,
  True,
  False,
  Lang,
  Number,
  Sum,
  Floor,
  Ceiling,
  Round,
};

// Both bounds are inclusive. The parser checks them, so Call can index the arguments a function
// requires without testing their number.
struct FunctionInfo {
  const char* name;
  Fn fn;
  int minArgs;
  int maxArgs;
};

// PrimaryExpr looks functions up here by exact name. A new entry also needs a value in Fn and a
// case in Evaluator::Call.
constexpr FunctionInfo kFunctions[] = {
    {"last", Fn::Last, 0, 0},
    {"position", Fn::Position, 0, 0},
    {"count", Fn::Count, 1, 1},
    {"id", Fn::Id, 1, 1},
    {"local-name", Fn::LocalName, 0, 1},
    {"namespace-uri", Fn::NamespaceUri, 0, 1},
    {"name", Fn::Name, 0, 1},
    {"string", Fn::String, 0, 1},
    {"concat", Fn::Concat, 2, 1 << 20},
    {"starts-with", Fn::StartsWith, 2, 2},
    {"contains", Fn::Contains, 2, 2},
    {"substring-before", Fn::SubstringBefore, 2, 2},
    {"substring-after", Fn::SubstringAfter, 2, 2},
    {"substring", Fn::Substring, 2, 3},
    {"string-length", Fn::StringLength, 0, 1},
    {"normalize-space", Fn::NormalizeSpace, 0, 1},
    {"translate", Fn::Translate, 3, 3},
    {"boolean", Fn::Boolean, 1, 1},
    {"not", Fn::Not, 1, 1},
    {"true", Fn::True, 0, 0},
    {"false", Fn::False, 0, 0},
    {"lang", Fn::Lang, 1, 1},
    {"number", Fn::Number, 0, 1},
    {"sum", Fn::Sum, 1, 1},
    {"floor", Fn::Floor, 1, 1},
    {"ceiling", Fn::Ceiling, 1, 1},
    {"round", Fn::Round, 1, 1},
};

// Declared ahead because steps own predicate expressions while expressions own steps.
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// One step of a location path. A null uri means "no namespace" for Name but "any namespace" for
// AnyName; when set, it points to a constant and is not owned.
struct Step {
  Axis axis = Axis::Child;
  Test test = Test::AnyNode;
  std::string local;          // Name: the local name; Pi: the target ("" for any)
  const char* uri = nullptr;  // Name: its namespace, nullptr for none
  std::vector<ExprPtr> predicates;
};

// Eq to Ge must stay next to each other in this order: PredicateHolds recognises a comparison by
// that range.
enum class Op {
  Or,
  And,
  Eq,
  Neq,
  Lt,
  Le,
  Gt,
  Ge,
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Neg,
  Union,
  Literal,
  Number,
  Call,
  Path,    // a location path, or a filter expression followed by steps
  Filter,  // a primary expression with predicates
};

// One node of the parsed tree, owning its operands. The op decides which fields count: Literal
// uses text; Number uses number; Call uses fn and args; Path uses absolute, start and steps;
// Filter uses args[0] and predicates; the operators use args alone.
struct Expr {
  Op op = Op::Literal;
  std::vector<ExprPtr> args;  // operands; Call: arguments; Filter: the primary expression
  std::string text;
  double number = 0;
  Fn fn = Fn::True;
  // Path: starts at the document, or from the value of `start` (a filter expression), or at the
  // context node.
  bool absolute = false;
  ExprPtr start;
  std::vector<Step> steps;
  std::vector<ExprPtr> predicates;  // Filter
};

// Whether an expression used as a predicate may depend on the position of its node: a number, or
// anything that asks for position() or last().
bool MayBePositional(const Expr& e) {
  // The outermost operation is judged first, by the kind of value it gives, because a predicate
  // that yields a number is compared with the position: [2] depends on it without mentioning
  // position(). Kinds not listed here count as positional as well; a needless true costs no more
  // than the folding.
  switch (e.op) {
    case Op::Or:
    case Op::And:
    case Op::Eq:
    case Op::Neq:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
    case Op::Path:
      break;
    case Op::Call:
      // The functions named here give Booleans. The rest, such as count() or string(), are taken
      // as positional.
      if (e.fn != Fn::Not && e.fn != Fn::Boolean && e.fn != Fn::StartsWith && e.fn != Fn::Contains &&
          e.fn != Fn::Lang && e.fn != Fn::True && e.fn != Fn::False) {
        return true;
      }
      break;
    default:
      return true;
  }
  std::vector<const Expr*> pending{&e};
  // A Boolean may still be computed from a position, so the operands are searched, with a list in
  // place of recursion. "[position() = 1]" is found through the operands of "=". "[a[1]]" is not
  // positional, as its 1 belongs to the inner step.
  while (!pending.empty()) {
    const Expr* x = pending.back();
    pending.pop_back();
    if (x->op == Op::Call && (x->fn == Fn::Position || x->fn == Fn::Last)) return true;
    for (const ExprPtr& a : x->args) pending.push_back(a.get());
    if (x->start) pending.push_back(x->start.get());
    for (const ExprPtr& p : x->predicates) pending.push_back(p.get());
    // Predicates of steps have positions of their own.
  }
  return false;
}

// A recursive-descent parser with one method for each level of precedence, from OrExpr, which
// binds weakest, down to PathExpr. Decisions need just the current token, because Tokenize has
// already told operators from names. The source is held as a view and must outlive the parser.
class Parser {
public:
  explicit Parser(std::string_view source) : source_(source), tokens_(Tokenize(source)) {}

  ExprPtr Parse() {
    ExprPtr e = OrExpr();
    // Without this test "a)" would be accepted as "a".
    if (Peek().kind != Tok::End) Fail("unexpected text after the expression");
    return e;
  }

private:
  const Token& Peek(std::size_t ahead = 0) const {
    // Clamped to the closing End token, so looking past the end gives End again.
    return tokens_[std::min(at_ + ahead, tokens_.size() - 1)];
  }
  Token Take() {
    Token t = Peek();
    // End is never stepped over, so a parser that runs out of text keeps seeing it and fails in an
    // orderly way.
    if (at_ < tokens_.size() - 1) ++at_;
    return t;
  }
  bool Accept(Tok kind) {
    if (Peek().kind != kind) return false;
    Take();
    return true;
  }
  void Expect(Tok kind, const char* what) {
    if (!Accept(kind)) Fail(std::string("expected ") + what);
  }
  [[noreturn]] void Fail(const std::string& why) const { Invalid(source_, why); }

  // Operators chain to the left, and each is one level of the evaluation's recursion.
  ExprPtr Binary(Op op, ExprPtr a, ExprPtr b) {
    // This counter only rises, so it covers the whole expression, unlike the nesting depth, which
    // falls again.
    if (++operators_ > kMaxOperators) Fail("too many operators");
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
  }

  // Counts one level of recursion for as long as it lives, so the depth is restored on every
  // return. If the constructor throws, the destructor does not run and the count stays raised, but
  // that exception ends the parse anyway.
  struct Nest {
    explicit Nest(Parser& p) : parser(p) {
      if (++parser.depth_ > kMaxNesting) parser.Fail("nested too deeply");
    }
    ~Nest() { --parser.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    Parser& parser;
  };

  ExprPtr OrExpr() {
    // Parentheses, predicates and function arguments all come back through this method, so one
    // guard here bounds their nesting together. Only UnaryExpr recurses without passing here and
    // has its own.
    Nest nest(*this);
    ExprPtr e = AndExpr();
    while (Accept(Tok::Or)) e = Binary(Op::Or, std::move(e), AndExpr());
    return e;
  }
  ExprPtr AndExpr() {
    ExprPtr e = EqualityExpr();
    while (Accept(Tok::And)) e = Binary(Op::And, std::move(e), EqualityExpr());
    return e;
  }
  // Comparisons chain to the left like the other operators: "1 = 1 = 2" is (1 = 1) = 2, a Boolean
  // compared with a number.
  ExprPtr EqualityExpr() {
    ExprPtr e = RelationalExpr();
    while (true) {
      if (Accept(Tok::Eq)) {
        e = Binary(Op::Eq, std::move(e), RelationalExpr());
      } else if (Accept(Tok::Neq)) {
        e = Binary(Op::Neq, std::move(e), RelationalExpr());
      } else {
        return e;
      }
    }
  }
  // "3 > 2 > 1" is read as (3 > 2) > 1; the Boolean true becomes 1, and 1 > 1 is false.
  ExprPtr RelationalExpr() {
    ExprPtr e = AdditiveExpr();
    while (true) {
      const Tok k = Peek().kind;
      // Ge is also what any other token maps to here; the next line returns before such a value is
      // used.
      const Op op = k == Tok::Lt ? Op::Lt : k == Tok::Le ? Op::Le : k == Tok::Gt ? Op::Gt : Op::Ge;
      if (k != Tok::Lt && k != Tok::Le && k != Tok::Gt && k != Tok::Ge) return e;
      Take();
      e = Binary(op, std::move(e), AdditiveExpr());
    }
  }
  // Grouping to the left matters for subtraction: "10 - 2 - 3" is (10 - 2) - 3, which is 5.
  ExprPtr AdditiveExpr() {
    ExprPtr e = MultiplicativeExpr();
    while (true) {
      if (Accept(Tok::Plus)) {
        e = Binary(Op::Add, std::move(e), MultiplicativeExpr());
      } else if (Accept(Tok::Minus)) {
        e = Binary(Op::Sub, std::move(e), MultiplicativeExpr());
      } else {
        return e;
      }
    }
  }
  ExprPtr MultiplicativeExpr() {
    ExprPtr e = UnaryExpr();
    while (true) {
      if (Accept(Tok::Multiply)) {
        e = Binary(Op::Mul, std::move(e), UnaryExpr());
      } else if (Accept(Tok::Div)) {
        e = Binary(Op::Div, std::move(e), UnaryExpr());
      } else if (Accept(Tok::Mod)) {
        e = Binary(Op::Mod, std::move(e), UnaryExpr());
      } else {
        return e;
      }
    }
  }
  // The minus binds more loosely than "|", so "-a|b" negates the number of the joined node-set,
  // and more tightly than "*". A run of signs such as "--1" recurses here, hence the guard.
  ExprPtr UnaryExpr() {
    if (Accept(Tok::Minus)) {
      Nest nest(*this);
      auto e = std::make_unique<Expr>();
      e->op = Op::Neg;
      e->args.push_back(UnaryExpr());
      return e;
    }
    ExprPtr e = PathExpr();
    while (Accept(Tok::Pipe)) e = Binary(Op::Union, std::move(e), PathExpr());
    return e;
  }

  // The tokens that begin a primary expression and not a location step. A variable is among them
  // so that it reaches PrimaryExpr and its specific error.
  bool StartsFilter() const {
    const Tok k = Peek().kind;
    return k == Tok::LParen || k == Tok::Literal || k == Tok::Number || k == Tok::Variable ||
           k == Tok::FunctionName;
  }

  ExprPtr PathExpr() {
    if (StartsFilter()) {
      ExprPtr filter = FilterExpr();
      // A primary expression becomes a path only when a slash follows: "(a)" is returned as it is,
      // while "(a)/b" becomes a path whose start is the part in parentheses.
      if (Peek().kind != Tok::Slash && Peek().kind != Tok::SlashSlash) return filter;
      auto path = std::make_unique<Expr>();
      path->op = Op::Path;
      path->start = std::move(filter);
      RelativeSteps(*path, true);
      return path;
    }
    auto path = std::make_unique<Expr>();
    path->op = Op::Path;
    if (Peek().kind == Tok::Slash) {
      // The slash is consumed here because the absolute flag already expresses it. Steps are
      // optional after it: "/" alone selects the document.
      Take();
      path->absolute = true;
      if (StartsStep()) RelativeSteps(*path, false);
      return path;
    }
    if (Peek().kind == Tok::SlashSlash) {
      // The "//" is left in place, since RelativeSteps must see it to add the step it abbreviates.
      path->absolute = true;
      RelativeSteps(*path, true);
      return path;
    }
    if (!StartsStep()) Fail("expected a location step");
    RelativeSteps(*path, false);
    return path;
  }

  bool StartsStep() const {
    const Tok k = Peek().kind;
    return k == Tok::Dot || k == Tok::DotDot || k == Tok::At || k == Tok::AxisName || k == Tok::NameTest ||
           k == Tok::NodeType;
  }

  // The step "//" stands for: "a//b" means a/descendant-or-self::node()/b.
  static Step DescendantOrSelfNode() {
    Step s;
    s.axis = Axis::DescendantOrSelf;
    s.test = Test::AnyNode;
    return s;
  }

  // Steps separated by "/" and "//"; `leadingSeparator`: the next token is one of those.
  void RelativeSteps(Expr& path, bool leadingSeparator) {
    // For "a//b" the first pass reads a without a separator, the second takes "//", adds the
    // implied step and reads b, and the third finds no separator and returns, leaving three steps.
    // A separator must be followed by a step, so "a/" fails in ParseStep.
    bool first = !leadingSeparator;
    while (true) {
      if (!first) {
        if (Accept(Tok::SlashSlash)) {
          path.steps.push_back(DescendantOrSelfNode());
        } else if (!Accept(Tok::Slash)) {
          return;
        }
      }
      first = false;
      path.steps.push_back(ParseStep());
    }
  }

  Step ParseStep() {
    Step step;
    // The abbreviations "." and ".." take no predicates: in ".[1]" the bracket is left over and
    // reported as unexpected text. "self::node()[1]" is the long form that allows one.
    if (Accept(Tok::Dot)) {
      step.axis = Axis::Self;
      step.test = Test::AnyNode;
      return step;
    }
    if (Accept(Tok::DotDot)) {
      step.axis = Axis::Parent;
      step.test = Test::AnyNode;
      return step;
    }
    if (Accept(Tok::At)) {
      step.axis = Axis::Attribute;
    } else if (Peek().kind == Tok::AxisName) {
      // With neither "@" nor an axis name, the step keeps its default axis, child.
      step.axis = AxisNamed(Take().text);
      Expect(Tok::ColonColon, "\"::\"");
    }
    const Token t = Take();
    if (t.kind == Tok::NameTest) {
      NameTest(t.text, step);
    } else if (t.kind == Tok::NodeType) {
      Expect(Tok::LParen, "\"(\"");
      if (t.text == "processing-instruction") {
        step.test = Test::Pi;
        // The target is optional and belongs to this node type alone; "text('x')" fails at the
        // closing parenthesis expected below.
        if (Peek().kind == Tok::Literal) step.local = Take().text;
      } else {
        step.test = t.text == "node" ? Test::AnyNode : t.text == "text" ? Test::Text : Test::Comment;
      }
      Expect(Tok::RParen, "\")\"");
    } else {
      Fail("expected a node test");
    }
    while (Peek().kind == Tok::LBracket) step.predicates.push_back(Predicate());
    return step;
  }

  Axis AxisNamed(const std::string& name) const {
    static const std::pair<const char*, Axis> kAxes[] = {
        {"ancestor", Axis::Ancestor},
        {"ancestor-or-self", Axis::AncestorOrSelf},
        {"attribute", Axis::Attribute},
        {"child", Axis::Child},
        {"descendant", Axis::Descendant},
        {"descendant-or-self", Axis::DescendantOrSelf},
        {"following", Axis::Following},
        {"following-sibling", Axis::FollowingSibling},
        {"namespace", Axis::Namespace},
        {"parent", Axis::Parent},
        {"preceding", Axis::Preceding},
        {"preceding-sibling", Axis::PrecedingSibling},
        {"self", Axis::Self},
    };
    for (const auto& [n, axis] : kAxes) {
      if (name == n) return axis;
    }
    Fail("unknown axis \"" + name + "\"");
  }

  void NameTest(const std::string& text, Step& step) const {
    if (text == "*") {
      step.test = Test::AnyName;
      return;
    }
    const std::size_t colon = text.find(':');
    // A plain name leaves uri null, and Matches then accepts just nodes without a namespace.
    if (colon == std::string::npos) {
      step.test = Test::Name;
      step.local = text;
      return;
    }
    // Only the prefix XML itself reserves is known: no others are registered.
    if (text.compare(0, colon, "xml") != 0)
      Fail("undefined namespace prefix \"" + text.substr(0, colon) + "\"");
    // "xml:lang" becomes the local name "lang" in the XML namespace; "xml:*" becomes any name in
    // that namespace.
    step.uri = kXmlNamespace;
    step.local = text.substr(colon + 1);
    step.test = step.local == "*" ? Test::AnyName : Test::Name;
  }

  ExprPtr Predicate() {
    Expect(Tok::LBracket, "\"[\"");
    ExprPtr e = OrExpr();
    Expect(Tok::RBracket, "\"]\"");
    return e;
  }

  // Predicates here apply to the whole value: "(//a)[1]" is the first a of the document, while
  // "//a[1]" is the first a under each parent.
  ExprPtr FilterExpr() {
    ExprPtr primary = PrimaryExpr();
    if (Peek().kind != Tok::LBracket) return primary;
    auto filter = std::make_unique<Expr>();
    filter->op = Op::Filter;
    filter->args.push_back(std::move(primary));
    while (Peek().kind == Tok::LBracket) filter->predicates.push_back(Predicate());
    return filter;
  }

  ExprPtr PrimaryExpr() {
    const Token t = Take();
    switch (t.kind) {
      case Tok::LParen: {
        // Parentheses leave no node in the tree; the grouping lies in its shape.
        ExprPtr e = OrExpr();
        Expect(Tok::RParen, "\")\"");
        return e;
      }
      case Tok::Literal: {
        auto e = std::make_unique<Expr>();
        e->op = Op::Literal;
        e->text = t.text;
        return e;
      }
      case Tok::Number: {
        auto e = std::make_unique<Expr>();
        e->op = Op::Number;
        e->number = t.number;
        return e;
      }
      // Fail does not return, so control cannot run on into the next case.
      case Tok::Variable:
        Fail("undefined variable $" + t.text);
      case Tok::FunctionName: {
        const FunctionInfo* info = nullptr;
        for (const FunctionInfo& f : kFunctions) {
          if (t.text == f.name) info = &f;
        }
        if (info == nullptr) Fail("unknown function " + t.text + "()");
        auto e = std::make_unique<Expr>();
        e->op = Op::Call;
        e->fn = info->fn;
        Expect(Tok::LParen, "\"(\"");
        if (!Accept(Tok::RParen)) {
          do {
            e->args.push_back(OrExpr());
          } while (Accept(Tok::Comma));
          Expect(Tok::RParen, "\")\"");
        }
        // Counting here turns "count()" into a syntax error and lets the evaluator read required
        // arguments directly.
        const int n = static_cast<int>(e->args.size());
        if (n < info->minArgs || n > info->maxArgs) Fail(t.text + "() takes another number of arguments");
        return e;
      }
      default:
        Fail("expected an expression");
    }
  }

  std::string_view source_;
  std::vector<Token> tokens_;
  std::size_t at_ = 0;
  int depth_ = 0;
  int operators_ = 0;
};

// "//name" (descendant-or-self::node()/child::name) becomes descendant::name when the step's
// predicates do not depend on positions: the same nodes, found in one walk, in document order.
void FoldDescendants(Expr& e) {
  // Nested paths are folded first: operands, arguments, start expressions and predicates can hold
  // paths of their own.
  for (ExprPtr& a : e.args) FoldDescendants(*a);
  if (e.start) FoldDescendants(*e.start);
  for (ExprPtr& p : e.predicates) FoldDescendants(*p);
  for (Step& s : e.steps) {
    for (ExprPtr& p : s.predicates) FoldDescendants(*p);
  }
  if (e.op != Op::Path) return;
  std::vector<Step> folded;
  for (std::size_t i = 0; i < e.steps.size(); ++i) {
    // "//a" is two steps here and becomes the single step descendant::a. "//a[1]" must stay as it
    // is: it gives the first a under each parent, while descendant::a[1] would give one node for
    // the whole subtree.
    Step& s = e.steps[i];
    if (i + 1 < e.steps.size() && s.axis == Axis::DescendantOrSelf && s.test == Test::AnyNode &&
        s.predicates.empty() && e.steps[i + 1].axis == Axis::Child &&
        std::none_of(e.steps[i + 1].predicates.begin(), e.steps[i + 1].predicates.end(),
                     [](const ExprPtr& p) { return MayBePositional(*p); })) {
      Step next = std::move(e.steps[i + 1]);
      next.axis = Axis::Descendant;
      folded.push_back(std::move(next));
      // Passes over the child step that was merged, in addition to the loop's own increment.
      ++i;
      continue;
    }
    folded.push_back(std::move(s));
  }
  e.steps = std::move(folded);
}

// ---- values ----------------------------------------------------------------------------------

struct Value {
  // The kind names the field that holds the result. A node list is kept in document order without
  // duplicates, which Str relies on when it takes the front node as the first.
  enum Kind { Nodes, String, Number, Boolean } kind = Boolean;
  std::vector<NodeId> nodes;
  std::string text;
  double number = 0;
  bool boolean = false;

  static Value OfNodes(std::vector<NodeId> n) {
    Value v;
    v.kind = Nodes;
    v.nodes = std::move(n);
    return v;
  }
  static Value OfString(std::string s) {
    Value v;
    v.kind = String;
    v.text = std::move(s);
    return v;
  }
  static Value OfNumber(double d) {
    Value v;
    v.kind = Number;
    v.number = d;
    return v;
  }
  static Value OfBoolean(bool b) {
    Value v;
    v.kind = Boolean;
    v.boolean = b;
    return v;
  }
};

// The form is checked by hand because strtod accepts more than XPath does: "1e3", "+5" and "0x10"
// must give NaN. " -12.5 " is trimmed, has three digits and gives -12.5; "" and "." have no digits
// and give NaN.
double StringToNumber(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  s = s.substr(b, e - b);
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0 || i != s.size()) return std::numeric_limits<double>::quiet_NaN();
  return std::strtod(std::string(s).c_str(), nullptr);
}

std::string NumberToString(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  // Negative zero also equals 0, so it is written without a sign.
  if (d == 0) return "0";
  char buffer[64];
  if (d == std::floor(d) && std::fabs(d) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", d);
    return buffer;
  }
  const double magnitude = std::fabs(d);
  if (magnitude >= 1e-5 && magnitude < 1e15) {
    // Chooses the decimals so that about 15 significant digits are written, which hides binary
    // rounding: 0.1 + 0.2 has one integer digit, prints as 0.30000000000000 and is cut to 0.3.
    // 123.456 has three and gets 12 decimals before its zeros are cut.
    const int integerDigits = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 1;
    std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, 15 - integerDigits), d);
    std::string s = buffer;
    // Zeros may be cut only after a decimal point; with no decimals printed, a final zero is part
    // of the integer.
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s;
  }
  // Very large and very small numbers keep an exponent, and zeros are cut from the mantissa alone:
  // 1e20 prints as 1.00000000000000e+20 and becomes 1e+20.
  std::snprintf(buffer, sizeof buffer, "%.14e", d);
  std::string s = buffer;
  const std::size_t exponent = s.find('e');
  std::string mantissa = s.substr(0, exponent);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  return mantissa + s.substr(exponent);
}

// Code points of UTF-8 text, as the offsets where each begins (and the end).
std::vector<std::size_t> CharacterStarts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so any other byte begins a character. An
    // "a" followed by a two-byte letter gives 0, 1 and the end 3: the list is one longer than the
    // number of characters.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(s.size());
  return starts;
}

// ---- evaluation ------------------------------------------------------------------------------

struct Context {
  NodeId node = 0;
  // Positions are 1-based. With these defaults, position() and last() both give 1 outside any
  // predicate.
  std::size_t position = 1;
  std::size_t size = 1;
};

class Evaluator {
public:
  explicit Evaluator(const XmlDocData& data) : data_(data) {}

  Value Eval(const Expr& e, const Context& c) {
    switch (e.op) {
      case Op::Or:
        // The right side is not evaluated when the left one decides, so an error in it does not
        // arise then.
        return Value::OfBoolean(Truth(Eval(*e.args[0], c)) || Truth(Eval(*e.args[1], c)));
      case Op::And:
        return Value::OfBoolean(Truth(Eval(*e.args[0], c)) && Truth(Eval(*e.args[1], c)));
      case Op::Eq:
      case Op::Neq:
      case Op::Lt:
      case Op::Le:
      case Op::Gt:
      case Op::Ge:
        return Value::OfBoolean(Compare(e, c));
      case Op::Add:
        return Value::OfNumber(Num(Eval(*e.args[0], c)) + Num(Eval(*e.args[1], c)));
      case Op::Sub:
        return Value::OfNumber(Num(Eval(*e.args[0], c)) - Num(Eval(*e.args[1], c)));
      case Op::Mul:
        return Value::OfNumber(Num(Eval(*e.args[0], c)) * Num(Eval(*e.args[1], c)));
      case Op::Div:
        // Floating-point division raises nothing for a zero divisor: "1 div 0" gives Infinity and
        // "0 div 0" gives NaN.
        return Value::OfNumber(Num(Eval(*e.args[0], c)) / Num(Eval(*e.args[1], c)));
      case Op::Mod:
        // The result takes the sign of the left operand: "-5 mod 2" is -1 and "5 mod -2" is 1.
        return Value::OfNumber(std::fmod(Num(Eval(*e.args[0], c)), Num(Eval(*e.args[1], c))));
      case Op::Neg:
        return Value::OfNumber(-Num(Eval(*e.args[0], c)));
      case Op::Union: {
        Value a = Eval(*e.args[0], c);
        Value b = Eval(*e.args[1], c);
        if (a.kind != Value::Nodes || b.kind != Value::Nodes) Fail("\"|\" joins node-sets only");
        a.nodes.insert(a.nodes.end(), b.nodes.begin(), b.nodes.end());
        // The joined list may be out of order and may hold a node twice, as in "a | a".
        Normalize(a.nodes);
        return a;
      }
      case Op::Literal:
        return Value::OfString(e.text);
      case Op::Number:
        return Value::OfNumber(e.number);
      case Op::Call:
        return Call(e, c);
      case Op::Path:
        return Value::OfNodes(Path(e, c));
      case Op::Filter: {
        Value v = Eval(*e.args[0], c);
        if (v.kind != Value::Nodes) Fail("a predicate filters node-sets only");
        // Each predicate counts positions among the nodes the previous one kept, here in document
        // order.
        for (const ExprPtr& p : e.predicates) v.nodes = Filter(v.nodes, *p);
        return v;
      }
    }
    return Value{};
  }

  std::vector<NodeId> Path(const Expr& e, const Context& c) {
    std::vector<NodeId> current;
    if (e.start) {
      Value v = Eval(*e.start, c);
      if (v.kind != Value::Nodes) Fail("a path continues from a node-set only");
      current = std::move(v.nodes);
    } else {
      current.push_back(e.absolute ? XmlDocData::kDocument : c.node);
    }
    for (const Step& step : e.steps) {
      std::vector<NodeId> next;
      std::vector<NodeId> found;
      // Predicates are applied for one context node at a time, before the results are joined; that
      // is why "a/b[1]" gives the first b of every a.
      for (const NodeId node : current) {
        found.clear();
        Candidates(step, node, found);
        for (const ExprPtr& p : step.predicates) found = Filter(found, *p);
        // Must follow the predicates, which count from the nearest node, and brings the list into
        // document order.
        if (IsReverse(step.axis)) std::reverse(found.begin(), found.end());
        next.insert(next.end(), found.begin(), found.end());
      }
      // From a single node an axis yields an ordered list without repeats. Several nodes can reach
      // the same one, such as a shared ancestor, so their joined list must be sorted.
      if (current.size() > 1) Normalize(next);
      current = std::move(next);
      if (current.empty()) break;
    }
    return current;
  }

  [[noreturn]] static void Fail(const std::string& why) {
    throw XmlException("XPath evaluation failed: " + why);
  }

private:
  // ---- axes ----

  bool Matches(const Step& step, NodeId node) const {
    const NodeKind kind = data_.Kind(node);
    // "*" and names mean attributes on the attribute axis and elements on the others, so "self::*"
    // does not match an attribute.
    const NodeKind principal = step.axis == Axis::Attribute ? NodeKind::Attribute : NodeKind::Element;
    switch (step.test) {
      case Test::AnyNode:
        return kind != NodeKind::Namespace && kind != NodeKind::DocumentType;
      case Test::AnyName:
        return kind == principal && (step.uri == nullptr || Uri(node) == step.uri);
      case Test::Name: {
        if (kind != principal) return false;
        const XmlDocData::NameEntry& name = data_.NameOfNode(node);
        if (name.local != step.local) return false;
        if (step.uri == nullptr) return name.uri == nullptr;
        return name.uri != nullptr && std::strcmp(name.uri, step.uri) == 0;
      }
      case Test::Text:
        return kind == NodeKind::Text || kind == NodeKind::CData;
      case Test::Comment:
        return kind == NodeKind::Comment;
      case Test::Pi:
        return kind == NodeKind::ProcessingInstruction &&
               (step.local.empty() || data_.NameOfNode(node).qualified == step.local);
    }
    return false;
  }

  // Returns a std::string so that comparing it with step.uri compares characters, not addresses.
  std::string Uri(NodeId node) const {
    const char* uri = data_.NameOfNode(node).uri;
    return uri != nullptr ? uri : "";
  }

  bool IsTreeNode(NodeId node) const {
    const NodeKind kind = data_.Kind(node);
    return kind != NodeKind::Attribute && kind != NodeKind::Namespace;
  }

  // The next node after `node` in document order, not entering `node`'s own subtree; 0 past the
  // end of the tree.
  NodeId AfterSubtree(NodeId node) const {
    while (node != 0) {
      if (const NodeId next = data_.Next(node)) return next;
      node = data_.Parent(node);
    }
    return 0;
  }
  // Walks the subtree of `top` in document order: down first, then to the next sibling, then up
  // until a sibling turns up. For a with children b (holding c) and d, starting at a, it gives b,
  // c, d and then 0. `node` must be `top` or lie below it, or the climb would miss its stop.
  NodeId NextInOrder(NodeId node, NodeId top) const {
    if (const NodeId first = data_.FirstChild(node)) return first;
    while (node != top) {
      if (const NodeId next = data_.Next(node)) return next;
      node = data_.Parent(node);
    }
    return 0;
  }

  // The nodes of `step`'s axis from `node` that pass its node test, in the axis's order.
  void Candidates(const Step& step, NodeId node, std::vector<NodeId>& out) const {
    auto add = [&](NodeId n) {
      if (Matches(step, n)) out.push_back(n);
    };
    switch (step.axis) {
      case Axis::Child:
        for (NodeId c = data_.FirstChild(node); c != 0; c = data_.Next(c)) add(c);
        break;
      case Axis::DescendantOrSelf:
        add(node);
        [[fallthrough]];
      case Axis::Descendant:
        // An attribute or namespace declaration has no descendants in XPath.
        if (IsTreeNode(node)) {
          for (NodeId n = data_.FirstChild(node); n != 0; n = NextInOrder(n, node)) add(n);
        }
        break;
      case Axis::Self:
        add(node);
        break;
      case Axis::Parent:
        if (const NodeId p = data_.Parent(node)) add(p);
        break;
      case Axis::AncestorOrSelf:
        add(node);
        [[fallthrough]];
      case Axis::Ancestor:
        for (NodeId p = data_.Parent(node); p != 0; p = data_.Parent(p)) add(p);
        break;
      case Axis::FollowingSibling:
        // Next on an attribute leads to another attribute of the element, which XPath does not
        // regard as a sibling.
        if (IsTreeNode(node)) {
          for (NodeId s = data_.Next(node); s != 0; s = data_.Next(s)) add(s);
        }
        break;
      case Axis::PrecedingSibling:
        if (IsTreeNode(node)) {
          for (NodeId s = data_.Previous(node); s != 0; s = data_.Previous(s)) add(s);
        }
        break;
      case Axis::Following: {
        const NodeId from = IsTreeNode(node) ? node : data_.Parent(node);
        if (from == 0) break;
        // Starting past the node's subtree leaves out its descendants; its ancestors begin before
        // it, so the walk cannot meet them.
        for (NodeId n = AfterSubtree(from); n != 0;) {
          add(n);
          const NodeId first = data_.FirstChild(n);
          n = first != 0 ? first : AfterSubtree(n);
        }
        break;
      }
      case Axis::Preceding: {
        const NodeId from = IsTreeNode(node) ? node : data_.Parent(node);
        if (from == 0) break;
        // The climb below passes through the ancestors, which do not belong to this axis, so they
        // are collected to be left out.
        std::vector<NodeId> ancestors;
        for (NodeId p = data_.Parent(from); p != 0; p = data_.Parent(p)) ancestors.push_back(p);
        NodeId cur = from;
        while (true) {
          // Reverse document order: the deepest last descendant of the previous sibling comes
          // first, and a parent after its children. For a with children b (holding c) and d,
          // starting at d, this adds c and then b, and skips a as an ancestor.
          if (const NodeId previous = data_.Previous(cur)) {
            cur = previous;
            while (const NodeId last = data_.LastChild(cur)) cur = last;
            add(cur);
            continue;
          }
          cur = data_.Parent(cur);
          if (cur == 0 || data_.Kind(cur) == NodeKind::Document) break;
          if (std::find(ancestors.begin(), ancestors.end(), cur) == ancestors.end()) add(cur);
        }
        break;
      }
      case Axis::Attribute:
        for (NodeId a = data_.FirstAttribute(node); a != 0; a = data_.Next(a)) {
          if (data_.Kind(a) == NodeKind::Attribute) add(a);
        }
        break;
      case Axis::Namespace:
        break;
    }
  }

  std::vector<NodeId> Filter(const std::vector<NodeId>& nodes, const Expr& predicate) {
    std::vector<NodeId> kept;
    Context c;
    // last() is the size of the list before this predicate removes anything, and the positions
    // likewise refer to that list.
    c.size = nodes.size();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      c.node = nodes[i];
      c.position = i + 1;
      if (PredicateHolds(predicate, c)) kept.push_back(nodes[i]);
    }
    return kept;
  }

  bool PredicateHolds(const Expr& predicate, const Context& c) {
    // A number selects by position: [2] holds for the second node, [1.5] for none. This case and
    // the next are shortcuts past the general evaluation below.
    if (predicate.op == Op::Number) return static_cast<double>(c.position) == predicate.number;
    if (predicate.op >= Op::Eq && predicate.op <= Op::Ge) return Compare(predicate, c);
    Value v = Eval(predicate, c);
    // Catches numbers that are computed, such as [last()] or [last() - 1].
    if (v.kind == Value::Number) return static_cast<double>(c.position) == v.number;
    return Truth(v);
  }

  // ---- document order ----

  std::uint32_t OrderOf(NodeId node) {
    // A zero means "not numbered yet". The first request for a node numbers its whole tree from
    // the top, so queries that need no sorting do not pay for it.
    if (order_.size() < data_.Limit()) order_.resize(data_.Limit(), 0);
    if (order_[node] == 0) Number(data_.Top(node));
    return order_[node];
  }

  // Numbers a whole tree in document order: each element, then its attributes, then its children.
  void Number(NodeId top) {
    for (NodeId n = top; n != 0; n = NextInOrder(n, top)) {
      // The counter runs on from tree to tree, so nodes of separate trees get different numbers,
      // and it starts at 1 to keep 0 free.
      order_[n] = ++counter_;
      for (NodeId a = data_.FirstAttribute(n); a != 0; a = data_.Next(a)) order_[a] = ++counter_;
    }
  }

  // Puts nodes in document order, each once.
  void Normalize(std::vector<NodeId>& nodes) {
    if (nodes.size() < 2) return;
    bool ordered = true;
    std::uint32_t last = OrderOf(nodes[0]);
    for (std::size_t i = 1; i < nodes.size() && ordered; ++i) {
      const std::uint32_t key = OrderOf(nodes[i]);
      // Strictly greater, so a repeated node also counts as disorder and leads to the sort.
      ordered = key > last;
      last = key;
    }
    if (ordered) return;
    // The check above may have stopped early, and the comparison below reads order_ directly, so
    // every node must have its number first.
    for (const NodeId n : nodes) OrderOf(n);
    std::sort(nodes.begin(), nodes.end(), [&](NodeId a, NodeId b) { return order_[a] < order_[b]; });
    // unique drops neighbours only; the sort has put equal nodes side by side.
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  }

  // ---- conversions ----

  // The string-value of a node.
  std::string StringOf(NodeId node) const {
    switch (data_.Kind(node)) {
      case NodeKind::Element:
      case NodeKind::Document: {
        std::string s;
        // Joins the text at any depth and passes over comments and processing instructions: an
        // element holding x, then b with y, then z gives "xyz".
        for (NodeId n = data_.FirstChild(node); n != 0; n = NextInOrder(n, node)) {
          const NodeKind kind = data_.Kind(n);
          if (kind == NodeKind::Text || kind == NodeKind::CData) s += data_.Text(n);
        }
        return s;
      }
      default:
        return std::string(data_.Text(node));
    }
  }

  // The string-value of a node, without a copy where it is one text (most nodes).
  std::string_view StringView(NodeId node, std::string& scratch) const {
    const NodeKind kind = data_.Kind(node);
    if (kind != NodeKind::Element && kind != NodeKind::Document) return data_.Text(node);
    const NodeId first = data_.FirstChild(node);
    if (first == 0) return {};
    const NodeKind firstKind = data_.Kind(first);
    // An element with one text child and nothing else can lend that text directly. Otherwise the
    // result lies in `scratch` and lasts until the caller passes the same string again.
    if (data_.Next(first) == 0 && (firstKind == NodeKind::Text || firstKind == NodeKind::CData)) {
      return data_.Text(first);
    }
    scratch = StringOf(node);
    return scratch;
  }

  std::string Str(const Value& v) {
    switch (v.kind) {
      case Value::Nodes:
        return v.nodes.empty() ? std::string() : StringOf(v.nodes.front());
      case Value::String:
        return v.text;
      case Value::Number:
        return NumberToString(v.number);
      case Value::Boolean:
        return v.boolean ? "true" : "false";
    }
    return {};
  }
  double Num(const Value& v) {
    switch (v.kind) {
      case Value::Nodes:
      case Value::String:
        // A node-set counts through the text of its first node; an empty one gives "" and
        // therefore NaN.
        return StringToNumber(Str(v));
      case Value::Number:
        return v.number;
      case Value::Boolean:
        return v.boolean ? 1 : 0;
    }
    return 0;
  }
  static bool Truth(const Value& v) {
    switch (v.kind) {
      case Value::Nodes:
        return !v.nodes.empty();
      case Value::String:
        // Any non-empty string is true, even "false" or "0".
        return !v.text.empty();
      case Value::Number:
        return v.number != 0 && !std::isnan(v.number);
      case Value::Boolean:
        return v.boolean;
    }
    return false;
  }

  // ---- comparisons ----

  static bool CompareNumbers(Op op, double a, double b) {
    // With NaN on either side every comparison is false except "!=", which is true.
    switch (op) {
      case Op::Eq:
        return a == b;
      case Op::Neq:
        return a != b;
      case Op::Lt:
        return a < b;
      case Op::Le:
        return a <= b;
      case Op::Gt:
        return a > b;
      default:
        return a >= b;
    }
  }
  // AnyNodeCompares expects the node-set on the left, so "5 < a" is asked as "a > 5". Equality
  // needs no change.
  static Op Mirrored(Op op) {
    switch (op) {
      case Op::Lt:
        return Op::Gt;
      case Op::Le:
        return Op::Ge;
      case Op::Gt:
        return Op::Lt;
      case Op::Ge:
        return Op::Le;
      default:
        return op;
    }
  }

  // Whether some node of the node-set `a` stands in `op` to the plain value `b`.
  bool AnyNodeCompares(Op op, const std::vector<NodeId>& a, const Value& b) {
    std::string scratch;
    // Against a Boolean the set counts as a whole: "a = true()" holds as soon as there is an a,
    // whatever its text.
    if (b.kind == Value::Boolean) return CompareNumbers(op, !a.empty() ? 1 : 0, b.boolean ? 1 : 0);
    if (b.kind == Value::String && (op == Op::Eq || op == Op::Neq)) {
      for (const NodeId n : a) {
        // One matching node is enough, so for nodes with texts x and y both "a = 'x'" and "a !=
        // 'x'" are true. For an empty set both are false.
        if ((StringView(n, scratch) == b.text) == (op == Op::Eq)) return true;
      }
      return false;
    }
    const double number = Num(b);
    for (const NodeId n : a) {
      if (CompareNumbers(op, StringToNumber(StringView(n, scratch)), number)) return true;
    }
    return false;
  }

  bool Compare(const Expr& e, const Context& c) {
    const Op op = e.op;
    Value a = Eval(*e.args[0], c);
    Value b = Eval(*e.args[1], c);
    if (a.kind == Value::Nodes && b.kind == Value::Nodes) {
      std::string scratchA;
      std::string scratchB;
      if (op == Op::Eq || op == Op::Neq) {
        std::vector<std::string> right;
        right.reserve(b.nodes.size());
        // The texts are copied because a view may point into scratchB, which the next call
        // overwrites.
        for (const NodeId n : b.nodes) right.emplace_back(StringView(n, scratchB));
        for (const NodeId n : a.nodes) {
          const std::string_view left = StringView(n, scratchA);
          for (const std::string& r : right) {
            if ((left == r) == (op == Op::Eq)) return true;
          }
        }
        return false;
      }
      std::vector<double> right;
      // Converts the right side once, not again for every node on the left.
      for (const NodeId n : b.nodes) right.push_back(StringToNumber(StringView(n, scratchB)));
      for (const NodeId n : a.nodes) {
        const double left = StringToNumber(StringView(n, scratchA));
        for (const double r : right) {
          if (CompareNumbers(op, left, r)) return true;
        }
      }
      return false;
    }
    if (a.kind == Value::Nodes) return AnyNodeCompares(op, a.nodes, b);
    if (b.kind == Value::Nodes) return AnyNodeCompares(Mirrored(op), b.nodes, a);
    if (op == Op::Eq || op == Op::Neq) {
      bool equal;
      // Booleans take precedence over numbers, and numbers over strings: "'1.0' = 1" compares
      // numbers and is true, while "'1.0' = '1'" compares text and is false.
      if (a.kind == Value::Boolean || b.kind == Value::Boolean) {
        equal = Truth(a) == Truth(b);
      } else if (a.kind == Value::Number || b.kind == Value::Number) {
        equal = Num(a) == Num(b);
      } else {
        equal = Str(a) == Str(b);
      }
      return equal == (op == Op::Eq);
    }
    // Ordering works on numbers even for two strings: "'10' > '9'" is true.
    return CompareNumbers(op, Num(a), Num(b));
  }

  // ---- functions ----

  std::vector<NodeId> NodesArg(const Expr& e, std::size_t i, const Context& c) {
    Value v = Eval(*e.args[i], c);
    if (v.kind != Value::Nodes) Fail("a function was given no node-set where it takes one");
    // The move is explicit because a member of a local variable would otherwise be copied.
    return std::move(v.nodes);
  }
  std::string StrArg(const Expr& e, std::size_t i, const Context& c) { return Str(Eval(*e.args[i], c)); }
  // The string argument, or the context node's string-value when there is none.
  std::string StrOrContext(const Expr& e, const Context& c) {
    return e.args.empty() ? StringOf(c.node) : StrArg(e, 0, c);
  }
  // The node a name function asks about: the first of its argument, or the context node.
  NodeId NodeOrContext(const Expr& e, const Context& c) {
    if (e.args.empty()) return c.node;
    std::vector<NodeId> nodes = NodesArg(e, 0, c);
    // Node 0 reports an empty argument; the name functions turn it into "".
    return nodes.empty() ? 0 : nodes.front();
  }
  bool Named(NodeId node) const {
    const NodeKind kind = data_.Kind(node);
    return kind == NodeKind::Element || kind == NodeKind::Attribute ||
           kind == NodeKind::ProcessingInstruction;
  }

  Value Call(const Expr& e, const Context& c) {
    switch (e.fn) {
      case Fn::Last:
        return Value::OfNumber(static_cast<double>(c.size));
      case Fn::Position:
        return Value::OfNumber(static_cast<double>(c.position));
      case Fn::Count:
        return Value::OfNumber(static_cast<double>(NodesArg(e, 0, c).size()));
      case Fn::Id:
        // Takes any value (a string of IDs, or nodes whose texts are IDs); nothing declares IDs.
        static_cast<void>(Eval(*e.args[0], c));
        return Value::OfNodes({});
      case Fn::LocalName: {
        const NodeId n = NodeOrContext(e, c);
        return Value::OfString(n != 0 && Named(n) ? std::string(data_.NameOfNode(n).local) : "");
      }
      case Fn::NamespaceUri: {
        const NodeId n = NodeOrContext(e, c);
        const NodeKind kind = n != 0 ? data_.Kind(n) : NodeKind::Free;
        return Value::OfString((kind == NodeKind::Element || kind == NodeKind::Attribute) ? Uri(n) : "");
      }
      case Fn::Name: {
        const NodeId n = NodeOrContext(e, c);
        return Value::OfString(n != 0 && Named(n) ? std::string(data_.NameOfNode(n).qualified) : "");
      }
      case Fn::String:
        return Value::OfString(StrOrContext(e, c));
      case Fn::Concat: {
        std::string s;
        for (std::size_t i = 0; i < e.args.size(); ++i) s += StrArg(e, i, c);
        return Value::OfString(std::move(s));
      }
      case Fn::StartsWith: {
        const std::string s = StrArg(e, 0, c);
        const std::string p = StrArg(e, 1, c);
        // A text shorter than the prefix compares as unequal, and an empty prefix matches
        // everything.
        return Value::OfBoolean(s.compare(0, p.size(), p) == 0);
      }
      case Fn::Contains:
        return Value::OfBoolean(StrArg(e, 0, c).find(StrArg(e, 1, c)) != std::string::npos);
      case Fn::SubstringBefore: {
        const std::string s = StrArg(e, 0, c);
        const std::size_t at = s.find(StrArg(e, 1, c));
        return Value::OfString(at == std::string::npos ? "" : s.substr(0, at));
      }
      case Fn::SubstringAfter: {
        const std::string s = StrArg(e, 0, c);
        const std::string p = StrArg(e, 1, c);
        const std::size_t at = s.find(p);
        // The first occurrence splits the text: for "a-b-c" and "-" this gives "b-c", and
        // substring-before() gives "a".
        return Value::OfString(at == std::string::npos ? "" : s.substr(at + p.size()));
      }
      case Fn::Substring:
        return Value::OfString(Substring(e, c));
      case Fn::StringLength: {
        const std::string s = StrOrContext(e, c);
        return Value::OfNumber(static_cast<double>(CharacterStarts(s).size() - 1));
      }
      case Fn::NormalizeSpace: {
        const std::string s = StrOrContext(e, c);
        std::string out;
        bool gap = false;
        for (const char ch : s) {
          if (IsSpace(ch)) {
            // A gap is only noted here and written when another character follows, so spaces at
            // the end vanish; while the output is empty they are ignored. "  a   b " becomes "a
            // b".
            gap = !out.empty();
          } else {
            if (gap) out.push_back(' ');
            gap = false;
            out.push_back(ch);
          }
        }
        return Value::OfString(std::move(out));
      }
      case Fn::Translate:
        return Value::OfString(Translate(StrArg(e, 0, c), StrArg(e, 1, c), StrArg(e, 2, c)));
      case Fn::Boolean:
        return Value::OfBoolean(Truth(Eval(*e.args[0], c)));
      case Fn::Not:
        return Value::OfBoolean(!Truth(Eval(*e.args[0], c)));
      case Fn::True:
        return Value::OfBoolean(true);
      case Fn::False:
        return Value::OfBoolean(false);
      case Fn::Lang:
        return Value::OfBoolean(Lang(StrArg(e, 0, c), c.node));
      case Fn::Number:
        return Value::OfNumber(e.args.empty() ? StringToNumber(StringOf(c.node)) : Num(Eval(*e.args[0], c)));
      case Fn::Sum: {
        double sum = 0;
        // One node whose text is not a number makes the whole sum NaN; an empty set gives 0.
        for (const NodeId n : NodesArg(e, 0, c)) sum += StringToNumber(StringOf(n));
        return Value::OfNumber(sum);
      }
      case Fn::Floor:
        return Value::OfNumber(std::floor(Num(Eval(*e.args[0], c))));
      case Fn::Ceiling:
        return Value::OfNumber(std::ceil(Num(Eval(*e.args[0], c))));
      case Fn::Round: {
        const double d = Num(Eval(*e.args[0], c));
        if (std::isnan(d) || std::isinf(d)) return Value::OfNumber(d);
        // Halves round towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
        return Value::OfNumber(std::floor(d + 0.5));
      }
    }
    return Value{};
  }

  std::string Substring(const Expr& e, const Context& c) {
    const std::string s = StrArg(e, 0, c);
    // Both numbers are rounded first, and the characters whose 1-based position lies from start up
    // to, but not including, end are kept. For "abcdef", 2 and 3 that is 2 to 4, "bcd"; for -1 and
    // 4 the end is 3, so "ab" remains. A NaN makes each comparison false and the result empty.
    const double start = std::floor(Num(Eval(*e.args[1], c)) + 0.5);
    double end = std::numeric_limits<double>::infinity();
    if (e.args.size() == 3) end = start + std::floor(Num(Eval(*e.args[2], c)) + 0.5);
    const std::vector<std::size_t> starts = CharacterStarts(s);
    std::string out;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
      const double position = static_cast<double>(i + 1);
      if (position >= start && position < end) out.append(s, starts[i], starts[i + 1] - starts[i]);
    }
    return out;
  }

  static std::string Translate(const std::string& s, const std::string& from, const std::string& to) {
    const std::vector<std::size_t> fromStarts = CharacterStarts(from);
    const std::vector<std::size_t> toStarts = CharacterStarts(to);
    const std::vector<std::size_t> sStarts = CharacterStarts(s);
    std::string out;
    for (std::size_t i = 0; i + 1 < sStarts.size(); ++i) {
      const std::string_view ch(s.data() + sStarts[i], sStarts[i + 1] - sStarts[i]);
      // The list's size serves as "not found", since no character index reaches it.
      std::size_t found = fromStarts.size();
      for (std::size_t j = 0; j + 1 < fromStarts.size(); ++j) {
        if (std::string_view(from.data() + fromStarts[j], fromStarts[j + 1] - fromStarts[j]) == ch) {
          // The first occurrence in `from` decides; later repeats have no effect.
          found = j;
          break;
        }
      }
      if (found == fromStarts.size()) {
        out += ch;
      } else if (found + 1 < toStarts.size()) {
        out.append(to, toStarts[found], toStarts[found + 1] - toStarts[found]);
      }
    }
    return out;
  }

  bool Lang(const std::string& wanted, NodeId node) const {
    // The nearest xml:lang decides: once one is found the search ends, whether or not it matches.
    // Starting from an attribute or a text, the loop climbs to the enclosing element first.
    for (NodeId n = node; n != 0; n = data_.Parent(n)) {
      if (data_.Kind(n) != NodeKind::Element) continue;
      for (NodeId a = data_.FirstAttribute(n); a != 0; a = data_.Next(a)) {
        const XmlDocData::NameEntry& name = data_.NameOfNode(a);
        if (data_.Kind(a) != NodeKind::Attribute || name.local != "lang" || name.uri == nullptr ||
            std::strcmp(name.uri, kXmlNamespace) != 0) {
          continue;
        }
        const std::string_view lang = data_.Text(a);
        if (lang.size() < wanted.size()) return false;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
          if (std::tolower(static_cast<unsigned char>(lang[i])) !=
              std::tolower(static_cast<unsigned char>(wanted[i]))) {
            return false;
          }
        }
        // "en" matches "en" and "en-GB" but not "eng", because a longer value must go on with "-".
        return lang.size() == wanted.size() || lang[wanted.size()] == '-';
      }
    }
    return false;
  }

  const XmlDocData& data_;
  // Indexed by node number; filled by Number and read through OrderOf.
  std::vector<std::uint32_t> order_;
  std::uint32_t counter_ = 0;
};

}  // namespace

// The parser reads all of the expression before any node is looked at. The evaluator is made anew
// for each call, so its numbering cannot outlast a change of the tree.
std::vector<NodeId> SelectNodes(const XmlDocData& data, NodeId context, std::string_view expression) {
  Parser parser(expression);
  ExprPtr e = parser.Parse();
  FoldDescendants(*e);
  Evaluator evaluator(data);
  Context c;
  c.node = context;
  Value v = evaluator.Eval(*e, c);
  // An expression such as "count(a)" is valid and is evaluated, then refused here because it gives
  // a number.
  if (v.kind != Value::Nodes) {
    throw XmlException("The XPath expression \"" + std::string(expression) + "\" does not select nodes");
  }
  return std::move(v.nodes);
}

}  // namespace qrv::detail
