/*
 * Holds the program directory in one function-local static; SetProgramDir stores the current
 * working directory.
 */
#include "platform/program.h"

#include "platform/runtime.h"

namespace {

std::string& ProgramDir() {
  static std::string dir;
  return dir;
}

}  // namespace

void SetProgramDir() { ProgramDir() = rt::GetDir(); }
std::string GetProgramDir() { return ProgramDir(); }
void ResetProgramDir() { ProgramDir().clear(); }
