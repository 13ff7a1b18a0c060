/*
 * Finds the guide's folder by checking two candidate folders for the contents page, then opens a
 * requested page in the help window, telling the user where the guide belongs when that fails.
 */
#include "platform/user_guide.h"

#include "platform/paths.h"
#include "platform/runtime.h"

std::string FindGuideDir() {
  const std::string programDir = rt::GetProjectDir();
  const std::string candidates[] = {
      paths::Join(programDir, "guide"),
      // Installed on Unix-like systems: bin/ and share/tarvenholt/guide.
      paths::Join(paths::Join(paths::Join(paths::Join(programDir, ".."), "share"), "tarvenholt"),
                  "guide"),
  };
  // The first candidate holding the contents page wins, so a guide beside the program is preferred
  // over the installed one.
  for (const std::string& dir : candidates)
    if (paths::FileExists(paths::Join(dir, kGuideContents))) return dir;
  return {};
}

int ShowHelpPage(const std::string& page) {
  const std::string dir = FindGuideDir();
  // A section ("dialogs.html#anyl") is the page's, found by the page's name.
  const std::string file = page.substr(0, page.find('#'));
  const std::string path = dir.empty() ? std::string() : paths::Join(dir, page);
  // Only the page name is checked on disk, but the help window gets the full path with its
  // section.
  if (path.empty() || !paths::FileExists(paths::Join(dir, file)) || SystemHelp(path) != 1) {
    MessagePopup("Help", paths::Format("The user guide was not found.\nIt belongs in the folder "
                                       "\"guide\" beside the program:\n%s",
                                       paths::Join(rt::GetProjectDir(), "guide").c_str()));
    return -1;
  }
  return 1;
}
