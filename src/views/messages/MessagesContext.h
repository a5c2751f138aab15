#pragma once

#include <string>
#include <utility>

namespace qrv {

// What every builder of the message screens starts from: the parts of the argument a screen was
// opened with. (The device shown and the source read come from CheckedDevice and CurrentSource.)
namespace MessagesContext {

// The first line and the second line of an argument, split at line ends of any kind ("\r\n",
// "\r" or "\n"); what follows the second line is dropped.
std::pair<std::string, std::string> SplitArgument(const std::string& param);

}  // namespace MessagesContext

}  // namespace qrv
