// The settings file on arbitrary bytes: read, then applied to the channels.
#include "display/display.h"
#include "fuzz/fuzz_support.h"
#include "settings/settings.h"

int FuzzSettings(const uint8_t* data, size_t size) {
  fuzz::Start();
  const std::string ini = fuzz::ScratchFile("input.ini");
  fuzz::WriteBytes(ini, data, size);
  SetIniFile(ini, 0);
  ReloadIniFile();
  SetIniValues();
  return 0;
}
