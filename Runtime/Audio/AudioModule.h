#pragma once
// The audio module's parts the player reaches through the module manager: the audio
// manager's class, the IAudio interface the frame loop calls and the script API's
// "ZelvaEngine.AudioSettings" internal calls.

#include "Runtime/Objects/BaseClasses/ClassIDType.h"

#include <vector>

class ModuleManager;

// The class IDs the module registered, in their order (the module's class list).
std::vector<ClassIDType>& AudioModuleClassOrder();

// Adds the class registration, the module init (installs IAudio), the internal calls and
// the clean-up to the module manager's lists.
void RegisterAudioManagerModule(ModuleManager& modules);
// The internal calls of "ZelvaEngine.AudioSettings" (nothing without the managed runtime).
void RegisterAudioSettingsBindings();
// Installs and removes the module's IAudio implementation.
void InstallAudioInterface();
void RemoveAudioInterface();
