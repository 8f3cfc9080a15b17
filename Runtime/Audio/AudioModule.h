#pragma once
// The audio module's parts the player reaches through the module manager: its registration,
// the audio manager's class, the IAudio interface the frame loop calls and the script API's
// internal calls (AudioBindings.h). Main thread only.

#include "Runtime/Objects/BaseClasses/ClassIDType.h"

#include <vector>

class ModuleManager;

// The module's entry point, called by ModuleManager::Load: RegisterAudioManagerModule on the
// module manager.
extern "C" void RegisterModule_Audio();

// The class IDs the module registered, in their order (the module's class list).
std::vector<ClassIDType>& AudioModuleClassOrder();

// The web camera texture (class 158) is one of the module's classes, but it lives in the
// player library with the camera kit, which links this module: the player's start-up installs
// its registration here, and the module runs it in its place in the class order.
const ClassIDType kWebCamTextureClassID = 158;
void SetWebCamTextureClassRegistration(void (*registerClass)());

// Adds the class registration, the module init (installs IAudio), the internal calls and
// the clean-up to the module manager's lists.
void RegisterAudioManagerModule(ModuleManager& modules);
// Installs and removes the module's IAudio implementation.
void InstallAudioInterface();
void RemoveAudioInterface();
