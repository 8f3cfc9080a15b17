#include "Plugin/kernel/Logger/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "Plugin/kernel/Platform/Clock.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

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

bool s_Tried = false;

struct KindStyle
{
    const char* letter;
    const char* kindColour; // 24-bit terminal colour escapes
    const char* messageColour;
};

const KindStyle& StyleOf(int kind)
{
    static const KindStyle kStyles[] = {
        {"E", "\x1b[38;2;255;71;25m", "\x1b[38;2;255;112;77m"},
        {"W", "\x1b[38;2;255;255;45m", "\x1b[38;2;255;255;128m"},
        {"I", "\x1b[38;2;51;153;255m", "\x1b[38;2;138;197;255m"},
        {"D", "\x1b[38;2;54;255;54m", "\x1b[38;2;128;255;128m"},
        {"#", "\x1b[38;2;255;25;33m", "\x1b[38;2;255;61;68m"},
        {" ", "\x1b[38;2;225;225;225m", "\x1b[38;2;192;192;192m"},
    };
    return kStyles[(kind >= 0 && kind <= 4) ? kind : 5];
}

const char kSymbol[] = "\x1b[38;2;192;192;192m";
const char kTime[] = "\x1b[38;2;128;255;0m";
const char kLevel[] = "\x1b[38;2;255;197;138m";
const char kReset[] = "\x1b[0m";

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
} // namespace

std::shared_ptr<ConsoleImpl> ConsoleImpl::GetInstance()
{
    ScopedCriticalSection guard(InstanceLock());
    if (!s_Tried)
    {
        s_Tried = true;
        if (isatty(STDERR_FILENO) == 1)
        {
            Instance() = std::make_shared<ConsoleImpl>();
            Instance()->Show(true);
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
}

ConsoleImpl::ConsoleImpl()
    : m_Visible(false), m_StartTick(Internal::GetMilliseconds()), m_Descriptor(STDERR_FILENO)
{
}

ConsoleImpl::~ConsoleImpl() = default;

void ConsoleImpl::Write(const char*, int, const char*, int kind, int level, const char* message)
{
    if (!m_Visible)
        return;
    if (message == nullptr)
        message = "";
    const uint64_t elapsed = Internal::GetMilliseconds() - m_StartTick;
    const int minutes = static_cast<int>(elapsed / 60000);
    const int seconds = static_cast<int>(elapsed / 1000 % 60);
    const int hundredths = static_cast<int>(elapsed / 10 % 100);
    const KindStyle& style = StyleOf(kind);

    // One write per record, so records from other writers of the terminal do not cut into it.
    nb::string line =
        Util::Format("%s[%s%3d%s:%s%02d%s.%s%02d%s]:%s%s%s:%s%d%s: %s", kSymbol, kTime, minutes, kSymbol,
                     kTime, seconds, kSymbol, kTime, hundredths, kSymbol, style.kindColour, style.letter,
                     kSymbol, kLevel, level, kSymbol, style.messageColour);
    line.append(message, CutLength(message, 1023));
    line.append(kReset);
    line.push_back('\n');

    ScopedCriticalSection guard(m_DisplayLock);
    const char* data = line.data();
    size_t remaining = line.size();
    while (remaining > 0)
    {
        const ssize_t written = ::write(m_Descriptor, data, remaining);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break; // the terminal is gone: the record is dropped
        data += written;
        remaining -= static_cast<size_t>(written);
    }
}

void ConsoleImpl::Show(bool visible)
{
    m_Visible = visible;
}

bool ConsoleImpl::IsVisible() const
{
    return m_Visible;
}
} // namespace nbprv
