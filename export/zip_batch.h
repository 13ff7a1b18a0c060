// Zip batch: "kvzip.bat" in SaveDir, one archiver command per recording, for
// the user to run outside the program.
#pragma once

#include <optional>
#include <string>

// The batch-file line for one recording: archiver, archive path (the path
// without its last three characters, then "zip") and the path. Paths that a
// command interpreter would take apart are quoted; nothing when the path holds
// a character no batch file can carry (a double quote or a control character).
std::optional<std::string> ZipLine(const std::string& archiver, const std::string& path);

// Writes the batch file for the loaded recording (allFiles 0) or every auto
// file (1) and stores the archiver as ZipDir: 1, or -1 when the batch file
// could not be written (the user was told).
int doPKZip(const std::string& archiver, int allFiles);
