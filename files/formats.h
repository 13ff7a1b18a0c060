// The table of recording formats: the one place that knows which reader reads
// a file. Everything else (the open commands, the step buttons, the command
// line, the batch tools) goes through it, so a further format is a reader, its
// row in formats.cpp, its test and its fuzz target, and nothing more.
//
// A row's reader fills the data it is handed: the channel table, the
// recording header (abf_file.h) and the trace summaries, for the file named by
// the current file name (SetFileName). It reports errors through the run-time
// layer (MessagePopup) and starts nothing else: what follows a load (showing
// it, the per-file settings, the step buttons) is the session's open.
//
// A reader's result says what is left of the previous recording:
//    1  loaded;
//    0  refused before the previous recording was released: it is untouched
//       (a reader checks everything it can before it releases it);
//   -1  failed after it was released (out of memory, a read that failed
//       midway): nothing is loaded.
#pragma once

#include <functional>
#include <string>

struct RecordingFormat {
  const char* name;       // "ABF", "SCP", "Text"
  const char* signature;  // bytes a file of the format begins with; null: none
  const char* extensions; // ';'-separated, without the point ("tap;asc;txt")
  // The open command's file popup for the format: 1 and the path chosen, 0
  // cancelled, -1 the file module is not initialised (the user was told).
  int (*choose)(std::string& path);
  // Reads the file named by the current file name: 1, 0 or -1 as above.
  int (*load)(int panel);
  int dataKind;           // DataLoadSuccess after a load: 1 ABF or SCP, 2 text
  bool stepButtons;       // the next/previous-recording buttons load it
};

// The rows by name ("ABF", "SCP", "Text"); null for no such row.
const RecordingFormat* FindFormatByName(const std::string& name);

// The format of a file: a matching signature first (a file that begins with
// "ABF" is an ABF recording whatever its name), else its extension (either
// case). Null when neither says.
const RecordingFormat* FindRecordingFormat(const std::string& path);

// The step buttons' choice: a format they load whose extension is
// `extension` in either case ("abf", "ABF", "scp"). Null otherwise.
const RecordingFormat* FindStepFormat(const std::string& extension);

// Sets the file name and reads the file with `forced`, or else with the
// format FindRecordingFormat gives. The reader's result (1, 0 or -1); 0 with
// an "Error" box when no format reads the file. Whenever the previous
// recording stays (0), so does its file name. format gets the row used
// (null when none).
int LoadRecordingFile(const std::string& path, int panel, const RecordingFormat** format = nullptr,
                      const RecordingFormat* forced = nullptr);

// How a tool that goes through a list of recordings (export, decimation, the
// series table) opens each one and shows the last: the session's open, handed
// in by whoever starts the tool, as the tools sit below the session.
struct RecordingOpener {
  std::function<int(const std::string& path)> open;  // 1, 0 or -1 as a reader
  std::function<void()> showLast;                     // after the list
};
