// A session of corrections on a synthetic recording, shared by the undo and
// journal tests and the helper program a test kills in the middle of one: the
// recording written and extracted, a fixed list of corrections (hand edits,
// the filter, the burst adjustment, undo and redo) and the spike and burst
// files a save would write.
#pragma once

#include <map>
#include <string>

namespace correction {

// lvn, pdn and pyn, 10 kHz, `seconds` long; `seed` varies the pattern.
bool WriteRecording(const std::string& path, double seconds = 6.0, unsigned seed = 1);
// Opens it as the open command does, sets one threshold cursor (60 % of the
// channel's largest sample, region 1) on every raw channel, extracts them all
// and shows the all-extractions view. True when each channel has spikes.
bool OpenAndExtract(const std::string& path);

// Moves the window to `sample` and gives the panel x of a click on it in
// the active graph (any graph of the view: they share one plot area).
int ClickAt(int sample);

// Correction i (0 <= i < kCorrections) of the fixed session: deletions,
// additions, the filter, a burst deletion, undo and redo.
inline constexpr int kCorrections = 12;
void Correct(int i);

// The files SaveSpikes(-1, 1) writes for the data now, written into dir
// (SaveDir set there for the call): file name to bytes.
std::map<std::string, std::string> SaveInto(const std::string& dir);

}  // namespace correction
