// Placeholder bodies; the module owner replaces this file.
#include "settings/settings.h"

// Every settings call here has an empty body: the getters return 0, 0.0f or an empty string and
// the setters, init, reload and write calls do nothing, so callers link and run with every
// directory blank and every analysis default and decimation choice at zero.
void InitIniFile() {  }
void SetIniFile(const std::string&, int) {  }
std::string GetIniFile() { return std::string(); }
// Reports 0 whatever file was set; nothing is read.
int ReloadIniFile() { return 0; }
void SetIniValues() {  }
void SetIniGlobalsToChan(int) {  }
void WriteIniFile(int) {  }
std::string GetIniLoadPath() { return std::string(); }
void SetIniLoadPath(const std::string&) {  }
std::string GetIniSavePath() { return std::string(); }
void SetIniSavePath(const std::string&) {  }
std::string GetIniZipPath() { return std::string(); }
void SetIniZipPath(const std::string&) {  }
int GetIniMaxISI() { return 0; }
int GetIniMinBD() { return 0; }
int GetIniMinSpikes() { return 0; }
int GetIniMinISI() { return 0; }
int GetIniISW() { return 0; }
int GetIniMaxSpikes() { return 0; }
int GetIniIc() { return 0; }
int GetIniVd() { return 0; }
int GetIniAhead() { return 0; }
int GetIniBehind() { return 0; }
float GetIniDoubleThresh() { return 0.0f; }
float GetIniMissingThresh() { return 0.0f; }
void SetIniAnalysisParam(int, int) {  }
void SetIniDoubleMissing(float, float) {  }
int GetIniDecimateChan() { return 0; }
void SetIniDecimateChan(int) {  }
float GetIniDecimateInt() { return 0.0f; }
void SetIniDecimateInt(float) {  }
