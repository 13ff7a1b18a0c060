// The ABF reader on arbitrary bytes: a load either succeeds with a channel
// table that fits its header, or is refused with a message and leaves no
// channel pointing at data it does not have.
#include <cstdlib>

#include "channels/channels.h"
#include "files/abf_file.h"
#include "fuzz/fuzz_support.h"

int FuzzAbf(const uint8_t* data, size_t size) {
  rt::ScriptedRuntime& runtime = fuzz::Start();
  const std::string abf = fuzz::ScratchFile("input.abf");
  fuzz::WriteBytes(abf, data, size);
  SetFileName(abf);
  if (LoadABFFile(0) == 1) {
    if (GetNumRawChannels() < 1 || GetNumRawChannels() > 16) std::abort();
    for (int i = 0; i < GetNumRawChannels(); ++i) {
      const int ch = GetRawChannel(i);
      if (GetChanNumPoints(ch) != GetSamplesPerChan()) std::abort();
      if (GetSamplesPerChan() > 0 && GetChanRawDataPtr(ch) == nullptr) std::abort();
    }
  } else {
    if (runtime.Transcript().empty()) std::abort();  // refused without a word
    for (int i = 0; i < GetNumRawChannels(); ++i) {
      const int ch = GetRawChannel(i);
      if (GetChanNumPoints(ch) != 0 && GetChanRawDataPtr(ch) == nullptr) std::abort();
    }
  }
  return 0;
}
