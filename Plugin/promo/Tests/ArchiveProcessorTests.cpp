#include "Plugin/promo/Archives/ArchiveProcessor.h"

#include <gtest/gtest.h>

#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/promo/Archives/Archive.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"

namespace
{
namespace fs = std::filesystem;
using nbtest::ScratchFolder;
using nbtest::ZipBuilder;
using Action = nbx::ArchiveProcessor::Action;
using Status = nbx::ArchiveProcessor::Status;
using Result = nbx::ArchiveProcessor::Result;

std::shared_ptr<nbx::Archive> ZipOf(const ScratchFolder& folder, const std::string& name,
                                    const ZipBuilder& zip)
{
    zip.Write(folder / name);
    return nbx::Archive::Create(folder / name);
}

// A scratch folder with an existing, empty destination "out" beside the source files.
struct Extraction
{
    Extraction() { fs::create_directories(out); }
    ScratchFolder folder;
    std::string out = folder / "stage/out";

    Result Run(const std::shared_ptr<nbx::Archive>& archive, nbx::CancellationToken token = {})
    {
        return nbx::ArchiveProcessor::Extract(archive, out, token);
    }
};

// Records every handler call and answers with the scripted action for "call:name".
class ScriptedTask : public nbx::ArchiveProcessor::Task
{
public:
    Action BeginFile(const std::shared_ptr<nbx::Archive>&, const char* name,
                     const nbx::CancellationToken&) override
    {
        return Record("begin", name);
    }
    Action ProcessFileData(const std::shared_ptr<nbx::Archive>&, const char* name, const uint8_t*,
                           uint32_t count, const nbx::CancellationToken& token) override
    {
        chunks.push_back(count);
        if (cancelInData)
            token.Cancel();
        return Record("data", name);
    }
    Action EndFile(const std::shared_ptr<nbx::Archive>&, const char* name,
                   const nbx::CancellationToken&) override
    {
        return Record("end", name);
    }

    Action Record(const std::string& call, const std::string& name)
    {
        calls.push_back(call + ":" + name);
        const auto found = script.find(call + ":" + name);
        return found != script.end() ? found->second : Action::Continue;
    }

    std::map<std::string, Action> script;
    std::vector<std::string> calls;
    std::vector<uint32_t> chunks;
    bool cancelInData = false;
};

TEST(ArchiveProcessor, ExtractWritesEveryFileIntoTheFolder)
{
    Extraction run;
    const std::string big(600000, 'q'); // three chunks
    fs::create_directories(run.out + "/sub");
    auto zip = ZipOf(run.folder, "p.zip",
                     ZipBuilder().Add("a.txt", "alpha", true).Add("empty", "").Add("sub/b.bin", big, true));
    EXPECT_EQ(run.Run(zip), Result(Status::Succeeded, ""));
    EXPECT_EQ(nbtest::ListFiles(run.out), (std::vector<std::string>{"a.txt", "empty", "sub/b.bin"}));
    EXPECT_EQ(nbtest::ReadBytes(run.out + "/a.txt"), "alpha");
    EXPECT_EQ(nbtest::ReadBytes(run.out + "/empty"), "");
    EXPECT_EQ(nbtest::ReadBytes(run.out + "/sub/b.bin"), big);

    // A second run replaces what the first wrote.
    auto changed = ZipOf(run.folder, "q.zip", ZipBuilder().Add("a.txt", "A"));
    EXPECT_EQ(run.Run(changed), Result(Status::Succeeded, ""));
    EXPECT_EQ(nbtest::ReadBytes(run.out + "/a.txt"), "A");
}

TEST(ArchiveProcessor, EdgesOfTheFolderLayout)
{
    struct Case
    {
        const char* what;
        ZipBuilder zip;
        Result result;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"no files", ZipBuilder(), {Status::Succeeded, ""}, {}},
        {"missing sub-folder",
         ZipBuilder().Add("a", "1").Add("nosuch/b", "2"),
         {Status::Failed, "Failed to process file \"nosuch/b\"."},
         {"a"}},
        {"folder entry becomes an empty file",
         ZipBuilder().Add("dir/", "").Add("dir/x", "1"),
         {Status::Failed, "Failed to process file \"dir/x\"."},
         {"dir"}},
        {"name that does not open",
         ZipBuilder().Add(std::string("a\0b", 3), "1"),
         {Status::Failed, "Failed to open file \"a\" from source archive."},
         {}},
    };
    for (const Case& c : cases)
    {
        Extraction run;
        EXPECT_EQ(run.Run(ZipOf(run.folder, "p.zip", c.zip)), c.result) << c.what;
        EXPECT_EQ(nbtest::ListFiles(run.out), c.written) << c.what;
    }
}

TEST(ArchiveProcessor, HostileNamesWriteNothingOutsideTheDestination)
{
    const char* names[] = {
        "../escaped.txt",    "../../escaped.txt", "sub/../../escaped.txt", "sub/./.././../escaped.txt",
        "..\\escaped.txt",   "/tmp/escaped.txt",  "\\escaped.txt",         "evil:/tmp/escaped.txt",
        "cache:escaped.txt", "C:escaped.txt",
    };
    for (const char* name : names)
    {
        Extraction run;
        fs::create_directories(run.out + "/sub");
        auto zip = ZipOf(run.folder, "p.zip", ZipBuilder().Add(name, "owned"));
        EXPECT_EQ(run.Run(zip),
                  Result(Status::Failed, std::string("Failed to process file \"") + name + "\"."))
            << name;
        // Only the zip itself exists in the scratch folder, and nothing landed in /tmp.
        EXPECT_EQ(nbtest::ListFiles(run.folder.Path().string()), std::vector<std::string>{"p.zip"}) << name;
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt")) << name;
    }
}

TEST(ArchiveProcessor, OverlayDuplicatesAreWrittenTwiceWithTheLaterData)
{
    Extraction run;
    auto a = ZipOf(run.folder, "a.zip", ZipBuilder().Add("x", "from A").Add("y", "only A"));
    auto b = ZipOf(run.folder, "b.zip", ZipBuilder().Add("x", "from B"));
    auto overlay = nbx::Archive::Create(std::vector<std::shared_ptr<nbx::Archive>>{a, b});
    ScriptedTask task;
    EXPECT_EQ(nbx::ArchiveProcessor::Process(overlay, task, {}), Result(Status::Succeeded, ""));
    EXPECT_EQ(task.calls, (std::vector<std::string>{"begin:x", "data:x", "end:x", "begin:x", "data:x",
                                                    "end:x", "begin:y", "data:y", "end:y"}));
    EXPECT_EQ(run.Run(overlay), Result(Status::Succeeded, ""));
    EXPECT_EQ(nbtest::ReadBytes(run.out + "/x"), "from B");
}

TEST(ArchiveProcessor, HandlerActionsSteerTheLoop)
{
    ScratchFolder folder;
    auto zip = ZipOf(folder, "p.zip", ZipBuilder().Add("1", "one").Add("2", "two").Add("3", "three"));
    struct Case
    {
        std::map<std::string, Action> script;
        Result result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{{"begin:2", Action::Skip}},
         {Status::Succeeded, ""},
         {"begin:1", "data:1", "end:1", "begin:2", "begin:3", "data:3", "end:3"}},
        {{{"data:2", Action::Skip}},
         {Status::Succeeded, ""},
         {"begin:1", "data:1", "end:1", "begin:2", "data:2", "begin:3", "data:3", "end:3"}},
        {{{"data:2", Action::Fail}},
         {Status::Failed, "Failed to process file \"2\"."},
         {"begin:1", "data:1", "end:1", "begin:2", "data:2"}},
        {{{"end:1", Action::Interrupt}},
         {Status::Cancelled, "Interrupted processing at file \"1\"."},
         {"begin:1", "data:1", "end:1"}},
        {{{"begin:3", Action::Fail}},
         {Status::Failed, "Failed to process file \"3\"."},
         {"begin:1", "data:1", "end:1", "begin:2", "data:2", "end:2", "begin:3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        ScriptedTask task;
        task.script = c.script;
        EXPECT_EQ(nbx::ArchiveProcessor::Process(zip, task, {}), c.result);
        EXPECT_EQ(task.calls, c.calls);
    }
}

TEST(ArchiveProcessor, CancellationStopsTheRun)
{
    // Before the first file: nothing is opened or written.
    Extraction run;
    auto zip = ZipOf(run.folder, "p.zip", ZipBuilder().Add("a", "1").Add("big", std::string(800000, 'b')));
    nbx::CancellationToken cancelled;
    cancelled.Cancel();
    EXPECT_EQ(run.Run(zip, cancelled), Result(Status::Cancelled, "Operation cancelled."));
    EXPECT_TRUE(nbtest::ListFiles(run.out).empty());

    // While data is copied: the run stops after the current chunk of at most 256 KiB.
    ScriptedTask task;
    task.cancelInData = true;
    EXPECT_EQ(nbx::ArchiveProcessor::Process(zip, task, nbx::CancellationToken()),
              Result(Status::Cancelled, "Interrupted processing at file \"a\"."));
    EXPECT_EQ(task.calls, (std::vector<std::string>{"begin:a", "data:a"}));

    ScriptedTask chunks;
    EXPECT_EQ(nbx::ArchiveProcessor::Process(zip, chunks, {}), Result(Status::Succeeded, ""));
    EXPECT_EQ(chunks.chunks, (std::vector<uint32_t>{1, 262144, 262144, 262144, 13568}));
}
} // namespace

TEST(ArchiveProcessor, ExtractionIsBoundedAndFiltered)
{
    // Limits small enough for the test: 64 KiB per entry, 100 KiB in all.
    nbx::UnpackLimits limits;
    limits.maximumEntrySize = 64 * 1024;
    limits.maximumPackageSize = 100 * 1024;
    nbtest::ScopedUnpackLimits scoped(limits);
    const std::string block(60 * 1024, 'b');
    const auto onlyListed = [](const char* name) { return std::string(name) != "unlisted.bin"; };
    struct Case
    {
        const char* name;
        ZipBuilder zip;
        nbx::ArchiveProcessor::NameFilter wanted;
        Result result;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"within the limits",
         ZipBuilder().Add("a", block, true).Add("b", "small", true),
         {},
         Result(Status::Succeeded, ""),
         {"a", "b"}},
        // The second block passes the package's limit: the run stops in that file.
        {"past the package limit",
         ZipBuilder().Add("a", block, true).Add("b", block, true),
         {},
         Result(Status::Failed, "Failed to process file \"b\"."),
         {"a", "b"}},
        {"an entry past the entry limit",
         ZipBuilder().Add("a", "x").AddRaw(
             nbtest::DeflatedEntry("big", nbtest::RawDeflateFill(1 << 20), 1 << 20)),
         {},
         Result(Status::Failed, "Failed to open file \"big\" from source archive."),
         {"a"}},
        // An entry that inflates past its header ends its file as a failure, not as its end.
        {"an entry that lies",
         ZipBuilder().AddRaw(nbtest::DeflatedEntry("liar", nbtest::RawDeflateFill(40000), 100)).Add("z", "z"),
         {},
         Result(Status::Failed, "Failed to process file \"liar\"."),
         {"liar"}},
        // Unwanted entries are passed over unopened, however large they say they are.
        {"a filtered bomb",
         ZipBuilder()
             .Add("a", "kept", true)
             .AddRaw(nbtest::DeflatedEntry("unlisted.bin", nbtest::RawDeflateFill(1 << 22), 1u << 30)),
         onlyListed,
         Result(Status::Succeeded, ""),
         {"a"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Extraction run;
        auto zip = ZipOf(run.folder, "p.zip", c.zip);
        nbtest::LogCapture capture;
        EXPECT_EQ(nbx::ArchiveProcessor::Extract(zip, run.out, {}, c.wanted), c.result);
        EXPECT_EQ(nbtest::ListFiles(run.out), c.written);
        if (c.result.first == Status::Succeeded)
        {
            EXPECT_TRUE(capture.Records().empty());
        }
        else
        {
            EXPECT_FALSE(capture.Records().empty()); // the reason is logged
        }
    }
}
