// What is loaded: the kind of data, how many loads there were, how many
// channel slots the recording uses, and whether a load is under way.
#pragma once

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
// Loads begun since start-up: a command that changed it has loaded.
int LoadsBegun();
class LoadUnderWay {
 public:
  LoadUnderWay();
  ~LoadUnderWay();
  LoadUnderWay(const LoadUnderWay&) = delete;
  LoadUnderWay& operator=(const LoadUnderWay&) = delete;
};

int GetNumChannels();
void SetNumChannels(int n);

// Nothing loaded, no load under way (start-up and tests).
void ResetLoaded();
