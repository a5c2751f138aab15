/*
 * Supplies the interface's pictures by name. A request goes to the cache first, then to the fixed
 * table for the file name, then to the disk. A file that cannot be read yields a transparent
 * placeholder, which is kept apart from the cache, so the next request tries the file again.
 */
#include "app/InterfacePictures.h"

#include <array>

#include "log/Logging.h"
#include "platform/files/SpecialFolder.h"
#include "platform/gui/Graphics.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

// Each entry holds the lookup name, the file name, and the width and height a placeholder gets.
// The two names may differ, as "squirmyfour" and "squirmyfive.png" do. The array size has to
// follow the list: too small does not compile, and too large leaves empty entries at the end.
constexpr std::array<InterfacePictures::Entry, 50> kTable{{
    {"foldericon", "foldericon.png", 32, 32},
    {"fileicon", "fileicon.png", 32, 32},
    {"fileiconflagged", "fileiconflagged.png", 32, 32},
    {"foldericonflagged", "foldericonflagged.png", 32, 32},
    {"badpng", "badpng.png", 32, 32},
    {"deviceicon", "deviceicon.png", 32, 32},
    {"devicelock", "devicelock.png", 32, 32},
    {"contacticon", "contacticon.png", 32, 32},
    {"nocontacticon", "nocontacticon.png", 32, 32},
    {"disabledicon", "disabledicon.png", 32, 32},
    {"Unreadicon", "Unreadicon.png", 32, 32},
    {"Blankicon", "blank1con.png", 32, 32},
    {"msgcat", "msgcat.png", 32, 32},
    {"callscat", "callscat.png", 32, 32},
    {"notescat", "notescat.png", 32, 32},
    {"ABcat", "ABcat1.png", 32, 32},
    {"calcat", "calcat.png", 32, 32},
    {"eventicon", "eventicon.png", 32, 32},
    {"CamCat", "CamCat.png", 32, 32},
    {"ileadscat", "ileadscat.png", 32, 32},
    {"chevron_mask", "chevron_mask.tif", 20, 20},
    {"chevron_maskAS", "chevron_maskASc.tif", 20, 20},
    {"infochevron", "infochevron.png", 20, 20},
    {"actionchevron", "actionchevron.png", 20, 20},
    {"GradientA50", "GradientA-50.png", 21, 21},
    {"MainNavTop", "MainNavTop.jpg", 640, 48},
    {"MainNavBot", "MainNavBot.jpg", 640, 20},
    {"MainBg", "MainBg4.png", 640, 500},
    {"Blur", "BlurB-50.png", 21, 21},
    {"WorkingBurstMask", "WorkingBurstMask.png", 640, 640},
    {"Dialog81", "Dialog81v3.tif", 61, 61},
    {"AlertButtonUp", "NavBtn0W13.png", 31, 31},
    {"AlertLightUp", "NavBtn25W13.png", 31, 31},
    {"AlertButtonDown", "NavBtn75K13.png", 31, 31},
    {"Pop2", "Dropside2box.png", 61, 61},
    {"Pop4", "Dropside4box.png", 61, 61},
    {"NavBackBtnUp", "NavBackBtn75K31.png", 31, 31},
    {"NavBackBtnDown", "NavBackBtn50K31.png", 31, 31},
    {"NavButtonUp", "NavBtn75K131.png", 31, 31},
    {"NavButtonDown", "NavBtn50K13.png", 31, 31},
    {"StoreBack", "StoreExportv3.png", 31, 31},
    {"StoreExport", "StoreExportV2.png", 31, 31},
    {"StoreExportAllv2", "StoreExportAllv2.png", 31, 31},
    {"cartouche", "cartouche.pct", 21, 31},
    {"bartouche", "bartouchev2.pct", 21, 31},
    {"squirmyfour", "squirmyfive.png", 208, 64},
    {"SliderFrame", "SliderFrame.png", 77, 27},
    {"SliderInt", "SliderInt.png", 120, 27},
    {"SliderIntDisabled", "SliderIntDisabled.png", 120, 27},
    {"ConnectToiTunes", "QRVConnectToiTunes.jpg", 280, 180},
}};

// Takes its size from the table, so code that measures the picture still gets usable dimensions.
PicturePtr Placeholder(const InterfacePictures::Entry& entry) {
  auto picture = std::make_shared<Picture>(entry.width, entry.height);
  // Fully transparent: a white mask hides every pixel.
  PicturePtr mask = picture->Mask();
  mask->Graphics().SetForeColor(Color::White());
  mask->Graphics().FillRect(0, 0, entry.width, entry.height);
  return picture;
}

}  // namespace

std::span<const InterfacePictures::Entry> InterfacePictures::Table() { return kTable; }

// The match is exact, including case: "Unreadicon" is found, "unreadicon" is not. The pointer
// leads into the constant table and stays valid for the whole run.
const InterfacePictures::Entry* InterfacePictures::Find(std::string_view name) {
  for (const Entry& entry : Table()) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

PicturePtr InterfacePictures::Get(std::string_view name) {
  if (auto found = cache_.find(name); found != cache_.end()) {
    return found->second;
  }
  const Entry* entry = Find(name);
  // A name outside the table raises, unlike an unreadable file, because there is no entry to size
  // a placeholder from.
  if (entry == nullptr) {
    throw InvalidArgumentException("no interface picture named " + std::string(name));
  }
  // A folder set in folder_ takes precedence over the bundle's resources.
  FolderItemPtr resources = folder_ ? folder_ : SpecialFolder::Resources();
  FolderItemPtr file = resources ? resources->Child(std::string(entry->file)) : nullptr;
  PicturePtr picture = file ? Picture::Open(*file) : nullptr;
  if (!picture) {
    // Since a failed read is tried again on every request, this flag keeps the log to one line per
    // name until Clear.
    if (!reported_[std::string(name)]) {
      reported_[std::string(name)] = true;
      Logging::WriteLog("App.picture cannot read " + std::string(entry->file), Logging::kLevelAlways);
    }
    // One placeholder per name, so that callers comparing pictures by identity still tell a
    // missing file icon from a missing folder icon.
    PicturePtr& placeholder = placeholders_[std::string(name)];
    // The reference points into the map, so the assignment also stores the placeholder for later
    // requests.
    if (!placeholder) placeholder = Placeholder(*entry);
    return placeholder;
  }
  // Set before the picture enters the cache, so every later request gets it with the setting in
  // place.
  if (name == "foldericon") {
    picture->SetTransparent(true);
  }
  cache_.emplace(std::string(name), picture);
  return picture;
}

// Forgets the failure reports too, so a file that still cannot be read is logged once more.
// Placeholders made afterwards are new objects and no longer compare equal to those handed out
// before.
void InterfacePictures::Clear() {
  cache_.clear();
  placeholders_.clear();
  reported_.clear();
}

}  // namespace qrv
