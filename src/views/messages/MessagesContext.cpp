/*
 * Cuts a text at its first two line ends; an argument of one line gives an empty second part.
 */
#include "views/messages/MessagesContext.h"

namespace qrv::MessagesContext {

std::pair<std::string, std::string> SplitArgument(const std::string& param) {
  const std::size_t end = param.find_first_of("\r\n");
  if (end == std::string::npos) return {param, {}};
  std::size_t next = end + 1;
  // In "a\r\nb", next moves from 2 to 3; left at 2, the second line would come out empty.
  if (param[end] == '\r' && next < param.size() && param[next] == '\n') ++next;
  // After a trailing line end next equals the size, which substr accepts, giving an empty string.
  std::string rest = param.substr(next);
  const std::size_t restEnd = rest.find_first_of("\r\n");
  if (restEnd != std::string::npos) rest.erase(restEnd);
  return {param.substr(0, end), rest};
}

}  // namespace qrv::MessagesContext
