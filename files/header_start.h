// The start date and time in a recording file's header, read without loading
// the recording: what a series says of a recording whose load failed after
// its header was read (a data section cut short, for example).
#pragma once

#include <string>

struct HeaderStart {
  int date = 0;     // yyyymmdd
  int seconds = 0;  // after midnight
  int millis = 0;
};

// ABF 1 and 2 files; false for other files or a header that cannot be read.
bool ReadHeaderStart(const std::string& path, HeaderStart& start);
