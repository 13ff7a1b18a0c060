// The log file of the batch tools, in the save directory.
#pragma once

#include <string>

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

// Closed, with its default name (start-up and tests).
void ResetLogFile();
