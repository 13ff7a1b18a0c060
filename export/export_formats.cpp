/*
 * Lists the batch command's export options as rows: argument name, help text, a value check run
 * before any recording is read, and a writer run for each recording. The table is built on the
 * first call and kept as a static.
 */
#include "export/export_formats.h"

#include "export/export_batch.h"

const std::vector<ExportFormat>& ExportFormats() {
  static const std::vector<ExportFormat> formats = {
      {"--export", "CHANNELS",
       "instead of extracting, write the channels named\n"
       "(numbers or names, comma-separated) of each\n"
       "recording as a new ABF file 1_RECORDING.abf in\n"
       "the save directory, as the export panel does",
       ParseExportChannels,
       // The channel export copies whole recordings: the range does not apply.
       [](const std::string& value, bool, const std::string& recording, std::ostream& out,
          std::ostream& err) { return BatchExport(value, recording, out, err); }},
      {"--decimate", "SEC[,CHANNEL]",
       "instead of extracting, write every SEC seconds of\n"
       "one channel (number or name; default: the\n"
       "settings' DecimateChannel) as a text file\n"
       "RECORDING.<channel>.dec in the save directory;\n"
       "with --x1 or --x2 only that range",
       ParseDecimateChoice, BatchDecimate},
  };
  return formats;
}
