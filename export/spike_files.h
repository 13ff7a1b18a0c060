// Spike and burst files: the spike times and bursts of every spike channel as
// small text files in SaveDir, each with a header that ties it to its recording.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The file name of a path without directory and extension, with a leading
// separator: "d:\rec\exp07.abf" and "/rec/exp07.abf" give "\exp07" and "/exp07"
// (the native separator).
std::string GetBaseName(const std::string& path);

// Writes spike and/or burst files. channel -1: every spike channel; otherwise
// the children of channel (or the channel itself when it has none). mode 0
// spikes only, 1 spikes and bursts, 2 bursts only. 1 when every file was
// written, -1 when a file failed (the user was told in an "Error" box).
// A channel whose files would replace those of an earlier channel of the same
// names gets ".ch<slot>" after its name; the status line then says so.
struct SaveReport {
  int planned = 0;                   // files the save set out to write
  std::vector<std::string> written;  // paths written, in order
  std::string failed;                // the first file that could not be written
  bool stopped = false;              // a spike file failed: the save ended there
  std::string renamed;               // which channels got a distinguishing name ("" none)
};
int SaveSpikes(int channel, int mode, SaveReport* report = nullptr);

// Where the files of one spike channel go for the data loaded now, before any
// distinguishing part.
std::string SpikeFilePath(int channel);
std::string BurstFilePath(int channel);

// For data loaded from spike files the export writes each channel back under
// its source file's name and with its source header. The spike-file import
// owns those records; until it registers them here, both read as empty.
// Both take the raw channel the import made for the file (the file index).
struct SpikeFileSource {
  std::function<std::string(int)> name;    // path of the source spike file
  std::function<std::string(int)> header;  // its header text, line ends included
};
void SetSpikeFileSource(SpikeFileSource source);
