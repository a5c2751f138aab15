#pragma once

namespace qrv {

// Where a screen reads a device's records: the device's own database inside the backup, or the
// device's rows of the archive.
enum class Source { Backup, Archive };

// The one rule for which of the two the screens read now: the backup while direct reading is on
// (showing the device list turns it on), the archive once it is off (the "Archive" verb, batch
// mode). Every screen and the archive's own runs ask this rather than the setting itself.
Source CurrentSource();

}  // namespace qrv
