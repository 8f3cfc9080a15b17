// The crash reporter. The report is written from a signal handler, so the error log is
// formatted into fixed buffers and written with plain system calls; memory of the crashed
// process is read with process_vm_readv, which fails cleanly on an unreadable address
// instead of faulting again.

#include "Runtime/WindowsPlayer/Platform/CrashHandler.h"

#include "Runtime/WindowsPlayer/ErrorDialogs.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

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
} // namespace

uint32_t GetCrashExceptionCode(const CrashExceptionPointers& pointers)
{
    const siginfo_t* info = static_cast<const siginfo_t*>(pointers.signalInfo);
    switch (pointers.signalNumber)
    {
    case SIGSEGV:
        return 0xC0000005u;
    case SIGBUS:
        return 0x80000002u;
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
    time_t seconds = time_t(secondsSinceEpoch);
    tm local;
    if (localtime_r(&seconds, &local) == nullptr || local.tm_year + 1900 < 1980)
        return std::string();
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%02d-%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec & ~1);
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

    bool WriteReport(const CrashExceptionPointers& pointers);
    void WriteErrorLog(const CrashExceptionPointers& pointers, const char* moduleName,
                       const std::string& timeText);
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
}

struct ModuleWalk
{
    LogWriter* writer;
    int number;
};

int WriteModule(dl_phdr_info* info, size_t, void* data)
{
    ModuleWalk* walk = static_cast<ModuleWalk*>(data);
    const char* path = info->dlpi_name;
    char self[4096];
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
    std::string fileTime;
    if (::stat(path, &fileInfo) == 0)
    {
        fileSize = (long long)fileInfo.st_size;
        fileTime = FormatCrashTime(int64_t(fileInfo.st_mtime));
    }
    LogWriter& w = *walk->writer;
    w.Line("Module %d\r\n", ++walk->number);
    w.Line("%s\r\n", path);
    w.Line("Image Base: 0x%08llx  Image Size: 0x%08llx\r\n", (unsigned long long)low,
           (unsigned long long)(high - low));
    w.Line("File Size:  %-10lld  File Time:  %s\r\n", fileSize, fileTime.c_str());
    w.Line("\r\n");
    return 0;
}
} // namespace

void CrashHandlerImpl::WriteErrorLog(const CrashExceptionPointers& pointers, const char* moduleName,
                                     const std::string& timeText)
{
    LogWriter& w = gLogWriter;
    const uint32_t code = GetCrashExceptionCode(pointers);
    const uint64_t address = InstructionAddress(pointers);
    const ucontext_t* context = static_cast<const ucontext_t*>(pointers.context);
    unsigned segment = context != nullptr ? unsigned(context->uc_mcontext.gregs[REG_CSGSFS] & 0xffff) : 0;

    w.Line("%s [version: %s]\r\n\r\n", applicationName.c_str(), information.c_str());
    w.Line("%s caused %s (0x%08x)\r\n  in module %s at %04x:%08llx.\r\n\r\n", moduleName,
           GetExceptionDescription(code), code, moduleName, segment, (unsigned long long)address);

    char executable[4096] = "Unknown";
    ssize_t length = ::readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (length > 0)
        executable[length] = '\0';
    else
        std::strcpy(executable, "Unknown");
    const passwd* user = ::getpwuid(::getuid());
    w.Line("Error occurred at %s.\r\n", timeText.c_str());
    w.Line("%s, run by %s.\r\n", executable,
           user != nullptr && user->pw_name != nullptr ? user->pw_name : "Unknown");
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
    reporter->AddValue("Time", timeText.c_str());

    const siginfo_t* info = static_cast<const siginfo_t*>(pointers.signalInfo);
    if (code == 0xC0000005u && info != nullptr && context != nullptr)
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
               (unsigned long long)r[REG_RBP], segment);
        w.Line("EFlags: 0x%08llx  RSP: 0x%016llx\r\n", (unsigned long long)r[REG_EFL],
               (unsigned long long)r[REG_RSP]);

        w.Line("\r\nBytes at CS:EIP:\r\n");
        for (int i = 0; i < 16; ++i)
        {
            unsigned char byte;
            if (ReadMemory(address + uint64_t(i), &byte, 1))
                w.Line("%02x ", byte);
            else
                w.Line("?? ");
        }

        // Raw stack: at most 2048 64-bit words from the stack pointer, four a line, stopping at
        // the first unreadable word (the end of the mapped stack).
        w.Line("\r\n\r\nStack:\r\n");
        uint64_t sp = uint64_t(r[REG_RSP]);
        for (int line = 0; line < 512; ++line)
        {
            uint64_t words[4];
            int count = 0;
            while (count < 4 && ReadMemory(sp + uint64_t(8 * count), &words[count], 8))
                ++count;
            if (count == 0)
                break;
            char text[256];
            int at = std::snprintf(text, sizeof(text), "0x%016llx: ", (unsigned long long)sp);
            for (int i = 0; i < 4; ++i)
                at += i < count ? std::snprintf(text + at, sizeof(text) - size_t(at), "%016llx ",
                                                (unsigned long long)words[i])
                                : std::snprintf(text + at, sizeof(text) - size_t(at), "%17s", "");
            for (int i = 0; i < count; ++i)
                for (int b = 0; b < 8; ++b)
                {
                    unsigned char c = (unsigned char)(words[i] >> (8 * b));
                    text[at++] = (c < 32 || c == 127) ? '.' : char(c);
                }
            text[at] = '\0';
            w.Line("%s\r\n", text);
            if (count < 4)
                break;
            sp += 32;
        }
        w.Line("\r\n");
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

    ::mkdir(folderPath.c_str(), 0755);
    if (callback != nullptr)
        callback(folderPath.c_str());
    reporter->AddValue("AppName", applicationName.c_str());
    reporter->AddValue("Info", information.c_str());
    reporter->AddValue("FilesPath", folderPath.c_str());

    gLogWriter.fd = ::open(errorLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_SYNC, 0644);
    if (gLogWriter.fd < 0)
    {
        ::rmdir(folderPath.c_str());
        gReportBusy.store(false);
        return false;
    }
    reporter->AddFile("Error log", errorLogPath.c_str());
    gLogWriter.fill = 0;
    WriteErrorLog(pointers, moduleName, FormatCrashTime(int64_t(std::time(nullptr))));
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
