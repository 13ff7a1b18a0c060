// ResetModules for the tests that link every floor.
#include "tests/support/fixture.h"

#include "session/reset_modules.h"

namespace testing_support {

void ResetModules() { ResetAllModules(); }

}  // namespace testing_support
