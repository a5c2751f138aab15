#pragma once

#include <memory>
#include <string>

#include "platform/files/FolderItem.h"
#include "platform/runtime/Object.h"

namespace qrv {

class Movie;
using MoviePtr = std::shared_ptr<Movie>;

// A movie file, for a MoviePlayer (MoviePlayer::SetMovie).
class Movie : public Object {
public:
  // The file as a movie; nullptr when it is missing, a folder, unreadable or in no format the
  // movie player takes (recognised by its content, whatever its name). Sound files count.
  static MoviePtr Open(const FolderItem& file);

  const std::string& Path() const { return path_; }

private:
  struct Tag {};

public:
  Movie(Tag, std::string path) : path_(std::move(path)) {}

private:
  std::string path_;
};

}  // namespace qrv
