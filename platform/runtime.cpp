/*
 * Holds the one installed Runtime and forwards each free platform function to it, so module code
 * never names the implementation. A ScriptedRuntime is made on first use and put back whenever
 * Install gets null, so Current() always has an object to dereference. FileSelectPopup and the
 * confirm helpers add their own questions on top of the runtime's popups; the project directory
 * override and the date text live here too.
 */
#include "platform/runtime.h"

#include <ctime>
#include <filesystem>

#include "platform/paths.h"
#include "platform/scripted_runtime.h"
#include "platform/system.h"

namespace rt {
namespace {

// A function-local static is constructed on the first call, whatever the order of static
// initialization in other files.
std::unique_ptr<Runtime>& Slot() {
  static std::unique_ptr<Runtime> runtime = std::make_unique<ScriptedRuntime>();
  return runtime;
}

}  // namespace

Runtime& Current() { return *Slot(); }

// The old runtime is moved out before the new one is placed, so the caller gets it back whole; a
// null argument is replaced by a fresh scripted runtime.
std::unique_ptr<Runtime> Install(std::unique_ptr<Runtime> runtime) {
  std::unique_ptr<Runtime> previous = std::move(Slot());
  Slot() = std::move(runtime);
  if (!Slot()) Slot() = std::make_unique<ScriptedRuntime>();
  return previous;
}

std::string DateStr() {
  std::time_t now = std::time(nullptr);
  const std::tm local = sys::LocalTime(now);
  char text[16];
  // "%m-%d-%Y" yields ten characters plus the terminator, within the 16-byte buffer.
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

namespace {
std::string& ProjectDir() {
  static std::string dir;
  return dir;
}
}  // namespace

// An empty override falls back to the working directory at the moment of the call, not at
// start-up.
std::string GetProjectDir() { return ProjectDir().empty() ? GetDir() : ProjectDir(); }
void SetProjectDir(const std::string& dir) { ProjectDir() = dir; }

std::string GetDir() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  // With the error_code overload a failure gives "" instead of throwing.
  return ec ? std::string() : dir.string();
}

}  // namespace rt

void MessagePopup(const std::string& title, const std::string& text) {
  rt::Current().MessagePopup(title, text);
}
int ConfirmPopup(const std::string& title, const std::string& text) {
  return rt::Current().ConfirmPopup(title, text);
}
int GenericMessagePopup(const std::string& title, const std::string& text,
                        const std::vector<std::string>& buttons, int enterButton,
                        int escapeButton) {
  return rt::Current().GenericMessagePopup(title, text, buttons, enterButton, escapeButton);
}
int PromptPopup(const std::string& title, const std::string& text, std::string& answer,
                int maxLength) {
  return rt::Current().PromptPopup(title, text, answer, maxLength);
}
// Works on a copy, so the caller's request stays unchanged while directory and defaultName follow
// the last choice; only save selections ask about replacing, and an error while checking for the
// file counts as no file there.
int FileSelectPopup(const rt::FileSelectRequest& request, std::string& path) {
  rt::FileSelectRequest ask = request;
  for (;;) {
    std::string chosen;
    const int result = rt::Current().FileSelectPopup(ask, chosen);
    if (result == rt::kNoFileSelected) return result;
    std::error_code ec;
    if (!ask.saveButton || !std::filesystem::exists(chosen, ec) ||
        ConfirmReplace(ask.title, chosen) == 1) {
      path = chosen;
      return result;
    }
    // Not to be replaced: the selection again, where the user was.
    ask.directory = paths::DirName(chosen);
    ask.defaultName = paths::FileName(chosen);
  }
}

int ConfirmLoss(const std::string& title, const std::string& text) {
  // Enter and Escape both press button 2 ("No"); every result other than button 1 becomes 0.
  return GenericMessagePopup(title, text, {"Yes", "No"}, 2, 2) == 1 ? 1 : 0;
}

int ConfirmReplace(const std::string& title, const std::string& path) {
  // Only the name part goes into the question: "/data/x.pdf" gives "x.pdf already exists.".
  return ConfirmLoss(title, paths::FileName(path) + " already exists.\nDo you want to replace it?");
}
int MultiFileSelectPopup(const rt::FileSelectRequest& request, std::vector<std::string>& paths) {
  return rt::Current().MultiFileSelectPopup(request, paths);
}
int DirSelectPopup(const std::string& directory, const std::string& title, bool allowMakeDir,
                   std::string& path) {
  return rt::Current().DirSelectPopup(directory, title, allowMakeDir, path);
}
void SetWaitCursor(bool on) { rt::Current().SetWaitCursor(on); }
void ProcessDrawEvents() { rt::Current().ProcessDrawEvents(); }
void ProcessSystemEvents() { rt::Current().ProcessSystemEvents(); }
void PostDeferredCall(std::function<void()> call) { rt::Current().PostDeferredCall(std::move(call)); }
void SetSleepPolicy(int level) { rt::Current().SetSleepPolicy(level); }
void GetScreenSize(int& height, int& width) { rt::Current().GetScreenSize(height, width); }
void Delay(double seconds) { rt::Current().Delay(seconds); }
int PrintPanel(int panel, const rt::PrintSetup& setup) {
  return rt::Current().PrintPanel(panel, setup);
}
int SystemHelp(const std::string& file) { return rt::Current().SystemHelp(file); }
bool HasPrinter() { return rt::Current().HasPrinter(); }
