// A runtime without a screen: answers are queued in advance, every popup is
// recorded, and a popup that needs an answer nobody queued is reported through
// the unexpected-popup handler instead of blocking.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace rt {

enum class PopupKind { Message, Confirm, Generic, Prompt, FileSelect, MultiFileSelect, DirSelect };

const char* PopupKindName(PopupKind kind);

struct PopupRecord {
  PopupKind kind;
  std::string title;
  std::string text;
  std::string directory = {};  // where a file selection opened
};

struct Answer {
  PopupKind kind;
  int value = 0;                    // confirm 1/0, generic button number, select result
  std::string text;                 // prompt answer, chosen path
  std::vector<std::string> paths;   // multi-file selection
};

class ScriptedRuntime : public Runtime {
 public:
  ScriptedRuntime();

  // Queue answers, consumed in order by popups that need one.
  void QueueConfirm(int yes);
  void QueueGeneric(int button);
  void QueuePrompt(const std::string& text, int ok = 1);
  void QueueFile(const std::string& path, int result = kExistingFileSelected);
  void QueueFiles(const std::vector<std::string>& paths);
  void QueueDir(const std::string& path, int ok = 1);
  void Queue(const Answer& answer) { answers_.push_back(answer); }
  size_t PendingAnswers() const { return answers_.size(); }

  // Every popup in order, including plain messages.
  const std::vector<PopupRecord>& Transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }
  // "Title: text" of every popup, one per line; handy in assertions.
  std::string TranscriptText() const;

  // Called with a description when a popup needs an answer that was not queued
  // or the next answer is of another kind. The default prints and aborts.
  std::function<void(const std::string&)> onUnexpected;
  // Called for every popup as it happens (the batch command prints them).
  std::function<void(const PopupRecord&)> onPopup;
  // Called whenever the status line changes.
  std::function<void(const StatusLine&)> onStatus;
  // Answer given to a confirm/generic popup without a queued answer when
  // onUnexpected returns instead of aborting.
  int fallbackAnswer = 0;

  const StatusLine& Status() const { return status_; }
  int SleepPolicy() const { return sleepPolicy_; }
  bool WaitCursor() const { return waitCursor_; }
  int screenHeight = 1024;
  int screenWidth = 1280;
  std::vector<double> delays;  // every Delay asked for, not slept
  // Every PrintPanel and SystemHelp call, in order; the result PrintPanel and
  // SystemHelp give.
  struct PrintRecord {
    int panel;
    PrintSetup setup;
  };
  std::vector<PrintRecord> prints;
  int printResult = kPrinted;
  bool printerInstalled = true;  // what HasPrinter answers
  std::vector<std::string> helpPages;
  int helpResult = 1;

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
  void SetWaitCursor(bool on) override { waitCursor_ = on; }
  void ProcessDrawEvents() override {}
  void ProcessSystemEvents() override;
  void PostDeferredCall(std::function<void()> call) override;
  void SetSleepPolicy(int level) override { sleepPolicy_ = level; }
  void GetScreenSize(int& height, int& width) override;
  void Delay(double seconds) override { delays.push_back(seconds); }
  int PrintPanel(int panel, const PrintSetup& setup) override {
    prints.push_back({panel, setup});
    return printResult;
  }
  bool HasPrinter() override { return printerInstalled; }
  int SystemHelp(const std::string& file) override {
    helpPages.push_back(file);
    return helpResult;
  }

  // Runs the deferred calls posted so far (and those they post), in order.
  void RunDeferredCalls();

 private:
  bool Take(PopupKind kind, const PopupRecord& record, Answer& out);
  void Record(const PopupRecord& record);

  std::deque<Answer> answers_;
  std::vector<PopupRecord> transcript_;
  std::deque<std::function<void()>> deferred_;
  StatusLine status_;
  int sleepPolicy_ = 3;
  bool waitCursor_ = false;
};

// Installs a fresh ScriptedRuntime and gives access to it; the runtime stays
// installed until something else is installed.
ScriptedRuntime& InstallScripted();

}  // namespace rt
