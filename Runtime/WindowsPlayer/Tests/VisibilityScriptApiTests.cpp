// The LOD group, culling group, occlusion, GI, procedural material and GUI element bindings called from
// managed code inside the engine started as the player starts it: the checks and messages of LOD arrays,
// sphere queries and distances, the events a camera's cull sends to onStateChanged, the finaliser of a
// group that was never disposed; and a WWW read before its download completed.

#ifndef ZELVA_MONO_TEST_DATA
#define ZELVA_MONO_TEST_DATA ZELVA_BINDINGS_TEST_DATA
#endif
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/LightingEffects/GIDebugVisualisation.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/EnlightenRuntimeManager.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/ProceduralTexture.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Camera/CameraScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/WindowsPlayer/Tests/EngineScriptApiFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using monotest::CountLogged;

namespace
{
TEST_F(EngineScriptApiTest, LODArraysAreClampedToEightAndRefusedWhenHeightsDoNotFall)
{
    EXPECT_EQ(CallOn("VisibilityProbe", "LODs"),
              "8,20|8|2,100,20,0,True,True|100,True,200,1100|400,CrossFade,True|"
              "System.ArgumentException:Duration must be positive.,50,200|System.NullReferenceException:");
    EXPECT_EQ(CountLogged("SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"), 1);
    EXPECT_EQ(
        CountLogged("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal "
                    "to a higher detail LOD level."),
        1);
    EXPECT_EQ(CountLogged("SetLODs: Attempting to force a LOD outside the number available LODs"), 1);
}

TEST_F(EngineScriptApiTest, CullingGroupsQueryCheckAndReportTheirCameraCullsToTheScript)
{
    const int before = GetCullingGroupCount();
    EXPECT_EQ(
        CallOn("VisibilityProbe", "Culling"),
        // Spheres 10 and 11 only are scanned; all 12 match without a result array.
        "2:10,11,0|12|System.IndexOutOfRangeException:firstIndex must not be negative.|"
        "False,System.IndexOutOfRangeException:Sphere index is out of range.,"
        "System.IndexOutOfRangeException:Sphere index is out of range.|"
        // The cull: the sphere in front becomes visible in band 1, the one behind stays hidden
        // in band 1 (both changed from 0), visible changes first.
        "0:True:1:True,1:False:1:False|True,1,True,True|0,False|"
        "System.IndexOutOfRangeException:Sphere index is out of range.|System.NullReferenceException:GetRef|"
        "System.NullReferenceException:GetRef");
    EXPECT_EQ(CountLogged("Bounding sphere count must be less or equal to the bounding sphere array."), 1);
    EXPECT_EQ(CountLogged("CullingGroup only supports a maximum of 127 bounding distances."), 1);
    EXPECT_EQ(CountLogged("CullingGroup bounding distances must be sorted in ascending order."), 1);
    EXPECT_EQ(CountLogged("CullingGroup index is out of bounds"), 1);
    EXPECT_EQ(GetCullingGroupCount(), before);

    // A group the script never disposed: its finaliser logs and frees the native group.
    MonoObject* group = probetest::InvokeProbe(
        gMonoFunctions.mono_class_from_name(m_ProbeImage, "", "VisibilityProbe"), "NewGroup");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(GetCullingGroupCount(), before + 1);
    MonoMethod* finalizerFailure = gMonoFunctions.mono_class_get_method_from_name(
        gMonoFunctions.mono_object_get_class(group), "FinalizerFailure", 0);
    ASSERT_NE(finalizerFailure, nullptr);
    MonoException* exception = nullptr;
    gMonoFunctions.mono_runtime_invoke(finalizerFailure, group, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(CountLogged("Culling group was not disposed. You have to call Dispose explicitly from the main "
                          "thread. This will likely result in a crash."),
              1);
    EXPECT_EQ(GetCullingGroupCount(), before);
}

// The runtime finalises a group the script never disposed on its finaliser thread, when it
// shuts down. Off the main thread the finaliser only logs; the engine's clean-up, on the main
// thread, disposes every group still live, logging once for each that no finaliser reported,
// and leaves their finalisers nothing to do.
TEST_F(EngineScriptApiTest, UndisposedCullingGroupsAreDisposedOnTheMainThreadByTheCleanUp)
{
    const char* notDisposed = "Culling group was not disposed. You have to call Dispose explicitly from the "
                              "main thread. This will likely result in a crash.";
    const int before = GetCullingGroupCount();
    const int loggedBefore = CountLogged(notDisposed);
    MonoClass* probe = gMonoFunctions.mono_class_from_name(m_ProbeImage, "", "VisibilityProbe");
    MonoObject* onMain = probetest::InvokeProbe(probe, "NewGroup");
    MonoObject* offMain = probetest::InvokeProbe(probe, "NewGroup");
    ASSERT_NE(onMain, nullptr);
    ASSERT_NE(offMain, nullptr);
    const uint32_t pinMain = gMonoFunctions.mono_gchandle_new(onMain, 1);
    const uint32_t pinOff = gMonoFunctions.mono_gchandle_new(offMain, 1);
    EXPECT_EQ(GetCullingGroupCount(), before + 2);
    MonoMethod* finalizerFailure = gMonoFunctions.mono_class_get_method_from_name(
        gMonoFunctions.mono_object_get_class(onMain), "FinalizerFailure", 0);
    ASSERT_NE(finalizerFailure, nullptr);
    auto invokeFinalizer = [&](MonoObject* group)
    {
        MonoException* exception = nullptr;
        gMonoFunctions.mono_runtime_invoke(finalizerFailure, group, nullptr, &exception);
        EXPECT_EQ(exception, nullptr);
    };

    // The finaliser on another thread logs and leaves the native group listed.
    MonoDomain* domain = gMonoFunctions.mono_domain_get();
    std::thread finalizerThread(
        [&]
        {
            MonoThread* attached = gMonoFunctions.mono_thread_attach(domain);
            invokeFinalizer(offMain);
            gMonoFunctions.mono_thread_detach(attached);
        });
    finalizerThread.join();
    EXPECT_EQ(CountLogged(notDisposed), loggedBefore + 1);
    EXPECT_EQ(GetCullingGroupCount(), before + 2);

    // The clean-up disposes both and reports only the one no finaliser reported.
    FinalizeUndisposedCullingGroups();
    EXPECT_EQ(CountLogged(notDisposed), loggedBefore + 2);
    EXPECT_EQ(GetCullingGroupCount(), before);
    // Their finalisers find nothing left to do.
    invokeFinalizer(onMain);
    invokeFinalizer(offMain);
    EXPECT_EQ(CountLogged(notDisposed), loggedBefore + 2);
    EXPECT_EQ(GetCullingGroupCount(), before);
    gMonoFunctions.mono_gchandle_free(pinMain);
    gMonoFunctions.mono_gchandle_free(pinOff);
}

TEST_F(EngineScriptApiTest, OcclusionAreasStoreTheirBoxAndPortalsTheirState)
{
    EXPECT_EQ(CallOn("VisibilityProbe", "Occlusion"), "200,600|True,False");
}
} // namespace

namespace
{
TEST_F(EngineScriptApiTest, GlobalIlluminationSettingsRoundTripAndTheRestWaitsForAGIRuntime)
{
    // The start-up created the GI runtime manager; this test runs without it.
    ASSERT_TRUE(HasGIRuntimeManager());
    // It is also the debug snapshots' data source, and takes that with it.
    EXPECT_EQ(GetGISnapshotSource(), static_cast<IGISnapshotSource*>(GetGIRuntimeManager()));
    CleanupGIRuntimeManager();
    EXPECT_EQ(GetGISnapshotSource(), nullptr);
    // The scene's lightmap settings hold the GI settings (no scene is loaded here).
    ASSERT_EQ(GetLightmapSettings(), nullptr);
    Object* settings =
        Object::Produce(LightmapSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    StoreManagerInContext(ManagerContext::kLightmapSettings, settings);
    // The debug view's state exists from start-up: cycle mode turns on, the type reads 3.
    ASSERT_TRUE(HasGIDebugVisualisation());
    EXPECT_EQ(CallOn("LightingExtrasProbe", "GI"), "250,25,False|True,False,3");
    GetGIDebugVisualisation().SetCycleMode(false);
    EXPECT_EQ(GetLightmapSettings()->GetGISettings().indirectOutputScale, 2.5f);
    StoreManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    Object::DestroySingleObject(settings);
    InitializeGIRuntimeManager();
}

// Records the emission the script API hands to the GI module and passes the rest on.
class RecordingEnlighten : public IEnlighten
{
public:
    explicit RecordingEnlighten(IEnlighten& next) : m_Next(next) {}
    bool SetEmissive(int rendererInstanceID, const ColorRGBAf& colour) override
    {
        emissive.emplace_back(rendererInstanceID, colour);
        return m_Next.SetEmissive(rendererInstanceID, colour);
    }
    bool UpdateMaterialsForRenderer(int rendererInstanceID) override
    {
        return m_Next.UpdateMaterialsForRenderer(rendererInstanceID);
    }
    void LoadGIData(const std::string& folder) override { m_Next.LoadGIData(folder); }
    void LoadGIDataForScene(int sceneHandle) override { m_Next.LoadGIDataForScene(sceneHandle); }
    void UpdateAllMaterials() override { m_Next.UpdateAllMaterials(); }

    std::vector<std::pair<int, ColorRGBAf>> emissive;

private:
    IEnlighten& m_Next;
};

Hash128 SystemHash(std::uint64_t value)
{
    Hash128 hash;
    hash.u64[0] = value;
    hash.u64[1] = 0;
    return hash;
}

TEST_F(EngineScriptApiTest, DynamicGIReachesTheRuntimeManagerForRenderersTerrainsAndTheEnvironment)
{
    EnlightenRuntimeManager* manager = GetGIRuntimeManager();
    ASSERT_NE(manager, nullptr);
    Object* settingsObject =
        Object::Produce(LightmapSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    StoreManagerInContext(ManagerContext::kLightmapSettings, settingsObject);
    Object* renderer =
        Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    // The player has no native terrain: a managed Terrain wrapper on another engine object
    // stands for one.
    Object* terrain =
        Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    MonoObject* terrainWrapper = Scripting::ConnectScriptingWrapperToObject(
        gMonoFunctions.mono_object_new(gMonoFunctions.mono_domain_get(),
                                       GetScriptApiCommonClasses()->terrain),
        terrain);

    // System 1 holds the renderer; the terrain has two chunks side by side, systems 2 and 3.
    GISceneMapping& mapping = GetLightmapSettings()->GetGISceneMapping();
    for (std::uint64_t hash = 1; hash <= 3; ++hash)
    {
        GISystemInformation system;
        system.inputSystemHash = SystemHash(hash);
        system.radiositySystemHash = SystemHash(0xA0 + hash);
        system.rendererIndex = hash == 3 ? 0 : std::uint32_t(hash - 1);
        system.rendererSize = hash == 3 ? 0 : 1;
        mapping.systems.push_back(system);
    }
    for (Object* object : {renderer, terrain})
    {
        GIRendererInformation information;
        information.renderer = PPtr<Object>(object);
        information.systemId = object == renderer ? 0 : 1;
        mapping.renderers.push_back(information);
    }
    GITerrainChunksInformation chunks;
    chunks.firstSystemId = 1;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 1;
    mapping.terrainChunks.push_back(chunks);
    mapping.RebuildRendererLookup();

    RecordingEnlighten recorder(*GetIEnlighten());
    SetIEnlighten(&recorder);
    const std::string answer = CallOn("LightingExtrasProbe", "GIRuntime",
                                      {Scripting::ScriptingWrapperFor(renderer), terrainWrapper});
    SetIEnlighten(manager);
    EXPECT_EQ(answer, "True,False|done,done,done,done,done|System.NullReferenceException:,"
                      "System.NullReferenceException:,System.NullReferenceException:");
    // The renderer by its instance ID, then none for the null renderer, red both times.
    ASSERT_EQ(recorder.emissive.size(), 2u);
    EXPECT_EQ(recorder.emissive[0].first, renderer->GetInstanceID());
    EXPECT_EQ(recorder.emissive[1].first, 0);
    for (const auto& call : recorder.emissive)
        EXPECT_TRUE(call.second.r == 1.0f && call.second.g == 0.0f && call.second.b == 0.0f &&
                    call.second.a == 1.0f);
    // The renderer's system is queued; the terrain rectangle lies right of the terrain and
    // touches no chunk.
    EXPECT_EQ(manager->GetMaterialUpdates(), std::vector<Hash128>{SystemHash(1)});
    // The environment is sent again at the next GI update.
    EXPECT_EQ(manager->GetEnvironmentHashSent().u64[0], ~std::uint64_t(0));
    EXPECT_EQ(manager->GetEnvironmentHashSent().u64[1], ~std::uint64_t(0));

    // The whole terrain queues both chunk systems.
    EXPECT_EQ(CallOn("LightingExtrasProbe", "GITerrainWhole", {terrainWrapper}), "done");
    EXPECT_EQ(manager->GetMaterialUpdates(),
              (std::vector<Hash128>{SystemHash(1), SystemHash(2), SystemHash(3)}));

    StoreManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    Object::DestroySingleObject(settingsObject);
    Object::DestroySingleObject(renderer);
    Object::DestroySingleObject(terrain);
}

SubstanceInput MakeInput(const char* name, int type, int internalType, float value)
{
    SubstanceInput input;
    input.name = name;
    input.type = type;
    input.internalType = internalType;
    input.value.scalar[0] = value;
    return input;
}

TEST_F(EngineScriptApiTest, ProceduralMaterialsAnswerTheirInputsPresetsAndGeneratedTextures)
{
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(
        Object::Produce(ProceduralMaterial::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    material->SetName("Probe");
    SubstanceInput roughness = MakeInput("Roughness", 1, 0, 0.5f);
    roughness.flags |= kSubstanceInputRanged;
    roughness.minimum = 0.0f;
    roughness.maximum = 1.0f;
    SubstanceInput choice = MakeInput("Choice", 7, 4, 2.0f);
    choice.enumValues = {{2, "a"}, {5, "b"}};
    SubstanceInput tint = MakeInput("Tint", 5, 3, 0.0f);
    tint.componentLabels = {"R", "G", "B", "A"};
    material->GetData().inputs = {roughness, choice, tint};
    material->SetLoadingBehavior(5);
    ProceduralTexture* texture = static_cast<ProceduralTexture*>(
        Object::Produce(ProceduralTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetName("Out_diffuse");
    texture->GetOutputDescription().format = 0; // compressed, not raw
    texture->SetSubstanceMaterialPPtr(material->GetInstanceID());
    material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
    const int32_t textureID = texture->GetInstanceID();

    EXPECT_EQ(
        CallOn("LightingExtrasProbe", "Procedural", {Scripting::ScriptingWrapperFor(material)}),
        "3:Roughness,True,100,7,a/b,4|75,0,False,True|1,1,-1|50,25|True,False|4|False,True,1|True,7,True|"
        "10,75|1,True,True,True,1,0|System.NullReferenceException:");
    EXPECT_EQ(CountLogged(
                  "Substance Probe should be set to RAW in order to use GetPixels32 on its texture outputs."),
              1);
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForAll();
    // The probe destroyed the texture to show the null-object exception.
    EXPECT_EQ(Object::IDToPointer(textureID), nullptr);
    Object::DestroySingleObject(material);
}
} // namespace

namespace
{
// A 640 x 480 screen for the GUI tests (the batch-mode player has no window).
class FixedScreen : public ScreenManager
{
public:
    bool SetResolutionImmediate(int, int, bool, int) override { return true; }
    int GetWidth() override { return 640; }
    int GetHeight() override { return 480; }
};

class GUIScriptApiTest : public EngineScriptApiTest
{
protected:
    void SetUp() override
    {
        EngineScriptApiTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // An earlier test of the process may have put the class table's bare records in first,
        // which the engine's registration of the GUI classes keeps.
        classtest::FillFactories<GUILayer, GUITexture>();
        m_Saved = GetScreenManagerPtr();
        SetScreenManager(&m_Screen);
    }
    void TearDown() override
    {
        if (m_Started)
            SetScreenManager(m_Saved);
        EngineScriptApiTest::TearDown();
    }
    FixedScreen m_Screen;
    ScreenManager* m_Saved = nullptr;
};

TEST_F(GUIScriptApiTest, GUIElementsHitTestHalfOpenRectanglesAndTexturesCopyTheirBorders)
{
    EXPECT_EQ(CallOn("GUIElementProbe", "Elements"),
              "True,True,True|True,False,True,False|True,True,True,True,True|0,0,7,0|"
              "System.NullReferenceException:GetRef|System.NullReferenceException:");
}

TEST_F(GUIScriptApiTest, GUILayersAnswerTheTopmostElementInsideTheirViewportAfterARender)
{
    // Before any render nothing is registered; a disabled element stays until the next render.
    EXPECT_EQ(CallOn("GUIElementProbe", "Layer"), "True|True,True|True,True|True,True");
}
} // namespace

namespace
{
// A server that accepts connections into its backlog and never answers: a download from it
// stays incomplete.
TEST_F(EngineScriptApiTest, BytesOfAnIncompleteDownloadAreEmptyWithTheNotCompletedMessage)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/never";
    EXPECT_EQ(CallOn("WWWPendingProbe", "ReadEarly", {scripting_string_new(url)}), "False,True,0");
    EXPECT_EQ(
        CountLogged("You are trying to load data from a www stream which has not completed the download "
                    "yet.\nYou need to yield the download or wait until isDone returns true."),
        1);
    close(listener);
}
} // namespace
