#include "channels/loaded.h"

namespace {

struct Loaded {
  int dataKind = 0;
  int loadCount = 0;
  int numChannels = 0;
  int loadsUnderWay = 0;  // LoadUnderWay scopes open (they may nest)
};

Loaded& State() {
  static Loaded state;
  return state;
}

}  // namespace

void ResetLoaded() { State() = Loaded{}; }

void DataLoadSuccess(int kind) {
  State().dataKind = kind;
  State().loadCount++;
}
int DataLoaded() { return State().dataKind; }
void NoDataLoaded() { State().dataKind = 0; }
int IsFirstData() { return State().loadCount < 2 ? 1 : 0; }

bool LoadInProgress() { return State().loadsUnderWay > 0; }
LoadUnderWay::LoadUnderWay() { ++State().loadsUnderWay; }
LoadUnderWay::~LoadUnderWay() {
  // A reset of the state in between (tests) has already closed the scope.
  if (State().loadsUnderWay > 0) --State().loadsUnderWay;
}

int GetNumChannels() { return State().numChannels; }
void SetNumChannels(int n) { State().numChannels = n; }
