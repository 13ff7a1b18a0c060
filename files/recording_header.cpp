#include <cstdint>
// The recording header: what every loader fills in and every other module reads.
#include <string>
#include <utility>
#include <vector>

#include "files/abf_file.h"
#include "files/recorded_channels.h"
#include "files/recording_header.h"

namespace {

constexpr std::size_t kMaxCommentLength = 56;

struct RecordingHeader {
  std::string fileName;
  int samplesPerChan = 0;
  float timePerSample = 0.0f;
  int startDate = 0;
  int startTime = 0;
  int startMsec = 0;
  int startMillis = 0;
  float voltsPerBit = 0.0f;
  std::string comment;
  int formatIsFloat = 0;
  std::vector<RecordedChannel> channels;
};

RecordingHeader& Header() {
  static RecordingHeader header;
  return header;
}

}  // namespace

void ResetRecordingHeader() { Header() = RecordingHeader{}; }

void SetFileName(const std::string& name) { Header().fileName = name; }
std::string GetFileName() { return Header().fileName; }
std::string GetCurLoadName() { return Header().fileName; }

void SetSamplesPerChan(int n) { Header().samplesPerChan = n; }
int GetSamplesPerChan() { return Header().samplesPerChan; }

void SetTimePerSample(float ms) { Header().timePerSample = ms; }
float GetTimePerSample() { return Header().timePerSample; }

void SetStartDate(int date) { Header().startDate = date; }
int GetStartDate() { return Header().startDate; }

void SetStartTime(int seconds) { Header().startTime = seconds; }
int GetStartTime() { return Header().startTime; }

void SetStartMsec(int tenths) {
  Header().startMsec = tenths;
  Header().startMillis = tenths * 100;
}
int GetStartMsec() { return Header().startMsec; }
void SetStartMillis(int millis) { Header().startMillis = millis; }
int GetStartMillis() { return Header().startMillis; }

void SetVoltsPerBit(float mvPerBit) { Header().voltsPerBit = mvPerBit; }
float GetVoltsPerBit() { return Header().voltsPerBit; }

// Keeps at most 56 characters and ends the text at the first zero byte, as the
// fixed-size comment field the other formats copy from would.
void SetComment(const std::string& comment) {
  std::string text = comment.substr(0, comment.find('\0'));
  if (text.size() > kMaxCommentLength) text.resize(kMaxCommentLength);
  Header().comment = text;
}
std::string GetComment() { return Header().comment; }

// The field is 16-bit in the header; keep that width.
void SetFormatIsFloat(int isFloat) { Header().formatIsFloat = static_cast<int16_t>(isFloat); }
int GetFormatIsFloat() { return Header().formatIsFloat; }

void SetRecordedChannels(std::vector<RecordedChannel> channels) {
  Header().channels = std::move(channels);
}
const std::vector<RecordedChannel>& GetRecordedChannels() { return Header().channels; }
