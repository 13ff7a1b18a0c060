// The user guide in the help window: found beside the program or in the
// installed share folder.
#pragma once

#include <string>

inline constexpr const char* kGuideContents = "index.html";
inline constexpr const char* kGuidePhasePage = "phase-analysis.html";

// A page of the guide in the help window. 1 shown; -1 when the guide or the
// page is missing or the window could not show it (the user is told where the
// guide belongs).
int ShowHelpPage(const std::string& page);
// The guide's folder: "guide" beside the program, or the installed share
// folder; "" when neither holds the contents page.
std::string FindGuideDir();
