// The reader of SCP recordings: multiplexed 16-bit data behind a header whose
// layout depends on the format version stored in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The open command's file popup for SCP files (the format table's choose).
int ChooseSCPFile(std::string& path);
// Asks for an SCP file and loads it: 1 loaded, 0 cancelled, -1 failed or the
// file module not initialised.
int OpenSCPFile(int panel);
// Loads the file named by the current file name: 1 loaded, 0 refused before
// the previous recording was released (the file cannot be opened, or its
// header or size does not hold up), -1 failed after.
int LoadSCPFile(int panel);
// Reads the header block of the open SCP file: 1 or 0.
int LoadSCPHeader();
// Reads and demultiplexes the data section of the open SCP file: 1 or 0.
int LoadSCPData(int numChannels, int samplesPerChannel);

// What the last SCP header held.
int GetSCPVersion();
int GetSCPDivisor(int channel);  // 1 for files without divisors
const std::vector<uint8_t>& GetSCPHeader();
int GetSCPHeaderSize();
