// Results files on arbitrary bytes, through concatenation and version
// correction. The input is two results files separated by a form feed (one
// file used twice when there is none); the second part is also the recording
// version correction reads the start from.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "phase/concatenate.h"
#include "phase/phase.h"

int FuzzResults(const uint8_t* data, size_t size) {
  rt::ScriptedRuntime& runtime = fuzz::Start();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\f');
  const std::string first = bytes.substr(0, split);
  const std::string second = split == std::string::npos ? bytes : bytes.substr(split + 1);

  const std::string a = fuzz::ScratchFile("a.abf.0.000-10.000.res.txt");
  const std::string b = fuzz::ScratchFile("b.abf.0.000-10.000.res.txt");
  fuzz::WriteBytes(a, first);
  fuzz::WriteBytes(b, second);
  SetFrequencyAnalysis(0);
  ConcatenateResultFiles(fuzz::ScratchFile("joined.txt"), {a, b, a}, 1);

  fuzz::WriteBytes(fuzz::ScratchFile("a.abf"), second);
  runtime.QueueFiles({a, b});  // b's recording is missing: its message, and it stays
  VersionCorrection();
  SetFrequencyAnalysis(0);
  return 0;
}
