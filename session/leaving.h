// Before the loaded recording goes (Exit, closing the window, another
// recording opened in the window): hand corrections not yet in the spike
// files are offered for saving, so the journal of hand corrections serves
// crashes only.
#pragma once

// Hand corrections in the table that the spike files do not hold: a spike
// channel has corrections and the table changed since the last save.
bool HandCorrectionsUnsaved();

// "Save the spikes and bursts of REC first?" (Save, Discard, Cancel) when
// HandCorrectionsUnsaved. Save writes them (the save's own questions
// included); Discard drops them. When the recording may go (saved,
// discarded, or nothing unsaved), its journal goes too, and true; false
// (cancelled, or the save did not write) leaves everything as it was.
bool OfferSaveBeforeLeaving();
