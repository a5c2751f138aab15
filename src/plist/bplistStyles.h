#pragma once

namespace qrv::bplistStyles {

// The identity stylesheet: copies the whole document, indented. Property lists are normalised
// through it when opened from XML files, pretty-printed and written as XML text with it.
inline constexpr const char* kIdentity =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:output method=\"xml\" indent=\"yes\"/>\n"
    "<xsl:template match=\"/\"><xsl:copy-of select=\"/\"/></xsl:template>\n"
    "</xsl:stylesheet>\n";

}  // namespace qrv::bplistStyles
