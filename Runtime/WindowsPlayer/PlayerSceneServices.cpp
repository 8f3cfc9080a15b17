/*
 * Resolves the loaded scene's name by build index first and, when that index is negative, by the
 * scene bound from an asset bundle; requests to keep an object go straight to the scene manager.
 */
#include "Runtime/WindowsPlayer/PlayerSceneServices.h"

#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/SceneLoading/SceneManager.h"

std::string GetLoadedSceneName()
{
    SceneManager& scenes = GetSceneManager();
    const int32_t index = scenes.GetLoadedSceneIndex();
    if (index >= 0)
    {
        BuildSettings* settings = GetBuildSettings();
        return settings != nullptr ? settings->GetLevelName(index) : std::string();
    }
    if (scenes.HasLateBoundScene())
        return scenes.GetLateBoundSceneName();
    return std::string();
}

void DontDestroyOnLoad(Object& object)
{
    GetSceneManager().DontDestroyOnLoad(object);
}
