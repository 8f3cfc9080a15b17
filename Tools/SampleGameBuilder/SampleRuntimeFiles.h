#pragma once
// The parts of a data folder that are not scenes: the managed runtime's files (the folder holds
// files of its own and no link) and the game's own tags and layers.

#include <filesystem>
#include <string>

struct SampleGameOptions;
class TagManager;

// Copies `source` to `target`, creating its folder; a link at `target` is removed first, so that
// nothing is written through it.
bool CopyInto(const std::string& source, const std::filesystem::path& target, std::string& error);

// Removes every symbolic link inside `folder` (the links, never what they point to): folders
// written by older builders linked the class libraries and the configuration to the system's.
bool RemoveLinksInside(const std::filesystem::path& folder, std::string& error);

// Copies the scripting runtime's files the options give into the folder: the engine assembly
// "Managed/ZelvaEngine.dll", the game assembly "Managed/Assembly-CSharp.dll" with its symbol file
// when one lies beside it (an old copy of that is removed), and the runtime layer
// "Mono/libmono.so" with its files (WriteMonoRuntimeFiles). An empty path is not copied.
bool WriteSampleAssemblies(const SampleGameOptions& options, const std::filesystem::path& folder,
                           std::string& error);

// Writes the runtime configuration "Mono/etc/mono/config" and, when options.classLibraries names
// a folder, copies its class libraries (every .dll, links followed) into "Managed/mono/4.5";
// without it an earlier copy is removed and the player takes the runtime package's.
bool WriteMonoRuntimeFiles(const SampleGameOptions& options, const std::filesystem::path& folder,
                           std::string& error);

// The longest tag or layer name the builder takes, in bytes.
constexpr size_t kSampleMaxTagNameBytes = 255;
// Empty when the options' tags and layers can be stored; otherwise the line that refuses them.
std::string CheckGameTagsAndLayers(const SampleGameOptions& options);
// Registers the game's tags (numbers from TagManager::kFirstUserTag, in the order given) and
// layers in the tag manager "mainData" stores.
void AddGameTagsAndLayers(const SampleGameOptions& options, TagManager& tags);
