#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>

#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/IO/Directory.h"
#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/Zip.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"

namespace
{
namespace fs = std::filesystem;
using Bytes = std::string;

// A fresh folder below the system's temporary folder, removed at the end of the test.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/nbzipXXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_Path, ignored);
    }
    const fs::path& Path() const { return m_Path; }

private:
    fs::path m_Path;
};

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<nbprv::IStream> StreamOf(const Bytes& bytes)
{
    return nbprv::MemoryStream::Create(bytes.data(), static_cast<uint32_t>(bytes.size()), false, true, "zip");
}

void Put16(Bytes& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(Bytes& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A local file header followed by its name, extra field and data.
Bytes LocalHeader(const Bytes& name, uint16_t method, uint32_t compressedSize, uint32_t size,
                  uint16_t flags = 0, const Bytes& extra = {}, const Bytes& data = {})
{
    Bytes out;
    Put32(out, nbprv::kZipLocalHeaderSignature);
    Put16(out, 20);    // version needed
    Put16(out, flags); // general-purpose flags
    Put16(out, method);
    Put32(out, 0); // time and date
    Put32(out, 0); // CRC-32
    Put32(out, compressedSize);
    Put32(out, size);
    Put16(out, static_cast<uint32_t>(name.size()));
    Put16(out, static_cast<uint32_t>(extra.size()));
    return out + name + extra + data;
}

Bytes CentralHeader()
{
    Bytes out;
    Put32(out, nbprv::kZipCentralHeaderSignature);
    return out + Bytes(42, '\0');
}

Bytes DataDescriptor(uint32_t compressedSize, uint32_t size)
{
    Bytes out;
    Put32(out, nbprv::kZipDataDescriptorSignature);
    Put32(out, 0);
    Put32(out, compressedSize);
    Put32(out, size);
    return out;
}

struct Walk
{
    std::vector<nbprv::zip_entry_t> entries;
    int code = 0;
};

// Walks like the archive readers do: stop at the first non-zero code or an empty entry.
Walk WalkStream(const std::shared_ptr<nbprv::IStream>& stream)
{
    Walk walk;
    std::shared_ptr<nbprv::zip_entry_t> entry;
    walk.code = nbprv::ZipFirstEntry(stream, entry);
    while (walk.code == 0 && entry)
    {
        walk.entries.push_back(*entry);
        walk.code = nbprv::ZipNextEntry(stream, entry);
        if (walk.entries.size() > 100)
            break; // a walk that does not end is a failure, not a hang
    }
    return walk;
}

Bytes Inflated(const Bytes& raw, size_t size)
{
    Bytes out(size, '\0');
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : Bytes("inflate failed");
}

TEST(ZipTest, ArchiveMadeByZipListsEntriesWithDataOffsets)
{
    TempFolder folder;
    const Bytes text(5000, 'x');
    Bytes mixed;
    for (int i = 0; i < 3000; ++i)
        mixed += static_cast<char>((i * 7) % 251);
    WriteFile(folder.Path() / "a.txt", text);
    WriteFile(folder.Path() / "b.bin", mixed);
    WriteFile(folder.Path() / "caf\xc3\xa9.txt", "non-ASCII name");

    struct Case
    {
        const char* option;
        uint16_t method;
    };
    for (const Case& c : {Case{"-0", 0}, Case{"-9", 8}})
    {
        const fs::path archive = folder.Path() / (std::string("test") + c.option + ".zip");
        const std::string command = "cd '" + folder.Path().string() + "' && zip -q -X " + c.option + " '" +
                                    archive.string() + "' a.txt b.bin 'caf\xc3\xa9.txt'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes bytes = ReadFile(archive);

        const Walk walk = WalkStream(StreamOf(bytes));
        EXPECT_EQ(walk.code, 0) << c.option;
        ASSERT_EQ(walk.entries.size(), 3u) << c.option;
        const Bytes expected[] = {text, mixed, "non-ASCII name"};
        EXPECT_EQ(walk.entries[0].name, "a.txt");
        EXPECT_EQ(walk.entries[1].name, "b.bin");
        EXPECT_EQ(walk.entries[2].name, "caf\xc3\xa9.txt"); // byte for byte
        EXPECT_EQ(walk.entries[0].offset, 30u + 5u);        // first header at 0, no extra field (-X)
        for (size_t i = 0; i < 3; ++i)
        {
            const nbprv::zip_entry_t& entry = walk.entries[i];
            EXPECT_EQ(entry.size, expected[i].size());
            ASSERT_LE(uint64_t{entry.offset} + entry.compressedSize, bytes.size());
            const Bytes data = bytes.substr(entry.offset, entry.compressedSize);
            if (c.method == 0)
            {
                EXPECT_EQ(entry.method, 0);
                EXPECT_EQ(data, expected[i]) << entry.name;
            }
            else if (entry.method == 8)
            {
                EXPECT_EQ(Inflated(data, entry.size), expected[i]) << entry.name;
            }
            else
            {
                // zip stores what deflate cannot shrink.
                EXPECT_EQ(entry.method, 0);
                EXPECT_EQ(data, expected[i]);
            }
        }
        if (c.method == 8)
        {
            EXPECT_EQ(walk.entries[0].method, 8);
            EXPECT_LT(walk.entries[0].compressedSize, text.size());
        }

        // The file back end walks the same way.
        nbprv::File file(archive.string().c_str(), nbprv::FileMode::Read);
        ASSERT_TRUE(file.IsOpen());
        std::shared_ptr<nbprv::zip_entry_t> entry;
        std::vector<std::string> names;
        int code = nbprv::ZipFirstEntry(file.GetBackEnd(), entry);
        while (code == 0 && entry)
        {
            names.push_back(entry->name);
            code = nbprv::ZipNextEntry(file.GetBackEnd(), entry);
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.bin", "caf\xc3\xa9.txt"}));
    }
}

TEST(ZipTest, ArchiveWrittenToAPipeCannotBeWalked)
{
    // An archive written to a pipe keeps its sizes only in data descriptors: the local
    // header cannot give the end of the data, so the walk stops with -2 instead of misreading.
    TempFolder folder;
    const fs::path archive = folder.Path() / "pipe.zip";
    const std::string command = "head -c 4000 /dev/zero | zip -q -X - - | cat >'" + archive.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes bytes = ReadFile(archive);
    ASSERT_GE(bytes.size(), 30u);
    const uint16_t flags =
        static_cast<uint16_t>(static_cast<uint8_t>(bytes[6]) | (static_cast<uint8_t>(bytes[7]) << 8));
    ASSERT_NE(flags & 8, 0) << "zip wrote the sizes into the local header";
    std::shared_ptr<nbprv::zip_entry_t> entry;
    EXPECT_EQ(nbprv::ZipFirstEntry(StreamOf(bytes), entry), -2);
    EXPECT_FALSE(entry);
}

TEST(ZipTest, CraftedRecordsGiveTheirCodes)
{
    const Bytes stored = LocalHeader("one", 0, 4, 4, 0, "", "DATA");
    struct Case
    {
        const char* what;
        Bytes bytes;
        size_t entries;
        int code;
    };
    const Case cases[] = {
        {"central directory first (an empty archive)", CentralHeader(), 0, 0},
        {"not a zip", "GIF89a, certainly not a zip archive", 0, -2},
        {"end-of-central-directory record first", Bytes("PK\x05\x06", 4) + Bytes(18, '\0'), 0, -2},
        {"empty stream", "", 0, -3},
        {"short signature", "PK\x03", 0, -3},
        {"short local header", LocalHeader("one", 0, 4, 4).substr(0, 20), 0, -3},
        {"short name", LocalHeader("name", 0, 0, 0).substr(0, 32), 0, -1},
        {"stored entry, then the central directory", stored + CentralHeader(), 1, 0},
        {"data descriptor after an entry with valid sizes is skipped",
         stored + DataDescriptor(4, 4) + LocalHeader("two", 0, 0, 0) + CentralHeader(), 2, 0},
        {"data descriptor at the very start is skipped", DataDescriptor(0, 0) + stored + CentralHeader(), 1,
         0},
        {"data descriptor cut short", stored + DataDescriptor(4, 4).substr(0, 8), 1, -3},
        {"deflated entry with sizes only in a data descriptor",
         LocalHeader("d", 8, 0, 0, 8, "", "\x03\x00") + DataDescriptor(2, 0) + CentralHeader(), 0, -2},
        {"stored empty entry with flag bit 3 is walked",
         LocalHeader("e", 0, 0, 0, 8) + DataDescriptor(0, 0) + CentralHeader(), 1, 0},
        {"zip64 compressed size", LocalHeader("z", 8, 0xFFFFFFFF, 10, 0, Bytes(20, '\0')) + CentralHeader(),
         0, -2},
        {"zip64 uncompressed size",
         LocalHeader("z", 0, 10, 0xFFFFFFFF, 0, "", "0123456789") + CentralHeader(), 0, -2},
        {"size past the end of the stream", LocalHeader("big", 0, 1000, 1000, 0, "", "abc"), 1, -3},
        // offset 31 + size 0xFFFFFFE1 is 2^32: in 32 bits it would wrap to this very header
        // and walk it for ever.
        {"size that wraps to an earlier header",
         LocalHeader("a", 0, 0xFFFFFFE1u, 1, 0, "", "x") + CentralHeader(), 1, -3},
        {"garbage after the entry's data", stored + "JUNKJUNK", 1, -2},
    };
    for (const Case& c : cases)
    {
        nbtest::LogCapture log;
        const Walk walk = WalkStream(StreamOf(c.bytes));
        EXPECT_EQ(walk.code, c.code) << c.what;
        EXPECT_EQ(walk.entries.size(), c.entries) << c.what;
        EXPECT_TRUE(log.Records().empty()) << c.what;
    }
}

TEST(ZipTest, EntryFieldsComeFromTheLocalHeader)
{
    const Bytes extra = "EXTRA!";
    const Bytes bytes =
        Bytes(7, 'p') + LocalHeader("dir/\xff\x01name", 8, 3, 17, 0, extra, "abc") + CentralHeader();
    auto stream = StreamOf(bytes);
    ASSERT_TRUE(stream->Seek(7, nbprv::SeekOrigin::Begin));
    std::shared_ptr<nbprv::zip_entry_t> entry;
    ASSERT_EQ(nbprv::ZipFirstEntry(stream, entry), 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "dir/\xff\x01name");
    EXPECT_EQ(entry->offset, 7u + 30u + 10u + 6u);
    EXPECT_EQ(entry->method, 8);
    EXPECT_EQ(entry->compressedSize, 3u);
    EXPECT_EQ(entry->size, 17u);
    EXPECT_EQ(stream->GetPosition(), 7u + 30u + 10u); // just after the name
    EXPECT_EQ(nbprv::ZipNextEntry(stream, entry), 0);
    EXPECT_FALSE(entry); // the central directory

    std::shared_ptr<nbprv::zip_entry_t> none;
    EXPECT_EQ(nbprv::ZipNextEntry(stream, none), -3);
    EXPECT_EQ(nbprv::ZipFirstEntry(std::shared_ptr<nbprv::IStream>(), none), -3);
}

std::vector<std::pair<std::string, int>> ListAll(nbprv::Directory& directory)
{
    std::vector<std::pair<std::string, int>> items;
    while (const nbprv::DirEntry* entry = directory.Next())
        items.emplace_back(entry->name, entry->type);
    return items;
}

TEST(DirectoryTest, ListsFilesAndFoldersOptionallyRecursively)
{
    TempFolder folder;
    fs::create_directories(folder.Path() / "b" / "d");
    WriteFile(folder.Path() / "b" / "c.txt", "hello");
    WriteFile(folder.Path() / "b" / "d" / "e.txt", "");
    WriteFile(folder.Path() / "top.bin", Bytes(1234, 'z'));
    WriteFile(folder.Path() / ".hidden", "secret");
    fs::create_directories(folder.Path() / ".git");
    WriteFile(folder.Path() / ".git" / "inside", "x");
    fs::create_directory_symlink(folder.Path(), folder.Path() / "b" / "loop");
    ASSERT_EQ(mkfifo((folder.Path() / "pipe").c_str(), 0600), 0);

    nbprv::Directory flat(folder.Path().string(), 0);
    EXPECT_EQ(flat.GetCurrent(), nullptr);
    std::set<std::pair<std::string, int>> flatItems;
    for (const auto& item : ListAll(flat))
        flatItems.insert(item);
    EXPECT_EQ(flatItems, (std::set<std::pair<std::string, int>>{{"b", 2}, {"top.bin", 1}}));
    ASSERT_NE(flat.GetCurrent(), nullptr);
    EXPECT_FALSE(flat.HasNext());
    EXPECT_EQ(flat.Next(), nullptr);

    nbprv::Directory deep(folder.Path().string().c_str(), nbprv::Directory::Recursive);
    const auto items = ListAll(deep);
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < items.size(); ++i)
        index[items[i].first] = i;
    const std::set<std::string> expected{"b", "b/c.txt", "b/d", "b/d/e.txt", "b/loop", "top.bin"};
    std::set<std::string> names;
    for (const auto& item : items)
        names.insert(item.first);
    EXPECT_EQ(names, expected);
    // Every folder is followed directly by its own contents.
    EXPECT_LT(index["b"], index["b/c.txt"]);
    EXPECT_LT(index["b/d"], index["b/d/e.txt"]);
    EXPECT_EQ(index["b/d"] + 1, index["b/d/e.txt"]);
    EXPECT_EQ(items[index["b/loop"]].second, 2); // a link to a folder: listed, not descended
    for (const nbprv::DirEntry& entry : *deep.GetListing())
    {
        if (entry.name == "top.bin")
        {
            EXPECT_EQ(entry.size, 1234u);
        }
        if (entry.name == "b/c.txt")
        {
            EXPECT_EQ(entry.size, 5u);
        }
        if (entry.type == nbprv::DirEntry::Directory)
        {
            EXPECT_EQ(entry.size, 0u);
        }
    }

    // Copies share the listing and keep their own cursor.
    nbprv::Directory copy = deep;
    EXPECT_EQ(copy.GetListing(), deep.GetListing());
    EXPECT_FALSE(copy.HasNext());
}

TEST(DirectoryTest, EmptyMissingAndOnlySubFolder)
{
    TempFolder folder;
    nbprv::Directory empty(folder.Path().string(), 0);
    ASSERT_TRUE(empty.GetListing());
    EXPECT_FALSE(empty.HasNext());
    EXPECT_EQ(empty.Next(), nullptr);

    nbprv::Directory missing((folder.Path() / "nope").string(), nbprv::Directory::Recursive);
    EXPECT_FALSE(missing.GetListing());
    EXPECT_FALSE(missing.HasNext());
    EXPECT_EQ(missing.Next(), nullptr);
    EXPECT_EQ(missing.GetCurrent(), nullptr);

    fs::create_directories(folder.Path() / "b");
    WriteFile(folder.Path() / "b" / "c.txt", "c");
    nbprv::Directory one(folder.Path().string(), nbprv::Directory::Recursive);
    const auto items = ListAll(one);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{{"b", 2}, {"b/c.txt", 1}}));
}

TEST(DirectoryTest, FileOfFiveGibibytesListsTheLow32BitsOfItsSize)
{
    TempFolder folder;
    const fs::path big = folder.Path() / "big.bin";
    WriteFile(big, "");
    std::error_code error;
    fs::resize_file(big, 5ull << 30, error); // sparse: takes no disk space
    if (error)
        GTEST_SKIP() << "the file system cannot hold a sparse 5 GiB file";
    nbprv::Directory listing(folder.Path().string(), 0);
    const nbprv::DirEntry* entry = listing.Next();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, static_cast<uint32_t>((5ull << 30) & 0xFFFFFFFFu));
    EXPECT_EQ(entry->size, 1u << 30);
}
} // namespace
