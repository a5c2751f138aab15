#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Archive files as earlier releases left them, built from the statements each release's upgrade
// step ran, for the upgrade tests.
namespace qrv::test {

// The versions an archive file can carry, oldest first ("1.3" is a "1.2" schema labelled so).
const std::vector<std::string>& OldArchiveVersions();

// The SQL that builds an archive of that version (tables, columns, index and version row).
std::string OldArchiveScript(const std::string& version);

// Some rows in every table, in the columns the version has: devices "DEV1" and "DEV2", two
// messages, two calls and two notes for DEV1, one message for DEV2.
std::string OldArchiveRows(const std::string& version);

// Writes an archive file of that version holding OldArchiveRows.
void WriteOldArchive(const std::filesystem::path& file, const std::string& version);

// The columns of a table as "name TYPE" texts (the declared type in capitals, as SQLite reports
// it), in order, read through SQLite's own table_info.
std::vector<std::string> TableSchema(const std::filesystem::path& file, const std::string& table);

// The schema of a new archive at the current version, table by table.
std::vector<std::string> CurrentSchema(const std::string& table);

}  // namespace qrv::test
