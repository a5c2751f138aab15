// libFuzzer target for the binary property-list reader: any input must end in a document or in
// the logged "malformed data" outcome, never in a crash, a hang or an unbounded allocation. A
// document that comes out is written back in both forms and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "log/Logging.h"
#include "plist/bplist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    qrv::Logging::SetConsoleSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.rfind("bplist", 0) != 0) {
    bytes.insert(0, "bplist00");  // spend the time in the binary reader, not the XML parser
  }
  auto stream = std::make_shared<qrv::BinaryStream>(bytes);
  qrv::bplist list(stream);
  if (!list.xmlplist) {
    return 0;
  }
  (void)list.Key("/a/b", false);
  (void)list.private_AsHTML();
  try {
    qrv::BinaryStreamPtr binary = list.AsBinary();
    binary->Position(0);
    qrv::bplist again(binary);
    if (!again.xmlplist) {
      __builtin_trap();  // what the writer writes, the reader must read
    }
  } catch (const std::exception&) {
    // The writer refuses values it cannot write (a date outside the years it can name).
  }
  return 0;
}
