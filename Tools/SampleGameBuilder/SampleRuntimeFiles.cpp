/*
 * Fills the parts of a data folder that are not scenes, then vets and registers the game's own
 * tags and layers. WriteSampleAssemblies copies the assemblies and, when a Mono runtime is given,
 * goes on to WriteMonoRuntimeFiles for the configuration and the class libraries; the copying
 * itself is done by CopyInto. The file steps report failure by returning false with a sentence in
 * `error`, and whatever was written before the failure stays in the folder. CheckGameTagsAndLayers
 * must have returned an empty string before AddGameTagsAndLayers runs, because the latter
 * registers without checking.
 */
#include "Tools/SampleGameBuilder/SampleRuntimeFiles.h"

#include "MonoRuntimeConfiguration.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

bool CopyInto(const std::string& source, const fs::path& target, std::string& error)
{
    std::error_code code;
    fs::create_directories(target.parent_path(), code);
    // symlink_status looks at the link itself; plain status would follow it and never report a
    // link.
    if (fs::is_symlink(fs::symlink_status(target, code)))
        fs::remove(target, code);
    // The calls share one `code` and each overwrites it, so this copy decides the result: a folder
    // that could not be created shows up here as a failed copy.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, code);
    if (code)
    {
        error = "cannot copy " + source + " to " + target.string() + ": " + code.message();
        return false;
    }
    return true;
}

bool RemoveLinksInside(const fs::path& folder, std::string& error)
{
    std::error_code code;
    // The links are gathered first and removed afterwards, because deleting entries while the
    // iterator walks the tree leaves what it visits next unspecified.
    std::vector<fs::path> links;
    // Links to folders are not followed (the iterator's default).
    for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        if (it->is_symlink(code))
            links.push_back(it->path());
    if (code)
    {
        error = "cannot list " + folder.string() + ": " + code.message();
        return false;
    }
    // remove returns false without an error when the path is already gone; that counts as a
    // failure too.
    for (const fs::path& link : links)
        if (!fs::remove(link, code) || code)
        {
            error = "cannot remove the link " + link.string() + ": " + code.message();
            return false;
        }
    return true;
}

namespace
{
bool WriteTextFile(const fs::path& path, const char* text, std::string& error)
{
    std::error_code code;
    fs::create_directories(path.parent_path(), code);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails only at that point is still seen by the
    // test below. A file that could not be opened ends up there as well.
    out.close();
    if (!out)
    {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool CopyClassLibraries(const fs::path& source, const fs::path& target, std::string& error)
{
    std::error_code code;
    // Tested before anything is deleted: a wrong source folder is refused while the earlier copy
    // in `target` is still whole.
    if (!fs::is_regular_file(source / "mscorlib.dll", code))
    {
        error = "--copy-class-libraries: " + (source / "mscorlib.dll").string() +
                " is missing: the runtime package's class libraries are not installed on this machine";
        return false;
    }
    // Starting from an empty folder keeps libraries that the source no longer has from staying
    // behind.
    fs::remove_all(target, code);
    std::vector<fs::path> libraries;
    // Only the top level is listed, and the extension is compared case-sensitively, so "X.DLL" is
    // passed over.
    for (fs::directory_iterator it(source, code), end; !code && it != end; it.increment(code))
        if (it->path().extension() == ".dll" && it->is_regular_file(code)) // links followed
            libraries.push_back(it->path());
    if (code)
    {
        error = "cannot list " + source.string() + ": " + code.message();
        return false;
    }
    for (const fs::path& library : libraries)
        if (!CopyInto(library.string(), target / library.filename(), error))
            return false;
    return true;
}

// The name for one line of text: its first 40 bytes, control characters as \n or \xNN.
std::string Shown(const std::string& name)
{
    std::string shown;
    // The unsigned type matters: as a signed char, a UTF-8 byte of 0x80 or more would be negative
    // and fall under the `< 0x20` test. A tab comes out as \x09, four characters that fit the
    // buffer with their terminator.
    for (unsigned char c : name.substr(0, 40))
    {
        char escaped[8];
        if (c == '\n')
            shown += "\\n";
        else if (c < 0x20 || c == 0x7F)
        {
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            shown += escaped;
        }
        else
            shown += char(c);
    }
    return name.size() > 40 ? shown + "..." : shown;
}

// A tag's or a layer's name, refused when it cannot be stored and found again.
std::string CheckName(const char* what, const std::string& name)
{
    if (name.empty())
        return std::string(what) + " name is empty";
    // Counted in bytes, not characters, so accented names reach the limit sooner; exactly
    // kSampleMaxTagNameBytes is still accepted.
    if (name.size() > kSampleMaxTagNameBytes)
        return std::string(what) + " name of " + std::to_string(name.size()) + " bytes is longer than " +
               std::to_string(kSampleMaxTagNameBytes);
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return std::string(what) + " name \"" + Shown(name) +
                   "\" holds a line break or another control character";
    return std::string();
}
} // namespace

bool WriteSampleAssemblies(const SampleGameOptions& options, const fs::path& folder, std::string& error)
{
    if (!options.engineAssembly.empty() &&
        !CopyInto(options.engineAssembly, folder / "Managed" / "ZelvaEngine.dll", error))
        return false;
    if (!options.gameAssembly.empty() &&
        !CopyInto(options.gameAssembly, folder / "Managed" / kSampleGameAssemblyName, error))
        return false;
    // The game assembly's symbol file ("mcs -debug" writes X.dll.mdb beside X.dll) goes with it,
    // so that the player's stack traces name the scripts' files and lines; an old one is removed.
    if (!options.gameAssembly.empty())
    {
        // The suffix is appended, not exchanged: "Game.dll" gives "Game.dll.mdb".
        const fs::path symbols = fs::path(options.gameAssembly).string() + ".mdb";
        // Named after the copied assembly, not the source, since the copy takes the name
        // kSampleGameAssemblyName.
        const fs::path copied = folder / "Managed" / (std::string(kSampleGameAssemblyName) + ".mdb");
        std::error_code symbolsCode;
        if (fs::is_regular_file(symbols, symbolsCode))
        {
            if (!CopyInto(symbols.string(), copied, error))
                return false;
        }
        else
            fs::remove(copied, symbolsCode);
    }
    if (!options.monoRuntime.empty() && !CopyInto(options.monoRuntime, folder / "Mono" / "libmono.so", error))
        return false;
    if (!options.monoRuntime.empty() && !WriteMonoRuntimeFiles(options, folder, error))
        return false;
    return true;
}

bool WriteMonoRuntimeFiles(const SampleGameOptions& options, const fs::path& folder, std::string& error)
{
    if (!WriteTextFile(folder / "Mono" / "etc" / "mono" / "config", kMonoRuntimeConfiguration, error))
        return false;
    // The parent of "4.5", so that removing it leaves no empty "mono" folder behind.
    const fs::path copied = folder / "Managed" / "mono";
    if (options.classLibraries.empty())
    {
        std::error_code code;
        fs::remove_all(copied, code);
        return true;
    }
    return CopyClassLibraries(options.classLibraries, copied / "4.5", error);
}

std::string CheckGameTagsAndLayers(const SampleGameOptions& options)
{
    std::set<std::string> tags;
    // The built-in tags are always there: a game's tag of the same name would never be found.
    for (const char* builtin :
         {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "GameController", "Player"})
        tags.insert(builtin);
    for (const std::string& tag : options.tags)
    {
        const std::string wrong = CheckName("--tag: a tag", tag);
        if (!wrong.empty())
            return wrong;
        // insert reports false for a name already in the set; as the set starts with the built-in
        // names, one test covers both cases.
        if (!tags.insert(tag).second)
            return "--tag: the tag \"" + tag + "\" is given twice or is a built-in tag";
    }
    // A set apart from the tags', so a layer may share its name with a tag. The comparison is
    // case-sensitive: "water" passes beside "Water".
    std::set<std::string> layerNames = {"Default", "TransparentFX", "Ignore Raycast", "Water", "UI"};
    std::set<int> layerNumbers;
    for (const auto& [number, name] : options.layers)
    {
        // A negative number gets the message about the form N=NAME; 0 to 7 and 32 upwards get the
        // one about the range.
        if (number < 0)
            return "--layer: a layer is given as N=NAME, N a whole number from 8 to 31";
        if (number < int(TagManager::kFirstUserLayer) || number >= int(TagManager::kLayerCount))
            return "--layer: layer " + std::to_string(number) + " is outside 8-31 (0-7 are built in)";
        const std::string wrong = CheckName("--layer: a layer", name);
        if (!wrong.empty())
            return wrong;
        if (!layerNumbers.insert(number).second)
            return "--layer: layer " + std::to_string(number) + " is named twice";
        if (!layerNames.insert(name).second)
            return "--layer: the layer name \"" + name + "\" is given twice or is a built-in layer's";
    }
    return std::string();
}

void AddGameTagsAndLayers(const SampleGameOptions& options, TagManager& tags)
{
    // Tags are numbered by position alone: the third one gets kFirstUserTag + 2, so reordering the
    // options renumbers them.
    uint32_t number = TagManager::kFirstUserTag;
    for (const std::string& tag : options.tags)
        tags.RegisterTag(number++, tag);
    // The cast relies on the range check; a negative layer would turn into a huge number here.
    for (const auto& [layer, name] : options.layers)
        tags.RegisterLayer(uint32_t(layer), name);
}
