#include "archive/MessageParts.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"

namespace qrv::MessageParts {

namespace {

constexpr const char* kVCardMarker = "MMS[text/x-vcard]";

constexpr PartType kPartTypes[] = {
    {"image/jpeg", ".jpg", false, nullptr}, {"image/png", ".png", false, nullptr},
    {"video/3gpp", ".3gp", false, nullptr}, {"text/x-vcard", ".vcf", true, kVCardMarker},
    {"text/plain", ".txt", true, nullptr},
};

// A received picture is shown mirrored, as the phone's own bubbles show it.
constexpr std::string_view kMirrorStyle =
    "style=\"-moz-transform: scaleX(-1); -webkit-transform: scaleX(-1); transform: scaleX(-1); filter: "
    "fliph;\" ";

}  // namespace

const PartType* PartTypeOf(std::string_view contentType) {
  for (const PartType& type : kPartTypes) {
    if (AsciiCIEquals(contentType, type.contentType)) return &type;
  }
  return nullptr;
}

std::string PartStem(std::int64_t messageId, std::string_view partId) {
  char bucket[8];
  std::snprintf(bucket, sizeof bucket, "%02d", static_cast<int>(std::llabs(messageId % 16)));
  return std::string("*/") + bucket + "/" + std::to_string(messageId) + "-" + std::string(partId);
}

std::string PictureTag(std::string_view name, std::string_view thumbnail, bool sent) {
  if (thumbnail.empty()) return {};
  const std::string attribute = EscapeForHtmlAttribute(name);
  std::string tag = "\\<img ";
  if (!sent) tag += kMirrorStyle;
  tag += "src=\"data:image/png;base64,";
  tag.reserve(tag.size() + thumbnail.size() + 2 * attribute.size() + 24);
  for (const char c : thumbnail) {
    if (c != '\r' && c != '\n') tag += c;
  }
  tag += "\" ALT=\"" + attribute + "\" TITLE=\"" + attribute + "\"/\\>";
  return tag;
}

}  // namespace qrv::MessageParts
