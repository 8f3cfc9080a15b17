/*
 * Reports the process and the calling thread's stack as lines of text. Walk drives it: start-up
 * lines first, then one line per module, then the frames, which it trims to the interesting part
 * before looking up names. Each line goes through Emit, which hands it to the CustomOutput set
 * beforehand or, without one, to standard error. Modules are first collected into one string by a
 * loader callback and sent out afterwards.
 */
#include "Plugin/kernel/Platform/StackWalker.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nbprv
{
namespace Internal
{
namespace
{
// Frames beyond this number, the outermost ones, are left out.
constexpr int kMaxFrames = 1024;

// The result points into path and is valid only as long as path is.
const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

std::string ExecutablePath()
{
    char path[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return std::string();
    return std::string(path, static_cast<size_t>(length));
}

// Returns the folder without its final '/'; a file directly under the root gives "", as does a
// name without a slash.
std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Called by dl_iterate_phdr once per loaded object; returning 0 means "go on", so a skipped object
// does not end the list. The size is the span of the loadable segments: one at 0 of 0x1000 bytes
// and one at 0x3000 of 0x500 bytes give 0x3500, gaps included.
int CollectModule(dl_phdr_info* info, size_t, void* data)
{
    std::string* out = static_cast<std::string*>(data);
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        low = std::min<uintptr_t>(low, header.p_vaddr);
        high = std::max<uintptr_t>(high, header.p_vaddr + header.p_memsz);
    }
    // Without a loadable segment low stays at its maximum and high at 0, which ends up here.
    if (high <= low)
        return 0;
    std::string image = info->dlpi_name != nullptr ? info->dlpi_name : "";
    // The loader gives the program an empty name. An empty out shows that no module has been
    // recorded yet, which tells the program from later nameless objects.
    if (image.empty() && out->empty())
        image = ExecutablePath(); // the first entry is the program itself
    if (image.empty())
        return 0; // the kernel's virtual shared object has no file
    // Segment addresses are relative to the load address, so both are added to get the place in
    // memory.
    const void* base = reinterpret_cast<const void*>(info->dlpi_addr + low);
    char line[8192];
    std::snprintf(line, sizeof(line), "%s:%s (%p), size: %d (result: %d), SymType: '%s', PDB: '%s'\n",
                  image.c_str(), BaseName(image.c_str()), base, static_cast<int>(high - low), 0, "-exported-",
                  "");
    out->append(line);
    out->push_back('\0'); // lines are separated by terminators
    return 0;
}
} // namespace

StackWalker::StackWalker() : m_Output(nullptr) {}

StackWalker::~StackWalker() = default;

void StackWalker::SetOutput(CustomOutput* output)
{
    // The pointer is read again for each line, so output must outlive the walks that use it. Null
    // switches back to standard error.
    m_Output = output;
}

void StackWalker::Emit(Kind kind, const char* text)
{
    if (m_Output == nullptr)
    {
        std::fputs(text, stderr);
        return;
    }
    switch (kind)
    {
    case Kind::Symbol:
        m_Output->WriteSymbolLine(text);
        break;
    case Kind::Module:
        m_Output->WriteModuleLine(text);
        break;
    case Kind::Frame:
        m_Output->WriteFrameLine(text);
        break;
    case Kind::Error:
        m_Output->WriteErrorLine(text);
        break;
    }
    // An output that overrides both a kind's operation and WriteText receives the line twice.
    m_Output->WriteText(text);
}

void StackWalker::ReportError(const char* function, int error, const void* address)
{
    char line[512];
    std::snprintf(line, sizeof(line), "ERROR: %s, GetLastError: %d (Address: %p)\n", function, error,
                  address);
    Emit(Kind::Error, line);
}

void StackWalker::ReportStart()
{
    // The search path a symbol look-up would use: the current folder and the program's folder.
    char current[4096];
    std::string searchPath = getcwd(current, sizeof(current)) != nullptr ? current : ".";
    const std::string programFolder = Folder(ExecutablePath());
    if (!programFolder.empty())
        searchPath += ":" + programFolder;
    const char* user = std::getenv("USER");
    if (user == nullptr || user[0] == 0)
    {
        // Reached when USER is unset or empty. Without a user entry the name becomes "", since a
        // null pointer must not reach "%s".
        const passwd* entry = getpwuid(getuid());
        user = entry != nullptr ? entry->pw_name : "";
    }
    char line[8192];
    std::snprintf(line, sizeof(line), "SymInit: Symbol-SearchPath: '%s', symOptions: %d, UserName: '%s'\n",
                  searchPath.c_str(), 0, user);
    Emit(Kind::Symbol, line);

    utsname system{};
    int major = 0;
    int minor = 0;
    int build = 0;
    if (uname(&system) == 0)
        std::sscanf(system.release, "%d.%d.%d", &major, &minor, &build);
    std::snprintf(line, sizeof(line), "OS-Version: %d.%d.%d (%s) 0x%x-0x%x\n", major, minor, build,
                  system.version, 0u, 0u);
    Emit(Kind::Symbol, line);
}

void StackWalker::ReportModules()
{
    std::string lines;
    dl_iterate_phdr(&CollectModule, &lines);
    for (size_t start = 0; start < lines.size();)
    {
        const char* line = lines.c_str() + start;
        Emit(Kind::Module, line);
        // Steps over the text and its terminator to the next line; the last step lands exactly on
        // lines.size().
        start += std::strlen(line) + 1;
    }
}

// Must not be inlined: __builtin_return_address(0) below would then give the return address of the
// function it was merged into, and the search for the caller's frame would go wrong.
__attribute__((noinline)) bool StackWalker::Walk(const pthread_t* thread, const void* context)
{
    ReportStart();
    ReportModules();
    // The start-up and module lines are already out at this point, so a refused thread still
    // yields them.
    if (thread != nullptr && pthread_equal(*thread, pthread_self()) == 0)
    {
        // Another thread's stack is not reachable from here.
        ReportError("StackWalker::Walk", ENOTSUP, nullptr);
        return false;
    }

    void* unwound[kMaxFrames];
    // Entries run from the innermost frame outwards, beginning in this function.
    const int count = backtrace(unwound, kMaxFrames);
    void* interrupted = nullptr;
    if (context != nullptr)
    {
#if defined(__x86_64__)
        interrupted =
            reinterpret_cast<void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
        interrupted = reinterpret_cast<void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#endif
    }
    std::vector<void*> frames;
    if (interrupted != nullptr)
    {
        // Inside a signal handler the frames up to the signal trampoline are the handler's: the
        // list starts at the interrupted instruction (put first when the unwinder missed it).
        const auto at = std::find(unwound, unwound + count, interrupted);
        if (at == unwound + count)
            frames.push_back(interrupted);
        frames.insert(frames.end(), at == unwound + count ? unwound + std::min(count, 1) : at,
                      unwound + count);
    }
    else if (count > 1)
    {
        // Without this function (and an interposed unwinder's frames): from our caller on.
        void* caller = __builtin_return_address(0);
        const auto at = std::find(unwound, unwound + count, caller);
        // When the caller is not among the frames, only the first entry, this function, is
        // dropped.
        frames.assign(at != unwound + count ? at : unwound + 1, unwound + count);
    }
    if (frames.empty())
    {
        ReportError("backtrace", errno, nullptr);
        return false;
    }

    for (void* address : frames)
    {
        // A return address points after its call; the call itself names the caller's line.
        const bool exact = address == interrupted;
        // Stepping back one byte matters when a call is the last instruction of its function: the
        // return address would already belong to the next one. The interrupted address is no
        // return address and is looked up as it is.
        void* lookup = exact ? address : static_cast<char*>(address) - 1;
        Dl_info info{};
        // The placeholders are replaced independently, as dladdr can know the module without
        // finding a symbol.
        const char* module = "(module-name not available)";
        const char* function = "(function-name not available)";
        char* demangled = nullptr;
        if (dladdr(lookup, &info) != 0)
        {
            if (info.dli_fname != nullptr && info.dli_fname[0] != 0)
                module = BaseName(info.dli_fname);
            if (info.dli_sname != nullptr)
            {
                int status = 0;
                demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                // Names that are not mangled C++ names, such as those of C functions, fail to
                // demangle and are shown as they are.
                function = (status == 0 && demangled != nullptr) ? demangled : info.dli_sname;
            }
        }
        char line[4096];
        std::snprintf(line, sizeof(line), "%p (%s): %s: %s\n", address, module, "(filename not available)",
                      function);
        // __cxa_demangle allocates with malloc. function may point into this block, so it is freed
        // only after the line is formatted; freeing null does nothing.
        std::free(demangled);
        Emit(Kind::Frame, line);
    }
    return true;
}
} // namespace Internal
} // namespace nbprv
