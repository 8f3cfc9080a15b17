#pragma once
// The version resource of a Windows executable or library file (PE format): the numeric file
// and product versions of its fixed version record and three of its texts. The resource is
// found and read by our own parser; a file of another format (every ELF module of a Linux
// process) has none and is not valid. Loading a file that does not start as a PE image
// reads its first bytes into a local buffer only and takes no heap memory, so the crash
// report can ask about every loaded module.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class FileVersionInfo
{
public:
    // Major, minor, build, revision.
    using Version = std::array<std::uint16_t, 4>;
    static constexpr std::size_t kMaxTextLength = 1039;

    FileVersionInfo();

    // Resets every field, then reads the file's version resource (UTF-16 path, at most
    // kMaxTextLength characters kept).
    FileVersionInfo& Load(const char16_t* path);
    // The same for a UTF-8 path.
    FileVersionInfo& LoadUtf8(const char* path);
    // The same over a whole file's bytes in memory.
    FileVersionInfo& LoadFromImage(const std::uint8_t* bytes, std::size_t size);

    bool IsValid() const { return m_Valid; }
    const char16_t* GetFileName() const { return m_FileName; }
    Version GetFileVersion() const { return m_FileVersion; }
    Version GetProductVersion() const { return m_ProductVersion; }
    // The buffer is zero-filled first; false without a buffer or when not valid; otherwise
    // at most bufferSize - 2 bytes of the text (never a UTF-8 character cut in two) and a
    // terminating zero.
    bool GetCompanyName(char* buffer, std::size_t bufferSize) const;
    bool GetProductName(char* buffer, std::size_t bufferSize) const;
    bool GetFileDescription(char* buffer, std::size_t bufferSize) const;

    // The version resource in a PE image: true with its place in the image when there is
    // one. Every offset, count and size is checked against the image; the directory walk
    // goes three levels deep (type, name, language) and no further.
    static bool FindVersionResource(const std::uint8_t* image, std::size_t size, std::size_t& offset,
                                    std::size_t& length);
    // The value of a path in a version resource ("\" the fixed version record,
    // "\VarFileInfo\Translation", "\StringFileInfo\040904b0\CompanyName"; keys compare
    // without case). Text values come as UTF-16 units without their terminator.
    static bool QueryVersionValue(const std::uint8_t* block, std::size_t size, const char* path,
                                  const std::uint8_t*& value, std::size_t& valueLength, bool& isText);

private:
    void Reset();
    void ReadBlock();
    bool CopyText(const char* text, char* buffer, std::size_t bufferSize) const;

    char16_t m_FileName[kMaxTextLength + 1];
    // The resource with one zero byte after it; empty when none was read.
    std::vector<std::uint8_t> m_Block;
    Version m_FileVersion;
    Version m_ProductVersion;
    char m_CompanyName[kMaxTextLength + 1];
    char m_ProductName[kMaxTextLength + 1];
    char m_FileDescription[kMaxTextLength + 1];
    bool m_Valid;
};
