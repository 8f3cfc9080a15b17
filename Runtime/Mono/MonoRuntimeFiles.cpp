/*
 * Decides which folders the managed runtime reads its class libraries and its configuration from.
 * The search builds two ordered lists of candidate folders, refuses them all when one holds an
 * irregular file, and then takes from each list the first folder with the wanted file. Missing
 * class libraries fail the search, a missing configuration does not. An owner text travels with
 * each chosen folder and ends up in the log line.
 */
#include "Runtime/Mono/MonoRuntimeFiles.h"

#include <sys/stat.h>

#include <cerrno>

namespace
{
const char kClassLibraryFile[] = "/mono/4.5/mscorlib.dll";
const char kConfigFile[] = "/mono/config";
const char kMachineConfigFile[] = "/mono/4.5/machine.config";
const char kPackageOwner[] = "the runtime package's";
const char kDataFolderOwner[] = "the data folder's";

enum class FileState
{
    kMissing,
    kRegular,
    kOther,
};

// A failed stat counts as missing whatever the cause, a refused permission included, so the search
// passes on to the next folder.
FileState StateOf(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return FileState::kMissing; // missing, or a folder on the way that is not one
    return S_ISREG(info.st_mode) ? FileState::kRegular : FileState::kOther;
}

const char* KindOf(const std::string& path)
{
    // The path is looked up a second time, so "not readable" appears only when the file went away
    // or out of reach after StateOf had seen it.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return "not readable";
    if (S_ISFIFO(info.st_mode))
        return "a pipe";
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    return "a device";
}
} // namespace

std::string RefuseIrregularRuntimeFile(const std::string& path, const char* what)
{
    if (StateOf(path) != FileState::kOther)
        return std::string();
    return std::string(what) + " '" + path + "' is " + KindOf(path) +
           ", not a regular file: the managed runtime does not read it";
}

bool FindMonoRuntimeFiles(const MonoRuntimeFileSources& sources, MonoRuntimeFiles& files, std::string& error)
{
    // Cleared first, so that a failed search leaves no folders from an earlier call.
    files = MonoRuntimeFiles();
    struct Place
    {
        std::string folder;
        const char* owner;
    };
    std::vector<Place> libraryPlaces;
    for (const std::string& root : sources.packageClassLibraryRoots)
        libraryPlaces.push_back({root, kPackageOwner});
    if (!sources.dataClassLibraryRoot.empty())
        libraryPlaces.push_back({sources.dataClassLibraryRoot, kDataFolderOwner});
    // The order is the reverse of the libraries' one: with data under /g and the default package
    // folders, libraries are sought in /usr/lib, then /g/Managed, and the configuration in
    // /g/Mono/etc, then /etc.
    std::vector<Place> configPlaces;
    if (!sources.dataConfigFolder.empty())
        configPlaces.push_back({sources.dataConfigFolder, kDataFolderOwner});
    for (const std::string& folder : sources.packageConfigFolders)
        configPlaces.push_back({folder, kPackageOwner});

    // Every place first: a pipe in a place that is not chosen today is chosen tomorrow, when
    // the package is removed.
    for (const Place& place : libraryPlaces)
    {
        error = RefuseIrregularRuntimeFile(place.folder + kClassLibraryFile, "The class library");
        if (!error.empty())
            return false;
    }
    for (const Place& place : configPlaces)
        for (const char* file : {kConfigFile, kMachineConfigFile})
        {
            error = RefuseIrregularRuntimeFile(place.folder + file, "The runtime configuration");
            if (!error.empty())
                return false;
        }

    for (const Place& place : libraryPlaces)
        if (StateOf(place.folder + kClassLibraryFile) == FileState::kRegular)
        {
            files.classLibraryRoot = place.folder;
            files.classLibrariesOwner = place.owner;
            break;
        }
    if (files.classLibraryRoot.empty())
    {
        error = "The managed runtime's class libraries are missing: mscorlib.dll is in none of";
        for (size_t i = 0; i < libraryPlaces.size(); ++i)
            error += std::string(i == 0 ? " '" : ", '") + libraryPlaces[i].folder + "/mono/4.5'";
        error += " (install the runtime package, or write the data folder with the builder's "
                 "--copy-class-libraries)";
        return false;
    }
    // mono/config alone decides; a folder that has just machine.config is passed over.
    for (const Place& place : configPlaces)
        if (StateOf(place.folder + kConfigFile) == FileState::kRegular)
        {
            files.configFolder = place.folder;
            files.configOwner = place.owner;
            break;
        }
    // Without a configuration file anywhere the runtime runs on its defaults.
    if (files.configFolder.empty())
        files.configFolder = configPlaces.empty() ? std::string() : configPlaces.front().folder;
    error.clear();
    return true;
}

std::string DescribeMonoRuntimeFiles(const MonoRuntimeFiles& files)
{
    std::string line = "Mono class libraries: '" + files.classLibraryRoot + "/mono/4.5' (" +
                       files.classLibrariesOwner + "); configuration: ";
    // The owner is tested, not the folder, because the folder may be filled in even when no
    // configuration file was found.
    if (files.configOwner.empty())
        line += "none (the runtime's defaults)";
    else
        line += "'" + files.configFolder + kConfigFile + "' (" + files.configOwner + ")";
    return line;
}
