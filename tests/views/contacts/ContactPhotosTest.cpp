#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/App.h"
#include "backup/index/ABContact.h"
#include "backup/index/QRVAddressBook.h"
#include "fixtures/ContactsWindowFixture.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/gui/Picture.h"
#include "platform/runtime/Exceptions.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

std::string Encoded(int width, int height, Picture::Format format) {
  const fs::path file = Sandbox::NewFolder("picture") / "p";
  Picture(width, height).Save(file.string(), format);
  return ReadFile(file);
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG whose header claims 50,000 x 50,000 pixels, its checksum right: only a decoder that
// bounds what it allocates refuses it before it tries.
std::string HugePngHeader() {
  std::string png = Encoded(2, 2, Picture::Format::PNG);
  for (int i : {16, 20}) png.replace(static_cast<std::size_t>(i), 4, std::string("\x00\x00\xC3\x50", 4));
  const std::uint32_t crc = Crc32(png.substr(12, 17));
  for (int i = 0; i < 4; ++i) png[static_cast<std::size_t>(29 + i)] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex = "x'";
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex + "'";
}

// Photos whose own ROWIDs are not their persons': person 1 a full picture and a thumbnail,
// person 2 an empty full picture and a thumbnail, person 3 none (the image of ROWID 3 is
// person 9's), 4 a truncated JPEG, 5 a 50,000 x 50,000 PNG header, 6 a 60 MB blob, 7 bytes that
// are no picture.
std::string PhotosBytes() {
  const std::string jpeg = Encoded(40, 40, Picture::Format::JPEG);
  const fs::path file = Sandbox::NewFolder("photos") / "AddressBookImages.sqlitedb";
  MakeDatabase(file,
               "CREATE TABLE ABFullSizeImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER, "
               "crop_x INTEGER, crop_y INTEGER, crop_width INTEGER, data BLOB, UNIQUE(record_id));"
               "CREATE TABLE ABThumbnailImage (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER, "
               "format INTEGER, derived_from_format INTEGER, data BLOB, UNIQUE(record_id, format));"
               "INSERT INTO ABFullSizeImage (ROWID, record_id, data) VALUES (7, 1, " +
                   Hex(Encoded(20, 10, Picture::Format::PNG)) + "), (1, 2, x''), (3, 9, " +
                   Hex(Encoded(30, 30, Picture::Format::PNG)) + "), (4, 4, " +
                   Hex(jpeg.substr(0, jpeg.size() / 2)) + "), (5, 5, " + Hex(HugePngHeader()) +
                   "), (6, 6, zeroblob(62914560)), (8, 7, CAST('no picture' AS BLOB));"
                   "INSERT INTO ABThumbnailImage (ROWID, record_id, data) VALUES (8, 1, " +
                   Hex(Encoded(4, 4, Picture::Format::PNG)) + "), (2, 2, " +
                   Hex(Encoded(6, 6, Picture::Format::PNG)) + ");");
  return ReadFile(file);
}

class ContactPhotosTest : public ContactsWindowFixture {};

TEST_F(ContactPhotosTest, APhotoIsFoundByItsPersonAndEveryFailureGivesThePlaceholder) {
  const std::string book = BookBytes({{"A", "", "", "", {}}, {"B", "", "", "", {}}, {"C", "", "", "", {}}});
  const qrvDevicePtr device = ContactsDevice(book, "4.2.1", PhotosBytes());
  const qrvDevicePtr older = ContactsDevice(book, "3.1.3", PhotosBytes());
  Main& w = MainWindow();
  w.SetCurrentQRVDevice(device);
  const PicturePtr placeholder = TheTestApp().badpng();
  ASSERT_TRUE(placeholder);

  struct Case {
    std::string what;
    std::int64_t person;
    int width;  // 0: the placeholder; -1: a picture smaller than the header claims, or the placeholder
  };
  const Case cases[] = {
      {"full size", 1, 20},
      {"empty full size: the thumbnail", 2, 6},
      {"none", 3, 0},
      {"another person's image ROWID", 9, 30},
      {"truncated JPEG", 4, -1},
      {"50,000 x 50,000 header", 5, -1},
      {"60 MB", 6, 0},
      {"no picture", 7, 0},
      {"no such person", 99, 0},
  };
  QRVAddressBook& lab = *device->lab();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PicturePtr picture;
    ASSERT_NO_THROW(picture = lab.GetPicture(c.person));
    ASSERT_TRUE(picture);
    if (c.width == 0) {
      EXPECT_EQ(picture, placeholder);
    } else if (c.width > 0) {
      EXPECT_EQ(picture->Width(), c.width);
    } else {
      EXPECT_TRUE(picture == placeholder || picture->Width() < 50000);
    }
  }

  // The window's own look-up reads the one table asked for.
  EXPECT_EQ(w.Util_ContactPic("1", true)->Width(), 4);
  EXPECT_EQ(w.Util_ContactPic("1", false)->Width(), 20);
  EXPECT_EQ(w.Util_ContactPic("2", false), placeholder);
  EXPECT_EQ(w.Util_ContactPic("2", true)->Width(), 6);

  // Systems before 4.0 keep no photos of their own: none is read, whatever the backup holds.
  EXPECT_EQ(older->lab()->GetPicture(1), placeholder);
  w.SetCurrentQRVDevice(older);
  EXPECT_EQ(w.Util_ContactPic("1", true), placeholder);
  // A contact keeps the photo it read.
  ABContact contact(lab, 1);
  const PicturePtr photo = contact.Picture();
  EXPECT_EQ(photo->Width(), 20);
  EXPECT_EQ(contact.Picture(), photo);
  EXPECT_THROW(ABContact("text only").Picture(), NilObjectException);
}

}  // namespace
}  // namespace qrv::test
