#include "Plugin/kernel/Platform/DynamicLibrary.h"

#include <dlfcn.h>

#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace Internal
{
namespace
{
bool EndsWithDll(const nb::string& name)
{
    return name.size() >= 4 && Util::ToLower(name.substr(name.size() - 4)) == ".dll";
}
} // namespace

void* LoadDynamicLibrary(const nb::wstring& name)
{
    const nb::string path = Util::ToString(name);
    if (path.empty())
        return nullptr;
    if (!EndsWithDll(path))
        return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);

    const nb::string stem = path.substr(0, path.size() - 4);
    if (void* module = dlopen((stem + ".so").c_str(), RTLD_NOW | RTLD_LOCAL))
        return module;
    // "lib" goes before the file name, after any folder.
    const size_t slash = stem.find_last_of('/');
    const size_t nameStart = slash == nb::string::npos ? 0 : slash + 1;
    const nb::string withPrefix = stem.substr(0, nameStart) + "lib" + stem.substr(nameStart) + ".so";
    return dlopen(withPrefix.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void FreeDynamicLibrary(void* module)
{
    if (module != nullptr)
        dlclose(module);
}

void* GetLibraryFunction(void* module, const char* name)
{
    if (module == nullptr || name == nullptr)
        return nullptr;
    return dlsym(module, name);
}

bool LoadCoCreateGuid()
{
    return true;
}
} // namespace Internal
} // namespace nbprv
