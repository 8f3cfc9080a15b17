#pragma once
// The local file system's view of where the program lives.

#include <string>

class LocalFileSystem
{
public:
    // Full path of the running executable (UTF-8, "/" separators), resolved once and
    // cached; empty when the system cannot tell.
    static std::string GetApplicationPath();
    // The application path up to its last "/" ("/" when only the root remains, empty
    // when there is no separator).
    static std::string GetApplicationFolder();
};
