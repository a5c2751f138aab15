#pragma once

// Private to src/platform/xml: markup written out of a tree (XmlNode::ToString).

#include <string>

#include "platform/xml/XmlDocData.h"

namespace qrv::detail {

// The markup of `node` of `data`, with no indentation added. For the document: an XML
// declaration (version, encoding UTF-8, standalone when the text said it) and each child of the
// document on a line of its own. Text escapes what markup must ("<", ">", "&", and a carriage
// return, which a parse would otherwise turn into a line feed); attribute values also escape
// quotes, tabs and line ends. A name bound to a namespace that no element around it declares is
// written with a declaration of its own, so that the markup always reads back. Outside the whole
// document, a document that never declared its encoding writes the non-ASCII characters of
// attribute values as character references.
std::string WriteMarkup(const XmlDocData& data, NodeId node);

}  // namespace qrv::detail
