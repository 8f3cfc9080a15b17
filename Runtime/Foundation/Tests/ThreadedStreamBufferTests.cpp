#include "Runtime/Foundation/Threads/ThreadedStreamBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
TEST(ThreadedStreamBuffer, GrowableRecordingGrowsByTheLargerOfTheWriteAndTheStep)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 8192);
    EXPECT_EQ(stream.GetBufferSize(), 8192u);
    std::vector<std::uint8_t> data(20000);
    std::iota(data.begin(), data.end(), std::uint8_t(0));
    stream.WriteData(data.data(), 20000);
    EXPECT_EQ(stream.GetBufferSize(), 28192u);
    EXPECT_EQ(stream.GetCurrentSize(), 20000u);
    // Filling the buffer exactly grows nothing; a small overflow grows by the step.
    stream.WriteData(data.data(), 8192);
    EXPECT_EQ(stream.GetBufferSize(), 28192u);
    stream.WriteData(data.data(), 4);
    EXPECT_EQ(stream.GetBufferSize(), 28192u + 8192u);
    stream.SendWriteSignal();

    // Replay reads exactly what was recorded, and reading past it is refused.
    std::vector<std::uint8_t> out(20000);
    ASSERT_TRUE(stream.ReadData(out.data(), 20000));
    EXPECT_EQ(out, data);
    ASSERT_TRUE(stream.ReadData(out.data(), 8192));
    ASSERT_TRUE(stream.ReadData(out.data(), 4));
    EXPECT_FALSE(stream.HasData());
    std::uint32_t extra;
    EXPECT_FALSE(stream.ReadValueType(extra));

    stream.ResetGrowable();
    EXPECT_EQ(stream.GetCurrentSize(), 0u);
    stream.WriteValueType<std::uint32_t>(7);
    stream.SendWriteSignal();
    ASSERT_TRUE(stream.ReadValueType(extra));
    EXPECT_EQ(extra, 7u);
}

TEST(ThreadedStreamBuffer, ReadOnlyViewMakesEveryByteReadableAtOnce)
{
    const std::uint32_t words[3] = {1, 2, 3};
    ThreadedStreamBuffer view;
    view.CreateReadOnly(words, sizeof(words));
    EXPECT_TRUE(view.HasData());
    std::uint32_t value = 0;
    for (std::uint32_t expected : words)
    {
        ASSERT_TRUE(view.ReadValueType(value));
        EXPECT_EQ(value, expected);
    }
    EXPECT_FALSE(view.HasData());
    // Nothing to wait for: reading beyond the view fails at once.
    EXPECT_FALSE(view.ReadValueType(value));
    view.Destroy();
    EXPECT_EQ(view.GetBuffer(), nullptr);
    EXPECT_EQ(view.GetMode(), ThreadedStreamBuffer::kModeReadOnly);
}

TEST(ThreadedStreamBuffer, StreamingRecordRoundTripsThroughAView)
{
    ThreadedStreamBuffer recording(ThreadedStreamBuffer::kModeGrowable, 64);
    std::vector<std::uint8_t> data(10001);
    std::iota(data.begin(), data.end(), std::uint8_t(3));
    recording.WriteStreamingData(data.data(), std::uint32_t(data.size()), 16, 4096);
    recording.WriteStreamingData(nullptr, 0, 4, 4096);

    ThreadedStreamBuffer view;
    view.CreateReadOnly(recording.GetBuffer(), std::uint32_t(recording.GetCurrentSize()));
    std::vector<std::uint8_t> out(data.size());
    ASSERT_TRUE(view.ReadStreamingData(out.data(), std::uint32_t(out.size()), 16, 4096));
    EXPECT_EQ(out, data);
    ASSERT_TRUE(view.ReadStreamingData(nullptr, 0, 4, 4096));
    EXPECT_FALSE(view.HasData());

    // A reader expecting another size is told, not misled.
    ThreadedStreamBuffer again;
    again.CreateReadOnly(recording.GetBuffer(), std::uint32_t(recording.GetCurrentSize()));
    EXPECT_FALSE(again.ReadStreamingData(nullptr, 10000, 16, 4096));
}

// The writer pushes records of several sizes through a small ring; the reader, reading the
// same sizes, wraps at the same points and sees every byte in order.
TEST(ThreadedStreamBuffer, ThreadedRingWrapsAtTheSamePointOnBothSides)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 256);
    constexpr std::uint32_t kRecords = 20000;
    std::atomic<std::uint32_t> faults{0};
    std::thread reader(
        [&]
        {
            std::uint8_t buffer[100];
            for (std::uint32_t i = 0; i < kRecords; ++i)
            {
                const std::uint32_t size = 4 + (i % 97);
                if (!stream.ReadData(buffer, size))
                {
                    faults.fetch_add(1);
                    return;
                }
                for (std::uint32_t b = 0; b < size; ++b)
                    if (buffer[b] != std::uint8_t(i + b))
                    {
                        faults.fetch_add(1);
                        break;
                    }
                stream.SendReadSignal();
            }
        });
    std::uint8_t buffer[100];
    for (std::uint32_t i = 0; i < kRecords; ++i)
    {
        const std::uint32_t size = 4 + (i % 97);
        for (std::uint32_t b = 0; b < size; ++b)
            buffer[b] = std::uint8_t(i + b);
        stream.WriteData(buffer, size);
        stream.SendWriteSignal();
    }
    reader.join();
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_GT(stream.GetPublishedWritePosition(), 256u * 100u);
    EXPECT_EQ(stream.GetPublishedReadPosition(), stream.GetPublishedWritePosition());
    // A write larger than the ring is refused instead of waiting forever.
    std::vector<std::uint8_t> huge(300);
    EXPECT_EQ(stream.GetWriteDataPointer(300), nullptr);
}

std::atomic<int> g_WriterWaitCalls{0};
void CountWriterWait(bool waiting)
{
    if (waiting)
        g_WriterWaitCalls.fetch_add(1);
}

TEST(ThreadedStreamBuffer, FullRingPutsTheWriterToSleepUntilTheReaderPublishes)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64);
    stream.SetWriterWaitNotification(&CountWriterWait);
    g_WriterWaitCalls = 0;
    std::atomic<bool> written{false};
    std::thread writer(
        [&]
        {
            const std::uint8_t block[32] = {};
            stream.WriteData(block, 32);
            stream.WriteData(block, 32);
            stream.SendWriteSignal();
            // The ring is full: this write waits for the reader.
            stream.WriteData(block, 32);
            stream.SendWriteSignal();
            written = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(written.load());
    std::uint8_t out[32];
    ASSERT_TRUE(stream.ReadData(out, 32));
    stream.SendReadSignal();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_GE(stream.GetWriterSleepCount(), 1u);
    EXPECT_EQ(g_WriterWaitCalls.load(), int(stream.GetWriterSleepCount()));
    EXPECT_GT(stream.GetTotalWriterWaitSeconds(), 0.02);
    ASSERT_TRUE(stream.ReadData(out, 32));
    ASSERT_TRUE(stream.ReadData(out, 32));
}

// Woken by a read signal that frees too little room, the writer sleeps again at once. After
// its first sleep the spin count is made huge: a writer that spun again would find the
// room while spinning and sleep only once; one that does not spin sleeps once per signal.
ThreadedStreamBuffer* g_SpinStream = nullptr;
void MakeSpinningHugeAfterFirstSleep(bool waiting)
{
    if (!waiting)
        g_SpinStream->SetSpinCount(0xffffffffu);
}

TEST(ThreadedStreamBuffer, WriterWokenWithTooLittleRoomSleepsAgainWithoutSpinning)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64);
    g_SpinStream = &stream;
    stream.SetSpinCount(10);
    stream.SetWriterWaitNotification(&MakeSpinningHugeAfterFirstSleep);
    {
        const std::uint8_t block[60] = {};
        stream.WriteData(block, 60);
        stream.SendWriteSignal();
    }
    std::atomic<bool> written{false};
    std::thread writer(
        [&]
        {
            // Needs 28 more bytes than are free.
            const std::uint8_t block[32] = {};
            stream.WriteData(block, 32);
            written = true;
        });
    std::uint8_t out[4];
    for (int i = 0; i < 15 && !written.load(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(stream.ReadData(out, 4));
        stream.SendReadSignal();
    }
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_GE(stream.GetWriterSleepCount(), 4u);
}

std::atomic<int> g_IdleCalls{0};
bool KeepSpinning()
{
    g_IdleCalls.fetch_add(1);
    return true;
}

TEST(ThreadedStreamBuffer, ReaderWhoseIdleHookReturnsTrueNeverSleeps)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 64);
    stream.SetSpinCount(10);
    stream.SetReaderIdleHook(&KeepSpinning);
    g_IdleCalls = 0;
    std::thread reader(
        [&]
        {
            std::uint32_t value = 0;
            stream.ReadValueType(value);
            EXPECT_EQ(value, 42u);
        });
    while (g_IdleCalls.load() < 1000)
        std::this_thread::yield();
    stream.WriteValueType<std::uint32_t>(42);
    stream.SendWriteSignal();
    reader.join();
    EXPECT_EQ(stream.GetReaderSleepCount(), 0u);
}
} // namespace
