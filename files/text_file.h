// Text recordings: one line per sampling instant, one integer column per
// channel, loaded in two passes through an intermediate file "KVtemp-*.bin"
// of the process.
#pragma once

#include <string>

// Asks for a text file and loads it: 1 loaded, 0 cancelled or stopped before
// the previous recording was released, -1 failed after it was released.
int OpenTextFile();
// The open command's file popup for text files (the format table's choose).
int ChooseTextFile(std::string& path);
// The same load for the file named by the current file name (no file popup):
// 1 loaded, 0 refused before the previous recording was released, -1 after.
int LoadTextFile(int panel);
// Counts the header lines and the columns of the first data line: 1 or 0.
int GetTextHeaderSize(const std::string& path);
// Converts the current file's data lines into the intermediate file: 1 or 0.
int MakeTempBinary();
// Loads the intermediate file into raw channels: 1 loaded, 0 or -1 failed.
int LoadBinData(int fromText);

int GetTextHeaderLines();
int GetTextColumns();
int GetTextRows();
std::string GetTempBinName();
