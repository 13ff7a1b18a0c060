// The settings: directories, global analysis defaults, decimation choices and
// per-channel settings, kept in memory and in the settings file "Kelvoro.ini".
#pragma once

#include <string>
#include <vector>

void InitIniFile();
// Back to the state before start-up, as in a fresh process (tests).
void ResetIniFileModule();
void SetIniFile(const std::string& path, int useDefault);
std::string GetIniFile();
int ReloadIniFile();
// What a channel record set that the raw graphs show: the y scale and the
// thresholds, in the order the record lists them.
struct IniChannelView {
  int slot = 0;
  double yRange = 0.0;
  double yOffset = 0.0;
  std::vector<int> thresholds;
};
// Puts the file's defaults and channel records into the channel table: every
// slot's analysis parameters, each record's parameters and child names; and
// when the raw graphs show sampled data (rawView, no spike files loaded), the
// record's y scale, threshold lock, thresholds and regions. Returns the
// channels that took a y scale and thresholds, for the raw graphs to follow
// (SetIniValues on the display floor does both).
std::vector<IniChannelView> SetIniChannelValues(bool rawView);
void SetIniGlobalsToChan(int slot);
// Rewrites the settings file; showMessage 1 confirms it in a box. 1 written,
// -1 not (the user was told why).
int WriteIniFile(int showMessage);

std::string GetIniLoadPath();
void SetIniLoadPath(const std::string& path);
// The file module tells where it loads from now; the settings file keeps it
// as DataDir when it is written.
void SetIniLoadDirInUse(const std::string& path);
std::string GetIniSavePath();
void SetIniSavePath(const std::string& path);
std::string GetIniZipPath();
void SetIniZipPath(const std::string& path);

int GetIniMaxISI();
int GetIniMinBD();
int GetIniMinSpikes();
int GetIniMinISI();
int GetIniISW();
int GetIniMaxSpikes();
int GetIniIc();
int GetIniVd();
int GetIniAhead();
int GetIniBehind();
float GetIniDoubleThresh();
float GetIniMissingThresh();
void SetIniAnalysisParam(int index, int value);
void SetIniDoubleMissing(float doubleThresh, float missingThresh);
int GetIniDecimateChan();
void SetIniDecimateChan(int channel);
float GetIniDecimateInt();
void SetIniDecimateInt(float interval);
