// Application state every module consults: program directory, what is loaded,
// how many channel slots are in use, the save mode; the status line and the log
// file of the batch tools.
#pragma once

#include <string>

#include "app/runtime.h"
#include "app/status_line.h"

void InitStatus();
// Back to the state before start-up, as in a fresh process (tests).
void ResetStatus();
void SetProgramDir();
std::string GetProgramDir();

void DataLoadSuccess(int kind);  // 1 ABF or SCP, 2 text, 3 spike files
int DataLoaded();
void NoDataLoaded();
int IsFirstData();

// A load is under way from the moment a loader releases the previous
// recording until the new one's arrays are final and every thread filling
// them has ended. No user command may run meanwhile (the loaders let the
// window repaint, and the run-time keeps user input out); the window refuses
// commands that arrive by other ways.
bool LoadInProgress();
class LoadUnderWay {
 public:
  LoadUnderWay();
  ~LoadUnderWay();
  LoadUnderWay(const LoadUnderWay&) = delete;
  LoadUnderWay& operator=(const LoadUnderWay&) = delete;
};

int GetNumChannels();
void SetNumChannels(int n);
int GetSaveMode();
void SetSaveMode(int mode);
int GetSaveAsk();
void SetSaveAsk(int ask);
int GetSaveExecute();
void SetSaveExecute(int pending);


// action 1 open (-1 when it cannot), 2 write a line, 0 close (-1 when a line did
// not reach the file), 3 rename to text (-1 when that failed; the log stays);
// others do nothing. 1 otherwise.
int LogFile(int action, const std::string& text);
// Why the last LogFile action that gave -1 failed (the system's text).
std::string LogFileReason();
// Where the log file goes for the current SaveDir.
std::string LogFilePath();
// The log's file name ("Kelvoro.log"; empty restores it). Batch runs side by
// side over one save directory each write a log of their own.
void SetLogFileName(const std::string& name);
// Where LogFile(3, name) puts the log: its directory, then name.
std::string LogFileRenamePath(const std::string& name);

// The version shown on the start-up panel and in the settings file.
inline constexpr const char* kVersionText = "2.1";
