#pragma once
// Where the managed runtime takes its class libraries and its configuration from. A data folder
// holds only files of its own: the configuration the builder writes into "Mono/etc/mono/config",
// and the class libraries only when a game ships them ("Managed/mono/4.5"); otherwise they are
// those of the runtime package installed on the machine.

#include <string>
#include <vector>

struct MonoRuntimeFileSources
{
    // The data folder's class library root ("<data>/Managed"): a copy under "mono/4.5".
    std::string dataClassLibraryRoot;
    // The data folder's configuration folder ("<data>/Mono/etc"): "mono/config" inside.
    std::string dataConfigFolder;
    // The runtime package's roots, tried before the data folder's copy (its libraries match
    // the runtime library the player links).
    std::vector<std::string> packageClassLibraryRoots = {"/usr/lib"};
    // The runtime package's configuration folders, tried after the data folder's.
    std::vector<std::string> packageConfigFolders = {"/etc"};
};

struct MonoRuntimeFiles
{
    // The folders handed to the runtime (its assembly root and its configuration folder).
    std::string classLibraryRoot;
    std::string configFolder;
    // Whose they are: "the runtime package's" or "the data folder's".
    std::string classLibrariesOwner;
    std::string configOwner; // empty: no configuration file was found
};

// Looks for the class libraries ("<root>/mono/4.5/mscorlib.dll") and the configuration
// ("<folder>/mono/config", "<folder>/mono/4.5/machine.config") in the places of `sources`.
// Every place is looked at: a file there that is not a regular one (a pipe, a device, a folder)
// would block or fail the runtime's reading, and is refused. False, with one line in `error`,
// when a file is refused or no place holds the class libraries.
bool FindMonoRuntimeFiles(const MonoRuntimeFileSources& sources, MonoRuntimeFiles& files, std::string& error);

// The log line that names what the runtime uses.
std::string DescribeMonoRuntimeFiles(const MonoRuntimeFiles& files);

// Empty when `path` is missing or a regular file (links followed); otherwise the line that refuses
// it, naming it as `what` ("the runtime library").
std::string RefuseIrregularRuntimeFile(const std::string& path, const char* what);
