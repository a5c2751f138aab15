/*
 * Strips indentation from an XML node by writing it out as text and parsing that text into a fresh
 * document told not to keep whitespace.
 */
#include "common/XMLTools.h"

#include <memory>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocument.h"

namespace qrv::XMLTools {

XmlNodePtr NoWhiteSpace(const XmlNodePtr& node) {
  if (!node) {
    throw NilObjectException("XMLTools.NoWhiteSpace: no node");
  }
  auto document = std::make_shared<XmlDocument>();
  document->PreserveWhitespace(false);
  document->LoadXml(node->ToString());
  return document->FirstChild();
}

}  // namespace qrv::XMLTools
