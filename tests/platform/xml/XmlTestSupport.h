#pragma once

#include <memory>
#include <string>

#include "platform/xml/XmlDocument.h"

namespace qrv::test {

// `text` read as a document, whitespace-only texts dropped as the program's readers have them.
inline XmlDocumentPtr Parsed(const std::string& text) {
  auto doc = std::make_shared<XmlDocument>();
  doc->LoadXml(text);
  return doc;
}

// `text` read as a document with every text kept, whitespace included: for the tests of what
// the node table stores.
inline XmlDocumentPtr ParsedKeepingWhitespace(const std::string& text) {
  auto doc = std::make_shared<XmlDocument>();
  doc->PreserveWhitespace(true);
  doc->LoadXml(text);
  return doc;
}

}  // namespace qrv::test
