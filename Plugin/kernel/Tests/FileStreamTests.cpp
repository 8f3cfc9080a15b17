/*
 * Runs FileStream, and the StreamReader and StreamWriter built on a path, against real files in a
 * temporary folder. The parameter of the fixture picks the buffered or the unbuffered back end,
 * and Open and the explicit calls pass it on. Put and Slurp go round the library through standard
 * streams, so what the library wrote or reads is checked independently. A stream must be closed or
 * destroyed before Slurp looks at its file, or buffered bytes may still be missing.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "Plugin/kernel/IO/FileStream.h"
#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/IO/StreamWriter.h"

namespace
{
namespace fs = std::filesystem;
using nbprv::FileImplementation;
using nbprv::FileLocation;
using nbprv::FileMode;
using nbprv::FileStream;
using nbprv::SeekOrigin;

// Runs each test against both back ends in a fresh folder of its own.
class FileStreamTest : public testing::TestWithParam<FileImplementation>
{
protected:
    void SetUp() override
    {
        // The counter separates the tests of one process and the process id separates parallel
        // runs.
        static int counter = 0;
        m_Folder = fs::temp_directory_path() /
                   ("nbkernel-filestream-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        // Process ids are reused, so a folder left by an earlier run could still be there.
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
    }
    void TearDown() override { fs::remove_all(m_Folder); }

    std::string PathOf(const char* name) const { return (m_Folder / name).string(); }
    std::shared_ptr<FileStream> Open(const std::string& path, FileMode mode) const
    {
        // The paths come from PathOf and are absolute, so the location does not change which file
        // is opened.
        return FileStream::Create(path.c_str(), mode, FileLocation::Application, GetParam());
    }
    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is destroyed at the end of the statement, so the bytes are in the
        // file before a test opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path m_Folder;
};

TEST_P(FileStreamTest, CapabilitiesFollowTheMode)
{
    const std::string path = PathOf("modes.bin");
    Put(path, "0123456789");
    struct Case
    {
        FileMode mode;
        bool canRead, canWrite;
    };
    for (const Case c : {Case{FileMode::Read, true, false}, Case{FileMode::ReadWrite, true, true},
                         Case{FileMode::Append, false, true}, Case{FileMode::Write, false, true}})
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto stream = Open(path, c.mode);
        // ASSERT, because the checks below dereference the stream.
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->CanRead(), c.canRead);
        EXPECT_EQ(stream->CanWrite(), c.canWrite);
        EXPECT_TRUE(stream->CanSeek());
        EXPECT_TRUE(stream->HasLength());
        EXPECT_EQ(stream->GetBuffer(), nullptr);
        EXPECT_EQ(stream->GetName(), path);
    }
}

TEST_P(FileStreamTest, MissingFileOrEmptyPathGivesNoStream)
{
    EXPECT_FALSE(Open(PathOf("missing.bin"), FileMode::Read));
    EXPECT_FALSE(FileStream::OpenRead(nullptr));
    EXPECT_FALSE(FileStream::OpenRead(""));
    // Opening for writing creates a missing file but not the folders above it.
    EXPECT_FALSE(FileStream::OpenWrite((m_Folder / "no" / "such" / "folder.bin").c_str()));
    EXPECT_FALSE(nbprv::StreamReader::Create(PathOf("missing.bin").c_str(), FileMode::Read));
}

TEST_P(FileStreamTest, WriteThenReadBack)
{
    const std::string path = PathOf("data.bin");
    {
        auto out = FileStream::OpenWrite(path.c_str(), FileLocation::Application, GetParam());
        ASSERT_TRUE(out);
        EXPECT_EQ(out->Write("hello world", 11), 11u);
        EXPECT_EQ(out->GetPosition(), 11u);
        EXPECT_EQ(out->WriteByte(0), 1u); // the byte 0 is a success
        EXPECT_EQ(out->WriteByte(0xFF), 1u);
        EXPECT_EQ(out->GetLength(), 13u);
        // Changing the length is refused even for a stream that can write.
        EXPECT_FALSE(out->SetLength(4));
        out->Close();
        // After Close, calls fail with their usual error values and CanWrite turns false, although
        // the object is still there.
        EXPECT_EQ(out->Write("x", 1), 0u);
        EXPECT_EQ(out->WriteByte('x'), 0u);
        EXPECT_FALSE(out->CanWrite());
    }
    // The length is given because the text holds a zero byte: 11 characters and the two single
    // bytes.
    EXPECT_EQ(Slurp(path), std::string("hello world\0\xFF", 13));

    auto in = FileStream::OpenRead(path.c_str(), FileLocation::Application, GetParam());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->GetLength(), 13u);
    char buffer[16] = {};
    EXPECT_EQ(in->Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // From the end, -2 is position 11, the zero byte. ReadByte returns an int, which keeps the
    // bytes 0 and 0xFF apart from -1 for the end.
    EXPECT_TRUE(in->Seek(-2, SeekOrigin::End));
    EXPECT_EQ(in->ReadByte(), 0);
    EXPECT_EQ(in->ReadByte(), 0xFF);
    EXPECT_EQ(in->ReadByte(), -1);
    EXPECT_TRUE(in->IsEOF());
    // 13 - 7 = 6, the "w" of "world"; this also leaves the end again.
    EXPECT_TRUE(in->Seek(-7, SeekOrigin::Current));
    EXPECT_EQ(in->GetPosition(), 6u);
    // 3 is no valid origin: the call fails and the position stays at 6.
    EXPECT_FALSE(in->Seek(0, static_cast<SeekOrigin>(3)));
    EXPECT_EQ(in->GetPosition(), 6u);
    EXPECT_EQ(in->Write("x", 1), 0u); // opened for reading
    in->Close();
    in->Close(); // twice is once
    EXPECT_EQ(in->Read(buffer, 5), 0u);
    EXPECT_EQ(in->ReadByte(), -1);
    EXPECT_FALSE(in->Seek(0, SeekOrigin::Begin));
    EXPECT_FALSE(in->CanRead());
}

TEST_P(FileStreamTest, AppendWritesGoToTheEnd)
{
    const std::string path = PathOf("log.txt");
    Put(path, "first;");
    auto stream = Open(path, FileMode::Append);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Write("second;", 7), 7u);
    stream->Close();
    EXPECT_EQ(Slurp(path), "first;second;");
}

TEST_P(FileStreamTest, ReaderAndWriterOverAFilePath)
{
    const std::string path = PathOf("text.txt");
    {
        auto writer =
            nbprv::StreamWriter::Create(path.c_str(), FileMode::Write, FileLocation::Application, GetParam());
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->WriteText("line one\n"), 9u);
        EXPECT_EQ(writer->Write(nb::string("abc")), 7u);
    } // destroyed: the file stream is closed and flushed
    // WriteText adds no length, while Write puts four bytes before "abc", low byte first: 9 + 4 +
    // 3 = 16.
    EXPECT_EQ(Slurp(path), std::string("line one\n\x03\0\0\0abc", 16));

    auto reader =
        nbprv::StreamReader::Create(path.c_str(), FileMode::Read, FileLocation::Application, GetParam());
    ASSERT_TRUE(reader);
    // Steps over the line, which has no length prefix; the read below must start exactly at the
    // prefix of "abc".
    EXPECT_EQ(reader->Skip(9), 9u);
    nb::string text;
    EXPECT_EQ(reader->Read(text), 7u);
    EXPECT_EQ(text, "abc");
    // The reader asks CanRead, which for a file opened to read stays true at the end.
    EXPECT_FALSE(reader->IsEOF());
    EXPECT_TRUE(reader->GetStream()->IsEOF());
    EXPECT_EQ(reader->ReadToEnd(), "");
}

// Registers each TEST_P above once per back end; without this line none of them would run.
INSTANTIATE_TEST_SUITE_P(BackEnds, FileStreamTest,
                         testing::Values(FileImplementation::Buffered, FileImplementation::Unbuffered));
} // namespace
