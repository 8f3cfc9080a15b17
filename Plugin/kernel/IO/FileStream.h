#pragma once
// A seekable stream over a file handle. The stream's name is the path exactly as it was given,
// scheme prefix included.
#include <memory>

#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/IO/Stream.h"

namespace nbprv
{
class FileStream : public BaseStream
{
public:
    // Opens the file with File::Open; empty when it cannot be opened.
    static std::shared_ptr<FileStream>
    Create(const char* path, FileMode mode, FileLocation location = FileLocation::Application,
           FileImplementation implementation = FileImplementation::Default);
    static std::shared_ptr<FileStream>
    OpenRead(const char* path, FileLocation location = FileLocation::Application,
             FileImplementation implementation = FileImplementation::Default);
    static std::shared_ptr<FileStream>
    OpenWrite(const char* path, FileLocation location = FileLocation::Application,
              FileImplementation implementation = FileImplementation::Default);
};
} // namespace nbprv
