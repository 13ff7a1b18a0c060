// Custom controls (scroll bar, time bar) live on panels this module does not
// own. The owner of a panel says how a control is made there, so a custom
// control's id is one of that panel's own control ids.
#pragma once

#include <functional>
#include <string>

namespace controls {

struct ControlRequest {
  int top = 0;
  int left = 0;
  int width = 0;
  int height = 0;
  std::string label;
  std::string kind;  // "scroll bar", "time bar": what the panel's owner makes
};

// Makes a control on the panel and answers its id (positive), or 0 or less
// when it cannot.
using ControlMaker = std::function<int(const ControlRequest&)>;
// Takes a control made by the maker off the panel again.
using ControlDiscarder = std::function<void(int control)>;

// The panel's maker; an empty maker removes the registration.
void SetControlMaker(int panel, ControlMaker maker, ControlDiscarder discarder = nullptr);
// A new control on the panel. A panel without a maker (a bare surface in a
// test) gets ids counted up from 1 by this module.
int NewCustomControl(int panel, const ControlRequest& request);
void DiscardCustomControl(int panel, int control);

}  // namespace controls
