#include "Platform/Win32/Module.h"

#include "Platform/Win32/Window.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win32
{
struct ModuleRecord
{
    const BuiltinExport* exports = nullptr; // built-in module
    void* library = nullptr;                // shared library from dlopen
    std::string name;
    int references = 0;
};

namespace
{
struct CaseInsensitiveLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::mutex& ModuleLock()
{
    static std::mutex lock;
    return lock;
}

// Built-in modules by name; the records are kept for the whole process (handles stay valid).
std::map<std::string, ModuleRecord*, CaseInsensitiveLess>& BuiltinModules()
{
    static auto* modules = new std::map<std::string, ModuleRecord*, CaseInsensitiveLess>();
    return *modules;
}

// Shared libraries by their dlopen handle: loading a library that is loaded already answers
// its record (with one more reference), as module handles do.
std::map<void*, ModuleRecord*>& LoadedLibraries()
{
    static auto* libraries = new std::map<void*, ModuleRecord*>();
    return *libraries;
}

// The loader's message of this thread's last failed dlopen (dlerror is per thread too).
thread_local std::string tLastLoadError;

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file the loader would open for `name`: the path itself, or for a bare name the first
// file of that name in LD_LIBRARY_PATH's folders and then the system's library folders (the
// loader's cache lists only those). Empty when none exists: the loader then reports it.
std::string LibraryFileFor(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LD_LIBRARY_PATH"))
    {
        std::string list = path;
        size_t start = 0;
        while (start <= list.size())
        {
            const size_t end = std::min(list.find_first_of(":;", start), list.size());
            if (end > start)
                folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* folder :
         {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"})
        folders.push_back(folder);
    for (const std::string& folder : folders)
    {
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), F_OK) == 0)
            return candidate;
    }
    return std::string();
}

// Checks a shared library's file before the loader maps it: the loader maps the segments the
// headers name and a file cut short (an interrupted copy) then ends the process by SIGBUS when
// a page past its end is touched. Empty when the file may be loaded, else what is wrong.
std::string CheckLibraryFileImpl(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("cannot be opened: ") + std::strerror(errno);
    struct stat info
    {
    };
    std::string problem;
    Elf64_Ehdr header{};
    const auto readAt = [fd](void* into, size_t bytes, uint64_t offset)
    { return pread(fd, into, bytes, off_t(offset)) == ssize_t(bytes); };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        problem = S_ISDIR(info.st_mode) ? "is a folder, not a library" : "is not a regular file";
    else if (uint64_t(info.st_size) < sizeof(header) || !readAt(&header, sizeof(header), 0))
        problem = "file too short: " + std::to_string(info.st_size) + " bytes";
    else if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        problem = "invalid ELF header: not a library";
    else if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_machine != EM_X86_64)
        problem = std::string("a library of another architecture (") +
                  (header.e_ident[EI_CLASS] == ELFCLASS32 ? "32-bit" : "not x86-64") + ")";
    else
    {
        const uint64_t size = uint64_t(info.st_size);
        uint64_t needed = 0;
        const uint64_t headersEnd = header.e_phoff + uint64_t(header.e_phnum) * sizeof(Elf64_Phdr);
        if (header.e_phentsize != sizeof(Elf64_Phdr) || headersEnd > size)
            needed = std::max<uint64_t>(headersEnd, size + 1);
        for (unsigned i = 0; needed == 0 && i < header.e_phnum; ++i)
        {
            Elf64_Phdr segment{};
            if (!readAt(&segment, sizeof(segment), header.e_phoff + uint64_t(i) * sizeof(segment)))
                needed = size + 1;
            else if (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz > size)
                needed = segment.p_offset + segment.p_filesz;
        }
        if (needed == 0 && header.e_shnum != 0)
            needed = header.e_shoff + uint64_t(header.e_shnum) * header.e_shentsize;
        if (needed > size)
            problem =
                "file cut short: " + std::to_string(size) + " bytes of at least " + std::to_string(needed);
    }
    close(fd);
    return problem;
}

std::string NarrowName(const wchar_t* name)
{
    std::string result;
    for (; name != nullptr && *name != 0; ++name)
        result.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
    return result;
}
} // namespace

void RegisterBuiltinModule(const char* name, const BuiltinExport* exports)
{
    std::lock_guard<std::mutex> guard(ModuleLock());
    ModuleRecord*& record = BuiltinModules()[name];
    if (record == nullptr)
        record = new ModuleRecord();
    record->name = name;
    record->exports = exports;
}

void UnregisterBuiltinModule(const char* name)
{
    std::lock_guard<std::mutex> guard(ModuleLock());
    auto found = BuiltinModules().find(name);
    if (found != BuiltinModules().end())
        found->second->exports = nullptr; // the record stays: handed-out handles remain valid
}

HMODULE LoadLibraryA(const char* name)
{
    tLastLoadError.clear();
    if (name == nullptr || *name == 0)
    {
        SetLastError(ENOENT);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(ModuleLock());
        auto found = BuiltinModules().find(name);
        if (found != BuiltinModules().end())
        {
            if (found->second->exports == nullptr)
            {
                SetLastError(ENOENT);
                return nullptr;
            }
            ++found->second->references;
            return found->second;
        }
    }
    const std::string file = LibraryFileFor(name);
    // A path to nothing is left to the loader, which reports it as not found.
    if (!file.empty() && access(file.c_str(), F_OK) == 0)
    {
        const std::string problem = CheckLibraryFileImpl(file);
        // A path is the one file tried. For a bare name the loader passes over a file of another
        // architecture or no library on its search path and takes the next: only a file cut
        // short, which it would map, is refused here.
        const bool cutShort =
            problem.rfind("file cut short", 0) == 0 || problem.rfind("file too short", 0) == 0;
        if (!problem.empty() && (cutShort || std::strchr(name, '/') != nullptr))
        {
            tLastLoadError = file + ": " + problem;
            SetLastError(ENOEXEC);
            return nullptr;
        }
    }
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* message = dlerror();
        tLastLoadError = message != nullptr ? message : "";
        // dlopen sets no reliable errno: a path naming an existing file that did not open is
        // not a library, anything else was not found.
        SetLastError(std::strchr(name, '/') != nullptr && access(name, F_OK) == 0 ? ENOEXEC : ENOENT);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(ModuleLock());
    ModuleRecord*& record = LoadedLibraries()[library];
    if (record == nullptr)
    {
        record = new ModuleRecord();
        record->library = library;
        record->name = name;
    }
    ++record->references;
    return record;
}

HMODULE LoadLibraryW(const wchar_t* name)
{
    return LoadLibraryA(NarrowName(name).c_str());
}

std::string CheckSharedLibraryFile(const std::string& path)
{
    return CheckLibraryFileImpl(path);
}

const char* DebianPackageOfLibrary(const char* fileName)
{
    static const struct
    {
        const char* library;
        const char* package;
    } kPackages[] = {
        {"libGLEW.so.2.2", "libglew2.2"},
        {"libGLU.so.1", "libglu1-mesa"},
        {"libGL.so.1", "libgl1"},
        {"libEGL.so.1", "libegl1"},
        {"libcurl.so.4", "libcurl4"},
        {"libtheora.so.0", "libtheora0"},
        {"libwebsockets.so.17", "libwebsockets17"},
        {"libSDL2-2.0.so.0", "libsdl2-2.0-0"},
    };
    if (fileName == nullptr)
        return nullptr;
    const std::string base = BaseName(fileName);
    for (const auto& entry : kPackages)
        if (base == entry.library)
            return entry.package;
    return nullptr;
}

std::string DescribeLibraryLoadFailure(const char* name)
{
    const std::string wanted = name != nullptr ? name : "";
    const std::string& message = tLastLoadError;
    // The loader names the file at fault first: the library itself or one it needs.
    const size_t colon = message.find(": ");
    std::string culprit = colon != std::string::npos ? message.substr(0, colon) : wanted;
    const std::string reason = colon != std::string::npos ? message.substr(colon + 2) : message;
    const bool notFound = reason.empty() || reason.find("No such file") != std::string::npos ||
                          reason.find("cannot open shared object file") != std::string::npos;
    if (culprit.empty())
        culprit = wanted;
    const std::string culpritName = BaseName(culprit);
    std::string text = "the library " + culpritName;
    if (culpritName != BaseName(wanted))
        text += " (needed by " + BaseName(wanted) + ")";
    if (notFound)
    {
        text += " was not found";
    }
    else
    {
        if (culprit.find('/') != std::string::npos)
            text += " at " + culprit;
        // "file too short", "invalid ELF header", "wrong ELF class: ELFCLASS32", ...
        text += " is damaged or not a library of this machine (" + reason + ")";
    }
    const char* package = DebianPackageOfLibrary(culpritName.c_str());
    if (package != nullptr)
        text += std::string(": install Debian's package ") + package + (notFound ? "" : " again");
    return text;
}

HMODULE GetModuleHandleA(const char* name)
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(ModuleLock());
    auto found = BuiltinModules().find(name);
    if (found == BuiltinModules().end() || found->second->exports == nullptr ||
        found->second->references == 0)
        return nullptr;
    return found->second;
}

void* GetProcAddress(HMODULE module, const char* name)
{
    if (module == nullptr || name == nullptr)
    {
        SetLastError(EINVAL);
        return nullptr;
    }
    if (module->library != nullptr)
    {
        void* address = dlsym(module->library, name);
        if (address == nullptr)
            SetLastError(ENOENT);
        return address;
    }
    std::lock_guard<std::mutex> guard(ModuleLock());
    for (const BuiltinExport* entry = module->exports; entry != nullptr && entry->name != nullptr; ++entry)
        if (std::strcmp(entry->name, name) == 0)
            return entry->address;
    SetLastError(ENOENT);
    return nullptr;
}

bool FreeLibrary(HMODULE module)
{
    if (module == nullptr)
    {
        SetLastError(EINVAL);
        return false;
    }
    std::lock_guard<std::mutex> guard(ModuleLock());
    if (module->library != nullptr)
    {
        // Each load took one dlopen reference; the record goes with the last one.
        void* library = module->library;
        if (--module->references <= 0)
        {
            LoadedLibraries().erase(library);
            delete module;
        }
        dlclose(library);
        return true;
    }
    if (module->references > 0)
        --module->references;
    return true;
}
} // namespace win32
