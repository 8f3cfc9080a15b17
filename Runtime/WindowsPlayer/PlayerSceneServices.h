#pragma once
// The player's scene services that scripts call: the loaded scene's name and keeping an
// object across scene loads.

#include <string>

class Object;

// The build settings' name of the loaded scene when it has a build index, else the name of
// the asset-bundle scene bound last, else "".
std::string GetLoadedSceneName();
// Keeps the object (and what it strongly references) across single scene loads.
void DontDestroyOnLoad(Object& object);
