#pragma once

#include <string>

namespace qrv::gui {

// Recognises sound and movie files by their first bytes, whatever their names, so that a file
// that is no medium is refused at once rather than when the media player gets round to it.
class MediaSniffer {
public:
  // A readable file in a sound format (WAV, AIFF, MP3, AAC, AMR, Ogg, FLAC, CAF, the MPEG-4 family).
  static bool IsSound(const std::string& path);
  // A readable file the movie player takes: the sound formats and the common movie containers
  // (MPEG-4 and QuickTime, AVI, MPEG, Matroska).
  static bool IsMovie(const std::string& path);
};

}  // namespace qrv::gui
