// The table of recording formats: which loader reads a file, chosen by the
// file's first bytes or else by its extension. A further format is one more row.
#pragma once

#include <string>

struct RecordingFormat {
  const char* name;       // "ABF", "SCP", "Text"
  const char* signature;  // bytes a file of the format begins with; null: none
  const char* extensions; // ';'-separated, without the point ("tap;asc;txt")
  // Loads the file named by the current file name (SetFileName): 1 loaded,
  // 0 stopped before the previous recording was released, -1 failed after.
  int (*load)(int panel);
  int dataKind;           // DataLoadSuccess after a load: 1 ABF or SCP, 2 text
  bool stepButtons;       // the next/previous-recording buttons load it
};

// The format of a file: a matching signature first (a file that begins with
// "ABF" is an ABF recording whatever its name), else its extension (either
// case). Null when neither says.
const RecordingFormat* FindRecordingFormat(const std::string& path);

// The step buttons' choice: a format they load whose extension is
// `extension` in either case ("abf", "ABF", "scp"). Null otherwise.
const RecordingFormat* FindStepFormat(const std::string& extension);

// Sets the file name and loads the file with its format's loader. Gives the
// loader's result, or -1 with an "Error" box when no format reads the file;
// format gets the row used (null then).
int LoadRecordingFile(const std::string& path, int panel, const RecordingFormat** format = nullptr);
