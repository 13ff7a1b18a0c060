// The file module: the recording currently loaded (its header and file name),
// the load directory, the auto files of the batch tools, and the ABF reader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

void InitFileModule();
// Back to the state before start-up, as in a fresh process (tests).
void ResetFileModule();
void ChangeRawDir();
void ChangeSaveDir();
std::string GetCurLoadPath();
void SetCurLoadPath(const std::string& dir);
std::string GetWorkingSaveDir();

// The open command's file popup for ABF files (the format table's choose).
int ChooseABFFile(std::string& path);
// Asks for an ABF file and reads it: 1 loaded, 0 cancelled, -1 failed.
int OpenABFFile(int panel);
// Reads the file named by the current file name: 1 loaded, 0 refused before
// the previous recording was released (it is untouched), -1 failed after.
int LoadABFFile(int panel);
int VerifyFileType();
int LoadHeader();
// The header of a version 2 file, held as a version 1 header block.
int LoadABF2Header();
int LoadABFFile2(int panel);
int LoadABFData(int panel, int formatIsFloat, int numChannels, int samplesPerChannel);
std::string GetABFChanName(int position);
void myCloseFile();
void FreeHeader();
// Before a new recording is loaded and on quitting: closes the recording file,
// frees its header, then every channel (FreeAllChannels).
void FreeResources();

// The main panel's controls that only make sense once a recording is loaded
// (the step buttons): every loader makes them available after its load. The
// display installs what that means; the file module knows no panel.
void SetLoadedControlsEnabler(std::function<void(int panel)> enabler);
void EnableLoadedControls(int panel);

int SelectAutoFiles();
int GetNumAutoFiles();
std::string GetAutoFilename(int index);
int GetIndexAutoFiles();
void SetIndexAutoFiles(int index);

// The recording header.
void SetFileName(const std::string& name);
std::string GetFileName();
std::string GetCurLoadName();
void SetSamplesPerChan(int n);
int GetSamplesPerChan();
void SetTimePerSample(float ms);
float GetTimePerSample();
void SetStartDate(int date);
int GetStartDate();
void SetStartTime(int seconds);
int GetStartTime();
void SetStartMsec(int tenths);
int GetStartMsec();
// The start's milliseconds as the file holds them (the header keeps tenths);
// SetStartMsec sets them to tenths x 100, a reader that has more sets them after.
void SetStartMillis(int millis);
int GetStartMillis();
void SetVoltsPerBit(float mvPerBit);
float GetVoltsPerBit();
void SetComment(const std::string& comment);
std::string GetComment();
void SetFormatIsFloat(int isFloat);
int GetFormatIsFloat();
const std::vector<uint8_t>& GetABFHeader();
int GetABFHeaderSize();
float GetAbfFileVersion();

// Whether InitFileModule has run (the other readers refuse before it).
bool IsFileModuleInitialised();
