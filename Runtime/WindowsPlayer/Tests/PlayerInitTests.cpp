// Engine start-up and shutdown over a data folder written by the sample-game builder: the
// engine comes up without and with graphics, reads the player settings and loads every global
// manager from "mainData", loads the first scene through the scene manager, and cleans up
// exactly once. Also the early refusals: no "mainData", unreadable settings.

#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Foundation/Files/AsyncReadManager.h"
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/SceneLoading/UnloadUnusedAssets.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Textures/SoftwareCursor.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"
#include "Runtime/Web/WWWCached.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
int s_GraphicsInitialized = 0;
int s_PlayerQuit = 0;
int s_BeforeCleanup = 0;

void CountGraphicsInitialized()
{
    ++s_GraphicsInitialized;
}
void CountPlayerQuit()
{
    ++s_PlayerQuit;
}
void CountBeforeCleanup()
{
    ++s_BeforeCleanup;
}

class PlayerInitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelva-init-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_Folder = made;
        const char* argv[] = {"zelva_runner", "-batchmode"};
        SetupArgv(2, argv);
        SetIsBatchmode(true);
        ClearErrorDetails();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    std::string m_Folder;
};

// The sample's falling box, watched after every fixed step of the frame loop: the frame hook
// after the physics step records the box's height and the fixed time, and prints the height
// ("%.9g") so that two runs can be compared line by line.
double s_PhysicsClock = 0.0;
double PhysicsTestClock()
{
    return s_PhysicsClock;
}
Transform* s_FallingBox = nullptr;
std::vector<std::pair<double, float>> s_FallingHeights;
void RecordFallingBox()
{
    if (s_FallingBox == nullptr)
        return;
    const float y = s_FallingBox->GetPosition().y;
    s_FallingHeights.emplace_back(GetTimeManager()->GetFixedTime(), y);
    std::printf("falling box y %.9g\n", y);
}

// A manager of the context that was read from the main data, not made from code.
void ExpectLoadedFromFile(int slot)
{
    Object* manager = GetManagerPtrFromContext(slot);
    ASSERT_NE(manager, nullptr) << GetManagerClassName(slot);
    EXPECT_TRUE(manager->IsPersistent()) << GetManagerClassName(slot) << " was created from code";
}
} // namespace

TEST_F(PlayerInitTest, TheSampleStartsLoadsItsManagersAndFirstSceneAndCleansUpOnce)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    RuntimeInitialize();
    EXPECT_TRUE(IsRuntimeInitialized());
    // The software cursor has everything it draws with, the GUI texture drawing included.
    {
        const SoftwareCursorHooks& cursor = GetSoftwareCursorHooks();
        EXPECT_NE(cursor.getCursorTexture, nullptr);
        EXPECT_NE(cursor.getCursorHotspot, nullptr);
        EXPECT_NE(cursor.isCursorVisible, nullptr);
        EXPECT_NE(cursor.getMousePosition, nullptr);
        EXPECT_NE(cursor.saveMatricesAndSetupPixelMatrix, nullptr);
        EXPECT_NE(cursor.restoreMatrices, nullptr);
        EXPECT_NE(cursor.drawGUITexture, nullptr);
    }
    // The sample with the engine assembly and the runtime layer of this build, as run.sh
    // lays it out; the player loads the runtime before the engine starts.
    SampleGameOptions options;
    options.dataFolder = m_Folder;
    options.productName = "Init Test";
    options.engineAssembly = std::string(ZELVA_BINARY_DIR) + "/managed/ZelvaEngine.dll";
    options.monoRuntime = std::string(ZELVA_BINARY_DIR) + "/lib/libmono.so";
    ASSERT_TRUE(std::filesystem::exists(options.engineAssembly)) << "build zelva_managed_engine first";
    ASSERT_TRUE(std::filesystem::exists(options.monoRuntime)) << "build zelva_mono_runtime first";
    std::string error;
    ASSERT_TRUE(BuildSampleGame(options, error)) << error;
    const PlayerMonoPaths mono = MakePlayerMonoPaths(m_Folder);
    ASSERT_TRUE(LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath))
        << GetErrorDetails();

    GlobalCallbacks::Get().initializedEngineGraphics.Register(&CountGraphicsInitialized);
    GlobalCallbacks::Get().playerQuit.Register(&CountPlayerQuit);
    GlobalCallbacks::Get().beforeCleanupEngine.Register(&CountBeforeCleanup);

    ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Folder, m_Folder)) << GetErrorDetails();
    // The unused-asset collection tells script components it unloads.
    EXPECT_EQ(GetUnusedAssetsScriptingHooks().willUnloadBehaviour, &NotifyScriptComponentOfUnload);
    // A single scene load pauses the video textures through the audio module.
    {
        struct CountingAudio : IAudio
        {
            void SetPause(bool) override {}
            void FixedUpdate() override {}
            void Update() override {}
            void LateUpdate() override {}
            void StopAll() override {}
            void VisitAudioSources(AudioSourceVisitor, void*) override {}
            void PauseVideoTextures() override { ++pauses; }
            int pauses = 0;
        } audio;
        IAudio* module = GetIAudio();
        EXPECT_NE(module, nullptr);
        ASSERT_NE(GetSceneLoadEngineHooks().sceneReplacedForAudio, nullptr);
        SetIAudio(&audio);
        GetSceneLoadEngineHooks().sceneReplacedForAudio();
        SetIAudio(module);
        EXPECT_EQ(audio.pauses, 1);
    }
    // Module classes are registered with the core ones: the audio module's video texture.
    EXPECT_NE(Object::ClassIDToRTTI(237), nullptr);
    // Asset bundles and their manifest can be read, and cached downloads go through the
    // caching manager (the web-request module installs its hooks when it starts).
    EXPECT_NE(Object::ClassIDToRTTI(142), nullptr);
    EXPECT_NE(Object::ClassIDToRTTI(290), nullptr);
    EXPECT_NE(GetCachedBundleHooks().loadCachedBundle, nullptr);
    EXPECT_NE(GetCachedBundleHooks().isCacheReady, nullptr);
    // The settings start-up needs are there before graphics, read from the main data.
    PlayerSettings* settings = GetPlayerSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->productName, "Init Test");
    EXPECT_EQ(settings->defaultScreenWidth, 640);
    EXPECT_TRUE(settings->IsPersistent());
    // The data paths ask the player installed at start-up: its data folder, and the user's
    // temporary folder with the company and product of these settings.
    EXPECT_EQ(GetDataPath(), FindDataFolder());
    const std::string cacheFolder = JoinPath(JoinPath(GetUserTempFolder(), "Zelva Samples"), "Init Test");
    EXPECT_EQ(GetTemporaryCachePath(), cacheFolder);
    EXPECT_TRUE(std::filesystem::is_directory(cacheFolder));
    // Other players on the machine may keep folders beside it: removal is best effort.
    std::error_code notEmpty;
    std::filesystem::remove(cacheFolder, notEmpty);
    std::filesystem::remove(DeleteLastPathNameComponent(cacheFolder), notEmpty);
    ASSERT_NE(GetBuildSettings(), nullptr);
    EXPECT_EQ(GetBuildSettings()->GetLevelFileName(0), "mainData");
    EXPECT_EQ(GetFileSystem().GetCurrentDirectory(), m_Folder);
    EXPECT_EQ(GetPersistentManager().GetPathRemap("library/zelva default resources"),
              m_Folder + "/Resources/zelva default resources");

    ASSERT_TRUE(InitializeGfxDevice(IsBatchmode()));
    ASSERT_TRUE(PlayerInitEngineGraphics()) << GetErrorDetails();
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererNull);
    EXPECT_TRUE(InitializeEngineGraphics()) << "a second call answers at once";
    EXPECT_EQ(s_GraphicsInitialized, 1);

    for (int slot :
         {ManagerContext::kPlayerSettings, ManagerContext::kInputManager, ManagerContext::kTimeManager,
          ManagerContext::kDelayedCallManager, ManagerContext::kBuildSettings,
          ManagerContext::kQualitySettings, ManagerContext::kGraphicsSettings,
          ManagerContext::kResourceManager, ManagerContext::kRuntimeInitializeOnLoadManager,
          ManagerContext::kMonoManager, ManagerContext::kTagManager})
        ExpectLoadedFromFile(slot);
    ASSERT_NE(GetTagManager(), nullptr);
    EXPECT_EQ(GetTagManager()->StringToTag("Player"), TagManager::kPlayer);
    EXPECT_EQ(GetTagManager()->GetSortingLayerNameFromUniqueID(0), "Default");

    PlayerLoadFirstLevel();
    SceneManager& scenes = GetSceneManager();
    ASSERT_EQ(scenes.GetSceneCount(), 1);
    ZelvaScene& first = scenes.GetSceneAt(0);
    EXPECT_EQ(first.GetHandle(), 100);
    EXPECT_EQ(first.GetPath(), "mainData");
    EXPECT_EQ(first.GetAssetPath(), "sharedassets0.assets");
    EXPECT_TRUE(first.IsLoaded());
    EXPECT_EQ(first.GetRoots().size(), 1u + kSamplePhysicsObjectCount + kSampleParticleObjectCount +
                                           kSampleLightmapObjectCount + kSampleApplicationObjectCount +
                                           kSampleAnimationObjectCount + kSampleLODObjectCount +
                                           kSampleTerrainObjectCount)
        << "the sample has one root hierarchy, its physics objects, its particle systems, its scene loader "
           "its application report, its animation clip report, its LOD groups and its terrain";
    EXPECT_EQ(scenes.GetLoadedSceneIndex(), 0);
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(Zelva::GameObject::GetClassIDStatic(), gameObjects);
    EXPECT_EQ(static_cast<int>(gameObjects.size()),
              kSampleGameObjectCount + kSamplePhysicsObjectCount + kSampleParticleObjectCount +
                  kSampleLightmapObjectCount + kSampleApplicationObjectCount + kSampleAnimationObjectCount +
                  kSampleLODObjectCount + kSampleTerrainObjectCount);
    for (Object* go : gameObjects)
    {
        EXPECT_FALSE(go->IsPersistent()) << "scene objects are not tied to their file";
        if (std::strcmp(go->GetName(), kSampleFallingBoxName) == 0)
            s_FallingBox = static_cast<Zelva::GameObject*>(go)->QueryComponentTransform();
    }

    // The physics manager came from the main data, and the frame loop's fixed steps move the
    // falling box: it falls from 3 and, from 3 s of fixed time on, rests on the floor's top
    // (0.5) with its centre at 1.
    ExpectLoadedFromFile(ManagerContext::kPhysicsManager);
    ASSERT_NE(GetPhysicsScene(), nullptr) << "the kit started with the engine";
    ASSERT_NE(s_FallingBox, nullptr);
    ASSERT_NE(s_FallingBox->GetGameObject().QueryComponent<Rigidbody>(), nullptr);
    EXPECT_NE(gPlayerLoopCallbacks[kPlayerLoopPhysicsFixedUpdate], nullptr);
    TimeManager::SetRealtimeSource(&PhysicsTestClock);
    SetPlayerSkipFrameRateWait(true);
    SetPlayerLoopSlot(kPlayerLoopDirectorPhase1, &RecordFallingBox);
    s_PhysicsClock = GetTimeManager()->GetRealtime();
    for (int frame = 0; frame < 250 && GetTimeManager()->GetFixedTime() < 4.0; ++frame)
    {
        s_PhysicsClock += 0.02;
        PlayerLoop(true);
    }
    ClearPlayerLoopSlot(kPlayerLoopDirectorPhase1, &RecordFallingBox);
    TimeManager::SetRealtimeSource(nullptr);
    ASSERT_GT(s_FallingHeights.size(), 150u);
    EXPECT_LT(s_FallingHeights.front().second, 3.0f) << "the box falls in the first step";
    const double start = s_FallingHeights.front().first;
    for (size_t i = 1; i < s_FallingHeights.size(); ++i)
    {
        const auto& [fixedTime, y] = s_FallingHeights[i];
        if (fixedTime - start < 0.3)
            EXPECT_LT(y, s_FallingHeights[i - 1].second) << "still falling at step " << i;
        if (fixedTime - start >= 3.0)
            EXPECT_NEAR(y, 1.0f, 0.01f) << "at rest on the floor at " << fixedTime << " s";
    }

    // A screenshot handed to the store thread in the last frame is on disk, whole, once the
    // clean-up is done (a factor of 4 makes the image big enough to be still in the encoder
    // when the clean-up starts). This run has no window: the screen gets a size here.
    ASSERT_NE(GetScreenManagerPtr(), nullptr);
    ASSERT_TRUE(GetScreenManager().SetResolutionImmediate(640, 480, false, 0));
    const std::string shot = m_Folder + "/last-frame.png";
    RequestScreenshot(shot, 4);
    CaptureScreenshotIfRequested();

    PlayerCleanupOnce();
    EXPECT_TRUE(IsPlayerCleanedUp());
    EXPECT_TRUE(IsPlayerQuitting());
    EXPECT_FALSE(IsPlayerStarted());
    {
        std::string png;
        ASSERT_TRUE(ReadWholeFileToString(png, shot.c_str())) << "the screenshot was not written";
        const std::string signature("\x89PNG\r\n\x1A\n", 8);
        const std::string end("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
        ASSERT_GT(png.size(), signature.size() + end.size());
        EXPECT_EQ(png.substr(0, signature.size()), signature);
        EXPECT_EQ(png.substr(png.size() - end.size()), end) << "the screenshot ends before its last chunk";
    }
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    EXPECT_EQ(GetPersistentManagerPtr(), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 0);
    EXPECT_EQ(GetPlayerSettings(), nullptr);
    EXPECT_EQ(s_PlayerQuit, 1);
    EXPECT_EQ(s_BeforeCleanup, 1);

    // Exactly once: a second call does nothing.
    PlayerCleanupOnce();
    EXPECT_EQ(s_PlayerQuit, 1);
    EXPECT_EQ(s_BeforeCleanup, 1);
    RuntimeCleanup();
    EXPECT_FALSE(IsRuntimeInitialized());
    RuntimeCleanup(); // only once after the initialisation
    playeronce::EndPlayerOfTest();
}

// The batch-mode player starts the engine's own threads before the script runtime: the engine's
// start-up then runs with those very threads, and starts no second batch deletion thread, read
// manager or procedural-material system beside them.
TEST_F(PlayerInitTest, TheEngineThreadsStartedAheadAreTheOnesTheEngineRunsWith)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    RuntimeInitialize();
    StartEngineThreadsAhead();
    EXPECT_TRUE(IsBatchDeleteThreadRunning());
    SubstanceSystem* const substance = GetSubstanceSystem();
    ASSERT_NE(substance, nullptr);
    AsyncReadManager* const reads = &GetAsyncReadManager();

    SampleGameOptions options;
    options.dataFolder = m_Folder;
    options.productName = "Init Test";
    options.engineAssembly = std::string(ZELVA_BINARY_DIR) + "/managed/ZelvaEngine.dll";
    options.monoRuntime = std::string(ZELVA_BINARY_DIR) + "/lib/libmono.so";
    std::string error;
    ASSERT_TRUE(BuildSampleGame(options, error)) << error;
    const PlayerMonoPaths mono = MakePlayerMonoPaths(m_Folder);
    ASSERT_TRUE(LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath))
        << GetErrorDetails();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Folder, m_Folder)) << GetErrorDetails();
    EXPECT_EQ(GetSubstanceSystem(), substance);
    EXPECT_EQ(&GetAsyncReadManager(), reads);
    EXPECT_TRUE(IsBatchDeleteThreadRunning());

    PlayerCleanupOnce();
    EXPECT_TRUE(IsPlayerCleanedUp());
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
}

TEST_F(PlayerInitTest, AFolderWithoutMainDataFailsBeforeAnyEngineClassIsInitialised)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    RuntimeInitialize();
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder, m_Folder));
    EXPECT_EQ(GetPersistentManagerPtr(), nullptr);
    EXPECT_EQ(Object::ClassIDToRTTI(PlayerSettings::GetClassIDStatic()), nullptr);
    EXPECT_EQ(GetManagerContext().m_ManagerClassIDs[ManagerContext::kPlayerSettings], -1);
    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
}

TEST_F(PlayerInitTest, UnreadableSettingsBecomeAnErrorDetail)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    RuntimeInitialize();
    // A main data file without any manager in it.
    sfwriter::WriterDescription empty;
    ASSERT_TRUE(sfwriter::WriteSerializedFileToPath(m_Folder + "/mainData", empty));
    EXPECT_FALSE(PlayerInitEngineNoGraphics(m_Folder, m_Folder));
    EXPECT_NE(GetErrorDetails().find("Could..... not preload global game manager #0   i=0"),
              std::string::npos)
        << GetErrorDetails();
    CleanupPersistentManager();
    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
}

TEST_F(PlayerInitTest, CleanupOnceAfterTheQuitWasTakenSkipsTheCleanupButDestroysTheDevice)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    RuntimeInitialize();
    ASSERT_TRUE(InitializeGfxDevice(true));
    GlobalCallbacks::Get().playerQuit.Register(&CountPlayerQuit);
    // The window's quit already ran the clean-up: only the device goes.
    SetPlayerQuitting();
    PlayerCleanupOnce();
    EXPECT_EQ(s_PlayerQuit, 0);
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_TRUE(IsPlayerCleanedUp());
    RuntimeCleanup();
    playeronce::EndPlayerOfTest();
}
