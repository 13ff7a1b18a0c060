// Fuzz targets for the readers of SCP files, text recordings and spike files.
// Whatever the bytes, each reader ends with a channel table that agrees with
// itself, and a refusal is always said in a message box.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/scripted_runtime.h"
#include "channels/channels.h"
#include "files/abf_file.h"
#include "files/scp_file.h"
#include "files/spike_import.h"
#include "files/text_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// Every raw channel holds `points` samples and the count of slots in use
// matches the table.
void CheckTable(int points) {
  if (GetNumChannels() != GetNumRawChannels() + GetNumSpkChannels()) std::abort();
  for (int i = 0; i < GetNumRawChannels(); ++i) {
    const int slot = GetRawChannel(i);
    if (points >= 0 && GetChanNumPoints(slot) != points) std::abort();
    if (GetChanNumPoints(slot) > 0 && GetChanRawDataPtr(slot) == nullptr) std::abort();
  }
}

// The rate question of the text loader gets an answer; anything else that
// asks is a fault, as for the other readers.
class TextRuntime : public rt::ScriptedRuntime {
 public:
  int PromptPopup(const std::string&, const std::string&, std::string& answer, int) override {
    answer = "1000";
    return 1;
  }
};

}  // namespace

int FuzzScp(const uint8_t* data, size_t size) {
  rt::ScriptedRuntime& runtime = fuzz::Start();
  const std::string path = fuzz::ScratchFile("input.scp");
  fuzz::WriteBytes(path, data, size);
  SetFileName(path);
  const int result = LoadSCPFile(0);
  CheckTable(result == 1 ? GetSamplesPerChan() : -1);
  if (result != 1 && (GetNumRawChannels() != 0 || runtime.Transcript().empty())) std::abort();
  return 0;
}

int FuzzText(const uint8_t* data, size_t size) {
  fuzz::Start();
  const std::string path = fuzz::ScratchFile("input.txt");
  fuzz::WriteBytes(path, data, size);
  auto runtime = std::make_unique<TextRuntime>();
  runtime->onUnexpected = [](const std::string& what) {
    std::fprintf(stderr, "unexpected popup: %s\n", what.c_str());
    std::abort();
  };
  std::unique_ptr<rt::Runtime> previous = rt::Install(std::move(runtime));
  SetFileName(path);
  const int result = LoadTextFile(0);
  rt::Install(std::move(previous));
  CheckTable(result == 1 ? 2 * GetSamplesPerChan() : -1);
  // The intermediate file never outlives a load.
  if (std::ifstream(GetTempBinName()).good()) std::abort();
  return 0;
}

int FuzzSpikes(const uint8_t* data, size_t size) {
  rt::ScriptedRuntime& runtime = fuzz::Start();
  const std::string path = fuzz::ScratchFile("input.spk.txt");
  fuzz::WriteBytes(path, data, size);
  if (ImportSpikeFiles({path}) == 1) {
    CheckTable(1);
    if (GetNumSpkChannels() != 1) std::abort();
    const int ch = GetSpkChannel(0);
    const int32_t* spikes = GetChanSpkPtr(ch);
    for (int i = 0; i < GetChanNumSpikes(ch); ++i)
      if (spikes[i] < 0) std::abort();
  } else {
    CheckTable(-1);
    if (runtime.Transcript().empty()) std::abort();
  }
  return 0;
}
