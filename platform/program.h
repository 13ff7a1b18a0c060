// The program's own directory and version.
#pragma once

#include <string>

void SetProgramDir();
std::string GetProgramDir();
// Unknown again, as before start-up (tests).
void ResetProgramDir();

// The version shown on the start-up panel and in the settings file.
inline constexpr const char* kVersionText = "2.1";
