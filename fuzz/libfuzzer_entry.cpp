// libFuzzer's entry point for one target, chosen at build time.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return TARV_FUZZ_ENTRY(data, size);
}
