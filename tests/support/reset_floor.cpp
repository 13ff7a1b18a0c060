// ResetModules for the tests of the ground floors, which link only
// platform/ and, with TARV_TEST_RESETS_CHANNELS, channels/: it resets what
// those floors hold and nothing above them.
#include "tests/support/fixture.h"

#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/status_line.h"

#if TARV_TEST_RESETS_CHANNELS
#include "channels/channels.h"
#include "channels/loaded.h"
#include "channels/trace_summary.h"
#endif

namespace testing_support {

void ResetModules() {
  ResetProgramDir();
  rt::SetProjectDir(std::string());
  CloseStatusLine();
#if TARV_TEST_RESETS_CHANNELS
  ResetLoaded();
  ResetChannelTable();
  ResetTraceSummaries();
#endif
}

}  // namespace testing_support
