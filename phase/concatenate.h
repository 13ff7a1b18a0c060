// Joining results files of a series of recordings on one time axis, and the
// repair of results files written without their "Start:" line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"

// The concatenate command: asks for the results files and the output.
void ConcatenateFiles();
// A channel-name question answered without asking: the question, the file
// whose names differ and the first file, each with its names, and the answer.
struct MismatchAnswered {
  std::string question;
  std::string file, first;
  std::vector<std::string> names, firstNames;
  bool proceed = false;
};

// The concatenation itself. mismatchAnswer answers "Extracted Channel names do
// not match": -1 asks the user, 1 proceeds, 0 stops (and then answered, when
// given, hears of it). 1 done, 0 stopped at a name mismatch, -1 failed (after
// its message). A stop keeps the files joined so far, and the "Datafile:" list
// names only them. A start moved by a day is told in a "Notice".
int ConcatenateResultFiles(const std::string& outputPath, const std::vector<std::string>& files,
                           int mismatchAnswer = -1,
                           const std::function<void(const MismatchAnswered&)>& answered = {});
// The files in the order of their recordings' starts (the "Start:" line, time
// of day): the series begins after the longest pause between two starts, so a
// series that runs past midnight keeps its order. Equal starts keep their
// order; files without a readable start come last.
std::vector<std::string> OrderResultFilesByStart(const std::vector<std::string>& files);
// Header of the concatenated file: the files' names, the first start and the
// column line.
void makeHeader(paths::AtomicTextWriter& out, const std::vector<std::string>& files, int count,
                int firstStart, const std::string& columnLine);
// The names of an "Extracted Signals: " line: after each '=' up to the next
// blank (a name no blank ends is not taken). Returns their number.
int ReadChanNames(const std::string& line, std::vector<std::string>& names);

// The version-correction command.
void VersionCorrection();
// Start time of day in seconds of an SCP or ABF recording; -1 (after "File %s
// does not exist.") when it cannot be read.
int openScp(const std::string& path);
int openAbf(const std::string& path);
