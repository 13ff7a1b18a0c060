/*
 * Gives the windowless runtime its answers. Button questions go through the scripted runtime with
 * fallbackAnswer set to the Escape button for that one call. The rate prompt returns the stored
 * rate as text, or defers to the scripted runtime when no rate is set. OneLine and IsErrorTitle
 * shape message boxes for one-line reports.
 */
#include "app/batch_runtime.h"

namespace batch {

int BatchRuntime::GenericMessagePopup(const std::string& title, const std::string& text,
                                      const std::vector<std::string>& buttons, int enterButton,
                                      int escapeButton) {
  fallbackAnswer = escapeButton;
  const int answer =
      ScriptedRuntime::GenericMessagePopup(title, text, buttons, enterButton, escapeButton);
  fallbackAnswer = 0;
  return answer;
}

int BatchRuntime::PromptPopup(const std::string& title, const std::string& text,
                              std::string& answer, int maxLength) {
  if (!rate) return ScriptedRuntime::PromptPopup(title, text, answer, maxLength);
  answer = std::to_string(*rate);
  return 1;
}

std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A \r\n pair is skipped to its \n, so "a\r\nb" gives "a b", not "a  b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    line += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
  }
  return line;
}

bool IsErrorTitle(const std::string& title) {
  return title.rfind("Error", 0) == 0 || title == "Internal Error";
}

}  // namespace batch
