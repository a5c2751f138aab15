// libFuzzer target for the XML reader and the XPath evaluator: any text must load or be refused
// with XmlException, and any expression must select nodes or be refused the same way; never a
// crash, a hang or an unbounded allocation. The input's first line is the expression, the rest the
// document. A document that loads is also written out, read again, copied and transformed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"

namespace {

// XPath's cost grows with the document's size to the power of the expression's nesting: both are
// kept small enough that every run ends in time.
bool SmallEnough(const std::string& expression, const qrv::XmlDocument& doc) {
  int nesting = 0;
  for (const char c : expression) nesting += (c == '[' || c == '(') ? 1 : 0;
  return expression.size() <= 120 && nesting <= 3 && doc.XQL("//node()|//@*")->Length() <= 60;
}

const char kIdentity[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"xml\" indent=\"yes\"/>"
    "<xsl:template match=\"/\"><xsl:copy-of select=\"/\"/></xsl:template></xsl:stylesheet>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line = input.find('\n');
  const std::string expression = line == std::string::npos ? std::string() : input.substr(0, line);
  const std::string text = line == std::string::npos ? input : input.substr(line + 1);

  auto doc = std::make_shared<qrv::XmlDocument>();
  doc->PreserveWhitespace((size & 1) != 0);
  try {
    doc->LoadXml(text);
  } catch (const qrv::XmlException&) {
    if (!doc->ParseError()) __builtin_trap();  // a refused load says so
    return 0;
  }
  const std::string written = doc->ToString();
  try {
    auto again = std::make_shared<qrv::XmlDocument>();
    again->LoadXml(written);
    auto copied = std::make_shared<qrv::XmlDocument>();
    copied->LoadXmlAsCopied(text);
    if (written.size() < 4096) (void)doc->Transform(kIdentity);
  } catch (const qrv::XmlException&) {
    // What was written may name an entity that only the dropped document type allowed.
  }
  if (!expression.empty() && SmallEnough(expression, *doc)) {
    try {
      qrv::XmlNodeListPtr nodes = doc->XQL(expression);
      for (int i = 0; i < nodes->Length(); ++i) (void)nodes->Item(i)->ToString();
      if (qrv::XmlNodePtr root = doc->DocumentElement()) (void)root->XQL(expression);
    } catch (const qrv::XmlException&) {
      // Not a valid expression, or one that selects no nodes.
    }
  }
  return 0;
}
