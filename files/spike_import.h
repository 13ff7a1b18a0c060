// Spike-file reading: up to 16 files of spike times, each made a raw channel
// without signal and a spike channel on a 10 kHz grid. The reader fills the
// records and the channel table and reports errors through the run-time
// layer; the import as the user runs it (the attributes panel, what follows
// the load) is the session's (session/spike_file_import.h).
#pragma once

#include <string>
#include <vector>

inline constexpr int kMaxSpikeFiles = 16;
inline constexpr double kSpikeGridHz = 10000.0;

// Resets the count, the current file, the time range and all records (the
// argument is 1 at start-up and changes nothing).
void InitializeSpkFiles(int first);
// Back to the state before start-up, as in a fresh process (tests).
void ResetSpikeImportModule();
// The files chosen: at most 16 (a "Note!" says so when there were more),
// with fresh records. The file count.
int BeginSpikeFiles(std::vector<std::string> chosen);
// Reads one file into its record and its times with the record's header
// line and column counts: 1 or 0 (the user was told why).
int GetSpkFileInfo(int file);
// The header line and column counts a file is read with.
void SetSpkFileLayout(int file, int headerLines, int columns);
// Turns one file's times into a raw channel and a spike channel: 1 or 0.
// File 0 releases the previous recording first; the last sets the length.
int SpikeFileToChannel(int file);
// Every file read, in order: 1, or 0 at the first that failed.
int SpikeFilesToChannels();

// 0 the smallest, else the largest time in seconds; file -1: over all files.
double GetSpkFileTime(int file, int which);
// Path and header text of the file the loaded raw channel `file` was made
// from ("" before it was taken over). The export writes spike-file data back
// under these (the session hands them to it).
std::string GetSpkFileName(int file);
std::string GetSpkFileHeader(int file);
// Path as chosen and header as last read of a file of the selection.
std::string GetSpkFilePath(int file);
std::string GetSpkFileReadHeader(int file);
int GetNumSpkFiles();
int GetCurrentSpkFile();
void SetCurrentSpkFile(int file);
int GetSpkFileHeaderLines(int file);
int GetSpkFileSpikeCount(int file);
int GetSpkFileColumns(int file);
