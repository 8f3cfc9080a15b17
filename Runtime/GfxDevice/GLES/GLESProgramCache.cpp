/*
 * Keeps linked GL programs on disk so that a later run can load them instead of compiling. The
 * folder string is the shared state: PrepareGLESProgramCacheFolder has to fill it first, since
 * loading and storing both give up while it is empty. The stage texts are hashed into a path,
 * LoadGLESProgramBinary tries that path, and after a miss StoreGLESProgramBinary can write the
 * program linked from source to the same path.
 */
#include "Runtime/GfxDevice/GLES/GLESProgramCache.h"

#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/FoundationHash/MD5.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/Serialization/Files/FileSystem.h"

#include <cstring>
#include <vector>

#define GLES_FN(name, type) api.Entries().As<type>(kGLEntry_##name)

namespace
{
std::string& ProgramCacheFolder()
{
    static std::string folder;
    return folder;
}

void DeleteCachedProgramObject(GLESApi& api, GLuint program)
{
    int name = int(program);
    api.DeleteProgram(name);
}
} // namespace

bool PrepareGLESProgramCacheFolder()
{
    std::string& folder = ProgramCacheFolder();
    // The path is built only while the string is empty, so a call that found no base folder leaves
    // it empty and the next call tries again.
    if (folder.empty())
    {
        // Without a temporary cache folder there is no cache: an empty base would put the
        // files at the root of the file system.
        const std::string base = GetTemporaryCachePath();
        if (base.empty())
            return false;
        folder = base + "/ZelvaShaderCache/";
    }
    if (DirectoryExists(folder.c_str()))
        return true;
    // When creation fails the path stays set, so later loads and stores still get past their
    // empty-folder checks.
    return CreateDirectoryIfMissing(folder.c_str());
}

const std::string& GetGLESProgramCacheFolder()
{
    return ProgramCacheFolder();
}

void SetGLESProgramCacheFolderForTests(const std::string& folder)
{
    ProgramCacheFolder() = folder;
    if (!folder.empty() && folder.back() != '/')
        ProgramCacheFolder() += '/';
}

std::string GetGLESProgramCachePath(const std::string& vertex, const std::string& fragment,
                                    const std::string& geometry, const std::string& hull,
                                    const std::string& domain)
{
    MD5Context context;
    MD5Init(&context);
    const std::string* const texts[] = {&vertex, &fragment, &geometry, &hull, &domain};
    for (const std::string* text : texts)
        MD5Update(&context, text->data(), ptrdiff_t(text->size()));
    // The texts alone would let stage boundaries move unnoticed ("ab" + "c" against "a" + "bc",
    // or the same block as geometry or as hull stage) and load another program's binary; the
    // five lengths (32-bit little-endian) after them tell such sets apart.
    for (const std::string* text : texts)
    {
        const uint32_t length = uint32_t(text->size());
        // Shifting fixes the byte order whatever the host: a length of 300 is hashed as 2C 01 00
        // 00.
        const uint8_t bytes[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                  uint8_t(length >> 24)};
        MD5Update(&context, bytes, 4);
    }
    uint8_t digest[16];
    MD5Final(&context, digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string path = ProgramCacheFolder();
    for (uint8_t byte : digest)
    {
        // High half first, so the byte 0x3F adds "3f" and 16 bytes give 32 digits.
        path += kDigits[byte >> 4];
        path += kDigits[byte & 15];
    }
    return path;
}

uint32_t LoadGLESProgramBinary(GLESApi& api, const std::string& path, const GLESAttributeBinder& binder)
{
    if (ProgramCacheFolder().empty() || !FileExists(path.c_str()))
        return 0;
    // The lower bound keeps size - 4 from wrapping and the upper one keeps it within GLsizei; a
    // file of exactly 4 bytes passes with an empty binary.
    const uint64_t size = GetFileLength(path.c_str());
    // Files of a size no driver's binary has are misses like short ones.
    if (size < 4 || size > (uint64_t(1) << 31))
        return 0;
    std::vector<uint8_t> bytes(size_t(size), 0);
    if (!ReadFromFile(path.c_str(), bytes.data(), 0, size))
        return 0;
    auto create = GLES_FN(glCreateProgram, PFNGLCREATEPROGRAMPROC);
    auto load = GLES_FN(glProgramBinary, PFNGLPROGRAMBINARYPROC);
    if (create == nullptr || load == nullptr)
        return 0;
    const GLuint program = create();
    if (program == 0)
        return 0;
    // An empty binder is skipped; a failing one costs the new program, which must be deleted here
    // because the caller only sees 0.
    if (binder && !binder(program))
    {
        DeleteCachedProgramObject(api, program);
        return 0;
    }
    uint32_t format = 0;
    std::memcpy(&format, bytes.data(), 4);
    load(program, format, bytes.data() + 4, GLsizei(size - 4));
    // glProgramBinary returns nothing, so the link status is the only verdict. Starting from 0
    // makes a missing glGetProgramiv count as a rejection.
    GLint linked = 0;
    if (auto get = GLES_FN(glGetProgramiv, PFNGLGETPROGRAMIVPROC))
        get(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        DeleteCachedProgramObject(api, program);
        return 0;
    }
    return program;
}

bool StoreGLESProgramBinary(GLESApi& api, const std::string& path, uint32_t program)
{
    if (ProgramCacheFolder().empty())
        return false;
    // Stays 0 when the query entry is missing, which the length check below turns into a failure.
    GLint length = 0;
    if (auto get = GLES_FN(glGetProgramiv, PFNGLGETPROGRAMIVPROC))
        get(program, GL_PROGRAM_BINARY_LENGTH, &length);
    auto read = GLES_FN(glGetProgramBinary, PFNGLGETPROGRAMBINARYPROC);
    if (length <= 0 || read == nullptr)
        return false;
    // Four extra bytes in front hold the format, which is known only after the read.
    std::vector<uint8_t> bytes(size_t(length) + 4, 0);
    GLenum format = 0;
    GLsizei written = 0;
    read(program, length, &written, &format, bytes.data() + 4);
    if (written <= 0 || written > length)
        return false;
    const uint32_t format32 = format;
    std::memcpy(bytes.data(), &format32, 4);
    // The size comes from what GL wrote, not from the buffer: with length 1000 and written 900,
    // 904 bytes go to the file.
    return WriteBytesToFile(bytes.data(), uint64_t(written) + 4, path.c_str());
}

#undef GLES_FN
