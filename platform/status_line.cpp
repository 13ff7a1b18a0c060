#include "platform/status_line.h"

#include <map>

namespace {

struct StatusModel {
  bool open = false;
  rt::StatusLine line;
  std::map<int, std::function<void(const rt::StatusLine&)>> observers;
  int nextId = 1;
};

StatusModel& M() {
  static StatusModel m;
  return m;
}

}  // namespace

void OpenStatusLine() { M().open = true; }

void CloseStatusLine() {
  M().open = false;
  M().line = rt::StatusLine{};
}

bool IsStatusLineOpen() { return M().open; }

// Patterns: (text, 0, 0, 0, null) shows a text and hides the indicator;
// (text, 1, total, 0, null) starts a progress run; (null, 1, 0, current, null)
// advances it; (null, 1, 0, -1, label) changes only the label.
void SetStatusMsg(const char* message, int show, int maximum, int value, const char* label) {
  StatusModel& m = M();
  if (!m.open) return;  // no status line before the main panel exists
  rt::StatusLine& st = m.line;
  if (message) st.text = message;
  if (show != 0) {
    st.progressVisible = true;
    if (maximum > 0) st.maximum = maximum;
    if (value >= 0) st.value = value;
    if (label) st.label = label;
  } else {
    st.progressVisible = false;
  }
  rt::Current().ShowStatus(st);
  // An observer may remove itself while being called.
  const auto observers = m.observers;
  for (const auto& [id, observer] : observers)
    if (observer) observer(st);
  ProcessDrawEvents();
}

const rt::StatusLine& GetStatusLine() { return M().line; }

int AddStatusObserver(std::function<void(const rt::StatusLine&)> observer) {
  const int id = M().nextId++;
  M().observers[id] = std::move(observer);
  return id;
}

void RemoveStatusObserver(int id) { M().observers.erase(id); }
