#include "Runtime/Foundation/Files/AsyncReadManager.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class AsyncReadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelva_asyncread_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + m_Folder + "'";
        if (system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << m_Folder;
    }

    std::string MakeFile(const std::string& name, const std::string& content)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr)
        {
            fwrite(content.data(), 1, content.size(), file);
            fclose(file);
        }
        return path;
    }

    // The files of the scratch folder this process holds open, from /proc/self/fd.
    std::set<std::string> OpenFilesInFolder() const
    {
        std::set<std::string> open;
        DIR* dir = opendir("/proc/self/fd");
        if (dir == nullptr)
            return open;
        while (dirent* entry = readdir(dir))
        {
            char target[4096];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
            if (length <= 0)
                continue;
            const std::string path(target, size_t(length));
            if (path.rfind(m_Folder + "/", 0) == 0)
                open.insert(path.substr(m_Folder.size() + 1));
        }
        closedir(dir);
        return open;
    }

    logcapture::ScopedCapture m_Log; // what the reader thread logs during the test
    std::string m_Folder;
};

// Reads size bytes at offset through the manager and waits; the status is returned.
int ReadAndWait(AsyncReadManager& manager, const std::string& path, uint32_t offset, uint32_t size,
                std::string* bytes = nullptr)
{
    std::vector<char> buffer(size + 1, '\0');
    AsyncReadCommand command;
    command.path = path;
    command.buffer = buffer.data();
    command.offset = offset;
    command.size = size;
    manager.Request(command);
    manager.Wait(command);
    if (bytes != nullptr)
        bytes->assign(buffer.data(), size);
    return command.status.load();
}

// Requests the read and, without waiting (a waiter may serve the command itself), polls until
// the reader has served it; the status is returned.
int ReadServedByTheReader(AsyncReadManager& manager, const std::string& path, uint32_t size)
{
    std::vector<char> buffer(size + 1, '\0');
    AsyncReadCommand command;
    command.path = path;
    command.buffer = buffer.data();
    command.size = size;
    manager.Request(command);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (command.status.load() == kAsyncReadQueued && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    manager.Wait(command);
    return command.status.load();
}

TEST_F(AsyncReadManagerTest, AMissingFileFailsWithTheErrorLoggedOnTheReaderThread)
{
    AsyncReadManager manager;
    ASSERT_NE(manager.GetReaderThreadID(), Thread::ThreadID(0));
    const std::string missing = m_Folder + "/missing.bin";
    EXPECT_EQ(ReadServedByTheReader(manager, missing, 4), kAsyncReadFailed);

    const std::vector<logcapture::Entry> logged = m_Log.Entries();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, "Could not open file " + missing + " for read");
    // The system keeps 15 characters of a thread name.
    EXPECT_EQ(logged[0].threadName, std::string("AsyncReadManager").substr(0, 15));
    EXPECT_EQ(logged[0].thread, manager.GetReaderThreadID());
    EXPECT_NE(logged[0].thread, Thread::GetCurrentThreadID());
    EXPECT_EQ(manager.GetServedCount(), 1u);
}

// A pipe without a writer or a folder in place of a data file fails at once with one line: the
// reader never waits in its open, so the requests behind it and the reader's join at the quit
// are served. (Should the open wait, the test gives the pipe a writer after 10 s, so that it
// fails instead of hanging.)
TEST_F(AsyncReadManagerTest, APipeOrAFolderInPlaceOfAFileFailsAtOnce)
{
    const std::string pipe = m_Folder + "/pipe.bin";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = m_Folder + "/folder.bin";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string real = MakeFile("real.bin", "abcd");
    for (const std::string& path : {pipe, folder})
    {
        SCOPED_TRACE(path);
        m_Log.Clear();
        {
            AsyncReadManager manager;
            char buffer[4] = {};
            AsyncReadCommand command;
            command.path = path;
            command.buffer = buffer;
            command.size = 4;
            manager.Request(command);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (command.status.load() == kAsyncReadQueued && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const bool answered = command.status.load() != kAsyncReadQueued;
            EXPECT_TRUE(answered) << "the reader still waits in the open";
            if (!answered)
            {
                const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    close(writer);
            }
            manager.Wait(command);
            EXPECT_EQ(command.status.load(), kAsyncReadFailed);
            // The next request is served.
            std::string bytes;
            EXPECT_EQ(ReadAndWait(manager, real, 0, 4, &bytes), kAsyncReadDone);
            EXPECT_EQ(bytes, "abcd");
        }
        const std::vector<std::string> lines = m_Log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Could not open file " + path + " for read: it is not a regular file");
    }
}

TEST_F(AsyncReadManagerTest, ReadsSucceedOnlyWhenEveryAskedByteIsRead)
{
    AsyncReadManager manager;
    const std::string path = MakeFile("eight.bin", "abcdefgh");
    const struct
    {
        uint32_t offset;
        uint32_t size;
        int status;
        const char* bytes;
    } cases[] = {
        {0, 8, kAsyncReadDone, "abcdefgh"},
        {2, 4, kAsyncReadDone, "cdef"},
        {8, 0, kAsyncReadDone, ""},
        {6, 4, kAsyncReadFailed, nullptr},           // two bytes remain
        {9, 1, kAsyncReadFailed, nullptr},           // past the end
        {0xFFFFFFF0u, 4, kAsyncReadFailed, nullptr}, // a far offset is a 64-bit position, not wrapped
    };
    for (const auto& c : cases)
    {
        std::string bytes;
        EXPECT_EQ(ReadAndWait(manager, path, c.offset, c.size, &bytes), c.status)
            << c.offset << "+" << c.size;
        if (c.bytes != nullptr)
            EXPECT_EQ(bytes, c.bytes) << c.offset << "+" << c.size;
    }
    EXPECT_TRUE(m_Log.Empty());
}

TEST_F(AsyncReadManagerTest, TheSixthFileEvictsTheLeastRecentlyUsedOfFive)
{
    AsyncReadManager manager;
    std::vector<std::string> paths;
    for (int i = 1; i <= 6; ++i)
        paths.push_back(MakeFile("f" + std::to_string(i), "content" + std::to_string(i)));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ReadAndWait(manager, paths[i], 0, 8), kAsyncReadDone);
    EXPECT_EQ(OpenFilesInFolder(), (std::set<std::string>{"f1", "f2", "f3", "f4", "f5"}));

    ASSERT_EQ(ReadAndWait(manager, paths[5], 0, 8), kAsyncReadDone);
    EXPECT_EQ(OpenFilesInFolder(), (std::set<std::string>{"f2", "f3", "f4", "f5", "f6"}));

    // Using f2 again makes f3 the oldest, so reopening f1 closes f3 rather than f2.
    ASSERT_EQ(ReadAndWait(manager, paths[1], 0, 8), kAsyncReadDone);
    ASSERT_EQ(ReadAndWait(manager, paths[0], 0, 8), kAsyncReadDone);
    EXPECT_EQ(OpenFilesInFolder(), (std::set<std::string>{"f1", "f2", "f4", "f5", "f6"}));

    manager.CloseFile(paths[1]);
    EXPECT_EQ(OpenFilesInFolder(), (std::set<std::string>{"f1", "f4", "f5", "f6"}));

    AsyncReadCommand closeAll;
    closeAll.kind = kAsyncCloseAllFiles;
    manager.Request(closeAll);
    manager.Wait(closeAll);
    EXPECT_EQ(closeAll.status.load(), kAsyncReadDone);
    EXPECT_TRUE(OpenFilesInFolder().empty());
}

// A request returns while the reader is still busy; later commands wait behind it in order,
// and a wait blocks until the reader has served the command.
// The held read of RequestsAreQueuedAndServedInOrderByTheReader: a virtual file whose read waits
// until the test lets it go, and then fails.
std::atomic<bool> s_HeldReadReleased{false};
bool ClaimsHeldFile(const std::string& path)
{
    return path == "held:file";
}
bool ReadHeldFile(const std::string&, uint64_t, uint64_t, void*)
{
    while (!s_HeldReadReleased.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

TEST_F(AsyncReadManagerTest, RequestsAreQueuedAndServedInOrderByTheReader)
{
    AsyncReadManager manager;
    const std::string path = MakeFile("data.bin", "0123456789");
    s_HeldReadReleased.store(false);
    AsyncReadVirtualFiles held;
    held.claims = &ClaimsHeldFile;
    held.read = &ReadHeldFile;
    SetAsyncReadVirtualFiles(held);

    char first[4] = {};
    AsyncReadCommand blocked; // its read waits until released
    blocked.path = "held:file";
    blocked.buffer = first;
    blocked.size = 4;
    manager.Request(blocked);
    char second[4] = {};
    AsyncReadCommand behind;
    behind.path = path;
    behind.buffer = second;
    behind.offset = 3;
    behind.size = 4;
    manager.Request(behind);

    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(blocked.status.load(), kAsyncReadQueued);
    EXPECT_EQ(behind.status.load(), kAsyncReadQueued);

    // Release the reader: the held read fails, the one behind it is served next.
    s_HeldReadReleased.store(true);
    manager.Wait(behind);
    EXPECT_EQ(behind.status.load(), kAsyncReadDone);
    EXPECT_EQ(std::string(second, 4), "3456");
    EXPECT_NE(blocked.status.load(), kAsyncReadQueued); // served first
    manager.Wait(blocked);
    EXPECT_EQ(blocked.status.load(), kAsyncReadFailed);
    SetAsyncReadVirtualFiles(AsyncReadVirtualFiles());
}

// The reads of AWaiterServesTheQueueUpToItsOwnCommandWhileTheReaderSleeps: a virtual file that
// notes the thread each read runs on, in order, and gives its offset as bytes.
std::mutex s_NotedLock;
std::vector<std::pair<uint64_t, Thread::ThreadID>> s_Noted;
bool ClaimsNotedFile(const std::string& path)
{
    return path == "noted:file";
}
bool ReadNotedFile(const std::string&, uint64_t offset, uint64_t size, void* buffer)
{
    std::lock_guard<std::mutex> lock(s_NotedLock);
    s_Noted.emplace_back(offset, Thread::GetCurrentThreadID());
    std::memset(buffer, int('a' + offset), size);
    return true;
}

// A reader that has not woken up yet leaves the queue to the waiter: it serves the commands
// queued before its own and its own, in order, on its own thread, and leaves the later ones to
// the reader. Each command is served once, and a failure it meets is logged on its thread.
TEST_F(AsyncReadManagerTest, AWaiterServesTheQueueUpToItsOwnCommandWhileTheReaderSleeps)
{
    AsyncReadManager manager;
    AsyncReadVirtualFiles noted;
    noted.claims = &ClaimsNotedFile;
    noted.read = &ReadNotedFile;
    SetAsyncReadVirtualFiles(noted);
    s_Noted.clear();
    const std::string missing = m_Folder + "/missing.bin";

    manager.HoldReaderForTests(true);
    char bytes[4][2] = {};
    AsyncReadCommand commands[4];
    const char* paths[4] = {"noted:file", "noted:file", nullptr, "noted:file"};
    for (int i = 0; i < 4; ++i)
    {
        commands[i].path = paths[i] != nullptr ? paths[i] : missing;
        commands[i].buffer = bytes[i];
        commands[i].offset = uint32_t(i);
        commands[i].size = 1;
        manager.Request(commands[i]);
    }
    // Should the wait be left to the held reader, it is let go after 5 s and the checks fail.
    std::atomic<bool> waited{false};
    std::atomic<bool> letGo{false};
    std::thread watchdog(
        [&]
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!waited.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!waited.load())
            {
                letGo.store(true);
                manager.HoldReaderForTests(false);
            }
        });
    manager.Wait(commands[2]); // the missing file, third in the queue
    waited.store(true);
    watchdog.join();
    EXPECT_FALSE(letGo.load()) << "the wait was left to the reader";
    EXPECT_EQ(commands[0].status.load(), kAsyncReadDone);
    EXPECT_EQ(commands[1].status.load(), kAsyncReadDone);
    EXPECT_EQ(commands[2].status.load(), kAsyncReadFailed);
    EXPECT_EQ(commands[3].status.load(), kAsyncReadQueued) << "the waiter served past its own command";
    {
        std::lock_guard<std::mutex> lock(s_NotedLock);
        ASSERT_EQ(s_Noted.size(), 2u);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(s_Noted[size_t(i)].first, uint64_t(i));
            EXPECT_TRUE(Thread::EqualsThreadID(s_Noted[size_t(i)].second, Thread::GetCurrentThreadID()));
        }
    }
    const std::vector<logcapture::Entry> logged = m_Log.Entries();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, "Could not open file " + missing + " for read");
    EXPECT_EQ(logged[0].thread, Thread::GetCurrentThreadID());

    // The reader, let go, serves the last one.
    manager.HoldReaderForTests(false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (commands[3].status.load() == kAsyncReadQueued && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    manager.Wait(commands[3]);
    EXPECT_EQ(commands[3].status.load(), kAsyncReadDone);
    EXPECT_EQ(std::string(bytes[0]) + bytes[1] + bytes[3], "abd");
    {
        std::lock_guard<std::mutex> lock(s_NotedLock);
        ASSERT_EQ(s_Noted.size(), 3u);
        EXPECT_EQ(s_Noted[2].first, 3u);
        EXPECT_TRUE(Thread::EqualsThreadID(s_Noted[2].second, manager.GetReaderThreadID()));
    }
    EXPECT_EQ(manager.GetServedCount(), 4u);
    SetAsyncReadVirtualFiles(AsyncReadVirtualFiles());
}

TEST_F(AsyncReadManagerTest, RequestersOnManyThreadsEachGetTheirBytes)
{
    AsyncReadManager manager;
    std::string content;
    for (int i = 0; i < 4096; ++i)
        content.push_back(char('a' + i % 26));
    std::vector<std::string> paths;
    for (int i = 0; i < 7; ++i) // more files than the cache holds
        paths.push_back(MakeFile("shared" + std::to_string(i), content));

    const int kThreads = 4;
    const int kReadsPerThread = 300;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kReadsPerThread; ++i)
                {
                    const uint32_t offset = uint32_t((i * 37 + t * 11) % 4000);
                    std::string bytes;
                    if (ReadAndWait(manager, paths[size_t(i + t) % paths.size()], offset, 64, &bytes) !=
                            kAsyncReadDone ||
                        bytes != content.substr(offset, 64))
                        ++wrong[size_t(t)];
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(manager.GetServedCount(), uint64_t(kThreads * kReadsPerThread));
    EXPECT_LE(OpenFilesInFolder().size(), size_t(AsyncReadManager::kFileCacheSize));
}

TEST_F(AsyncReadManagerTest, ShutdownServesWhatIsStillQueuedAndClosesEveryFile)
{
    const std::string path = MakeFile("last.bin", "zyxwvutsrq");
    const int kCount = 20;
    std::vector<std::unique_ptr<AsyncReadCommand>> commands;
    std::vector<char> buffers(kCount * 2);
    {
        AsyncReadManager manager;
        for (int i = 0; i < kCount; ++i)
        {
            commands.emplace_back(new AsyncReadCommand);
            AsyncReadCommand& command = *commands.back();
            command.path = path;
            command.buffer = &buffers[size_t(i) * 2];
            command.offset = uint32_t(i % 9);
            command.size = 2;
            manager.Request(command);
        }
    }
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(commands[size_t(i)]->status.load(), kAsyncReadDone) << i;
        EXPECT_EQ(std::string(&buffers[size_t(i) * 2], 2),
                  std::string("zyxwvutsrq").substr(size_t(i % 9), 2));
    }
    EXPECT_TRUE(OpenFilesInFolder().empty());
}

TEST_F(AsyncReadManagerTest, TheGlobalManagerServesTheFreeFunctions)
{
    const std::string path = MakeFile("global.bin", "global");
    char buffer[3] = {};
    AsyncReadCommand command;
    command.path = path;
    command.buffer = buffer;
    command.offset = 3;
    command.size = 3;
    AsyncReadRequest(command);
    AsyncReadWait(command);
    EXPECT_EQ(command.status.load(), kAsyncReadDone);
    EXPECT_EQ(std::string(buffer, 3), "bal");
    EXPECT_EQ(OpenFilesInFolder(), (std::set<std::string>{"global.bin"}));
    AsyncReadCloseFile(path);
    EXPECT_TRUE(OpenFilesInFolder().empty());
    CleanupAsyncReadManager();
}
} // namespace
