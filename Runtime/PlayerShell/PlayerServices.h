#pragma once
// Small services of the player shell that the engine calls: data folder, log file set-up,
// clock since start-up, temporary folder, processor cores.

#include "Runtime/Foundation/Strings/AsciiCase.h"

#include <cstdio>
#include <set>
#include <string>

// The player's data folder, found once and kept; empty when none was found.
std::string FindDataFolder();
// The search FindDataFolder runs for an executable path: "<path without extension>_Data",
// then "DataSource" and "Data" beside it; a candidate counts only when it holds a
// regular file "mainData".
std::string FindDataFolderForApplication(const std::string& applicationPath);

// The data folder's "output_log.txt": the default log file, and the file the crash report
// copies.
std::string GetDefaultPlayerLogPath(const std::string& dataFolder);
// Chooses the log file ("nolog": none; else "logfile"'s value; else the default log file of
// the data folder, none when there is no data folder) and hands it to the log
// (SetLogFilePath, where "ZELVA_LOG_FILE" replaces a chosen path). A fresh log begins with
// kPlayerLogFirstLine. Only a log of this player is replaced: an earlier log (a regular file
// that begins with that line) that no running player holds, or an empty file. Any other file,
// a folder or a link at a chosen path is left as it is, whoever holds a lock on it: the option
// is refused with one warning and the log goes to the default log file. A log another running
// player holds (its lock) is kept, and the log refuses to write into it when it opens. A device or a pipe is
// written as it is; at the default log file's own path an old file of any content is replaced. Returns the
// path in force (empty = no log file).
std::string SetupPlayerLogFile(const std::string& dataFolder);
constexpr char kPlayerLogFirstLine[] = "Zelva player log\n";
// Opens the file "cleanedLogFile" names under the log file's rule: a new file, an empty one or
// an earlier log of this player (it begins with kPlayerLogFirstLine, as a fresh cleaned log
// does) is replaced, opened without blocking; any other file, a folder or a link is left as it
// is and refused with one warning (null: no cleaned log; its lines are in the player log), and
// so is a log another running player holds. The open cleaned log holds its file's lock. A
// device or a pipe with a reader is written as it is. The player log then never shares the
// cleaned log's file.
FILE* OpenCleanedLogFile(const std::string& path);

// Seconds since the first call (monotonic).
double GetTimeSinceStartup();
// The user's own temporary folder, found once and kept: "TMPDIR" when it names a folder,
// else the user's private folder under "/tmp" (GetPrivateTempFolderIn); never the shared
// "/tmp" itself, whose contents anyone may have placed. Empty when there is none.
std::string GetUserTempFolder();
// "<root>/zelva-<user id>", created with mode 0700 when missing; an existing one must be a
// folder of the user's own, not a link (its rights become the owner's alone, 0700).
// Empty when it cannot be made or is refused.
std::string GetPrivateTempFolderIn(const std::string& root);
// Number of physical processor cores (1 to 64), computed once; 1 when unknown.
int GetPhysicalProcessorCount();

// Opens an http, https or mailto URL in the desktop's default application: the opener
// ("xdg-open") is started with the URL as its one argument (no shell) and not waited for;
// the child is reaped in the background. Any other URL (also "file:") is refused. A
// refused URL or a failed start writes "OpenURL failed with error %i" to the console;
// the number is returned (0 when the opener started):
//   31  the URL's kind is not opened (no scheme, or a scheme other than the three),
//   2   the opener program was not found,
//   5   the opener program may not be run,
//   8   the process could not be started for want of resources.
int OpenURL(const std::string& url);
// The program OpenURL starts; null or empty restores "xdg-open" (found through PATH).
void SetURLOpenerProgram(const char* program);

// Inserts the path of each entry of the folder (not recursive, without "." and "..");
// always true (an unreadable folder adds nothing).
bool ListDirectoryContents(const std::string& folder, std::set<std::string>& paths);

// Sleeps the calling thread for 0.01 s.
void SleepTenMilliseconds();
// ToLowerASCII (A-Z to a-z in place) is the foundation's: Runtime/Foundation/Strings/AsciiCase.h.
