#pragma once
// The fixed order in which the engine comes up and goes down inside the player: the run-time
// layer, the engine without graphics, the graphics half, the first scene, the clean-up after
// a single scene load, and the shutdown in passes. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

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
// The engine's own threads that InitializeEngine starts (the batch deletion's, the file reads',
// the procedural materials'), started ahead of it: InitializeEngine then finds them running.
// The batch-mode player starts them before the script runtime, so that none of these thread
// starts waits for the audio start's load of SDL (a thread start waits for any library load).
void StartEngineThreadsAhead();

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
