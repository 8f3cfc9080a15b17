#pragma once
// Modules loaded by name in the Windows form. A name first matches the built-in modules that
// our platform layers register (the in-memory graphics libraries "d3d9.dll", "dxgi.dll", ...),
// letter case ignored; any other name is a shared library opened with dlopen. Exports are
// looked up by name in either kind.

#include <cstdint>
#include <string>

namespace win32
{
using HMODULE = struct ModuleRecord*;

struct BuiltinExport
{
    const char* name;
    void* address;
};

// Registers a module that LoadLibrary finds by `name` (e.g. "d3d9.dll"); the exports table
// ends with a null name and must outlive the process. A second registration of a name
// replaces the first. Thread-safe.
void RegisterBuiltinModule(const char* name, const BuiltinExport* exports);
// Removes a built-in module: later loads of the name fail (tests that model a missing
// library). Handles already handed out stay valid.
void UnregisterBuiltinModule(const char* name);

// Null on failure, with the last error set (ENOENT, as the layer's errors are errno values;
// a shared library that exists but cannot be opened gives ENOEXEC). Each successful load
// must be matched by one FreeLibrary.
HMODULE LoadLibraryW(const wchar_t* name);
HMODULE LoadLibraryA(const char* name);
// The module when it is already loaded (a built-in module counts as loaded once registered
// and loaded at least once); no reference is taken.
HMODULE GetModuleHandleA(const char* name);
// Why the calling thread's last LoadLibrary of a shared library failed, in one phrase that names
// the file at fault and what to do: "the library libGL.so.1 (needed by libGLEW.so.2.2) was not
// found: install Debian's package libgl1", "the library libGLEW.so.2.2 at /x/libGLEW.so.2.2 is
// damaged or not a library of this machine (file too short): install Debian's package libglew2.2
// again". The package is named for the libraries the player opens by name and those they bring
// (DebianPackageOfLibrary); `name` is the name that was loaded.
std::string DescribeLibraryLoadFailure(const char* name);
// Checks a shared library's file before it is loaded: a regular file, an x86-64 ELF library
// whose headers and loaded segments lie inside it. The loader maps the segments the headers
// name, and a file cut short (an interrupted copy) would end the process by SIGBUS there.
// Empty when the file may be loaded, else what is wrong ("file cut short: 4096 bytes of at
// least 1843200", "a library of another architecture (32-bit)", ...). LoadLibrary runs it.
std::string CheckSharedLibraryFile(const std::string& path);
// The Debian 12 package that holds a system library the player opens by name or that such a
// library brings (libGLEW.so.2.2 -> libglew2.2), null for another name. A path is looked up by
// its file name.
const char* DebianPackageOfLibrary(const char* fileName);
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);

// Looks an export up into a typed function or variable pointer, null when the module lacks it;
// the first name missing is kept in `firstMissing` (left alone once it holds one), so that a
// caller resolving a whole table can name what failed.
template <typename Pointer>
void GetProcAddressInto(HMODULE module, const char* name, Pointer& entry, std::string& firstMissing)
{
    entry = reinterpret_cast<Pointer>(GetProcAddress(module, name));
    if (entry == nullptr && firstMissing.empty())
        firstMissing = name;
}
} // namespace win32
