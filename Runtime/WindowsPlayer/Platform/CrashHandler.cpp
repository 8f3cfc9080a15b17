// The crash reporter. The report is written from a signal handler, so the error log is
// formatted into fixed buffers and written with plain system calls. The user name is looked
// up when the handler is made (the user database may need the heap and other processes); the
// time zone is loaded then as well, for the folder name. Memory of the crashed process is read
// with process_vm_readv, which fails cleanly on an unreadable address instead of faulting again.

#include "Runtime/WindowsPlayer/Platform/CrashHandler.h"

#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/PlayerShell/Platform/FileVersionInfo.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

// glibc: the stack pointer at the program's entry, where the argument count lies.
extern "C" void* __libc_stack_end;
extern char** environ;

namespace zelva
{
namespace
{
DefaultExecutionEnvironment gDefaultEnvironment;
DefaultCrashReporter gDefaultReporter;

std::atomic<CrashHandler*> gInstalledHandler{nullptr};
std::atomic<bool> gReportBusy{false};

// Modules whose faults are not the game's: no report.
const char* const kExcludedModules[] = {
    "iexplore.exe",
    "firefox.exe",
    "Flash9.ocx",
    "ntdll.dll",
    "Explorer.EXE",
    "QuickTimeH264.qtx",
    "wmnetmgr.dll",
    "RPCRT4.dll",
    "mshtml.dll",
    "ieframe.dll",
    "dirapi.dll",
    "mswsock.dll",
    "ole32.dll",
    "Download.dll",
    "WebHelper.dll",
    "AcroIEHelper.dll",
    "Shockwave 3d Asset.x32",
    "Flash9b.ocx",
    "Flash9c.ocx",
    "Flash9d.ocx",
    "Flash9e.ocx",
    "Flash9f.ocx",
    "Flash9g.ocx",
};

// The error log's buffered writer: lines are formatted into one process-wide buffer that is
// written out whenever more than 7168 bytes are pending.
struct LogWriter
{
    int fd = -1;
    char buffer[8192 + 1];
    size_t fill = 0;

    void Flush()
    {
        size_t done = 0;
        while (done < fill)
        {
            ssize_t written = ::write(fd, buffer + done, fill - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            done += size_t(written);
        }
        fill = 0;
    }
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (fill > 7168)
            Flush();
        va_list args;
        va_start(args, format);
        int length = std::vsnprintf(buffer + fill, 1025, format, args);
        va_end(args);
        if (length > 0)
            fill += size_t(length) > 1024 ? 1024 : size_t(length);
    }
};
LogWriter gLogWriter;

bool ReadMemory(uint64_t address, void* target, size_t size)
{
    iovec local = {target, size};
    iovec remote = {reinterpret_cast<void*>(address), size};
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == ssize_t(size);
}

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

uint64_t InstructionAddress(const CrashExceptionPointers& pointers)
{
    if (pointers.context == nullptr)
        return 0;
    const ucontext_t* context = static_cast<const ucontext_t*>(pointers.context);
    return uint64_t(context->uc_mcontext.gregs[REG_RIP]);
}

// "%d-%02d-%02d_%02d%02d%02d" of a local time into a fixed buffer; empty when it cannot be
// converted (before 1980 there is no packed form).
void FormatCrashTimeInto(int64_t secondsSinceEpoch, char* text, size_t size)
{
    text[0] = '\0';
    time_t seconds = time_t(secondsSinceEpoch);
    tm local;
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year + 1900 < 1980)
        return;
    std::snprintf(text, size, "%d-%02d-%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec & ~1);
}

// Where the process's start-up data begins at the top of the main thread's stack: the
// argument count, the argument, environment and auxiliary vectors, then their strings (the
// environment's text among them). Taken while the libraries are loaded, before the program
// can change its environment; the raw stack dump never reaches these addresses.
uint64_t gStartupData[3] = {
    uint64_t(reinterpret_cast<uintptr_t>(__libc_stack_end)),
    uint64_t(reinterpret_cast<uintptr_t>(program_invocation_name)),
    uint64_t(environ != nullptr ? reinterpret_cast<uintptr_t>(environ[0]) : 0),
};

bool ParseHex(const char*& text, uint64_t& value)
{
    value = 0;
    const char* start = text;
    for (;; ++text)
    {
        const char c = *text;
        if (c >= '0' && c <= '9')
            value = value * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uint64_t(c - 'a' + 10);
        else
            break;
    }
    return text != start;
}

// The address range of the mapping of /proc/self/maps that holds the address. Read with
// plain system calls into fixed buffers: the crash path may not take the heap.
bool FindMapping(uint64_t address, uint64_t& start, uint64_t& end)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    static char chunk[4096];
    char line[64]; // "start-end" is all that is read of a line
    size_t length = 0;
    bool found = false;
    while (!found)
    {
        const ssize_t count = ::read(fd, chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count && !found; ++i)
        {
            if (chunk[i] != '\n')
            {
                if (length < sizeof(line) - 1)
                    line[length++] = chunk[i];
                continue;
            }
            line[length] = '\0';
            length = 0;
            const char* at = line;
            uint64_t low, high;
            if (ParseHex(at, low) && *at++ == '-' && ParseHex(at, high) && low <= address && address < high)
            {
                start = low;
                end = high;
                found = true;
            }
        }
    }
    ::close(fd);
    return found;
}

// The raw stack: 32-bit words from the stack pointer up to the end of the thread's stack, at
// most 2048 words (8 KB). The end is the end of the mapping that holds the stack pointer,
// and before that whatever of these lies above the stack pointer: on the main thread the
// start-up data above the stack's first frame, on another thread its descriptor (which the
// thread library keeps at the top of the thread's stack block; the mapping alone could run
// on into a neighbouring one). The signal is handled on the thread it interrupted.
void WriteStackDump(LogWriter& w, uint64_t sp)
{
    const uint64_t kMaxWords = 2048;
    uint64_t top = sp + kMaxWords * 4 > sp ? sp + kMaxWords * 4 : ~uint64_t(0);
    uint64_t mappingStart, mappingEnd;
    if (FindMapping(sp, mappingStart, mappingEnd) && mappingEnd < top)
        top = mappingEnd;
    const uint64_t threadDescriptor = uint64_t(uintptr_t(::pthread_self()));
    for (uint64_t limit : {gStartupData[0], gStartupData[1], gStartupData[2], threadDescriptor})
        if (limit > sp && limit < top)
            top = limit;
    const uint64_t words = (top - sp) / 4;
    for (uint64_t index = 0; index < words; index += 4)
    {
        const uint64_t address = sp + index * 4;
        const int count = words - index < 4 ? int(words - index) : 4;
        uint32_t line[4];
        if (!ReadMemory(address, line, size_t(count) * 4))
        {
            w.Line("Exception encountered during stack dump.\r\n");
            return;
        }
        char text[128];
        int at = std::snprintf(text, sizeof(text), "0x%08llx: ", (unsigned long long)address);
        for (int i = 0; i < 4; ++i)
            at += i < count ? std::snprintf(text + at, sizeof(text) - size_t(at), "%08x ", line[i])
                            : std::snprintf(text + at, sizeof(text) - size_t(at), "%9s", "");
        // Bytes outside printable ASCII are shown as dots: the log is a UTF-8 text file, and a
        // stray byte above 127 would make it invalid.
        for (int i = 0; i < count; ++i)
            for (int b = 0; b < 4; ++b)
            {
                const unsigned char c = (unsigned char)(line[i] >> (8 * b));
                text[at++] = (c < 32 || c >= 127) ? '.' : char(c);
            }
        text[at] = '\0';
        w.Line("%s\r\n", text);
    }
    w.Line("\r\n");
}

// A signal another process (or the process itself) sent, rather than one the processor
// raised: its information names the sender instead of a fault address.
bool IsSentSignal(const siginfo_t* info)
{
    return info != nullptr && info->si_code <= 0;
}
} // namespace

uint32_t GetCrashExceptionCode(const CrashExceptionPointers& pointers)
{
    const siginfo_t* info = static_cast<const siginfo_t*>(pointers.signalInfo);
    switch (pointers.signalNumber)
    {
    case SIGSEGV:
        return 0xC0000005u;
    case SIGBUS:
        // A mapped file's page that cannot be brought in (the file was cut short) is an
        // in-page error; the rest are misaligned accesses.
        return info != nullptr && (info->si_code == BUS_ADRERR || info->si_code == BUS_OBJERR) ? 0xC0000006u
                                                                                               : 0x80000002u;
    case SIGILL:
        return info != nullptr && (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG) ? 0xC0000096u
                                                                                               : 0xC000001Du;
    case SIGFPE:
        if (info != nullptr)
        {
            switch (info->si_code)
            {
            case FPE_INTDIV:
                return 0xC0000094u;
            case FPE_INTOVF:
                return 0xC0000095u;
            case FPE_FLTDIV:
                return 0xC000008Eu;
            case FPE_FLTOVF:
                return 0xC0000091u;
            case FPE_FLTUND:
                return 0xC0000093u;
            case FPE_FLTRES:
                return 0xC000008Fu;
            case FPE_FLTINV:
                return 0xC0000090u;
            case FPE_FLTSUB:
                return 0xC000008Cu;
            }
        }
        return 0xC0000094u;
    case SIGTRAP:
        return 0x80000003u;
    case SIGINT:
        return 0x40010005u;
    case SIGQUIT:
        // The quit key of a terminal, as Control-Break is a console's.
        return 0x40010008u;
    }
    // abort() and the rest: a fatal application exit, which has no description of its own.
    return 0x40000015u;
}

const char* GetExceptionDescription(uint32_t code)
{
    switch (code)
    {
    case 0x40010005u:
        return "a Control-C";
    case 0x40010008u:
        return "a Control-Break";
    case 0x80000002u:
        return "a Datatype Misalignment";
    case 0x80000003u:
        return "a Breakpoint";
    case 0xC0000005u:
        return "an Access Violation";
    case 0xC0000006u:
        return "an In Page Error";
    case 0xC0000017u:
        return "a No Memory";
    case 0xC000001Du:
        return "an Illegal Instruction";
    case 0xC0000025u:
        return "a Noncontinuable Exception";
    case 0xC0000026u:
        return "an Invalid Disposition";
    case 0xC000008Cu:
        return "a Array Bounds Exceeded";
    case 0xC000008Du:
        return "a Float Denormal Operand";
    case 0xC000008Eu:
        return "a Float Divide by Zero";
    case 0xC000008Fu:
        return "a Float Inexact Result";
    case 0xC0000090u:
        return "a Float Invalid Operation";
    case 0xC0000091u:
        return "a Float Overflow";
    case 0xC0000092u:
        return "a Float Stack Check";
    case 0xC0000093u:
        return "a Float Underflow";
    case 0xC0000094u:
        return "an Integer Divide by Zero";
    case 0xC0000095u:
        return "an Integer Overflow";
    case 0xC0000096u:
        return "a Privileged Instruction";
    case 0xC00000FDu:
        return "a Stack Overflow";
    case 0xC0000142u:
        return "a DLL Initialization Failed";
    case 0xE06D7363u:
        return "a C++ Exception";
    }
    return "an Unknown exception type";
}

std::string FormatCrashTime(int64_t secondsSinceEpoch)
{
    char text[64];
    FormatCrashTimeInto(secondsSinceEpoch, text, sizeof(text));
    return text;
}

bool DefaultExecutionEnvironment::IsDebuggerAttached()
{
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096];
    ssize_t length = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (length <= 0)
        return false;
    text[length] = '\0';
    const char* line = std::strstr(text, "TracerPid:");
    if (line == nullptr)
        return false;
    line += std::strlen("TracerPid:");
    while (*line == ' ' || *line == '\t')
        ++line;
    return *line != '0' && *line >= '1' && *line <= '9';
}

class CrashHandlerImpl
{
public:
    std::string reportTarget;
    std::string applicationName;
    std::string information;
    bool silent = false;
    CrashCallback callback = nullptr;
    std::vector<std::pair<std::string, std::string>> attachedFiles; // (path, description)
    std::vector<std::string> filesToDelete;
    std::string folderName;
    std::string folderPath;
    std::string errorLogPath;
    std::string dumpPath;
    ExecutionEnvironment* environment = nullptr;
    CrashReporter* reporter = nullptr;
    bool reportStarted = false;
    // Looked up when the handler is made: the user database may need the heap and locks.
    char userName[256] = "Unknown";

    bool WriteReport(const CrashExceptionPointers& pointers);
    void WriteErrorLog(const CrashExceptionPointers& pointers, const char* moduleName, const char* timeText);
};

namespace
{
std::string MakeGuidHex()
{
    unsigned char bytes[16] = {};
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        if (::read(fd, bytes, sizeof(bytes)) != ssize_t(sizeof(bytes)))
            std::memset(bytes, 0, sizeof(bytes));
        ::close(fd);
    }
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return text;
}

std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

void InitializeImpl(CrashHandlerImpl& impl, const char* reportTarget, const char* applicationName,
                    const char* information, const char* baseFolder)
{
    impl.reportTarget = reportTarget != nullptr ? reportTarget : "";
    impl.applicationName = applicationName != nullptr ? applicationName : "";
    impl.information = information != nullptr ? information : "";
    if (impl.reportTarget.empty())
    {
        impl.folderName = "Crash_" + FormatCrashTime(int64_t(std::time(nullptr)));
        std::string base = baseFolder != nullptr ? baseFolder : ".";
        impl.folderPath = base + "/" + impl.folderName + "/";
    }
    else
    {
        const std::string temp = TempFolder();
        ::mkdir(temp.c_str(), 0700);
        impl.folderPath = temp + "crash_" + MakeGuidHex() + "/";
    }
    impl.errorLogPath = impl.folderPath + "error.log";
    impl.dumpPath = impl.folderPath + "crash.dmp";

    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        std::snprintf(impl.userName, sizeof(impl.userName), "%s", found->pw_name);
}

struct ModuleWalk
{
    LogWriter* writer;
    int number;
};

// The version reader of the module list, made at start-up: a module that is no PE image (every
// ELF module) is turned down after its first bytes without heap memory.
FileVersionInfo gCrashModuleVersion;

int WriteModule(dl_phdr_info* info, size_t, void* data)
{
    ModuleWalk* walk = static_cast<ModuleWalk*>(data);
    const char* path = info->dlpi_name;
    static char self[4096];
    if (path == nullptr || path[0] == '\0')
    {
        ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length <= 0)
            return 0;
        self[length] = '\0';
        path = self;
    }
    uint64_t low = ~uint64_t(0), high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const uint64_t start = uint64_t(info->dlpi_addr) + header.p_vaddr;
        if (start < low)
            low = start;
        if (start + header.p_memsz > high)
            high = start + header.p_memsz;
    }
    if (high <= low)
        return 0;
    struct stat fileInfo;
    long long fileSize = 0;
    char fileTime[64] = "";
    if (::stat(path, &fileInfo) == 0)
    {
        fileSize = (long long)fileInfo.st_size;
        FormatCrashTimeInto(int64_t(fileInfo.st_mtime), fileTime, sizeof(fileTime));
    }
    LogWriter& w = *walk->writer;
    w.Line("Module %d\r\n", ++walk->number);
    w.Line("%s\r\n", path);
    w.Line("Image Base: 0x%08llx  Image Size: 0x%08llx\r\n", (unsigned long long)low,
           (unsigned long long)(high - low));
    w.Line("File Size:  %-10lld  File Time:  %s\r\n", fileSize, fileTime);
    // Texts of at most 197 characters.
    char company[199];
    char product[199];
    char description[199];
    gCrashModuleVersion.LoadUtf8(path);
    gCrashModuleVersion.GetCompanyName(company, sizeof(company));
    gCrashModuleVersion.GetProductName(product, sizeof(product));
    gCrashModuleVersion.GetFileDescription(description, sizeof(description));
    const FileVersionInfo::Version fileVersion = gCrashModuleVersion.GetFileVersion();
    const FileVersionInfo::Version productVersion = gCrashModuleVersion.GetProductVersion();
    w.Line("Version:\r\n");
    w.Line("   Company:    %s\r\n", company);
    w.Line("   Product:    %s\r\n", product);
    w.Line("   FileDesc:   %s\r\n", description);
    w.Line("   FileVer:    %d.%d.%d.%d\r\n", fileVersion[0], fileVersion[1], fileVersion[2], fileVersion[3]);
    w.Line("   ProdVer:    %d.%d.%d.%d\r\n", productVersion[0], productVersion[1], productVersion[2],
           productVersion[3]);
    w.Line("\r\n");
    return 0;
}
} // namespace

void CrashHandlerImpl::WriteErrorLog(const CrashExceptionPointers& pointers, const char* moduleName,
                                     const char* timeText)
{
    LogWriter& w = gLogWriter;
    const uint32_t code = GetCrashExceptionCode(pointers);
    const uint64_t address = InstructionAddress(pointers);
    const ucontext_t* context = static_cast<const ucontext_t*>(pointers.context);
    const siginfo_t* info = static_cast<const siginfo_t*>(pointers.signalInfo);
    // The segment registers are packed as cs, gs, fs and ss, 16 bits each.
    const uint64_t segments = context != nullptr ? uint64_t(context->uc_mcontext.gregs[REG_CSGSFS]) : 0;
    const unsigned codeSegment = unsigned(segments & 0xffff);
    const unsigned stackSegment = unsigned((segments >> 48) & 0xffff);

    w.Line("%s [version: %s]\r\n\r\n", applicationName.c_str(), information.c_str());
    w.Line("%s caused %s (0x%08x)\r\n  in module %s at %04x:%08llx.\r\n\r\n", moduleName,
           GetExceptionDescription(code), code, moduleName, codeSegment, (unsigned long long)address);

    static char executable[4096];
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (length > 0)
        executable[length] = '\0';
    else
        std::strcpy(executable, "Unknown");
    w.Line("Error occurred at %s.\r\n", timeText);
    w.Line("%s, run by %s.\r\n", executable, userName);
    struct sysinfo memory;
    if (::sysinfo(&memory) == 0)
    {
        const unsigned long long unit = memory.mem_unit != 0 ? memory.mem_unit : 1;
        const unsigned long long total = memory.totalram * unit, free = memory.freeram * unit;
        const unsigned long long swapTotal = memory.totalswap * unit, swapFree = memory.freeswap * unit;
        auto mb = [](unsigned long long bytes) { return (bytes + 1048575ull) / 1048576ull; };
        w.Line("%d%% memory in use.\r\n", total != 0 ? int((total - free) * 100 / total) : 0);
        w.Line("%d MB physical memory [%d MB free].\r\n", int(mb(total)), int(mb(free)));
        w.Line("%d MB paging file [%d MB free].\r\n", int(mb(swapTotal)), int(mb(swapFree)));
    }
    reporter->AddValue("Time", timeText);

    if (IsSentSignal(info))
    {
        // The fault-address field shares its place with the sender's process and user IDs.
        if (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL ||
            info->si_code == SI_MESGQ)
            w.Line("Signal sent by process %d (user %d).\r\n", int(info->si_pid), int(info->si_uid));
        else
            w.Line("Signal sent by the system (code %d).\r\n", int(info->si_code));
    }
    else if (code == 0xC0000005u && info != nullptr && context != nullptr)
    {
        // Page faults carry the write bit in the error code (bit 1).
        const bool write = (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        w.Line("%s location %08llx caused an access violation.\r\n", write ? "Write to" : "Read from",
               (unsigned long long)reinterpret_cast<uintptr_t>(info->si_addr));
    }

    if (context != nullptr)
    {
        const greg_t* r = context->uc_mcontext.gregs;
        w.Line("\r\n");
        w.Line("Context:\r\n");
        w.Line("RDI:    0x%016llx  RSI: 0x%016llx  RAX:   0x%016llx\r\n", (unsigned long long)r[REG_RDI],
               (unsigned long long)r[REG_RSI], (unsigned long long)r[REG_RAX]);
        w.Line("RBX:    0x%016llx  RCX: 0x%016llx  RDX:   0x%016llx\r\n", (unsigned long long)r[REG_RBX],
               (unsigned long long)r[REG_RCX], (unsigned long long)r[REG_RDX]);
        w.Line("RIP:    0x%016llx  RBP: 0x%016llx  SegCs: 0x%08x\r\n", (unsigned long long)r[REG_RIP],
               (unsigned long long)r[REG_RBP], codeSegment);
        w.Line("EFlags: 0x%08llx  RSP: 0x%016llx  SegSs: 0x%08x\r\n", (unsigned long long)r[REG_EFL],
               (unsigned long long)r[REG_RSP], stackSegment);

        w.Line("\r\nBytes at CS:EIP:\r\n");
        for (int i = 0; i < 16; ++i)
        {
            unsigned char byte;
            if (ReadMemory(address + uint64_t(i), &byte, 1))
                w.Line("%02x ", byte);
            else
                w.Line("?? ");
        }

        w.Line("\r\n\r\nStack:\r\n");
        WriteStackDump(w, uint64_t(r[REG_RSP]));
    }

    ModuleWalk walk = {&w, 0};
    dl_iterate_phdr(WriteModule, &walk);
    w.Line("\r\n== [end of %s] ==\r\n", "error.log");
    w.Flush();
}

bool CrashHandlerImpl::WriteReport(const CrashExceptionPointers& pointers)
{
    if (reportStarted)
        return false;
    reportStarted = true;
    bool expected = false;
    if (!gReportBusy.compare_exchange_strong(expected, true))
        return false;

    const char* moduleName = "Unknown";
    Dl_info symbol;
    const uint64_t address = InstructionAddress(pointers);
    if (address != 0 && ::dladdr(reinterpret_cast<void*>(address), &symbol) != 0 &&
        symbol.dli_fname != nullptr)
        moduleName = BaseName(symbol.dli_fname);
    for (const char* excluded : kExcludedModules)
    {
        if (::strcasecmp(moduleName, excluded) == 0)
        {
            gReportBusy.store(false);
            return false;
        }
    }

    // The report holds the process's memory and registers: its folder and files are the
    // user's alone. The folder must be made here: one that is already there (or a link in its
    // place) may belong to someone else, so no report goes into it.
    if (::mkdir(folderPath.c_str(), 0700) != 0)
    {
        gReportBusy.store(false);
        return false;
    }
    if (callback != nullptr)
        callback(folderPath.c_str());
    reporter->AddValue("AppName", applicationName.c_str());
    reporter->AddValue("Info", information.c_str());
    reporter->AddValue("FilesPath", folderPath.c_str());

    gLogWriter.fd =
        ::open(errorLogPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_SYNC, 0600);
    if (gLogWriter.fd < 0)
    {
        ::rmdir(folderPath.c_str());
        gReportBusy.store(false);
        return false;
    }
    reporter->AddFile("Error log", errorLogPath.c_str());
    gLogWriter.fill = 0;
    char timeText[64];
    FormatCrashTimeInto(int64_t(std::time(nullptr)), timeText, sizeof(timeText));
    WriteErrorLog(pointers, moduleName, timeText);
    ::close(gLogWriter.fd);
    gLogWriter.fd = -1;

    // No minidump on Linux: "crash.dmp" is not written, so it is not announced.
    for (const auto& file : attachedFiles)
        reporter->AddFile(file.second.c_str(), file.first.c_str());
    for (size_t i = 0; i < filesToDelete.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Delete%02d", int(i + 1));
        reporter->AddValue(name, filesToDelete[i].c_str());
    }

    if (!reportTarget.empty())
    {
        if (!reporter->Submit(""))
        {
            ::unlink(errorLogPath.c_str());
            ::rmdir(folderPath.c_str());
            gReportBusy.store(false);
            return false;
        }
    }
    else if (!silent)
    {
        char text[2048];
        std::snprintf(
            text, sizeof(text),
            "The game crashed.\nThe crash report folder named \"%s\" next to game executable.\nIt would be "
            "great if you'd send it to the developer of the game!",
            folderName.c_str());
        const FatalErrorDialogBackend& dialogs = GetSDLFatalErrorDialogBackend();
        if (dialogs.hasDisplay())
            dialogs.showMessageBox("Oops!", text);
    }
    gReportBusy.store(false);
    return true;
}

CrashHandler::CrashHandler(const char* reportTarget, const char* applicationName, const char* information,
                           const char* baseFolder)
    : CrashHandler(reportTarget, applicationName, information, baseFolder, &gDefaultEnvironment,
                   &gDefaultReporter)
{
}

CrashHandler::CrashHandler(const char* reportTarget, const char* applicationName, const char* information,
                           const char* baseFolder, ExecutionEnvironment* environment, CrashReporter* reporter)
    : m_Impl(new CrashHandlerImpl())
{
    InitializeImpl(*m_Impl, reportTarget, applicationName, information, baseFolder);
    m_Impl->environment = environment != nullptr ? environment : &gDefaultEnvironment;
    m_Impl->reporter = reporter != nullptr ? reporter : &gDefaultReporter;
}

CrashHandler::~CrashHandler()
{
    CrashHandler* self = this;
    gInstalledHandler.compare_exchange_strong(self, nullptr);
    delete m_Impl;
}

void CrashHandler::SetCrashCallback(CrashCallback callback, bool silent)
{
    m_Impl->callback = callback;
    m_Impl->silent = silent;
}

bool CrashHandler::Install()
{
    CrashHandler* expected = nullptr;
    if (gInstalledHandler.compare_exchange_strong(expected, this))
        return true;
    return expected == this;
}

void CrashHandler::AddFile(const char* path, const char* description)
{
    m_Impl->attachedFiles.emplace_back(path != nullptr ? path : "",
                                       description != nullptr ? description : "");
}

bool CrashHandler::IsInstalled() const
{
    return gInstalledHandler.load() == this;
}

bool CrashHandler::ProcessCrash(const CrashExceptionPointers& pointers)
{
    if (m_Impl->environment->IsDebuggerAttached())
        return false;
    return m_Impl->WriteReport(pointers);
}

void CrashHandler::UninstallAndDestroy()
{
    delete this;
}

const std::string& CrashHandler::GetFolderPath() const
{
    return m_Impl->folderPath;
}

std::string CrashHandler::GetErrorLogPath() const
{
    return m_Impl->errorLogPath;
}

CrashHandler* GetInstalledCrashHandler()
{
    return gInstalledHandler.load();
}
} // namespace zelva
