#pragma once

#include <string>
#include <utility>

#include "views/messages/MessagesData.h"

namespace qrv {

class Main;
class qrvDevice;

// What every builder of the message screens starts from: the device shown and the source its
// messages are read from, and the parts of the argument a screen was opened with.
namespace MessagesContext {

// The backup's own messages database with direct reading on, else the archive.
MessagesSource CurrentSource();

// The window's current device; NilObjectException naming `where` when there is none.
qrvDevice& RequireDevice(const Main& window, const char* where);

// The first line and the second line of an argument, split at line ends of any kind ("\r\n",
// "\r" or "\n"); what follows the second line is dropped.
std::pair<std::string, std::string> SplitArgument(const std::string& param);

}  // namespace MessagesContext

}  // namespace qrv
