// zelva_sample_builder DATA_FOLDER [OPTION...]: writes the sample game's data folder (see
// SampleGameBuilder.h); --help lists the options and the scenes, each with what it adds. With the
// engine assembly and the runtime layer given, the script's fields get their chosen values (the
// runtime is started for that) unless --no-script-fields is given.

#include "Tools/SampleGameBuilder/SampleGameBuilder.h"
#include "Tools/SampleGameBuilder/SampleWebBundle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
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
struct Settings
{
    SampleGameOptions options;
    bool noScriptFields = false;
    std::string webBundle;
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
};

const char* const kFolderSection = "Data folder";
const char* const kSceneSection = "Scenes (each adds its objects to the first scene; any may be combined)";
const char* const kSettingSection = "Settings and damaged data";

// A switch that sets one flag of the options.
Option Flag(const char* name, const char* section, const char* help, bool SampleGameOptions::*flag)
{
    return {name, nullptr, section, help, [flag](Settings& s, const char*) { s.options.*flag = true; }};
}

const std::vector<Option>& Options()
{
    using O = SampleGameOptions;
    static const std::vector<Option> options = {
        {"--engine-assembly", "PATH", kFolderSection,
         "the engine assembly ZelvaEngine.dll to copy into Managed",
         [](Settings& s, const char* v) { s.options.engineAssembly = v; }},
        {"--mono-runtime", "PATH", kFolderSection, "the runtime layer libmono.so to copy into Mono",
         [](Settings& s, const char* v) { s.options.monoRuntime = v; }},
        {"--game-assembly", "PATH", kFolderSection,
         "the game's Assembly-CSharp.dll (default: the sample's); its class SamplePlayer runs on \"Sample "
         "Player\"",
         [](Settings& s, const char* v) { s.options.gameAssembly = v; }},
        {"--no-script-fields", nullptr, kFolderSection,
         "store the sample script's fields without their chosen values",
         [](Settings& s, const char*) { s.noScriptFields = true; }},
        {"--web-bundle", "PATH", kFolderSection, "also write the web runs' asset bundle to PATH",
         [](Settings& s, const char* v) { s.webBundle = v; }},
        {"--download-media", "FOLDER", kFolderSection,
         "also write the files the sample script downloads from ZELVA_SAMPLE_MEDIA_URL into FOLDER",
         [](Settings& s, const char* v) { s.options.downloadMediaFolder = v; }},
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
        {"--shadow-cascades", "N", kSceneSection, "every quality level with N shadow cascades",
         [](Settings& s, const char* v) { s.options.shadowCascades = std::atoi(v); }},
        Flag("--batching-scene", kSceneSection, "eight small cubes for dynamic batching", &O::batchingScene),
        Flag("--deferred-scene", kSceneSection, "the camera on the deferred shading path", &O::deferredScene),
        Flag("--legacy-deferred-scene", kSceneSection,
             "the camera on the legacy deferred (light pre-pass) path", &O::legacyDeferredScene),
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
        {"--skinned-quad", "BONE", kSceneSection,
         "a skinned quad whose vertices name bone BONE (0 draws, 3 is bad skin data)",
         [](Settings& s, const char* v)
         {
             s.options.skinnedQuad = true;
             s.options.skinnedQuadBoneIndex = std::atoi(v);
         }},
        Flag("--gpu-skinning", kSceneSection, "the player settings' GPU skinning", &O::gpuSkinning),
        Flag("--cloth-scene", kSceneSection, "a cloth sheet on a skinned mesh", &O::clothScene),
        Flag("--movers-scene", kSceneSection, "a walking character controller and a car on wheel colliders",
             &O::moversScene),
        Flag("--joints-2d-scene", kSceneSection, "a 2D pendulum and rope", &O::joints2DScene),
        Flag("--constant-force-without-body", kSceneSection, "a ConstantForce without a Rigidbody (reported)",
             &O::constantForceWithoutBody),
        Flag("--audio-scene", kSceneSection, "a listener and a 3D source playing a tone", &O::audioScene),
        Flag("--mixer-scene", kSceneSection, "a mixer whose music ducks under a voice", &O::mixerScene),
        Flag("--movie-scene", kSceneSection, "a one-second movie played by a script", &O::movieScene),
        {"--navmesh-agent", "near|far", kSceneSection, "a navigation agent on the mesh or off it",
         [](Settings& s, const char* v) { s.options.navMeshAgent = v; }},
        Flag("--navmesh-obstacle", kSceneSection, "a carving obstacle and agents pathing across it",
             &O::navMeshObstacle),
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
        Flag("--animator-sampling", kSceneSection, "clips sampled on animators by a script",
             &O::animatorSampling),
        {"--many-objects", "N", kSceneSection, "N root objects in the second scene (load measurements)",
         [](Settings& s, const char* v) { s.options.manyObjects = std::atoi(v); }},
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
        {"--navmesh-fault", "magic|short|empty", kSettingSection, "spoils the scene's navigation mesh data",
         [](Settings& s, const char* v) { s.options.navMeshFault = v; }},
    };
    return options;
}

void PrintHelp(std::FILE* out, const char* program)
{
    std::fprintf(
        out,
        "usage: %s DATA_FOLDER [OPTION...]\n"
        "Writes a data folder for zelva_runner (name it <player>_Data beside a copy of the player):\n"
        "the settings, the first scene (\"Sample Camera\" at the origin looking along +z, \"Sample Quad\"\n"
        "5 units in front of it, lit by \"Sample Sun\", \"Sample Player\" running the game's SamplePlayer)\n"
        "with the sample's other objects, a second scene and the built-in resources.\n",
        program);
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
} // namespace

int main(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            PrintHelp(stdout, argv[0]);
            return 0;
        }
        const Option* found = nullptr;
        for (const Option& option : Options())
            if (std::strcmp(argv[i], option.name) == 0)
                found = &option;
        if (found != nullptr && (found->value == nullptr || i + 1 < argc))
        {
            found->apply(settings, found->value != nullptr ? argv[++i] : nullptr);
            continue;
        }
        if (found == nullptr && argv[i][0] != '-' && settings.options.dataFolder.empty())
        {
            settings.options.dataFolder = argv[i];
            continue;
        }
        if (found != nullptr)
            std::fprintf(stderr, "zelva_sample_builder: %s needs a value (%s)\n\n", argv[i], found->value);
        else if (argv[i][0] == '-')
            std::fprintf(stderr, "zelva_sample_builder: unknown option %s\n\n", argv[i]);
        else
            std::fprintf(stderr, "zelva_sample_builder: a second data folder %s\n\n", argv[i]);
        PrintHelp(stderr, argv[0]);
        return 2;
    }
    SampleGameOptions& options = settings.options;
    if (options.dataFolder.empty())
    {
        std::fprintf(stderr, "zelva_sample_builder: no data folder given\n\n");
        PrintHelp(stderr, argv[0]);
        return 2;
    }
    if (options.effectsSceneMissingResources)
        options.effectsScene = true;
    options.scriptFieldValues = !settings.noScriptFields && !options.engineAssembly.empty() &&
                                !options.monoRuntime.empty() && !options.gameAssembly.empty();
    std::string error;
    if (!BuildSampleGame(options, error))
    {
        std::fprintf(stderr, "zelva_sample_builder: %s\n", error.c_str());
        return 1;
    }
    if (!settings.webBundle.empty() && !WriteSampleWebBundle(settings.webBundle, error))
    {
        std::fprintf(stderr, "zelva_sample_builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("zelva_sample_builder: wrote %s\n", options.dataFolder.c_str());
    return 0;
}
