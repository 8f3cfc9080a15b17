/*
 * Runs promotion packages, built on the spot as folders or zips, through opening, verifying,
 * merging and staging, and compares the outcome and the logged errors with fixed expectations.
 * Most tests are tables of cases: a case prepares its input, starts a log capture, makes the call
 * and then reads the errors back. Open and Read shorten the common calls, while Stage strings
 * merge, extraction and the final check together for the tests that need the whole installation.
 * Packages live in a scratch folder belonging to the test, and a zip path is often rewritten by
 * the next case, so a package has to be opened after its input is written.
 */
#include "Plugin/promo/CrossPromotion/PromoPackage.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Plugin/kernel/IO/FileStream.h"
#include "Plugin/kernel/IO/StreamWriter.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/promo/Archives/Archive.h"
#include "Plugin/promo/Archives/ArchiveProcessor.h"
#include "Plugin/promo/Resources/Resource.h"
#include "Plugin/promo/Tests/ZipTestsSupport.h"

namespace
{
namespace fs = std::filesystem;
using nbtest::ScratchFolder;
using nbtest::ZipBuilder;
using Files = std::map<std::string, std::string>;

// Keeps the records of kind 'e' in logged order, so a test can demand an exact list of errors
// without being disturbed by records of other kinds.
std::vector<std::string> Errors(const nbtest::LogCapture& capture)
{
    std::vector<std::string> errors;
    for (const nbtest::LogRecord& record : capture.Records())
    {
        if (record.kind == 'e')
            errors.push_back(record.message);
    }
    return errors;
}

// Takes a folder or a zip, as the tests pass both. A package whose manifest is missing or rejected
// comes back as null.
std::shared_ptr<nbx::PromoPackage> Open(const std::string& path)
{
    return nbx::PromoPackage::Create(nbx::Archive::Create(path));
}

std::string Read(const std::shared_ptr<nbprv::IStream>& stream)
{
    return stream ? nbx::PromoPackage::ReadAllText(stream) : "<none>";
}

// What the promotion client does with a downloaded package: merge it over the current one,
// extract the merge into a cleared staging folder, write the merged manifest there and open
// the staged folder. False when any step fails.
bool Stage(const std::vector<std::shared_ptr<nbx::PromoPackage>>& list, const std::string& staging,
           nbx::ArchiveProcessor::Result& extraction)
{
    // The list runs from the oldest revision to the newest. Merging yields null when the revisions
    // do not rise, and then the staging folder has not been touched.
    std::shared_ptr<nbx::PromoPackage> merged = nbx::PromoPackage::Merge(list);
    if (!merged)
        return false;
    // This is the first point at which the caller's result is written. If the merge fails, it
    // keeps the value the caller gave it.
    extraction = nbx::ArchiveProcessor::Extract(merged->GetArchive(), staging, {});
    if (extraction.first != nbx::ArchiveProcessor::Status::Succeeded)
        return false;
    // The merged manifest is written after the extraction has succeeded, so it describes files
    // that are already in the folder.
    auto writer =
        nbprv::StreamWriter::Create(nbprv::FileStream::OpenWrite((staging + "/manifest.json").c_str()), true);
    if (!writer)
        return false;
    writer->WriteText(merged->GetManifest()->SerializeChecked(0).serialize(true));
    // Releasing the writer before the folder is opened keeps any text it might still hold back
    // from being missing when the manifest is read.
    writer.reset();
    std::shared_ptr<nbx::PromoPackage> staged = Open(staging);
    // Opening the folder afresh checks the files on disk against the manifest on disk, not against
    // the merged package still in memory.
    return staged && staged->Verify();
}

// The same content is opened once as a folder and once as a zip and must behave alike. A package
// that lists no files is valid too: it opens and verifies.
TEST(PromoPackage, OpensFromAFolderOrAZipAndVerifies)
{
    ScratchFolder folder;
    nbtest::WritePackageFolder(folder / "empty", "game", 1, {});
    // One file lies in a subfolder and holds 10,000 bytes, so nested names and contents longer
    // than a few bytes are read back as well.
    const Files files = {{"a.png", "png bytes"}, {"fonts/b.ttf", std::string(10000, 'f')}};
    nbtest::WritePackageFolder(folder / "dir", "game", 2, files,
                               {nbtest::TextResourceJson("text.t", 1, "T")});
    nbtest::PackageZip("game", 2, files, {nbtest::TextResourceJson("text.t", 1, "T")})
        .Write(folder / "p.zip");

    std::shared_ptr<nbx::PromoPackage> empty = Open(folder / "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetFiles().empty());
    EXPECT_TRUE(empty->Verify());

    for (const char* name : {"dir", "p.zip"})
    {
        std::shared_ptr<nbx::PromoPackage> package = Open(folder / name);
        ASSERT_NE(package, nullptr) << name;
        // The manifest must point back to the very package that was opened, hence the comparison
        // of addresses.
        EXPECT_EQ(package->GetManifest()->GetOwner(), package.get());
        // The count covers the two listed files; neither manifest.json nor the text resource adds
        // to it.
        EXPECT_EQ(package->GetFiles().size(), 2u) << name;
        EXPECT_TRUE(package->Verify()) << name;
        EXPECT_EQ(Read(package->OpenStream("fonts/b.ttf")), files.at("fonts/b.ttf")) << name;
        EXPECT_EQ(package->OpenStream("missing"), nullptr) << name;
        ASSERT_EQ(package->GetManifest()->GetResources().size(), 1u);
        EXPECT_EQ(package->GetManifest()->GetResources()[0]->GetId(), "text.t");
    }
}

// Verification follows the manifest's list: changing, emptying or removing a listed file fails it,
// while an additional file goes unnoticed.
TEST(PromoPackage, VerifyChecksEveryListedFileOnly)
{
    ScratchFolder folder;
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> change;
        bool verifies;
    };
    // "png bytez" is as long as "png bytes", 9 bytes, so a comparison of sizes could not detect
    // that change; the checksum has to.
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, true},
        {"unlisted file added", [](const std::string& dir) { nbtest::WriteBytes(dir + "/extra.bin", "x"); },
         true},
        {"one byte changed", [](const std::string& dir) { nbtest::WriteBytes(dir + "/a.png", "png bytez"); },
         false},
        {"listed file missing", [](const std::string& dir) { fs::remove(dir + "/a.png"); }, false},
        {"listed file emptied", [](const std::string& dir) { nbtest::WriteBytes(dir + "/a.png", ""); },
         false},
    };
    for (const Case& c : cases)
    {
        const std::string dir = folder / c.what;
        nbtest::WritePackageFolder(dir, "game", 1, {{"a.png", "png bytes"}, {"b.png", "other"}});
        // The change comes after the manifest is written, so the manifest still carries the
        // checksums of the original files.
        c.change(dir);
        nbtest::LogCapture capture;
        std::shared_ptr<nbx::PromoPackage> package = Open(dir);
        ASSERT_NE(package, nullptr) << c.what;
        EXPECT_EQ(package->Verify(), c.verifies) << c.what;
        // A mismatch is reported through the return value alone. No error is logged, even in the
        // cases that fail.
        EXPECT_TRUE(Errors(capture).empty()) << c.what;
    }
}

// Each unusable manifest must give a null package and exactly one logged error, also when several
// of its elements are wrong: those are joined in one message, a line for each.
TEST(PromoPackage, ManifestFailuresAreLogged)
{
    ScratchFolder folder;
    // The content without its checksum wrapper. It serves unwrapped in one case and wrapped, under
    // a differently spelled name, in another.
    const std::string bare = nbtest::ManifestContent("game", 1, {});
    struct Case
    {
        const char* what;
        ZipBuilder zip;
        // The start of the expected message. The JSON case leaves the parser's own wording open
        // after "JSON parse error: ".
        std::string error;
    };
    const Case cases[] = {
        {"no manifest", ZipBuilder().Add("a.png", "x"), "PromoPackage: Failed to find resource manifest."},
        {"manifest without the wrapper", ZipBuilder().Add("manifest.json", bare, true),
         "PromoPackage: Failed to process manifest:\nValue does not contain key \"checksum\""},
        {"manifest that is not JSON", ZipBuilder().Add("manifest.json", "{\"content\":"),
         "PromoPackage: Failed to process manifest:\nJSON parse error: "},
        {"manifest with bad elements",
         ZipBuilder().Add("manifest.json",
                          nbtest::WrapDocument(R"({"app_id":"g","package_id":1,"files":[1,{"filename":"a",)"
                                               R"("checksum":"12"}],"resources":[]})")),
         "PromoPackage: Failed to process manifest:\nFile 0: Value is expected to be object but is number.\n"
         "File 1: Invalid checksum length."},
        {"manifest named in another case", ZipBuilder().Add("Manifest.json", nbtest::WrapDocument(bare)),
         "PromoPackage: Failed to find resource manifest."},
    };
    for (const Case& c : cases)
    {
        c.zip.Write(folder / "p.zip");
        nbtest::LogCapture capture;
        EXPECT_EQ(Open(folder / "p.zip"), nullptr) << c.what;
        const std::vector<std::string> errors = Errors(capture);
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].substr(0, c.error.size()), c.error) << c.what;
    }
    // Initializing with neither archive nor manifest has to be refused with false.
    EXPECT_FALSE(nbx::PromoPackage().Initialize(nullptr, nullptr));
}

TEST(PromoPackage, AManifestIsReadNoLargerThanItsLimit)
{
    // The manifest is parsed whole; the one of a package may not pass 1 MiB (the default). A
    // document of spaces costs the test a few kilobytes on disk in a zip.
    ScratchFolder folder;
    // A small valid document, which the padding below relies on: it must be shorter than 1 MiB, or
    // the unsigned subtraction would wrap.
    const std::string good = nbtest::WrapDocument(nbtest::ManifestContent("game", 1, {}));
    // Spaces after a JSON document do not change its meaning, so the padded text stays valid and
    // is exactly 1,048,576 bytes long. Size alone then decides between the first two cases.
    const std::string padded = good + std::string((1u << 20) - good.size(), ' ');
    struct Case
    {
        const char* name;
        std::string entry; // the zip's manifest entry
        // The expected ends of the logged errors, in order. An empty list means that the package
        // must open.
        std::vector<std::string> errors;
    };
    // The limit is inclusive: 1,048,576 bytes open and 1,048,577 do not. The last two cases are
    // stopped earlier, by the archive, whose own error therefore precedes the package's. 512 MiB
    // is the 536,870,912 in the message, and the archive's limit there is 32 MiB.
    const Case cases[] = {
        {"exactly at the limit",
         nbtest::DeflatedEntry("manifest.json", nbtest::RawDeflate(padded),
                               static_cast<uint32_t>(padded.size())),
         {}},
        {"one byte past the limit",
         nbtest::DeflatedEntry("manifest.json", nbtest::RawDeflate(padded + " "),
                               static_cast<uint32_t>(padded.size() + 1)),
         {"PromoPackage: Resource manifest is larger than the limit of 1048576 bytes."}},
        // A header that declares less than the data holds: the size check of the entry stops it.
        {"past the limit under a smaller declared size",
         nbtest::DeflatedEntry("manifest.json", nbtest::RawDeflateFill(8u << 20, ' '), 100),
         {"holds more than its declared 100 bytes.", "PromoPackage: Failed to read resource manifest."}},
        {"declaring 512 MiB",
         nbtest::DeflatedEntry("manifest.json", nbtest::RawDeflateFill(1u << 20, ' '), 512u << 20),
         {"unpacks to 536870912 bytes, more than the limit of 33554432.",
          "PromoPackage: Failed to read resource manifest."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZipBuilder().AddRaw(c.entry).Add("unlisted", "x").Write(folder / "p.zip");
        nbtest::LogCapture capture;
        std::shared_ptr<nbx::PromoPackage> package = Open(folder / "p.zip");
        EXPECT_EQ(package != nullptr, c.errors.empty());
        const std::vector<std::string> errors = Errors(capture);
        ASSERT_EQ(errors.size(), c.errors.size()) << (errors.empty() ? "" : errors[0].substr(0, 300));
        // Messages are compared from their end, because the archive's errors begin with text that
        // the cases leave open. The length test comes first so that the subtraction cannot wrap.
        for (size_t i = 0; i < errors.size(); ++i)
            EXPECT_TRUE(errors[i].size() >= c.errors[i].size() &&
                        errors[i].compare(errors[i].size() - c.errors[i].size(), c.errors[i].size(),
                                          c.errors[i]) == 0)
                << errors[i];
    }

    // A folder's manifest is bounded the same way.
    nbtest::WriteBytes(folder / "dir/manifest.json", padded + "  ");
    // With two more spaces the folder's manifest has 1,048,578 bytes. Here the whole message is
    // compared, not just its end.
    nbtest::LogCapture capture;
    EXPECT_EQ(Open(folder / "dir"), nullptr);
    EXPECT_EQ(Errors(capture),
              std::vector<std::string>{
                  "PromoPackage: Resource manifest is larger than the limit of 1048576 bytes."});
}

// Revision 3 is overlaid with revision 5. A file in both comes from the later package, and files
// found in just one of them are kept.
TEST(PromoPackage, MergeOverlaysTheLaterPackage)
{
    ScratchFolder folder;
    nbtest::WritePackageFolder(folder / "installed", "game", 3, {{"shared.png", "old"}, {"kept.png", "kept"}},
                               {nbtest::TextResourceJson("text.t", 1, "old")});
    nbtest::PackageZip("game", 5, {{"shared.png", "new"}, {"added.png", "added"}},
                       {nbtest::TextResourceJson("text.t", 2, "new")})
        .Write(folder / "download.zip");
    std::shared_ptr<nbx::PromoPackage> installed = Open(folder / "installed");
    std::shared_ptr<nbx::PromoPackage> download = Open(folder / "download.zip");
    ASSERT_NE(installed, nullptr);
    ASSERT_NE(download, nullptr);

    std::shared_ptr<nbx::PromoPackage> merged = nbx::PromoPackage::Merge({installed, download});
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetManifest()->GetOwner(), merged.get());
    EXPECT_EQ(merged->GetManifest()->GetPackageId(), 5);
    EXPECT_EQ(Read(merged->OpenStream("shared.png")), "new");
    EXPECT_EQ(Read(merged->OpenStream("kept.png")), "kept");
    // Two files from each package with shared.png in common make three, not four.
    EXPECT_EQ(merged->GetFiles().size(), 3u);
    // This passes only if the entry for shared.png was taken over together with its content; the
    // old checksum would not match "new".
    EXPECT_TRUE(merged->Verify());
    EXPECT_EQ(merged->GetManifest()->GetResources()[0]->AsText()->GetRawText(""), "new");

    // Staged the way the client installs it: every file, and the merged manifest, in the folder.
    const std::string staging = folder / "NimboPromo.New";
    // Stage does not create the folder itself, so it is made beforehand.
    fs::create_directories(staging);
    nbx::ArchiveProcessor::Result extraction;
    EXPECT_TRUE(Stage({installed, download}, staging, extraction));
    EXPECT_EQ(nbtest::ListFiles(staging),
              (std::vector<std::string>{"added.png", "kept.png", "manifest.json", "shared.png"}));
    // Opening the folder again shows that the merged revision, 5, reached the manifest on disk.
    std::shared_ptr<nbx::PromoPackage> staged = Open(staging);
    ASSERT_NE(staged, nullptr);
    EXPECT_EQ(staged->GetManifest()->GetPackageId(), 5);

    // Revisions out of order do not merge; nor does a list with an empty element.
    EXPECT_EQ(nbx::PromoPackage::Merge({download, installed}), nullptr);
    // An equal revision is refused like a lower one, so 5 after 5 does not merge: revisions must
    // strictly rise.
    EXPECT_EQ(nbx::PromoPackage::Merge({download, download}), nullptr);
    EXPECT_EQ(nbx::PromoPackage::Merge({installed, nullptr}), nullptr);
}

TEST(PromoPackage, HostileZipsStageNothingOutsideTheStagingFolder)
{
    // Each download is a zip built byte by byte whose manifest lists its files correctly, so
    // only the archive's own rules stand between the zip and the file system.
    using nbtest::LocalHeader;
    // Revision 9 lies above the installed 3, so the order of revisions cannot be what stops a
    // case.
    auto manifestEntry = [](const Files& files)
    {
        return ZipBuilder().Add("manifest.json",
                                nbtest::WrapDocument(nbtest::ManifestContent("game", 9, files)));
    };
    const Files dotDot = {{"../../escaped.txt", "owned"}};
    const Files absolute = {{"/tmp/escaped.txt", "owned"}};
    const Files colon = {{"evil:/tmp/escaped.txt", "owned"}};
    struct Case
    {
        const char* what;
        ZipBuilder zip;
        const char* error; // the first logged error, or the extraction's message
    };
    // The first three zips are refused for a name, the last three for a broken entry. Those do not
    // even open: although manifest.json comes first and is intact, it is expected not to be found.
    // The last header is cut to 17 bytes, short of the 30 that the fixed part of a zip local
    // header takes.
    const Case cases[] = {
        {"climbing name", manifestEntry(dotDot).Add("../../escaped.txt", "owned"),
         "Failed to process file \"../../escaped.txt\"."},
        {"absolute name", manifestEntry(absolute).Add("/tmp/escaped.txt", "owned", true),
         "Failed to process file \"/tmp/escaped.txt\"."},
        {"location prefix", manifestEntry(colon).Add("evil:/tmp/escaped.txt", "owned"),
         "Failed to process file \"evil:/tmp/escaped.txt\"."},
        {"zip64 sizes",
         manifestEntry({}).AddRaw(LocalHeader("escaped.txt", 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu) + "owned"),
         "PromoPackage: Failed to find resource manifest."},
        {"wrapped size", manifestEntry({}).AddRaw(LocalHeader("escaped.txt", 0, 0, 0xFFFFFF00u, 5) + "owned"),
         "PromoPackage: Failed to find resource manifest."},
        {"truncated header", manifestEntry({}).AddRaw(LocalHeader("escaped.txt", 0, 0, 5, 5).substr(0, 17)),
         "PromoPackage: Failed to find resource manifest."},
    };
    ScratchFolder folder;
    nbtest::WritePackageFolder(folder / "installed", "game", 3, {{"kept.png", "kept"}});
    std::shared_ptr<nbx::PromoPackage> installed = Open(folder / "installed");
    ASSERT_NE(installed, nullptr);
    for (const Case& c : cases)
    {
        // The staging folder lies two levels down, so "../../escaped.txt" would land directly in
        // the scratch folder, where the checks below look for it.
        const std::string staging = folder / "cache/NimboPromo.New";
        // Each case starts from an empty cache, so nothing left by an earlier one can be mistaken
        // for its output.
        fs::remove_all(folder / "cache");
        fs::create_directories(staging);
        c.zip.Write(folder / "download.zip");

        nbtest::LogCapture capture;
        std::shared_ptr<nbx::PromoPackage> download = Open(folder / "download.zip");
        // Starting with success and an empty message means that a failure which neither logs nor
        // reaches the extraction is reported as "", which matches no case.
        nbx::ArchiveProcessor::Result extraction{nbx::ArchiveProcessor::Status::Succeeded, ""};
        // A download that did not open is never staged; its error is then found in the log.
        const bool staged = download != nullptr && Stage({installed, download}, staging, extraction);
        EXPECT_FALSE(staged) << c.what;
        const std::vector<std::string> errors = Errors(capture);
        const std::string reported = !errors.empty() ? errors[0] : extraction.second;
        EXPECT_EQ(reported, c.error) << c.what;
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt")) << c.what;
        EXPECT_FALSE(fs::exists(folder / "escaped.txt")) << c.what;
        EXPECT_FALSE(fs::exists(folder / "cache/escaped.txt")) << c.what;
        // Beyond the three likely places, the whole scratch folder is listed. Files inside the
        // staging folder are tolerated, since an extraction may fail after writing some.
        for (const std::string& name : nbtest::ListFiles(folder.Path().string()))
            EXPECT_TRUE(name.rfind("cache/NimboPromo.New/", 0) == 0 || name == "download.zip" ||
                        name.rfind("installed/", 0) == 0)
                << c.what << ": " << name;
    }
}
} // namespace

namespace
{
// A zip of `count` zero-filled files of `size` bytes each: small on disk, `count` x `size`
// bytes to hash.
std::string ZeroFilesZip(const ScratchFolder& folder, int count, size_t size)
{
    Files files;
    for (int i = 0; i < count; ++i)
        files["zero" + std::to_string(i) + ".bin"] = std::string(size, '\0');
    // The name depends on the count alone, so two zips with equal counts in one folder would
    // overwrite each other.
    const std::string path = folder / ("zeros" + std::to_string(count) + ".zip");
    nbtest::PackageZip("game", 1, files).Write(path);
    return path;
}
} // namespace

// The check reads no more than the extraction's limit allows in all (a package whose listed
// files pass it cannot be installed anyway), with one error, and a package within it verifies.
TEST(PromoPackage, VerifyStopsAtThePackageLimit)
{
    ScratchFolder folder;
    // Lowering the limit to 4 MiB keeps the oversized cases small.
    nbx::UnpackLimits limits;
    limits.maximumPackageSize = 4u << 20;
    nbtest::ScopedUnpackLimits scoped(limits);
    struct Case
    {
        const char* what;
        int files;
        size_t size;
        bool verifies;
    };
    // Four files of 1 MiB make exactly 4,194,304 bytes and pass. For the next case, 4,194,304 / 5
    // is 838,860 rounded down; one more is 838,861, and five of those make 4,194,305, a single
    // byte too many.
    const Case cases[] = {
        {"no files", 0, 0, true},
        {"within the limit", 4, 1u << 20, true},
        {"one byte past the limit", 5, (4u << 20) / 5 + 1, false},
        {"40 files of 1 MiB", 40, 1u << 20, false},
        {"2,000 files of 4 KiB", 2000, 4096, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<nbx::PromoPackage> package = Open(ZeroFilesZip(folder, c.files, c.size));
        ASSERT_NE(package, nullptr);
        nbtest::LogCapture capture;
        uint64_t hashed = 0;
        EXPECT_EQ(package->Verify(nbx::CancellationToken(), &hashed), c.verifies);
        // One byte beyond the limit is enough to know that it is passed, so that is the most the
        // check may hash.
        EXPECT_LE(hashed, limits.maximumPackageSize + 1);
        if (c.verifies)
        {
            EXPECT_EQ(hashed, uint64_t(c.files) * c.size);
            EXPECT_TRUE(Errors(capture).empty());
        }
        else
            EXPECT_EQ(Errors(capture),
                      std::vector<std::string>{
                          "PromoPackage: The listed files hold more than 4194304 bytes, the limit."});
    }
}

// A cancelled check stops between two chunks, judging nothing (no error logged): one cancelled
// before it starts reads nothing, one cancelled while it runs reads less than the package.
TEST(PromoPackage, VerifyStopsOnceCancelled)
{
    ScratchFolder folder;
    const int count = 100;
    const size_t size = 1u << 20;
    std::shared_ptr<nbx::PromoPackage> package = Open(ZeroFilesZip(folder, count, size));
    ASSERT_NE(package, nullptr);
    nbtest::LogCapture capture;

    nbx::CancellationToken before;
    before.Cancel();
    // Starting at 1 shows that the 0 expected below was written by the call and not merely left
    // over.
    uint64_t hashed = 1;
    EXPECT_FALSE(package->Verify(before, &hashed));
    EXPECT_EQ(hashed, 0u);

    nbx::CancellationToken during;
    bool verified = true;
    // The thread writes verified and hashed without a lock, so they may be read only after the
    // join.
    std::thread check([&] { verified = package->Verify(during, &hashed); });
    // The cancel may land before the first chunk or between later ones. Both leave the count below
    // the full 104,857,600 bytes.
    during.Cancel();
    check.join();
    EXPECT_FALSE(verified);
    EXPECT_LT(hashed, uint64_t(count) * size);
    EXPECT_TRUE(Errors(capture).empty());
}
