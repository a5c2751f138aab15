#include "archive/MessageParts.h"

#include <cstdio>
#include <cstdlib>

#include "backup/index/ListFileTree.h"
#include "backup/index/QRVmdbackup.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "log/AppServices.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"

namespace qrv::MessageParts {

namespace {

constexpr const char* kVCardMarker = "MMS[text/x-vcard]";

constexpr PartType kPartTypes[] = {
    {"image/jpeg", ".jpg", false, nullptr}, {"image/png", ".png", false, nullptr},
    {"video/3gpp", ".3gp", false, nullptr}, {"text/x-vcard", ".vcf", true, kVCardMarker},
    {"text/plain", ".txt", true, nullptr},
};

// From this version number on a JPEG part's file has the extension in capitals.
constexpr std::int32_t kCapitalJpeg = 40000;

// The record file of a backup that keeps the file of that SHA-1 name: the file itself (a backup
// of 4.0 on), or its ".mdinfo" record (3.x) or ".mdbackup" record (older); nullptr for none.
FolderItemPtr RecordFile(const FolderItemPtr& folder, const std::string& hashedName) {
  if (!folder) return nullptr;
  for (const char* form : {"", ".mdinfo", ".mdbackup"}) {
    FolderItemPtr file = folder->Child(hashedName + form);
    if (file && file->Exists()) return file;
  }
  return nullptr;
}

// The bytes of a preview's record when they are few enough to go inline; empty otherwise.
std::string PreviewBytes(const FolderItemPtr& file) {
  if (!file || !file->Exists()) return {};
  QRVmdbackup record(file, "");
  BinaryStreamPtr stream = record.Datastream();
  if (!stream || stream->Length() >= kThumbnailBytes) return {};
  return stream->Read(stream->Length());
}

std::string NotFoundName(std::int64_t messageId) {
  return MyLocalizableStrings::kNotFound() + " " + std::to_string(messageId);
}

// A part in the full tree: by its number's folder anywhere, else by its kept name; named as the
// tree names the file found.
MediaFile InTree(qrvDevice& device, bplist& tree, const MediaPart& part) {
  const std::string stem = PartStem(part.messageId, part.partId);
  std::string lookup = tree.Util_GetDataFromPath(stem + part.extension);
  if (lookup.starts_with("*")) lookup = tree.Util_GetDataFromPath("*/" + part.contentLoc);
  // The preview is a file of the backup folder itself: a name with a folder in it is none.
  const std::string previewName = tree.Util_GetDataFromPath(stem + "-preview");
  const FolderItemPtr folder = device.BackupFolder();
  MediaFile found;
  if (folder && !previewName.empty() && !previewName.starts_with("*") &&
      previewName.find('/') == std::string::npos) {
    found.preview = PreviewBytes(folder->Child(previewName));
  }
  found.name = device.Util_getDataPathFor(lookup);
  if (AsciiCIEquals(found.name, MyLocalizableStrings::kNotFound())) found.name = NotFoundName(part.messageId);
  return found;
}

// A part without the full tree: by the SHA-1 names of its domain and path, with and without the
// preview's suffix; named as the full tree would name the file.
MediaFile ByHashedName(qrvDevice& device, const MediaPart& part) {
  const std::string path = PartPath(part.messageId, part.groupId, part.partId);
  const std::string domainPath = std::string(kPartsDomain) + "-" + path;
  const FolderItemPtr folder = device.BackupFolder();
  MediaFile found;
  found.preview = PreviewBytes(RecordFile(folder, StringTools::asHash(domainPath + "-preview")));
  found.name = RecordFile(folder, StringTools::asHash(domainPath + part.extension))
                   ? "/" + std::string(kPartsDomain) + "/" + path + part.extension
                   : NotFoundName(part.messageId);
  return found;
}

// The markup's mark of a received message's picture. Archives hold texts written with it, and
// every writer of the markup writes it alike; the page that shows the texts leaves it out.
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

std::string FileExtension(const PartType& type, std::int32_t version) {
  const std::string extension = type.extension;
  return version >= kCapitalJpeg && AsciiCIEquals(type.contentType, "image/jpeg") ? Uppercase(extension)
                                                                                  : extension;
}

std::string PartStem(std::int64_t messageId, std::string_view partId) {
  char bucket[8];
  std::snprintf(bucket, sizeof bucket, "%02d", static_cast<int>(std::llabs(messageId % 16)));
  return std::string("*/") + bucket + "/" + std::to_string(messageId) + "-" + std::string(partId);
}

std::string PartPath(std::int64_t messageId, std::int64_t groupId, std::string_view partId) {
  char folders[32];
  std::snprintf(folders, sizeof folders, "%llX/%02d/",
                static_cast<unsigned long long>(std::llabs(groupId % 256)),
                static_cast<int>(std::llabs(messageId % 16)));
  return std::string("Library/SMS/Parts/") + folders + std::to_string(messageId) + "-" + std::string(partId);
}

std::shared_ptr<bplist> PartsTree(qrvDevice& device) {
  std::shared_ptr<bplist> tree = device.filetree();
  if (!AppServices::Current().SafeMode() && IsQuickTree(tree)) {
    device.makeFileTree(false);
    tree = device.filetree();
  }
  return tree;
}

MediaFile FindMediaFile(qrvDevice& device, const std::shared_ptr<bplist>& tree, const MediaPart& part) {
  const bool full = tree && tree->xmlplist && !IsQuickTree(tree);
  return full ? InTree(device, *tree, part) : ByHashedName(device, part);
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
