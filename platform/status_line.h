// The status line as a model: module code writes it through SetStatusMsg, the
// main window observes it. It takes messages only once the main panel that
// shows it exists (the display opens it), so calls made earlier are ignored.
#pragma once

#include <functional>
#include <string>

#include "platform/runtime.h"

// message and label may be null; see the four calling patterns in status_line.cpp.
void SetStatusMsg(const char* message, int show, int maximum, int value, const char* label);
inline void SetStatusMsg(const std::string& message, int show, int maximum, int value,
                         const char* label) {
  SetStatusMsg(message.c_str(), show, maximum, value, label);
}
const rt::StatusLine& GetStatusLine();

// The panel that shows the status line exists (open) or not; closing also
// puts the line back to "Idle" without the indicator.
void OpenStatusLine();
void CloseStatusLine();
bool IsStatusLineOpen();

// Observers are called after every change; the id removes one again.
int AddStatusObserver(std::function<void(const rt::StatusLine&)> observer);
void RemoveStatusObserver(int id);
