/*
 * Picks the reader for a recording from one table of rows and runs it. A file is matched first by
 * the bytes it begins with, then by its extension in lower case; the step buttons match by
 * extension alone, among the rows that allow them. LoadRecordingFile sets the current file name
 * before the reader runs, since each reader reads the file that name gives, and puts the old name
 * back when the reader returns 0.
 */
#include "files/formats.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/paths.h"
#include "platform/runtime.h"
#include "files/abf_file.h"
#include "files/scp_file.h"
#include "files/text_file.h"

namespace {

// Row order settles ties: each lookup below returns the first row that matches.
const RecordingFormat kFormats[] = {
    // Version 2 files begin with "ABF2"; the ABF loader tells them apart.
    {"ABF", "ABF", "abf", &ChooseABFFile, &LoadABFFile, 1, true},
    {"SCP", nullptr, "scp", &ChooseSCPFile, &LoadSCPFile, 1, true},
    {"Text", nullptr, "tap;asc;txt", &ChooseTextFile, &LoadTextFile, 2, false},
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The text after the last point of the file name, "" without one.
std::string Extension(const std::string& path) {
  // Only the last path component is searched, so a point in a directory name gives no extension.
  const std::string name = paths::FileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool HasExtension(const RecordingFormat& f, const std::string& ext) {
  std::string_view list = f.extensions;
  while (!list.empty()) {
    const size_t semi = list.find(';');
    // Exact comparison, so callers pass lower case; for "tap;asc;txt" and "asc", "tap" fails, that
    // prefix is dropped, then "asc" matches.
    if (list.substr(0, semi) == ext) return true;
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return false;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

const RecordingFormat* FindFormatByName(const std::string& name) {
  for (const RecordingFormat& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}

const RecordingFormat* FindRecordingFormat(const std::string& path) {
  char head[16] = {};
  size_t got = 0;
  // A file that cannot be opened leaves got at 0, so no signature matches and the extension alone
  // decides.
  if (std::unique_ptr<std::FILE, FileCloser> f{std::fopen(path.c_str(), "rb")})
    got = std::fread(head, 1, sizeof head, f.get());
  for (const RecordingFormat& f : kFormats) {
    if (!f.signature) continue;
    const size_t len = std::strlen(f.signature);
    if (got >= len && std::memcmp(head, f.signature, len) == 0) return &f;
  }
  const std::string ext = Lower(Extension(path));
  for (const RecordingFormat& f : kFormats)
    if (!ext.empty() && HasExtension(f, ext)) return &f;
  return nullptr;
}

const RecordingFormat* FindStepFormat(const std::string& extension) {
  // "ABF" as "abf": the listing the buttons step through ignores case too.
  const std::string ext = Lower(extension);
  for (const RecordingFormat& f : kFormats)
    if (f.stepButtons && HasExtension(f, ext)) return &f;
  return nullptr;
}

int LoadRecordingFile(const std::string& path, int panel, const RecordingFormat** format,
                      const RecordingFormat* forced) {
  const RecordingFormat* f = forced ? forced : FindRecordingFormat(path);
  if (format) *format = f;
  if (!f) {
    MessagePopup("Error", "file open error - unknown recording format: " + paths::FileName(path));
    return 0;
  }
  // Saved before the reader runs, as the reader finds its file through the current name; after -1
  // the new name stays, since the old recording is already gone.
  const std::string previous = GetFileName();
  SetFileName(path);
  const int result = f->load(panel);
  // The recording that stays keeps its name: the title and the files saved
  // from it are named after it.
  if (result == 0) SetFileName(previous);
  return result;
}
