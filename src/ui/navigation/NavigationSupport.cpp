#include "ui/navigation/NavigationSupport.h"

#include "common/StringTools.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "ui/window/Main.h"

namespace qrv::navsupport {

const qrvDevicePtr& RequireDevice(const Main& window) {
  if (!window.CurrentDevice()) throw NilObjectException("no current device");
  return window.CurrentDevice();
}

bool IsSoundFile(const std::string& path) {
  const std::string extension = Uppercase(StringTools::fileextension(StringTools::firstLine(path)));
  return extension == ".M4A" || extension == ".MP3" || extension == ".AMR";
}

}  // namespace qrv::navsupport
