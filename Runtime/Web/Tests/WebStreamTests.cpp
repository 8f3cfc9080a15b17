// Web streams: the container header, the writers' extraction into "mem:/" folders (chunks,
// CRC, folder names, refused names), whole streams fed in pieces, downloads that feed a
// stream; the download cache's names and info files.

#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/Tests/TestHttpServer.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/WebStream.h"
#include "Runtime/Web/WebStreamWriter.h"

#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Tools/WebStreamBuilder/WebStreamBuilder.h"

#include <string>
#include <unistd.h>
#include "Runtime/Foundation/Tests/PeakResidentGrowth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

using webstreambuilder::BuildOptions;
using webstreambuilder::BuildWebStream;
using Files = std::vector<std::pair<std::string, std::string>>;

namespace
{
std::string ReadAll(const std::string& path)
{
    std::string text;
    if (!ReadWholeFileToString(text, path.c_str()))
        return "<unreadable>";
    return text;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void PutString(std::vector<uint8_t>& out, const char* text)
{
    out.insert(out.end(), text, text + std::strlen(text) + 1);
}

// A header by hand: signature, version, texts, reserved, size, levels.
std::vector<uint8_t> Header(const char* signature, uint32_t version, uint32_t headerSize, uint32_t toDownload,
                            uint32_t levelCount)
{
    std::vector<uint8_t> out;
    PutString(out, signature);
    PutU32(out, version);
    PutString(out, "a");
    PutString(out, "b");
    PutU32(out, 0);
    PutU32(out, headerSize);
    PutU32(out, toDownload);
    PutU32(out, levelCount);
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        PutU32(out, 10);
        PutU32(out, 20);
    }
    return out;
}

bool WaitFor(const std::function<bool()>& condition, double seconds = 20.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Feeds a whole stream in pieces and waits for its end.
WebStream* Extract(const std::vector<uint8_t>& data, size_t piece, uint32_t crc = 0)
{
    WebStream* stream = new WebStream(nullptr, Hash128(), crc);
    stream->Retain();
    for (size_t at = 0; at < data.size(); at += piece)
    {
        const size_t count = std::min(piece, data.size() - at);
        stream->Feed(data.data() + at, uint32_t(count), at + count == data.size());
    }
    stream->WaitForDecompression();
    return stream;
}
} // namespace

TEST(WebStreamHeader, ResultsOfTheParser)
{
    WebStreamHeader header;
    std::vector<uint8_t> good = Header("ZelvaWeb", 2, 0, 1, 1);
    PutU32(good, 1234); // complete file size
    std::vector<uint8_t> patched = good;
    patched[8 + 1 + 4 + 4 + 4 + 3] = uint8_t(good.size()); // header size = bytes given
    EXPECT_EQ(ParseWebStreamHeader(header, patched.data(), patched.data() + patched.size()), 0);
    EXPECT_TRUE(header.compressed);
    EXPECT_EQ(header.completeFileSize, 1234u);
    EXPECT_EQ(header.levels.size(), 1u);

    // A header size past the bytes given: more data.
    const std::vector<uint8_t> past = Header("ZelvaRaw", 1, 5000, 1, 1);
    EXPECT_EQ(ParseWebStreamHeader(header, past.data(), past.data() + past.size()), 1);
    // More levels to download than levels: invalid.
    const std::vector<uint8_t> levels = Header("ZelvaRaw", 1, 0, 3, 2);
    EXPECT_EQ(ParseWebStreamHeader(header, levels.data(), levels.data() + levels.size()), 2);
    // Another signature; a signature without its NUL.
    const std::vector<uint8_t> other = Header("ZelvaFS", 1, 0, 1, 1);
    EXPECT_EQ(ParseWebStreamHeader(header, other.data(), other.data() + other.size()), 2);
    EXPECT_EQ(ParseWebStreamHeader(header, other.data(), other.data() + 4), 1);
    // Version 3 reads one more u32: the same bytes without it are short.
    std::vector<uint8_t> v3 = Header("ZelvaRaw", 3, 0, 1, 1);
    PutU32(v3, 99);
    EXPECT_EQ(ParseWebStreamHeader(header, v3.data(), v3.data() + v3.size()), 1);
    PutU32(v3, 7);
    WebStreamHeader three;
    EXPECT_EQ(ParseWebStreamHeader(three, v3.data(), v3.data() + v3.size()), 0);
    EXPECT_EQ(three.completeFileSize, 99u);
    // A level count the bytes cannot hold is short data, not a huge table.
    std::vector<uint8_t> huge = Header("ZelvaRaw", 1, 0, 1, 0);
    huge[huge.size() - 4] = 0x7f;
    EXPECT_EQ(ParseWebStreamHeader(header, huge.data(), huge.data() + huge.size()), 1);
}

TEST(WebStream, BothKindsExtractIntoMemoryAndVanishWithTheStream)
{
    const Files files = {{"CAB-first", std::string(300000, 'a') + "end"}, {"sub/second.resS", "second"}};
    for (bool compressed : {false, true})
    {
        BuildOptions options;
        options.compressed = compressed;
        const std::vector<uint8_t> data = BuildWebStream(files, options);
        // 70000-byte pieces: files span chunks and buffers.
        WebStream* stream = Extract(data, 70000);
        ASSERT_FALSE(stream->HasError()) << stream->GetError();
        stream->UpdateLevels();
        EXPECT_TRUE(stream->IsDone());
        EXPECT_FLOAT_EQ(stream->GetProgress(), 1.0f);
        const std::vector<WebStreamFileEntry> entries = stream->GetWriter()->GetEntries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].path, "mem:/CAB-first/CAB-first");
        EXPECT_EQ(ReadAll(entries[0].path), files[0].second);
        EXPECT_EQ(ReadAll(entries[1].path), "second");
        EXPECT_EQ(stream->GetWriter()->GetType(), compressed ? kWebStreamLzmaMemory : kWebStreamRawMemory);
        const std::string folder = stream->GetWriter()->GetTargetFolder();
        stream->Release();
        EXPECT_FALSE(PathExists(folder.c_str()));
        EXPECT_FALSE(IsWebStreamSharedDictionaryInUse());
    }
}

TEST(WebStream, AWholeStoredBufferTakesTheFastPath)
{
    const std::vector<uint8_t> data = BuildWebStream({{"CAB-fast", "bytes"}});
    WebStream* stream = new WebStream(nullptr, Hash128(), 0);
    stream->Retain();
    stream->Feed(data.data(), uint32_t(data.size()), true);
    EXPECT_TRUE(stream->IsFinished());
    ASSERT_FALSE(stream->HasError());
    EXPECT_EQ(ReadAll("mem:/CAB-fast/CAB-fast"), "bytes");
    stream->Release();
}

TEST(WebStream, ASecondStreamWithTheSameFirstEntryGetsANumberedFolder)
{
    const std::vector<uint8_t> data = BuildWebStream({{"CAB-x", "one"}});
    WebStream* first = Extract(data, 1000);
    WebStream* second = Extract(data, 1000);
    EXPECT_EQ(first->GetWriter()->GetTargetFolder(), "mem:/CAB-x");
    EXPECT_EQ(second->GetWriter()->GetTargetFolder(), "mem:/ZelvaWebStream-1");
    EXPECT_EQ(ReadAll("mem:/ZelvaWebStream-1/CAB-x"), "one");
    second->Release();
    first->Release();
}

TEST(WebStream, ErrorsEndTheStreamAndLeaveNoFolder)
{
    std::vector<uint8_t> data = BuildWebStream({{"CAB-crc", "checked bytes"}});
    const uint32_t right = CRC32Finish(CRC32Accumulate(CRC32Finish(0), "checked bytes", 13));

    WebStream* good = Extract(data, 7, right);
    EXPECT_FALSE(good->HasError()) << good->GetError();
    good->Release();

    WebStream* wrong = Extract(data, 7, right ^ 1);
    EXPECT_EQ(wrong->GetError(), Format("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will "
                                        "not load AssetBundle",
                                        right ^ 1, right));
    EXPECT_TRUE(wrong->IsDone());
    wrong->Release();

    // A truncated body: the length check fails.
    std::vector<uint8_t> cut(data.begin(), data.end() - 3);
    WebStream* shorter = Extract(cut, 1000);
    EXPECT_EQ(shorter->GetError(), "Bad file length.");
    shorter->Release();

    // Names that would leave the folder are refused.
    for (const char* name : {"../x", "/etc/x", "a/../../x", "c:x"})
    {
        WebStream* unsafe = Extract(BuildWebStream({{name, "x"}}), 1000);
        EXPECT_EQ(unsafe->GetError(), "Invalid Zelva Web File (Can't read Directory).") << name;
        unsafe->Release();
    }
    EXPECT_FALSE(PathExists("mem:/ZelvaWebStream-1"));

    // Corrupt LZMA data.
    BuildOptions options;
    options.compressed = true;
    std::vector<uint8_t> packed = BuildWebStream({{"CAB-z", std::string(5000, 'z')}}, options);
    WebStreamHeader header;
    ASSERT_EQ(ParseWebStreamHeader(header, packed.data(), packed.data() + packed.size()), 0);
    packed[header.headerSize] = 0xff; // properties byte beyond lc/lp/pb limits
    WebStream* corrupt = Extract(packed, 1000);
    EXPECT_EQ(corrupt->GetError().rfind("Invalid Zelva Web File (Couldn't Decode LZMA Header, Error ", 0), 0u)
        << corrupt->GetError();
    corrupt->Release();
}

TEST(WebStream, AHeaderLargerThanTheFirstBufferCannotBeParsed)
{
    std::vector<uint8_t> data = Header("ZelvaRaw", 1, 131072 + 100, 1, 1);
    data.resize(131072 + 200, 0);
    WebStream* stream = Extract(data, 5000);
    EXPECT_EQ(stream->GetError(), "Invalid Zelva Web File (Can't parse header).");
    stream->Release();
}

TEST(WebStreamWriter, DirectoryInPiecesAndFilesAcrossChunks)
{
    const Files files = {{"CAB-dir", "0123456789"}, {"b", "ab"}, {"c", ""}};
    const std::vector<uint8_t> block = webstreambuilder::BuildDataBlock(files);
    RawMemoryWriter writer(uint32_t(block.size()));
    // One byte at a time: the directory completes late, every file spans many chunks.
    for (uint8_t byte : block)
        writer.Feed(&byte, 1);
    EXPECT_EQ(writer.GetError(), "");
    EXPECT_TRUE(writer.Finish());
    const std::vector<WebStreamFileEntry> entries = writer.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(ReadAll(entries[0].path), "0123456789");
    EXPECT_EQ(ReadAll(entries[1].path), "ab");
    EXPECT_EQ(ReadAll(entries[2].path), "");

    std::vector<WebStreamFileEntry> parsed;
    std::string error;
    EXPECT_EQ(WebStreamWriter::ParseDirectory(block.data(), 3, parsed, error),
              WebStreamWriter::kDirectoryIncomplete);
    const uint8_t empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(WebStreamWriter::ParseDirectory(empty, 4, parsed, error), WebStreamWriter::kDirectoryComplete);
    EXPECT_TRUE(parsed.empty());
}

// Directory entries whose ranges overlap (only a damaged or forged stream has them): the
// writer goes on through every chunk instead of waiting for ever on the open file.
TEST(WebStreamWriter, OverlappingEntriesEndTheFeedWithoutEveryFile)
{
    const Files files = {{"CAB-overlap", "0123456789abcdefghij"}, {"b", "xy"}};
    std::vector<uint8_t> block = webstreambuilder::BuildDataBlock(files);
    // "b" starts inside "CAB-overlap" instead of after it.
    const uint8_t name[] = {'b', 0};
    auto at = std::search(block.begin(), block.end(), std::begin(name), std::end(name));
    ASSERT_NE(at, block.end());
    const size_t entry = size_t(at - block.begin()) + 2;
    auto readBE = [&](size_t i)
    {
        return uint32_t(block[i]) << 24 | uint32_t(block[i + 1]) << 16 | uint32_t(block[i + 2]) << 8 |
               block[i + 3];
    };
    const uint32_t first = readBE(4 + sizeof("CAB-overlap"));
    const uint32_t inside = first + 5;
    for (int i = 0; i < 4; ++i)
        block[entry + size_t(i)] = uint8_t(inside >> (24 - 8 * i));
    RawMemoryWriter writer(uint32_t(block.size()));
    for (uint8_t byte : block)
        writer.Feed(&byte, 1);
    const bool finished = writer.Finish();
    const std::vector<WebStreamFileEntry> entries = writer.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(ReadAll(entries[0].path), "0123456789abcdefghij");
    EXPECT_TRUE(!finished || entries[1].path.empty() || !writer.GetError().empty());
}

TEST(CacheNames, FolderNamesHashTheLastComponentAndTheVersion)
{
    const auto hashOf = [](const std::string& text)
    { return GenerateHash(reinterpret_cast<const unsigned char*>(text.data()), text.size()); };
    EXPECT_EQ(CacheFolderName("http://host/dir/bundle.bin?x=1", Hash128()), hashOf("bundle.bin"));
    Hash128 version;
    version.u32[0] = 5;
    EXPECT_EQ(CacheFolderName("http://host/dir/bundle.bin?x=1", version),
              hashOf("bundle.bin" + Hash128ToString(version)));
    // A "/" in the query decides the component.
    EXPECT_EQ(CacheFolderName("http://host/b.x?path=a/c", Hash128()), hashOf("c"));
    EXPECT_EQ(hashOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(CacheNames, EntryInfoFiles)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelva-cache-info-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string info = (folder / "__info").string();
    const auto write = [&info](const std::string& text) { std::ofstream(info) << text; };
    std::vector<std::string> names;
    int64_t time = 0;

    EXPECT_GT(WriteEntryInfoFile(folder.string(), {"CAB-a", "CAB-a.resS"}, 1234), 0u);
    EXPECT_TRUE(ReadCacheInfoFile(folder.string(), &time, &names));
    EXPECT_EQ(time, 1234);
    EXPECT_EQ(names, (std::vector<std::string>{"CAB-a", "CAB-a.resS"}));

    const std::pair<const char*, bool> cases[] = {
        {"-1\n5\n2\none\n", false},     // count 2, one name
        {"-1\n5\n1\none\ntwo\n", true}, // extra lines ignored
        {"-1\n5\n0\n", false},          // no name line, even with count 0
        {"0\n5\n1\none\n", false},      // not an entry file
        {"-1\n\n5\n\n1\none\n", true},  // empty lines ignored
        {"-1\n5\n99999999999\nx\n", false},
    };
    for (const auto& c : cases)
    {
        write(c.first);
        EXPECT_EQ(ReadCacheInfoFile(folder.string(), nullptr, &names), c.second) << c.first;
    }
    write("-1\n5\n2\n");
    EXPECT_TRUE(ReadCacheInfoFile(folder.string(), &time, nullptr));
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(ReadCacheInfoFile(folder.string(), &time, nullptr));
}

TEST(CacheNames, NamesThatStayInsideTheCache)
{
    // A script's cache name is one folder name below the root (the empty name is the root).
    const std::pair<std::string, bool> cacheNames[] = {
        {"Co_Game", true}, {"", true},
        {"A.__C D", true}, {"..", false},
        {".", false},      {"../x", false},
        {"a/b", false},    {"a\\b", false},
        {"/abs", false},   {std::string("a\0b", 3), false},
    };
    for (const auto& c : cacheNames)
        EXPECT_EQ(IsValidCacheName(c.first), c.second) << c.first;
    // A file of an entry lies inside its folder; a "\\" counts as a separator.
    const std::pair<std::string, bool> fileNames[] = {
        {"CAB-a", true},        {"sub/CAB-a", true},
        {"sub\\CAB-a", true},   {"", false},
        {"../outside", false},  {"sub/../../outside", false},
        {"..\\outside", false}, {"/etc/hostname", false},
        {"\\abs", false},       {"./CAB-a", false},
        {"sub//CAB-a", false},  {std::string("CAB\0../x", 8), false},
    };
    for (const auto& c : fileNames)
        EXPECT_EQ(IsValidCachedFileName(c.first), c.second) << c.first;
}

TEST(CacheNames, PlayerCacheNameAndRoot)
{
    DataPathQueries queries;
    queries.companyAndProductNames = [](std::string& company, std::string& product)
    {
        company = "A.B";
        product = "C D";
        return true;
    };
    queries.userLocalLowFolder = [] { return std::string("/tmp/zelva-lowfolder"); };
    SetDataPathQueries(queries);
    EXPECT_EQ(CacheNameForPlayer(false), "A_B_C D");
    EXPECT_EQ(CacheNameForPlayer(true), "A.__C D"); // "A._" joined to "C D" by "_"
    EXPECT_EQ(GetCacheRoot(), "/tmp/zelva-lowfolder/Zelva/VorArozaz/Cache");
    SetDataPathQueries(DataPathQueries());
    EXPECT_EQ(GetCacheRoot(), "");
}

// A loopback server serves a stream; the download feeds it and is done when it is extracted.
TEST(WWWWebStream, ADownloadFeedsAWebStream)
{
    BuildOptions options;
    options.compressed = true;
    const std::vector<uint8_t> data = BuildWebStream({{"CAB-www", std::string(200000, 'q')}}, options);
    webtest::TestHttpServer server;
    webtest::Response ok;
    ok.body.assign(data.begin(), data.end());
    server.Set("/b", ok);
    webtest::Response cut;
    cut.declaredLength = (long long)data.size();
    cut.body.assign(data.begin(), data.begin() + data.size() / 2);
    server.Set("/cut", cut);

    WWW* www = WWW::Create(server.Url("/b").c_str(), nullptr, -1, WWWHeaders());
    ASSERT_TRUE(WaitFor(
        [www]
        {
            UpdateDownloads();
            return www->IsDone();
        }));
    ASSERT_NE(www->GetWebStream(), nullptr);
    EXPECT_EQ(www->GetError(), nullptr);
    www->BlockUntilDone();
    EXPECT_EQ(ReadAll(www->GetWebStream()->GetWriter()->GetEntries()[0].path), std::string(200000, 'q'));
    www->Release();

    WWW* truncated = WWW::Create(server.Url("/cut").c_str(), nullptr, -1, WWWHeaders());
    ASSERT_TRUE(WaitFor(
        [truncated]
        {
            UpdateDownloads();
            return truncated->IsDone();
        }));
    ASSERT_NE(truncated->GetError(), nullptr);
    EXPECT_NE(std::string(truncated->GetError()).find(" URL: "), std::string::npos);
    truncated->Release();
    EXPECT_FALSE(PathExists("mem:/CAB-www"));
}

TEST(CachingManager, ExpirationDelayEvictionAndVersions)
{
    const std::filesystem::path low =
        std::filesystem::temp_directory_path() / ("zelva-caching-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(low);
    DataPathQueries queries;
    queries.companyAndProductNames = [](std::string& company, std::string& product)
    {
        company = "Co";
        product = "Game";
        return true;
    };
    static std::string s_Low;
    s_Low = low.string();
    queries.userLocalLowFolder = [] { return s_Low; };
    SetDataPathQueries(queries);

    Cache cache;
    cache.Open("Co_Game", false);
    ASSERT_FALSE(GetCacheFolder("Co_Game", true).empty());
    logcapture::Lines().clear();
    cache.SetExpirationDelay(20000000);
    EXPECT_EQ(cache.GetExpirationDelay(), 12960000);
    EXPECT_EQ(logcapture::Lines(),
              std::vector<std::string>{"Cache expiration may not be higher then 12960000"});
    uint64_t expiration = 0;
    EXPECT_TRUE(Cache::ReadInfoFile(cache.GetFolder(), &expiration, nullptr));
    EXPECT_EQ(expiration, cache.GetExpiration());

    // Three entries, oldest first; the oldest is in use, so eviction takes the next one.
    const int64_t now = int64_t(std::time(nullptr));
    std::vector<std::string> folders;
    for (int i = 0; i < 3; ++i)
    {
        const std::string folder = cache.GetSubfolder("entry@" + std::to_string(i), true);
        std::ofstream(folder + "/data") << std::string(100, 'x');
        WriteEntryInfoFile(folder, {"data"}, now - 100 + i);
        cache.AddEntry(folder, GetFolderSize(folder));
        folders.push_back(folder);
    }
    EXPECT_EQ(cache.GetEntries()[2].number, 2u);
    // An entry last used before the expiration delay is deleted as it is indexed.
    const std::string stale = cache.GetSubfolder("stale", true);
    WriteEntryInfoFile(stale, {"data"}, now - 13000000);
    cache.AddEntry(stale, 500);
    EXPECT_FALSE(DirectoryExists(stale.c_str()));

    const uint64_t used = cache.GetSpaceUsed();
    EXPECT_TRUE(cache.FreeSpace(1000)); // the default maximum never evicts
    EXPECT_EQ(cache.GetSpaceUsed(), used);
    cache.SetMaximumSpace(used);
    // More than the whole cache holds: refused, and nothing evicted for it.
    EXPECT_FALSE(cache.FreeSpace(used + 1));
    EXPECT_EQ(cache.GetSpaceUsed(), used);
    for (const std::string& folder : folders)
        EXPECT_TRUE(DirectoryExists(folder.c_str())) << folder;
    cache.MarkInUse(folders[0]);
    EXPECT_TRUE(cache.FreeSpace(1));
    EXPECT_TRUE(DirectoryExists(folders[0].c_str()));
    EXPECT_FALSE(DirectoryExists(folders[1].c_str()));
    EXPECT_TRUE(DirectoryExists(folders[2].c_str()));

    // The caching manager answers versions from the entries' info files.
    CachingManager& manager = GetCachingManager();
    const std::string url = "http://host/bundle";
    EXPECT_FALSE(manager.IsVersionCached(url, Hash128()));
    const std::string entry = manager.GetCurrentCache().GetSubfolder(CacheFolderName(url, Hash128()), true);
    // Used a moment ago: an older time would let the manager's index thread, which may still
    // be reading the cache, delete the entry as expired.
    WriteEntryInfoFile(entry, {"CAB-a"}, now - 10);
    EXPECT_TRUE(manager.IsVersionCached(url, Hash128()));
    EXPECT_TRUE(manager.MarkAsUsed(url, Hash128()));
    int64_t time = 0;
    ReadCacheInfoFile(entry, &time, nullptr);
    EXPECT_GE(time, now);
    const std::string temp = CachingManager::NewTempFolder();
    EXPECT_EQ(GetPathLastComponent(temp).size(), 32u);
    EXPECT_TRUE(DirectoryExists(temp.c_str()));

    // Cached downloads reach the manager through its hooks: a queued load while enabled,
    // none while disabled, and the readiness of the current cache.
    InstallCachingManagerHooks();
    const CachedBundleHooks& hooks = GetCachedBundleHooks();
    ASSERT_NE(hooks.loadCachedBundle, nullptr);
    LoadCachedAssetBundleOperation* load = hooks.loadCachedBundle(url, Hash128(), 7);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->GetURL(), url);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(load->IsDone());
    load->Release();
    manager.GetCurrentCache().WaitUntilReady();
    EXPECT_TRUE(hooks.isCacheReady());
    manager.SetEnabled(false);
    EXPECT_EQ(hooks.loadCachedBundle(url, Hash128(), 7), nullptr);
    manager.SetEnabled(true);
    UninstallCachingManagerHooks();
    EXPECT_EQ(GetCachedBundleHooks().loadCachedBundle, nullptr);

    SetDataPathQueries(DataPathQueries());
    std::filesystem::remove_all(low);
}

// Sets the size limit of web streams for one test and puts the default back.
class WebStreamLimitTest : public ::testing::Test
{
protected:
    void SetLimit(uint64_t bytes) { SetWebStreamSizeLimit(bytes); }
    void TearDown() override
    {
        SetWebStreamSizeLimit(kDefaultWebStreamSizeLimit);
        SetWebStreamEntryLimit(kDefaultWebStreamEntryLimit);
    }
};

namespace
{
using Sizes = std::vector<std::pair<std::string, uint32_t>>;

// An LZMA stream whose block is `directory` followed by `zeros` zero bytes.
std::vector<uint8_t> ZerosStream(const std::vector<uint8_t>& directory, uint64_t zeros)
{
    BuildOptions options;
    options.compressed = true;
    return webstreambuilder::WrapDataBlock(webstreambuilder::CompressLzmaWithZeros(directory, zeros, 8388608),
                                           uint32_t(directory.size() + zeros), options);
}

// A directory of `count` entries that all name the same `size` bytes just after it.
std::vector<uint8_t> SharedBytesDirectory(uint32_t count, uint32_t size)
{
    Sizes files;
    for (uint32_t i = 0; i < count; ++i)
        files.emplace_back("CAB-share" + std::to_string(1000 + i), 0);
    std::vector<uint8_t> directory = webstreambuilder::BuildDirectory(files);
    const uint32_t start = uint32_t(directory.size());
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i)
    {
        at += files[i].first.size() + 1;
        for (int b = 0; b < 4; ++b)
        {
            directory[at + size_t(b)] = uint8_t(start >> (24 - 8 * b));
            directory[at + 4 + size_t(b)] = uint8_t(size >> (24 - 8 * b));
        }
        at += 8;
    }
    return directory;
}

// A directory of `count` files of `size` bytes each, one after another.
std::vector<uint8_t> SmallFilesDirectory(uint32_t count, uint32_t size)
{
    Sizes files;
    for (uint32_t i = 0; i < count; ++i)
        files.emplace_back("f" + std::to_string(i), size);
    return webstreambuilder::BuildDirectory(files);
}

} // namespace

// The directory is judged as its bytes arrive, before anything is kept for it: a count or an
// entry that cannot fit where the files begin, or that runs past the block, is invalid as
// soon as it is read.
TEST(WebStreamWriter, DirectoriesThatLieAreRefusedAsTheyArrive)
{
    const std::vector<uint8_t> good = webstreambuilder::BuildDirectory({{"CAB-a", 1}, {"b", 2}});
    const uint64_t goodTotal = good.size() + 3;
    auto entry = [](std::vector<uint8_t> out, const std::string& name, uint32_t offset, uint32_t size)
    {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        PutU32(out, offset);
        PutU32(out, size);
        return out;
    };
    auto count = [](uint32_t n)
    {
        std::vector<uint8_t> out;
        PutU32(out, n);
        return out;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        uint64_t blockTotal;
        WebStreamWriter::DirectoryParse result;
    };
    const Case cases[] = {
        {"a directory and its files", good, goodTotal, WebStreamWriter::kDirectoryComplete},
        {"a directory not all there yet", std::vector<uint8_t>(good.begin(), good.end() - 3), goodTotal,
         WebStreamWriter::kDirectoryIncomplete},
        {"an empty directory", count(0), 4, WebStreamWriter::kDirectoryComplete},
        // Nothing else is read for these: the count alone is impossible.
        {"2^32-1 entries in a 4 GiB block", count(0xFFFFFFFFu), 0xFFFFFFFFull,
         WebStreamWriter::kDirectoryInvalid},
        {"more entries than the block holds", count(1000), 9000, WebStreamWriter::kDirectoryInvalid},
        {"entries past the first file's offset", entry(count(3), "CAB-a", 20, 1), 1000,
         WebStreamWriter::kDirectoryInvalid},
        {"a directory longer than the first file's offset",
         entry(entry(count(2), "a", 15, 1), "bbbbbbbb", 16, 1), 1000, WebStreamWriter::kDirectoryInvalid},
        {"a file past the block's total", entry(count(1), "CAB-a", 18, 100), 117,
         WebStreamWriter::kDirectoryInvalid},
        {"a file that ends at the block's total", entry(count(1), "CAB-a", 18, 100), 118,
         WebStreamWriter::kDirectoryComplete},
        {"a name repeated", entry(entry(count(2), "CAB-a", 26, 1), "CAB-a", 27, 1), 100,
         WebStreamWriter::kDirectoryInvalid},
        {"a name repeated in another spelling", entry(entry(count(2), "d/CAB-a", 32, 1), "d/./CAB-a", 33, 1),
         100, WebStreamWriter::kDirectoryInvalid},
        {"a name of 64 KiB", entry(count(1), std::string(65536, 'n'), 65549, 1), 70000,
         WebStreamWriter::kDirectoryInvalid},
        {"a name of 64 KiB without its end",
         [&]
         {
             std::vector<uint8_t> out = count(1);
             out.resize(out.size() + 65536, 'n');
             return out;
         }(),
         70000, WebStreamWriter::kDirectoryInvalid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<WebStreamFileEntry> entries;
        std::string error;
        EXPECT_EQ(
            WebStreamWriter::ParseDirectory(c.bytes.data(), c.bytes.size(), entries, error, c.blockTotal),
            c.result);
        EXPECT_EQ(error.empty(), c.result == WebStreamWriter::kDirectoryComplete) << error;
        // Byte by byte the reader comes to the same answer, and stops taking bytes there.
        WebStreamWriter::DirectoryReader reader(c.blockTotal);
        WebStreamWriter::DirectoryParse last = WebStreamWriter::kDirectoryIncomplete;
        size_t taken = 0;
        for (uint8_t byte : c.bytes)
        {
            size_t used = 0;
            last = reader.Add(&byte, 1, used);
            taken += used;
        }
        EXPECT_EQ(last, c.result);
        if (c.result == WebStreamWriter::kDirectoryComplete)
        {
            EXPECT_EQ(taken, c.bytes.size());
        }
    }

    // Given the files' bytes behind it, the reader takes only the directory's.
    std::vector<uint8_t> block = good;
    block.insert(block.end(), {'x', 'y', 'z'});
    WebStreamWriter::DirectoryReader reader(block.size());
    size_t used = 0;
    ASSERT_EQ(reader.Add(block.data(), block.size(), used), WebStreamWriter::kDirectoryComplete);
    EXPECT_EQ(used, good.size());
    ASSERT_EQ(reader.GetEntries().size(), 2u);
    EXPECT_EQ(reader.GetEntries()[1].name, "b");
    EXPECT_EQ(reader.GetEntries()[1].start, good.size() + 1);
    EXPECT_EQ(reader.GetEntries()[1].end, good.size() + 3);
}

// Streams that would unpack to more than the limit, or whose header lies, end with an error
// (so the download is done) and leave no folder behind.
TEST_F(WebStreamLimitTest, StreamsPastTheLimitOrLyingEndWithAnError)
{
    const uint64_t limit = 16u << 20;
    SetLimit(limit);
    const std::string tooLarge = WebStreamSizeLimitError(limit);
    EXPECT_EQ(tooLarge, "Invalid Zelva Web File (it unpacks to more than 16777216 bytes, the limit).");

    const std::vector<uint8_t> manyEntries = SmallFilesDirectory(200000, 0);
    // Below the entry limit, but each empty file's records count.
    const std::vector<uint8_t> manyEmpty = SmallFilesDirectory(16000, 0);
    // One level that claims more than the block holds.
    std::vector<uint8_t> lyingLevel = BuildWebStream({{"CAB-level", "0123456789"}});
    WebStreamHeader header;
    ASSERT_EQ(ParseWebStreamHeader(header, lyingLevel.data(), lyingLevel.data() + lyingLevel.size()), 0);
    const size_t levelEnd = header.headerSize - 8 - 4; // the level's second word, before two u32
    for (int b = 0; b < 4; ++b)
        lyingLevel[levelEnd + size_t(b)] = uint8_t(0x7fffffff >> (24 - 8 * b));
    // An LZMA block that declares fewer bytes than its directory takes.
    const std::vector<uint8_t> directory = webstreambuilder::BuildDirectory({{"CAB-short", 5}});
    BuildOptions packed;
    packed.compressed = true;
    std::vector<uint8_t> shortBlock =
        webstreambuilder::WrapDataBlock(webstreambuilder::CompressLzmaWithZeros(directory, 5, 8388608),
                                        uint32_t(directory.size() + 5), packed);
    ASSERT_EQ(ParseWebStreamHeader(header, shortBlock.data(), shortBlock.data() + shortBlock.size()), 0);
    shortBlock[header.headerSize + 5] = 6; // the LZMA size's low byte: 6 bytes

    struct Case
    {
        const char* name;
        std::vector<uint8_t> stream;
        std::string error;
    };
    const Case cases[] = {
        {"declared past the limit",
         ZerosStream(webstreambuilder::BuildDirectory({{"CAB-bomb", 64u << 20}}), 64u << 20), tooLarge},
        {"64 entries sharing one MiB", ZerosStream(SharedBytesDirectory(64, 1u << 20), 1u << 20), tooLarge},
        {"a directory naming more files than the entry limit", ZerosStream(manyEntries, 0),
         "Invalid Zelva Web File (it names more than 16384 files, the limit)."},
        {"one file more than the entry limit", ZerosStream(SmallFilesDirectory(16385, 0), 0),
         WebStreamEntryLimitError(kDefaultWebStreamEntryLimit)},
        // Each one-byte file costs a whole chunk and its records: 4,000 of them are 36 MiB.
        {"4,000 one-byte files", ZerosStream(SmallFilesDirectory(4000, 1), 4000), tooLarge},
        {"16,000 empty files", ZerosStream(manyEmpty, 0), tooLarge},
        {"a level past the data", lyingLevel, "Invalid Zelva Web File (a level ends past the data)."},
        {"a block shorter than its directory", shortBlock, "Invalid Zelva Web File (Can't read Directory)."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebStream* stream = Extract(c.stream, 65536);
        stream->UpdateLevels();
        EXPECT_EQ(stream->GetError(), c.error);
        EXPECT_TRUE(stream->IsDone());
        const std::string folder =
            stream->GetWriter() != nullptr ? stream->GetWriter()->GetTargetFolder() : "";
        stream->Release();
        if (!folder.empty())
        {
            EXPECT_FALSE(PathExists(folder.c_str())) << folder;
        }
    }

    // Within the limit the same shapes unpack: 1,000 one-byte files are 9 MiB at their cost.
    WebStream* within = Extract(ZerosStream(SharedBytesDirectory(8, 1u << 20), 1u << 20), 65536);
    EXPECT_FALSE(within->HasError()) << within->GetError();
    ASSERT_EQ(within->GetWriter()->GetEntries().size(), 8u);
    EXPECT_EQ(ReadAll(within->GetWriter()->GetEntries()[0].path), std::string(1u << 20, '\0'));
    within->Release();
    WebStream* small = Extract(ZerosStream(SmallFilesDirectory(1000, 1), 1000), 65536);
    EXPECT_FALSE(small->HasError()) << small->GetError();
    ASSERT_EQ(small->GetWriter()->GetEntries().size(), 1000u);
    EXPECT_EQ(ReadAll(small->GetWriter()->GetEntries()[999].path), std::string(1, '\0'));
    const std::string smallFolder = small->GetWriter()->GetTargetFolder();
    small->Release();
    EXPECT_FALSE(PathExists(smallFolder.c_str()));

    // The entry limit is a setting.
    SetWebStreamEntryLimit(999);
    WebStream* counted = Extract(ZerosStream(SmallFilesDirectory(1000, 1), 1000), 65536);
    EXPECT_EQ(counted->GetError(), WebStreamEntryLimitError(999));
    counted->Release();
}

// What a bomb costs in resident memory: no more than the limit (or what a stream just within it
// costs in this build) over what a small stream costs.
TEST_F(WebStreamLimitTest, ABombsPeakMemoryStaysWithinTheLimit)
{
    const uint64_t limit = 16u << 20;
    SetLimit(limit);
    // What unpacking a stream that is within the limit grows the peak by.
    const auto unpackedGrowth = [](const std::vector<uint8_t>& bytes)
    {
        return peakmemory::PeakGrowth(
            [&bytes]
            {
                WebStream* stream = Extract(bytes, 65536);
                EXPECT_FALSE(stream->HasError()) << stream->GetError();
                stream->Release();
            });
    };
    const uint64_t margin = unpackedGrowth(BuildWebStream({{"CAB-small", std::string(65536, 's')}}));
    RecordProperty("PeakGrowthSmallStream", std::to_string(margin));
    // The control: a stream that unpacks to just under the limit, measured in this build and
    // process. A sanitizer's shadow memory for what is unpacked counts in every run alike, so
    // a bomb stopped at the limit may cost what the control cost, not only the limit.
    const uint32_t controlSize = uint32_t(limit) - 65536;
    const uint64_t controlGrowth = unpackedGrowth(
        ZerosStream(webstreambuilder::BuildDirectory({{"CAB-control", controlSize}}), controlSize));
    RecordProperty("PeakGrowthControlStream", std::to_string(controlGrowth));
    const uint64_t allowed = std::max(limit, controlGrowth) + margin;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stream;
    };
    // Without the limit these unpack to 256 MiB.
    const Case cases[] = {
        {"one file of 256 MiB",
         ZerosStream(webstreambuilder::BuildDirectory({{"CAB-bomb", 256u << 20}}), 256u << 20)},
        {"64 files sharing 4 MiB", ZerosStream(SharedBytesDirectory(64, 4u << 20), 4u << 20)},
        // 10,000 memory files of one chunk each: 95 MiB if they were made.
        {"10,000 one-byte files", ZerosStream(SmallFilesDirectory(10000, 1), 10000)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint64_t growth = peakmemory::PeakGrowth(
            [&]
            {
                WebStream* stream = Extract(c.stream, 65536);
                EXPECT_EQ(stream->GetError(), WebStreamSizeLimitError(limit));
                stream->Release();
            });
        RecordProperty(std::string("PeakGrowth ") + c.name, std::to_string(growth));
        EXPECT_LE(growth, allowed) << "a small stream grew the peak by " << margin
                                   << ", one just under the limit by " << controlGrowth;
    }
}

// A stream stopped while it unpacks (the download disposed, the player quitting) stops between
// two decoding steps instead of after the whole block.
TEST(WebStream, StoppingEndsTheDecompressionAtOnce)
{
    const uint32_t size = 512u << 20;
    const std::vector<uint8_t> data =
        ZerosStream(webstreambuilder::BuildDirectory({{"CAB-long", size}}), size);
    webtest::TestHttpServer server;
    webtest::Response ok;
    ok.body.assign(data.begin(), data.end());
    server.Set("/long", ok);

    for (bool throughDownload : {false, true})
    {
        SCOPED_TRACE(throughDownload ? "the download disposed" : "the stream stopped");
        WebStream* stream = nullptr;
        WWW* www = nullptr;
        if (throughDownload)
        {
            www = WWW::Create(server.Url("/long").c_str(), nullptr, -1, WWWHeaders());
            ASSERT_TRUE(WaitFor([www] { return www->GetWebStream() != nullptr; }));
            stream = www->GetWebStream();
        }
        else
        {
            stream = new WebStream(nullptr, Hash128(), 0);
            stream->Feed(data.data(), uint32_t(data.size()), true);
        }
        stream->Retain();
        ASSERT_TRUE(WaitFor(
            [stream] { return stream->GetWriter() != nullptr && stream->GetWriter()->GetProduced() > 0; }));
        const auto start = std::chrono::steady_clock::now();
        if (throughDownload)
        {
            www->Cancel();
            www->Release();
        }
        else
            stream->StopThread();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 1.0);
        EXPECT_LT(stream->GetWriter()->GetProduced(), size / 2);
        stream->Release();
    }
}

// A download whose web stream lies or is too large is done, with the stream's error.
TEST_F(WebStreamLimitTest, ADownloadOfALyingStreamEndsWithItsError)
{
    SetLimit(16u << 20);
    std::vector<uint8_t> lyingLevel = BuildWebStream({{"CAB-level", "0123456789"}});
    WebStreamHeader header;
    ASSERT_EQ(ParseWebStreamHeader(header, lyingLevel.data(), lyingLevel.data() + lyingLevel.size()), 0);
    lyingLevel[header.headerSize - 12] = 0x7f; // the level's decompressed end
    struct Case
    {
        const char* name;
        std::vector<uint8_t> body;
        std::string error;
    };
    const Case cases[] = {
        {"declared past the limit",
         ZerosStream(webstreambuilder::BuildDirectory({{"CAB-bomb", 64u << 20}}), 64u << 20),
         WebStreamSizeLimitError(16u << 20)},
        {"a level past the data", lyingLevel, "Invalid Zelva Web File (a level ends past the data)."},
    };
    webtest::TestHttpServer server;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        webtest::Response answer;
        answer.body.assign(c.body.begin(), c.body.end());
        server.Set("/s", answer);
        WWW* www = WWW::Create(server.Url("/s").c_str(), nullptr, -1, WWWHeaders());
        EXPECT_TRUE(WaitFor(
            [www]
            {
                UpdateDownloads();
                return www->IsDone();
            }));
        ASSERT_NE(www->GetError(), nullptr);
        EXPECT_EQ(std::string(www->GetError()), c.error + " URL: " + server.Url("/s"));
        www->Release();
    }
}

namespace
{
// The current cache in a folder of its own for one test (company "Co", the given product); the
// cache's maximum is put back and the folder removed at the end.
class ScopedTestCache
{
public:
    explicit ScopedTestCache(const char* product)
    {
        s_Product = product;
        s_Low = (std::filesystem::temp_directory_path() /
                 ("zelva-caching-" + s_Product + "-" + std::to_string(getpid())))
                    .string();
        std::filesystem::remove_all(s_Low);
        DataPathQueries queries;
        queries.companyAndProductNames = [](std::string& company, std::string& name)
        {
            company = "Co";
            name = s_Product;
            return true;
        };
        queries.userLocalLowFolder = [] { return s_Low; };
        SetDataPathQueries(queries);
        Get().WaitUntilReady();
        m_Maximum = Get().GetMaximumSpace();
    }
    ~ScopedTestCache()
    {
        Get().SetMaximumSpace(m_Maximum);
        SetDataPathQueries(DataPathQueries());
        std::filesystem::remove_all(s_Low);
    }
    static Cache& Get() { return GetCachingManager().GetCurrentCache(); }

private:
    static inline std::string s_Low;
    static inline std::string s_Product;
    uint64_t m_Maximum = 0;
};
} // namespace

// A cached stream larger than the whole cache evicts nothing: it is refused by the cache at
// once and unpacks in memory instead.
TEST(CachingManager, AStreamLargerThanTheCacheEvictsNothing)
{
    ScopedTestCache scoped("Large");
    Cache& cache = scoped.Get();
    const std::string kept = cache.GetSubfolder("kept", true);
    ASSERT_FALSE(kept.empty());
    std::ofstream(kept + "/data") << std::string(100, 'k');
    WriteEntryInfoFile(kept, {"data"}, int64_t(std::time(nullptr)) - 10);
    cache.AddEntry(kept, GetFolderSize(kept));
    // Room for a small file's blocks; the larger stream is past the whole cache.
    cache.SetMaximumSpace(cache.GetSpaceUsed() + 20000);

    BuildOptions options;
    options.compressed = true;
    for (const size_t size : {size_t(cache.GetMaximumSpace() + 1000), size_t(100)})
    {
        SCOPED_TRACE(size);
        WebStream* stream = new WebStream("http://host/large.bundle", Hash128(), 0);
        stream->Retain();
        const std::vector<uint8_t> data = BuildWebStream({{"CAB-large", std::string(size, 'l')}}, options);
        stream->Feed(data.data(), uint32_t(data.size()), true);
        stream->WaitForDecompression();
        EXPECT_FALSE(stream->HasError()) << stream->GetError();
        const bool fits = size < 20000;
        EXPECT_EQ(stream->GetWriter()->GetType(), fits ? kWebStreamLzmaCache : kWebStreamLzmaMemory);
        EXPECT_EQ(stream->GetURL().empty(), !fits);
        EXPECT_TRUE(DirectoryExists(kept.c_str()))
            << "the cache gave up an entry for a stream it cannot hold";
        stream->Release();
    }
}

// A cached stream evicts only what its files take as they begin: one that declares nearly the
// whole cache but holds one small file leaves the other entries in place, and the cache counts
// each file at whole disk blocks.
TEST(CachingManager, AStreamEvictsOnlyWhatItsFilesTake)
{
    ScopedTestCache scoped("Declared");
    Cache& cache = scoped.Get();
    std::vector<std::string> kept;
    for (const char* name : {"older", "newer"})
    {
        const std::string folder = cache.GetSubfolder(name, true);
        ASSERT_FALSE(folder.empty());
        std::ofstream(folder + "/data") << std::string(100, 'k');
        WriteEntryInfoFile(folder, {"data"}, int64_t(std::time(nullptr)) - 10);
        cache.AddEntry(folder, 100000);
        kept.push_back(folder);
    }
    const uint64_t used = cache.GetSpaceUsed();
    cache.SetMaximumSpace(used + 50000);

    // The block declares 240,000 bytes, most of them zeros no file names.
    const std::vector<uint8_t> directory = webstreambuilder::BuildDirectory({{"CAB-declared", 100}});
    const uint32_t blockSize = 240000;
    BuildOptions options;
    options.compressed = true;
    const std::vector<uint8_t> data = webstreambuilder::WrapDataBlock(
        webstreambuilder::CompressLzmaWithZeros(directory, blockSize - directory.size(), 8388608), blockSize,
        options);
    WebStream* stream = new WebStream("http://host/declared.bundle", Hash128(), 0);
    stream->Retain();
    stream->Feed(data.data(), uint32_t(data.size()), true);
    stream->WaitForDecompression();
    EXPECT_FALSE(stream->HasError()) << stream->GetError();
    EXPECT_EQ(stream->GetWriter()->GetType(), kWebStreamLzmaCache);
    stream->Release();
    for (const std::string& folder : kept)
        EXPECT_TRUE(DirectoryExists(folder.c_str())) << folder << " was evicted for bytes no file holds";
    // The file, the info file and the entry's folder, one block each.
    EXPECT_EQ(cache.GetSpaceUsed(), used + 3 * 4096);
}

namespace
{
std::string Repeat(const std::string& part, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

// What a folder holds on disk: a block for each folder and each file's bytes in whole blocks.
uint64_t DiskBytes(const std::string& folder)
{
    uint64_t total = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (it->is_directory(error))
            total += 4096;
        else
            total += (it->file_size(error) + 4095) / 4096 * 4096;
    }
    return total;
}

// `count` files, each under `depth` folders of its own ("d<i>/x/x/.../f").
Files DeepFiles(size_t count, size_t depth, bool sharedChain = false)
{
    Files files;
    for (size_t i = 0; i < count; ++i)
    {
        const std::string top = sharedChain ? "d" : "d" + std::to_string(i);
        files.emplace_back(top + "/" + Repeat("x/", depth - 1) + "f" + std::to_string(i), "z");
    }
    return files;
}
} // namespace

// The directory counts the folders its names need, once each however many names share them,
// and refuses a name that lies deeper than the limit.
TEST(WebStreamWriter, FoldersAreCountedOnceAndNamesLieAtMost480Deep)
{
    struct Case
    {
        const char* name;
        Sizes files;
        bool valid;
        uint64_t folders;
    };
    const Case cases[] = {
        {"480 folders", {{Repeat("a/", 480) + "f", 1}}, true, 480},
        {"481 folders", {{Repeat("a/", 481) + "f", 1}}, false, 0},
        // The longest name there is (1,024 bytes) could reach 511 folders.
        {"a 1,023-byte name of one-letter folders", {{Repeat("a/", 511) + "f", 1}}, false, 0},
        {"files sharing their folders", {{"x/y/f1", 1}, {"x/y/f2", 1}, {"x/g", 1}}, true, 2},
        {"one folder name repeated", {{"a/a/a/f", 1}, {"a/a/g", 1}}, true, 3},
        {"one name in two parents", {{"p/q/f", 1}, {"r/q/f", 1}}, true, 4},
        {"no folders", {{"CAB-a", 1}, {"b", 1}}, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> directory = webstreambuilder::BuildDirectory(c.files);
        WebStreamWriter::DirectoryReader reader(directory.size() + 16);
        size_t used = 0;
        const WebStreamWriter::DirectoryParse parsed = reader.Add(directory.data(), directory.size(), used);
        EXPECT_EQ(parsed, c.valid ? WebStreamWriter::kDirectoryComplete : WebStreamWriter::kDirectoryInvalid);
        EXPECT_EQ(reader.TooDeep(), !c.valid);
        if (c.valid)
            EXPECT_EQ(reader.GetFolderCount(), c.folders);
    }
    // A stream with a name too deep ends with its own error.
    WebStream* stream = Extract(BuildWebStream({{Repeat("a/", 481) + "f", "1"}}), 4096);
    EXPECT_EQ(stream->GetError(), WebStreamNameDepthError());
    stream->Release();
}

// A directory's names may need at most 16,384 distinct folders, whatever the cache allows: one
// file in a folder of its own at the entry limit still loads, one more folder is refused as the
// directory is read.
TEST(WebStreamWriter, ADirectoryNeedsAtMost16384Folders)
{
    const size_t limit = WebStreamWriter::DirectoryReader::kMaxFolders;
    // `count` names, each in a folder of its own: "d<i>/f".
    auto ownFolders = [](size_t count)
    {
        Sizes files;
        for (size_t i = 0; i < count; ++i)
            files.emplace_back("d" + std::to_string(i) + "/f", 1);
        return files;
    };
    Sizes deep = {{Repeat("a/", 480) + "f", 1}};
    for (size_t i = 0; deep.size() * 480 <= limit; ++i)
        deep.emplace_back("b" + std::to_string(i) + "/" + Repeat("a/", 479) + "f", 1);
    Sizes shared;
    for (size_t i = 0; i < limit; ++i)
        shared.emplace_back("one/f" + std::to_string(i), 1);
    struct Case
    {
        const char* name;
        Sizes files;
        bool valid;
    };
    const Case cases[] = {
        {"16,384 files, each in a folder of its own", ownFolders(limit), true},
        {"16,385 files, each in a folder of its own", ownFolders(limit + 1), false},
        {"16,384 files in one folder", shared, true},
        {"35 names 480 folders deep", deep, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> directory = webstreambuilder::BuildDirectory(c.files);
        // The directory and every file's one byte.
        WebStreamWriter::DirectoryReader reader(directory.size() + c.files.size());
        size_t used = 0;
        const WebStreamWriter::DirectoryParse parsed = reader.Add(directory.data(), directory.size(), used);
        EXPECT_EQ(parsed, c.valid ? WebStreamWriter::kDirectoryComplete : WebStreamWriter::kDirectoryInvalid);
        EXPECT_EQ(reader.TooManyFolders(), !c.valid);
        EXPECT_FALSE(reader.TooDeep());
        EXPECT_LE(reader.GetFolderCount(), uint64_t(limit) + 1);
    }
    // At the bound a memory stream loads every file.
    Files atLimit;
    for (size_t i = 0; i < limit; ++i)
        atLimit.emplace_back("d" + std::to_string(i) + "/f", "z");
    WebStream* loaded = Extract(BuildWebStream(atLimit), 1 << 20);
    EXPECT_FALSE(loaded->HasError()) << loaded->GetError();
    const std::vector<WebStreamFileEntry> entries = loaded->GetWriter()->GetEntries();
    ASSERT_EQ(entries.size(), limit);
    EXPECT_FALSE(entries.back().path.empty());
    loaded->Release();
}

// A cached stream of deep names counts every folder it makes: one whose directory shows that it
// cannot fit is refused at once and unpacks in memory, and the disk holds no more than twice
// the cache's maximum (a 1 MB cache used to take 157 MiB of folders from 200 files 200 deep).
// A stream that fits is counted as the start-up index counts it.
TEST(CachingManager, EveryFolderAStreamMakesCountsAgainstTheCache)
{
    struct Case
    {
        const char* name;
        Files files;
        bool cached;
    };
    const Case cases[] = {
        // Below the stream's own folder limit: the cache must refuse these itself.
        {"80 files, each 200 folders deep", DeepFiles(80, 200), false},
        {"160 files, each 100 folders deep", DeepFiles(160, 100), false},
        {"20 files, each 4 folders deep", DeepFiles(20, 4), true},
        {"100 files in one folder 100 deep", DeepFiles(100, 100, true), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedTestCache scoped("Deep");
        Cache& cache = scoped.Get();
        // The index outlives each row's folder: the maximum leaves 1 MB beyond what it counts.
        const uint64_t maximum = 1000000;
        const uint64_t usedBefore = cache.GetSpaceUsed();
        const size_t entriesBefore = cache.GetEntries().size();
        cache.SetMaximumSpace(usedBefore + maximum);
        BuildOptions options;
        options.compressed = true;
        const std::vector<uint8_t> data = BuildWebStream(c.files, options);
        WebStream* stream = new WebStream("http://host/deep.bundle", Hash128(), 0);
        stream->Retain();
        stream->Feed(data.data(), uint32_t(data.size()), true);
        stream->WaitForDecompression();
        EXPECT_FALSE(stream->HasError()) << stream->GetError();
        EXPECT_EQ(stream->GetWriter()->GetType(), c.cached ? kWebStreamLzmaCache : kWebStreamLzmaMemory);
        const std::string root = DeleteLastPathNameComponent(cache.GetFolder());
        EXPECT_LE(DiskBytes(root), 2 * maximum);
        const std::vector<CacheEntry> entries = cache.GetEntries();
        ASSERT_EQ(entries.size(), entriesBefore + (c.cached ? 1 : 0));
        if (c.cached)
        {
            // The newest entry: counted as the start-up index would count its folder.
            EXPECT_EQ(entries.back().size, GetFolderSize(entries.back().path));
            EXPECT_LE(cache.GetSpaceUsed() - usedBefore, maximum);
        }
        stream->Release();
        WaitForCacheFolderRemovals();
    }
}

// At the cache's default maximum (which bounds nothing) a stream of deep names is refused from
// its directory alone: no folder is made, in the cache or in memory (1,084 bytes used to make
// 60,207 folders).
TEST(CachingManager, AStreamPastTheFolderLimitMakesNoFolder)
{
    ScopedTestCache scoped("Folders");
    Cache& cache = scoped.Get();
    ASSERT_EQ(cache.GetMaximumSpace(), uint64_t(9223372036854775807ull));
    const std::string root = DeleteLastPathNameComponent(cache.GetFolder());
    const uint64_t diskBefore = DiskBytes(root);
    BuildOptions options;
    options.compressed = true;
    // 100 files, each 200 folders of its own deep: 20,000 folders.
    const std::vector<uint8_t> data = BuildWebStream(DeepFiles(100, 200), options);
    for (const bool cached : {true, false})
    {
        SCOPED_TRACE(cached ? "cached" : "in memory");
        WebStream* stream = new WebStream(cached ? "http://host/folders.bundle" : nullptr, Hash128(), 0);
        stream->Retain();
        stream->Feed(data.data(), uint32_t(data.size()), true);
        stream->WaitForDecompression();
        EXPECT_EQ(stream->GetError(), WebStreamFolderLimitError());
        EXPECT_TRUE(stream->GetWriter()->GetTargetFolder().empty());
        EXPECT_EQ(DiskBytes(root), diskBefore);
        stream->Release();
    }
}

// The folder of a cached stream that did not finish goes on a thread of its own: releasing the
// stream on this thread takes no time however large the tree (it used to be removed here).
TEST(CachingManager, AFailedStreamsFolderIsRemovedOffTheReleasingThread)
{
    ScopedTestCache scoped("Failed");
    BuildOptions options;
    options.compressed = true;
    // 5,000 folders, then a CRC that does not match: the stream fails once every file is made.
    const std::vector<uint8_t> data = BuildWebStream(DeepFiles(50, 100), options);
    WebStream* stream = new WebStream("http://host/failed.bundle", Hash128(), 0x1234567);
    stream->Retain();
    stream->Feed(data.data(), uint32_t(data.size()), true);
    stream->WaitForDecompression();
    ASSERT_TRUE(stream->HasError());
    EXPECT_NE(stream->GetError().find("CRC Mismatch"), std::string::npos) << stream->GetError();
    const std::string temporary = stream->GetWriter()->GetTargetFolder();
    ASSERT_TRUE(DirectoryExists(temporary.c_str()));
    const auto start = std::chrono::steady_clock::now();
    stream->Release();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 0.1);
    WaitForCacheFolderRemovals();
    EXPECT_FALSE(DirectoryExists(temporary.c_str()));
}
