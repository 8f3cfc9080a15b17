/*
 * Opens the OpenGL library by name and publishes its entry points in the global table gGLLibrary.
 * LoadGLLibrary hands that table to ResolveGLLibrary, which fills a local copy and assigns it only
 * when no entry is missing, so the table is either wholly null or wholly filled.
 */
#include "Runtime/GfxDevice/OpenGL/GLLibrary.h"

#include "Platform/Win32/Module.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <cerrno>

GLLibraryEntries gGLLibrary{};

// Debian's GLEW 2.2; its dependencies bring libGL.so.1.
const char kGLLibraryFileName[] = "libGLEW.so.2.2";

bool ResolveGLLibrary(const char* fileName, GLLibraryEntries& entries, std::string& error)
{
    win32::HMODULE module = win32::LoadLibraryA(fileName);
    if (module == nullptr)
    {
        error = win32::DescribeLibraryLoadFailure(fileName);
        return false;
    }
    GLLibraryEntries found{};
    std::string missing;
    // GetProcAddress searches the library's dependencies too: OpenGL 1.1 comes from libGL.
#define ZELVA_GL11_LOOK(member, name) win32::GetProcAddressInto(module, #name, found.member, missing);
    ZELVA_GL11_ENTRY_POINTS(ZELVA_GL11_LOOK)
#undef ZELVA_GL11_LOOK
#define ZELVA_GLEW_LOOK(name) win32::GetProcAddressInto(module, #name, found.name, missing);
    ZELVA_GLEW_ENTRY_POINTS(ZELVA_GLEW_LOOK)
#undef ZELVA_GLEW_LOOK
    win32::GetProcAddressInto(module, "glewInit", found.Init, missing);
    win32::GetProcAddressInto(module, "glewExperimental", found.experimental, missing);
    if (!missing.empty())
    {
        error = Format("the library %s has no entry point %s", fileName, missing.c_str());
        win32::FreeLibrary(module);
        return false;
    }
    // The module handle is not kept, and the library is not freed on this path, so the addresses
    // just copied stay mapped.
    entries = found;
    return true;
}

bool IsGLLibraryLoaded()
{
    // One member can stand for the whole table because ResolveGLLibrary publishes all entries
    // together.
    return gGLLibrary.Init != nullptr;
}

bool LoadGLLibrary(const char* fileName)
{
    // Once a load has succeeded, a different fileName is ignored.
    if (IsGLLibraryLoaded())
        return true;
    std::string error;
    if (!ResolveGLLibrary(fileName, gGLLibrary, error))
    {
        ErrorString(
            Format("OpenGL: cannot load the OpenGL library: %s; the OpenGL devices are off", error.c_str())
                .c_str());
        return false;
    }
    return true;
}

void ResetGLLibraryForTests()
{
    gGLLibrary = GLLibraryEntries{};
}
