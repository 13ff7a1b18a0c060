#include "channels/loaded.h"

#include <exception>

#include "platform/runtime.h"

namespace {

struct Loaded {
  int dataKind = 0;
  int loadCount = 0;
  int numChannels = 0;
  int loadsUnderWay = 0;  // LoadUnderWay scopes open (they may nest)
  int loadsBegun = 0;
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
int LoadsBegun() { return State().loadsBegun; }
LoadUnderWay::LoadUnderWay() {
  if (State().loadsUnderWay++ == 0) ++State().loadsBegun;
}
LoadUnderWay::~LoadUnderWay() {
  // Input that came since the load last looked at the window's events is as
  // stale as the input before it: it goes now, while the load still holds it
  // off, rather than act once the load is over.
  if (State().loadsUnderWay == 1 && std::uncaught_exceptions() == 0) ProcessSystemEvents();
  // A reset of the state in between (tests) has already closed the scope.
  if (State().loadsUnderWay > 0) --State().loadsUnderWay;
}

int GetNumChannels() { return State().numChannels; }
void SetNumChannels(int n) { State().numChannels = n; }
