// zelva_sample_builder DATA_FOLDER [OPTION...]: writes the sample game's data folder (see
// SampleGameBuilder.h); --help lists the options and the scenes, each with what it adds. The
// engine assembly and the runtime layer are those given, else those of the build the builder
// belongs to (found from its own folder); with them the script's fields get their chosen values
// (the runtime is started for that) unless --no-script-fields is given. A bad option or value is
// refused with one line and exit code 2 before anything is written.

#include "Tools/SampleGameBuilder/SampleGameBuilder.h"
#include "Tools/SampleGameBuilder/SampleRuntimeFiles.h"
#include "Tools/SampleGameBuilder/SampleWebBundle.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

// Under the leak checker: the builder starts the managed runtime to give the script's fields
// their values and ends without shutting it down (a process can start it only once), so the
// runtime's own allocations are not reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n";
}
#endif

namespace
{
namespace fs = std::filesystem;

struct Settings
{
    SampleGameOptions options;
    bool noScriptFields = false;
    bool noRuntime = false;
    bool withPlayer = false;
    std::string webBundle;
};

// How an option's value is checked before it is taken: an existing file to read, a path to
// write (its folder must exist), a folder to write into, a whole number in a range, one of
// the words its value name lists ("near|far"), or a name that becomes a folder's and a registry
// key's (no path separator, no control character, not "." or "..", at most 200 bytes).
enum class ValueKind
{
    None,
    InputFile,
    OutputFile,
    OutputFolder,
    Number,
    Word,
    Name,
};

// One command-line option: its name, the name of its value (null when it takes none), the
// section of the help it is listed in, what it does, and how it changes the settings.
struct Option
{
    const char* name;
    const char* value;
    const char* section;
    const char* help;
    std::function<void(Settings&, const char*)> apply;
    ValueKind kind = ValueKind::None;
    long minimum = 0;
    long maximum = 0;
};

Option Valued(const char* name, const char* value, ValueKind kind, const char* section, const char* help,
              std::function<void(Settings&, const char*)> apply, long minimum = 0, long maximum = 0)
{
    return {name, value, section, help, std::move(apply), kind, minimum, maximum};
}

// Whether `text` is a whole decimal number within [minimum, maximum].
bool ReadWholeNumber(const char* text, long minimum, long maximum, long& result)
{
    if (text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < minimum || value > maximum)
        return false;
    result = value;
    return true;
}

// What is wrong with a path given as a file to read, a file to write or a folder to write
// into; empty when nothing is.
std::string WrongPath(ValueKind kind, const char* value)
{
    std::error_code code;
    if (kind == ValueKind::InputFile && !fs::is_regular_file(value, code))
        return std::string("no file ") + value;
    if (kind == ValueKind::OutputFile)
    {
        const fs::path parent = fs::absolute(value, code).parent_path();
        if (code || !fs::is_directory(parent, code))
            return "no folder " + parent.string() + " to write " + value + " in";
        if (fs::is_directory(value, code))
            return std::string(value) + " is a folder, not a file";
    }
    if (kind == ValueKind::OutputFolder && fs::exists(value, code) && !fs::is_directory(value, code))
        return std::string(value) + " is a file, not a folder";
    return std::string();
}

// What is wrong with a name that becomes a folder's and a registry key's; empty when nothing is.
std::string WrongName(const char* value)
{
    const std::string name = value;
    bool plain = name != "." && name != ".." && name.size() <= 200;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            plain = false;
    if (plain)
        return std::string();
    return "a name without '/', '\\' or control characters, not \".\" or \"..\", of at most 200 bytes, not "
           "'" +
           name + "'";
}

// What is wrong with a value that must be one of the words the option's value name lists;
// empty when nothing is.
std::string WrongWord(const Option& option, const char* value)
{
    const std::string words = std::string("|") + option.value + "|";
    if (std::strchr(value, '|') == nullptr && words.find(std::string("|") + value + "|") != std::string::npos)
        return std::string();
    std::string list = option.value;
    for (char& c : list)
        if (c == '|')
            c = ',';
    return "the value is one of " + list + ", not '" + value + "'";
}

// Checks one option's value; on a bad one says what is wrong in `error`.
bool CheckValue(const Option& option, const char* value, std::string& error)
{
    std::string wrong;
    long number = 0;
    if (value[0] == '\0')
        wrong = "the value is empty";
    else if (option.kind == ValueKind::InputFile || option.kind == ValueKind::OutputFile ||
             option.kind == ValueKind::OutputFolder)
        wrong = WrongPath(option.kind, value);
    else if (option.kind == ValueKind::Number &&
             !ReadWholeNumber(value, option.minimum, option.maximum, number))
        wrong = std::string(option.value) + " is a whole number from " + std::to_string(option.minimum) +
                " to " + std::to_string(option.maximum) + ", not '" + value + "'";
    else if (option.kind == ValueKind::Name)
        wrong = WrongName(value);
    else if (option.kind == ValueKind::Word)
        wrong = WrongWord(option, value);
    if (wrong.empty())
        return true;
    error = std::string(option.name) + " " + option.value + ": " + wrong;
    return false;
}

const char* const kFolderSection = "Data folder";
const char* const kSceneSection = "Scenes (each adds its objects to the first scene; any may be combined)";
const char* const kSettingSection = "Settings and damaged data";

// A switch that sets one flag of the options.
Option Flag(const char* name, const char* section, const char* help, bool SampleGameOptions::*flag)
{
    return {name, nullptr, section, help, [flag](Settings& s, const char*) { s.options.*flag = true; }};
}

using O = SampleGameOptions;

// What goes into the data folder and beside it.
std::vector<Option> FolderOptions()
{
    return {
        Valued("--engine-assembly", "PATH", ValueKind::InputFile, kFolderSection,
               "the engine assembly ZelvaEngine.dll to copy into Managed (default: the one of this builder's "
               "build)",
               [](Settings& s, const char* v) { s.options.engineAssembly = v; }),
        Valued("--mono-runtime", "PATH", ValueKind::InputFile, kFolderSection,
               "the runtime layer libmono.so to copy into Mono (default: the one of this builder's build)",
               [](Settings& s, const char* v) { s.options.monoRuntime = v; }),
        Valued(
            "--game-assembly", "PATH", ValueKind::InputFile, kFolderSection,
            "the game's Assembly-CSharp.dll (default: the sample's); its class SamplePlayer runs on \"Sample "
            "Player\"",
            [](Settings& s, const char* v) { s.options.gameAssembly = v; }),
        {"--with-player", nullptr, kFolderSection,
         "also copy this build's player beside the data folder (as X for X_Data): the folder then runs as "
         "it is; write it again after a rebuild of the player",
         [](Settings& s, const char*) { s.withPlayer = true; }},
        {"--no-runtime", nullptr, kFolderSection,
         "leave out the engine assembly and the runtime layer: the folder holds the data alone and the "
         "player cannot run it",
         [](Settings& s, const char*) { s.noRuntime = true; }},
        {"--no-script-fields", nullptr, kFolderSection,
         "store the sample script's fields without their chosen values",
         [](Settings& s, const char*) { s.noScriptFields = true; }},
        {"--copy-class-libraries", nullptr, kFolderSection,
         "copy the runtime package's class libraries (/usr/lib/mono/4.5) into Managed/mono/4.5, for a "
         "machine without the package (13 MB); without it the player takes the package's where it runs",
         [](Settings& s, const char*) { s.options.classLibraries = "/usr/lib/mono/4.5"; }},
        Valued(
            "--tag", "NAME", ValueKind::None, kFolderSection,
            "a tag of the game's own (again for more; numbered from 20000 in this order): up to 255 bytes, "
            "no control character, not a built-in tag",
            [](Settings& s, const char* v) { s.options.tags.push_back(v); }),
        Valued("--layer", "N=NAME", ValueKind::None, kFolderSection,
               "names layer N (8 to 31; 0-7 are built in) for the game (again for more)",
               [](Settings& s, const char* v)
               {
                   const char* equals = std::strchr(v, '=');
                   char* end = nullptr;
                   const long number = equals != nullptr && equals != v ? std::strtol(v, &end, 10) : -1;
                   const bool read = end == equals && number >= 0 && number < 1000;
                   s.options.layers.emplace_back(read ? int(number) : -1,
                                                 equals != nullptr ? std::string(equals + 1) : std::string());
               }),
        Valued("--web-bundle", "PATH", ValueKind::OutputFile, kFolderSection,
               "also write the web runs' asset bundle to PATH",
               [](Settings& s, const char* v) { s.webBundle = v; }),
        Valued("--download-media", "FOLDER", ValueKind::OutputFolder, kFolderSection,
               "also write the files the sample script downloads from ZELVA_SAMPLE_MEDIA_URL into FOLDER",
               [](Settings& s, const char* v) { s.options.downloadMediaFolder = v; }),
    };
}

// The scenes of the first scene's drawing: its objects, sky, shadows, lights, rendering paths,
// effects, interface, terrains and materials.
std::vector<Option> DrawingSceneOptions()
{
    return {
        Flag("--plain-scene", kSceneSection,
             "the first scene's own objects alone (camera, lights, quad, \"Sample Player\"), without the "
             "sample's "
             "other objects and their scripts: for a game assembly of your own",
             &O::plainScene),
        Flag("--showcase-scene", kSceneSection,
             "a small world drawn with the built-in resources alone (terrain, trees, shadows, particles, "
             "canvas, "
             "OnGUI); its script writes showcase.png in frame 8",
             &O::showcaseScene),
        Flag("--builtin-check-scene", kSceneSection,
             "OnGUI controls, a canvas text and image, a terrain, a sprite and particles made at run time; "
             "screenshot builtins.png in frame 5",
             &O::builtinCheckScene),
        Flag("--primitive-scene", kSceneSection,
             "one primitive of each kind made with GameObject.CreatePrimitive", &O::primitiveScene),
        Flag("--features-scene", kSceneSection,
             "a line, a render-texture screen, particles, a sprite and a trail around the quad",
             &O::featuresScene),
        Flag("--sky-scene", kSceneSection, "the camera clears with a six-coloured sky box", &O::skyScene),
        Flag("--shadow-scene", kSceneSection, "the sun casts hard shadows of a cube onto the quad",
             &O::shadowScene),
        Valued("--shadow-cascades", "1|2|4", ValueKind::Word, kSceneSection,
               "every quality level with that many shadow cascades",
               [](Settings& s, const char* v) { s.options.shadowCascades = std::atoi(v); }),
        Valued("--spot-light-scene", "default|explicit|shadows|point", ValueKind::Word, kSceneSection,
               "a floor under the spot light: its default cookie, a cookie of its own, shadows, or a "
               "point light instead",
               [](Settings& s, const char* v) { s.options.spotLightScene = v; }),
        Valued(
            "--pixel-lights-scene", "N", ValueKind::Number, kSceneSection,
            "N lit cubes under the sun and 8 point lights drawn as pixel lights (draw measurements)",
            [](Settings& s, const char* v) { s.options.pixelLightsScene = std::atoi(v); }, 1, 1000000),
        Valued(
            "--pixel-lights", "K", ValueKind::Number, kSceneSection,
            "with --pixel-lights-scene: K point lights instead of 8 (0: the cubes under the sun alone)",
            [](Settings& s, const char* v) { s.options.pixelLights = std::atoi(v); }, 0,
            kSampleMaxPixelLights),
        Flag("--batching-scene", kSceneSection, "eight small cubes for dynamic batching", &O::batchingScene),
        Flag("--deferred-scene", kSceneSection, "the camera on the deferred shading path", &O::deferredScene),
        Flag("--legacy-deferred-scene", kSceneSection,
             "the camera on the legacy deferred (light pre-pass) path", &O::legacyDeferredScene),
        Flag("--vertex-lit-scene", kSceneSection, "the camera on the vertex-lit path", &O::vertexLitScene),
        Flag("--tinted-sun", kSceneSection, "the sun orange and dimmed instead of white", &O::tintedSun),
        Flag("--effects-scene", kSceneSection, "a halo, a lens flare and a projector", &O::effectsScene),
        Flag("--effects-scene-missing", kSceneSection,
             "the effects scene without the halo and flare shaders and the flare's texture",
             &O::effectsSceneMissingResources),
        Flag("--text-scene", kSceneSection, "a TextMesh in a dynamic font", &O::textScene),
        Flag("--gui-scene", kSceneSection, "behaviours printing their OnGUI calls and a font report",
             &O::guiScene),
        Flag("--legacy-gui-scene", kSceneSection, "RectTransforms and the GUI style classes",
             &O::legacyGUIScene),
        Flag("--gui-text-scene", kSceneSection, "a GUITexture and a GUIText on a GUI layer",
             &O::guiTextScene),
        Flag("--canvas-scene", kSceneSection, "an overlay canvas and a camera canvas with elements",
             &O::canvasScene),
        Flag("--terrain-picture", kSceneSection, "a ramp terrain with trees under a top-down camera",
             &O::terrainPicture),
        Flag("--splat-terrain", kSceneSection, "a terrain with two splat layers and grass", &O::splatTerrain),
        Flag("--procedural-material", kSceneSection, "the quad drawn with a procedural material",
             &O::proceduralMaterial),
    };
}

// The scenes of skinning, physics, audio, movies and navigation.
std::vector<Option> WorldSceneOptions()
{
    return {
        Valued(
            "--skinned-quad", "BONE", ValueKind::Number, kSceneSection,
            "a skinned quad whose vertices name bone BONE (0 draws, 3 is bad skin data)",
            [](Settings& s, const char* v)
            {
                s.options.skinnedQuad = true;
                s.options.skinnedQuadBoneIndex = std::atoi(v);
            },
            0, 65535),
        Flag("--gpu-skinning", kSceneSection, "the player settings' GPU skinning", &O::gpuSkinning),
        Flag("--cloth-scene", kSceneSection, "a cloth sheet on a skinned mesh", &O::clothScene),
        Flag("--movers-scene", kSceneSection, "a walking character controller and a car on wheel colliders",
             &O::moversScene),
        Flag("--joints-2d-scene", kSceneSection, "a 2D pendulum and rope", &O::joints2DScene),
        Flag("--constant-force-without-body", kSceneSection, "a ConstantForce without a Rigidbody (reported)",
             &O::constantForceWithoutBody),
        Flag("--audio-scene", kSceneSection, "a listener and a 3D source playing a tone", &O::audioScene),
        Flag("--disable-audio", kSceneSection, "the audio settings' \"Disable Audio\"", &O::disableAudio),
        Flag("--mixer-scene", kSceneSection, "a mixer whose music ducks under a voice", &O::mixerScene),
        Flag("--movie-scene", kSceneSection, "a one-second movie played by a script", &O::movieScene),
        Valued("--navmesh-agent", "near|far", ValueKind::Word, kSceneSection,
               "a navigation agent on the mesh or off it",
               [](Settings& s, const char* v) { s.options.navMeshAgent = v; }),
        Flag("--navmesh-obstacle", kSceneSection, "a carving obstacle and agents pathing across it",
             &O::navMeshObstacle),
        Flag("--crowd-navmesh", kSceneSection, "the nav mesh is 160 x 160 units with a pillar in every tile",
             &O::crowdNavMesh),
    };
}

// The animation scenes, and the second scene's many objects.
std::vector<Option> AnimationSceneOptions()
{
    return {
        Flag("--avatar-scene", kSceneSection, "generic avatars built by a script", &O::avatarScene),
        Flag("--director-animation-scene", kSceneSection, "animation playables built by a script",
             &O::directorAnimationScene),
        Flag("--animator-scene", kSceneSection, "a cube on an Animator controller with two states",
             &O::animatorScene),
        Flag("--animation-api", kSceneSection, "the legacy animation and curve script API", &O::animationApi),
        Flag("--animator-api", kSceneSection, "the Animator script API", &O::animatorApi),
        Flag("--humanoid-scene", kSceneSection, "a humanoid with a muscle clip and IK", &O::humanoidScene),
        Flag("--optimized-animator-scene", kSceneSection, "an optimised animator hierarchy",
             &O::optimizedAnimatorScene),
        Flag("--peer-animator-scene", kSceneSection, "an Animator blending three clips, for peer-bench",
             &O::peerAnimatorScene),
        Flag("--animator-sampling", kSceneSection, "clips sampled on animators by a script",
             &O::animatorSampling),
        Valued(
            "--many-objects", "N", ValueKind::Number, kSceneSection,
            "N root objects in the second scene (load measurements)",
            [](Settings& s, const char* v) { s.options.manyObjects = std::atoi(v); }, 0, 10000000),
    };
}

// The player settings and the damaged data.
std::vector<Option> SettingOptions()
{
    return {
        Valued("--company", "NAME", ValueKind::Name, kSettingSection,
               "the player settings' company name (default \"Zelva Samples\"): with the product, it names "
               "the folders of the game's preferences and persistent data",
               [](Settings& s, const char* v) { s.options.companyName = v; }),
        Valued("--product", "NAME", ValueKind::Name, kSettingSection,
               "the player settings' product name (default \"Zelva Sample\"), the window's title too",
               [](Settings& s, const char* v) { s.options.productName = v; }),
        Flag("--linear", kSettingSection, "the player renders in linear colour space", &O::linearColorSpace),
        Flag("--force-single-instance", kSettingSection, "the player settings ask for a single instance",
             &O::forceSingleInstance),
        Flag("--splash", kSettingSection, "windowed runs show the splash screen first", &O::showSplashScreen),
        Flag("--no-anti-aliasing", kSettingSection, "every quality level without anti-aliasing",
             &O::noAntiAliasing),
        Flag(
            "--damaged-objects", kSettingSection,
            "the damaged objects and refused calls the player reports (a non-square spot cookie, bad meshes, "
            "foreign occlusion data, a renderer in two LOD groups, missing GI data, ...); without it the "
            "sample's run logs no error or warning",
            &O::damagedObjects),
        Valued("--navmesh-fault", "magic|short|empty", ValueKind::Word, kSettingSection,
               "spoils the scene's navigation mesh data",
               [](Settings& s, const char* v) { s.options.navMeshFault = v; }),
    };
}

// Every option, in the order the help lists them.
const std::vector<Option>& Options()
{
    static const std::vector<Option> options = []
    {
        std::vector<Option> all;
        for (std::vector<Option> (*group)() :
             {FolderOptions, DrawingSceneOptions, WorldSceneOptions, AnimationSceneOptions, SettingOptions})
            for (Option& option : group())
                all.push_back(std::move(option));
        return all;
    }();
    return options;
}

void PrintHelp(std::FILE* out, const char* program)
{
    std::fprintf(
        out,
        "usage: %s DATA_FOLDER [OPTION...]\n"
        "Writes a data folder for zelva_runner (name it <player>_Data beside the player; --with-player "
        "copies it):\n"
        "the settings, the first scene (\"Sample Camera\" at the origin looking along +z, \"Sample Quad\"\n"
        "5 units in front of it, lit by \"Sample Sun\", \"Sample Player\" running the game's SamplePlayer)\n"
        "with the sample's other objects, a second scene and the built-in resources.\n"
        "A folder the player can run needs the engine assembly and the runtime layer: without\n"
        "--engine-assembly and --mono-runtime those of this builder's build are taken (%s and\n"
        "%s from its folder); --with-player also copies the player beside the folder.\n",
        program, ZELVA_BUILDER_ENGINE_ASSEMBLY, ZELVA_BUILDER_MONO_RUNTIME);
    const char* section = nullptr;
    for (const Option& option : Options())
    {
        if (section == nullptr || std::strcmp(section, option.section) != 0)
        {
            section = option.section;
            std::fprintf(out, "\n%s:\n", section);
        }
        std::string name = option.name;
        if (option.value != nullptr)
            name += std::string(" ") + option.value;
        std::fprintf(out, "  %-30s %s\n", name.c_str(), option.help);
    }
}

// A file of this builder's own build: `relative` from the folder the builder runs from.
std::string BesideBuilder(const char* relative)
{
    std::error_code code;
    const fs::path self = fs::read_symlink("/proc/self/exe", code);
    if (code)
        return std::string();
    return (self.parent_path() / relative).lexically_normal().string();
}

int Refuse(const std::string& message)
{
    std::fprintf(stderr, "zelva_sample_builder: %s (--help lists the options)\n", message.c_str());
    return 2;
}

// Reads the command line into `settings`, in order: false when the builder is done before
// writing anything, with `exitCode` (0 after the help, 2 after a refusal of the first bad
// argument).
bool ReadArguments(int argc, char** argv, Settings& settings, int& exitCode)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            PrintHelp(stdout, argv[0]);
            exitCode = 0;
            return false;
        }
        const Option* found = nullptr;
        for (const Option& option : Options())
            if (std::strcmp(argv[i], option.name) == 0)
                found = &option;
        if (found != nullptr && found->value != nullptr)
        {
            std::string error;
            if (i + 1 >= argc)
                error = std::string(argv[i]) + " needs a value (" + found->value + ")";
            else if (CheckValue(*found, argv[i + 1], error))
            {
                found->apply(settings, argv[++i]);
                continue;
            }
            exitCode = Refuse(error);
            return false;
        }
        if (found != nullptr)
        {
            found->apply(settings, nullptr);
            continue;
        }
        std::string refusal;
        if (argv[i][0] == '-')
            refusal = std::string("unknown option ") + argv[i];
        else if (argv[i][0] == '\0')
            refusal = "the data folder is an empty string";
        else if (!settings.options.dataFolder.empty())
            refusal = std::string("a second data folder ") + argv[i] + " (after " +
                      settings.options.dataFolder + ")";
        if (!refusal.empty())
        {
            exitCode = Refuse(refusal);
            return false;
        }
        settings.options.dataFolder = argv[i];
    }
    return true;
}

// Checks the data folder given and completes the runtime's files: the engine assembly and the
// runtime layer of this build unless others are given or --no-runtime leaves them out. Empty
// when the settings can be written, else the line that refuses them.
std::string CompleteRuntimeFiles(Settings& settings)
{
    SampleGameOptions& options = settings.options;
    if (options.dataFolder.empty())
        return "no data folder given";
    std::error_code code;
    if (fs::exists(options.dataFolder, code) && !fs::is_directory(options.dataFolder, code))
        return options.dataFolder + " is a file, not a folder";
    if (settings.noRuntime)
    {
        options.engineAssembly.clear();
        options.monoRuntime.clear();
        return std::string();
    }
    struct Default
    {
        std::string& path;
        const char* relative;
        const char* option;
    };
    for (const Default& d :
         {Default{options.engineAssembly, ZELVA_BUILDER_ENGINE_ASSEMBLY, "--engine-assembly"},
          Default{options.monoRuntime, ZELVA_BUILDER_MONO_RUNTIME, "--mono-runtime"}})
    {
        if (!d.path.empty())
            continue;
        const std::string beside = BesideBuilder(d.relative);
        if (beside.empty() || !fs::is_regular_file(beside, code))
            return std::string("no ") + d.option + " given and none beside the builder (" +
                   (beside.empty() ? std::string(d.relative) : beside) +
                   "): give it, or --no-runtime for a folder without it";
        d.path = beside;
    }
    return std::string();
}

// With the player beside it, the data folder is "<player>_Data" and the player's copy is
// `playerCopy`. Empty when the place is found (or no player is copied), else the refusal.
std::string FindPlayerCopyPlace(const Settings& settings, fs::path& playerCopy)
{
    if (!settings.withPlayer)
        return std::string();
    const fs::path dataFolder = fs::path(settings.options.dataFolder).lexically_normal();
    const std::string name = dataFolder.filename().string();
    const std::string suffix = "_Data";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return "--with-player: the data folder's name must be <player>_Data, not " + name;
    playerCopy = dataFolder.parent_path() / name.substr(0, name.size() - suffix.size());
    return std::string();
}

// Writes the data folder, the web bundle when asked and the player beside the folder; the exit
// code: 0 when all is written, 2 for a game assembly the builder refuses, else 1.
int WriteAll(const Settings& settings, const fs::path& playerCopy)
{
    std::string error;
    bool wrongInput = false;
    if (!BuildSampleGame(settings.options, error, &wrongInput))
    {
        std::fprintf(stderr, "zelva_sample_builder: %s\n", error.c_str());
        return wrongInput ? 2 : 1;
    }
    if (!settings.webBundle.empty() && !WriteSampleWebBundle(settings.webBundle, error))
    {
        std::fprintf(stderr, "zelva_sample_builder: %s\n", error.c_str());
        return 1;
    }
    if (settings.withPlayer)
    {
        // A link at the copy's place (an older recipe linked the player) is replaced, not written through.
        const std::string player = BesideBuilder("zelva_runner");
        if (!CopyInto(player, playerCopy, error))
        {
            std::fprintf(stderr, "zelva_sample_builder: the player: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("zelva_sample_builder: wrote %s\n", settings.options.dataFolder.c_str());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    int exitCode = 0;
    if (!ReadArguments(argc, argv, settings, exitCode))
        return exitCode;
    fs::path playerCopy;
    std::string refusal = CompleteRuntimeFiles(settings);
    if (refusal.empty())
        refusal = FindPlayerCopyPlace(settings, playerCopy);
    if (!refusal.empty())
        return Refuse(refusal);
    SampleGameOptions& options = settings.options;
    if (options.effectsSceneMissingResources)
        options.effectsScene = true;
    options.scriptFieldValues = !settings.noScriptFields && !options.engineAssembly.empty() &&
                                !options.monoRuntime.empty() && !options.gameAssembly.empty();
    return WriteAll(settings, playerCopy);
}
