#pragma once
// Libraries loaded by name at run time. A name ending in ".dll" is looked up as "<name>.so",
// then "lib<name>.so".
#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
namespace Internal
{
// The module handle, or null.
void* LoadDynamicLibrary(const nb::wstring& name);
void FreeDynamicLibrary(void* module);
// The address of the named function, or null.
void* GetLibraryFunction(void* module, const char* name);
// Makes the GUID generator's system entry point available. The GUIDs of this build come from
// the system's random source, which needs no library: always true.
bool LoadCoCreateGuid();
} // namespace Internal
} // namespace nbprv
