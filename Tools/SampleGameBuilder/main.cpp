// zelva_sample_builder DATA_FOLDER [--engine-assembly PATH] [--mono-runtime PATH]
//                      [--game-assembly PATH] [--force-single-instance] [--no-script-fields]
//                      [--splash] [--constant-force-without-body] [--movers-scene] [--cloth-scene]
//                      [--audio-scene]
//                      [--mixer-scene]
//                      [--movie-scene] [--download-media FOLDER]
//                      [--navmesh-fault magic|short|empty] [--navmesh-agent near|far] [--navmesh-obstacle]
//                      [--skinned-quad BONE_INDEX] [--gpu-skinning] [--procedural-material]
//                      [--sky-scene] [--shadow-scene] [--batching-scene] [--shadow-cascades N]
//                      [--deferred-scene]
//                      [--legacy-deferred-scene] [--effects-scene] [--effects-scene-missing]
//                      [--primitive-scene] [--joints-2d-scene] [--text-scene] [--gui-scene]
//                      [--legacy-gui-scene]
//                      [--gui-text-scene]
//                      [--splat-terrain] [--features-scene] [--canvas-scene]
//                      [--builtin-check-scene] [--showcase-scene]
//                      [--no-anti-aliasing]
//                      [--web-bundle PATH] [--many-objects N]
// Writes the sample game's data folder (see SampleGameBuilder.h). With the engine assembly
// and the runtime layer given, the script's fields get their chosen values (the runtime is
// started for that) unless --no-script-fields is given.

#include "Tools/SampleGameBuilder/SampleGameBuilder.h"
#include "Tools/SampleGameBuilder/SampleWebBundle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Under the leak checker: the builder starts the managed runtime to give the script's fields
// their values and ends without shutting it down (a process can start it only once), so the
// runtime's own allocations are not reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\n";
}
#endif

int main(int argc, char** argv)
{
    SampleGameOptions options;
    bool noScriptFields = false;
    std::string webBundle;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--engine-assembly") == 0 && i + 1 < argc)
            options.engineAssembly = argv[++i];
        else if (std::strcmp(argv[i], "--mono-runtime") == 0 && i + 1 < argc)
            options.monoRuntime = argv[++i];
        else if (std::strcmp(argv[i], "--game-assembly") == 0 && i + 1 < argc)
            options.gameAssembly = argv[++i];
        else if (std::strcmp(argv[i], "--force-single-instance") == 0)
            options.forceSingleInstance = true;
        else if (std::strcmp(argv[i], "--no-script-fields") == 0)
            noScriptFields = true;
        else if (std::strcmp(argv[i], "--splash") == 0)
            options.showSplashScreen = true;
        else if (std::strcmp(argv[i], "--constant-force-without-body") == 0)
            options.constantForceWithoutBody = true;
        else if (std::strcmp(argv[i], "--movers-scene") == 0)
            options.moversScene = true;
        else if (std::strcmp(argv[i], "--cloth-scene") == 0)
            options.clothScene = true;
        else if (std::strcmp(argv[i], "--audio-scene") == 0)
            options.audioScene = true;
        else if (std::strcmp(argv[i], "--mixer-scene") == 0)
            options.mixerScene = true;
        else if (std::strcmp(argv[i], "--movie-scene") == 0)
            options.movieScene = true;
        else if (std::strcmp(argv[i], "--download-media") == 0 && i + 1 < argc)
            options.downloadMediaFolder = argv[++i];
        else if (std::strcmp(argv[i], "--navmesh-fault") == 0 && i + 1 < argc)
            options.navMeshFault = argv[++i];
        else if (std::strcmp(argv[i], "--gpu-skinning") == 0)
            options.gpuSkinning = true;
        else if (std::strcmp(argv[i], "--procedural-material") == 0)
            options.proceduralMaterial = true;
        else if (std::strcmp(argv[i], "--terrain-picture") == 0)
            options.terrainPicture = true;
        else if (std::strcmp(argv[i], "--splat-terrain") == 0)
            options.splatTerrain = true;
        else if (std::strcmp(argv[i], "--skinned-quad") == 0 && i + 1 < argc)
        {
            options.skinnedQuad = true;
            options.skinnedQuadBoneIndex = std::atoi(argv[++i]);
        }
        else if (std::strcmp(argv[i], "--navmesh-agent") == 0 && i + 1 < argc)
            options.navMeshAgent = argv[++i];
        else if (std::strcmp(argv[i], "--navmesh-obstacle") == 0)
            options.navMeshObstacle = true;
        else if (std::strcmp(argv[i], "--sky-scene") == 0)
            options.skyScene = true;
        else if (std::strcmp(argv[i], "--shadow-scene") == 0)
            options.shadowScene = true;
        else if (std::strcmp(argv[i], "--batching-scene") == 0)
            options.batchingScene = true;
        else if (std::strcmp(argv[i], "--shadow-cascades") == 0 && i + 1 < argc)
            options.shadowCascades = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--deferred-scene") == 0)
            options.deferredScene = true;
        else if (std::strcmp(argv[i], "--legacy-deferred-scene") == 0)
            options.legacyDeferredScene = true;
        else if (std::strcmp(argv[i], "--effects-scene") == 0)
            options.effectsScene = true;
        else if (std::strcmp(argv[i], "--primitive-scene") == 0)
            options.primitiveScene = true;
        else if (std::strcmp(argv[i], "--joints-2d-scene") == 0)
            options.joints2DScene = true;
        else if (std::strcmp(argv[i], "--text-scene") == 0)
            options.textScene = true;
        else if (std::strcmp(argv[i], "--gui-scene") == 0)
            options.guiScene = true;
        else if (std::strcmp(argv[i], "--legacy-gui-scene") == 0)
            options.legacyGUIScene = true;
        else if (std::strcmp(argv[i], "--gui-text-scene") == 0)
            options.guiTextScene = true;
        else if (std::strcmp(argv[i], "--features-scene") == 0)
            options.featuresScene = true;
        else if (std::strcmp(argv[i], "--canvas-scene") == 0)
            options.canvasScene = true;
        else if (std::strcmp(argv[i], "--avatar-scene") == 0)
            options.avatarScene = true;
        else if (std::strcmp(argv[i], "--director-animation-scene") == 0)
            options.directorAnimationScene = true;
        else if (std::strcmp(argv[i], "--animator-scene") == 0)
            options.animatorScene = true;
        else if (std::strcmp(argv[i], "--animation-api") == 0)
            options.animationApi = true;
        else if (std::strcmp(argv[i], "--animator-api") == 0)
            options.animatorApi = true;
        else if (std::strcmp(argv[i], "--humanoid-scene") == 0)
            options.humanoidScene = true;
        else if (std::strcmp(argv[i], "--optimized-animator-scene") == 0)
            options.optimizedAnimatorScene = true;
        else if (std::strcmp(argv[i], "--animator-sampling") == 0)
            options.animatorSampling = true;
        else if (std::strcmp(argv[i], "--builtin-check-scene") == 0)
            options.builtinCheckScene = true;
        else if (std::strcmp(argv[i], "--showcase-scene") == 0)
            options.showcaseScene = true;
        else if (std::strcmp(argv[i], "--no-anti-aliasing") == 0)
            options.noAntiAliasing = true;
        else if (std::strcmp(argv[i], "--effects-scene-missing") == 0)
            options.effectsScene = options.effectsSceneMissingResources = true;
        else if (std::strcmp(argv[i], "--splash") == 0)
            options.showSplashScreen = true;
        else if (std::strcmp(argv[i], "--many-objects") == 0 && i + 1 < argc)
            options.manyObjects = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--web-bundle") == 0 && i + 1 < argc)
            webBundle = argv[++i];
        else if (argv[i][0] != '-' && options.dataFolder.empty())
            options.dataFolder = argv[i];
        else
        {
            std::fprintf(
                stderr,
                "usage: %s DATA_FOLDER [--engine-assembly PATH] [--mono-runtime PATH] "
                "[--game-assembly PATH] [--force-single-instance] [--no-script-fields] "
                "[--splash] [--constant-force-without-body] [--movers-scene] [--cloth-scene] [--audio-scene] "
                "[--mixer-scene] "
                "[--movie-scene] [--download-media FOLDER] "
                "[--navmesh-fault magic|short|empty] [--navmesh-agent near|far] [--navmesh-obstacle] "
                "[--skinned-quad BONE_INDEX] [--gpu-skinning] [--procedural-material] "
                "[--sky-scene] [--shadow-scene] [--batching-scene] [--shadow-cascades N] [--deferred-scene] "
                "[--legacy-deferred-scene] [--effects-scene] [--effects-scene-missing] "
                "[--primitive-scene] [--joints-2d-scene] [--text-scene] [--gui-scene] [--legacy-gui-scene] "
                "[--gui-text-scene] "
                "[--splat-terrain] "
                "[--features-scene] [--canvas-scene] "
                "[--avatar-scene] "
                "[--director-animation-scene] [--animator-scene] [--animation-api] "
                "[--animator-api] "
                "[--humanoid-scene] "
                "[--optimized-animator-scene] "
                "[--animator-sampling] "
                "[--builtin-check-scene] [--showcase-scene] "
                "[--no-anti-aliasing] "
                "[--web-bundle PATH] [--many-objects N]\n",
                argv[0]);
            return 2;
        }
    }
    options.scriptFieldValues = !noScriptFields && !options.engineAssembly.empty() &&
                                !options.monoRuntime.empty() && !options.gameAssembly.empty();
    std::string error;
    if (!BuildSampleGame(options, error))
    {
        std::fprintf(stderr, "zelva_sample_builder: %s\n", error.c_str());
        return 1;
    }
    if (!webBundle.empty() && !WriteSampleWebBundle(webBundle, error))
    {
        std::fprintf(stderr, "zelva_sample_builder: %s\n", error.c_str());
        return 1;
    }
    std::printf("zelva_sample_builder: wrote %s\n", options.dataFolder.c_str());
    return 0;
}
