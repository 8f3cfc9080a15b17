/*
 * Checks archives against real files: zips, folders, and overlays that stack several archives into
 * one. Most tests build a zip with ZipBuilder, write it into a scratch folder and open it through
 * Archive::Create, then boil the result down to plain strings and name lists with Names, Opened
 * and ReadAll so that whole archives compare with one expectation. Crafted broken zips cover the
 * failure paths, where the captured log is part of the expected result. The last tests cover
 * lifetime and threads: iterators and streams must work after the caller has dropped the archive,
 * and streams of one zip must be readable in parallel.
 */
#include "Plugin/promo/Archives/Archive.h"

#include <gtest/gtest.h>

#include <thread>

#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"

namespace
{
namespace fs = std::filesystem;
using nbtest::ScratchFolder;
using nbtest::ZipBuilder;

// Reads until Read returns 0. A stream that fails midway also ends the loop, so the returned bytes
// alone do not tell a failure from the end; a test that cares asks IsEOF afterwards. The 1000-byte
// chunk makes large entries cross many reads: 300000 bytes need at least 300.
std::string ReadAll(const std::shared_ptr<nbprv::IStream>& stream)
{
    std::string out;
    char chunk[1000];
    while (uint32_t read = stream->Read(chunk, sizeof(chunk)))
        out.append(chunk, read);
    return out;
}

// The names an archive's iterator reports, in order.
std::vector<std::string> Names(nbx::Archive& archive)
{
    std::vector<std::string> names;
    // A default-constructed iterator is the end marker. Live iterators never compare equal, so the
    // loop stops only once the walk is exhausted.
    const nbx::Archive::Iterator end;
    for (nbx::Archive::Iterator it = archive.CreateIterator(); it != end; ++it)
        names.push_back(*it);
    return names;
}

std::string Opened(nbx::Archive& archive, const char* name)
{
    std::shared_ptr<nbprv::IStream> stream = archive.OpenStream(name);
    return stream ? ReadAll(stream) : "<none>";
}

// Loops pass the same file name in each round, so an archive is only meant to be used until the
// next round writes its zip. The result has the base type; calls that only a zip offers need a
// cast.
std::shared_ptr<nbx::Archive> ZipOf(const ScratchFolder& folder, const std::string& name,
                                    const ZipBuilder& zip)
{
    zip.Write(folder / name);
    return nbx::Archive::Create(folder / name);
}

TEST(Archive, CreatePicksTheKindByWhatThePathIs)
{
    ScratchFolder folder;
    ZipBuilder().Add("a.txt", "A").Write(folder / "p.zip");
    nbtest::WriteBytes(folder / "dir/a.txt", "A");
    // The archive is a temporary that lives to the end of the statement, long enough for the cast
    // pointer to be compared with null but not to be kept.
    EXPECT_NE(dynamic_cast<nbx::ZipArchive*>(nbx::Archive::Create(folder / "p.zip").get()), nullptr);
    EXPECT_NE(dynamic_cast<nbx::DirArchive*>(nbx::Archive::Create(folder / "dir").get()), nullptr);
    // Nothing there: an empty folder archive, never an empty pointer.
    std::shared_ptr<nbx::Archive> missing = nbx::Archive::Create(folder / "missing");
    // Fatal on failure, because the lines below dereference the pointer.
    ASSERT_NE(dynamic_cast<nbx::DirArchive*>(missing.get()), nullptr);
    EXPECT_TRUE(missing->CreateIterator() == nbx::Archive::Iterator());
    EXPECT_FALSE(missing->Contains("a.txt"));
    EXPECT_EQ(missing->GetName(), folder / "missing");
}

TEST(Archive, ZipEntriesReadBackStoredAndDeflated)
{
    ScratchFolder folder;
    std::string big;
    // Gives varied digits: "0", "919", "838" and so on. 7919 shares no factor with 1000, so each
    // run of 1000 steps yields every number from 0 to 999 once, 2890 digits, and the whole text is
    // 289000 bytes, far beyond one read chunk.
    for (int i = 0; i < 100000; ++i)
        big += std::to_string(i * 7919 % 1000);
    // The binary entry passes its length of 3, since a string built from the literal alone would
    // stop at the leading zero byte.
    auto zip = ZipOf(folder, "p.zip",
                     ZipBuilder()
                         .Add("stored.txt", "plain bytes")
                         .Add("deflated.txt", big, true)
                         .Add("empty", "", true)
                         .Add("sub/dir/x.bin", std::string("\0\1\2", 3)));
    EXPECT_EQ(Names(*zip),
              (std::vector<std::string>{"stored.txt", "deflated.txt", "empty", "sub/dir/x.bin"}));
    EXPECT_EQ(Opened(*zip, "stored.txt"), "plain bytes");
    EXPECT_EQ(Opened(*zip, "deflated.txt"), big);
    EXPECT_EQ(Opened(*zip, "empty"), "");
    EXPECT_EQ(Opened(*zip, "sub/dir/x.bin"), std::string("\0\1\2", 3));
    // Byte-for-byte names: no case folding, no separator conversion.
    EXPECT_FALSE(zip->Contains("Stored.txt"));
    EXPECT_FALSE(zip->Contains("sub\\dir\\x.bin"));
    EXPECT_EQ(zip->OpenStream("missing"), nullptr);
}

TEST(Archive, ZipNameHeldTwiceFindsTheFirstAndListsBoth)
{
    ScratchFolder folder;
    auto zip =
        ZipOf(folder, "p.zip", ZipBuilder().Add("x", "first").Add("y", "why").Add("x", "second", true));
    // The two entries differ in content and in storage, so picking the later one would show as
    // "second". Listing does not merge them.
    EXPECT_EQ(Opened(*zip, "x"), "first");
    EXPECT_EQ(Names(*zip), (std::vector<std::string>{"x", "y", "x"}));
}

// Keeps only records of kind 'e', in the order logged, so that other log output cannot disturb the
// error counts.
std::vector<std::string> ErrorsOf(const nbtest::LogCapture& capture)
{
    std::vector<std::string> errors;
    for (const nbtest::LogRecord& record : capture.Records())
        if (record.kind == 'e')
            errors.push_back(record.message);
    return errors;
}

TEST(Archive, EntriesThatLieAboutTheirSizeFailWithOneError)
{
    // Each zip holds one crafted entry "e" and a good entry "ok" after it. Neither the buffered
    // nor the sequential stream of "e" may deliver data that its header does not declare, and
    // the failure must be told from the end of the data.
    ScratchFolder folder;
    const std::string megabyte = nbtest::RawDeflateFill(1 << 20, 'z');
    const std::string thousand = nbtest::RawDeflate(std::string(1000, 'k'));
    nbx::UnpackLimits limits;
    // 4u << 20 is 4194304, the limit quoted in the expected message below. The megabyte entry
    // stays under it, so its own case fails on the declared size and not on the limit.
    limits.maximumEntrySize = 4u << 20;
    nbtest::ScopedUnpackLimits scoped(limits);
    struct Case
    {
        const char* name;
        std::string entry;
        std::string error;      // after "ZipArchive(<path>): "
        bool opensSequentially; // the failure shows only while the data is read
    };
    // Whether a sequential stream opens depends on what the header alone reveals. A declared
    // 5242880 bytes is over the limit, and 3 held against 5 declared bytes disagree for a stored
    // entry, so both are refused at once. The other lies come out only while inflating. The last
    // message stops before its byte count, since how much a cut stream yields depends on where the
    // compressed data was split.
    const Case cases[] = {
        {"inflates past its declared size", nbtest::DeflatedEntry("e", megabyte, 10),
         "Entry \"e\" holds more than its declared 10 bytes.", true},
        {"ends before its declared size", nbtest::DeflatedEntry("e", thousand, 2000),
         "Entry \"e\" ends after 1000 of its 2000 bytes.", true},
        {"declares more than the entry limit", nbtest::DeflatedEntry("e", megabyte, 5u << 20),
         "Entry \"e\" unpacks to 5242880 bytes, more than the limit of 4194304.", false},
        {"stored with two sizes", nbtest::LocalHeader("e", 0, 0, 3, 5) + "abc",
         "Stored entry \"e\" declares 5 bytes but holds 3.", false},
        // Its deflate data is cut: the stream ends without the final block.
        {"deflate data cut short", nbtest::DeflatedEntry("e", thousand.substr(0, thousand.size() / 2), 1000),
         "Entry \"e\" ends after ", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The good entry follows the bad one, so the walk must step over the data the header says
        // is held. For the stored case that is 3 bytes, not the declared 5.
        auto zip = ZipOf(folder, "p.zip", ZipBuilder().AddRaw(c.entry).Add("ok", "fine", true));
        const std::string path = folder / "p.zip";
        // Capturing starts after the archive is open, so the count below covers only the opening
        // of the entry.
        nbtest::LogCapture capture;
        EXPECT_EQ(Opened(*zip, "e"), "<none>");
        std::vector<std::string> errors = ErrorsOf(capture);
        ASSERT_EQ(errors.size(), 1u);
        const std::string expected = "ZipArchive(" + path + "): " + c.error;
        // Compares only as many characters as expected holds, which lets a case give just the
        // start of its message.
        EXPECT_EQ(errors[0].substr(0, expected.size()), expected);

        // Without this the error of the buffered attempt would be counted again for the sequential
        // one.
        capture.Clear();
        std::shared_ptr<nbprv::IStream> sequential = zip->OpenSequentialStream("e");
        ASSERT_EQ(sequential != nullptr, c.opensSequentially);
        if (sequential)
        {
            // The bytes are ignored; reading to the end is what brings out the failure.
            ReadAll(sequential);
            EXPECT_FALSE(sequential->IsEOF()); // a failed stream never reports its end
        }
        // One error either way: from the refused opening, or from the reading, but never from
        // both.
        EXPECT_EQ(ErrorsOf(capture).size(), 1u);
        EXPECT_EQ(Opened(*zip, "ok"), "fine"); // the archive itself stays usable
    }
}

TEST(Archive, ASequentialStreamInflatesAsItIsRead)
{
    ScratchFolder folder;
    const std::string data(300000, 'q');
    auto zip = ZipOf(folder, "p.zip", ZipBuilder().Add("big", data, true).Add("plain", "stored"));
    std::shared_ptr<nbprv::IStream> stream = zip->OpenSequentialStream("big");
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->CanSeek());
    EXPECT_EQ(stream->GetBuffer(), nullptr); // not a copy in memory
    // The length is the entry's declared size, known before anything has been read.
    EXPECT_EQ(stream->GetLength(), data.size());
    EXPECT_EQ(ReadAll(stream), data);
    EXPECT_TRUE(stream->IsEOF());
    std::shared_ptr<nbprv::IStream> plain = zip->OpenSequentialStream("plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(ReadAll(plain), "stored");

    // An overlay asks its archives from the last to the first, as OpenStream does.
    nbtest::WriteBytes(folder / "dir/big", "from the folder");
    // The zip stands last here and first in the reversed overlay. Both hold "big" with different
    // contents, so the text read tells which archive answered.
    auto overlay = nbx::Archive::Create({nbx::Archive::Create(folder / "dir"), zip});
    EXPECT_EQ(ReadAll(overlay->OpenSequentialStream("big")), data);
    auto reversed = nbx::Archive::Create({zip, nbx::Archive::Create(folder / "dir")});
    EXPECT_EQ(ReadAll(reversed->OpenSequentialStream("big")), "from the folder");
    EXPECT_EQ(overlay->OpenSequentialStream("absent"), nullptr);
}

TEST(Archive, MalformedZipsHoldNoFiles)
{
    // Each zip is written byte by byte; a walk that fails leaves the archive empty.
    using nbtest::LocalHeader;
    using nbtest::Put32;
    // Just the four signature bytes, with no record behind them: meeting the signature is enough
    // to end the walk successfully.
    auto central = []
    {
        std::string s;
        Put32(s, 0x02014b50);
        return s;
    };
    // The signature and 12 zero bytes, 16 in all. The walk may step over it between entries, but
    // cannot take an entry's missing sizes from it.
    auto descriptor = []
    {
        std::string s;
        Put32(s, 0x08074b50);
        s += std::string(12, '\0');
        return s;
    };
    // A complete entry placed before several of the broken parts. Those cases still expect no
    // names, so a late failure must also drop the entries found earlier.
    const std::string good = LocalHeader("a", 0, 0, 3, 3) + "abc";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    };
    // A local header has 30 fixed bytes before the name. Cutting at 20 falls inside them, and
    // cutting at 33 leaves 3 of the 8 name letters. In the wrapping case the data starts at 31,
    // and 31 + 0xFFFFFFF0 in 32 bits is 15, which would wrongly look like a place inside the file.
    const Case cases[] = {
        {"central directory first", central(), {}},
        {"data descriptor between entries",
         good + descriptor() + LocalHeader("b", 0, 0, 1, 1) + "b" + central(),
         {"a", "b"}},
        {"header cut short", good + LocalHeader("b", 0, 0, 1, 1).substr(0, 20), {}},
        {"name cut short", good + LocalHeader("bbbbbbbb", 0, 0, 0, 0).substr(0, 33), {}},
        {"signature cut short", good + "PK", {}},
        {"no central directory", good, {}},
        {"unknown signature", good + "garbage!" + central(), {}},
        {"zip64 compressed size", LocalHeader("a", 8, 0, 0xFFFFFFFFu, 3) + "abc" + central(), {}},
        {"zip64 size", LocalHeader("a", 0, 0, 3, 0xFFFFFFFFu) + "abc" + central(), {}},
        {"size wraps past 4 GiB", LocalHeader("a", 0, 0, 0xFFFFFFF0u, 3) + "abc" + central(), {}},
        {"data past the end", LocalHeader("a", 0, 0, 1000, 1000) + "abc", {}},
        {"sizes only in a descriptor (deflated)",
         LocalHeader("a", 8, 0, 0, 0, 8) + "xyz" + descriptor() + central(),
         {}},
        {"sizes only in a descriptor (stored)",
         LocalHeader("a", 0, 0, 0, 0, 8) + "abc" + descriptor() + central(),
         {}},
        {"extra field past the end", LocalHeader("a", 0, 0, 0, 0, 0, 500), {}},
    };
    ScratchFolder folder;
    for (const Case& c : cases)
    {
        auto zip = ZipOf(folder, "bad.zip", ZipBuilder().AddRaw(c.bytes));
        EXPECT_EQ(Names(*zip), c.names) << c.what;
        // Both sides work because every case that expects names has "a" with the content "abc"
        // among them.
        EXPECT_EQ(zip->Contains("a"), !c.names.empty()) << c.what;
        if (c.names.empty())
            EXPECT_EQ(zip->OpenStream("a"), nullptr) << c.what;
        else
            EXPECT_EQ(Opened(*zip, "a"), "abc") << c.what;
    }
}

TEST(Archive, FolderListsFilesBelowItAndNothingOutside)
{
    ScratchFolder folder;
    // The archive's root lies one level below the scratch folder, so a name that climbs out would
    // reach a real file and return "secret" rather than fail by chance.
    const std::string root = folder / "pkg";
    nbtest::WriteBytes(root + "/top.txt", "top");
    nbtest::WriteBytes(root + "/sub/deep/file.txt", "deep");
    nbtest::WriteBytes(root + "/.hidden", "hidden");
    nbtest::WriteBytes(folder / "outside.txt", "secret");
    fs::create_directories(root + "/emptydir");
    auto archive = nbx::Archive::Create(root);

    std::vector<std::string> names = Names(*archive);
    // Directory iteration has no defined order. The expected list also shows that the hidden file
    // and the empty folder are not reported.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sub/deep/file.txt", "top.txt"}));

    // Kept in a named string because the table stores only its c_str pointer.
    const std::string outsidePath = folder / "outside.txt";
    struct Case
    {
        const char* name;
        const char* content; // null: absent
    };
    // Unlike a zip, a folder accepts backslashes and resolves dots. "sub/../top.txt" goes down and
    // back up and stays inside, while "sub/../../outside.txt" takes one step more and is refused.
    // The empty name and "sub" are folders, not files.
    const Case cases[] = {
        {"top.txt", "top"},
        {"sub/deep/file.txt", "deep"},
        {"sub\\deep\\file.txt", "deep"},
        {"sub/./deep/../deep/file.txt", "deep"},
        {"sub/../top.txt", "top"},
        {"../outside.txt", nullptr},
        {"sub/../../outside.txt", nullptr},
        {"sub/./.././../outside.txt", nullptr},
        {"..\\outside.txt", nullptr},
        {outsidePath.c_str(), nullptr},
        {"\\outside.txt", nullptr},
        {"x:/../outside.txt", nullptr},
        {"cache:outside.txt", nullptr},
        {"", nullptr},
        {"sub", nullptr},
        {"missing.txt", nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(archive->Contains(c.name), c.content != nullptr) << c.name;
        EXPECT_EQ(Opened(*archive, c.name), c.content != nullptr ? c.content : "<none>") << c.name;
    }
}

TEST(Archive, OverlayPrefersTheLaterArchiveAndListsEveryArchive)
{
    ScratchFolder folder;
    auto a = ZipOf(folder, "a.zip", ZipBuilder().Add("x", "A's x").Add("only-a", "a"));
    nbtest::WriteBytes(folder / "b/x", "B's x");
    auto b = nbx::Archive::Create(folder / "b");
    auto empty = nbx::Archive::Create(folder / "nothing");
    // The empty archives sit in the middle and at the end, so both lookups and the iterator have
    // to pass over them.
    auto overlay = nbx::Archive::Create(std::vector<std::shared_ptr<nbx::Archive>>{a, empty, b, empty});

    EXPECT_EQ(overlay->GetName(), "");
    EXPECT_EQ(Opened(*overlay, "x"), "B's x");
    EXPECT_EQ(Opened(*overlay, "only-a"), "a");
    EXPECT_TRUE(overlay->Contains("only-a"));
    EXPECT_FALSE(overlay->Contains("y"));
    EXPECT_EQ(overlay->OpenStream("y"), nullptr);
    // Listing follows the lookup order, last archive first: B's "x", then A's "x" and "only-a". A
    // name held twice appears twice.
    EXPECT_EQ(Names(*overlay), (std::vector<std::string>{"x", "x", "only-a"}));

    // The reversed list lets A win.
    auto reversed = nbx::Archive::Create(std::vector<std::shared_ptr<nbx::Archive>>{b, a});
    EXPECT_EQ(Opened(*reversed, "x"), "A's x");

    auto none = nbx::Archive::Create(std::vector<std::shared_ptr<nbx::Archive>>{});
    EXPECT_TRUE(none->CreateIterator() == nbx::Archive::Iterator());
    EXPECT_FALSE(none->Contains("x"));
    EXPECT_EQ(none->OpenStream("x"), nullptr);
    // With nothing but empty archives, a new iterator must already equal the end.
    auto onlyEmpty = nbx::Archive::Create(std::vector<std::shared_ptr<nbx::Archive>>{empty, empty});
    EXPECT_TRUE(onlyEmpty->CreateIterator() == nbx::Archive::Iterator());
}

TEST(Archive, IteratorCopiesWalkOnTheirOwn)
{
    ScratchFolder folder;
    auto zip = ZipOf(folder, "p.zip", ZipBuilder().Add("1", "").Add("2", "").Add("3", ""));
    auto overlay = nbx::Archive::Create(std::vector<std::shared_ptr<nbx::Archive>>{zip, zip});
    for (const auto& archive : {zip, overlay})
    {
        nbx::Archive::Iterator first = archive->CreateIterator();
        nbx::Archive::Iterator copy = first;
        EXPECT_TRUE(first != copy); // live iterators never compare equal
        ++copy;
        EXPECT_STREQ(*first, "1");
        EXPECT_STREQ(*copy, "2");
        // Assigning over an end iterator must take a position of its own: moving copy on to "3"
        // leaves assigned at "2".
        nbx::Archive::Iterator assigned;
        assigned = copy;
        ++copy;
        EXPECT_STREQ(*assigned, "2");
        EXPECT_STREQ(*copy, "3");
    }
    // An iterator keeps its archive alive.
    nbx::Archive::Iterator kept = nbx::Archive::Create(folder / "p.zip")->CreateIterator();
    // The archive pointer was a temporary and is gone by now, so this step walks an archive that
    // only the iterator holds.
    ++kept;
    EXPECT_STREQ(*kept, "2");
}

TEST(Archive, EntryStreamsOutliveTheirArchive)
{
    ScratchFolder folder;
    ZipBuilder().Add("stored", "kept in place").Add("deflated", "copied out", true).Write(folder / "p.zip");
    std::shared_ptr<nbprv::IStream> stored;
    std::shared_ptr<nbprv::IStream> deflated;
    std::shared_ptr<nbprv::IStream> inflating;
    {
        // The only outside reference to the archive; the block's end drops it before a single byte
        // is read.
        std::shared_ptr<nbx::Archive> zip = nbx::Archive::Create(folder / "p.zip");
        stored = zip->OpenStream("stored");
        deflated = zip->OpenStream("deflated");
        // FindEntry and GetStreamForEntry are called through the zip type. The cast is unchecked
        // and relies on Create having opened this file as a zip.
        auto* typed = static_cast<nbx::ZipArchive*>(zip.get());
        inflating = typed->GetStreamForEntry(typed->FindEntry("deflated"), false);
    }
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(deflated, nullptr);
    ASSERT_NE(inflating, nullptr);
    EXPECT_EQ(ReadAll(stored), "kept in place");
    EXPECT_EQ(ReadAll(deflated), "copied out");
    EXPECT_EQ(ReadAll(inflating), "copied out");
}

TEST(Archive, StoredEntriesReadConcurrentlyThroughOneFile)
{
    ScratchFolder folder;
    ZipBuilder builder;
    std::vector<std::string> contents;
    for (int i = 0; i < 8; ++i)
    {
        // Each file is one repeated letter, 'a' to 'h', so a read at another stream's position
        // shows up as a foreign letter.
        contents.push_back(std::string(200000, static_cast<char>('a' + i)));
        builder.Add("f" + std::to_string(i), contents.back());
    }
    auto zip = ZipOf(folder, "p.zip", builder);
    std::vector<std::shared_ptr<nbprv::IStream>> streams;
    for (int i = 0; i < 8; ++i)
        streams.push_back(zip->OpenStream(("f" + std::to_string(i)).c_str()));
    // Sized before the threads start: each writes only its own element, and the vector never
    // reallocates, so no lock is needed.
    std::vector<std::string> read(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run; the rest is by
    // reference and outlives the joins.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { read[i] = ReadAll(streams[i]); });
    // Joining makes the results visible to this thread, and destroying a thread that is still
    // joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(read, contents);
}
} // namespace
