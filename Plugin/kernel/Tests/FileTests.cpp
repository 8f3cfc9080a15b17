/*
 * Exercises File on real files: how a path's scheme and the passed location choose a folder, what
 * each open mode does in each back end, and how handles behave at the end, when closed, when
 * copied and after a failed open. The fixture makes a temporary root with cache and data folders
 * and registers them through a TestHost, which the library's folder lookup depends on. Most tests
 * loop over both back ends with a trace naming the current one. Files are prepared and checked
 * with standard streams, independently of File. The last part covers path conversion, folder
 * shorthands and GUIDs.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace
{
using nbprv::File;
using nbprv::FileImplementation;
using nbprv::FileLocation;
using nbprv::FileMode;

void WriteText(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // function returns.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // An empty and a missing file both give an empty string; PathExists can tell them apart.
    out << in.rdbuf();
    return out.str();
}

bool PathExists(const std::string& path)
{
    // A variable named status of the system's struct stat with an empty initializer, not a new
    // type.
    struct stat status
    {
    };
    // True for folders as well as files, unlike File::Exists.
    return stat(path.c_str(), &status) == 0;
}

// Everything that can be read from the file's current position.
std::string ReadRest(File& file)
{
    std::string text;
    char buffer[64];
    // Stops at the first read that returns 0, which also covers closed handles and those that
    // cannot read.
    while (const uint32_t got = file.Read(buffer, sizeof(buffer)))
        text.append(buffer, got);
    return text;
}

const char* Name(FileImplementation implementation)
{
    return implementation == FileImplementation::Buffered ? "buffered" : "unbuffered";
}

// Default is left out because it opens the buffered back end, as the tests on unknown modes and
// failed opens show.
const FileImplementation kBackEnds[] = {FileImplementation::Buffered, FileImplementation::Unbuffered};

// A temporary folder with "cache" and "data" below it, registered as the host's folders.
class FileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR counts only if it is absolute, because relative names would be looked up in the
        // cache or data folder. mkdtemp replaces the X characters in place, so the pattern must be
        // a writable string and afterwards holds the folder's name.
        std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/nbfile.XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists. TearDown runs even when SetUp failed, and an empty
        // m_Root tells it there is nothing to delete.
        m_Root = pattern;
        ASSERT_EQ(mkdir(Cache().c_str(), 0700), 0);
        ASSERT_EQ(mkdir(Data().c_str(), 0700), 0);
        m_Host.SetCompanyName("Hollowbranch");
        m_Host.SetProductName("NimboPromo");
        m_Host.SetApplicationName("client-7");
        m_Host.SetCacheFolder(Cache());
        m_Host.SetDataFolder(Data());
        // Registered last, when all names and folders are set. The library gets a pointer to a
        // member of the fixture.
        nbprv::HostInterface::SetHost(&m_Host);
    }

    void TearDown() override
    {
        // Comes first, because m_Host is destroyed with the fixture and must not stay registered.
        nbprv::HostInterface::SetHost(nullptr);
        // These files lie beside the test program, outside m_Root, so deleting the root would not
        // remove them.
        for (const std::string& path : m_Removals)
            unlink(path.c_str());
        if (!m_Root.empty())
            nbprv::Internal::DeleteDirectory(nbprv::Util::ToWideString(m_Root), true);
    }

    // Cache, Data and In return absolute paths without a slash at the end, so callers add their
    // own.
    std::string Cache() const { return m_Root + "/cache"; }
    std::string Data() const { return m_Root + "/data"; }
    std::string In(const std::string& name) const { return m_Root + "/" + name; }

    // A file beside the test program, removed at the end.
    std::string BesideExecutable(const std::string& name, const std::string& text)
    {
        const std::string path = nbprv::Util::ToString(nbprv::Internal::GetExecutableFolder()) + "/" + name;
        // The caller should pick a name unique to the process, since this folder is shared with
        // other runs.
        WriteText(path, text);
        m_Removals.push_back(path);
        return path;
    }

    std::string m_Root;
    std::vector<std::string> m_Removals;
    nbtest::TestHost m_Host;
};

TEST_F(FileTest, SchemesPickTheFolderAndLocation)
{
    // The process id keeps two runs of the same program from removing each other's file.
    const std::string exeName = "nbfile-exe-" + std::to_string(getpid()) + ".txt";
    BesideExecutable(exeName, "exe");
    WriteText(Cache() + "/f.txt", "cache");
    WriteText(Data() + "/f.txt", "data");
    WriteText(In("abs.txt"), "absolute");
    ASSERT_EQ(mkdir((Cache() + "/sub").c_str(), 0700), 0);
    WriteText(Cache() + "/sub/g.txt", "nested");

    struct Case
    {
        std::string path;
        // The location handed to the constructor, which a known scheme overrides.
        FileLocation passed;
        const char* contents;
        // The location the file reports afterwards, which need not be the one passed.
        FileLocation stored;
    };
    // Each folder's file has its own contents, so the text read proves which folder was used.
    // "cache:f.txt" passed with Data reads "cache" and reports Cache. Assets and res turn into
    // Application, while sdcard, media and cloud keep their own location although they too open
    // the file beside the program.
    const Case cases[] = {
        {"cache:f.txt", FileLocation::Data, "cache", FileLocation::Cache},
        {"cache:f.txt", FileLocation::Application, "cache", FileLocation::Cache},
        {"data:f.txt", FileLocation::Cache, "data", FileLocation::Data},
        {"program_data:f.txt", FileLocation::Application, "data", FileLocation::Data},
        {"f.txt", FileLocation::Cache, "cache", FileLocation::Cache},
        {"f.txt", FileLocation::Data, "data", FileLocation::Data},
        // An unknown scheme is cut off; the passed location stays.
        {"zz:f.txt", FileLocation::Cache, "cache", FileLocation::Cache},
        {"other:f.txt", FileLocation::Data, "data", FileLocation::Data},
        {"assets:" + exeName, FileLocation::Cache, "exe", FileLocation::Application},
        {"res:" + exeName, FileLocation::Data, "exe", FileLocation::Application},
        {exeName, FileLocation::Assets, "exe", FileLocation::Application},
        {"sdcard:" + exeName, FileLocation::Cache, "exe", FileLocation::SdCard},
        {"media:" + exeName, FileLocation::Cache, "exe", FileLocation::Media},
        {"cloud:" + exeName, FileLocation::Cache, "exe", FileLocation::Cloud},
        {exeName, FileLocation::Application, "exe", FileLocation::Application},
        // Absolute paths are used as they are, whatever the location.
        {In("abs.txt"), FileLocation::Application, "absolute", FileLocation::Application},
        {In("abs.txt"), FileLocation::Cache, "absolute", FileLocation::Cache},
        {"cache:" + In("abs.txt"), FileLocation::Data, "absolute", FileLocation::Cache},
        // Both separators are accepted; ".." is resolved.
        {"cache:sub\\g.txt", FileLocation::Data, "nested", FileLocation::Cache},
        {"cache:other/../sub/g.txt", FileLocation::Data, "nested", FileLocation::Cache},
    };
    for (const Case& c : cases)
    {
        for (FileImplementation implementation : kBackEnds)
        {
            SCOPED_TRACE(c.path + " " + Name(implementation));
            File file(c.path.c_str(), FileMode::Read, c.passed, implementation);
            // ASSERT ends the whole test, so the rows after a failed open are not tried.
            ASSERT_TRUE(file.IsOpen());
            EXPECT_EQ(ReadRest(file), c.contents);
            EXPECT_EQ(file.GetLocation(), c.stored);
            EXPECT_EQ(file.GetImplementation(), implementation);
            EXPECT_EQ(file.GetMode(), FileMode::Read);
        }
    }
}

TEST_F(FileTest, AColonBeforeIndexTwoIsNeverAScheme)
{
    // "C:name" and "x:name" stay whole: relative to the working folder here.
    WriteText(In("C:drive.txt"), "drive");
    WriteText(In("x:y"), "short");
    // A decoy: if "C:" were cut off as a scheme, the file opened would be this one and the text
    // read would be "cache".
    WriteText(Cache() + "/drive.txt", "cache");
    // With a null buffer getcwd allocates the result, which is why it is freed below.
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(m_Root.c_str()), 0);
    // Both files are opened by their constructors while the working folder is the root; the reads
    // further down no longer depend on it.
    File drive("C:drive.txt", FileMode::Read, FileLocation::Cache);
    File shortPrefix("x:y", FileMode::Read, FileLocation::Cache);
    // Changed back before the checks on the files, so that a failing one cannot leave the process
    // in a folder that TearDown deletes.
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);

    ASSERT_TRUE(drive.IsOpen());
    EXPECT_EQ(ReadRest(drive), "drive");
    ASSERT_TRUE(shortPrefix.IsOpen());
    EXPECT_EQ(ReadRest(shortPrefix), "short");
}

TEST_F(FileTest, PathsClimbingAboveTheRootDoNotOpen)
{
    WriteText(In("abs.txt"), "absolute");
    // The system itself takes "/.." as "/" and would find the file, so the refusal tested here
    // comes from the library's own path handling.
    const std::string climbing = "/.." + In("abs.txt");
    for (FileImplementation implementation : kBackEnds)
    {
        SCOPED_TRACE(Name(implementation));
        EXPECT_FALSE(File(climbing.c_str(), FileMode::Read, FileLocation::Cache, implementation).IsOpen());
        EXPECT_FALSE(File(climbing.c_str(), FileMode::Write, FileLocation::Cache, implementation).IsOpen());
    }
    // The attempt to open for writing must not have emptied the file.
    EXPECT_EQ(ReadText(In("abs.txt")), "absolute");
}

TEST_F(FileTest, ExistsAnswersForReadableRegularFilesOnly)
{
    WriteText(Cache() + "/present.txt", "x");
    ASSERT_EQ(mkdir((Cache() + "/folder").c_str(), 0700), 0);
    EXPECT_TRUE(File::Exists("cache:present.txt", FileLocation::Application));
    EXPECT_TRUE(File::Exists("present.txt", FileLocation::Cache));
    EXPECT_TRUE(File::Exists((Cache() + "/present.txt").c_str(), FileLocation::Application));
    // The file lies in the cache folder only; no other folder is tried.
    EXPECT_FALSE(File::Exists("present.txt", FileLocation::Data));
    EXPECT_FALSE(File::Exists("cache:missing.txt", FileLocation::Application));
    EXPECT_FALSE(File::Exists("cache:folder", FileLocation::Application));
    // A folder is not a file, whether it is named through a scheme or by an absolute path.
    EXPECT_FALSE(File::Exists(Cache().c_str(), FileLocation::Application));
    EXPECT_FALSE(File::Exists("", FileLocation::Cache));
    EXPECT_FALSE(File::Exists(nullptr, FileLocation::Cache));
}

TEST_F(FileTest, FoldersAndMissingFilesDoNotOpenForReading)
{
    ASSERT_EQ(mkdir((Cache() + "/folder").c_str(), 0700), 0);
    for (FileImplementation implementation : kBackEnds)
    {
        SCOPED_TRACE(Name(implementation));
        EXPECT_FALSE(File("cache:folder", FileMode::Read, FileLocation::Cache, implementation).IsOpen());
        EXPECT_FALSE(File("cache:missing", FileMode::Read, FileLocation::Cache, implementation).IsOpen());
        EXPECT_FALSE(File("cache:folder", FileMode::Write, FileLocation::Cache, implementation).IsOpen());
        // Opening for writing does not create the missing folders "no/such".
        EXPECT_FALSE(File("cache:no/such/x", FileMode::Write, FileLocation::Cache, implementation).IsOpen());
    }
}

TEST_F(FileTest, EachModeInEachBackEnd)
{
    struct Case
    {
        FileMode mode;
        FileImplementation implementation;
        bool existing;          // "hello" is there before opening
        // Whether the open succeeds; if not, no file may have been created.
        bool opens;             //
        const char* readFirst;  // what two bytes read right after opening give
        const char* afterWrite; // the file once "XY" was written after that read
    };
    // Write empties an existing file, so nothing can be read. The unbuffered ReadWrite row reads
    // "he", stands at 2 and overwrites "ll", giving "heXYo"; the buffered one appends instead and
    // gives "helloXY".
    const Case cases[] = {
        {FileMode::Read, FileImplementation::Buffered, true, true, "he", "hello"},
        {FileMode::Read, FileImplementation::Unbuffered, true, true, "he", "hello"},
        {FileMode::Write, FileImplementation::Buffered, true, true, "", "XY"},
        {FileMode::Write, FileImplementation::Unbuffered, true, true, "", "XY"},
        {FileMode::Write, FileImplementation::Buffered, false, true, "", "XY"},
        {FileMode::Write, FileImplementation::Unbuffered, false, true, "", "XY"},
        // The buffered back end reads from the start and always writes at the end.
        {FileMode::ReadWrite, FileImplementation::Buffered, true, true, "he", "helloXY"},
        {FileMode::ReadWrite, FileImplementation::Unbuffered, true, true, "he", "heXYo"},
        {FileMode::ReadWrite, FileImplementation::Buffered, false, true, "", "XY"},
        {FileMode::ReadWrite, FileImplementation::Unbuffered, false, true, "", "XY"},
        {FileMode::Append, FileImplementation::Buffered, true, true, "", "helloXY"},
        {FileMode::Append, FileImplementation::Unbuffered, true, true, "", "helloXY"},
        // Append creates a missing file only through the buffered back end.
        {FileMode::Append, FileImplementation::Buffered, false, true, "", "XY"},
        {FileMode::Append, FileImplementation::Unbuffered, false, false, "", nullptr},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE("case " + std::to_string(index));
        // Each case gets a file of its own, so the contents left by one never count as existing
        // for another.
        const std::string name = "mode" + std::to_string(index++) + ".bin";
        const std::string path = Data() + "/" + name;
        if (c.existing)
            WriteText(path, "hello");
        {
            // Lives in an inner scope so that it is closed, and its buffer written out, before the
            // contents are compared.
            File file(("data:" + name).c_str(), c.mode, FileLocation::Cache, c.implementation);
            ASSERT_EQ(file.IsOpen(), c.opens);
            if (!c.opens)
            {
                EXPECT_FALSE(PathExists(path));
                // Also keeps the null afterWrite of this row from reaching the comparison below.
                continue;
            }
            if (c.mode != FileMode::Append) // where appending starts is the C runtime's choice
            {
                EXPECT_EQ(file.Tell(), 0u);
            }
            char buffer[2] = {};
            const uint32_t got = file.Read(buffer, 2);
            // got is 0 for modes that cannot read and for empty files, which gives the empty
            // string.
            EXPECT_EQ(std::string(buffer, got), c.readFirst);
            const uint32_t wrote = file.Write("XY", 2);
            // Read mode refuses the write, which is why those rows expect "hello" unchanged.
            EXPECT_EQ(wrote, c.mode == FileMode::Read ? 0u : 2u);
        }
        EXPECT_EQ(ReadText(path), c.afterWrite);
        // A file the library creates is the user's alone, as the host's preferences are.
        if (!c.existing)
        {
            struct stat info = {};
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            // The mask drops the file type and keeps the permission bits: read and write for the
            // owner, nothing for others.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
    }
    // And so are the folders it makes.
    const std::string folder = Data() + "/made/below";
    // Both levels are missing, so one call has to make "made" and then "below".
    nbprv::Internal::CreateDirectories(nbprv::Util::ToWideString(folder));
    for (const std::string& made : {Data() + "/made", folder})
    {
        struct stat info = {};
        ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
}

TEST_F(FileTest, ShortReadsAtTheEndOfTheFile)
{
    WriteText(In("five.bin"), "abcde");
    for (FileImplementation implementation : kBackEnds)
    {
        SCOPED_TRACE(Name(implementation));
        File file(In("five.bin").c_str(), FileMode::Read, FileLocation::Application, implementation);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_FALSE(file.IsEOF());
        char buffer[16] = {};
        EXPECT_EQ(file.Read(buffer, 3), 3u);
        EXPECT_FALSE(file.IsEOF());
        // Asks for 16 bytes with two left: the count is what was there, and such a short read is
        // what sets the end mark.
        EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 2u);
        EXPECT_EQ(std::string(buffer, 2), "de");
        EXPECT_TRUE(file.IsEOF());
        EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0u);
        EXPECT_EQ(file.ReadByte(), -1);
        // The failed reads at the end do not move the position beyond 5.
        EXPECT_EQ(file.Tell(), 5u);
        // Back to the start: no longer at the end.
        EXPECT_TRUE(file.Seek(-1, 2));
        // One back from the end of five bytes is position 4, so the "e" can be read again.
        EXPECT_FALSE(file.IsEOF());
        EXPECT_EQ(file.ReadByte(), 'e');
    }
}

TEST_F(FileTest, SeekTellAndLength)
{
    WriteText(In("ten.bin"), "0123456789");
    for (FileImplementation implementation : kBackEnds)
    {
        SCOPED_TRACE(Name(implementation));
        File file(In("ten.bin").c_str(), FileMode::ReadWrite, FileLocation::Application, implementation);
        ASSERT_TRUE(file.IsOpen());
        // The second argument is the origin as a plain number: 0 is the start, 1 the current
        // position, 2 the end.
        EXPECT_TRUE(file.Seek(4, 0));
        EXPECT_EQ(file.GetLength(), 10u);
        EXPECT_EQ(file.Tell(), 4u); // GetLength keeps the position
        // 4 + 2 = 6, and the digits in the file equal their positions, so the byte read shows
        // where the seek landed.
        EXPECT_TRUE(file.Seek(2, 1));
        EXPECT_EQ(file.ReadByte(), '6');
        EXPECT_TRUE(file.Seek(-2, 2));
        EXPECT_EQ(file.ReadByte(), '8');
        // A target before the start and an unknown origin are both refused.
        EXPECT_FALSE(file.Seek(-1, 0));
        EXPECT_FALSE(file.Seek(0, 7));
        // Unlike a target before the start, one past the end is allowed; by itself it does not
        // lengthen the file.
        EXPECT_TRUE(file.Seek(100, 0)); // past the end
        EXPECT_EQ(file.Tell(), 100u);
        EXPECT_EQ(file.GetLength(), 10u);
        // GetLength gives the position back even when it lies past the end.
        EXPECT_EQ(file.Tell(), 100u);
        // Refused in a mode that can write, and the file keeps its 10 bytes.
        EXPECT_FALSE(file.SetLength(3));
        EXPECT_EQ(file.GetLength(), 10u);
    }
}

TEST_F(FileTest, LengthOfAnEmptyFile)
{
    // Past the end of an empty file, the unbuffered back end is left at 0.
    const std::pair<FileImplementation, uint32_t> cases[] = {{FileImplementation::Buffered, 7u},
                                                             {FileImplementation::Unbuffered, 0u}};
    for (const auto& [implementation, tellAfter] : cases)
    {
        SCOPED_TRACE(Name(implementation));
        // Write mode empties the file, so the second round can use the same name.
        File file(In("empty.bin").c_str(), FileMode::Write, FileLocation::Application, implementation);
        ASSERT_TRUE(file.IsOpen());
        // Nothing is written at 7, so the length remains 0.
        EXPECT_TRUE(file.Seek(7, 0));
        EXPECT_EQ(file.GetLength(), 0u);
        EXPECT_EQ(file.Tell(), tellAfter);
    }
}

TEST_F(FileTest, BytesInAndOut)
{
    for (FileImplementation implementation : kBackEnds)
    {
        SCOPED_TRACE(Name(implementation));
        // A name per back end, so neither reads the bytes the other wrote.
        const std::string path = In(std::string("bytes-") + Name(implementation));
        {
            File file(path.c_str(), FileMode::Write, FileLocation::Application, implementation);
            ASSERT_TRUE(file.IsOpen());
            // The answer is the byte as an int from 0 to 255, which keeps 0xFF apart from the
            // error value -1.
            EXPECT_EQ(file.WriteByte(0xFF), 0xFF);
            EXPECT_EQ(file.WriteByte(0), 0);
            // Only the low byte is written; the buffered back end answers the byte, the
            // unbuffered one the value it was given.
            EXPECT_EQ(file.WriteByte(0x141), implementation == FileImplementation::Buffered ? 0x41 : 0x141);
            EXPECT_EQ(file.ReadByte(), -1); // write-only
        }
        // The escape \0 ends before the A, since that is no octal digit, so the literal holds FF,
        // 00 and 41. The length 3 carries it past the zero byte.
        EXPECT_EQ(ReadText(path), std::string("\xFF\0A", 3));
        File file(path.c_str(), FileMode::Read, FileLocation::Application, implementation);
        EXPECT_EQ(file.ReadByte(), 0xFF);
        EXPECT_EQ(file.ReadByte(), 0);
        EXPECT_EQ(file.ReadByte(), 'A');
        EXPECT_EQ(file.ReadByte(), -1);
        EXPECT_EQ(file.WriteByte('z'), -1); // read-only
    }
}

TEST_F(FileTest, ClosedAndEmptyHandlesDoNothing)
{
    WriteText(In("some.bin"), "some");
    // A handle without any back end; it answers the same defaults as the closed ones in the loop
    // below.
    File empty;
    EXPECT_FALSE(empty.IsOpen());
    EXPECT_EQ(empty.GetMode(), FileMode::Read);
    EXPECT_EQ(empty.GetImplementation(), FileImplementation::Default);
    EXPECT_EQ(empty.GetLocation(), FileLocation::Application);

    File buffered(In("some.bin").c_str(), FileMode::ReadWrite, FileLocation::Application,
                  FileImplementation::Buffered);
    File unbuffered(In("some.bin").c_str(), FileMode::ReadWrite, FileLocation::Application,
                    FileImplementation::Unbuffered);
    buffered.Close();
    unbuffered.Close();
    // IsOpen tells whether a back end is held, not whether it can still be used, so after Close it
    // does not warn the caller.
    EXPECT_TRUE(buffered.IsOpen()); // the closed back end is kept
    for (File* file : {&empty, &buffered, &unbuffered})
    {
        char buffer[4] = {};
        EXPECT_EQ(file->Read(buffer, 4), 0u);
        EXPECT_EQ(file->Write("ab", 2), 0u);
        EXPECT_EQ(file->ReadByte(), -1);
        EXPECT_EQ(file->WriteByte('a'), -1);
        EXPECT_FALSE(file->Seek(0, 0));
        EXPECT_EQ(file->Tell(), 0u);
        EXPECT_EQ(file->GetLength(), 0u);
        EXPECT_FALSE(file->SetLength(0));
        // A closed handle is not at the end, so a loop that waits only for IsEOF would not finish;
        // Read returning 0 is the sign to stop on.
        EXPECT_FALSE(file->IsEOF());
        file->Close(); // twice is harmless
    }
    // Opening for ReadWrite and the refused writes left the file as it was.
    EXPECT_EQ(ReadText(In("some.bin")), "some");
}

TEST_F(FileTest, UnknownModeIsLoggedAndFails)
{
    WriteText(In("some.bin"), "some");
    nbtest::LogCapture capture;
    // A mode that neither back end knows.
    const auto unknown = static_cast<FileMode>(4);
    // The function in the record shows which back end was asked, and the third row shows that
    // Default goes to the buffered one.
    const std::pair<FileImplementation, const char*> cases[] = {
        {FileImplementation::Buffered, "nbprv::FileBufferedStdC::Initialize"},
        {FileImplementation::Unbuffered, "nbprv::FileUnbufferedStdC::Initialize"},
        {FileImplementation::Default, "nbprv::FileBufferedStdC::Initialize"},
    };
    for (const auto& [implementation, function] : cases)
    {
        capture.Clear();
        File file(In("some.bin").c_str(), unknown, FileLocation::Application, implementation);
        EXPECT_FALSE(file.IsOpen());
        const auto records = capture.Records();
        // Exactly one record; the checks after it index records[0].
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].kind, 'e');
        EXPECT_EQ(records[0].function, function);
        EXPECT_EQ(records[0].message, "Unknown file open mode.");
    }
    // Other failures are silent.
    capture.Clear();
    EXPECT_FALSE(File(In("missing").c_str(), FileMode::Read).IsOpen());
    EXPECT_FALSE(File(In("missing").c_str(), FileMode::Append, FileLocation::Application,
                      FileImplementation::Unbuffered)
                     .IsOpen());
    EXPECT_FALSE(File("", FileMode::Write).IsOpen());
    EXPECT_TRUE(capture.Records().empty());
}

TEST_F(FileTest, FailedOpenKeepsWhatTheFileHad)
{
    WriteText(Cache() + "/a.txt", "first");
    File file("cache:a.txt", FileMode::Read, FileLocation::Data, FileImplementation::Default);
    ASSERT_TRUE(file.IsOpen());
    // Default is replaced by the back end really used, and the location by the one the scheme
    // names.
    EXPECT_EQ(file.GetImplementation(), FileImplementation::Buffered);
    EXPECT_EQ(file.GetLocation(), FileLocation::Cache);
    // Keeps the back end so that it can be compared after the failed calls; equality means the
    // same object, not just the same kind.
    const auto backEnd = file.GetBackEnd();

    EXPECT_FALSE(
        file.Open("data:missing.txt", FileMode::Read, FileLocation::Data, FileImplementation::Unbuffered));
    EXPECT_FALSE(file.Open("", FileMode::Write, FileLocation::Data, FileImplementation::Unbuffered));
    // Open replaces the back end and the stored values only when it succeeds.
    EXPECT_EQ(file.GetBackEnd(), backEnd);
    EXPECT_EQ(file.GetImplementation(), FileImplementation::Buffered);
    EXPECT_EQ(file.GetLocation(), FileLocation::Cache);
    // Reading still starts at the first byte, so the failed calls did not move the position
    // either.
    EXPECT_EQ(ReadRest(file), "first");

    // A constructor that fails still keeps the values it was given.
    File failed("res:missing.txt", FileMode::Append, FileLocation::Assets, FileImplementation::Unbuffered);
    EXPECT_FALSE(failed.IsOpen());
    EXPECT_EQ(failed.GetMode(), FileMode::Append);
    // Stays Assets as passed. A successful open through "res:" would have changed it to
    // Application, so after a failure the scheme has had no effect.
    EXPECT_EQ(failed.GetLocation(), FileLocation::Assets);
    EXPECT_EQ(failed.GetImplementation(), FileImplementation::Unbuffered);

    // Any value but 0 and 1 selects the unbuffered back end.
    ASSERT_TRUE(
        file.Open("cache:a.txt", FileMode::Read, FileLocation::Cache, static_cast<FileImplementation>(9)));
    EXPECT_NE(dynamic_cast<nbprv::FileUnbufferedStdC*>(file.GetBackEnd().get()), nullptr);
    // The odd value is reported as given, whereas Default is reported as Buffered.
    EXPECT_EQ(file.GetImplementation(), static_cast<FileImplementation>(9));
}

TEST_F(FileTest, CopiesShareTheBackEndUntilTheLastGoes)
{
    WriteText(In("shared.bin"), "abcdef");
    // A weak pointer watches the back end without keeping it alive.
    std::weak_ptr<nbprv::FileInterface> watch;
    {
        File first(In("shared.bin").c_str(), FileMode::Read);
        // Copies the handle, not the open file: both now hold the same back end.
        File second = first;
        watch = first.GetBackEnd();
        EXPECT_EQ(first.GetBackEnd(), second.GetBackEnd());
        EXPECT_EQ(first.ReadByte(), 'a');
        EXPECT_EQ(second.ReadByte(), 'b'); // one position for both
        // Drops one of the two holders; the back end lives on through second and goes on at the
        // third byte.
        first = File();
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(second.ReadByte(), 'c');
    }
    // The last handle went with the scope, and watch alone does not hold the back end.
    EXPECT_TRUE(watch.expired());
}

TEST_F(FileTest, OtherHandlesMayUseTheFileMeanwhile)
{
    // Unbuffered, so that "one" is in the file as soon as Write returns; a buffered writer could
    // still be holding it while the reader looks.
    File writer(In("busy.txt").c_str(), FileMode::Write, FileLocation::Application,
                FileImplementation::Unbuffered);
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_EQ(writer.Write("one", 3), 3u);
    File reader(In("busy.txt").c_str(), FileMode::Read);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(ReadRest(reader), "one");
}

TEST(FileHelperTest, NativePathsAreTheSameTextInUtf16)
{
    // The pairs go both ways in the loop. Separators are kept as they are, and U+1F600 takes four
    // bytes in UTF-8 but two units, a surrogate pair, in UTF-16.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"/tmp/a/b.txt", u"/tmp/a/b.txt"},
        {"C:\\dir\\f", u"C:\\dir\\f"},
        {"cache:f\xC3\xBC\xE2\x82\xAC.txt", u"cache:f\u00FC\u20AC.txt"},
        {"/x/\xF0\x9F\x98\x80", u"/x/\U0001F600"},
    };
    for (const auto& [utf8, wide] : cases)
    {
        EXPECT_EQ(nbprv::Internal::ToNativePath(utf8), wide);
        EXPECT_EQ(nbprv::Internal::FromNativePath(wide), utf8);
    }
}

TEST_F(FileTest, DataFolderShorthandsAnswerTheDataFolder)
{
    // Leaving out the argument gives the same answer as passing true.
    EXPECT_EQ(nbprv::Internal::GetDataFolderShorthand(), nbprv::Internal::GetDataFolder());
    EXPECT_EQ(nbprv::Internal::GetDataFolderShorthand(true), nbprv::Internal::GetDataFolder());
    // The folder was registered without a slash at the end, and the answer carries one.
    EXPECT_EQ(nbprv::Internal::GetDataFolderShorthand(false), Data() + "/");
}

TEST(FileHelperTest, NewGuidsAreRandomVersionFourAndNeverAllZeroOrOne)
{
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const nbprv::Internal::Guid guid = nbprv::Internal::NewGuid();
        uint8_t bytes[16];
        // Copied out as 16 raw bytes, so that the checks on the whole value do not depend on the
        // fields.
        std::memcpy(bytes, &guid, sizeof(bytes));
        const std::string key(reinterpret_cast<const char*>(bytes), sizeof(bytes));
        EXPECT_NE(key, std::string(16, '\0'));
        EXPECT_NE(key, std::string(16, '\xFF'));
        // The top four bits of Data3 hold the version number, 4 for random GUIDs.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        // The top two bits must be 10, the standard variant, so this byte lies between 0x80 and
        // 0xBF.
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        // insert answers false for a key already in the set, so a repeat among the 2000 fails
        // here.
        EXPECT_TRUE(seen.insert(key).second);
    }
}
} // namespace
