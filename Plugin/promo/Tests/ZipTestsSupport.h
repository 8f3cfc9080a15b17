#pragma once
// Test fixtures for packages: zip files written byte by byte (stored or raw-deflated entries,
// with a central directory and end record that standard tools accept, or crafted headers),
// package manifests with the files' real SHA-1 digests, and a scratch folder.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Plugin/kernel/Utilities/Encoding.h"
#include "Plugin/promo/Archives/Archive.h"
#include "Plugin/promo/Tests/PromoDocumentTestsSupport.h"

namespace nbtest
{
namespace fs = std::filesystem;

// A fresh folder below /tmp, removed with everything in it at the end of the test.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/nbpromo_zip_XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made != nullptr ? made : "/tmp";
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_Path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return (m_Path / name).string(); }

private:
    fs::path m_Path;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file below folder, as paths relative to it with '/'.
inline std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_regular_file())
            names.push_back(fs::relative(it->path(), folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Raw DEFLATE (no zlib header) at the default level.
inline std::string RawDeflate(const std::string& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Raw DEFLATE of count bytes of fill, made a chunk at a time so that a bomb of gigabytes costs
// the test only its compressed size (about a thousandth).
inline std::string RawDeflateFill(uint64_t count, char fill = '\0')
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const std::string chunk(1 << 16, fill);
    std::string out;
    char buffer[1 << 14];
    uint64_t left = count;
    int flush = Z_NO_FLUSH;
    do
    {
        const uInt take = static_cast<uInt>(std::min<uint64_t>(left, chunk.size()));
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        stream.avail_in = take;
        do
        {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof(buffer);
            deflate(&stream, flush);
            out.append(buffer, sizeof(buffer) - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

inline void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A local file header with its name; the caller appends extra field and data.
inline std::string LocalHeader(const std::string& name, uint16_t method, uint32_t crc,
                               uint32_t compressedSize, uint32_t size, uint16_t flags = 0,
                               uint16_t extraLength = 0)
{
    std::string out;
    Put32(out, 0x04034b50);
    Put16(out, 20); // version needed
    Put16(out, flags);
    Put16(out, method);
    Put16(out, 0);    // time
    Put16(out, 0x21); // date: 1980-01-01
    Put32(out, crc);
    Put32(out, compressedSize);
    Put32(out, size);
    Put16(out, static_cast<uint32_t>(name.size()));
    Put16(out, extraLength);
    out += name;
    return out;
}

// Writes zip files entry by entry. Build adds the central directory and the end record.
class ZipBuilder
{
public:
    ZipBuilder& Add(const std::string& name, const std::string& data, bool deflate = false)
    {
        const std::string stored = deflate ? RawDeflate(data) : data;
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        Entry entry{name,
                    static_cast<uint32_t>(m_Bytes.size()),
                    crc,
                    static_cast<uint32_t>(stored.size()),
                    static_cast<uint32_t>(data.size()),
                    static_cast<uint16_t>(deflate ? 8 : 0)};
        m_Bytes += LocalHeader(name, entry.method, crc, entry.compressedSize, entry.size);
        m_Bytes += stored;
        m_Entries.push_back(entry);
        return *this;
    }
    // Bytes placed as they are (crafted headers, descriptors, garbage).
    ZipBuilder& AddRaw(const std::string& bytes)
    {
        m_Bytes += bytes;
        return *this;
    }

    std::string Build() const
    {
        std::string out = m_Bytes;
        const uint32_t directoryStart = static_cast<uint32_t>(out.size());
        for (const Entry& entry : m_Entries)
        {
            Put32(out, 0x02014b50);
            Put16(out, 20); // made by
            Put16(out, 20); // needed
            Put16(out, 0);  // flags
            Put16(out, entry.method);
            Put16(out, 0);
            Put16(out, 0x21);
            Put32(out, entry.crc);
            Put32(out, entry.compressedSize);
            Put32(out, entry.size);
            Put16(out, static_cast<uint32_t>(entry.name.size()));
            Put16(out, 0); // extra
            Put16(out, 0); // comment
            Put16(out, 0); // disk
            Put16(out, 0); // internal attributes
            Put32(out, 0); // external attributes
            Put32(out, entry.offset);
            out += entry.name;
        }
        const uint32_t directorySize = static_cast<uint32_t>(out.size()) - directoryStart;
        Put32(out, 0x06054b50);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, static_cast<uint32_t>(m_Entries.size()));
        Put16(out, static_cast<uint32_t>(m_Entries.size()));
        Put32(out, directorySize);
        Put32(out, directoryStart);
        Put16(out, 0);
        return out;
    }

    void Write(const std::string& path) const { WriteBytes(path, Build()); }

private:
    struct Entry
    {
        std::string name;
        uint32_t offset;
        uint32_t crc;
        uint32_t compressedSize;
        uint32_t size;
        uint16_t method;
    };
    std::string m_Bytes;
    std::vector<Entry> m_Entries;
};

// A deflated entry placed as it is: its header declares size, whatever data inflates to.
inline std::string DeflatedEntry(const std::string& name, const std::string& data, uint32_t size)
{
    return LocalHeader(name, 8, 0, static_cast<uint32_t>(data.size()), size) + data;
}

// The unpacking limits for the scope; the defaults come back at its end.
class ScopedUnpackLimits
{
public:
    explicit ScopedUnpackLimits(const nbx::UnpackLimits& limits) { nbx::UnpackLimits::Set(limits); }
    ~ScopedUnpackLimits() { nbx::UnpackLimits::Set(nbx::UnpackLimits()); }
    ScopedUnpackLimits(const ScopedUnpackLimits&) = delete;
    ScopedUnpackLimits& operator=(const ScopedUnpackLimits&) = delete;
};

// 40 upper-case hexadecimal digits of the SHA-1 of the data.
inline std::string Sha1Hex(const std::string& data)
{
    unsigned char digest[20];
    nbprv::Util::Sha1(digest, data.data(), static_cast<unsigned int>(data.size()));
    return nbprv::Util::ToHexString(digest, sizeof(digest));
}

// A text resource description with one default text.
inline std::string TextResourceJson(const std::string& id, int version, const std::string& text)
{
    return "{\"type\":\"text\",\"id\":\"" + id + "\",\"version\":" + std::to_string(version) +
           ",\"content\":\"" + text + "\"}";
}

// A package manifest's content listing the files with their digests, and the resource
// descriptions given as JSON texts.
inline std::string ManifestContent(const std::string& appId, int packageId,
                                   const std::map<std::string, std::string>& files,
                                   const std::vector<std::string>& resources = {},
                                   const std::string& updateUrl = "")
{
    std::string text = "{\"app_id\":\"" + appId + "\",\"package_id\":" + std::to_string(packageId);
    if (!updateUrl.empty())
        text += ",\"update_url\":\"" + updateUrl + "\"";
    text += ",\"files\":[";
    bool first = true;
    for (const auto& [name, data] : files)
    {
        text += (first ? "" : ",") + std::string("{\"filename\":\"") + name + "\",\"checksum\":\"" +
                Sha1Hex(data) + "\"}";
        first = false;
    }
    text += "],\"resources\":[";
    for (size_t i = 0; i < resources.size(); ++i)
        text += (i == 0 ? "" : ",") + resources[i];
    return text + "]}";
}

// A package zip: the files and a wrapped "manifest.json" that lists them.
inline ZipBuilder PackageZip(const std::string& appId, int packageId,
                             const std::map<std::string, std::string>& files,
                             const std::vector<std::string>& resources = {}, bool deflate = true)
{
    ZipBuilder zip;
    zip.Add("manifest.json", WrapDocument(ManifestContent(appId, packageId, files, resources)), deflate);
    for (const auto& [name, data] : files)
        zip.Add(name, data, deflate);
    return zip;
}

// The same package as a folder.
inline void WritePackageFolder(const std::string& folder, const std::string& appId, int packageId,
                               const std::map<std::string, std::string>& files,
                               const std::vector<std::string>& resources = {})
{
    WriteBytes(folder + "/manifest.json", WrapDocument(ManifestContent(appId, packageId, files, resources)));
    for (const auto& [name, data] : files)
        WriteBytes(folder + "/" + name, data);
}
} // namespace nbtest
