#pragma once
// The analytics settings' module: its class and its script bindings (AnalyticsModule.cpp), over
// the game data's analytics settings. Main thread only.

#include <string>

// Adds the module's callbacks to the module manager: the analytics manager's class, the
// internal calls of "ZelvaEngine.Analytics", and an initialisation and a clean-up with
// nothing to do.
extern "C" void RegisterModule_ZelvaAnalytics();

// Where "deviceUniqueIdentifier" comes from: the player's system information, which the player
// installs when it adds its script bindings (before the runtime loads). Without one the
// identifier is empty.
using AnalyticsDeviceIdentifierSource = std::string (*)();
void SetAnalyticsDeviceIdentifierSource(AnalyticsDeviceIdentifierSource source);
