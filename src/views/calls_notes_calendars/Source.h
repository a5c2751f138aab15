#pragma once

namespace qrv {

// Where a call, note or calendar screen reads its records: the device's own database inside the
// backup, or the device's rows of the archive.
enum class Source { Backup, Archive };

}  // namespace qrv
