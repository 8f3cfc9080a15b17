#pragma once
// Details of a fatal start-up error: each one is written to the console when it is added
// and collected for the message the player ends with.

#include <string>

// printf-style; formats into a 2048-byte buffer, writes the text to the console and
// appends it to the collected details (CR LF between entries).
void AddErrorDetails(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The collected details, CR LF separated; ClearErrorDetails empties them.
std::string GetErrorDetails();
void ClearErrorDetails();

// The folder native libraries of the managed runtime are looked up in: the data folder's
// "Mono", then its "x86_64" sub-folder when that exists, else "x86" when that exists.
std::string GetMonoFolder();
// The same for a given data folder.
std::string GetMonoLibraryFolderFor(const std::string& dataFolder);
