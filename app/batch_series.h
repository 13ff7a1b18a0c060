// The batch command's checks and accounts around its recordings: a save
// directory that can take files, a save that says what it wrote, and the
// series table's record of every recording.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace batch {

// Whether files can be written into dir ("" is the current directory):
// false with the reason in error.
bool CheckSaveDir(const std::string& dir, std::string& error);
// The same for any folder the command writes into, named as what.
bool CheckWritableDir(const std::string& dir, const std::string& what, std::string& error);

// Recordings whose outputs would take one name: the same file named twice,
// or two files of one name in different folders. What to say, or "".
std::string SameNameRecordings(const std::vector<std::string>& recordings);

// The spike and burst files of every spike channel, as the save command
// writes them (mode 0 spikes, 1 both, 2 bursts), counted.
struct SaveOutcome {
  int written = 0;
  int planned = 0;          // files the save set out to write
  std::string failed;       // the file that could not be written ("" none)
  bool stopped = false;     // a spike file failed: the save ended there
  std::string renamed;      // channels saved under a distinguishing name
};
SaveOutcome SaveCounted(int mode);
// The end of the recording's summary line: ", saved in DIR" when every file
// was written, else what was and what was not.
std::string SaveSummary(const SaveOutcome& outcome, const std::string& dir);

// Where a table named on the command line goes: a relative name into the save
// directory ("" the current one), an absolute path as it is.
std::string TablePath(const std::string& name, const std::string& saveDir);

// --join-tables: the table OUT (placed as TablePath places it), its summary
// and JSON from the parts named, as one run over their recordings writes
// them. 0 written, 1 written but a recording had failed, 2 refused before
// writing (a part that cannot be read, two recordings of one name, a
// conditions file that cannot be used, a folder that cannot take the files).
int JoinTables(const std::string& outName, const std::vector<std::string>& parts,
               const std::optional<std::string>& conditionsPath,
               const std::vector<std::string>& commandLine, std::ostream& out, std::ostream& err);

}  // namespace batch
