#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qrv {
class bplist;
class qrvDevice;
}  // namespace qrv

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

// The extension of the type's part file in a backup of a device of that version number: a JPEG
// part is ".JPG" from 4.0 on.
std::string FileExtension(const PartType& type, std::int32_t version);

// The file tree's path pattern of a part's file without its extension: the part lies in one of
// sixteen folders by its message's number, "*/02/1234-2" for part 2 of message 1234.
std::string PartStem(std::int64_t messageId, std::string_view partId);

// The domain and the path in it under which a backup keeps a part's file, without its extension:
// a folder by the conversation's number (modulo 256, in upper-case hexadecimal) and one of sixteen
// by the message's, "Library/SMS/Parts/2C/02/1234-1" for part 1 of message 1234 in conversation
// 300.
inline constexpr std::string_view kPartsDomain = "MediaDomain";
std::string PartPath(std::int64_t messageId, std::int64_t groupId, std::string_view partId);

// A media part of a message, as its row and its message tell it.
struct MediaPart {
  std::int64_t messageId = 0;
  std::int64_t groupId = 0;
  std::string partId;
  // Of the part's own file (FileExtension); empty for a type that has none.
  std::string extension;
  // The file name the phone kept for the part; text of the database, only ever looked up.
  std::string contentLoc;
};

// What a backup holds of a media part: the name its label shows, and the bytes of its preview
// picture when the backup holds one of fewer than kThumbnailBytes bytes (empty otherwise).
struct MediaFile {
  // The part's file as the device's file tree names it ("/MediaDomain/Library/SMS/Parts/1/06/
  // 6-1.JPG"), or, when the backup holds none, "Not Found" and the message's number.
  std::string name;
  std::string preview;
};

// The tree that parts are looked up in: the device's full file tree, built now when only the quick
// tree (of the known databases, which lists no part) is there, except in safe mode, which builds
// none. The quick tree, or nullptr, when there is no full one.
std::shared_ptr<bplist> PartsTree(qrvDevice& device);

// Finds a media part's files. In a full tree, by the path pattern of the part's number anywhere in
// the tree, else by its kept file name; without one (safe mode and the batch run), by the SHA-1
// name under which the backup keeps the part's domain and path, as every backup names its files.
MediaFile FindMediaFile(qrvDevice& device, const std::shared_ptr<bplist>& tree, const MediaPart& part);

// The inline picture written after a media part's name in the message text markup: the base64
// thumbnail (line breaks dropped) as a PNG data URL, alt and title the name escaped for an
// attribute, with the mirroring style for a message not sent by the device (the form archives
// hold; the page shows every picture unmirrored). Empty without a thumbnail.
std::string PictureTag(std::string_view name, std::string_view thumbnail, bool sent);

}  // namespace qrv::MessageParts
