#pragma once

// Private to src/platform/xml: XPath 1.0 over our own tree (XmlNode::XQL).

#include <string_view>
#include <vector>

#include "platform/xml/XmlDocData.h"

namespace qrv::detail {

// Evaluates the XPath 1.0 expression with `context` as the context node and gives the nodes it
// selects, in document order, each once. The whole language is understood: every axis, node
// test, operator and core function. There are no variables and no namespace prefixes but "xml",
// and id() finds nothing (no DTD declares IDs here). An absolute path starts at the document
// node, also from a node outside the tree. Raises XmlException when the expression is not valid
// (syntax, an unknown function, a wrong number of arguments, an unknown variable or prefix) and
// when its value is not a node-set (a number, a string or a Boolean).
std::vector<NodeId> SelectNodes(const XmlDocData& data, NodeId context, std::string_view expression);

}  // namespace qrv::detail
