// Replay without libFuzzer: fuzz_replay --target TARGET [--mutate N] [--seed S]
// PATH...  (TARGET: abf, settings, results, scp, text, spikes, journal,
// journal_framed or conditions). Runs every file named, and every file in a
// named directory (a corpus), through one target; with --mutate N also N
// seeded random mutations of each (flipped bytes, overwritten 32-bit fields,
// cut ends, inserted runs), so that a build without libFuzzer still shakes the
// readers. ctest runs it over the seed corpora and the crash inputs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

using Target = int (*)(const uint8_t*, size_t);

Target FindTarget(const std::string& name) {
  if (name == "abf") return FuzzAbf;
  if (name == "settings") return FuzzSettings;
  if (name == "results") return FuzzResults;
  if (name == "scp") return FuzzScp;
  if (name == "text") return FuzzText;
  if (name == "spikes") return FuzzSpikes;
  if (name == "journal") return FuzzJournal;
  if (name == "journal_framed") return FuzzJournalFramed;
  if (name == "conditions") return FuzzConditions;
  return nullptr;
}

std::string Mutate(std::string b, std::mt19937& rng) {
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
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  Target target = nullptr;
  int mutations = 0;
  unsigned seed = 1;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--target" && i + 1 < argc) {
      target = FindTarget(argv[++i]);
    } else if (a == "--mutate" && i + 1 < argc) {
      mutations = std::atoi(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (std::filesystem::is_directory(a)) {
      std::vector<std::filesystem::path> inside;
      for (const auto& e : std::filesystem::directory_iterator(a))
        if (e.is_regular_file()) inside.push_back(std::filesystem::absolute(e.path()));
      std::sort(inside.begin(), inside.end());
      files.insert(files.end(), inside.begin(), inside.end());
    } else {
      files.push_back(std::filesystem::absolute(a));
    }
  }
  if (!target) {
    std::fprintf(stderr,
                 "usage: fuzz_replay --target abf|settings|results|scp|text|spikes|journal|journal_framed|"
                 "conditions [--mutate N] [--seed S] PATH...\n");
    return 2;
  }
  // Absolute: the targets work in a scratch directory of their own.
  std::mt19937 rng(seed);
  long runs = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
      return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto run = [&](const std::string& b) {
      target(reinterpret_cast<const uint8_t*>(b.data()), b.size());
      ++runs;
    };
    run(bytes);
    for (int m = 0; m < mutations && !bytes.empty(); ++m) run(Mutate(bytes, rng));
  }
  std::printf("%ld inputs ran\n", runs);
  return 0;
}
