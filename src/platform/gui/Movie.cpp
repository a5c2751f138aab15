/*
 * Hands out a movie only when the file passes cheap checks first and then a look at its content.
 */
#include "platform/gui/Movie.h"

#include "platform/gui/MediaSniffer.h"

namespace qrv {

MoviePtr Movie::Open(const FolderItem& file) {
  if (!file.Exists() || file.Directory() || !file.IsReadable()) return nullptr;
  if (!gui::MediaSniffer::IsMovie(file.NativePath())) return nullptr;
  return std::make_shared<Movie>(Tag{}, file.NativePath());
}

}  // namespace qrv
