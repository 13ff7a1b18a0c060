// The run-time layer: every user-facing service the modules need, behind one
// interface. The program installs the Qt implementation; tests and the batch
// command install the scripted one. Module code calls the free functions below.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {

// Result codes of the file selection popups.
enum FileSelectResult { kNoFileSelected = 0, kExistingFileSelected = 1, kNewFileSelected = 2 };

struct FileSelectRequest {
  std::string directory;        // where the popup starts
  std::string defaultName;      // pattern ("*.abf") or a proposed file name
  std::string fileTypes;        // further patterns separated by ';', may be empty
  std::string title;
  bool saveButton = false;      // false: a load button, true: a save button
  bool allowMakeDir = false;
};

// The fixed page set-up of a panel printout: the panel's image scaled to fit
// the page, keeping its proportions.
struct PrintSetup {
  bool landscape = true;
  double marginMm = 10.0;
  // Empty: the default printer. Else the PDF file the printout goes to (for
  // a user without a printer).
  std::string pdfFile;
};

// Results of PrintPanel.
enum PrintResult { kPrintFailed = -1, kNoPrinter = 0, kPrinted = 1 };

// What the status line shows.
struct StatusLine {
  std::string text = "Idle";
  bool progressVisible = false;
  int maximum = 100;
  int value = 0;
  std::string label;
};

class Runtime {
 public:
  virtual ~Runtime() = default;

  virtual void MessagePopup(const std::string& title, const std::string& text) = 0;
  // 1 for yes, 0 for no.
  virtual int ConfirmPopup(const std::string& title, const std::string& text) = 0;
  // The number (1-based) of the button pressed. enterButton and escapeButton are
  // 1-based numbers of the buttons that Enter and Escape press.
  virtual int GenericMessagePopup(const std::string& title, const std::string& text,
                                  const std::vector<std::string>& buttons, int enterButton,
                                  int escapeButton) = 0;
  // Fills answer; returns 0 when cancelled, else 1.
  virtual int PromptPopup(const std::string& title, const std::string& text, std::string& answer,
                          int maxLength) = 0;
  // One of FileSelectResult; path is the chosen full path.
  virtual int FileSelectPopup(const FileSelectRequest& request, std::string& path) = 0;
  // Number of files chosen, 0 when cancelled.
  virtual int MultiFileSelectPopup(const FileSelectRequest& request,
                                   std::vector<std::string>& paths) = 0;
  // 0 when cancelled, else 1.
  virtual int DirSelectPopup(const std::string& directory, const std::string& title,
                             bool allowMakeDir, std::string& path) = 0;

  virtual void ShowStatus(const StatusLine& status) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  virtual void ProcessDrawEvents() = 0;
  virtual void ProcessSystemEvents() = 0;
  virtual void PostDeferredCall(std::function<void()> call) = 0;
  virtual void SetSleepPolicy(int level) = 0;
  virtual void GetScreenSize(int& height, int& width) = 0;
  virtual void Delay(double seconds) = 0;
  // Prints the panel as an image on the system's default printer, or into
  // setup.pdfFile: one of PrintResult. Tells the user nothing; the caller does.
  virtual int PrintPanel(int panel, const PrintSetup& setup) = 0;
  // Whether a default printer is installed (printing to a file needs none).
  virtual bool HasPrinter() = 0;
  // Shows the help page `file` (a full path) in the program's help window;
  // 1 shown, 0 when the page cannot be read. Tells the user nothing.
  virtual int SystemHelp(const std::string& file) = 0;
};

// The installed implementation; a scripted one that reports every popup as
// unexpected is in place until something else is installed.
Runtime& Current();
// Installs a runtime and returns the previous one (so tests can restore it).
std::unique_ptr<Runtime> Install(std::unique_ptr<Runtime> runtime);

// Current date as "MM-DD-YYYY".
std::string DateStr();
// The current working directory.
std::string GetDir();
// The directory of the program's executable (the help files live beside it);
// the program sets it at start, until then it is the current directory.
std::string GetProjectDir();
void SetProjectDir(const std::string& dir);

}  // namespace rt

// The platform's names, forwarding to the installed runtime.
void MessagePopup(const std::string& title, const std::string& text);
int ConfirmPopup(const std::string& title, const std::string& text);
int GenericMessagePopup(const std::string& title, const std::string& text,
                        const std::vector<std::string>& buttons, int enterButton, int escapeButton);
int PromptPopup(const std::string& title, const std::string& text, std::string& answer,
                int maxLength);
// A save selection (saveButton) that lands on a file that is there asks
// whether to replace it; "no" shows the selection again.
int FileSelectPopup(const rt::FileSelectRequest& request, std::string& path);
// A yes/no question before something is lost: Enter and Escape answer "no",
// so a reflex keeps the data. 1 for yes.
int ConfirmLoss(const std::string& title, const std::string& text);
// The usual question before a file that is there is replaced (ConfirmLoss):
// 1 replace it. title is that of the command or selection that writes it.
int ConfirmReplace(const std::string& title, const std::string& path);
int MultiFileSelectPopup(const rt::FileSelectRequest& request, std::vector<std::string>& paths);
int DirSelectPopup(const std::string& directory, const std::string& title, bool allowMakeDir,
                   std::string& path);
void SetWaitCursor(bool on);
void ProcessDrawEvents();
void ProcessSystemEvents();
void PostDeferredCall(std::function<void()> call);
void SetSleepPolicy(int level);
void GetScreenSize(int& height, int& width);
void Delay(double seconds);
int PrintPanel(int panel, const rt::PrintSetup& setup);
bool HasPrinter();
int SystemHelp(const std::string& file);
