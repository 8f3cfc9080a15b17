#pragma once
// Removal of a whole file tree, for the layers above that delete folders with their contents.

#include <string>

namespace win32
{
// Removes the file, link or folder at the path and, for a folder, everything below it; links
// are removed, never followed. False when the path does not exist or anything below it could
// not be removed (the rest is removed all the same).
bool RemoveFileTree(const std::string& path);
} // namespace win32
