// The readers of the other recording formats on arbitrary bytes: SCP and text
// recordings, and spike files imported as channels. Each either loads with a
// channel table that fits its header or is refused with a message.
#include <cstdlib>

#include "channels/channels.h"
#include "files/abf_file.h"
#include "files/scp_file.h"
#include "files/spike_import.h"
#include "files/text_file.h"
#include "fuzz/fuzz_support.h"

namespace {

void CheckLoaded(int result, rt::ScriptedRuntime& runtime) {
  if (result == 1) {
    for (int i = 0; i < GetNumRawChannels(); ++i) {
      const int ch = GetRawChannel(i);
      if (GetChanNumPoints(ch) > 0 && GetChanRawDataPtr(ch) == nullptr) std::abort();
    }
  } else if (result == -1 && runtime.Transcript().empty()) {
    std::abort();  // failed without a word
  }
}

}  // namespace

int FuzzScp(const uint8_t* data, size_t size) {
  rt::ScriptedRuntime& runtime = fuzz::Start();
  const std::string path = fuzz::ScratchFile("input.scp");
  fuzz::WriteBytes(path, data, size);
  SetFileName(path);
  CheckLoaded(LoadSCPFile(0), runtime);
  return 0;
}

int FuzzText(const uint8_t* data, size_t size) {
  rt::ScriptedRuntime& runtime = fuzz::Start();
  const std::string path = fuzz::ScratchFile("input.txt");
  fuzz::WriteBytes(path, data, size);
  SetFileName(path);
  // The sampling-rate question of a load that gets that far.
  if (runtime.PendingAnswers() == 0) runtime.QueuePrompt("10000");
  CheckLoaded(LoadTextFile(0), runtime);
  return 0;
}

int FuzzSpikes(const uint8_t* data, size_t size) {
  rt::ScriptedRuntime& runtime = fuzz::Start();
  const std::string path = fuzz::ScratchFile("input.spk.txt");
  fuzz::WriteBytes(path, data, size);
  // The reader alone, as take-all with one column runs it.
  BeginSpikeFiles({path});
  CheckLoaded(GetSpkFileInfo(0) == 1 && SpikeFilesToChannels() == 1 ? 1 : -1, runtime);
  return 0;
}
