#pragma once
// Small path operations with the checks their callers rely on (UTF-8 paths with "/"
// separators). Each reports failure by its result only.

#include <string>

// True when the path is an existing non-directory or an empty file was created for it.
bool CreateFileIfMissing(const std::string& path);
// True when the path is an existing directory or was created as one.
bool EnsureDirectoryExists(const std::string& path);
// False when nothing is at the path; otherwise whether it was deleted.
bool DeletePathIfExists(const std::string& path, bool recursive);
// True when the path has no parent part or its parent is an existing directory.
bool ParentDirectoryExists(const std::string& path);
// Moves `from` to `to`. An existing destination is moved aside as a backup while the move
// runs, deleted after it succeeds and put back when it fails.
bool MoveReplacing(const std::string& from, const std::string& to);
// MoveReplacing after two checks: the destination's folder must exist, and the destination
// must not be an existing directory other than the source (a replacing move would lose that
// directory's contents). Names differing only in letter case are different entries here.
bool MoveFileOrDirectory(const std::string& from, const std::string& to);

// The running executable's full path, and its folder (no trailing separator; "/" when only
// the root remains; empty without a separator).
std::string GetApplicationPath();
std::string GetApplicationFolder();
