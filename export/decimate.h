// Decimation: one raw channel of a recording as a two-column text file of time
// and value, every p-th sample, over the whole recording or X1 to X2.
#pragma once

#include <functional>
#include <string>

// What the decimation panel holds.
struct DecimateChoice {
  int samplesPerInterval = 1;
  double interval = 1.0;  // seconds, the same step
  int channel = 0;
  int useRange = 0;
};

// Seconds per sample of the loaded recording, rounded to a 32-bit float.
float DecimateSecondsPerSample();
// The coupling of the panel's two step fields.
int SamplesForInterval(double interval);
double IntervalForSamples(int samplesPerInterval);

// The panel's checks ("Notice" boxes): false when refused, with the offending
// field of choice changed as the panel shows it. A samples per interval below
// 1 becomes 1.
bool CheckDecimateChoice(DecimateChoice& choice);

// Checks, stores the channel and interval in the settings, writes the settings
// file, and decimates the loaded recording (allFiles 0) or every auto file (1).
// 1 done, -1 refused or failed.
// allFiles: each of the auto files opened with `open` (the session's open;
// empty: the ABF reader alone).
int doDecimate(DecimateChoice& choice, int allFiles,
               const std::function<int(const std::string&)>& open = {});

// Writes the decimation file of the loaded recording: 1 written, -1 not (the
// reason in why when given: empty for a refusal of the arguments).
int DecimateFile(int channel, int samplesPerInterval, int useRange, std::string* why = nullptr);

// Where DecimateFile writes channel's file.
std::string DecimateFilePath(int channel);
