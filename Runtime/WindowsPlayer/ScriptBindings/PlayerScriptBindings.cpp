#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include "Runtime/Foundation/Files/DataPaths.h"

#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/Display/DisplayActivation.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/WindowsPlayer/PlayerPrefs.h"
#include "Runtime/WindowsPlayer/PlayerSceneServices.h"
#include "Runtime/WindowsPlayer/PlayerServices.h"

#include <cstdint>

namespace
{
typedef uint8_t ManagedBool;

std::string Utf8(MonoString* text)
{
    return scripting_cpp_string_for(text);
}

// Application
ManagedBool Application_HasARGV(MonoString* name)
{
    return HasARGV(Utf8(name)) ? 1 : 0;
}
MonoString* Application_GetValueForARGV(MonoString* name)
{
    return scripting_string_new(GetFirstValueForARGV(Utf8(name)));
}
void Application_OpenURL(MonoString* url)
{
    OpenURL(Utf8(url));
}
void Application_set_runInBackground(ManagedBool value)
{
    SetRunInBackground(value != 0);
}
ManagedBool Application_get_runInBackground()
{
    return GetRunInBackground() ? 1 : 0;
}
void Application_set_targetFrameRate(int32_t value)
{
    SetTargetFrameRate(value);
}
int32_t Application_get_targetFrameRate()
{
    return GetTargetFrameRate();
}
MonoString* Application_get_loadedLevelName()
{
    return scripting_string_new(GetLoadedSceneName());
}
// The game's folders: the data folder, its streaming assets, and the per-user persistent and
// cache folders named after the company and product.
MonoString* Application_get_dataPath()
{
    return scripting_string_new(GetDataPath());
}
MonoString* Application_get_streamingAssetsPath()
{
    return scripting_string_new(GetStreamingAssetsPath());
}
MonoString* Application_get_persistentDataPath()
{
    return scripting_string_new(GetPersistentDataPath());
}
MonoString* Application_get_temporaryCachePath()
{
    return scripting_string_new(GetTemporaryCachePath());
}
int32_t Application_get_systemLanguage()
{
    return systeminfo::GetSystemLanguage();
}
int32_t SystemInfo_get_systemMemorySize()
{
    return systeminfo::GetSystemMemorySizeMB();
}

// Object (also Application::DontDestroyOnLoad): a null or destroyed object is ignored.
void Object_DontDestroyOnLoad(MonoObject* target)
{
    if (target == nullptr)
        return;
    Object* object = static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(target));
    if (object == nullptr)
        object = Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(target));
    if (object != nullptr)
        DontDestroyOnLoad(*object);
}

// Shader: the globally enabled keywords, the keyword set every pass is applied with.
void Shader_EnableKeyword(MonoString* keyword)
{
    GetGlobalPassKeywords().Enable(FindOrCreateShaderKeyword(Utf8(keyword).c_str()));
}
void Shader_DisableKeyword(MonoString* keyword)
{
    GetGlobalPassKeywords().Disable(FindOrCreateShaderKeyword(Utf8(keyword).c_str()));
}
ManagedBool Shader_IsKeywordEnabled(MonoString* keyword)
{
    return GetGlobalPassKeywords().IsEnabled(FindOrCreateShaderKeyword(Utf8(keyword).c_str())) ? 1 : 0;
}

// PlayerPrefs
ManagedBool PlayerPrefs_TrySetInt(MonoString* key, int32_t value)
{
    return PlayerPrefs::SetInt(Utf8(key), value) ? 1 : 0;
}
ManagedBool PlayerPrefs_TrySetFloat(MonoString* key, float value)
{
    return PlayerPrefs::SetFloat(Utf8(key), value) ? 1 : 0;
}
ManagedBool PlayerPrefs_TrySetSetString(MonoString* key, MonoString* value)
{
    return PlayerPrefs::SetString(Utf8(key), Utf8(value)) ? 1 : 0;
}
int32_t PlayerPrefs_GetInt(MonoString* key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(Utf8(key), defaultValue);
}
float PlayerPrefs_GetFloat(MonoString* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(Utf8(key), defaultValue);
}
MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    return scripting_string_new(PlayerPrefs::GetString(Utf8(key), Utf8(defaultValue)));
}
ManagedBool PlayerPrefs_HasKey(MonoString* key)
{
    return PlayerPrefs::HasKey(Utf8(key)) ? 1 : 0;
}
void PlayerPrefs_DeleteKey(MonoString* key)
{
    PlayerPrefs::DeleteKey(Utf8(key));
}
void PlayerPrefs_DeleteAll()
{
    PlayerPrefs::DeleteAll();
}
// Every write is stored at once: nothing to save.
void PlayerPrefs_Save() {}

// Display. The system size answers both size queries; an index past the list leaves the
// outputs as they are.
void Display_GetSystemExt(int32_t index, int32_t* width, int32_t* height)
{
    const DisplayDevice* display =
        index >= 0 && index < GetDisplayDeviceCount() ? GetDisplayDevice(index) : nullptr;
    if (display == nullptr)
        return;
    if (width != nullptr)
        *width = display->nativeWidth;
    if (height != nullptr)
        *height = display->nativeHeight;
}
// Rendering buffers and resolution have nothing to do on this player.
void Display_GetRenderingBuffers(int32_t, void*, void*) {}
void Display_SetRenderingResolution(int32_t, int32_t, int32_t) {}
ManagedBool Display_ActivateDisplay(int32_t index, int32_t width, int32_t height, int32_t refreshRate)
{
    return ActivateDisplay(index, width, height, refreshRate) ? 1 : 0;
}
ManagedBool Display_SetParams(int32_t index, int32_t width, int32_t height, int32_t x, int32_t y)
{
    SetDisplayParams(index, width, height, x, y);
    return 0;
}
// The outputs stay unchanged when no activated display holds the point.
int32_t Display_RelativeMouseAt(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY)
{
    int rx = relativeX != nullptr ? *relativeX : 0;
    int ry = relativeY != nullptr ? *relativeY : 0;
    const int display = DisplayFromPoint(x, y, &rx, &ry);
    if (relativeX != nullptr)
        *relativeX = rx;
    if (relativeY != nullptr)
        *relativeY = ry;
    return display;
}

struct Binding
{
    const char* name;
    const void* function;
};

const Binding kBindings[] = {
    {"ZelvaEngine.Application::HasARGV", reinterpret_cast<const void*>(&Application_HasARGV)},
    {"ZelvaEngine.Application::GetValueForARGV", reinterpret_cast<const void*>(&Application_GetValueForARGV)},
    {"ZelvaEngine.Application::OpenURL", reinterpret_cast<const void*>(&Application_OpenURL)},
    {"ZelvaEngine.Application::set_runInBackground",
     reinterpret_cast<const void*>(&Application_set_runInBackground)},
    {"ZelvaEngine.Application::get_runInBackground",
     reinterpret_cast<const void*>(&Application_get_runInBackground)},
    {"ZelvaEngine.Application::set_targetFrameRate",
     reinterpret_cast<const void*>(&Application_set_targetFrameRate)},
    {"ZelvaEngine.Application::get_targetFrameRate",
     reinterpret_cast<const void*>(&Application_get_targetFrameRate)},
    {"ZelvaEngine.Application::get_loadedLevelName",
     reinterpret_cast<const void*>(&Application_get_loadedLevelName)},
    {"ZelvaEngine.Application::get_dataPath", reinterpret_cast<const void*>(&Application_get_dataPath)},
    {"ZelvaEngine.Application::get_streamingAssetsPath",
     reinterpret_cast<const void*>(&Application_get_streamingAssetsPath)},
    {"ZelvaEngine.Application::get_persistentDataPath",
     reinterpret_cast<const void*>(&Application_get_persistentDataPath)},
    {"ZelvaEngine.Application::get_temporaryCachePath",
     reinterpret_cast<const void*>(&Application_get_temporaryCachePath)},
    {"ZelvaEngine.Application::get_systemLanguage",
     reinterpret_cast<const void*>(&Application_get_systemLanguage)},
    {"ZelvaEngine.SystemInfo::get_systemMemorySize",
     reinterpret_cast<const void*>(&SystemInfo_get_systemMemorySize)},
    {"ZelvaEngine.Application::DontDestroyOnLoad", reinterpret_cast<const void*>(&Object_DontDestroyOnLoad)},
    {"ZelvaEngine.Object::DontDestroyOnLoad", reinterpret_cast<const void*>(&Object_DontDestroyOnLoad)},
    {"ZelvaEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&PlayerPrefs_TrySetInt)},
    {"ZelvaEngine.PlayerPrefs::TrySetFloat", reinterpret_cast<const void*>(&PlayerPrefs_TrySetFloat)},
    {"ZelvaEngine.PlayerPrefs::TrySetSetString", reinterpret_cast<const void*>(&PlayerPrefs_TrySetSetString)},
    {"ZelvaEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&PlayerPrefs_GetInt)},
    {"ZelvaEngine.PlayerPrefs::GetFloat", reinterpret_cast<const void*>(&PlayerPrefs_GetFloat)},
    {"ZelvaEngine.PlayerPrefs::GetString", reinterpret_cast<const void*>(&PlayerPrefs_GetString)},
    {"ZelvaEngine.PlayerPrefs::HasKey", reinterpret_cast<const void*>(&PlayerPrefs_HasKey)},
    {"ZelvaEngine.PlayerPrefs::DeleteKey", reinterpret_cast<const void*>(&PlayerPrefs_DeleteKey)},
    {"ZelvaEngine.PlayerPrefs::DeleteAll", reinterpret_cast<const void*>(&PlayerPrefs_DeleteAll)},
    {"ZelvaEngine.PlayerPrefs::Save", reinterpret_cast<const void*>(&PlayerPrefs_Save)},
    {"ZelvaEngine.Display::GetSystemExtImpl", reinterpret_cast<const void*>(&Display_GetSystemExt)},
    {"ZelvaEngine.Display::GetRenderingExtImpl", reinterpret_cast<const void*>(&Display_GetSystemExt)},
    {"ZelvaEngine.Display::GetRenderingBuffersImpl",
     reinterpret_cast<const void*>(&Display_GetRenderingBuffers)},
    {"ZelvaEngine.Display::SetRenderingResolutionImpl",
     reinterpret_cast<const void*>(&Display_SetRenderingResolution)},
    {"ZelvaEngine.Display::ActivateDisplayImpl", reinterpret_cast<const void*>(&Display_ActivateDisplay)},
    {"ZelvaEngine.Display::SetParamsImpl", reinterpret_cast<const void*>(&Display_SetParams)},
    {"ZelvaEngine.Display::RelativeMouseAtImpl", reinterpret_cast<const void*>(&Display_RelativeMouseAt)},
    {"ZelvaEngine.Shader::EnableKeyword", reinterpret_cast<const void*>(&Shader_EnableKeyword)},
    {"ZelvaEngine.Shader::DisableKeyword", reinterpret_cast<const void*>(&Shader_DisableKeyword)},
    {"ZelvaEngine.Shader::IsKeywordEnabled", reinterpret_cast<const void*>(&Shader_IsKeywordEnabled)},
};
} // namespace

int RegisterPlayerScriptBindings()
{
    if (gMonoFunctions.mono_add_internal_call == nullptr)
        return 0;
    int count = 0;
    for (const Binding& binding : kBindings)
    {
        gMonoFunctions.mono_add_internal_call(binding.name, binding.function);
        ++count;
    }
    return count;
}

const std::vector<std::string>& GetPlayerScriptBindingNames()
{
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> list;
        for (const Binding& binding : kBindings)
            list.push_back(binding.name);
        return list;
    }();
    return names;
}
