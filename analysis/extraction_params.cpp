/*
 * Keeps the four extraction settings in one function-local record, read and written through plain
 * getters and setters.
 */
#include "analysis/extraction_params.h"

namespace {

struct ExtractionParams {
  int minSpikes = 0;
  int minSpikes1 = 0;
  int minSpikes2 = 0;
  int percentageOff = 0;
};

// Built on first use; ResetExtractionParams assigns a fresh record, putting every field back to 0.
ExtractionParams& P() {
  static ExtractionParams params;
  return params;
}

}  // namespace

int GetMinSpikes() { return P().minSpikes; }
void SetMinSpikes(int n) { P().minSpikes = n; }
int GetMinSpikes1() { return P().minSpikes1; }
void SetMinSpikes1(int n) { P().minSpikes1 = n; }
int GetMinSpikes2() { return P().minSpikes2; }
void SetMinSpikes2(int n) { P().minSpikes2 = n; }
int GetPercentageOff() { return P().percentageOff; }
void SetPercentageOff(int percent) { P().percentageOff = percent; }
void ResetExtractionParams() { P() = ExtractionParams{}; }
