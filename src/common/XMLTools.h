#pragma once

#include "platform/xml/XmlNode.h"

namespace qrv::XMLTools {

// A copy of the node without whitespace-only text nodes, so that indentation between elements
// does not count as children. The copy belongs to a new document of its own; the node passed in
// is not changed. Raises NilObjectException for no node and XmlException when the node's markup
// cannot be parsed on its own (a bare text node, for one).
XmlNodePtr NoWhiteSpace(const XmlNodePtr& node);

}  // namespace qrv::XMLTools
