// Printing without a printer: the printout goes to a PDF file the user names.
#pragma once

#include <string>

inline constexpr const char* kPrintPdfTitle = "No Printer - Print to PDF File";

// A save dialog for the PDF file a printout goes to, starting in `directory`
// with `proposedName`. The chosen path (".pdf" added when the name has no such
// ending, in any case); "" when cancelled.
std::string AskPrintPdfFile(const std::string& directory, const std::string& proposedName);
