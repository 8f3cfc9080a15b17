#include "Plugin/kernel/Logger/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Plugin/kernel/Platform/Clock.h"
#include "Plugin/kernel/Threading/ScopedCriticalSection.h"

namespace nbprv
{
namespace
{
CriticalSection& InstanceLock()
{
    // Never destroyed: records may still arrive while static objects are torn down.
    static CriticalSection* lock = new CriticalSection("nbprv::ConsoleImpl");
    return *lock;
}

std::shared_ptr<ConsoleImpl>& Instance()
{
    static std::shared_ptr<ConsoleImpl>* instance = new std::shared_ptr<ConsoleImpl>();
    return *instance;
}

std::function<std::unique_ptr<IConsoleBackEnd>()>& Factory()
{
    static auto* factory = new std::function<std::unique_ptr<IConsoleBackEnd>()>();
    return *factory;
}

bool s_Tried = false;

void ReleaseAtExit()
{
    ConsoleImpl::Release();
}

struct KindStyle
{
    const char* letter;
    uint32_t kindColour;
    uint32_t messageColour;
};

const KindStyle& StyleOf(int kind)
{
    static const KindStyle kStyles[] = {
        {"E", 0xFF4719, 0xFF704D}, {"W", 0xFFFF2D, 0xFFFF80}, {"I", 0x3399FF, 0x8AC5FF},
        {"D", 0x36FF36, 0x80FF80}, {"#", 0xFF1921, 0xFF3D44}, {" ", 0xE1E1E1, 0xC0C0C0},
    };
    return kStyles[(kind >= 0 && kind <= 4) ? kind : 5];
}

constexpr uint32_t kSymbolColour = 0xC0C0C0;
constexpr uint32_t kTimeColour = 0x80FF00;
constexpr uint32_t kLevelColour = 0xFFC58A;
constexpr uint32_t kPlainColour = 0x80FF80; // the text colour without colour support

// The longest prefix of at most limit bytes that does not end inside a UTF-8 sequence.
size_t CutLength(const char* text, size_t limit)
{
    size_t length = strnlen(text, limit + 1);
    if (length <= limit)
        return length;
    length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

void WriteAll(int descriptor, const char* data, size_t remaining)
{
    while (remaining > 0)
    {
        const ssize_t written = ::write(descriptor, data, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // the terminal is gone: the line is dropped
        data += written;
        remaining -= static_cast<size_t>(written);
    }
}
} // namespace

// --- Terminal back end ---

bool TerminalConsoleBackEnd::Open()
{
    return isatty(STDERR_FILENO) == 1;
}

void TerminalConsoleBackEnd::SetVisible(bool visible)
{
    m_Visible = visible;
}

void TerminalConsoleBackEnd::DrawLine(const ConsoleSpan* spans, size_t count)
{
    if (!m_Visible)
        return;
    m_Line.clear();
    for (size_t i = 0; i < count; ++i)
    {
        const ConsoleSpan& span = spans[i];
        char escape[32];
        std::snprintf(escape, sizeof(escape), "\x1b[38;2;%u;%u;%um", (span.colour >> 16) & 0xFF,
                      (span.colour >> 8) & 0xFF, span.colour & 0xFF);
        const bool lineEnd = span.length == 2 && std::memcmp(span.text, "\r\n", 2) == 0;
        if (lineEnd)
        {
            // A terminal ends its lines with a line feed; the colour is reset before it.
            m_Line.append("\x1b[0m\n");
            continue;
        }
        m_Line.append(escape);
        m_Line.append(span.text, span.length);
    }
    // One write per record, so other writers of the terminal do not cut into it.
    WriteAll(STDERR_FILENO, m_Line.data(), m_Line.size());
}

// --- Memory back end ---

MemoryConsoleBackEnd::MemoryConsoleBackEnd(bool opens, bool colours) : m_Opens(opens), m_Colours(colours) {}

bool MemoryConsoleBackEnd::Open()
{
    return m_Opens;
}

void MemoryConsoleBackEnd::SetVisible(bool visible)
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Visible = visible;
}

void MemoryConsoleBackEnd::DrawLine(const ConsoleSpan* spans, size_t count)
{
    nb::string line;
    std::vector<Piece> pieces;
    for (size_t i = 0; i < count; ++i)
    {
        line.append(spans[i].text, spans[i].length);
        pieces.push_back({nb::string(spans[i].text, spans[i].length), spans[i].colour});
    }
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Lines.push_back(std::move(line));
    m_Pieces.push_back(std::move(pieces));
}

void MemoryConsoleBackEnd::Close()
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Closed = true;
}

std::vector<nb::string> MemoryConsoleBackEnd::GetLines() const
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Lines;
}

std::vector<std::vector<MemoryConsoleBackEnd::Piece>> MemoryConsoleBackEnd::GetPieces() const
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Pieces;
}

bool MemoryConsoleBackEnd::IsVisible() const
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Visible;
}

bool MemoryConsoleBackEnd::IsClosed() const
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Closed;
}

// --- Console ---

std::shared_ptr<ConsoleImpl> ConsoleImpl::GetInstance()
{
    ScopedCriticalSection guard(InstanceLock());
    if (!s_Tried)
    {
        s_Tried = true;
        std::unique_ptr<IConsoleBackEnd> backEnd =
            Factory() ? Factory()() : std::make_unique<TerminalConsoleBackEnd>();
        Instance() = Create(std::move(backEnd));
        static bool s_ExitRoutine = false;
        if (Instance() && !s_ExitRoutine)
        {
            // At exit the console draws what is still queued before the process ends.
            s_ExitRoutine = true;
            std::atexit(ReleaseAtExit);
        }
    }
    return Instance();
}

void ConsoleImpl::Release()
{
    std::shared_ptr<ConsoleImpl> released;
    {
        ScopedCriticalSection guard(InstanceLock());
        released.swap(Instance());
        s_Tried = false;
    }
    // The console ends its thread here, outside the static lock.
}

void ConsoleImpl::SetBackEndFactory(std::function<std::unique_ptr<IConsoleBackEnd>()> factory)
{
    ScopedCriticalSection guard(InstanceLock());
    Factory() = std::move(factory);
}

std::shared_ptr<ConsoleImpl> ConsoleImpl::Create(std::unique_ptr<IConsoleBackEnd> backEnd)
{
    if (!backEnd)
        return nullptr;
    std::shared_ptr<ConsoleImpl> console = std::make_shared<ConsoleImpl>(std::move(backEnd));
    while (!console->m_Started && !console->m_Ended)
        SleepMilliseconds(20);
    if (!console->m_Started)
        return nullptr;
    console->Show(true);
    return console;
}

ConsoleImpl::ConsoleImpl(std::unique_ptr<IConsoleBackEnd> backEnd)
    : m_Started(false), m_Ended(false), m_Colours(false), m_Closing(false), m_Visible(false), m_StartTick(0),
      m_DisplayLock("nbprv::ConsoleImpl::Display"), m_BackEnd(std::move(backEnd)), m_Queue(), m_WriteIndex(0),
      m_FreeCount(kQueueSize), m_QueueLock("nbprv::ConsoleImpl::Queue"), m_Posted(), m_PostedFirst(0),
      m_PostedCount(0), m_CloseRequested(false), m_LoopEnded(false), m_PostLock("nbprv::ConsoleImpl::Post")
{
    m_SpaceEvent.Create(false, false);
    m_PostEvent.Create(false, false);
    m_Thread.SetName("NbConsole");
    if (!m_BackEnd || !m_Thread.Start(&ConsoleImpl::ThreadMain, 0, this))
        m_Ended = true;
}

ConsoleImpl::~ConsoleImpl()
{
    if (m_Thread.IsValid())
    {
        {
            ScopedCriticalSection guard(m_PostLock);
            m_Closing = true;
            m_CloseRequested = true;
        }
        m_PostEvent.Set();
        m_Thread.Join();
    }
}

int32_t ConsoleImpl::ThreadMain(void* parameter, Thread*)
{
    static_cast<ConsoleImpl*>(parameter)->Run();
    return 0;
}

void ConsoleImpl::Run()
{
    if (m_BackEnd->Open())
    {
        m_Colours = m_BackEnd->HasColours();
        {
            ScopedCriticalSection guard(m_DisplayLock);
            m_BackEnd->SetVisible(m_Visible);
        }
        m_StartTick = Internal::GetMilliseconds();
        m_Started = true;

        // The message loop: records in posting order until the close request.
        for (;;)
        {
            Entry* entry = nullptr;
            bool close = false;
            {
                ScopedCriticalSection guard(m_PostLock);
                if (m_PostedCount > 0)
                {
                    entry = m_Posted[m_PostedFirst];
                    m_PostedFirst = (m_PostedFirst + 1) % kQueueSize;
                    --m_PostedCount;
                }
                else if (m_CloseRequested)
                {
                    close = true;
                }
            }
            if (close)
                break;
            if (!entry)
            {
                m_PostEvent.Wait();
                continue;
            }
            Draw(*entry);
            GiveBack(1);
        }
        m_Closing = true;
    }

    // From here on posts fail; entries posted but not drawn go back, so no writer waits forever.
    int undrawn = 0;
    {
        ScopedCriticalSection guard(m_PostLock);
        m_LoopEnded = true;
        undrawn = m_PostedCount;
        m_PostedCount = 0;
    }
    if (undrawn > 0)
        GiveBack(undrawn);
    if (m_Started)
        m_BackEnd->Close();
    m_Ended = true;
}

bool ConsoleImpl::Post(Entry* entry)
{
    {
        ScopedCriticalSection guard(m_PostLock);
        if (m_LoopEnded || m_CloseRequested)
            return false;
        m_Posted[(m_PostedFirst + m_PostedCount) % kQueueSize] = entry;
        ++m_PostedCount;
    }
    m_PostEvent.Set();
    return true;
}

void ConsoleImpl::GiveBack(int count)
{
    ScopedCriticalSection guard(m_QueueLock);
    if (m_FreeCount == 0)
        m_SpaceEvent.Set();
    m_FreeCount += count;
}

void ConsoleImpl::Write(const char*, int, const char*, int kind, int level, const char* message)
{
    if (m_Ended)
        return;
    Entry* entry = nullptr;
    for (;;)
    {
        {
            ScopedCriticalSection guard(m_QueueLock);
            if (m_FreeCount > 0)
            {
                entry = &m_Queue[m_WriteIndex];
                m_WriteIndex = (m_WriteIndex + 1) % kQueueSize;
                --m_FreeCount;
            }
        }
        if (entry)
            break;
        // Outside the queue lock, so the drawing thread can give an entry back.
        m_SpaceEvent.Wait();
    }

    entry->kind = kind;
    entry->level = level;
    if (message == nullptr)
        message = "";
    const size_t length = CutLength(message, kMaxMessage);
    std::memcpy(entry->message, message, length);
    entry->message[length] = 0;

    if (!Post(entry))
        GiveBack(1); // the thread is gone: the record is dropped
}

void ConsoleImpl::Draw(const Entry& entry)
{
    ScopedCriticalSection guard(m_DisplayLock);
    const uint64_t elapsed = Internal::GetMilliseconds() - m_StartTick;
    const int minutes = static_cast<int>(elapsed / 60000);
    const int seconds = static_cast<int>(elapsed / 1000 % 60);
    const int hundredths = static_cast<int>(elapsed / 10 % 100);
    char minutesText[16];
    char secondsText[8];
    char hundredthsText[8];
    char levelText[16];
    std::snprintf(minutesText, sizeof(minutesText), "%3d", minutes);
    std::snprintf(secondsText, sizeof(secondsText), "%02d", seconds);
    std::snprintf(hundredthsText, sizeof(hundredthsText), "%02d", hundredths);
    std::snprintf(levelText, sizeof(levelText), "%d", entry.level);
    const KindStyle& style = StyleOf(entry.kind);

    ConsoleSpan spans[13];
    size_t count = 0;
    auto add = [&spans, &count](const char* text, uint32_t colour) {
        spans[count++] = ConsoleSpan{text, std::strlen(text), colour};
    };
    add("[", kSymbolColour);
    add(minutesText, kTimeColour);
    add(":", kSymbolColour);
    add(secondsText, kTimeColour);
    add(".", kSymbolColour);
    add(hundredthsText, kTimeColour);
    add("]:", kSymbolColour);
    add(style.letter, style.kindColour);
    add(":", kSymbolColour);
    add(levelText, kLevelColour);
    add(": ", kSymbolColour);
    if (entry.message[0] != 0)
        add(entry.message, style.messageColour);
    add("\r\n", style.messageColour);
    if (!m_Colours)
    {
        for (size_t i = 0; i < count; ++i)
            spans[i].colour = kPlainColour;
    }
    m_BackEnd->DrawLine(spans, count);
}

void ConsoleImpl::Show(bool visible)
{
    ScopedCriticalSection guard(m_DisplayLock);
    if (visible == m_Visible)
        return;
    if (m_Started)
        m_BackEnd->SetVisible(visible);
    m_Visible = visible;
}

bool ConsoleImpl::IsVisible() const
{
    return m_Visible;
}
} // namespace nbprv
