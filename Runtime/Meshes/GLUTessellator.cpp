/*
 * Binds the GLU tessellation functions at run time and hands them out as one table.
 * GetGLUTessellator runs Load once and keeps its result for the whole process, so a failure is as
 * lasting as a success. The table is given out only when every function was found.
 */
#include "Runtime/Meshes/GLUTessellator.h"

#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <string>

const char kGLULibraryFileName[] = "libGLU.so.1";

namespace
{
struct LoadedTessellator
{
    // Value-initialised, so each pointer is null until its lookup.
    GLUTessellatorCalls calls{};
    bool complete = false;
};

LoadedTessellator Load()
{
    LoadedTessellator loaded;
    win32::HMODULE module = win32::LoadLibraryA(kGLULibraryFileName);
    if (module == nullptr)
    {
        ErrorString(Format("Cannot load the polygon tessellator: %s; polygon tessellation is off",
                           win32::DescribeLibraryLoadFailure(kGLULibraryFileName).c_str())
                        .c_str());
        return loaded;
    }
    // Collects what the lookups fail to find; it is tested once after all of them instead of after
    // each.
    std::string missing;
    GLUTessellatorCalls& c = loaded.calls;
    win32::GetProcAddressInto(module, "gluNewTess", c.newTess, missing);
    win32::GetProcAddressInto(module, "gluDeleteTess", c.deleteTess, missing);
    win32::GetProcAddressInto(module, "gluTessCallback", c.callback, missing);
    win32::GetProcAddressInto(module, "gluTessProperty", c.property, missing);
    win32::GetProcAddressInto(module, "gluTessNormal", c.normal, missing);
    win32::GetProcAddressInto(module, "gluTessBeginPolygon", c.beginPolygon, missing);
    win32::GetProcAddressInto(module, "gluTessBeginContour", c.beginContour, missing);
    win32::GetProcAddressInto(module, "gluTessVertex", c.vertex, missing);
    win32::GetProcAddressInto(module, "gluTessEndContour", c.endContour, missing);
    win32::GetProcAddressInto(module, "gluTessEndPolygon", c.endPolygon, missing);
    if (!missing.empty())
    {
        ErrorString(Format("Cannot load the polygon tessellator: the library %s has no entry point %s",
                           kGLULibraryFileName, missing.c_str())
                        .c_str());
        // Unloading leaves any pointers already looked up dangling. The complete flag stays false,
        // so GetGLUTessellator does not give them out.
        win32::FreeLibrary(module);
        return loaded;
    }
    // The library stays loaded for the rest of the process.
    loaded.complete = true;
    return loaded;
}
} // namespace

const GLUTessellatorCalls* GetGLUTessellator()
{
    // A function-local static is initialised exactly once even when several threads arrive
    // together; the others wait for Load to finish.
    static const LoadedTessellator loaded = Load();
    return loaded.complete ? &loaded.calls : nullptr;
}
