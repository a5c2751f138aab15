#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/FolderItem.h"
#include "platform/gui/Picture.h"

namespace qrv {

// The pictures of the interface, read from the bundle's Resources folder by name.
//
// Get(name) reads the picture's file at its first successful use and hands out that same object
// from then on, so callers may compare pictures by identity. While the file cannot be read each
// call tries again and answers the name's one transparent placeholder of the picture's size
// (logged once per picture), never nullptr: callers draw these pictures and read their sizes
// without a test, and compare them by identity.
class InterfacePictures {
public:
  struct Entry {
    std::string_view name;  // the accessor's name
    std::string_view file;  // the file in the Resources folder
    int width;
    int height;
  };

  // Reads from the given folder; nullptr (the program's case): the bundle's Resources folder.
  explicit InterfacePictures(FolderItemPtr folder = nullptr) : folder_(std::move(folder)) {}

  // Every picture the interface uses, with the size it is drawn at.
  static std::span<const Entry> Table();
  // The entry of a name; nullptr for an unknown name.
  static const Entry* Find(std::string_view name);

  // The picture of a name in the table; InvalidArgumentException for a name not in it.
  PicturePtr Get(std::string_view name);
  // Forgets every picture read; for tests that change the Resources folder.
  void Clear();

private:
  FolderItemPtr folder_;
  std::map<std::string, PicturePtr, std::less<>> cache_;
  std::map<std::string, PicturePtr, std::less<>> placeholders_;
  std::map<std::string, bool, std::less<>> reported_;
};

}  // namespace qrv
