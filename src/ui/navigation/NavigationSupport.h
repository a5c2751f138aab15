#pragma once

#include <string>

#include "backup/library/qrvDevice.h"

namespace qrv {

class Main;

// What the navigation's files share.
namespace navsupport {

// The window's current device; NilObjectException when none is chosen.
const qrvDevicePtr& RequireDevice(const Main& window);

// Whether a file-tree path names a sound, which the preview plays instead of showing.
bool IsSoundFile(const std::string& path);

}  // namespace navsupport

}  // namespace qrv
