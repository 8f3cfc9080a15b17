#pragma once
// The advertisement module: the ads settings' class and the internal calls of the ads
// classes, which show no ads in this player (AdsModule.cpp). Main thread only.

// Adds the module's callbacks to the module manager: the ads settings' class, the ads
// internals' table then the settings manager's calls, and an initialisation and a clean-up
// with nothing to do.
extern "C" void RegisterModule_ZelvaAds();
