/*
 * Checks whether the table holds hand corrections that the spike files lack and, if so, asks about
 * them before the recording goes. The journal is dropped only once the user has saved, discarded
 * or had nothing unsaved, so Cancel keeps both the changes and the crash journal.
 */
#include "session/leaving.h"

#include "analysis/edit_history.h"
#include "channels/channels.h"
#include "export/save_options.h"
#include "files/abf_file.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "session/journal.h"

bool HandCorrectionsUnsaved() {
  if (history::IsClean()) return false;
  for (int i = 0; i < GetNumSpkChannels(); ++i)
    if (GetChanHandEdits(GetSpkChannel(i)) > 0) return true;
  return false;
}

bool OfferSaveBeforeLeaving() {
  if (HandCorrectionsUnsaved()) {
    const std::string name = paths::FileName(GetCurLoadName());
    const int answer = GenericMessagePopup("Unsaved Hand Corrections",
                                           "Save the spikes and bursts of " + name + " first?",
                                           {"Save", "Discard", "Cancel"}, 1, 3);
    if (answer == 3) return false;
    // A save that does not return 1 counts as not written, so the table stays unclean.
    if (answer == 1 && SaveNow() != 1) return false;
    history::MarkClean();
  }
  // Saved or given up knowingly: nothing for a recovery to offer next time.
  journal::DiscardJournal();
  return true;
}
