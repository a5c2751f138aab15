/*
 * Settles the media back end's environment variable before starting the toolkit, and takes that
 * same step before asking for sound outputs.
 */
#include "platform/gui/MediaBackend.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtGlobal>

#include "platform/gui/GuiInternals.h"

namespace qrv::gui {

void MediaBackend::Prepare() {
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  EnsureToolkit();
}

bool MediaBackend::HasSoundOutput() {
  Prepare();
  return !QMediaDevices::audioOutputs().isEmpty();
}

}  // namespace qrv::gui
