// The run-time layer of the programs without a window (the batch command and
// the Python module): nothing is queued, so every question gets its default
// (a yes/no question "no", a question with named buttons its Escape button,
// prompts and file or directory choices "cancelled"), except the text
// loader's sampling-rate question, which gets the rate asked for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/scripted_runtime.h"

namespace batch {

class BatchRuntime : public rt::ScriptedRuntime {
 public:
  int GenericMessagePopup(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, int enterButton,
                          int escapeButton) override;
  // Without a rate the prompt is cancelled, which means the default rate.
  int PromptPopup(const std::string& title, const std::string& text, std::string& answer,
                  int maxLength) override;
  std::optional<int> rate;
};

// A message box as one line: its line ends become blanks.
std::string OneLine(const std::string& text);

// Titles of the boxes that report a failure.
bool IsErrorTitle(const std::string& title);

}  // namespace batch
