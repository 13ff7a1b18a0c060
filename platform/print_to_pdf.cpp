/*
 * Asks through the installed runtime's save selection for the PDF file a printout goes into, and
 * makes sure the name finally used ends in ".pdf". When the chosen name lacks that ending, the
 * ending is appended here and the replace question is asked again, because the selection only
 * asked about the name as typed.
 */
#include "platform/print_to_pdf.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/runtime.h"

namespace {

// Compares the last tail.size() characters without letter case, so "RUN.PDF" matches ".pdf"; a
// tail longer than s never matches.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  if (tail.size() > s.size()) return false;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  for (size_t i = 0; i < tail.size(); ++i)
    if (lower(s[s.size() - tail.size() + i]) != lower(tail[i])) return false;
  return true;
}

}  // namespace

std::string AskPrintPdfFile(const std::string& directory, const std::string& proposedName) {
  rt::FileSelectRequest request;
  request.directory = directory;
  request.defaultName = proposedName;
  request.fileTypes = "*.pdf";
  request.title = kPrintPdfTitle;
  request.saveButton = true;
  for (;;) {
    std::string path;
    if (FileSelectPopup(request, path) == rt::kNoFileSelected || path.empty()) return {};
    if (EndsWithNoCase(path, ".pdf")) return path;  // asked about in the selection
    // The name written is another than the one chosen: ask about that one.
    path += ".pdf";
    std::error_code ec;
    // An error while checking counts as no file there; any answer but 1 shows the selection again
    // at the extended name.
    if (!std::filesystem::exists(path, ec) || ConfirmReplace(request.title, path) == 1) return path;
    request.directory = paths::DirName(path);
    request.defaultName = paths::FileName(path);
  }
}
