/*
 * Works out names, paths and display texts for the file viewers from plain values alone. Locate
 * ties the path helpers together: it takes the tree's own item name when that is usable and
 * otherwise derives one by hashing the path. KindKey prepares the key that ViewFor and
 * SoundCopyName take. The text functions share SizeText, so sizes read alike in the alert and the
 * raw title.
 */
#include "views/files/FileViewerData.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "common/SHA1.h"
#include "common/SHA1_Support.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"

namespace qrv::fileviewer {

namespace {

std::string Upper(std::string text) {
  // The lambda takes unsigned char because toupper is undefined for the negative values that a
  // signed char gives for bytes above 0x7F.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

bool Holds(std::string_view key, std::initializer_list<std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::string HashingKey(const std::string& treePath) {
  // Only the first match of each goes, so a deeper folder keeps its name:
  // "/Files/HomeDomain/Documents/Files/a" becomes "HomeDomain-Documents/Files/a".
  return ReplaceFirst(ReplaceFirst(treePath, "Domain/", "Domain-"), "/Files/", "");
}

std::string DerivedBackupName(const std::string& treePath, std::int32_t versionInt) {
  const std::string digits = SHA1_Support::Hexify(SHA1::Hash(HashingKey(treePath)), false);
  if (versionInt < 20000) return digits + ".mdbackup";
  if (versionInt < 40000) return digits + ".mddata";
  return digits;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

DataLocation Locate(const std::string& treePath, const std::string& treeValue, std::int32_t versionInt,
                    const std::string& backupFormat) {
  DataLocation location;
  // kMissing has to be tested by itself, since "Not Found" would pass as a plain name.
  if (treeValue != kMissing && IsPlainName(treeValue)) {
    location.itemName = treeValue;
    location.fromTree = true;
  } else {
    location.itemName = DerivedBackupName(treePath, versionInt);
    location.recordPath = HashingKey(treePath);
  }
  // Runs after both branches because it overrides either one's record path. The leading slash
  // stays: "/Files/HomeDomain/a" gives "/HomeDomain/a".
  if (backupFormat == "mbdb") location.recordPath = ReplaceFirst(treePath, "Files/", "");
  return location;
}

// A dot wins over a dash wherever they stand: "a.b-preview" gives ".B-PREVIEW", which ViewFor
// sends to the export, while "a-preview" gives "-PREVIEW" and is shown as an image.
std::string KindKey(const std::string& dataname) {
  const std::size_t dot = dataname.rfind('.');
  if (dot != std::string::npos) return "." + Upper(dataname.substr(dot + 1));
  const std::size_t dash = dataname.rfind('-');
  return "-" + Upper(dash == std::string::npos ? dataname : dataname.substr(dash + 1));
}

// Keys are compared exactly, so they must come upper-cased as KindKey makes them; ".jpg" would
// fall through to Export.
View ViewFor(const std::string& kindKey) {
  if (Holds(kindKey, {".BTH", ".THM", ".JPG", ".JPEG", ".PNG", "-PREVIEW"})) return View::Image;
  if (Holds(kindKey, {".M4A", ".MP3", ".AMR"})) return View::Sound;
  if (kindKey == ".PLIST") return View::Plist;
  return View::Export;
}

std::string HashDialogText(const std::string& dataname, const std::string& recorded,
                           const std::string& onDisk) {
  // The name is the user's text in the alert: marked, an Arabic name leaves the lines below it
  // left to right.
  const auto shown = [](const std::string& text, std::size_t most, bool quoted) {
    const std::string_view part = text.size() <= most ? std::string_view(text) : CutOnCharacter(text, most);
    std::string written = quoted ? QuotedText::Mark(part) : std::string(part);
    // Compares with the part really kept, not with the limit. A 300-byte name of two-byte letters
    // cannot be cut at 255, so 254 bytes are kept and the note says "first 254 bytes of 300
    // bytes".
    if (part.size() < text.size())
      written += " (first " + SizeText(static_cast<std::int64_t>(part.size())) + " of " +
                 SizeText(static_cast<std::int64_t>(text.size())) + ")";
    return written;
  };
  return shown(dataname, kHashNameBytes, true) + "\\n\\nSHA1 in Manifest:\\n" +
         shown(recorded, kHashTextBytes, false) + "\\n\\nSHA1 On Disk:\\n" + onDisk;
}

std::string WithLineEnds(const std::string& alertText, std::string_view lineEnd) {
  std::string out;
  out.reserve(alertText.size());
  for (std::size_t i = 0; i < alertText.size(); ++i) {
    // The bounds test comes before the look ahead, so a backslash at the very end is copied as it
    // is.
    if (alertText[i] == '\\' && i + 1 < alertText.size() && alertText[i + 1] == 'n') {
      out += lineEnd;
      ++i;
    } else {
      out += alertText[i];
    }
  }
  return out;
}

std::string SoundCopyName(const std::string& identity, const std::string& kindKey) {
  // Drops the leading "." or "-": ".M4A" gives "m4a". A key of one character or none has no kind
  // after it and gets "sound".
  std::string kind = Lower(kindKey.size() > 1 ? kindKey.substr(1) : std::string("sound"));
  // The kind comes from a backed-up name: only letters and digits go into our file name.
  kind.erase(std::remove_if(kind.begin(), kind.end(), [](unsigned char c) { return !std::isalnum(c); }),
             kind.end());
  // Needed a second time, as a kind made only of punctuation is empty after the filter and would
  // leave a name ending in a dot.
  if (kind.empty()) kind = "sound";
  return SHA1_Support::Hexify(SHA1::Hash(identity), false) + "." + kind;
}

std::string CameraRollFolder(std::int32_t versionInt) {
  // The tests run from the newest version down and the first match wins, so 35000 stops at the
  // second one; another order would hide the narrower cases.
  if (versionInt >= 40000) return "/Files/MediaDomain/Media/DCIM/";
  if (versionInt >= 30000) return "/Files/MediaDomain/DCIM/";
  if (versionInt >= 20000) return "/Files/HomeDomain/Media/DCIM/";
  return "/Files/RootDomain/Media/DCIM/";
}

namespace {

constexpr std::string_view kNulSymbol = "\xE2\x90\x80";  // U+2400 SYMBOL FOR NULL

}  // namespace

std::string RawDisplayText(std::string_view bytes, bool cut) {
  // A multi-byte sequence cut by the read limit is no reason to call the whole text Latin-1.
  std::size_t end = bytes.size();
  // Looks back for the last lead byte, three bytes at most, since a four-byte sequence that is cut
  // has at most three left. Ending in E2 82, it skips 82, finds that E2 expects 3 bytes but has 2,
  // and moves end before E2. With E2 82 AC nothing is dropped.
  for (std::size_t back = 1; cut && back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t expected = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (expected > back) end = bytes.size() - back;
    break;
  }
  bool utf8 = true;
  for (std::size_t i = 0; i < end;) {
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      utf8 = false;
      // Latin-1 has no sequences to cut, so the bytes trimmed above are shown after all.
      end = bytes.size();
      break;
    }
    i += length;
  }
  std::string out;
  // The extra eighth is only a guess at growth: a NUL becomes three bytes and a high Latin-1 byte
  // two.
  out.reserve(end + end / 8);
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0) {
      out += kNulSymbol;
    } else if (utf8 || c < 0x80) {
      out += static_cast<char>(c);
    } else {
      AppendUtf8(out, c);  // Latin-1: the byte is the code point
    }
  }
  return out;
}

std::string SizeText(std::int64_t bytes) {
  constexpr double kKB = 1024.0;
  char text[64];
  const double b = static_cast<double>(bytes);
  // The unit is chosen before rounding, so 1048575 bytes is still in KB and prints as "1024.0 KB".
  if (b >= kKB * kKB * kKB) {
    std::snprintf(text, sizeof text, "%.1f GB", b / (kKB * kKB * kKB));
  } else if (b >= kKB * kKB) {
    std::snprintf(text, sizeof text, "%.1f MB", b / (kKB * kKB));
  } else if (b >= kKB) {
    std::snprintf(text, sizeof text, "%.1f KB", b / kKB);
  } else {
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  }
  return text;
}

std::string RawTitle(const std::string& title, std::int64_t totalBytes) {
  // A stream of exactly kRawLimit bytes is shown whole and keeps its plain title.
  if (totalBytes <= kRawLimit) return title;
  return title + " (first " + std::to_string(kRawLimit / (1024 * 1024)) + " MB of " + SizeText(totalBytes) +
         ")";
}

}  // namespace qrv::fileviewer
