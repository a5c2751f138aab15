/*
 * Maps the direct-read setting to a record source.
 */
#include "backup/library/Source.h"

#include "common/buildSettings.h"

namespace qrv {

// Reads the setting on every call; keeps no copy.
Source CurrentSource() { return buildSettings::File_enableDirectRead() ? Source::Backup : Source::Archive; }

}  // namespace qrv
