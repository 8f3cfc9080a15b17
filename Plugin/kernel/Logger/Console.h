#pragma once
// The debug console: shows log records live, coloured by kind, drawn by a thread of its own from
// a bounded queue, so logging threads never touch the display. On this platform the display is
// the terminal behind standard error; without one there is no console. Code (tests) can put
// another back end in the terminal's place.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Event.h"
#include "Plugin/kernel/Threading/NonCopyable.h"
#include "Plugin/kernel/Threading/Thread.h"

namespace nbprv
{
// One coloured piece of a console line; colour is 0xRRGGBB.
struct ConsoleSpan
{
    const char* text;
    size_t length;
    uint32_t colour;
};

// Where the console draws. Every call but the factory's comes from the console's own thread.
class IConsoleBackEnd
{
public:
    virtual ~IConsoleBackEnd() = default;
    // Before any other call: false means no console can be shown (the console is dropped).
    virtual bool Open() = 0;
    // Whether the pieces' colours can be shown; without them every piece comes in 0x80FF80.
    virtual bool HasColours() const = 0;
    // Called on the showing thread, under the console's display lock.
    virtual void SetVisible(bool visible) = 0;
    // One record: the pieces in order, the last one the line end "\r\n".
    virtual void DrawLine(const ConsoleSpan* spans, size_t count) = 0;
    // After the last line.
    virtual void Close() = 0;
};

// The terminal behind standard error, coloured with 24-bit escapes; hidden lines are not written.
class TerminalConsoleBackEnd : public IConsoleBackEnd
{
public:
    bool Open() override;
    bool HasColours() const override { return true; }
    void SetVisible(bool visible) override;
    void DrawLine(const ConsoleSpan* spans, size_t count) override;
    void Close() override {}

private:
    std::atomic<bool> m_Visible{false};
    nb::string m_Line;
};

// Keeps every drawn line in memory: its text (pieces joined) and its pieces with their colours.
class MemoryConsoleBackEnd : public IConsoleBackEnd
{
public:
    struct Piece
    {
        nb::string text;
        uint32_t colour;
    };

    explicit MemoryConsoleBackEnd(bool opens = true, bool colours = true);
    bool Open() override;
    bool HasColours() const override { return m_Colours; }
    void SetVisible(bool visible) override;
    void DrawLine(const ConsoleSpan* spans, size_t count) override;
    void Close() override;

    std::vector<nb::string> GetLines() const;
    std::vector<std::vector<Piece>> GetPieces() const;
    bool IsVisible() const;
    bool IsClosed() const;

private:
    mutable std::mutex m_Mutex;
    bool m_Opens;
    bool m_Colours;
    bool m_Visible = false;
    bool m_Closed = false;
    std::vector<nb::string> m_Lines;
    std::vector<std::vector<Piece>> m_Pieces;
};

class ConsoleImpl : private NonCopyable
{
public:
    static constexpr int kQueueSize = 128;
    static constexpr size_t kMaxMessage = 1023;

    // The process's console, empty when there is none. Made by the first call (with the back end
    // of the factory, or the terminal's); a failed creation is not retried (until Release).
    static std::shared_ptr<ConsoleImpl> GetInstance();
    // Drops the process's console; the next GetInstance decides again. Used at exit and by tests.
    static void Release();
    // The back end the next created console uses; an empty factory restores the terminal's.
    static void SetBackEndFactory(std::function<std::unique_ptr<IConsoleBackEnd>()> factory);
    // A console drawing through backEnd: starts its thread, waits until the back end has opened
    // or failed, and returns it visible; empty when the back end failed.
    static std::shared_ptr<ConsoleImpl> Create(std::unique_ptr<IConsoleBackEnd> backEnd);

    explicit ConsoleImpl(std::unique_ptr<IConsoleBackEnd> backEnd);
    // Lets the thread draw every record still queued, then ends it.
    ~ConsoleImpl();

    // Queues a record for display (kind, level and message cut to 1023 bytes; file, line and
    // function are not shown). Waits while 128 records wait for display.
    void Write(const char* file, int line, const char* function, int kind, int level, const char* message);
    void Show(bool visible);
    bool IsVisible() const;
    // Whether the thread has opened its back end and draws.
    bool IsStarted() const { return m_Started; }
    bool IsEnded() const { return m_Ended; }

private:
    struct Entry
    {
        int kind;
        int level;
        char message[kMaxMessage + 1];
    };

    static int32_t ThreadMain(void* parameter, Thread* thread);
    void Run();
    bool Post(Entry* entry);
    void GiveBack(int count);
    void Draw(const Entry& entry);

    std::atomic<bool> m_Started;
    std::atomic<bool> m_Ended;
    std::atomic<bool> m_Colours;
    std::atomic<bool> m_Closing;
    std::atomic<bool> m_Visible;
    uint64_t m_StartTick;
    Thread m_Thread;
    CriticalSection m_DisplayLock;
    std::unique_ptr<IConsoleBackEnd> m_BackEnd;

    // The record ring: the writer takes entries at the write index while the free count allows.
    Entry m_Queue[kQueueSize];
    int m_WriteIndex;
    int m_FreeCount;
    CriticalSection m_QueueLock;
    Event m_SpaceEvent;

    // The thread's message queue: posted records in order, then the close request.
    Entry* m_Posted[kQueueSize];
    int m_PostedFirst;
    int m_PostedCount;
    bool m_CloseRequested;
    bool m_LoopEnded;
    CriticalSection m_PostLock;
    Event m_PostEvent;
};
} // namespace nbprv
