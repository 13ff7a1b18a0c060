// Opening a recording: the one way every path takes (the open commands, the
// step buttons, the command line, the batch command, the batch tools and the
// spike-file import). The format from the table of formats, its reader, then
// the kind of data loaded, the display, the per-file settings and the step
// buttons; errors are reported once, by the reader.
//
// What a failed open leaves behind: the previous recording, untouched (its
// channels, display and title), whenever the reader refused the file before
// releasing it, which is every failure it can see from the file itself. Only
// a failure after that (out of memory, a read that fails midway) leaves
// nothing loaded, and the display is reset.
#pragma once

#include <string>

#include "files/formats.h"

struct OpenRecordingOptions {
  // The reader to use; null: by the file's first bytes, else its extension.
  const RecordingFormat* format = nullptr;
  // false: read only, nothing shown (a tool going through a list of files
  // shows the last one afterwards: ShowLastRecording).
  bool show = true;
};

// 1 loaded (and shown); 0 refused, the previous recording untouched; -1
// failed after the previous recording was released, the display reset.
// used gets the format row read with (null when none).
int OpenRecording(const std::string& path, const OpenRecordingOptions& options = {},
                  const RecordingFormat** used = nullptr);

// The open commands: the format's file popup, then OpenRecording with it.
// 0 also when the popup was cancelled.
int OpenRecordingCommand(const RecordingFormat& format);

// What follows a load of data of `kind` (1 ABF or SCP, 2 text, 3 spike
// files): the kind recorded, the display set up, the per-file settings.
void ShowLoadedRecording(int kind);

// After a tool went through a list of recordings: the one loaded last is
// shown, or the display reset when none is loaded, so it never draws
// channels that are gone.
void ShowLastRecording();

// The opener handed to the batch tools: OpenRecording with `format` (null:
// by the file) without showing each file (export and decimation: ABF), or
// shown as the open command would (the series table: its analysis needs the
// per-file settings).
RecordingOpener BatchOpener(const RecordingFormat* format, bool showEach);
