#pragma once
// Path helpers over "/"-separated UTF-8 paths: pure text functions, each corner case exact
// (a trailing separator, an empty part, a separator at the start).

#include <cstddef>
#include <string>
#include <vector>

// Turns every "\" of a zero-terminated path into "/".
void ConvertBackslashesToSlashes(char* path);
inline void ToForwardSlashesInPlace(char* path)
{
    ConvertBackslashesToSlashes(path);
}
void ToForwardSlashesInPlace(std::string& path);
// In place: every "/" becomes "\".
void ConvertSeparatorsToWindows(std::string& path);
// A path as UTF-16 with "\" separators, for the system boundary: converts the UTF-8 text into
// the buffer (at most capacity - 1 units and the terminating zero; a text that does not
// convert gives the empty text), then turns every "/" into "\". Returns the address of the
// terminating zero. A capacity of 0 writes nothing and returns the buffer.
char16_t* ConvertUTF8ToWidePath(const char* utf8, char16_t* buffer, size_t capacity);

// An empty part gives the other; one "/" at the seam (a doubled one is dropped, a missing
// one is put in).
std::string JoinPath(const std::string& first, const std::string& second);
// The same with "\".
std::string JoinPathWindows(const std::string& first, const std::string& second);

// The name alone for an empty extension, else name "." extension.
std::string AppendPathExtension(const std::string& name, const std::string& extension);
// The text after the last "." when no "/" follows it; empty otherwise.
std::string GetPathExtension(const std::string& path);
// The path up to its last "." when that "." follows the last "/"; else the whole path.
std::string RemovePathExtension(const std::string& path);

// The text after the last "/" (the whole path when it has none).
const char* GetPathLastComponent(const char* path);
std::string GetPathLastComponent(const std::string& path);
// The character after the last "/" among the first length characters (no copy); the text
// itself when there is none.
const char* AfterLastSlash(const char* text, size_t length);
// Appends "/" and the name to a non-empty path; a path that is empty becomes the name.
void AppendPathComponent(std::string& path, const std::string& name);

// The path without its last component: a/b/c gives a/b, a/b/ gives a, /a gives "/", a and ""
// give "". The separators are "/" or, with the second form, both "/" and "\".
std::string DeleteLastPathNameComponent(const std::string& path);
std::string DeleteLastPathNameComponent(const std::string& path, const char* separators);

// Drops one leading "/" unless the path is "/" or starts with "//".
std::string RemoveLeadingSlash(const std::string& path);
// Whether path lies in directory (A-Z folded to a-z); a directory equals itself.
bool IsUnderPath(const std::string& path, const std::string& directory);
// Skips the prefix (at the start only, or its first occurrence anywhere) and every "/" and
// "\" after it; returns a pointer into the text (the text itself when the prefix is missing).
const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool atStart);
// The path without drive letter, "//?/" and "//./" device prefixes or "//server/share".
std::string StripPathVolume(const std::string& path);
// Resolves "." and "..", drops the volume and doubled separators. With relative set the
// result has no leading "/" and a leading ".." is dropped.
std::string NormalizePath(const std::string& path, bool relative);
// The non-empty pieces between separators.
std::vector<std::string> SplitStringByChar(const char* text, size_t length, char separator);

// Creates the directory and any missing parents (with the permission `mode`, less the umask);
// true when the directory exists afterwards.
bool CreateDirectoryRecursive(const std::string& path, unsigned mode = 0755);
// Whether a directory exists at the path.
bool DirectoryExists(const std::string& path);
