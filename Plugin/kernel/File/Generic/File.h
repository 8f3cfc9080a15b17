#pragma once
// File handles of the kernel. A path may begin with a scheme ("cache:", "data:", ...) that picks
// the kernel folder it is resolved against; the file is then reached through one of two back
// ends of FileInterface: FileBufferedStdC over C stdio streams or FileUnbufferedStdC over file
// descriptors. File is a copyable value; copies share the open back end.
//
// Also here: the conversions between UTF-8 paths and wide (UTF-16) paths, the data-folder
// shorthands and the generator of new GUIDs.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
enum class FileMode : int
{
    Read = 0,      // the path must name an existing regular file
    Write = 1,     // created or truncated
    ReadWrite = 2, // created when missing, contents kept
    Append = 3,    // writes go to the end
};

// The folder a relative path is resolved against.
enum class FileLocation : int
{
    Application = 0, // folder of the running executable
    Cache = 1,
    Data = 2,
    Assets = 3, // becomes Application when a file is opened
    SdCard = 4, // resolved like Application
    Media = 5,  // resolved like Application
    Cloud = 6,  // resolved like Application
};

enum class FileImplementation : int
{
    Default = 0,    // becomes Buffered when a file is opened
    Buffered = 1,   // FileBufferedStdC
    Unbuffered = 2, // FileUnbufferedStdC; every value other than 0 and 1 selects it
};

// An open file. Lengths and positions are 32-bit; Seek origins are 0 start, 1 current, 2 end.
// Every operation on a closed back end does nothing and returns 0, -1 (ReadByte, WriteByte) or
// false. Counts are never negative.
class FileInterface : private NonCopyable
{
public:
    virtual ~FileInterface() = default;
    virtual void Close() = 0;
    virtual bool SetLength(uint32_t length) = 0;
    virtual uint32_t GetLength() = 0;
    virtual bool IsEOF() = 0;
    virtual bool Seek(int32_t offset, int32_t origin) = 0;
    virtual uint32_t Tell() = 0;
    virtual int32_t ReadByte() = 0;
    virtual int32_t WriteByte(int32_t value) = 0;
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
};

// A C stdio stream.
class FileBufferedStdC : public FileInterface
{
public:
    FileBufferedStdC() = default;
    ~FileBufferedStdC() override;

    // Opens the path ("rb", "wb", "ab+" positioned at the start, "ab"); false on failure.
    bool Initialize(const char* path, FileMode mode);

    void Close() override;
    bool SetLength(uint32_t length) override; // not supported: always false
    uint32_t GetLength() override;
    bool IsEOF() override;
    bool Seek(int32_t offset, int32_t origin) override;
    uint32_t Tell() override;
    int32_t ReadByte() override;
    int32_t WriteByte(int32_t value) override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;

private:
    std::FILE* m_File = nullptr;
};

// A file descriptor, without buffering.
class FileUnbufferedStdC : public FileInterface
{
public:
    FileUnbufferedStdC() = default;
    ~FileUnbufferedStdC() override;

    // Opens the path; Append does not create a missing file. False on failure.
    bool Initialize(const char* path, FileMode mode);

    void Close() override;
    bool SetLength(uint32_t length) override; // not supported: always false
    uint32_t GetLength() override;
    bool IsEOF() override;
    bool Seek(int32_t offset, int32_t origin) override;
    uint32_t Tell() override;
    int32_t ReadByte() override;
    int32_t WriteByte(int32_t value) override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void* buffer, uint32_t count) override;

private:
    int m_Descriptor = -1;
};

// A file handle: the shared back end and the mode, implementation and location it was opened
// with. Without a back end every operation does nothing.
class File
{
public:
    File() = default;
    // Stores the three values, then opens the file (see Open).
    File(const char* path, FileMode mode, FileLocation location = FileLocation::Application,
         FileImplementation implementation = FileImplementation::Default);

    // Resolves the path (scheme, then location) and opens it with a new back end. On failure the
    // File keeps what it had and false is returned.
    bool Open(const char* path, FileMode mode, FileLocation location = FileLocation::Application,
              FileImplementation implementation = FileImplementation::Default);
    bool IsOpen() const { return static_cast<bool>(m_BackEnd); }

    void Close();
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t count);
    int32_t ReadByte();
    int32_t WriteByte(int32_t value);
    bool Seek(int32_t offset, int32_t origin);
    uint32_t Tell();
    uint32_t GetLength();
    bool SetLength(uint32_t length);
    bool IsEOF();

    FileMode GetMode() const { return m_Mode; }
    FileImplementation GetImplementation() const { return m_Implementation; }
    FileLocation GetLocation() const { return m_Location; }
    const std::shared_ptr<FileInterface>& GetBackEnd() const { return m_BackEnd; }

    // Whether the path can be opened for reading (a regular file; folders answer false).
    static bool Exists(const char* path, FileLocation location = FileLocation::Application);

private:
    std::shared_ptr<FileInterface> m_BackEnd;
    FileMode m_Mode = FileMode::Read;
    FileImplementation m_Implementation = FileImplementation::Default;
    FileLocation m_Location = FileLocation::Application;
};

namespace Internal
{
// A GUID: a 32-bit, two 16-bit fields and 8 bytes, 16 bytes in memory.
struct Guid
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(Guid) == 16, "a GUID is 16 bytes");

// UTF-8 path to the wide path (UTF-16); the text is otherwise unchanged.
nb::wstring ToNativePath(const nb::string& path);
// Wide path (UTF-16) to the UTF-8 path; the text is otherwise unchanged.
nb::string FromNativePath(const nb::wstring& path);
// The kernel's data folder (GetDataFolder).
nb::string GetDataFolderShorthand();
// The same folder: the flag is passed on to a query that ignores it.
nb::string GetDataFolderShorthand(bool flag);
// A new random GUID (version 4); never all zero or all one bits.
Guid NewGuid();
} // namespace Internal
} // namespace nbprv
