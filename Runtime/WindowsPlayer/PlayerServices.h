#pragma once
// Small services of the player shell that the engine calls: data folder, log file set-up,
// clock since start-up, temporary folder, processor cores.

#include <string>

// The player's data folder, found once and kept; empty when none was found.
std::string FindDataFolder();
// The search FindDataFolder runs for an executable path: "<path without extension>_Data",
// then "DataSource" and "Data" beside it; a candidate counts only when it holds a
// regular file "mainData".
std::string FindDataFolderForApplication(const std::string& applicationPath);

// Chooses the log file ("nolog": none; else "logfile"'s value; else "output_log.txt" in
// the data folder), hands it to the log, and deletes an old log at the resulting path
// when that path is a regular file. Returns the path in force (empty = no log file).
std::string SetupPlayerLogFile(const std::string& dataFolder);

// Seconds since the first call (monotonic).
double GetTimeSinceStartup();
// The user's temporary folder ("TMPDIR" when it names a folder, else "/tmp"), found
// once and kept; empty when neither is a folder.
std::string GetUserTempFolder();
// Number of physical processor cores (1 to 64), computed once; 1 when unknown.
int GetPhysicalProcessorCount();
