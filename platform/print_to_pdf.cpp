#include "platform/print_to_pdf.h"

#include <cctype>

#include "platform/runtime.h"

namespace {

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
  std::string path;
  if (FileSelectPopup(request, path) == rt::kNoFileSelected || path.empty()) return {};
  if (!EndsWithNoCase(path, ".pdf")) path += ".pdf";
  return path;
}
