/*
 * Builds, holds and drives the process's single logger, which formats each record and sends it to
 * the enabled outputs. A record is formatted on the calling thread without a lock, then written to
 * the outputs in turn under the logger's lock, which also guards the files, streams, listeners and
 * the scratch record. The text and HTML files are opened by the first record that needs them, and
 * from then on the name is fixed. A separate static lock guards only the creation and release of
 * the instance, and a per-thread flag keeps logging done from inside the logger from re-entering
 * it.
 */
#include "Plugin/kernel/Logger/LoggerImpl.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "Plugin/kernel/IO/StreamWriter.h"
#include "Plugin/kernel/Logger/Console.h"
#include "Plugin/kernel/Platform/Clock.h"
#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Utilities/StringUtils.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace Internal
{
namespace
{
CriticalSection& InstanceLock()
{
    // Never destroyed: records may still arrive while static objects are torn down.
    static CriticalSection* lock = new CriticalSection("nbprv::Internal::LoggerImpl");
    return *lock;
}

// The pointer is on the heap and never destroyed, like the lock, so the logger itself goes away
// only through Release, which the exit routine calls to close the files.
std::shared_ptr<LoggerImpl>& Instance()
{
    static std::shared_ptr<LoggerImpl>* instance = new std::shared_ptr<LoggerImpl>();
    return *instance;
}

// Set while this thread builds the logger or writes a record: a record asked for from inside
// (a listener or stream that logs) is dropped instead of recursing.
thread_local bool t_InsideLogger = false;

struct InsideLogger
{
    InsideLogger() { t_InsideLogger = true; }
    ~InsideLogger() { t_InsideLogger = false; }
};

void ReleaseAtExit()
{
    LoggerImpl::Release();
}

const char kHtmlEnd[] = "</table></body></html>";
// Kept as a signed long because WriteHtmlRow negates it for a backward seek; the subtracted 1 is
// the terminating zero, which is not written to the file.
const long kHtmlEndLength = sizeof(kHtmlEnd) - 1; // 22

const char kHtmlHead[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head>"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>Log</title>"
    "<style type=\"text/css\">"
    "body{background-color:#161616;color:#FF8080;font-family:Consolas,\"Courier New\",monospace;}"
    ".button{background-color:#323232;color:#C0C0C0;cursor:pointer;font-size:10pt;}"
    "table{border-collapse:collapse;border-spacing:0;}"
    "td{border:none;padding:0;font-size:10pt;white-space:pre;}"
    ".kind-debug{color:#36FF36;}.message-debug{color:#80FF80;}"
    ".kind-warning{color:#FFFF2D;}.message-warning{color:#FFFF80;}"
    ".kind-error{color:#FF4719;}.message-error{color:#FF704D;}"
    ".kind-info{color:#3399FF;}.message-info{color:#8AC5FF;}"
    ".kind-assert{color:#FF1921;}.message-assert{color:#FF3D44;}"
    ".time{color:#80FF00;text-align:right;}.symbol{color:#C0C0C0;}"
    ".file{color:#80C0A0;}.function{color:#D0D030;}"
    ".line{color:#FFC070;text-align:right;}.level{color:#FFC070;text-align:right;}"
    "</style>"
    "<script type=\"text/javascript\">"
    "function toggle(self,name){var items=document.getElementsByClassName(name);"
    "for(var i=0;i<items.length;++i){var item=items[i];"
    "var display=item.style.display=='none'?'table-cell':'none';item.style.display=display;"
    "var previous=item.previousElementSibling;if(previous)previous.style.display=display;"
    "var next=item.nextElementSibling;if(next)next.style.display=display;}}"
    "</script></head>"
    "<body onload=\"toggle(this,'file');toggle(this,'line');toggle(this,'function');\">"
    "<div class=\"button\" onclick=\"toggle(this,'file');toggle(this,'line');toggle(this,'function');\">"
    "Toggle Details</div><table>";

const char* TextLetter(int kind)
{
    static const char* const kLetters[] = {"E", "W", "I", "D", "#"};
    return (kind >= 0 && kind <= 4) ? kLetters[kind] : " ";
}

char ListenerLetter(int kind)
{
    static const char kLetters[] = {'e', 'w', 'm', 't', 'a'};
    return (kind >= 0 && kind <= 4) ? kLetters[kind] : ' ';
}

const char* HtmlKindCells(int kind)
{
    static const char* const kCells[] = {
        "<td class=\"kind-error\">E</td><td class=\"symbol\">:</td>",
        "<td class=\"kind-warning\">W</td><td class=\"symbol\">:</td>",
        "<td class=\"kind-info\">I</td><td class=\"symbol\">:</td>",
        "<td class=\"kind-debug\">#</td><td class=\"symbol\">:</td>",
        "<td class=\"kind-assert\">I</td><td class=\"symbol\">:</td>",
    };
    // An unknown kind still yields two cells, so the columns after it stay aligned with the other
    // rows.
    return (kind >= 0 && kind <= 4) ? kCells[kind] : "<td></td><td></td>";
}

const char* HtmlMessageOpening(int kind)
{
    static const char* const kOpenings[] = {
        "<td class=\"message-error\">", "<td class=\"message-warning\">", "<td class=\"message-info\">",
        "<td class=\"message-debug\">", "<td class=\"message-assert\">",
    };
    return (kind >= 0 && kind <= 4) ? kOpenings[kind] : "<td>";
}

// Accepts both separators, so "a/b\c.cpp" gives "c.cpp"; a path without any is returned whole. The
// result points into the argument and lives only as long as it does.
const char* BareFileName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Log text is UTF-8; a message that is not (legacy bytes) is read as Windows-1250.
nb::string ToLogText(const char* message, size_t length)
{
    if (Util::IsValidUtf8(message, length))
        return nb::string(message, length);
    return Util::Cp1250ToString(message, length);
}

void AppendFormat(nb::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(nb::string& out, const char* format, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // The first vsnprintf uses up the argument list, so the second pass for long text needs a copy
    // taken beforehand.
    va_copy(copy, arguments);
    const int count = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (count >= 0 && static_cast<size_t>(count) < sizeof(buffer))
    {
        out.append(buffer, static_cast<size_t>(count));
    }
    else if (count > 0)
    {
        const size_t start = out.size();
        // The extra byte is room for the terminator vsnprintf writes, and the second resize takes
        // it off again. A result of 255 characters still fits the stack buffer; 256 comes through
        // here.
        out.resize(start + static_cast<size_t>(count) + 1);
        std::vsnprintf(&out[start], static_cast<size_t>(count) + 1, format, copy);
        out.resize(start + static_cast<size_t>(count));
    }
    va_end(copy);
}

// Creates path, or when it exists already the first free "<stem>_N<extension>" from N = 2,
// never replacing a file. Returns the open file and the name used.
FILE* CreateExclusive(const nb::string& path, const char* extension, nb::string& used)
{
    const size_t extensionLength = std::strlen(extension);
    const bool hasExtension = path.size() >= extensionLength &&
                              path.compare(path.size() - extensionLength, extensionLength, extension) == 0;
    const nb::string stem = hasExtension ? path.substr(0, path.size() - extensionLength) : path;
    for (int number = 1; number < 100000; ++number)
    {
        nb::string candidate = number == 1 ? path : stem + "_" + std::to_string(number) + extension;
        // O_EXCL makes the existence test and the creation one atomic step, so two processes that
        // pick the same name cannot share a file: the loser gets EEXIST and tries the next number.
        // Any other error would most likely repeat for every number, so it ends the search.
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        // After this succeeds the stream owns the descriptor, and fclose closes both.
        FILE* file = ::fdopen(descriptor, "w");
        if (!file)
        {
            ::close(descriptor);
            return nullptr;
        }
        used = candidate;
        return file;
    }
    return nullptr;
}

void WriteAll(FILE* file, const char* data, size_t length)
{
    if (length > 0)
        std::fwrite(data, 1, length, file);
}

// Whether a debugger (any tracer) is attached to the process.
bool DebuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof(line), status))
    {
        if (std::strncmp(line, "TracerPid:", 10) == 0)
        {
            // The kernel writes the tracer's process id after the ten characters of the label, and
            // 0 when there is none; atoi skips the tab between them.
            attached = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}
} // namespace

// Returns empty when this thread is already building the logger or writing a record. Otherwise the
// lock is held through construction, so threads racing on the first call all get the same logger.
std::shared_ptr<LoggerImpl> LoggerImpl::GetInstance()
{
    if (t_InsideLogger)
        return nullptr;
    ScopedCriticalSection guard(InstanceLock());
    std::shared_ptr<LoggerImpl>& instance = Instance();
    if (!instance)
    {
        {
            // The constructor starts the console and runs other kernel code; a log call from there
            // on this thread would otherwise come back here while the instance is still empty.
            InsideLogger inside;
            instance = std::make_shared<LoggerImpl>();
        }
        // Guarded by the instance lock. It outlives Release, so a logger created again later does
        // not register the exit routine a second time.
        static bool s_ExitRoutine = false;
        if (!s_ExitRoutine)
        {
            s_ExitRoutine = true;
            std::atexit(ReleaseAtExit);
        }
    }
    return instance;
}

// Leaves the slot empty, so the next GetInstance builds a new logger with its own time stamp,
// start time and files.
void LoggerImpl::Release()
{
    std::shared_ptr<LoggerImpl> released;
    {
        ScopedCriticalSection guard(InstanceLock());
        released.swap(Instance());
    }
    // The logger closes its files here, outside the static lock; a record being written on
    // another thread holds its own reference and finishes first.
}

// The order matters: SetName builds the paths from the time stamp and the folder, and ApplyConfig
// needs to know whether there is a console. No file is created here.
LoggerImpl::LoggerImpl()
    : m_Outputs(0), m_ListenerCount(0), m_TextFile(nullptr), m_HtmlFile(nullptr), m_TextFileTried(false),
      m_HtmlFileTried(false), m_HtmlClosed(false), m_StartTime(0), m_Minutes(0), m_Seconds(0), m_Hundredths(0)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // When strftime returns 0 the buffer's contents are unspecified, so it is made an empty
    // string.
    if (std::strftime(m_TimeStamp, sizeof(m_TimeStamp), "%Y%m%d_%H%M", &local) == 0)
        m_TimeStamp[0] = 0;

    m_Folder = GetOutputFolder();
    if (!m_Folder.empty())
        CreateDirectories(Util::ToWideString(m_Folder));
    // SetName joins folder and name without adding a separator, so the folder must end with one.
    if (m_Folder.empty() || (m_Folder.back() != '/' && m_Folder.back() != '\\'))
        m_Folder.push_back('/');

    SetName("log");
    m_StartTime = GetMilliseconds();
    m_Outputs = LogOutput::File | LogOutput::Stream;

    m_Console = ConsoleImpl::GetInstance();
    if (m_Console)
        m_Outputs |= LogOutput::Console;

    // Applied last so that the configuration adjusts the defaults: File and Stream make 9, or 25
    // with a console.
    ApplyConfig(std::getenv("NB_LOG_CONFIG"));
}

// No lock is needed, since the last reference is gone. The HTML file needs no closing text because
// each row already wrote it.
LoggerImpl::~LoggerImpl()
{
    if (m_TextFile)
        std::fclose(m_TextFile);
    if (m_HtmlFile)
        std::fclose(m_HtmlFile);
}

// Reads words separated by spaces, each a sign and an output name, applied from left to right so a
// later word wins. From the default 9, "+html -file" goes to 11 and then 10; "-all +html" leaves
// only 2. Words without a sign and unknown names are skipped, and names must match exactly.
void LoggerImpl::ApplyConfig(const char* config)
{
    if (!config)
        return;
    struct Word
    {
        const char* name;
        int32_t flags;
    };
    // Without a console "all" means 47 rather than 63, so the console bit stays clear.
    const int32_t all = m_Console ? LogOutput::All : (LogOutput::All & ~LogOutput::Console);
    const Word words[] = {
        {"file", LogOutput::File},
        {"html", LogOutput::Html},
        {"debug", LogOutput::Debug},
        {"stream", LogOutput::Stream},
        {"console", LogOutput::Console},
        {"stdout", LogOutput::Stdout},
        {"all", all},
    };
    std::vector<nb::string> pieces;
    Util::Split(config, pieces, " ", true, false);
    for (nb::string piece : pieces)
    {
        piece = Util::Trim(piece, " \t\r\n");
        if (piece.empty() || (piece[0] != '+' && piece[0] != '-'))
            continue;
        const nb::string word = piece.substr(1);
        for (const Word& known : words)
        {
            if (word != known.name)
                continue;
            if (known.flags == LogOutput::Console && !m_Console)
                break;
            if (piece[0] == '+')
                m_Outputs |= known.flags;
            else
                m_Outputs &= ~known.flags;
            break;
        }
    }
}

void LoggerImpl::Log(const char* file, int line, const char* function, int kind, int level,
                     const char* format, va_list arguments)
{
    // A cheap way out before any formatting, read without the lock. Listeners are counted
    // separately because they receive records whatever the mask says.
    if (m_Outputs.load() == 0 && m_ListenerCount.load() == 0)
        return;
    if (!format)
        format = "";

    char buffer[1024];
    std::vector<char> heap;
    const char* message = buffer;
    size_t length = 0;
    va_list attempt;
    // Each formatting attempt uses up a list, so both work on copies and the caller's list stays
    // unread.
    va_copy(attempt, arguments);
    const int count = std::vsnprintf(buffer, sizeof(buffer), format, attempt);
    va_end(attempt);
    if (count < 0)
    {
        // Not a matter of space: keep the unformatted text rather than nothing.
        message = format;
        length = std::strlen(format);
    }
    else if (static_cast<size_t>(count) < sizeof(buffer))
    {
        length = static_cast<size_t>(count);
    }
    else
    {
        // Reached when the text does not fit with its terminator: 1023 characters still fit the
        // stack buffer, while 1024 need 1025 bytes here. The message is never cut.
        heap.assign(static_cast<size_t>(count) + 1, 0);
        va_copy(attempt, arguments);
        const int written = std::vsnprintf(heap.data(), heap.size(), format, attempt);
        va_end(attempt);
        message = heap.data();
        length = written < 0 ? 0 : std::min(static_cast<size_t>(written), heap.size() - 1);
    }

    // Declared before the guard, so it is destroyed after it: the flag stays set until the lock
    // has been released. It covers everything a stream or listener does on this thread.
    InsideLogger inside;
    ScopedCriticalSection guard(m_Lock);
    WriteRecord(file ? file : "", line, function ? function : "", kind, level, message, length);
}

// rawMessage is terminated at rawLength.
void LoggerImpl::WriteRecord(const char* file, int line, const char* function, int kind, int level,
                             const char* rawMessage, size_t rawLength)
{
    m_Record.clear();
    const uint64_t elapsed = GetMilliseconds() - m_StartTime;
    // For example, 125430 ms gives 2 minutes, 5 seconds and 43 hundredths, printed as "[
    // 2:05.43]". Minutes are not wrapped into hours.
    m_Minutes = static_cast<int>(elapsed / 60000);
    m_Seconds = static_cast<int>(elapsed / 1000 % 60);
    m_Hundredths = static_cast<int>(elapsed / 10 % 100);

    // One snapshot serves the whole record. The mask can change without the lock, and an output
    // switched on halfway would otherwise find the record text not built.
    const int32_t outputs = m_Outputs.load();
    const char* fileName = BareFileName(file);
    const nb::string message = ToLogText(rawMessage, rawLength);

    size_t prefixLength = 0;
    if (outputs & (LogOutput::File | LogOutput::Debug | LogOutput::Stream | LogOutput::Stdout))
    {
        AppendFormat(m_Record, "[%-35s][%4d][%-45s]", fileName, line, function);
        // Marks where the source location ends. The text file and the debugger get the whole
        // record, while streams and standard output start at the time. When the names fit their
        // columns this is 37 + 6 + 47 = 90; longer names widen it.
        prefixLength = m_Record.size();
        AppendFormat(m_Record, "[%3d:%02d.%02d]:%s:%d: ", m_Minutes, m_Seconds, m_Hundredths,
                     TextLetter(kind), level);
        m_Record.append(message);
    }

    if ((outputs & LogOutput::File) && OpenTextFile())
    {
        WriteAll(m_TextFile, m_Record.data(), m_Record.size());
        std::fputc('\n', m_TextFile);
        // Flushed after each record, so the lines already written survive a crash of the process.
        std::fflush(m_TextFile);
    }

    if ((outputs & LogOutput::Html) && OpenHtmlFile())
        WriteHtmlRow(fileName, line, function, kind, level, message);

    if (outputs & LogOutput::Stream)
    {
        const char* text = m_Record.c_str() + prefixLength;
        for (const std::shared_ptr<IStreamWriter>& stream : m_Streams)
        {
            stream->WriteText(text);
            stream->Write(static_cast<uint8_t>(10));
        }
    }

    // Listeners get the full path and the bytes as formatted, before any conversion to UTF-8. They
    // run under the lock, so a slow one holds up logging on the other threads.
    for (const std::shared_ptr<ILogListener>& listener : m_Listeners)
        listener->OnLog(ListenerLetter(kind), file, line, function, level, rawMessage);

    // The mask is tested first because the second test reads a file for each record. In return, a
    // debugger attached or detached later is noticed at the next record.
    if ((outputs & LogOutput::Debug) && DebuggerAttached())
    {
        // The debugger's output here is standard error, read by the attached debugger's user.
        nb::string debugLine = m_Record;
        debugLine.push_back('\n');
        ssize_t ignored = ::write(STDERR_FILENO, debugLine.data(), debugLine.size());
        (void)ignored;
    }

    // puts adds the line end itself.
    if (outputs & LogOutput::Stdout)
        std::puts(m_Record.c_str() + prefixLength);

    if ((outputs & LogOutput::Console) && m_Console)
        m_Console->Write(file, line, function, kind, level, message.c_str());
}

// Tries only once per logger: after a failure later records skip the file instead of repeating the
// attempt.
bool LoggerImpl::OpenTextFile()
{
    if (m_TextFile)
        return true;
    if (m_TextFileTried)
        return false;
    m_TextFileTried = true;
    nb::string used;
    m_TextFile = CreateExclusive(m_TextFilePath, ".txt", used);
    if (!m_TextFile)
        return false;
    // Keeps the name really used, which has a number added when the planned one was taken. The
    // time stamp goes only down to the minute, so two runs within a minute can plan the same name.
    m_TextFilePath = used;
    // The UTF-8 byte order mark, by which editors recognise the encoding.
    static const unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    std::fwrite(kByteOrderMark, 1, sizeof(kByteOrderMark), m_TextFile);
    std::fflush(m_TextFile);
    return true;
}

bool LoggerImpl::OpenHtmlFile()
{
    if (m_HtmlFile)
        return true;
    if (m_HtmlFileTried)
        return false;
    m_HtmlFileTried = true;
    nb::string used;
    m_HtmlFile = CreateExclusive(m_HtmlFilePath, ".html", used);
    if (!m_HtmlFile)
        return false;
    m_HtmlFilePath = used;
    WriteAll(m_HtmlFile, kHtmlHead, sizeof(kHtmlHead) - 1);
    std::fflush(m_HtmlFile);
    m_HtmlClosed = false;
    return true;
}

void LoggerImpl::WriteHtmlRow(const char* fileName, int line, const char* function, int kind, int level,
                              const nb::string& message)
{
    // Goes back over the 22 bytes of closing tags so that the new row overwrites them and then
    // writes them again. The file is thus a complete page after every row. The first row follows
    // the head directly and needs no seek.
    if (m_HtmlClosed)
        std::fseek(m_HtmlFile, -kHtmlEndLength, SEEK_END);
    nb::string row;
    row.reserve(message.size() + 512);
    row += "<tr><td class=\"symbol\">[</td><td class=\"file\">";
    // File name, function and message are escaped because characters such as the less-than sign
    // would otherwise be taken as markup; the remaining cells hold only numbers and fixed text.
    row += Util::HtmlEscape(fileName);
    row += "</td><td class=\"symbol\">][</td>";
    AppendFormat(row, "<td class=\"line\">%d</td>", line);
    row += "<td class=\"symbol\">][</td><td class=\"function\">";
    row += Util::HtmlEscape(function);
    row += "</td><td class=\"symbol\">]</td><td class=\"symbol\">[</td>";
    AppendFormat(
        row,
        "<td class=\"time\">%d<span class=\"symbol\">:</span>%02d<span class=\"symbol\">.</span>%02d</td>",
        m_Minutes, m_Seconds, m_Hundredths);
    row += "<td class=\"symbol\">]:</td>";
    row += HtmlKindCells(kind);
    AppendFormat(row, "<td class=\"level\">%d</td>", level);
    row += "<td class=\"symbol\">:</td>";
    row += HtmlMessageOpening(kind);
    row += Util::HtmlEscape(message);
    row += "</td></tr>";
    row += kHtmlEnd;
    WriteAll(m_HtmlFile, row.data(), row.size());
    std::fflush(m_HtmlFile);
    m_HtmlClosed = true;
}

void LoggerImpl::AddStream(const std::shared_ptr<IStreamWriter>& stream)
{
    ScopedCriticalSection guard(m_Lock);
    // Duplicates are kept: a stream added twice gets each record twice, and RemoveStream takes out
    // both entries.
    m_Streams.push_back(stream);
}

// Waits for a record being written on another thread, so once this returns the stream is no longer
// in use by the logger.
void LoggerImpl::RemoveStream(const std::shared_ptr<IStreamWriter>& stream)
{
    ScopedCriticalSection guard(m_Lock);
    m_Streams.erase(std::remove(m_Streams.begin(), m_Streams.end(), stream), m_Streams.end());
}

void LoggerImpl::AddListener(const std::shared_ptr<ILogListener>& listener)
{
    ScopedCriticalSection guard(m_Lock);
    m_Listeners.push_back(listener);
    // Mirrors the list's size so that Log can test for listeners without taking the lock.
    m_ListenerCount = m_Listeners.size();
}

void LoggerImpl::RemoveListener(const std::shared_ptr<ILogListener>& listener)
{
    ScopedCriticalSection guard(m_Lock);
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
    m_ListenerCount = m_Listeners.size();
}

void LoggerImpl::EnableOutputs(int32_t flags)
{
    // Bits outside the mask are dropped, so a flag of 64 changes nothing and cannot defeat the
    // test for zero in Log. The console bit may be set without a console; WriteRecord checks for
    // one itself.
    m_Outputs |= (flags & LogOutput::All);
}

void LoggerImpl::DisableOutputs(int32_t flags)
{
    m_Outputs &= ~(flags & LogOutput::All);
}

int32_t LoggerImpl::GetOutputs() const
{
    return m_Outputs.load();
}

// A null name counts as empty. Once a file is open the change is refused, so the stored name and
// paths keep matching the files on disk.
bool LoggerImpl::SetName(const char* name)
{
    ScopedCriticalSection guard(m_Lock);
    if (m_TextFile || m_HtmlFile)
        return false;
    m_Name = name ? name : "";
    m_TextFilePath = Util::Format("%s%s_%s.txt", m_Folder.c_str(), m_Name.c_str(), m_TimeStamp);
    m_HtmlFilePath = Util::Format("%s%s_%s.html", m_Folder.c_str(), m_Name.c_str(), m_TimeStamp);
    return true;
}

nb::string LoggerImpl::GetName()
{
    ScopedCriticalSection guard(m_Lock);
    return m_Name;
}

const std::shared_ptr<ConsoleImpl>& LoggerImpl::GetConsole() const
{
    // Needs no lock because the pointer is set only in the constructor. The reference is valid
    // only while the caller keeps the logger alive.
    return m_Console;
}

// Before the file is opened this is the planned path; afterwards it is the one really used, with
// its number if it got one.
nb::string LoggerImpl::GetTextFilePath()
{
    ScopedCriticalSection guard(m_Lock);
    return m_TextFilePath;
}

// Makes later records look older by that much: after a call with 60000 the next record shows one
// minute more.
void LoggerImpl::MoveStartTimeBack(uint64_t milliseconds)
{
    ScopedCriticalSection guard(m_Lock);
    m_StartTime -= milliseconds;
}

nb::string LoggerImpl::GetHtmlFilePath()
{
    ScopedCriticalSection guard(m_Lock);
    return m_HtmlFilePath;
}
} // namespace Internal
} // namespace nbprv
