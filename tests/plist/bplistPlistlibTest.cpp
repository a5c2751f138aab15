// Property lists written by python3's plistlib are read by bplist and compared value by value,
// and what bplist writes is read back by plistlib.
#include "PlistTestSupport.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "fixtures/BackupFixtures.h"
#include "platform/text/Base64.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

// Generates `count` lists from `seed` into a folder: case_N.bin and case_N.xml (the same value in
// both forms) and case_N.canon (its canonical text, as Canon below makes it).
const char* kGenerate = R"PY(
import datetime, os, plistlib, random, struct, sys

folder, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
ALPHABET = (list("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") +
            list(" <>\"'&/-_.!?\n\t") + ["\u00e9", "\u00df", "\u4e2d", "\U0001F600", "\ufb00", "\U00010400"])

def text(ascii_only=False):
    n = rng.choice([0, 1, 5, 14, 15, 16, 40, 255, 256, 300])
    pool = ALPHABET[:76] if ascii_only else ALPHABET
    s = "".join(rng.choice(pool) for _ in range(n))
    if rng.random() < 0.1:
        s += "''"  # two apostrophes in a row are text like any other
    return s

def integer():
    return rng.choice([0, 1, 14, 15, 255, 256, 65535, 65536, 2**31 - 1, 2**31, 2**32 - 1, 2**32,
                       2**63 - 1, 2**64 - 1, -1, -255, -2**31, -2**63,
                       rng.randint(-2**63, 2**63 - 1), rng.randint(0, 2**64 - 1), rng.randint(-1000, 1000)])

def real():
    # No -0.0: plistlib's binary writer shares one object between 0.0 and -0.0.
    return rng.choice([0.0, 1.5, -2.25, 0.1, 1e-300, 1.7976931348623157e308, 5e-324,
                       float("inf"), float("-inf"), rng.uniform(-1e9, 1e9), rng.random()])

def date():
    base = datetime.datetime(1900, 1, 1)
    return base + datetime.timedelta(seconds=rng.randint(0, 200 * 365 * 86400))

def data():
    n = 70000 if rng.random() < 0.02 else rng.choice([0, 1, 3, 14, 15, 100, 1000])
    return bytes(rng.getrandbits(8) for _ in range(n))

budget = [0]

def value(depth):
    budget[0] -= 1
    kinds = ["str", "ascii", "int", "real", "bool", "date", "data"]
    if depth < 8 and budget[0] > 0:
        kinds += ["dict", "list"] * (3 if depth < 3 else 1)
    kind = rng.choice(kinds)
    if kind == "dict":
        d = {}
        for _ in range(rng.choice([0, 1, 2, 5, 15, 20])):
            d[text(rng.random() < 0.5)] = value(depth + 1)
        return d
    if kind == "list":
        return [value(depth + 1) for _ in range(rng.choice([0, 1, 3, 15, 16]))]
    return {"str": text, "ascii": lambda: text(True), "int": integer, "real": real,
            "bool": lambda: rng.random() < 0.5, "date": date, "data": data}[kind]()

def canon(v):
    if isinstance(v, bool):
        return "t" if v else "f"
    if isinstance(v, int):
        return "i:%d" % v
    if isinstance(v, float):
        return "r:" + struct.pack(">d", v).hex()
    if isinstance(v, str):
        return "s:" + v.encode("utf-8").hex()
    if isinstance(v, bytes):
        return "b:" + v.hex()
    if isinstance(v, datetime.datetime):
        return "d:" + v.strftime("%Y-%m-%dT%H:%M:%SZ")
    if isinstance(v, list):
        return "[" + "".join(canon(x) + "," for x in v) + "]"
    return "{" + "".join(k.encode("utf-8").hex() + "=" + canon(v[k]) + "," for k in sorted(v)) + "}"

for i in range(count):
    if i % 10 == 0:  # a deep chain
        v = {"deep": None}
        cur = v
        for _ in range(rng.randint(20, 120)):
            nxt = {"k": rng.randint(0, 9)} if rng.random() < 0.5 else [rng.randint(0, 9)]
            if isinstance(cur, dict):
                cur["deep"] = nxt
            else:
                cur.append(nxt)
            cur = nxt
    else:
        budget[0] = 150
        v = {text(): value(1) for _ in range(rng.randint(1, 6))}
    with open(os.path.join(folder, "case_%d.bin" % i), "wb") as f:
        plistlib.dump(v, f, fmt=plistlib.FMT_BINARY)
    with open(os.path.join(folder, "case_%d.xml" % i), "wb") as f:
        plistlib.dump(v, f, fmt=plistlib.FMT_XML)
    with open(os.path.join(folder, "case_%d.canon" % i), "w") as f:
        f.write(canon(v))
)PY";

// Reads back out_N.bin and out_N.xml with plistlib and compares them with case_N.bin.
const char* kCheck = R"PY(
import datetime, math, os, plistlib, struct, sys

folder, count = sys.argv[1], int(sys.argv[2])

def same(a, b, path):
    if type(a) is not type(b):
        return "%s: %s against %s" % (path, type(a).__name__, type(b).__name__)
    if isinstance(a, float):
        return None if struct.pack(">d", a) == struct.pack(">d", b) else "%s: %r != %r" % (path, a, b)
    if isinstance(a, dict):
        if list(sorted(a)) != list(sorted(b)):
            return "%s: keys differ" % path
        for k in a:
            r = same(a[k], b[k], path + "/" + k)
            if r:
                return r
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return "%s: %d against %d elements" % (path, len(a), len(b))
        for i, (x, y) in enumerate(zip(a, b)):
            r = same(x, y, "%s[%d]" % (path, i))
            if r:
                return r
        return None
    return None if a == b else "%s: %r != %r" % (path, a, b)

failures = 0
for i in range(count):
    with open(os.path.join(folder, "case_%d.bin" % i), "rb") as f:
        original = plistlib.load(f)
    for form in ("bin", "xml"):
        try:
            with open(os.path.join(folder, "out_%d.%s" % (i, form)), "rb") as f:
                back = plistlib.load(f)
            problem = same(original, back, "")
        except Exception as e:
            problem = "cannot read: %r" % e
        if problem:
            failures += 1
            print("case %d (%s): %s" % (i, form, problem))
print("checked %d" % count)
sys.exit(1 if failures else 0)
)PY";

// Trims and lower-cases first, so " -INF " arrives as "-inf". The infinities are matched by name
// and returned directly; every other text goes to Val as a number.
double RealOf(std::string text) {
  text = Lowercase(Trim(text));
  if (text == "inf" || text == "+inf") return INFINITY;
  if (text == "-inf") return -INFINITY;
  return Val(text);
}

// The canonical text of a value element. Texts read from binary ASCII strings are held escaped;
// `unescape` turns them back as Key does.
std::string Canon(const XmlNodePtr& element, bool unescape) {
  const std::string name = element->Name();
  // Keys and strings alone go through this. Numbers, dates and data are read straight from the
  // element, whatever `unescape` says.
  auto textOf = [&](const XmlNodePtr& e) {
    // A binary string "a<b" is held as "a&lt;b". Without turning it back, its hex would be that of
    // the longer text and would never equal the generator's 613c62.
    return unescape ? bplist::Util_UnEscape(e->Value()) : e->Value();
  };
  // Children are written in document order, while the generator sorts the keys. The two agree
  // because plistlib's dump sorts keys by default; a list with unsorted keys would give another
  // text here.
  if (name == "dict" || name == "array") {
    std::string out = name == "dict" ? "{" : "[";
    for (XmlNodePtr child = element->FirstChild(); child; child = child->NextSibling()) {
      // Whitespace between the elements of an indented XML list is no value. Let through, it would
      // end in the "?" form below and spoil the comparison.
      if (child->Type() != XmlNodeType::Element) continue;
      // A key ends in "=" and takes no comma, since the comma after its value closes the pair:
      // {"a": 1} becomes "{61=i:1,}", and [1, 2] becomes "[i:1,i:2,]".
      if (child->Name() == "key") {
        out += HexText(textOf(child)) + "=";
      } else {
        out += Canon(child, unescape) + ",";
      }
    }
    return out + (name == "dict" ? "}" : "]");
  }
  if (name == "string") return "s:" + HexText(textOf(element));
  // The digits are compared as text and never converted, so 18446744073709551615 and
  // -9223372036854775808 need no common integer type.
  if (name == "integer") return "i:" + Trim(element->Value());
  // Compares the bits of the double, not its spelling: 1.5 gives 3ff8000000000000, as
  // struct.pack(">d") does in the generator. Two spellings of one number are therefore equal, and
  // a number off by its last bit is not.
  if (name == "real")
    return "r:" + HexText(BigEndian(std::bit_cast<std::uint64_t>(RealOf(element->Value())), 8));
  if (name == "true") return "t";
  if (name == "false") return "f";
  if (name == "date") return "d:" + Trim(element->Value());
  // Decoded before comparing, so that the line breaks and indentation each form puts into its
  // base64 do not count as differences.
  if (name == "data") return "b:" + HexText(DecodeBase64(element->Value()));
  // The generator writes no "?", so an element of an unexpected kind always shows as a mismatch
  // and carries its name into the failure text.
  return "?" + name;
}

// Finds the first element under the root and hands it to the overload above. The two bracketed
// answers stand for a list that could not be read or holds no value; each generated case starts
// with "{", so neither can match.
std::string Canon(const bplist& list, bool unescape) {
  if (!list.xmlplist) return "<no document>";
  XmlNodePtr plist = list.xmlplist->DocumentElement();
  for (XmlNodePtr child = plist->FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() == XmlNodeType::Element) return Canon(child, unescape);
  }
  return "<empty>";
}

using PlistlibTest = PlistTest;

TEST_F(PlistlibTest, ReadsWhatPlistlibWritesAndBack) {
  if (!HavePython()) {
    GTEST_SKIP() << "python3 with plistlib is not available";
  }
  // The parameter is ignored, so the lines are dropped and do not bury the failure texts of 300
  // cases.
  Logging::SetConsoleSink([](const std::string&) {});  // saving logs a line per file
  // Each case whose number divides by ten is a deep chain, which makes 30 chains and 270 random
  // trees.
  constexpr int kCount = 300;
  const auto folder = Sandbox::NewFolder("plistlib");
  std::string output;
  // The seed is fixed so that a case number in a failure names the same list on the next run. The
  // script's output is shown if it fails.
  ASSERT_EQ(RunPython(kGenerate, {folder.string(), std::to_string(kCount), "20261212"}, output), 0) << output;

  int mismatches = 0;
  // Stops after five mismatches, which keeps the output readable when one fault breaks nearly
  // every case.
  for (int i = 0; i < kCount && mismatches < 5; ++i) {
    const std::string stem = (folder / ("case_" + std::to_string(i))).string();
    const std::string expected = ReadFile(stem + ".canon");
    // The false keeps data values in the document. With true they would be replaced by strings
    // giving position and length, and no "b:" entry could match.
    TestPlist binary(FolderItem::FromPath(stem + ".bin"), false);
    TestPlist xml(FolderItem::FromPath(stem + ".xml"), false);
    // This shows only that the form was recognised: a malformed binary file also leaves the flag
    // set. Whether the content was read is decided by the comparison below.
    EXPECT_TRUE(binary.IsBinary);
    const std::string fromBinary = Canon(binary, true);
    // XML texts are compared as held. Unescaping here would turn a text that really contains
    // "&lt;" into "<" and report a false difference.
    const std::string fromXml = Canon(xml, false);
    if (fromBinary != expected || fromXml != expected) {
      ++mismatches;
      // When both forms differ, the binary one is reported. Both operands are named strings of one
      // type, so the reference binds to one of them and not to a temporary.
      const std::string& got = fromBinary != expected ? fromBinary : fromXml;
      std::size_t at = 0;
      while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
      // Shows up to 80 characters before the difference: at 200 the excerpt starts at 120, at 30
      // it starts at 0, as the unsigned subtraction would otherwise wrap. `from` never exceeds
      // `at`, which is within both strings, so neither substr can throw.
      const std::size_t from = at > 80 ? at - 80 : 0;
      ADD_FAILURE() << "case " << i << (fromBinary != expected ? " from binary" : " from XML")
                    << ", first difference at " << at << "\nexpected " << expected.substr(from, 200)
                    << "\ngot      " << got.substr(from, 200);
    }
    // Written back in both forms, through the save path, for plistlib to read.
    const std::string out = (folder / ("out_" + std::to_string(i))).string();
    // Each list goes back in the form it was read from, under the name the checking script opens.
    // This happens after a mismatch too.
    binary.Save(FolderItem::FromPath(out + ".bin"), true);
    EXPECT_EQ(binary.Error, 0);
    xml.Save(FolderItem::FromPath(out + ".xml"), false);
    EXPECT_EQ(xml.Error, 0);
  }
  // Must come before the check: a loop that stopped early has left later out_N files unwritten,
  // and the script would report each of them as unreadable.
  ASSERT_EQ(mismatches, 0);
  // The script exits with 1 if any value differs in content or type, so an integer 1 written back
  // as true fails too. It prints a line per problem, of which the first 4000 characters are shown.
  ASSERT_EQ(RunPython(kCheck, {folder.string(), std::to_string(kCount)}, output), 0)
      << output.substr(0, 4000);
}

}  // namespace
}  // namespace qrv::test
