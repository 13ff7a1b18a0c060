// A program that makes corrections as a user would, for a test to kill:
//   journal_child DIR STOP
// opens DIR/rec.abf with SaveDir DIR/save, extracts it, journals, and makes
// the session's corrections one by one. After each it writes the files a save
// would write then into DIR/ref/<n> and prints n; after STOP of them it waits
// on its input, which never comes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "extract/extraction.h"
#include "platform/scripted_runtime.h"
#include "session/journal.h"
#include "settings/settings.h"
#include "tests/session/correction_session.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path dir = argv[1];
  const int stop = std::atoi(argv[2]);
  rt::InstallScripted();
  InitModules();
  SetExtractionWritesIniFile(false);
  journal::InstallJournal();
  SetIniSavePath((dir / "save").string());
  if (!correction::OpenAndExtract((dir / "rec.abf").string())) return 3;
  for (int i = 0; i < stop && i < correction::kCorrections; ++i) {
    correction::Correct(i);
    correction::SaveInto((dir / "ref" / std::to_string(i + 1)).string());
    std::printf("%d\n", i + 1);
    std::fflush(stdout);
  }
  std::getchar();
  return 0;
}
