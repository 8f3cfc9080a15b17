// Our own reader of PE version resources: the image's resource directory, then the
// version block's tree of keyed nodes.

#include "Runtime/PlayerShell/Platform/FileVersionInfo.h"

#include "Runtime/Foundation/Strings/UnicodeConversion.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Files larger than this are not read for their version.
constexpr std::size_t kMaxVersionImageSize = std::size_t(512) << 20;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;
constexpr std::uint32_t kResourceTypeVersion = 16;

// Builds the value from single bytes, low byte first, so the address need not be aligned and the
// host's byte order does not matter. The caller must have checked that the bytes exist.
std::uint16_t PeRead16(const std::uint8_t* at)
{
    return std::uint16_t(at[0] | at[1] << 8);
}

std::uint32_t PeRead32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// A view that maps addresses of the loaded image to places in the file. It does not own the image,
// and it relies on its maker having checked that count headers of 40 bytes fit from table on.
struct PeSections
{
    const std::uint8_t* image;
    std::size_t size;
    std::size_t table;
    unsigned count;

    // The file offset of a relative virtual address and the bytes of the section's file
    // data from there on (within the file).
    bool ToOffset(std::uint32_t rva, std::size_t& offset, std::size_t& available) const
    {
        for (unsigned i = 0; i < count; ++i)
        {
            const std::uint8_t* section = image + table + 40 * std::size_t(i);
            const std::uint32_t virtualAddress = PeRead32(section + 12);
            const std::uint32_t rawSize = PeRead32(section + 16);
            const std::uint32_t rawOffset = PeRead32(section + 20);
            // The first test keeps the subtraction from wrapping. With virtualAddress 0x3000,
            // rawSize 0x200 and rawOffset 0x1000, rva 0x3010 gives offset 0x1010 with 0x1F0 bytes
            // available, if the file is long enough.
            if (rva < virtualAddress || rva - virtualAddress >= rawSize)
                continue;
            const std::size_t at = std::size_t(rawOffset) + (rva - virtualAddress);
            if (at >= size)
                return false;
            offset = at;
            // The smaller of what is left of the file and of the section, so a section that claims
            // more than the file holds is cut.
            available = std::min<std::size_t>(size - at, rawSize - (rva - virtualAddress));
            return true;
        }
        return false;
    }
};

// One entry of a resource directory (offsets within the resource data): the first entry
// matching the wanted id (any when wantedId < 0) whose kind (sub-directory or data) is the
// one asked for.
bool PeFindResourceEntry(const std::uint8_t* resources, std::size_t available, std::uint32_t directory,
                         long wantedId, bool wantSubdirectory, std::uint32_t& target)
{
    // Written as a subtraction after the range test so that a huge directory offset cannot
    // overflow.
    if (directory > available || available - directory < 16)
        return false;
    const std::uint8_t* header = resources + directory;
    // A directory header counts its named entries and its numbered entries separately; they follow
    // it as one array. The sum is then limited to the 8-byte entries that fit in the data.
    std::size_t count = std::size_t(PeRead16(header + 12)) + PeRead16(header + 14);
    count = std::min(count, (available - directory - 16) / 8);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint8_t* entry = header + 16 + 8 * i;
        const std::uint32_t name = PeRead32(entry);
        const std::uint32_t data = PeRead32(entry + 4);
        // A set high bit in the first field marks a named entry, which can never match a numeric
        // id.
        if (wantedId >= 0 && ((name & 0x80000000u) != 0 || name != std::uint32_t(wantedId)))
            continue;
        if (((data & 0x80000000u) != 0) != wantSubdirectory)
            continue;
        // The high bit is just the sub-directory flag. The remaining offset is not checked here;
        // whoever uses target must do that.
        target = data & 0x7FFFFFFFu;
        return true;
    }
    return false;
}

// One node of a version block: its extent, key (UTF-16) and value.
struct VersionNode
{
    // All positions are byte offsets from the start of the block, and end is exclusive.
    std::size_t end = 0;
    std::size_t key = 0;
    std::size_t keyUnits = 0;
    std::size_t value = 0;
    std::size_t valueLength = 0; // bytes
    bool isText = false;
    // Offset of the first child, or end when nothing follows the value.
    std::size_t children = 0;
};

// Rounds up to a multiple of four: 38 becomes 40 and 40 stays. Padding counts from the start of
// the block, not from a memory address.
std::size_t VersionAlignTo4(std::size_t at)
{
    return (at + 3) & ~std::size_t(3);
}

// Reads a header of three 16-bit fields (length, value length, type), then the key and the value.
// For a node at 0 with key "abc", the key starts at 6, its terminator is at 12 and the value
// starts at 16, the next multiple of four after 14.
bool ParseVersionNode(const std::uint8_t* block, std::size_t at, std::size_t limit, VersionNode& node)
{
    if (at > limit || limit - at < 6)
        return false;
    const std::size_t length = PeRead16(block + at);
    // A length below the header size, such as zero padding, is refused. This also guarantees that
    // a walk over siblings moves forward.
    if (length < 6 || length > limit - at)
        return false;
    node.end = at + length;
    node.isText = PeRead16(block + at + 4) == 1;
    node.key = at + 6;
    std::size_t unit = node.key;
    while (unit + 2 <= node.end && PeRead16(block + unit) != 0)
        unit += 2;
    if (unit + 2 > node.end)
        return false; // a key without its terminator
    node.keyUnits = (unit - node.key) / 2;
    // Rounding up can pass the end of a node that has no value; the limit keeps the subtraction
    // below from wrapping.
    node.value = std::min(VersionAlignTo4(unit + 2), node.end);
    // Text nodes declare their value length in UTF-16 units, the others in bytes.
    const std::size_t declared = std::size_t(PeRead16(block + at + 2)) * (node.isText ? 2 : 1);
    node.valueLength = std::min(declared, node.end - node.value);
    node.children = std::min(VersionAlignTo4(node.value + node.valueLength), node.end);
    return true;
}

// Only ASCII keys can match. Units from 0x80 up are rejected before tolower, which accepts only
// the unsigned char range.
bool VersionKeyEquals(const std::uint8_t* block, const VersionNode& node, const char* name,
                      std::size_t nameLength)
{
    if (node.keyUnits != nameLength)
        return false;
    for (std::size_t i = 0; i < nameLength; ++i)
    {
        const std::uint16_t unit = PeRead16(block + node.key + 2 * i);
        const char wanted = name[i];
        if (unit >= 0x80 || std::tolower(unit) != std::tolower(static_cast<unsigned char>(wanted)))
            return false;
    }
    return true;
}

// UTF-16 text units into a narrow buffer of kMaxTextLength bytes and a zero.
void StoreVersionText(const std::uint8_t* units, std::size_t length, char* out)
{
    // Stays the result when the conversion fails.
    out[0] = 0;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < length; i += 2)
    {
        const char16_t unit = char16_t(PeRead16(units + i));
        // The declared length may take in the terminator, so the text ends at the first zero unit.
        if (unit == 0)
            break;
        text += unit;
    }
    std::string narrow;
    if (!ConvertUTF16ToUTF8(text.data(), text.size(), narrow))
        return;
    std::size_t keep = std::min(narrow.size(), FileVersionInfo::kMaxTextLength);
    // If the first byte to be dropped continues a character, step back to that character's lead
    // byte and drop it whole.
    while (keep > 0 && keep < narrow.size() && (static_cast<unsigned char>(narrow[keep]) & 0xC0) == 0x80)
        --keep;
    std::memcpy(out, narrow.data(), keep);
    out[keep] = 0;
}
} // namespace

// Follows the chain from DOS header to PE header, optional header, resource directory and data
// entry. offset and length are written only on success.
bool FileVersionInfo::FindVersionResource(const std::uint8_t* image, std::size_t size, std::size_t& offset,
                                          std::size_t& length)
{
    if (image == nullptr || size < 64 || image[0] != 'M' || image[1] != 'Z')
        return false;
    const std::size_t pe = PeRead32(image + 0x3C);
    // The 24 bytes are the signature and the COFF header, so optional below lies within the file
    // and size - optional cannot wrap.
    if (pe > size || size - pe < 24 || std::memcmp(image + pe, "PE\0\0", 4) != 0)
        return false;
    const std::size_t coff = pe + 4;
    const unsigned sectionCount = PeRead16(image + coff + 2);
    const std::size_t optionalSize = PeRead16(image + coff + 16);
    const std::size_t optional = coff + 20;
    if (optionalSize < 2 || optionalSize > size - optional)
        return false;
    // The two optional header layouts differ in where the directory count and the directory table
    // lie.
    std::size_t countAt;
    std::size_t directoriesAt;
    switch (PeRead16(image + optional))
    {
    case 0x10B:
        countAt = 92, directoriesAt = 96;
        break; // 32-bit image
    case 0x20B:
        countAt = 108, directoriesAt = 112;
        break; // 64-bit image
    default:
        return false;
    }
    // The resource directory is the third 8-byte entry, so three must be both present and
    // declared. In a 32-bit image that needs 96 + 24 = 120 bytes of optional header.
    if (directoriesAt + 3 * 8 > optionalSize || PeRead32(image + optional + countAt) < 3)
        return false;
    const std::uint32_t resourceRva = PeRead32(image + optional + directoriesAt + 16);
    const std::size_t table = optional + optionalSize;
    // Dividing the space left by the header size checks the section table without a product that
    // could overflow.
    if (resourceRva == 0 || table > size || (size - table) / 40 < sectionCount)
        return false;
    const PeSections sections{image, size, table, sectionCount};
    std::size_t resourcesAt;
    std::size_t available;
    if (!sections.ToOffset(resourceRva, resourcesAt, available))
        return false;
    const std::uint8_t* resources = image + resourcesAt;
    std::uint32_t names;
    std::uint32_t languages;
    std::uint32_t entry;
    // The type must be the version type; below it the first name and the first language are taken,
    // whatever their ids.
    if (!PeFindResourceEntry(resources, available, 0, kResourceTypeVersion, true, names) ||
        !PeFindResourceEntry(resources, available, names, -1, true, languages) ||
        !PeFindResourceEntry(resources, available, languages, -1, false, entry))
        return false;
    if (entry > available || available - entry < 16)
        return false;
    // Unlike the directory offsets, which count from the resource data, this is an image address
    // and must go through the sections again.
    const std::uint32_t dataRva = PeRead32(resources + entry);
    const std::uint32_t dataSize = PeRead32(resources + entry + 4);
    std::size_t dataAt;
    std::size_t dataAvailable;
    if (dataSize == 0 || !sections.ToOffset(dataRva, dataAt, dataAvailable) || dataSize > dataAvailable)
        return false;
    offset = dataAt;
    length = dataSize;
    return true;
}

// Descends one tree level for each part of the path. value points into block, so it is valid only
// as long as the block is.
bool FileVersionInfo::QueryVersionValue(const std::uint8_t* block, std::size_t size, const char* path,
                                        const std::uint8_t*& value, std::size_t& valueLength, bool& isText)
{
    VersionNode node;
    if (block == nullptr || path == nullptr || !ParseVersionNode(block, 0, size, node))
        return false;
    // Leading backslashes are skipped, so "\" alone leaves an empty path and answers with the root
    // node.
    const char* at = path;
    while (*at == '\\')
        ++at;
    while (*at != 0)
    {
        const char* end = std::strchr(at, '\\');
        const std::size_t nameLength = end == nullptr ? std::strlen(at) : std::size_t(end - at);
        bool found = false;
        // Once found is set, the loop's test stops before parsing again, so child still holds the
        // match.
        VersionNode child;
        // Every child is at least 6 bytes long: the walk ends.
        for (std::size_t c = node.children; !found && ParseVersionNode(block, c, node.end, child);
             c = VersionAlignTo4(child.end))
            found = VersionKeyEquals(block, child, at, nameLength);
        if (!found)
            return false;
        node = child;
        at += nameLength;
        while (*at == '\\')
            ++at;
    }
    value = block + node.value;
    valueLength = node.valueLength;
    isText = node.isText;
    return true;
}

FileVersionInfo::FileVersionInfo()
{
    m_FileName[0] = 0;
    Reset();
}

// Leaves m_FileName alone, since the loaders set it themselves. Running it first means a failed
// load shows nothing of the previous file.
void FileVersionInfo::Reset()
{
    m_Block.clear();
    m_FileVersion = {};
    m_ProductVersion = {};
    m_CompanyName[0] = 0;
    m_ProductName[0] = 0;
    m_FileDescription[0] = 0;
    m_Valid = false;
}

FileVersionInfo& FileVersionInfo::Load(const char16_t* path)
{
    std::size_t units = 0;
    while (path != nullptr && path[units] != 0 && units < kMaxTextLength)
        ++units;
    std::string narrow;
    if (path == nullptr || !ConvertUTF16ToUTF8(path, units, narrow))
    {
        m_FileName[0] = 0;
        Reset();
        return *this;
    }
    // Sets m_FileName from the UTF-8 path cut at kMaxTextLength bytes, which can hold fewer
    // characters than the original; the caller's units therefore replace it afterwards.
    LoadUtf8(narrow.c_str());
    std::copy(path, path + units, m_FileName);
    m_FileName[units] = 0;
    return *this;
}

FileVersionInfo& FileVersionInfo::LoadUtf8(const char* path)
{
    m_FileName[0] = 0;
    Reset();
    if (path == nullptr)
        return *this;
    std::size_t units = 0;
    ConvertUTF8ToUTF16(path, std::min(std::strlen(path), kMaxTextLength), m_FileName, units);
    m_FileName[units] = 0;

    // Only a file that starts as a PE image is read further (no heap memory before that).
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    // From here on, a failure keeps the file name but leaves the object not valid.
    if (file < 0)
        return *this;
    std::uint8_t head[64];
    struct stat info;
    // The 64 bytes are also the least that FindVersionResource accepts, so a shorter file is
    // turned away here.
    if (::pread(file, head, sizeof(head), 0) != ssize_t(sizeof(head)) || head[0] != 'M' || head[1] != 'Z' ||
        ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) ||
        std::size_t(info.st_size) > kMaxVersionImageSize)
    {
        ::close(file);
        return *this;
    }
    std::vector<std::uint8_t> image(std::size_t(info.st_size));
    std::size_t done = 0;
    while (done < image.size())
    {
        const ssize_t got = ::pread(file, image.data() + done, image.size() - done, off_t(done));
        // An error or an early end of file stops the loop. The image is then cut to the bytes
        // read, and the parser checks its offsets against that size.
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    ::close(file);
    image.resize(done);
    std::size_t offset;
    std::size_t length;
    if (FindVersionResource(image.data(), image.size(), offset, length))
    {
        // Only the resource is kept; the whole image is released on return.
        m_Block.assign(image.begin() + std::ptrdiff_t(offset),
                       image.begin() + std::ptrdiff_t(offset + length));
        m_Block.push_back(0);
        ReadBlock();
    }
    return *this;
}

FileVersionInfo& FileVersionInfo::LoadFromImage(const std::uint8_t* bytes, std::size_t size)
{
    m_FileName[0] = 0;
    Reset();
    std::size_t offset;
    std::size_t length;
    if (FindVersionResource(bytes, size, offset, length))
    {
        m_Block.assign(bytes + offset, bytes + offset + length);
        m_Block.push_back(0);
        ReadBlock();
    }
    return *this;
}

void FileVersionInfo::ReadBlock()
{
    // Leaves out the extra zero byte the loaders append, so m_Block must not be empty here.
    const std::size_t size = m_Block.size() - 1;
    const std::uint8_t* value;
    std::size_t length;
    bool isText;
    // Without a complete fixed record and its signature, m_Valid stays false.
    if (!QueryVersionValue(m_Block.data(), size, "\\", value, length, isText) || length < 52 ||
        PeRead32(value) != kFixedFileInfoSignature)
        return;
    // Each 32-bit half holds two numbers, the high one first: 0x00020001 and 0x00030004 give
    // 2.1.3.4.
    const auto split = [](std::uint32_t most, std::uint32_t least)
    {
        return Version{std::uint16_t(most >> 16), std::uint16_t(most), std::uint16_t(least >> 16),
                       std::uint16_t(least)};
    };
    m_FileVersion = split(PeRead32(value + 8), PeRead32(value + 12));
    m_ProductVersion = split(PeRead32(value + 16), PeRead32(value + 20));

    // Only the first language and code page pair is used. Without one the texts stay empty, yet
    // the numeric versions still make the object valid.
    if (QueryVersionValue(m_Block.data(), size, "\\VarFileInfo\\Translation", value, length, isText) &&
        length >= 4)
    {
        // Both numbers are read out now because the queries in the loop reuse value and length.
        const unsigned language = PeRead16(value);
        const unsigned codePage = PeRead16(value + 2);
        const struct
        {
            const char* name;
            char* out;
        } texts[] = {{"CompanyName", m_CompanyName},
                     {"FileDescription", m_FileDescription},
                     {"ProductName", m_ProductName}};
        for (const auto& text : texts)
        {
            char path[80];
            // Language 0x0409 and code page 0x04B0 give "\StringFileInfo\040904b0\CompanyName".
            std::snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\%s", language, codePage,
                          text.name);
            if (QueryVersionValue(m_Block.data(), size, path, value, length, isText))
                StoreVersionText(value, length, text.out);
        }
    }
    m_Valid = true;
}

// Answers true even when the text had to be shortened.
bool FileVersionInfo::CopyText(const char* text, char* buffer, std::size_t bufferSize) const
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    std::memset(buffer, 0, bufferSize);
    if (!m_Valid)
        return false;
    // A buffer of 8 keeps at most 6 bytes and a buffer of 1 keeps none. The zero fill above
    // supplies the terminator.
    std::size_t keep = std::min(std::strlen(text), bufferSize >= 2 ? bufferSize - 2 : 0);
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    std::memcpy(buffer, text, keep);
    return true;
}

bool FileVersionInfo::GetCompanyName(char* buffer, std::size_t bufferSize) const
{
    return CopyText(m_CompanyName, buffer, bufferSize);
}

bool FileVersionInfo::GetProductName(char* buffer, std::size_t bufferSize) const
{
    return CopyText(m_ProductName, buffer, bufferSize);
}

bool FileVersionInfo::GetFileDescription(char* buffer, std::size_t bufferSize) const
{
    return CopyText(m_FileDescription, buffer, bufferSize);
}
