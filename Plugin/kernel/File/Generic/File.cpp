#include "Plugin/kernel/File/Generic/File.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace
{
const char kUnknownMode[] = "Unknown file open mode.";

// Permission of files created by Write and ReadWrite: read and write for the user alone, as the
// host's preferences are (what the library writes is the user's: packages, settings, caches).
constexpr mode_t kCreatePermission = S_IRUSR | S_IWUSR;

struct SchemeEntry
{
    const char* scheme; // without the ':'
    FileLocation location;
};

const SchemeEntry kSchemes[] = {
    {"program_data", FileLocation::Data}, {"data", FileLocation::Data},   {"cache", FileLocation::Cache},
    {"assets", FileLocation::Assets},     {"res", FileLocation::Assets},  {"sdcard", FileLocation::SdCard},
    {"media", FileLocation::Media},       {"cloud", FileLocation::Cloud},
};

// Cuts a scheme off the path: the text before the first ':' when that ':' is at index 2 or
// later (a drive letter stays part of the path). A known scheme replaces the location; an
// unknown one is dropped all the same.
nb::string SplitScheme(const nb::string& path, FileLocation& location)
{
    const size_t colon = path.find(':');
    if (colon == nb::string::npos || colon < 2)
        return path;
    for (const SchemeEntry& entry : kSchemes)
    {
        if (path.compare(0, colon, entry.scheme) == 0)
        {
            location = entry.location;
            break;
        }
    }
    return path.substr(colon + 1);
}

bool IsRegularFile(const char* path)
{
    struct stat status
    {
    };
    return stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

// A position or length from the C runtime as the 32-bit value of the interface; failures
// (negative results) read as 0.
uint32_t ToUnsigned(int64_t value)
{
    return value < 0 ? 0u : static_cast<uint32_t>(value);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// FileBufferedStdC

FileBufferedStdC::~FileBufferedStdC()
{
    Close();
}

bool FileBufferedStdC::Initialize(const char* path, FileMode mode)
{
    const char* modeText = nullptr;
    switch (mode)
    {
    case FileMode::Read:
        modeText = "rb";
        break;
    case FileMode::Write:
        modeText = "wb";
        break;
    case FileMode::ReadWrite:
        modeText = "ab+";
        break;
    case FileMode::Append:
        modeText = "ab";
        break;
    }
    if (modeText == nullptr)
    {
        LogError(__FILE__, __LINE__, "nbprv::FileBufferedStdC::Initialize", 0, kUnknownMode);
        return false;
    }
    if (path == nullptr)
        return false;
    Close();
    if (mode == FileMode::Read && !IsRegularFile(path))
        return false;
    // Created with the same private permission as the unbuffered files.
    int flags = O_RDONLY;
    if (mode == FileMode::Write)
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode == FileMode::ReadWrite)
        flags = O_RDWR | O_CREAT | O_APPEND;
    else if (mode == FileMode::Append)
        flags = O_WRONLY | O_CREAT | O_APPEND;
    const int descriptor = open(path, flags | O_CLOEXEC, kCreatePermission);
    if (descriptor == -1)
        return false;
    m_File = fdopen(descriptor, modeText);
    if (m_File == nullptr)
    {
        close(descriptor);
        return false;
    }
    if (mode == FileMode::ReadWrite)
        std::fseek(m_File, 0, SEEK_SET);
    return true;
}

void FileBufferedStdC::Close()
{
    if (m_File != nullptr)
    {
        std::fclose(m_File);
        m_File = nullptr;
    }
}

bool FileBufferedStdC::SetLength(uint32_t)
{
    return false;
}

uint32_t FileBufferedStdC::GetLength()
{
    if (m_File == nullptr)
        return 0;
    const long position = std::ftell(m_File);
    std::fseek(m_File, 0, SEEK_END);
    const long end = std::ftell(m_File);
    if (position >= 0)
        std::fseek(m_File, position, SEEK_SET);
    return ToUnsigned(end);
}

bool FileBufferedStdC::IsEOF()
{
    return m_File != nullptr && std::feof(m_File) != 0;
}

bool FileBufferedStdC::Seek(int32_t offset, int32_t origin)
{
    return m_File != nullptr && std::fseek(m_File, offset, origin) == 0;
}

uint32_t FileBufferedStdC::Tell()
{
    return m_File == nullptr ? 0u : ToUnsigned(std::ftell(m_File));
}

int32_t FileBufferedStdC::ReadByte()
{
    if (m_File == nullptr)
        return -1;
    const int value = std::fgetc(m_File);
    return value == EOF ? -1 : value;
}

int32_t FileBufferedStdC::WriteByte(int32_t value)
{
    if (m_File == nullptr)
        return -1;
    const int written = std::fputc(value, m_File);
    return written == EOF ? -1 : written;
}

uint32_t FileBufferedStdC::Read(void* buffer, uint32_t count)
{
    if (m_File == nullptr || buffer == nullptr || count == 0)
        return 0;
    return static_cast<uint32_t>(std::fread(buffer, 1, count, m_File));
}

uint32_t FileBufferedStdC::Write(const void* buffer, uint32_t count)
{
    if (m_File == nullptr || buffer == nullptr || count == 0)
        return 0;
    return static_cast<uint32_t>(std::fwrite(buffer, 1, count, m_File));
}

// ---------------------------------------------------------------------------------------------
// FileUnbufferedStdC

FileUnbufferedStdC::~FileUnbufferedStdC()
{
    Close();
}

bool FileUnbufferedStdC::Initialize(const char* path, FileMode mode)
{
    int flags = -1;
    switch (mode)
    {
    case FileMode::Read:
        flags = O_RDONLY;
        break;
    case FileMode::Write:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case FileMode::ReadWrite:
        flags = O_RDWR | O_CREAT;
        break;
    case FileMode::Append:
        flags = O_WRONLY | O_APPEND;
        break;
    }
    if (flags == -1)
    {
        LogError(__FILE__, __LINE__, "nbprv::FileUnbufferedStdC::Initialize", 0, kUnknownMode);
        return false;
    }
    if (path == nullptr)
        return false;
    Close();
    const bool creates = mode == FileMode::Write || mode == FileMode::ReadWrite;
    int descriptor = creates ? open(path, flags, kCreatePermission) : open(path, flags);
    if (descriptor == -1)
        return false;
    // A folder can be opened read-only here, but it is not a file: refuse it as the other
    // modes (and the buffered back end) do.
    struct stat status
    {
    };
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode))
    {
        close(descriptor);
        return false;
    }
    m_Descriptor = descriptor;
    return true;
}

void FileUnbufferedStdC::Close()
{
    if (m_Descriptor != -1)
    {
        close(m_Descriptor);
        m_Descriptor = -1;
    }
}

bool FileUnbufferedStdC::SetLength(uint32_t)
{
    return false;
}

uint32_t FileUnbufferedStdC::GetLength()
{
    if (m_Descriptor == -1)
        return 0;
    off_t current = lseek(m_Descriptor, 0, SEEK_CUR);
    if (current < 0)
        current = 0;
    const off_t end = lseek(m_Descriptor, 0, SEEK_END);
    if (end <= 0)
        return 0; // the position stays at the end (0 for an empty file)
    lseek(m_Descriptor, current, SEEK_SET);
    return static_cast<uint32_t>(end);
}

bool FileUnbufferedStdC::IsEOF()
{
    if (m_Descriptor == -1)
        return false;
    const off_t current = lseek(m_Descriptor, 0, SEEK_CUR);
    struct stat status
    {
    };
    if (current < 0 || fstat(m_Descriptor, &status) != 0)
        return false;
    return current >= status.st_size;
}

bool FileUnbufferedStdC::Seek(int32_t offset, int32_t origin)
{
    return m_Descriptor != -1 && lseek(m_Descriptor, offset, origin) != -1;
}

uint32_t FileUnbufferedStdC::Tell()
{
    return m_Descriptor == -1 ? 0u : ToUnsigned(lseek(m_Descriptor, 0, SEEK_CUR));
}

int32_t FileUnbufferedStdC::ReadByte()
{
    if (m_Descriptor == -1)
        return -1;
    unsigned char value = 0;
    return read(m_Descriptor, &value, 1) == 1 ? static_cast<int32_t>(value) : -1;
}

int32_t FileUnbufferedStdC::WriteByte(int32_t value)
{
    if (m_Descriptor == -1)
        return -1;
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    return write(m_Descriptor, &byte, 1) == 1 ? value : -1;
}

uint32_t FileUnbufferedStdC::Read(void* buffer, uint32_t count)
{
    if (m_Descriptor == -1 || buffer == nullptr || count == 0)
        return 0;
    const ssize_t done = read(m_Descriptor, buffer, count);
    return done < 0 ? 0u : static_cast<uint32_t>(done);
}

uint32_t FileUnbufferedStdC::Write(const void* buffer, uint32_t count)
{
    if (m_Descriptor == -1 || buffer == nullptr || count == 0)
        return 0;
    const ssize_t done = write(m_Descriptor, buffer, count);
    return done < 0 ? 0u : static_cast<uint32_t>(done);
}

// ---------------------------------------------------------------------------------------------
// File

File::File(const char* path, FileMode mode, FileLocation location, FileImplementation implementation)
    : m_Mode(mode), m_Implementation(implementation), m_Location(location)
{
    Open(path, mode, location, implementation);
}

bool File::Open(const char* path, FileMode mode, FileLocation location, FileImplementation implementation)
{
    if (path == nullptr || path[0] == '\0')
        return false;

    const nb::string rest = SplitScheme(path, location);
    if (location == FileLocation::Assets)
        location = FileLocation::Application;

    nb::string base;
    if (location == FileLocation::Cache)
        base = Internal::GetCacheFolder();
    else if (location == FileLocation::Data)
        base = Internal::GetDataFolder();
    else
        base = Util::ToString(Internal::GetExecutableFolder());
    nb::string resolved;
    // A ".." that climbs above the root leaves no path to open.
    if (!Internal::CombinePath(resolved, base, rest))
        return false;

    if (implementation == FileImplementation::Default)
        implementation = FileImplementation::Buffered;
    std::shared_ptr<FileInterface> backEnd;
    if (implementation == FileImplementation::Buffered)
    {
        auto buffered = std::make_shared<FileBufferedStdC>();
        if (!buffered->Initialize(resolved.c_str(), mode))
            return false;
        backEnd = std::move(buffered);
    }
    else
    {
        auto unbuffered = std::make_shared<FileUnbufferedStdC>();
        if (!unbuffered->Initialize(resolved.c_str(), mode))
            return false;
        backEnd = std::move(unbuffered);
    }

    m_BackEnd = std::move(backEnd);
    m_Mode = mode;
    m_Implementation = implementation;
    m_Location = location;
    return true;
}

void File::Close()
{
    if (m_BackEnd)
        m_BackEnd->Close();
}

uint32_t File::Read(void* buffer, uint32_t count)
{
    return m_BackEnd ? m_BackEnd->Read(buffer, count) : 0u;
}

uint32_t File::Write(const void* buffer, uint32_t count)
{
    return m_BackEnd ? m_BackEnd->Write(buffer, count) : 0u;
}

int32_t File::ReadByte()
{
    return m_BackEnd ? m_BackEnd->ReadByte() : -1;
}

int32_t File::WriteByte(int32_t value)
{
    return m_BackEnd ? m_BackEnd->WriteByte(value) : -1;
}

bool File::Seek(int32_t offset, int32_t origin)
{
    return m_BackEnd && m_BackEnd->Seek(offset, origin);
}

uint32_t File::Tell()
{
    return m_BackEnd ? m_BackEnd->Tell() : 0u;
}

uint32_t File::GetLength()
{
    return m_BackEnd ? m_BackEnd->GetLength() : 0u;
}

bool File::SetLength(uint32_t length)
{
    return m_BackEnd && m_BackEnd->SetLength(length);
}

bool File::IsEOF()
{
    return m_BackEnd && m_BackEnd->IsEOF();
}

bool File::Exists(const char* path, FileLocation location)
{
    const File file(path, FileMode::Read, location, FileImplementation::Default);
    return file.IsOpen();
}

// ---------------------------------------------------------------------------------------------
// Platform helpers

namespace Internal
{
namespace
{
// Fills the buffer from the system's random source; false when no source answers.
bool DrawRandomBytes(uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t got = getrandom(buffer + done, size - done, 0);
        if (got > 0)
            done += static_cast<size_t>(got);
        else if (got < 0 && errno != EINTR)
            break;
    }
    if (done == size)
        return true;

    const int device = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (device == -1)
        return false;
    done = 0;
    while (done < size)
    {
        const ssize_t got = read(device, buffer + done, size - done);
        if (got > 0)
            done += static_cast<size_t>(got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(device);
    return done == size;
}

// Last resort when no random source answers: a 64-bit mixer over the clock, the process id and
// a counter, so that a GUID is still returned and two draws differ.
void DrawFallbackBytes(uint8_t* buffer, size_t size)
{
    static uint64_t counter = 0;
    uint64_t state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (static_cast<uint64_t>(getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull) ^
                     static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    for (size_t i = 0; i < size; i += 8)
    {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        std::memcpy(buffer + i, &z, size - i < 8 ? size - i : 8);
    }
}

bool IsAllBits(const uint8_t* bytes, size_t size, uint8_t value)
{
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != value)
            return false;
    }
    return true;
}
} // namespace

nb::wstring ToNativePath(const nb::string& path)
{
    return Util::ToWideString(path);
}

nb::string FromNativePath(const nb::wstring& path)
{
    return Util::ToString(path);
}

nb::string GetDataFolderShorthand()
{
    return GetDataFolder();
}

nb::string GetDataFolderShorthand(bool)
{
    // The folder query takes no flag: both shorthands answer the same folder.
    return GetDataFolder();
}

Guid NewGuid()
{
    uint8_t bytes[sizeof(Guid)];
    do
    {
        if (!DrawRandomBytes(bytes, sizeof(bytes)))
        {
            LogError(__FILE__, __LINE__, "nbprv::Internal::NewGuid", 0,
                     "No random source answered; the GUID is drawn from the clock.");
            DrawFallbackBytes(bytes, sizeof(bytes));
        }
        // Version 4 (random) and the standard variant, as system GUID generators make them.
        bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
        bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    } while (IsAllBits(bytes, sizeof(bytes), 0x00) || IsAllBits(bytes, sizeof(bytes), 0xFF));

    Guid guid{};
    std::memcpy(&guid, bytes, sizeof(guid));
    return guid;
}
} // namespace Internal
} // namespace nbprv
