#include "Platform/Win32/Module.h"

#include "Platform/Win32/Window.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <unistd.h>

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
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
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
