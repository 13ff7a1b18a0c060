// What every fuzz target shares: a scratch directory for the files a reader
// opens, and the modules started once with a scripted run-time layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/scripted_runtime.h"

namespace fuzz {

// A file of this process's scratch directory.
std::string ScratchFile(const std::string& name);
void WriteBytes(const std::string& path, const uint8_t* data, size_t size);
void WriteBytes(const std::string& path, const std::string& bytes);

// Starts the modules once; message boxes are recorded, a question aborts
// (a reader must not ask anything). Gives the scripted layer, transcript cleared.
rt::ScriptedRuntime& Start();

}  // namespace fuzz

// The targets: one reader each. Return 0 as libFuzzer asks.
int FuzzAbf(const uint8_t* data, size_t size);
int FuzzSettings(const uint8_t* data, size_t size);
int FuzzResults(const uint8_t* data, size_t size);
int FuzzScp(const uint8_t* data, size_t size);
int FuzzText(const uint8_t* data, size_t size);
int FuzzSpikes(const uint8_t* data, size_t size);
int FuzzJournal(const uint8_t* data, size_t size);
int FuzzJournalFramed(const uint8_t* data, size_t size);
int FuzzConditions(const uint8_t* data, size_t size);
