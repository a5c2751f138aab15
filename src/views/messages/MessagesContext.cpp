#include "views/messages/MessagesContext.h"

#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "platform/runtime/Exceptions.h"
#include "ui/window/Main.h"

namespace qrv::MessagesContext {

MessagesSource CurrentSource() {
  return buildSettings::File_enableDirectRead() ? MessagesSource::Backup : MessagesSource::Archive;
}

qrvDevice& RequireDevice(const Main& window, const char* where) {
  if (!window.CurrentDevice()) throw NilObjectException(std::string(where) + ": no current device");
  return *window.CurrentDevice();
}

std::pair<std::string, std::string> SplitArgument(const std::string& param) {
  const std::size_t end = param.find_first_of("\r\n");
  if (end == std::string::npos) return {param, {}};
  std::size_t next = end + 1;
  if (param[end] == '\r' && next < param.size() && param[next] == '\n') ++next;
  std::string rest = param.substr(next);
  const std::size_t restEnd = rest.find_first_of("\r\n");
  if (restEnd != std::string::npos) rest.erase(restEnd);
  return {param.substr(0, end), rest};
}

}  // namespace qrv::MessagesContext
