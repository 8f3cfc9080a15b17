#pragma once
// The analytics settings' module: its class and its script bindings live in the player's
// bindings (AnalyticsScriptBindings.cpp), over the game data's analytics settings. Main thread
// only.

// Adds the module's callbacks to the module manager: the analytics manager's class, the
// internal calls of "ZelvaEngine.Analytics", and an initialisation and a clean-up with
// nothing to do.
extern "C" void RegisterModule_ZelvaAnalytics();
