// Placeholder bodies; the module owner replaces this file.
#include "files/abf_file.h"

void InitFileModule() {  }
void ChangeRawDir() {  }
void ChangeSaveDir() {  }
std::string GetCurLoadPath() { return std::string(); }
void SetCurLoadPath(const std::string&) {  }
std::string GetWorkingSaveDir() { return std::string(); }
int OpenABFFile(int) { return 0; }
// Gives 0, which the format table reads as refused with the previous recording untouched, so
// LoadRecordingFile puts the previous file name back.
int LoadABFFile(int) { return 0; }
int VerifyFileType() { return 0; }
int LoadHeader() { return 0; }
int LoadABFFile2(int) { return 0; }
int LoadABFData(int, int, int, int) { return 0; }
std::string GetABFChanName(int) { return std::string(); }
void myCloseFile() {  }
void FreeHeader() {  }
int SelectAutoFiles() { return 0; }
int GetNumAutoFiles() { return 0; }
std::string GetAutoFilename(int) { return std::string(); }
int GetIndexAutoFiles() { return 0; }
void SetIndexAutoFiles(int) {  }
// A function-local static, so the returned reference stays valid after the call; it is always
// empty, matching the 0 of GetABFHeaderSize.
const std::vector<uint8_t>& GetABFHeader() { static std::vector<uint8_t> v; return v; }
int GetABFHeaderSize() { return 0; }
float GetAbfFileVersion() { return 0.0f; }
