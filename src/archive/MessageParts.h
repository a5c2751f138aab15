#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the archive copy writes for a message's multimedia parts, and what the conversation page
// read from the backup shows for them. Both go through these functions so that a message looks
// the same whichever source its page reads.
namespace qrv::MessageParts {

// What a part's content type tells: the extension of its file in the backup, whether its data is
// text for the message's own bubble (rather than a file named in it), and a line put before that
// text (nullptr for none).
struct PartType {
  const char* contentType;
  const char* extension;
  bool text;
  const char* marker;
};

// The most bytes a preview picture may have to be put inline, whether it is a file of its own or
// a row's data: a thumbnail is small, and inline it is decoded by whoever shows the page.
inline constexpr std::int64_t kThumbnailBytes = 32000;

// The type of a content type compared without regard to ASCII case; nullptr for a type not known,
// whose part has no extension and is a file.
const PartType* PartTypeOf(std::string_view contentType);

// The file tree's path pattern of a part's file without its extension: the part lies in one of
// sixteen folders by its message's number, "*/02/1234-2" for part 2 of message 1234.
std::string PartStem(std::int64_t messageId, std::string_view partId);

// The inline picture written after a media part's name in the message text markup: the base64
// thumbnail (line breaks dropped) as a PNG data URL, alt and title the name escaped for an
// attribute, mirrored for a message not sent by the device. Empty without a thumbnail.
std::string PictureTag(std::string_view name, std::string_view thumbnail, bool sent);

}  // namespace qrv::MessageParts
