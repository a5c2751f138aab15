#pragma once

namespace qrv {

// The working cover over the main window for the length of one export: slid in when made, taken
// away when it goes out of scope, on every way out (return, cancel, exception). Not nested: one
// export holds one.
class ExportCover {
public:
  ExportCover();
  ~ExportCover();
  ExportCover(const ExportCover&) = delete;
  ExportCover& operator=(const ExportCover&) = delete;
};

}  // namespace qrv
