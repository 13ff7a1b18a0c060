/*
 * Implements the screenless runtime: the Queue methods append Answers to a first-in, first-out
 * queue, and each popup that needs an answer goes through Take, which records the popup and then
 * pops the front answer only when its kind matches. An empty queue or a mismatched kind goes to
 * onUnexpected; when that handler returns, the popup gives fallbackAnswer or its cancel value.
 * Plain messages and status changes are recorded without using answers, and deferred calls wait
 * until RunDeferredCalls.
 */
#include "platform/scripted_runtime.h"

#include <cstdio>
#include <cstdlib>

namespace rt {

// The trailing return covers a value outside the listed enumerators.
const char* PopupKindName(PopupKind kind) {
  switch (kind) {
    case PopupKind::Message: return "message";
    case PopupKind::Confirm: return "confirm";
    case PopupKind::Generic: return "generic";
    case PopupKind::Prompt: return "prompt";
    case PopupKind::FileSelect: return "file selection";
    case PopupKind::MultiFileSelect: return "multi-file selection";
    case PopupKind::DirSelect: return "directory selection";
  }
  return "?";
}

// The default handler aborts, so the process stops at the first popup nobody answered; assigning
// another handler lets the popup fall back instead.
ScriptedRuntime::ScriptedRuntime() {
  onUnexpected = [](const std::string& what) {
    std::fprintf(stderr, "unexpected popup: %s\n", what.c_str());
    std::abort();
  };
}

void ScriptedRuntime::QueueConfirm(int yes) { answers_.push_back({PopupKind::Confirm, yes, {}, {}}); }
void ScriptedRuntime::QueueGeneric(int button) {
  answers_.push_back({PopupKind::Generic, button, {}, {}});
}
void ScriptedRuntime::QueuePrompt(const std::string& text, int ok) {
  answers_.push_back({PopupKind::Prompt, ok, text, {}});
}
void ScriptedRuntime::QueueFile(const std::string& path, int result) {
  answers_.push_back({PopupKind::FileSelect, result, path, {}});
}
void ScriptedRuntime::QueueFiles(const std::vector<std::string>& paths) {
  // The value is the number of paths, so an empty list answers like a cancelled selection (0).
  answers_.push_back({PopupKind::MultiFileSelect, static_cast<int>(paths.size()), {}, paths});
}
void ScriptedRuntime::QueueDir(const std::string& path, int ok) {
  answers_.push_back({PopupKind::DirSelect, ok, path, {}});
}

std::string ScriptedRuntime::TranscriptText() const {
  std::string all;
  for (const auto& r : transcript_) all += r.title + ": " + r.text + "\n";
  return all;
}

// The record is in the transcript before onPopup runs, so the handler already sees it there.
void ScriptedRuntime::Record(const PopupRecord& record) {
  transcript_.push_back(record);
  if (onPopup) onPopup(record);
}

// Recording comes first, so an unexpected popup still shows in the transcript. Example: with a
// confirm queued, a generic popup "T"/"x" reports "generic "T" / "x" while the next queued answer
// is for a confirm", and the confirm stays queued for the next popup.
bool ScriptedRuntime::Take(PopupKind kind, const PopupRecord& record, Answer& out) {
  Record(record);
  if (answers_.empty() || answers_.front().kind != kind) {
    std::string what = std::string(PopupKindName(kind)) + " \"" + record.title + "\" / \"" +
                       record.text + "\"";
    if (!answers_.empty())
      what += std::string(" while the next queued answer is for a ") +
              PopupKindName(answers_.front().kind);
    else
      what += " with no queued answer";
    onUnexpected(what);
    return false;
  }
  out = answers_.front();
  answers_.pop_front();
  return true;
}

void ScriptedRuntime::MessagePopup(const std::string& title, const std::string& text) {
  Record({PopupKind::Message, title, text});
}

int ScriptedRuntime::ConfirmPopup(const std::string& title, const std::string& text) {
  Answer a;
  // fallbackAnswer is reached only when onUnexpected returns.
  return Take(PopupKind::Confirm, {PopupKind::Confirm, title, text}, a) ? a.value : fallbackAnswer;
}

int ScriptedRuntime::GenericMessagePopup(const std::string& title, const std::string& text,
                                         const std::vector<std::string>&, int, int) {
  Answer a;
  return Take(PopupKind::Generic, {PopupKind::Generic, title, text}, a) ? a.value : fallbackAnswer;
}

int ScriptedRuntime::PromptPopup(const std::string& title, const std::string& text,
                                 std::string& answer, int maxLength) {
  Answer a;
  if (!Take(PopupKind::Prompt, {PopupKind::Prompt, title, text}, a)) return 0;
  // answer is changed only for a non-zero value; a queued "abcdef" with maxLength 3 gives "abc",
  // while maxLength 0 or below keeps the whole text.
  if (a.value) answer = maxLength > 0 ? a.text.substr(0, static_cast<size_t>(maxLength)) : a.text;
  return a.value;
}

int ScriptedRuntime::FileSelectPopup(const FileSelectRequest& request, std::string& path) {
  Answer a;
  // The record keeps the proposed name as its text and the starting directory in directory.
  if (!Take(PopupKind::FileSelect,
            {PopupKind::FileSelect, request.title, request.defaultName, request.directory}, a))
    return kNoFileSelected;
  // On kNoFileSelected the caller's path stays as it was.
  if (a.value != kNoFileSelected) path = a.text;
  return a.value;
}

int ScriptedRuntime::MultiFileSelectPopup(const FileSelectRequest& request,
                                          std::vector<std::string>& paths) {
  Answer a;
  if (!Take(PopupKind::MultiFileSelect,
            {PopupKind::MultiFileSelect, request.title, request.defaultName, request.directory}, a))
    return 0;
  // An empty queued list leaves the caller's paths untouched.
  if (!a.paths.empty()) paths = a.paths;
  return static_cast<int>(a.paths.size());
}

int ScriptedRuntime::DirSelectPopup(const std::string& directory, const std::string& title, bool,
                                    std::string& path) {
  Answer a;
  if (!Take(PopupKind::DirSelect, {PopupKind::DirSelect, title, directory}, a)) return 0;
  if (a.value) path = a.text;
  return a.value;
}

void ScriptedRuntime::ShowStatus(const StatusLine& status) {
  status_ = status;
  if (onStatus) onStatus(status);
}

void ScriptedRuntime::ProcessSystemEvents() {}

void ScriptedRuntime::PostDeferredCall(std::function<void()> call) {
  deferred_.push_back(std::move(call));
}

// Each call is moved out and popped before it runs, so calls it posts join the back of the queue
// and run in this same loop.
void ScriptedRuntime::RunDeferredCalls() {
  while (!deferred_.empty()) {
    auto call = std::move(deferred_.front());
    deferred_.pop_front();
    call();
  }
}

void ScriptedRuntime::GetScreenSize(int& height, int& width) {
  height = screenHeight;
  width = screenWidth;
}

// Install's returned runtime is dropped, so the one installed before is destroyed here; the
// reference stays valid until something else is installed.
ScriptedRuntime& InstallScripted() {
  auto runtime = std::make_unique<ScriptedRuntime>();
  ScriptedRuntime& ref = *runtime;
  Install(std::move(runtime));
  return ref;
}

}  // namespace rt
