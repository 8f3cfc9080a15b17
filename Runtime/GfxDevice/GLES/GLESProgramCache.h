#pragma once
// The program binary cache of the OpenGL core/ES device: every program linked from source is
// kept as a GL program binary in "<temporary cache folder>/ZelvaShaderCache/", one file per
// distinct set of stage texts, named by the 32 lowercase hex digits of the MD5 of the texts
// and their lengths.
// A file is the 4-byte little-endian binary format followed by the binary. Every failure
// (folder, open, short file, rejected binary, write) falls back to compiling from source
// silently. Used only on the thread that owns the GL context, and only when program binaries
// are enabled.

#include <cstdint>
#include <functional>
#include <string>

class GLESApi;

// Builds the folder path (once per process) and creates the folder when it does not exist.
// False when there is no temporary cache folder (the cache stays off) or the folder could not
// be created; binaries stay enabled either way.
bool PrepareGLESProgramCacheFolder();
// The folder with its trailing '/' (empty before PrepareGLESProgramCacheFolder).
const std::string& GetGLESProgramCacheFolder();
// For tests: sets the folder (a trailing '/' is added when missing).
void SetGLESProgramCacheFolderForTests(const std::string& folder);

// The file path for the trimmed, unpatched stage texts.
std::string GetGLESProgramCachePath(const std::string& vertex, const std::string& fragment,
                                    const std::string& geometry, const std::string& hull,
                                    const std::string& domain);

// Binds the attribute locations into a new program before the binary is loaded; false fails
// the load.
using GLESAttributeBinder = std::function<bool(uint32_t program)>;

// A linked program loaded from the file, or 0 (missing, shorter than 4 bytes, binder failure
// or binary rejected by GL; the program made for it is deleted again).
uint32_t LoadGLESProgramBinary(GLESApi& api, const std::string& path, const GLESAttributeBinder& binder);
// Writes the binary of the linked `program` to `path` (truncating); false when it could not.
bool StoreGLESProgramBinary(GLESApi& api, const std::string& path, uint32_t program);
