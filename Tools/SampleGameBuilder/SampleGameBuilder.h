#pragma once
// Writes the sample game's data folder: "mainData" with the global managers the player's
// start-up reads (player, build, quality and graphics settings, input, time, scripting,
// resources, start-up methods) followed by the first scene's game objects, the scene's
// shared assets "sharedassets0.assets", the engine assembly "Managed/ZelvaEngine.dll" and
// the managed runtime layer under "Mono" (with links to the system's class libraries and
// configuration).

#include <string>

struct SampleGameOptions
{
    std::string dataFolder;                       // created when missing
    std::string engineAssembly;                   // ZelvaEngine.dll to copy; empty: not copied
    std::string monoRuntime;                      // the runtime layer (libmono.so) to copy; empty: not copied
    std::string classLibraries = "/usr/lib/mono"; // linked as "Managed/mono"
    std::string monoConfiguration = "/etc/mono";  // linked as "Mono/etc/mono"
    std::string productName = "Zelva Sample";
    std::string companyName = "Zelva Samples";
    // The player settings' "forceSingleInstance": a second player of the same executable
    // refuses to start.
    bool forceSingleInstance = false;
};

// False with a reason when something could not be written.
bool BuildSampleGame(const SampleGameOptions& options, std::string& error);

// The names of the sample's game objects, in the order they are stored.
extern const char* const kSampleGameObjectNames[];
extern const int kSampleGameObjectCount;
