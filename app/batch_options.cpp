// The batch command's options: one row per option, with its help text and
// what it sets; the command line parsed into Options, and the help built
// from the rows.
#include "app/batch.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_formats.h"

namespace fs = std::filesystem;

namespace batch {

namespace {

// Program name used in the three usage lines at the top of HelpText.
constexpr const char* kProgram = "tarvenholt-batch";

// ---- Command line -----------------------------------------------------------

bool ParseNumber(const std::string& text, double& value) {
  // Without this check an empty text would pass: strtod would consume nothing, end would point at
  // the terminating '\0' and the value would be 0.
  if (text.empty()) return false;
  // Cleared first so that only an ERANGE set by this strtod call, for an out-of-range number,
  // makes the parse fail.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The whole text must be consumed and the value finite: "1.5s" stops at 's' and fails, and "inf"
  // or "nan" parse but fail isfinite.
  return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

bool ParseCount(const std::string& text, int& value) {
  // Only plain decimal digits pass, so a sign, a space or "1e3" is refused before stoi sees it.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // Five digits at most keeps stoi well inside int range. Leading zeros count towards the five, so
  // "00005" gives 5 but "000005" fails.
  if (text.size() > 5) return false;
  value = std::stoi(text);
  // "60000" passes; "60001" parses but is refused here, though value has already been written.
  return value <= 60000;  // the extraction dialog's highest MinSpikes
}

// Sets the message and returns false, so an option row can end with a single return Fail(...).
bool Fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// One row per option; an option that adds work pushes a step onto the
// Options' afterExtraction or atEnd lists.
struct OptionSpec {
  // Matched exactly by FindOption after any "=value" part has been split off the argument.
  const char* name;
  const char* arg;   // nullptr: the option takes no value
  const char* help;  // lines separated by '\n'
  // Gets an empty string for a row without arg. Returning false ends ParseArgs with error as the
  // usage message.
  std::function<bool(Options& o, const std::string& value, std::string& error)> apply;
};

// The options before the export formats' rows, which follow --info.
const OptionSpec kOptions[] = {
    {"--settings", "FILE",
     "settings file to read (default: Kelvoro.ini in the\n"
     "current directory); the batch never rewrites it",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--settings needs a file name");
       // Resolved against the current directory at parse time and normalised textually, so
       // "./conf/../Kelvoro.ini" run in /work becomes "/work/Kelvoro.ini".
       o.settingsFile = fs::absolute(v).lexically_normal().string();
       return true;
     }},
    {"--save-dir", "DIR",
     "directory the spike and burst files go to\n"
     "(default: the settings' SaveDir); it must exist",
     [](Options& o, const std::string& v, std::string&) {
       // Kept as written, not made absolute, and an empty value is accepted here.
       o.saveDir = v;
       return true;
     }},
    {"--x1", "SEC", "start of the analysis range in seconds (default 0)",
     [](Options& o, const std::string& v, std::string& error) {
       double x;
       if (!ParseNumber(v, x)) return Fail(error, "--x1 needs a number of seconds, not '" + v + "'");
       // Setting the optional, even to 0, is what later tells each export step that a range was
       // given (see AllOptions).
       o.x1 = x;
       return true;
     }},
    {"--x2", "SEC", "end of the analysis range in seconds (default: the\nrecording's duration)",
     [](Options& o, const std::string& v, std::string& error) {
       double x;
       if (!ParseNumber(v, x)) return Fail(error, "--x2 needs a number of seconds, not '" + v + "'");
       o.x2 = x;
       return true;
     }},
    {"--save", "WHAT",
     "spikes, bursts, both or none: which files to write\n(default both)",
     [](Options& o, const std::string& v, std::string& error) {
       // Only these four lower-case words are accepted; "Both" or "all" fails.
       if (v == "spikes") o.saveMode = 0;
       else if (v == "both") o.saveMode = 1;
       else if (v == "bursts") o.saveMode = 2;
       else if (v == "none") o.saveMode = -1;
       else return Fail(error, "--save takes spikes, bursts, both or none, not '" + v + "'");
       return true;
     }},
    {"--min-spikes", "A[,B[,C]]",
     "fewest spikes in a burst for the spike channels\n"
     "of regions 1, 2 and 3, as the extraction dialog\n"
     "sets them (0 to 60000; a value left out repeats\n"
     "the one before; default 0, as at start-up)",
     [](Options& o, const std::string& v, std::string& error) {
       // Counts start at zero and are filled in from the comma-separated parts.
       std::array<int, 3> n{0, 0, 0};
       std::stringstream parts(v);
       std::string part;
       int count = 0;
       // getline yields one part per field, so an empty field, as in "5,,7", reaches ParseCount
       // empty and fails.
       while (std::getline(parts, part, ',')) {
         // count == 3 is tested first, so a fourth part fails before n[3] could be written.
         if (count == 3 || !ParseCount(part, n[static_cast<size_t>(count)]))
           return Fail(error, "--min-spikes takes one to three counts A[,B[,C]], not '" + v + "'");
         ++count;
       }
       // getline yields no empty part after a trailing comma, so "5," passes the loop with one
       // count; the back() test refuses it. count == 0 is tested first, so back() never runs on an
       // empty value.
       if (count == 0 || v.back() == ',')
         return Fail(error, "--min-spikes takes one to three counts A[,B[,C]], not '" + v + "'");
       // A missing count repeats the one before: "5" gives 5,5,5 and "5,7" gives 5,7,7.
       for (int i = count; i < 3; ++i) n[static_cast<size_t>(i)] = n[static_cast<size_t>(i - 1)];
       o.minSpikes = n;
       return true;
     }},
    {"--phase", "REF",
     "after the extraction, run the phase analysis with\n"
     "reference REF (a spike channel's name, its\n"
     "nerve.unit such as pdn.PD, or #N for the N-th\n"
     "spike channel of the all-extractions view, from\n"
     "0) and write RECORDING.X1-X2.sta.txt\n"
     "and .res.txt into the save directory",
     [](Options& o, const std::string& v, std::string& error) {
       // Only the empty value from "--phase=" is refused here; any other text is stored as given.
       if (v.empty()) return Fail(error, "--phase needs a reference channel");
       o.phaseRef = v;
       return true;
     }},
    {"--frequency", "REF",
     "after the extraction, run the frequency analysis\n"
     "of reference REF and write RECORDING.X1-X2.res.txt",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--frequency needs a reference channel");
       o.frequencyRef = v;
       return true;
     }},
    {"--suspicious", "ANSWER",
     "skip, continue or cancel: the answer to every\n"
     "suspicious-cycle question of the analysis\n"
     "(default cancel: that recording's analysis stops\n"
     "and the exit status is 1)",
     [](Options& o, const std::string& v, std::string& error) {
       if (v == "skip") o.suspicious = SuspiciousAnswer::Skip;
       else if (v == "continue") o.suspicious = SuspiciousAnswer::Continue;
       else if (v == "cancel") o.suspicious = SuspiciousAnswer::Cancel;
       else return Fail(error, "--suspicious takes skip, continue or cancel, not '" + v + "'");
       return true;
     }},
    {"--concatenate", "OUT",
     "instead of processing recordings, join the results\n"
     "files named on the command line into OUT",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--concatenate needs an output file");
       // Made absolute at parse time, like the recording names, so a relative OUT names a file
       // under the current directory.
       o.concatenateOut = fs::absolute(v).lexically_normal().string();
       return true;
     }},
    {"--yes", nullptr,
     "with --concatenate: join files whose channel names\n"
     "differ (the question is answered yes)",
     [](Options& o, const std::string&, std::string&) {
       // --yes and --no set the same flag, so whichever comes last on the command line wins.
       o.concatenateYes = true;
       return true;
     }},
    {"--no", nullptr, "with --concatenate: stop at files whose channel\nnames differ (the default)",
     [](Options& o, const std::string&, std::string&) {
       o.concatenateYes = false;
       return true;
     }},
    {"--sort-by-start", nullptr,
     "with --concatenate: join the files in the order of\n"
     "their recordings' starts (their \"Start:\" lines),\n"
     "not in the order named",
     [](Options& o, const std::string&, std::string&) {
       o.sortByStart = true;
       return true;
     }},
    {"--table", "FILE",
     "with --phase: one CSV table of every cycle and\n"
     "channel of all recordings, FILE in the save\n"
     "directory (ordered by the recordings' starts), and\n"
     "beside it FILE.summary.csv (the statistics per\n"
     "recording and channel), FILE.json (the run),\n"
     "FILE.phase-stats.csv (the phase measures per\n"
     "recording and channel), FILE.across.csv (across\n"
     "preparations) and, where the conditions hold a\n"
     "temperature, FILE.q10.csv",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--table needs a file name");
       // Stored as given, not made absolute; the help places FILE in the save directory.
       o.table = v;
       return true;
     }},
    {"--table-part", nullptr,
     "with --phase: write RECORDING.table-part.csv beside\n"
     "each recording's results: its share of a table, for\n"
     "--join-tables (runs side by side, one per recording)",
     [](Options& o, const std::string&, std::string&) {
       o.tablePart = true;
       return true;
     }},
    {"--join-tables", "OUT",
     "instead of processing recordings, join the table\n"
     "parts named on the command line into the table OUT\n"
     "with its summary and JSON, as --table over all their\n"
     "recordings writes them (--conditions goes with it)",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--join-tables needs a table name");
       o.joinTablesOut = v;
       return true;
     }},
    {"--conditions", "FILE",
     "with --table or --join-tables: a CSV file with a 'recording' column\n"
     "(file names) and further columns (temperature,\n"
     "drug, ...) whose values the rows of each recording\n"
     "carry",
     [](Options& o, const std::string& v, std::string& error) {
       if (v.empty()) return Fail(error, "--conditions needs a file name");
       // Made absolute at parse time, unlike the --table name.
       o.conditions = fs::absolute(v).lexically_normal().string();
       return true;
     }},
    {"--trace", nullptr,
     "print the phase analysis's trace lines (burst length\n"
     "and spikes of every reference cycle) on standard\n"
     "output",
     [](Options& o, const std::string&, std::string&) {
       o.trace = true;
       return true;
     }},
    {"--info", nullptr,
     "print each recording's header (channels and their\n"
     "names, samples per channel, time per sample,\n"
     "start, volts per bit, comment); nothing else",
     [](Options& o, const std::string&, std::string&) {
       o.info = true;
       return true;
     }},
};

const OptionSpec kLaterOptions[] = {
    {"--rate", "HZ",
     "sampling rate of text recordings (.tap .asc .txt),\n"
     "the answer to the rate question (default 2500)",
     [](Options& o, const std::string& v, std::string& error) {
       int hz = 0;
       // Nine digits at most keeps stoi inside int range. Because of short-circuiting, the
       // assignment to hz runs only after the text checks pass, and "0" is refused by the <= 0
       // test.
       if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos ||
           (hz = std::stoi(v)) <= 0)
         return Fail(error, "--rate needs a positive number of Hz, not '" + v + "'");
       o.rate = hz;
       return true;
     }},
    {"--spike-files", nullptr,
     "the files named are spike files (at most 16),\n"
     "imported together as the load-spike-files command\n"
     "does with one column, then analysed and saved",
     [](Options& o, const std::string&, std::string&) {
       o.spikeFiles = true;
       return true;
     }},
    {"--help", nullptr, "show this text",
     [](Options& o, const std::string&, std::string&) {
       o.help = true;
       return true;
     }},
};

// Every option in the order of the help: the export formats' own after --info.
const std::vector<OptionSpec>& AllOptions() {
  // Built once, on the first call, into a function-local static that is never changed afterwards,
  // so the row pointers FindOption returns stay valid.
  static const std::vector<OptionSpec> all = [] {
    std::vector<OptionSpec> rows(std::begin(kOptions), std::end(kOptions));
    // Each export format contributes one row, placed between kOptions and kLaterOptions so the
    // help lists them after --info.
    for (const ExportFormat& format : ExportFormats())
      rows.push_back({format.option, format.argument, format.help,
                      [&format](Options& o, const std::string& v, std::string& error) {
                        // The format checks the value itself; on failure its message is left in
                        // error and parsing stops.
                        if (!format.parse(v, error)) return false;
                        // Every use of an export option queues one more step, so naming it twice
                        // writes twice. The value v is captured by copy.
                        o.afterLoad.push_back([&format, v](const Options& opt, const std::string& path,
                                                           std::ostream& out, std::ostream& err) {
                          // opt is the Options passed at run time, so opt.x1 || opt.x2 is true
                          // when either range option appears anywhere on the command line, even
                          // after the export option.
                          return format.write(v, opt.x1 || opt.x2, path, out, err);
                        });
                        return true;
                      }});
    // --rate, --spike-files and --help come last, after the export formats' rows.
    rows.insert(rows.end(), std::begin(kLaterOptions), std::end(kLaterOptions));
    return rows;
  }();
  return all;
}

const OptionSpec* FindOption(const std::string& name) {
  // A linear scan returning the first row whose name equals the argument exactly; "--x" does not
  // match "--x1".
  for (const OptionSpec& row : AllOptions())
    if (name == row.name) return &row;
  return nullptr;
}

}  // namespace

bool ParseArgs(const std::vector<std::string>& args, Options& options, std::string& error) {
  // Once "--" has been seen, every later argument is a recording, even one starting with '-'.
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // An argument that does not start with '-', and "-" on its own, is taken as a recording name.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (arg.empty()) {
        // Refused even after "--", since an empty name would resolve to the current directory.
        error = "an empty recording name";
        return false;
      }
      // As the file dialog gives them: absolute, so "datafile=" holds full paths.
      options.recordings.push_back(fs::absolute(arg).lexically_normal().string());
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    // The split is at the first '=', so "--save-dir=a=b" gives "a=b", and "--x1=" gives an empty
    // value that the row then judges.
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const OptionSpec* row = FindOption(name);
    if (!row) {
      error = "unknown option '" + name + "'";
      return false;
    }
    // The next argument is taken as the value as it stands, even if it starts with '-', so "--x1
    // -2" sets x1 to -2.
    if (row->arg && !value) {
      if (i + 1 >= args.size()) {
        error = std::string(row->name) + " needs a value " + row->arg;
        return false;
      }
      value = args[++i];
    }
    // "--yes=1" is refused rather than ignored.
    if (!row->arg && value) {
      error = std::string(row->name) + " takes no value";
      return false;
    }
    // A row without arg gets an empty string here.
    if (!row->apply(options, value.value_or(std::string()), error)) return false;
  }
  // --concatenate and --join-tables read their input files from this same list, which is why the
  // message depends on the mode. --help needs no file.
  if (!options.help && options.recordings.empty()) {
    error = options.concatenateOut  ? "no results file to join"
            : options.joinTablesOut ? "no table part to join"
                                    : "no recording given";
    return false;
  }
  // The combination checks run after every argument has been read, so the order of options on the
  // command line does not affect them.
  if (options.table && !options.phaseRef) return Fail(error, "--table needs --phase");
  if (options.tablePart && !options.phaseRef) return Fail(error, "--table-part needs --phase");
  if (options.tablePart && !options.afterLoad.empty())
    return Fail(error, "--table-part does not go with --export or --decimate");
  if (options.joinTablesOut && (options.phaseRef || options.frequencyRef || options.table ||
                                options.tablePart || options.concatenateOut))
    return Fail(error, "--join-tables joins table parts; it does not go with --phase, --frequency, "
                       "--table, --table-part or --concatenate");
  if (options.table && !options.afterLoad.empty())
    return Fail(error, "--table does not go with --export or --decimate");
  if (options.conditions && !options.table && !options.joinTablesOut)
    return Fail(error, "--conditions needs --table or --join-tables");
  if (options.sortByStart && !options.concatenateOut)
    return Fail(error, "--sort-by-start goes with --concatenate");
  return true;
}

std::string HelpText() {
  // The usage lines name the three modes: recordings, results files to join, and table parts to
  // join.
  std::string text = std::string("Usage: ") + kProgram + " [options] RECORDING...\n" +
      "       " + kProgram + " --concatenate OUT [--yes|--no] [--sort-by-start] RESULTS-FILE...\n" +
      "       " + kProgram + " --join-tables OUT [--conditions FILE] TABLE-PART...\n" +
      "\n"
      "Runs the program's own steps on each recording (ABF, SCP, or text:\n"
      ".tap .asc .txt), without a window:\n"
      "loads it as the open command does and applies the per-channel settings of\n"
      "the settings file (threshold cursors, regions, analysis parameters, child\n"
      "names), extracts every channel that the settings set up as the extract-all\n"
      "command does, and writes the spike and burst files of every spike channel\n"
      "as the save command does (RECORDING.<channel>.<unit>.spk.txt and .bst).\n"
      "Recording names are made absolute paths. With --phase or --frequency the\n"
      "phase analysis of the extracted channels follows, over the analysis range\n"
      "--x1 to --x2, and its statistics and results files are written too.\n"
      "\n"
      "Options:\n";
  for (const OptionSpec& row : AllOptions()) {
    std::string head = std::string("  ") + row.name + (row.arg ? std::string(" ") + row.arg : "");
    // Help text starts at this column; a later line of a row's help is indented to it as well.
    const size_t column = 24;
    // The + 2 keeps at least two spaces after the head. "  --settings FILE" (17 characters) gets 7
    // spaces, while "  --min-spikes A[,B[,C]]" (24 characters) puts its help on the next line
    // after 24 spaces.
    std::string pad = head.size() + 2 <= column ? std::string(column - head.size(), ' ')
                                                : "\n" + std::string(column, ' ');
    std::string help = row.help;
    std::string indented;
    // Each '\n' in a row's help is followed by the column's indent, so continuation lines line up
    // under the first.
    for (char c : help) {
      indented += c;
      if (c == '\n') indented += std::string(column, ' ');
    }
    text += head + pad + indented + "\n";
  }
  // Closing notes on message boxes, runs side by side, and the exit status that Run returns.
  text +=
      "\n"
      "Message boxes are printed to standard error, one line each, as\n"
      "\"RECORDING: Title: text\" (the recording's file name first, where the\n"
      "message is about one). Nobody answers questions, so each gets a fixed answer: a\n"
      "yes/no question is answered no, a question with named buttons gets its\n"
      "Escape button, prompts and file or directory choices are cancelled.\n"
      "Progress is shown on standard error when it is a terminal.\n"
      "\n"
      "Several commands may run side by side over one save directory (for\n"
      "example one per recording with GNU parallel): every file is written under\n"
      "a temporary name and renamed into place, so each is one run's whole file,\n"
      "and a log, where one is written, is Kelvoro.HOST-PID.log of each run.\n"
      "\n"
      "Exit status: 0 when every recording was loaded, extracted and saved with\n"
      "no \"Error\" message box; 1 otherwise (a recording that could not be read,\n"
      "an extraction refused because no channel is set up, a file that could not\n"
      "be written, an analysis cancelled at a suspicious cycle); 2 for a usage\n"
      "error, or a settings file, save directory or conditions file that\n"
      "cannot be used (refused before any recording is read).\n";
  return text;
}

}  // namespace batch
