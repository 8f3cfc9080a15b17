#pragma once
// Path helpers over "/"-separated UTF-8 paths.

#include <string>

// Turns every "\" of a zero-terminated path into "/".
void ToForwardSlashesInPlace(char* path);
void ToForwardSlashesInPlace(std::string& path);

// An empty part gives the other; one "/" at the seam (a doubled one is dropped, a missing
// one is put in).
std::string JoinPath(const std::string& first, const std::string& second);

// The text after the last "/" (the whole path when it has none).
const char* GetPathLastComponent(const char* path);
