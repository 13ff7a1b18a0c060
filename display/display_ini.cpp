// The settings file's records shown on the raw graphs: the settings put them
// into the channel table, the graphs follow here.
#include <cstddef>
#include <vector>

#include "display/display.h"
#include "settings/settings.h"

void SetIniValues() {
  const std::vector<IniChannelView> views = SetIniChannelValues(GetDisplayMode() == 0);
  for (const IniChannelView& v : views) {
    const int k = v.slot;
    SetGraphYGain(k);
    SetYOffset(v.yOffset, k);
    SetYRange(v.yRange, v.yOffset, k);
    if (!v.thresholds.empty()) SetMenu(32, 1, 0);
    for (size_t t = 0; t < v.thresholds.size(); ++t) {
      const int n = static_cast<int>(t) + 1;
      AddCursor(GetMainPanel(), GetGraph(k));
      SetCursorPos(GetMainPanel(), GetGraph(k), n, v.thresholds[t]);
      SetThreshCountValue(n);
    }
  }
  SetActiveRawGraph(-1);
}
