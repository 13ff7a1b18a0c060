// The main panel's commands that reach beyond the display: saving, printing
// the all-extractions view, help, the step buttons through the recordings of
// a folder, and opening a recording named on the command line. No Qt here;
// the window calls these from its menu and buttons.
#pragma once

#include <string>
#include <vector>

#include "platform/print_to_pdf.h"
#include "platform/user_guide.h"

// Print command: all-extractions view only. The main panel's image goes to
// the default printer with a fixed page set-up; the user is told the outcome.
// Without a printer it goes to a PDF file the user names (AskPrintPdfFile).
// The PrintPanel result, 0 outside the view or when the user cancelled.
int PrintAllExt();

// Help command: the user guide's contents page in the help window (F1 on the
// phase panels opens its phase-analysis page with ShowHelpPage). 1 shown; -1 when the guide is
// missing (the user is told where it belongs).
int HelpCommand();

// File-manager order: letters compare without case, runs of digits by their
// number ("rec2" before "rec10"); names equal that way fall back to bytes.
bool NaturalNameLess(const std::string& a, const std::string& b);
// The regular, not hidden files of dir whose names end in "." + extension
// (any case), in NaturalNameLess order.
std::vector<std::string> ListRecordings(const std::string& dir, const std::string& extension);

// The step buttons. OpenNext and OpenPrev set Dir and Extension from the
// current recording and give 0 with the neighbouring name in `name`, non-zero
// when there is none (OpenPrev on the first file gives the file itself).
int OpenNext(std::string& name);
int OpenPrev(std::string& name);
std::string GetStepDir();        // Dir
std::string GetStepExtension();  // Extension

// The two buttons: load the next / previous recording with the loader the
// format table gives for Extension (FindStepFormat: either case). The load
// result; 0 when there was nothing to step to (the last recording for >>,
// the first for <<) or no loader, and the status line says which.
int autonextCB();
int autoprevCB();

// `tarvenholt RECORDING`: loads the recording as the open command does, with
// the loader of its format (first bytes, else extension). 1 loaded, -1
// failed (the user was told).
int OpenRecordingFromCommandLine(const std::string& path);
