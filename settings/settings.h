// The settings: directories, global analysis defaults, decimation choices and
// per-channel settings, kept in memory and in the settings file "Kelvoro.ini".
#pragma once

#include <string>

void InitIniFile();
// Back to the state before start-up, as in a fresh process (tests).
void ResetIniFileModule();
void SetIniFile(const std::string& path, int useDefault);
std::string GetIniFile();
int ReloadIniFile();
void SetIniValues();
void SetIniGlobalsToChan(int slot);
// Rewrites the settings file; showMessage 1 confirms it in a box. 1 written,
// -1 not (the user was told why).
int WriteIniFile(int showMessage);

std::string GetIniLoadPath();
void SetIniLoadPath(const std::string& path);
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
