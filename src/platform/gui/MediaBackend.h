#pragma once

namespace qrv::gui {

// The toolkit's media back end, shared by Sound and MoviePlayer (private to their implementations).
class MediaBackend {
public:
  // Starts the toolkit and chooses the back end before the first media object is made: the
  // FFmpeg one, unless QT_MEDIA_BACKEND names another. The toolkit's usual choice on Linux needs
  // GStreamer plugins that a minimal install lacks, and then crashes making a player.
  static void Prepare();
  // Whether the system has a sound output. Without one a player must get no audio output: the
  // back end would write into a device that is not there.
  static bool HasSoundOutput();
};

}  // namespace qrv::gui
