// The run-time layer on Qt: popups are Qt dialogs, the status line goes to the
// main window, event pumping and deferred calls use the Qt event loop.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"

class QFileDialog;

namespace rt {

class QtRuntime : public Runtime {
 public:
  QtRuntime() = default;
  ~QtRuntime() override;

  // The main window registers here to show the status line; until then the
  // last status is kept so the window can show it when it appears.
  void SetStatusSink(std::function<void(const StatusLine&)> sink);
  // A panel handle's widget, for PrintPanel (null forgets it).
  void RegisterPanel(int panel, QWidget* widget);
  // Prints go to this PDF file instead of the default printer (empty: the
  // printer); for checking printouts without one.
  void SetPrintToFile(const std::string& pdfPath) { printFile_ = pdfPath; }
  // Acts as if no printer were installed (machines whose printer must not be
  // used, tests).
  void SetNoPrinter(bool none) { noPrinter_ = none; }
  const StatusLine& LastStatus() const { return lastStatus_; }
  int SleepPolicy() const { return sleepPolicy_; }

  void MessagePopup(const std::string& title, const std::string& text) override;
  int ConfirmPopup(const std::string& title, const std::string& text) override;
  int GenericMessagePopup(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, int enterButton,
                          int escapeButton) override;
  int PromptPopup(const std::string& title, const std::string& text, std::string& answer,
                  int maxLength) override;
  int FileSelectPopup(const FileSelectRequest& request, std::string& path) override;
  int MultiFileSelectPopup(const FileSelectRequest& request,
                           std::vector<std::string>& paths) override;
  int DirSelectPopup(const std::string& directory, const std::string& title, bool allowMakeDir,
                     std::string& path) override;
  void ShowStatus(const StatusLine& status) override;
  void SetWaitCursor(bool on) override;
  void ProcessDrawEvents() override;
  void ProcessSystemEvents() override;
  void PostDeferredCall(std::function<void()> call) override;
  void SetSleepPolicy(int level) override { sleepPolicy_ = level; }
  void GetScreenSize(int& height, int& width) override;
  void Delay(double seconds) override;
  int PrintPanel(int panel, const PrintSetup& setup) override;
  bool HasPrinter() override;
  int SystemHelp(const std::string& file) override;

 private:
  std::function<void(const StatusLine&)> statusSink_;
  StatusLine lastStatus_;
  int sleepPolicy_ = 3;
  bool waitCursor_ = false;
  std::map<int, QPointer<QWidget>> panels_;
  std::string printFile_;
  bool noPrinter_ = false;
};

// A file dialog as every selection popup makes it: its icons and type names
// come from file names alone, so that no file is read (special files such as
// /proc/kmsg would block the dialog for ever).
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent);

// The name filters a file dialog shows for a request: the default name when it
// is a pattern, then every further type, then all files. Exposed for tests.
std::vector<std::string> FileDialogFilters(const FileSelectRequest& request);

}  // namespace rt
