#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/IO/StreamWriter.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Tests/StreamTestsSupport.h"

namespace
{
using nbprv::MemoryStream;
using nbprv::SeekOrigin;
using nbprv::StreamReader;
using nbprv::StreamWriter;
using nbtest::ScriptedStream;

std::string Contents(const std::shared_ptr<MemoryStream>& stream)
{
    const void* buffer = stream->GetBuffer();
    return buffer == nullptr ? std::string()
                             : std::string(static_cast<const char*>(buffer), stream->GetLength());
}

TEST(StreamWriterTest, EmptyAndShortStringsInBothPrefixForms)
{
    auto stream = MemoryStream::Create("out");
    auto writer = StreamWriter::Create(stream, false);
    EXPECT_EQ(writer->Write(nb::string()), 4u);
    EXPECT_EQ(writer->WriteMBString(nb::string()), 1u);
    const nb::string binary("a\0b", 3);
    EXPECT_EQ(writer->Write(binary), 7u);
    EXPECT_EQ(writer->WriteMBString(binary), 4u);
    EXPECT_EQ(Contents(stream), std::string("\0\0\0\0"
                                            "\0"
                                            "\x03\0\0\0a\0b"
                                            "\x03"
                                            "a\0b",
                                            16));

    ASSERT_TRUE(stream->Seek(0, SeekOrigin::Begin));
    auto reader = StreamReader::Create(stream, false);
    nb::string text = "stale";
    EXPECT_EQ(reader->Read(text), 4u);
    EXPECT_EQ(text, "");
    text = "stale";
    EXPECT_EQ(reader->ReadMBString(text), 1u);
    EXPECT_EQ(text, "");
    EXPECT_EQ(reader->Read(text), 7u);
    EXPECT_EQ(text, binary);
    EXPECT_EQ(reader->ReadMBString(text), 4u);
    EXPECT_EQ(text, binary);
    EXPECT_TRUE(reader->IsEOF());
}

TEST(StreamWriterTest, ShortWritesAreCountedAndLogged)
{
    struct Case
    {
        uint32_t capacity;
        uint32_t result;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {0, 0, {"Failed to write string length to sink stream."}},
        {3, 3, {"Failed to write string length to sink stream."}},
        {4, 4, {"Failed to write string to sink stream."}},
        {7, 7, {"Failed to write string to sink stream."}},
        {10, 10, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        nbtest::LogCapture log;
        auto stream = std::make_shared<ScriptedStream>(std::string(), "sink");
        stream->capacity = c.capacity;
        auto writer = StreamWriter::Create(stream, false);
        EXPECT_EQ(writer->Write(nb::string("abcdef")), c.result);
        EXPECT_EQ(log.Messages(), c.messages);
    }

    // The MB form reports the short count and logs nothing.
    nbtest::LogCapture log;
    auto stream = std::make_shared<ScriptedStream>(std::string(), "sink");
    stream->capacity = 3;
    EXPECT_EQ(StreamWriter::Create(stream, false)->WriteMBString(nb::string(200, 'x')), 3u);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(StreamWriterTest, WriteTextHasNoPrefixNorTerminator)
{
    auto stream = MemoryStream::Create("text");
    auto writer = StreamWriter::Create(stream, false);
    EXPECT_EQ(writer->WriteText("abc"), 3u);
    EXPECT_EQ(writer->WriteText(""), 0u);
    EXPECT_EQ(writer->WriteText(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(writer->WriteText(nb::string("d\0e", 3)), 3u);
    EXPECT_EQ(Contents(stream), std::string("abcd\0e", 6));
}

// Seeks succeed until failAfter of them were made.
class FailingSeekStream : public ScriptedStream
{
public:
    using ScriptedStream::ScriptedStream;
    bool Seek(int32_t offset, SeekOrigin origin) override
    {
        if (seekCalls >= failAfter)
        {
            ++seekCalls;
            return false;
        }
        return ScriptedStream::Seek(offset, origin);
    }
    int failAfter = 1000;
};

TEST(StreamWriterTest, WriteAtPosWritesThereAndRestoresThePosition)
{
    {
        nbtest::LogCapture log;
        auto stream = MemoryStream::Create("mem");
        auto writer = StreamWriter::Create(stream, false);
        ASSERT_EQ(writer->WriteText("0123456789"), 10u);
        ASSERT_TRUE(stream->Seek(7, SeekOrigin::Begin));
        EXPECT_EQ(writer->WriteAtPos("ab", 2, 2), 2u);
        EXPECT_EQ(stream->GetPosition(), 7u);
        EXPECT_EQ(writer->WriteAtPos("XYZ", 3, 9), 3u); // grows the stream
        EXPECT_EQ(Contents(stream), "01ab45678XYZ");
        EXPECT_EQ(stream->GetPosition(), 7u);
        EXPECT_TRUE(log.Messages().empty());

        EXPECT_EQ(writer->WriteAtPos("!", 1, 13), 0u); // beyond the end: the seek fails
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"mem: Failed to write at position. Seek failed."});
        EXPECT_EQ(Contents(stream), "01ab45678XYZ");
    }
    {
        nbtest::LogCapture log;
        auto stream = std::make_shared<ScriptedStream>("abc", "pipe");
        stream->seekable = false;
        EXPECT_EQ(StreamWriter::Create(stream, false)->WriteAtPos("x", 1, 0), 0u);
        EXPECT_EQ(stream->data, "abc");
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"pipe: Failed to write at position. Stream is not seekable."});
    }
    {
        // The restoring seek fails: the bytes were written and their count is returned.
        nbtest::LogCapture log;
        auto stream = std::make_shared<FailingSeekStream>("abcdef", "flaky");
        stream->failAfter = 1;
        stream->position = 5;
        EXPECT_EQ(StreamWriter::Create(stream, false)->WriteAtPos("X", 1, 1), 1u);
        EXPECT_EQ(stream->data, "aXcdef");
        EXPECT_EQ(log.Messages(),
                  std::vector<std::string>{"flaky: Failed to restore previous write position."});
    }
}

TEST(StreamWriterTest, LifecycleSelfAndClosing)
{
    EXPECT_FALSE(StreamWriter::Create(std::shared_ptr<nbprv::IStream>(), false));
    for (const bool closeOnDestroy : {false, true})
    {
        auto stream = std::make_shared<ScriptedStream>();
        {
            auto writer = StreamWriter::Create(stream, closeOnDestroy);
            ASSERT_TRUE(writer);
            EXPECT_EQ(writer->GetSelf(), writer);
            EXPECT_EQ(writer->GetStream(), stream);
        }
        EXPECT_EQ(stream->closeCalls, closeOnDestroy ? 1 : 0);
        EXPECT_EQ(stream.use_count(), 1);
    }
    auto stream = std::make_shared<ScriptedStream>();
    StreamWriter::Create(stream, false)->Close();
    EXPECT_EQ(stream->closeCalls, 1);
}
} // namespace
