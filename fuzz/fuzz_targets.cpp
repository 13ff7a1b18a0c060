// Fuzz targets for the two readers of outside files: an ABF recording and a
// settings file. Built with clang's libFuzzer (-DTARV_FUZZ=ON), or as a replay
// program that runs each file named on its command line through both.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>
#include <string>

#include "app/app_state.h"
#include "app/scripted_runtime.h"
#include "channels/channels.h"
#include "display/display.h"
#include "files/abf_file.h"
#include "settings/settings.h"

void FuzzScpFile(const uint8_t* data, size_t size);
void FuzzTextFile(const uint8_t* data, size_t size);
void FuzzSpikeFile(const uint8_t* data, size_t size);
std::string FuzzScratchFile(const char* name);

namespace {

std::string ScratchFile(const char* name) {
  static const std::string dir = [] {
    std::random_device rd;
    auto d = std::filesystem::temp_directory_path() / ("tarv-fuzz-" + std::to_string(rd()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return (std::filesystem::path(dir) / name).string();
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  rt::ScriptedRuntime& runtime = rt::InstallScripted();
  // Message boxes are expected (that is how bad files are refused); any
  // question would mean a reader asked something it should not.
  runtime.onUnexpected = [](const std::string& what) {
    std::fprintf(stderr, "unexpected popup: %s\n", what.c_str());
    std::abort();
  };
  InitStatus();
  InitIniFile();
  InitFileModule();
  InitializeChannels();
  DisplayInit();
}

}  // namespace

std::string FuzzScratchFile(const char* name) { return ScratchFile(name); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  static_cast<rt::ScriptedRuntime&>(rt::Current()).ClearTranscript();

  const std::string abf = ScratchFile("input.abf");
  WriteBytes(abf, data, size);
  SetFileName(abf);
  if (LoadABFFile(0) == 1) {
    // A loaded recording must be consistent with its header.
    for (int i = 0; i < GetNumRawChannels(); ++i)
      if (GetChanNumPoints(GetRawChannel(i)) != GetSamplesPerChan()) std::abort();
  } else if (GetNumRawChannels() != 0 && GetChanRawDataPtr(0) == nullptr &&
             GetChanNumPoints(0) != 0) {
    std::abort();
  }

  FuzzScpFile(data, size);
  FuzzTextFile(data, size);
  FuzzSpikeFile(data, size);

  const std::string ini = ScratchFile("input.ini");
  WriteBytes(ini, data, size);
  SetIniFile(ini, 0);
  ReloadIniFile();
  SetIniValues();
  return 0;
}

#ifndef TARV_LIBFUZZER
// Replay: fuzz_replay [--mutate N] [--seed S] FILE...  Runs every file, and
// with --mutate N also N seeded random mutations of each (flipped bytes,
// overwritten 32-bit fields, cut ends), so that a build without libFuzzer
// still shakes the readers.
int main(int argc, char** argv) {
  int mutations = 0;
  unsigned seed = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mutate" && i + 1 < argc) mutations = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::atoi(argv[++i]));
    else files.push_back(a);
  }
  std::mt19937 rng(seed);
  long runs = 0;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto run = [&](const std::string& b) {
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(b.data()), b.size());
      ++runs;
    };
    run(bytes);
    for (int m = 0; m < mutations && !bytes.empty(); ++m) {
      std::string b = bytes;
      std::uniform_int_distribution<size_t> at(0, b.size() - 1);
      switch (rng() % 4) {
        case 0:
          for (int k = 0; k < 8; ++k) b[at(rng)] = static_cast<char>(rng());
          break;
        case 1: {  // a header field: small, negative or huge
          static const int32_t values[] = {0, -1, 1, 17, 0x7fffffff, -0x7fffffff - 1, 65536};
          size_t pos = std::min<size_t>(at(rng) % 600, b.size() >= 4 ? b.size() - 4 : 0);
          int32_t v = values[rng() % 7];
          for (int k = 0; k < 4 && pos + static_cast<size_t>(k) < b.size(); ++k)
            b[pos + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
          break;
        }
        case 2:
          b.resize(at(rng));
          break;
        default:
          b.insert(at(rng), std::string(1 + rng() % 300, static_cast<char>(rng())));
          break;
      }
      run(b);
    }
  }
  std::printf("%ld inputs ran\n", runs);
  return 0;
}
#endif
