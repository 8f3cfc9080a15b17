#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/IO/StreamWrapper.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Tests/StreamTestsSupport.h"

namespace
{
using nbprv::SeekOrigin;
using nbtest::ScriptedStream;

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// A stream with nothing overridden: every default of the base.
class BareStream : public nbprv::BaseStream
{
};

TEST(StreamTest, BaseStreamDefaultsReportNothingDone)
{
    BareStream stream;
    char byte = 'x';
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    EXPECT_EQ(stream.Read(&byte, 1), 0u);
    EXPECT_EQ(stream.Write(&byte, 1), 0u);
    EXPECT_EQ(stream.ReadByte(), -1);
    EXPECT_EQ(stream.WriteByte(7), 0u);
    EXPECT_FALSE(stream.Seek(0, SeekOrigin::Begin));
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_FALSE(stream.CanRead());
    EXPECT_FALSE(stream.CanWrite());
    EXPECT_FALSE(stream.CanSeek());
    EXPECT_FALSE(stream.SetLength(4));
    EXPECT_EQ(stream.GetLength(), 0u);
    EXPECT_FALSE(stream.HasLength());
    EXPECT_TRUE(stream.IsEOF()); // length 0: always at the end
    ASSERT_NE(stream.GetName(), nullptr);
    EXPECT_STREQ(stream.GetName(), "");
}

TEST(StreamTest, ByteDefaultsGoThroughReadAndWriteOnlyWhenAllowed)
{
    ScriptedStream stream(std::string("\xFF\x01", 2));
    EXPECT_EQ(stream.ReadByte(), 255); // 0..255, not sign-extended
    EXPECT_EQ(stream.ReadByte(), 1);
    EXPECT_EQ(stream.ReadByte(), -1); // at the end CanRead is false

    ScriptedStream closed("abc");
    closed.readable = false;
    EXPECT_EQ(closed.ReadByte(), -1);
    EXPECT_EQ(closed.readCalls, 0); // CanRead is asked first, Read never called

    ScriptedStream sink;
    EXPECT_EQ(sink.WriteByte(0), 1u);
    EXPECT_EQ(sink.WriteByte(0x80), 1u);
    EXPECT_EQ(sink.data, std::string("\x00\x80", 2));
    sink.capacity = 2;
    EXPECT_EQ(sink.WriteByte(1), 0u);
    sink.writable = false;
    sink.capacity = UINT32_MAX;
    EXPECT_EQ(sink.WriteByte(1), 0u);
    EXPECT_EQ(sink.data.size(), 2u);
}

TEST(StreamTest, CopyToMovesEverythingFromThePositionInChunks)
{
    const std::string bytes = Pattern(4096 * 2 + 123);
    auto source = std::make_shared<ScriptedStream>(bytes);
    source->position = 100;
    auto destination = std::make_shared<ScriptedStream>();
    EXPECT_TRUE(source->CopyTo(destination));
    EXPECT_EQ(destination->data, bytes.substr(100));
    EXPECT_EQ(source->position, bytes.size());

    // Already at the end: nothing written, success.
    auto empty = std::make_shared<ScriptedStream>();
    EXPECT_TRUE(source->CopyTo(empty));
    EXPECT_TRUE(empty->data.empty());

    // A source without a length stops at the first empty read.
    auto unsized = std::make_shared<ScriptedStream>(bytes);
    unsized->hasLength = false;
    unsized->maxRead = 1000; // short reads are no failure
    auto copy = std::make_shared<ScriptedStream>();
    EXPECT_TRUE(unsized->CopyTo(copy));
    EXPECT_EQ(copy->data, bytes);
}

TEST(StreamTest, CopyToAShortDestinationFailsAfterThePartialChunk)
{
    nbtest::LogCapture log;
    auto source = std::make_shared<ScriptedStream>(Pattern(10000), "source");
    auto destination = std::make_shared<ScriptedStream>(std::string(), "sink");
    destination->capacity = 5000;
    EXPECT_FALSE(source->CopyTo(destination));
    EXPECT_EQ(destination->data, Pattern(5000));
    EXPECT_EQ(source->position, 8192u); // the chunk whose write fell short was read
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to write to sink stream."});
}

TEST(StreamTest, CopyFragmentToCopiesExactlyTheCountOrReportsWhy)
{
    const std::string bytes = Pattern(9000);
    {
        nbtest::LogCapture log;
        auto source = std::make_shared<ScriptedStream>(bytes);
        source->maxRead = 3000;
        auto destination = std::make_shared<ScriptedStream>();
        EXPECT_TRUE(source->CopyFragmentTo(destination, 8500));
        EXPECT_EQ(destination->data, bytes.substr(0, 8500));
        EXPECT_EQ(source->position, 8500u);
        EXPECT_TRUE(log.Messages().empty());
    }
    {
        nbtest::LogCapture log;
        auto source = std::make_shared<ScriptedStream>(bytes);
        auto destination = std::make_shared<ScriptedStream>();
        EXPECT_TRUE(source->CopyFragmentTo(destination, 0));
        EXPECT_EQ(source->readCalls, 0);
        EXPECT_TRUE(destination->data.empty());
        EXPECT_TRUE(log.Messages().empty());
    }
    {
        // Past the end of the source: everything it had is written, then one read message
        // naming the source.
        nbtest::LogCapture log;
        auto source = std::make_shared<ScriptedStream>(bytes, "source");
        auto destination = std::make_shared<ScriptedStream>(std::string(), "sink");
        EXPECT_FALSE(source->CopyFragmentTo(destination, 20000));
        EXPECT_EQ(destination->data, bytes);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to read from source stream."});
    }
    {
        nbtest::LogCapture log;
        auto source = std::make_shared<ScriptedStream>(bytes, "source");
        auto destination = std::make_shared<ScriptedStream>(std::string(), "sink");
        destination->capacity = 100;
        EXPECT_FALSE(source->CopyFragmentTo(destination, 500));
        EXPECT_EQ(destination->data, bytes.substr(0, 100));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to write to sink stream."});
    }
}

TEST(StreamTest, CopyBetweenMemoryStreams)
{
    const std::string bytes = Pattern(5000);
    auto source =
        nbprv::MemoryStream::Create(bytes.data(), static_cast<uint32_t>(bytes.size()), false, false, "in");
    auto destination = nbprv::MemoryStream::Create("out");
    EXPECT_TRUE(source->CopyTo(destination));
    ASSERT_EQ(destination->GetLength(), bytes.size());
    EXPECT_EQ(std::string(static_cast<const char*>(destination->GetBuffer()), bytes.size()), bytes);

    // A fixed-size view as destination accepts only what fits.
    nbtest::LogCapture log;
    char small[10] = {};
    auto view = nbprv::MemoryStream::Create(small, sizeof(small), true, false, "view");
    ASSERT_TRUE(source->Seek(0, SeekOrigin::Begin));
    EXPECT_FALSE(source->CopyFragmentTo(view, 20));
    EXPECT_EQ(std::string(small, 10), bytes.substr(0, 10));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to write to view stream."});
}

TEST(StreamWrapperTest, PermissionsGateDataOperationsButNotTheRest)
{
    struct Case
    {
        bool read, write, seek;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                         Case{false, false, true}, Case{true, true, true}})
    {
        SCOPED_TRACE(testing::Message() << c.read << c.write << c.seek);
        auto inner = std::make_shared<ScriptedStream>("abcdef", "inner");
        auto wrapper = nbprv::StreamWrapper::Create(inner, c.read, c.write, c.seek);
        ASSERT_TRUE(wrapper);
        char buffer[2] = {};
        EXPECT_EQ(wrapper->CanRead(), c.read);
        EXPECT_EQ(wrapper->CanWrite(), c.write);
        EXPECT_EQ(wrapper->CanSeek(), c.seek);
        EXPECT_EQ(wrapper->Read(buffer, 2), c.read ? 2u : 0u);
        EXPECT_EQ(wrapper->ReadByte(), c.read ? 'c' : -1);
        EXPECT_EQ(wrapper->Write("XY", 2), c.write ? 2u : 0u);
        EXPECT_EQ(wrapper->WriteByte('Z'), c.write ? 1u : 0u);
        EXPECT_EQ(wrapper->Seek(0, SeekOrigin::Begin), c.seek);
        // Ungated: forwarded whatever the permissions.
        EXPECT_STREQ(wrapper->GetName(), "inner");
        EXPECT_EQ(wrapper->GetPosition(), inner->position);
        EXPECT_EQ(wrapper->GetLength(), inner->GetLength());
        EXPECT_TRUE(wrapper->HasLength());
        wrapper->Close();
        EXPECT_EQ(inner->closeCalls, 1);
    }
}

TEST(StreamWrapperTest, AskTheInnerStreamAndForwardSetLength)
{
    EXPECT_FALSE(nbprv::StreamWrapper::Create(nullptr, true, true, true));

    auto inner = nbprv::MemoryStream::Create("mem");
    auto readOnlyView = nbprv::StreamWrapper::Create(inner, true, false, true);
    EXPECT_FALSE(readOnlyView->CanRead()); // permitted, but the inner stream is empty
    EXPECT_FALSE(readOnlyView->CanWrite());
    EXPECT_EQ(readOnlyView->Write("abc", 3), 0u);
    EXPECT_TRUE(readOnlyView->SetLength(3)); // not gated
    EXPECT_EQ(inner->GetLength(), 3u);
    EXPECT_EQ(readOnlyView->GetBuffer(), inner->GetBuffer());
    EXPECT_FALSE(readOnlyView->IsEOF());

    // Copies run on the wrapper's gated Read.
    auto destination = nbprv::MemoryStream::Create("out");
    auto blind = nbprv::StreamWrapper::Create(inner, false, false, false);
    EXPECT_TRUE(blind->CopyTo(destination));
    EXPECT_EQ(destination->GetLength(), 0u);
    nbtest::LogCapture log;
    EXPECT_FALSE(blind->CopyFragmentTo(destination, 1));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to read from mem stream."});
}
} // namespace
