#pragma once
// The fixed order in which the engine comes up and goes down inside the player: the run-time
// layer, the engine without graphics, the graphics half, the first scene, the clean-up after
// a single scene load, and the shutdown in passes. Main thread only.

#include "Runtime/GfxDevice/GfxDisplaySettings.h"

#include <cstdint>
#include <string>
#include <vector>

struct DisplayQuality;

// The current quality level's anti-aliasing and vertical-sync count, which every resolution
// request carries to the device back ends; {0, 0} without quality settings.
DisplayQuality CurrentLevelDisplayQuality();
// Builds the display record from the current quality level (samples, vertical sync), the
// player settings (colour space, stereo), the command line ("enable-stereoscopic3d", the
// device switches) and the size, full screen and refresh rate of the record the screen
// manager applied last (0 without one). Called whenever the display is set up or applied
// again: when a device is made, on each resolution request and switch, and on a change of
// quality level. Stores nothing.
GfxDisplaySettings RefreshDisplaySettings();
// RefreshDisplaySettings, kept as the screen manager's last record and handed to the device
// (when one exists); answers it.
GfxDisplaySettings StoreRefreshedDisplaySettings();

// Registers the engine's manager classes, which the player produces from files or from code,
// before the class matrix is built (Object::InitializeAllClasses).
void RegisterEngineClasses();

// Once each; the clean-up only after the initialisation.
// Records the main thread, initialises the allocators and the file system, installs what the
// lower layers ask of the player (the log's stack walker and player-settings question, the
// time manager's clock and interactivity) and runs the start-up list.
void RuntimeInitialize();
void RuntimeCleanup();
bool IsRuntimeInitialized();

// False (with a console line) when the data folder has no "mainData", the engine did not
// initialise or the player settings could not be read.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& resourcesFolder);
// Always true.
bool InitializeEngine();

// False (with an error detail and a console line) when the device could not be created, the
// GPU is not supported or the global managers could not be loaded.
bool PlayerInitEngineGraphics();
// Once; later calls answer true at once.
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();

void PlayerLoadFirstLevel();
void LoadFirstScene();
void CleanupAfterSingleSceneLoad();

// False when a script cancelled the quit (only when not forced); the engine then runs on.
bool PlayerCleanup(bool forced);
void CleanupEngine();
void CleanupAllObjects();
// Exactly once: runs PlayerCleanup(not forced) unless the player is quitting already, then
// destroys the graphics device.
void PlayerCleanupOnce();

// Game objects that are neither persistent nor marked not-to-be-saved.
void CollectNonPersistentObjectIDs(std::vector<int32_t>& instanceIDs);

// Reads the player settings (and the other managers start-up needs) from the main data;
// the error text is empty on success.
void ReadPlayerSettingsFromMainData(std::string& error, const std::string& path);

// The engine's version text: major.minor.patch, release letter and number, a blank and the
// revision in parentheses.
const char* GetEngineVersionText();
