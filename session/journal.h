// The journal of hand corrections: every step of the undo stack after the
// last extraction or save is appended to "<recording>.journal" in SaveDir as
// it is made, so that a crash loses none of them. Opening the recording again
// offers to replay them; saving the spike and burst files, or discarding the
// offer, removes the journal. Only the program journals (the batch command
// never installs it).
#pragma once

#include <cstdio>
#include <string>

#include "session/journal_format.h"

namespace journal {

// Starts journalling the steps of the recording loaded from now on.
void InstallJournal();
bool JournalInstalled();

// The journal of the recording loaded now (SaveDir and the recording's name).
std::string JournalPath();

// After a recording was opened: when its journal is newer than its spike
// files, the "Recover Hand Corrections" popup (Recover or Discard). A journal
// of another recording or a damaged one is refused with a message and kept
// aside as "<journal>.refused-<date>-<time>"; one older than the spike files
// as "<journal>.stale-<date>-<time>".
enum class Offer { None, Recovered, Discarded, Refused };
Offer OfferRecovery();

// Sets the table to the journal's base and replays its steps as the undo
// stack made them; the number replayed (fewer when one no longer fits).
int Replay(const Contents& c);

// Stops writing the journal of the recording that was loaded, keeping it.
void CloseJournal();
// After the spike and burst files were saved: the journal goes.
void JournalSaved();
// The recording goes with its corrections saved or knowingly dropped: its
// journal goes and journalling stops.
void DiscardJournal();

// Steps appended since the journal was started (tests and benchmarks).
int JournalSteps();

// The call that takes each append down to the disk (sys::SyncFile), for a
// test to count; null puts the system's back.
using SyncCall = bool (*)(std::FILE*);
void SetJournalSync(SyncCall sync);

// Back to the state before start-up (tests).
void ResetJournal();

}  // namespace journal
