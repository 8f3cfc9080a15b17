#include "Tools/SampleGameBuilder/SampleGameBuilder.h"
#include "Tools/SampleGameBuilder/SampleGameWriting.h"
#include "Tools/SampleGameBuilder/SampleRuntimeFiles.h"

#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Network/MasterServer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/ZelvaAdsSettings.h"
#include "Runtime/Network/CloudWebServicesManager.h"
#include "Runtime/Network/ZelvaAnalyticsManager.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Install/PlayerWiring.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Tools/SampleGameBuilder/PrimitiveMeshes.h"
#include "Tools/SampleGameBuilder/BuiltinResources.h"
#include "Tools/SampleGameBuilder/ShowcaseScene.h"
#include "Tools/SampleGameBuilder/SplashResources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

const char* const kSampleGameObjectNames[] = {"Sample World",  "Sample Player", "Sample Light",
                                              "Sample Camera", "Sample Sun",    "Sample Quad"};
const int kSampleGameObjectCount = 6;
const float kSampleQuadDistance = 5.0f;
const float kSampleQuadHalfSize = 1.0f;
const float kSampleQuadColor[3] = {0.8f, 0.4f, 0.6f};
const float kSampleTintedSunColor[3] = {1.0f, 0.6f, 0.3f};
const float kSampleTintedSunIntensity = 0.75f;
const float kSampleShadowCubePosition[3] = {0.0f, 0.35f, 4.6f};
const float kSampleShadowCubeHalfSize = 0.2f;
const int kSampleBatchCubeCount = 8;
const int kSampleBatchCubeLayer = 12;
const float kSampleBatchCubeHalfSize = 0.08f;
const float kSampleSkyFaceColors[6][3] = {{0.9f, 0.2f, 0.1f}, {0.1f, 0.9f, 0.2f}, {0.2f, 0.1f, 0.9f},
                                          {0.9f, 0.9f, 0.1f}, {0.1f, 0.9f, 0.9f}, {0.9f, 0.1f, 0.9f}};
const float kSampleSunAngle = 60.0f;
const float kSampleFeatureLine[3] = {-2.2f, 1.3f, -0.9f};
const float kSampleFeatureScreen[2] = {1.6f, 1.1f};
const float kSampleFeatureParticles[2] = {1.6f, -1.1f};
const float kSampleFeatureSprite[2] = {-1.6f, -1.1f};
const float kSampleFeatureTrailY = -1.5f;
const char* const kSampleGameAssemblyName = "Assembly-CSharp.dll";
const char* const kSampleScriptClassName = "SamplePlayer";
const char* const kSampleFloorName = "Sample Floor";
const char* const kSampleFallingBoxName = "Sample Falling Box";
// The 3D floor and falling box, the 2D ground and box, the 2D edge and polygon.
const int kSamplePhysicsObjectCount = 6;
// the fountain and sparks; the scripted ones; the legacy sparks and burst
const int kSampleParticleObjectCount = 3 + 3 + 2;
const int kSampleLightmapObjectCount = 1;
const int kSampleLODObjectCount = 2;
const int kSampleTerrainObjectCount = 1;
const float kSampleSkinnedQuadPosition[3] = {-1.6f, 1.35f, kSampleQuadDistance - 1.0f};
const float kSampleSkinnedQuadHalfSize = 0.4f;
const float kSampleSkinnedQuadBoneShift = 0.8f;

const char* const kSampleReadmePath = "sampletexts/readme";

const char* const kSampleReadmeText = "The sample game's resources say hello.";
const int kSampleApplicationObjectCount = 1;

namespace samplebuilder
{
namespace
{
void RegisterSampleClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterEngineClasses();
    MonoManager::RegisterClass();
    AudioManager::RegisterClass();
    AudioListener::RegisterClass();
    AudioSource::RegisterClass();
    AudioClip::RegisterClass();
    AudioMixer::RegisterClass();
    AudioMixerGroup::RegisterClass();
    AudioMixerSnapshot::RegisterClass();
    TextAsset::RegisterClass();
    MonoScript::RegisterClass();
    Behaviour::RegisterClass();
    MonoBehaviour::RegisterClass();
    Zelva::GameObject::RegisterClass();
    Zelva::Component::RegisterClass();
    Transform::RegisterClass();
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    AnimationClip::RegisterClass();
    Animation::RegisterClass();
    AnimatorController::RegisterClass();
    AnimatorOverrideController::RegisterClass();
    RegisterAnimatorClass();
    if (Object::ClassIDToRTTI(Avatar::GetClassIDStatic()) == nullptr)
        Avatar::RegisterClass();
    Object::InitializeAllClasses();
}

// The sample's lit shader as ShaderLab text: a "ForwardBase" pass with the null and core
// sub-programs, its colour property defaulting to the quad's colour.
// The lit shader with a vertex pass: the quad coloured by the first vertex light's colour
// times N.L, the normal and the light's direction both in view space.
std::string SampleVertexLitShaderSource()
{
    static const char program[] =
        "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
        "uniform mat4 zelva_MatrixV;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 viewNormal;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
        "viewNormal = mat3(zelva_MatrixV) * (mat3(_Object2World) * in_NORMAL0); }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 zelva_LightColor0;\n"
        "uniform vec4 zelva_LightPosition0;\nin vec3 viewNormal;\nout vec4 colour;\n"
        "void main() { float lit = max(0.0, dot(normalize(viewNormal), zelva_LightPosition0.xyz));\n"
        "colour = vec4(_Color.rgb * zelva_LightColor0.rgb * lit, 1.0); }\n#endif\n";
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleQuadColor[0],
                  kSampleQuadColor[1], kSampleQuadColor[2]);
    return std::string("Shader \"Sample/Lit\" {\n") + properties + " SubShader {\n" +
           SampleShaderPass("Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", kSampleLitShaderProgram) +
           SampleShaderPass("Tags { \"LightMode\" = \"Vertex\" } Cull Off", program) + " }\n}\n";
}

std::string SampleLitShaderSource()
{
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleQuadColor[0],
                  kSampleQuadColor[1], kSampleQuadColor[2]);
    return SampleBuiltinShaderSource("Sample/Lit", properties,
                                     "Tags { \"LightMode\" = \"ForwardBase\" } Cull Off",
                                     kSampleLitShaderProgram);
}

// Rewrites a mesh's stored channel table of eight records into one of seven (the last record
// dropped), a table length the player refuses with "Unknown shader channel count". The table
// is found as the count 8 followed by the mesh's own eight records; false when it is not
// there.
bool StoreSevenChannelRecords(const Mesh& mesh, std::vector<uint8_t>& bytes)
{
    const VertexData& vertices = mesh.GetVertexData();
    std::vector<uint8_t> table = {8, 0, 0, 0};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = vertices.GetChannel(channel);
        table.insert(table.end(), {info.stream, info.offset, info.format, info.dimension});
    }
    auto found = std::search(bytes.begin(), bytes.end(), table.begin(), table.end());
    if (found == bytes.end())
        return false;
    *found = 7;
    const auto lastRecord = found + static_cast<std::ptrdiff_t>(table.size()) - 4;
    bytes.erase(lastRecord, lastRecord + 4);
    return true;
}

// Rewrites the item count of a compressed mesh's stored positions (found as the count, range
// and start the compressor gives the mesh at its level); false when they are not there.
bool StoreCompressedPositionCount(const Mesh& mesh, uint32_t count, std::vector<uint8_t>& bytes)
{
    CompressedMesh record;
    CompressMesh(mesh, record, GetMeshCompressionBits(mesh.GetMeshCompression()));
    uint8_t pattern[12];
    std::memcpy(pattern, &record.m_Vertices.m_NumItems, 4);
    std::memcpy(pattern + 4, &record.m_Vertices.m_Range, 4);
    std::memcpy(pattern + 8, &record.m_Vertices.m_Start, 4);
    auto found = std::search(bytes.begin(), bytes.end(), pattern, pattern + 12);
    if (found == bytes.end())
        return false;
    std::memcpy(&*found, &count, 4);
    return true;
}

// Starts the managed runtime from the data folder being written and loads its assemblies
// through the scripting manager that goes into "mainData".
bool StartScripting(const fs::path& folder, MonoManager& scripting, std::string& error)
{
    const PlayerMonoPaths mono = MakePlayerMonoPaths(folder.string());
    if (!LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath))
    {
        error = "cannot start the managed runtime from " + folder.string();
        return false;
    }
    SetMonoManagerDataFolder(folder.string());
    if (scripting.ReloadAssembly() != MonoManager::kAssembliesLoaded)
    {
        error = "cannot load the game's assemblies from " + (folder / "Managed").string();
        return false;
    }
    return true;
}

// Gives the behaviour its managed instance and the script's chosen field values; the two game
// objects, one stored before the behaviour and one after it, are the values of its
// references to game objects. A game assembly of a developer's own has no such method: `filled`
// turns false and the instance keeps its defaults, which is no error. One without the class at
// all (`classMissing`) is: its game would run without its entry script.
bool ApplyChosenValues(MonoBehaviour& behaviour, MonoScript& script, Zelva::GameObject& before,
                       Zelva::GameObject& after, bool& filled, bool& classMissing, std::string& error)
{
    filled = false;
    classMissing = false;
    // The script binds its class when it is awoken, as after a load.
    script.AwakeFromLoad(kDidLoadFromDisk);
    if (script.GetClass() == nullptr)
    {
        classMissing = true;
        error = std::string("the game assembly has no class ") + kSampleScriptClassName +
                ", the game's entry that the scenes run on \"Sample Player\" (public class " +
                kSampleScriptClassName + " : MonoBehaviour); the data folder is left unfinished";
        return false;
    }
    behaviour.SetScript(PPtr<MonoScript>(&script));
    MonoObject* instance = behaviour.GetInstance();
    ScriptingMethodMono method =
        instance != nullptr
            ? scripting_class_get_method_from_name(behaviour.GetClass(), "ApplyChosenValues", 2)
            : ScriptingMethodMono();
    if (method.IsEmpty())
        return true;
    void* arguments[2] = {Scripting::ScriptingWrapperFor(&before), Scripting::ScriptingWrapperFor(&after)};
    MonoObject* exception = nullptr;
    scripting_method_invoke(method.method, instance, arguments, &exception);
    if (exception != nullptr)
    {
        error = "ApplyChosenValues raised an exception";
        return false;
    }
    filled = true;
    return true;
}

// The script component "SampleLaterScript" on "Sample Light", with its managed instance, and
// the behaviour's references to it and to the light, both stored after the behaviour: its
// script's "UseLaterComponents" gets them on the instance ApplyChosenValues filled. Answers
// the later script's asset, which the caller stores after the scene's objects, so that the
// later component's script is not loaded either while the behaviour is read.
MonoScript* AddLaterComponents(MonoManager& scripting, MonoBehaviour& behaviour, Zelva::GameObject& holder,
                               Light& light, std::string& error)
{
    MonoScript* asset = Make<MonoScript>();
    asset->SetName("SampleLaterScript");
    asset->Init("", "SampleLaterScript", "", kSampleGameAssemblyName, false);
    scripting.GetMonoScriptManager().RegisterRuntimeScript(*asset);
    asset->AwakeFromLoad(kDidLoadFromDisk);
    MonoBehaviour* later = Make<MonoBehaviour>();
    later->SetScript(PPtr<MonoScript>(asset));
    holder.AddComponentInternal(later);
    ScriptingMethodMono method =
        behaviour.GetInstance() != nullptr && later->GetInstance() != nullptr
            ? scripting_class_get_method_from_name(behaviour.GetClass(), "UseLaterComponents", 2)
            : ScriptingMethodMono();
    if (method.IsEmpty())
    {
        error = std::string("the script class ") + kSampleScriptClassName + " has no UseLaterComponents";
        return nullptr;
    }
    void* arguments[2] = {later->GetInstance(), Scripting::ScriptingWrapperFor(&light)};
    MonoObject* exception = nullptr;
    scripting_method_invoke(method.method, behaviour.GetInstance(), arguments, &exception);
    if (exception != nullptr)
    {
        error = "UseLaterComponents raised an exception";
        return nullptr;
    }
    return asset;
}

// "Sample Application Report": a script that reports the command line, the data folders and
// the text asset "Sample Readme", stored in the resources table under "sampletexts/readme".
void AddSampleApplicationReport(FileBuilder& file, MonoManager& scripting)
{
    TextAsset* readme = Make<TextAsset>();
    readme->SetName("Sample Readme");
    readme->SetScript(kSampleReadmeText);
    file.Add(readme);
    for (auto& [object, localID] : file.objects)
        if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(object))
            resources->GetContainer().emplace(kSampleReadmePath, PPtr<Object>(readme));
    AddSampleScriptObject(file, scripting, "Sample Application Report", "SampleApplicationReport");
}

// The first scene's objects that the other scenes build on: its game objects (in the order
// kSampleGameObjectNames names them), the script asset and behaviour of "Sample Player", the
// camera, the two lights and the quad with its mesh, shader, material and renderer.
struct SampleFirstScene
{
    std::vector<Zelva::GameObject*> gameObjects;
    MonoScript* script = nullptr;
    MonoBehaviour* behaviour = nullptr;
    // The later script's asset, stored after the scene's objects (see AddLaterComponents).
    MonoScript* laterScript = nullptr;
    // Whether the game assembly is the sample's own: only then do its scripts take chosen values.
    bool sampleScripts = false;
    Camera* camera = nullptr;
    Light* light = nullptr;
    Light* sun = nullptr;
    Mesh* quad = nullptr;
    Shader* litShader = nullptr;
    Zelva::Material* litMaterial = nullptr;
    MeshRenderer* quadRenderer = nullptr;
};

// What the scenes of "mainData" are made with: the options, the folder being written, the file,
// its scripting manager and shader map, the built-in set and the first scene.
struct SampleSceneWriting
{
    const SampleGameOptions& options;
    const fs::path& folder;
    FileBuilder& mainData;
    MonoManager& scripting;
    ScriptMapper& shaderMap;
    const BuiltinResourceSet& builtinSet;
    SampleFirstScene& scene;
};

// The player settings and the global managers every data folder stores before its scene, as a
// new project has them, with the options' company, product, splash, instance, skinning, tags
// and layers.
void AddSamplePlayerSettings(FileBuilder& mainData, const SampleGameOptions& options)
{
    PlayerSettings* player = Make<PlayerSettings>();
    player->companyName = options.companyName;
    player->productName = options.productName;
    player->m_ShowZelvaSplashScreen = options.showSplashScreen;
    player->defaultScreenWidth = 640;
    player->defaultScreenHeight = 480;
    player->defaultIsFullScreen = false;
    player->runInBackground = true;
    player->usePlayerLog = true;
    player->forceSingleInstance = options.forceSingleInstance;
    player->gpuSkinning = options.gpuSkinning;
    player->m_ActiveColorSpace = options.linearColorSpace ? 1 : 0;
    player->displayResolutionDialog = 0;
    mainData.Add(player);
    mainData.Add(Make<InputManager>());
    // The built-in tags and layers and the single "Default" sorting layer.
    TagManager* tags = Make<TagManager>();
    AddGameTagsAndLayers(options, *tags);
    mainData.Add(tags);
    mainData.Add(Make<TimeManager>());
    // The audio settings: 44100 Hz output, the rest as a new project has them.
    AudioManager* audio = Make<AudioManager>();
    audio->SetSampleRate(44100);
    audio->SetDisableAudio(options.disableAudio);
    mainData.Add(audio);
    mainData.Add(Make<DelayedCallManager>());
    // The legacy networking layer's manager and master-server client, as a new project has them.
    mainData.Add(Make<NetworkManager>());
    mainData.Add(Make<MasterServerInterface>());
    // The ads and analytics settings, as a new project has them (their modules register the
    // classes in the player; here they may not be registered yet).
    if (Object::ClassIDToRTTI(ZelvaAdsSettings::GetClassIDStatic()) == nullptr)
        RegisterZelvaAdsSettingsClass();
    if (Object::ClassIDToRTTI(ZelvaAnalyticsManager::GetClassIDStatic()) == nullptr)
        RegisterZelvaAnalyticsManagerClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(ZelvaAdsSettings::GetClassIDStatic());
        record != nullptr && record->factory == nullptr)
        record->factory = &ZelvaAdsSettings::PRODUCE;
    if (Object::RTTI* record = Object::ClassIDToRTTI(ZelvaAnalyticsManager::GetClassIDStatic());
        record != nullptr && record->factory == nullptr)
        record->factory = &ZelvaAnalyticsManager::PRODUCE;
    // The cloud web services' manager stores nothing of its own; its entry makes the player
    // create it.
    if (Object::ClassIDToRTTI(CloudWebServicesManager::GetClassIDStatic()) == nullptr)
        RegisterCloudWebServicesManagerClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(CloudWebServicesManager::GetClassIDStatic());
        record != nullptr && record->factory == nullptr)
        record->factory = &CloudWebServicesManager::PRODUCE;
    mainData.Add(Make<ZelvaAdsSettings>());
    mainData.Add(Make<CloudWebServicesManager>());
    mainData.Add(Make<ZelvaAnalyticsManager>());
    BuildSettings* build = Make<BuildSettings>();
    build->scenes = {"Assets/Scenes/Sample.scene"};
    build->scenes.push_back("Assets/Scenes/SampleSecond.scene");
    mainData.Add(build);
}

// The quality levels as the scenes chosen need them, then the graphics settings with the
// deferred paths' shaders.
void AddSampleGraphicsSettings(FileBuilder& mainData, const SampleGameOptions& options)
{
    QualitySettings* quality = Make<QualitySettings>();
    // The shadow scene is a few metres across: a shadow distance to match keeps the sun's
    // map on it rather than spread over the default 150 m.
    if (options.shadowScene)
        for (QualitySetting& level : quality->m_QualitySettings)
            level.shadowDistance = 10.0f;
    // The showcase is some twenty metres deep.
    if (options.showcaseScene)
        for (QualitySetting& level : quality->m_QualitySettings)
            level.shadowDistance = 25.0f;
    if (options.shadowCascades > 0)
        for (QualitySetting& level : quality->m_QualitySettings)
            level.shadowCascades = options.shadowCascades;
    if (options.noAntiAliasing)
        for (QualitySetting& level : quality->m_QualitySettings)
            level.antiAliasing = 0;
    if (options.pixelLightsScene > 0)
        for (QualitySetting& level : quality->m_QualitySettings)
            level.pixelLightCount = std::max(level.pixelLightCount, kSampleMaxPixelLights);
    mainData.Add(quality);
    GraphicsSettings* graphicsSettings = Make<GraphicsSettings>();
    // Every data folder gets the deferred shading path's light and reflection shaders: without
    // them a camera a game switches to that path draws nothing opaque, while with them the
    // built-in lit shaders (which have no deferred passes) are drawn and lit by the forward loop
    // as on a forward camera.
    {
        Shader* deferred = Make<Shader>();
        deferred->SetName("Hidden/Sample-DeferredShading");
        deferred->AssignScript(SampleDeferredShadingShaderSource());
        mainData.Add(deferred);
        graphicsSettings->m_Deferred.m_Shader = deferred;
        AddSampleDeferredReflectionsShader(mainData, *graphicsSettings);
    }
    if (options.legacyDeferredScene)
        AddSampleLegacyDeferredShader(mainData, *graphicsSettings);
    mainData.Add(graphicsSettings);
}

// The scripting manager: the engine assembly and the unused second system slot, then the
// game's script assembly as the first script assembly; with the script's field values the
// managed runtime is started from the folder. Null when it cannot be.
MonoManager* AddSampleScripting(FileBuilder& mainData, const SampleGameOptions& options,
                                const fs::path& folder, std::string& error)
{
    MonoManager* scripting = Make<MonoManager>();
    scripting->GetAssemblyNames() = {"ZelvaEngine.dll", "", kSampleGameAssemblyName};
    if (options.scriptFieldValues && !StartScripting(folder, *scripting, error))
        return nullptr;
    mainData.Add(scripting);
    return scripting;
}

// The built-in resource set (written after the scenes): the splash screen's resources, the
// deferred passes' volume meshes and the primitives, made first, take their rows of its table.
bool MakeSampleBuiltinSet(const SampleGameOptions& options, BuiltinResourceSet& builtinSet,
                          std::string& error)
{
    std::vector<std::string> leaveOut;
    if (options.effectsSceneMissingResources)
        leaveOut = {"Hidden/Internal-Halo", "Hidden/Internal-Flare"};
    std::vector<std::pair<Object*, int64_t>> premade;
    MakeSplashResources(premade);
    MakeBuiltinVolumeMeshes(premade);
    MakeBuiltinPrimitiveMeshes(premade);
    if (!MakeBuiltinResourceSet(builtinSet, leaveOut, premade, options.scriptFieldValues, error))
        return false;
    for (const auto& [object, localID] : premade)
    {
        error = "the built-in object at local ID " + std::to_string(localID) + " has no row of the table";
        return false;
    }
    return true;
}

// The shader map, which names every built-in shader found by name, in whichever of the two
// built-in files it lies, after the references to the built-in objects.
ScriptMapper* AddSampleShaderMap(FileBuilder& mainData, const BuiltinResourceSet& builtinSet)
{
    ScriptMapper* shaderMap = Make<ScriptMapper>();
    ReferBuiltinResources(mainData, builtinSet);
    for (const auto& [name, shader] : builtinSet.mapped)
        shaderMap->AddBuiltinShader(name, PPtr<Shader>(shader));
    mainData.Add(shaderMap);
    return shaderMap;
}

// The built-in shader of that name, or null.
Shader* FindBuiltinShader(const BuiltinResourceSet& builtinSet, const char* wanted)
{
    Shader* found = nullptr;
    for (const auto& [name, shader] : builtinSet.mapped)
        if (name == wanted)
            found = shader;
    return found;
}

// The first scene's game objects: a root with its children, each with its transform.
void MakeSampleSceneObjects(SampleFirstScene& scene)
{
    Transform* root = nullptr;
    for (int i = 0; i < kSampleGameObjectCount; ++i)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(kSampleGameObjectNames[i]);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        if (root == nullptr)
            root = transform;
        else
            transform->SetParent(root, Transform::kKeepLocalValues);
        scene.gameObjects.push_back(go);
    }
}

// The game's script asset, listed in the scripting manager's script set, and its behaviour on
// "Sample Player". `wrongInput` as BuildSampleGame sets it.
bool AddSamplePlayerBehaviour(const SampleGameOptions& options, MonoManager& scripting,
                              SampleFirstScene& scene, std::string& error, bool* wrongInput)
{
    MonoScript* script = scene.script = Make<MonoScript>();
    script->SetName(kSampleScriptClassName);
    script->Init("", kSampleScriptClassName, "", kSampleGameAssemblyName, false);
    scripting.GetMonoScriptManager().RegisterRuntimeScript(*script);
    MonoBehaviour* behaviour = scene.behaviour = Make<MonoBehaviour>();
    // With the managed runtime the behaviour's script data is written through the engine's
    // writer from an instance holding the chosen values; without it only the reference.
    scene.sampleScripts = options.scriptFieldValues;
    if (options.scriptFieldValues)
    {
        bool classMissing = false;
        if (!ApplyChosenValues(*behaviour, *script, *scene.gameObjects[0], *scene.gameObjects[2],
                               scene.sampleScripts, classMissing, error))
        {
            if (wrongInput != nullptr)
                *wrongInput = classMissing;
            return false;
        }
        if (!scene.sampleScripts)
            std::printf(
                "zelva_sample_builder: the game assembly's %s is not the sample's (no ApplyChosenValues); "
                "its script fields keep their defaults\n",
                kSampleScriptClassName);
    }
    else
        behaviour->SetScriptReference(script->GetInstanceID());
    scene.gameObjects[1]->AddComponentInternal(behaviour);
    return true;
}

// The scene's camera on "Sample Camera", the spot light on "Sample Light" with its later script
// component, and the sun on "Sample Sun".
bool AddSampleCameraAndLights(FileBuilder& mainData, const SampleGameOptions& options, MonoManager& scripting,
                              SampleFirstScene& scene, std::string& error)
{
    std::vector<Zelva::GameObject*>& gameObjects = scene.gameObjects;
    Camera* camera = scene.camera = Make<Camera>();
    ApplySampleCameraSettings(*camera);
    if (options.deferredScene)
        camera->SetRenderingPath(kRenderPathDeferred);
    else if (options.legacyDeferredScene)
        camera->SetRenderingPath(kRenderPathPrePass);
    else if (options.vertexLitScene)
        camera->SetRenderingPath(kRenderPathVertex);
    gameObjects[3]->AddComponentInternal(camera);
    // Tagged "MainCamera", so scripts find it as Camera.main.
    gameObjects[3]->SetTag(TagManager::kMainCamera);
    // "Sample Light" carries a spot light. With the damaged objects its cookie is 128 x 64:
    // spot cookies must be square, so the player drops it with an error when the scene loads.
    Light* light = scene.light = Make<Light>();
    if (options.damagedObjects)
    {
        Texture2D* cookie = Make<Texture2D>();
        cookie->SetName("Sample Wide Cookie");
        cookie->InitTexture(128, 64, kTexFormatRGBA32, 0, 1, -1, 0);
        mainData.Add(cookie);
        // A directional light keeps a 2D cookie of any shape; the type changes without a check.
        light->SetType(kLightDirectional);
        light->SetCookie(cookie);
    }
    light->SetType(kLightSpot);
    gameObjects[2]->AddComponentInternal(light);
    // Its script component, referred to by the player's behaviour before it in the file.
    if (scene.sampleScripts && (scene.laterScript = AddLaterComponents(
                                    scripting, *scene.behaviour, *gameObjects[2], *light, error)) == nullptr)
        return false;
    // "Sample Sun": a white directional light turned down about x, so that its light falls on
    // the quad at kSampleSunAngle degrees from the quad's normal.
    Light* sun = scene.sun = Make<Light>();
    sun->SetType(kLightDirectional);
    if (options.tintedSun)
    {
        sun->SetColor(ColorRGBAf(kSampleTintedSunColor[0], kSampleTintedSunColor[1], kSampleTintedSunColor[2], 1.0f));
        sun->SetIntensity(kSampleTintedSunIntensity);
    }
    else
    {
        sun->SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        sun->SetIntensity(1.0f);
    }
    gameObjects[4]->AddComponentInternal(sun);
    const float halfAngle = kSampleSunAngle * 0.5f * 3.14159265358979f / 180.0f;
    gameObjects[4]->QueryComponentTransform()->SetLocalRotation(
        Quaternionf(std::sin(halfAngle), 0.0f, 0.0f, std::cos(halfAngle)));
    return true;
}

// "Sample Quad"'s mesh, a quad in front of the camera facing it, and the meshes stored from
// its geometry: compressed, and with the damaged objects with a bad channel table or a bad
// compressed position count.
bool AddSampleQuadMeshes(FileBuilder& mainData, const SampleGameOptions& options, SampleFirstScene& scene,
                         std::string& error)
{
    Mesh* quad = scene.quad = Make<Mesh>();
    quad->SetName("Sample Quad Mesh");
    const float h = kSampleQuadHalfSize;
    const Vector3f quadPositions[4] = {Vector3f(-h, -h, 0.0f), Vector3f(h, -h, 0.0f), Vector3f(h, h, 0.0f),
                                       Vector3f(-h, h, 0.0f)};
    const Vector3f quadNormals[4] = {Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, -1.0f),
                                     Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, -1.0f)};
    const Vector2f quadUV[4] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(1.0f, 1.0f),
                                Vector2f(0.0f, 1.0f)};
    const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    if (!SetMeshTriangles(*quad, quadPositions, quadNormals, quadUV, 4, quadIndices, 6))
    {
        error = "cannot build the sample quad's mesh";
        return false;
    }
    mainData.Add(quad);
    // With the damaged objects, "Sample Odd Mesh", a copy of the quad's geometry stored with
    // seven channel records: the player logs "Unknown shader channel count" when it loads and
    // keeps running.
    if (options.damagedObjects)
    {
        Mesh* oddMesh = Make<Mesh>();
        oddMesh->SetName("Sample Odd Mesh");
        if (!SetMeshTriangles(*oddMesh, quadPositions, quadNormals, quadUV, 4, quadIndices, 6))
        {
            error = "cannot build the sample's odd mesh";
            return false;
        }
        mainData.Add(oddMesh);
        mainData.patches[oddMesh->GetInstanceID()] = [oddMesh](std::vector<uint8_t>& bytes)
        { return StoreSevenChannelRecords(*oddMesh, bytes); };
    }
    // "Sample Compressed Mesh", the quad's geometry stored at compression level 2, which the
    // player decodes; with the damaged objects "Sample Corrupt Compressed Mesh" the same with 7
    // position items (not a whole number of vertices): the player logs "Corrupt compressed mesh"
    // and keeps running.
    for (const char* name : {"Sample Compressed Mesh", "Sample Corrupt Compressed Mesh"})
    {
        const bool corrupt = std::strstr(name, "Corrupt") != nullptr;
        if (corrupt && !options.damagedObjects)
            continue;
        Mesh* compressed = Make<Mesh>();
        compressed->SetName(name);
        if (!SetMeshTriangles(*compressed, quadPositions, quadNormals, quadUV, 4, quadIndices, 6))
        {
            error = std::string("cannot build the sample's mesh ") + name;
            return false;
        }
        compressed->SetMeshCompression(2);
        mainData.Add(compressed);
        if (corrupt)
            mainData.patches[compressed->GetInstanceID()] = [compressed](std::vector<uint8_t>& bytes)
            { return StoreCompressedPositionCount(*compressed, 7, bytes); };
    }
    return true;
}

// The lit shader (with the deferred paths' passes on a deferred camera) and its material, and
// the mesh renderer that draws "Sample Quad" with them.
void AddSampleQuadRenderer(FileBuilder& mainData, const SampleGameOptions& options, SampleFirstScene& scene)
{
    Shader* litShader = scene.litShader = Make<Shader>();
    litShader->SetName("Sample/Lit");
    litShader->AssignScript(options.deferredScene         ? SampleDeferredLitShaderSource()
                            : options.legacyDeferredScene ? SampleLegacyDeferredLitShaderSource()
                            : options.vertexLitScene      ? SampleVertexLitShaderSource()
                                                          : SampleLitShaderSource());
    mainData.Add(litShader);
    Zelva::Material* litMaterial = scene.litMaterial = Make<Zelva::Material>();
    litMaterial->SetName("Sample Lit Material");
    litMaterial->SetShader(litShader);
    mainData.Add(litMaterial);
    Zelva::GameObject& quadObject = *scene.gameObjects[5];
    quadObject.QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, kSampleQuadDistance));
    MeshFilter* quadFilter = Make<MeshFilter>();
    quadObject.AddComponentInternal(quadFilter);
    quadFilter->SetSharedMesh(PPtr<Mesh>(scene.quad));
    MeshRenderer* quadRenderer = scene.quadRenderer = Make<MeshRenderer>();
    quadObject.AddComponentInternal(quadRenderer);
    quadRenderer->SetMaterialCount(1);
    // The renderer names its materials by instance ID.
    PPtr<Material> quadMaterial;
    quadMaterial.SetInstanceID(litMaterial->GetInstanceID());
    quadRenderer->SetMaterial(quadMaterial, 0);
}

// The scenes that change how the first scene is lit and drawn: the sky, the shadows, the spot
// light's floor, the pixel lights and the batched cubes.
bool AddSampleLightingScenes(SampleSceneWriting& writing, std::string& error)
{
    const SampleGameOptions& options = writing.options;
    SampleFirstScene& scene = writing.scene;
    if (options.skyScene)
        AddSampleSky(writing.mainData, *scene.gameObjects[3], *scene.camera, *scene.quadRenderer);
    if (options.shadowScene &&
        !AddSampleShadowScene(writing.mainData, *scene.sun, *scene.quadRenderer, error))
        return false;
    if (!options.spotLightScene.empty())
    {
        Shader* diffuse = FindBuiltinShader(writing.builtinSet, "Legacy Shaders/Diffuse");
        if (diffuse == nullptr)
        {
            error = "the built-in set has no \"Legacy Shaders/Diffuse\" for the spot-light floor";
            return false;
        }
        // On a deferred path the floor takes the sample's lit shader, whose geometry-buffer pass
        // the deferred light pass lights.
        if (options.deferredScene || options.legacyDeferredScene)
            diffuse = scene.litShader;
        if (!AddSampleSpotLightScene(writing.mainData, options.spotLightScene, *scene.light,
                                     *scene.gameObjects[2]->QueryComponentTransform(), *scene.sun,
                                     *scene.quadRenderer, *diffuse, error))
            return false;
    }
    if (options.pixelLightsScene > 0)
    {
        Shader* diffuse = FindBuiltinShader(writing.builtinSet, "Legacy Shaders/Diffuse");
        if (diffuse == nullptr)
        {
            error = "the built-in set has no \"Legacy Shaders/Diffuse\" for the pixel-lights cubes";
            return false;
        }
        if (!AddSamplePixelLightsScene(writing.mainData, options.pixelLightsScene, options.pixelLights,
                                       *scene.light, *scene.quadRenderer, *diffuse, error))
            return false;
    }
    if (options.batchingScene &&
        !AddSampleBatchingCubes(writing.mainData, *scene.litMaterial, *scene.light, error))
        return false;
    return true;
}

// Stores the first scene: the script asset first, so it is loaded when its behaviour is made,
// then each game object with its components, then the later script's asset.
void StoreSampleFirstScene(FileBuilder& mainData, const SampleFirstScene& scene)
{
    mainData.Add(scene.script);
    for (Zelva::GameObject* go : scene.gameObjects)
    {
        // Active, so the scene's components are awoken and run when it loads. Set only now:
        // components added to an active game object join the running managers, and the
        // script's own code would run here in the builder.
        go->SetActiveBitInternal(true);
        mainData.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            mainData.Add(go->GetComponentPtrAtIndex(i));
    }
    if (scene.laterScript != nullptr)
        mainData.Add(scene.laterScript);
}

// The scenes after the first scene, in five groups by kind. Each group keeps its place: the
// scenes are stored in this order, and the local IDs of everything after a scene follow from
// it, so the same options write the same bytes. On a failure "mainData" is destroyed where a
// scene may have left it half made.

// The 3D and 2D physics: the sample's bodies, the 2D settings, the joints, the lone constant
// force, the movers and the cloth. The plain scene (no sample roots) has the settings alone.
bool AddSamplePhysicsScenes(SampleSceneWriting& writing, std::string& error)
{
    const SampleGameOptions& options = writing.options;
    const bool sampleRoots = !options.plainScene;
    if (sampleRoots)
        AddSamplePhysicsScene(writing.mainData, writing.scripting);
    writing.mainData.Add(Make<Physics2DSettings>());
    if (sampleRoots)
        AddSample2DPhysicsScene(writing.mainData, writing.scripting);
    if (options.joints2DScene)
        AddSample2DJointsScene(writing.mainData, writing.scripting);
    if (options.constantForceWithoutBody)
        AddSampleConstantForce(writing.mainData);
    if (options.moversScene)
        AddSampleMoversScene(writing.mainData, writing.scripting);
    if (options.clothScene &&
        !AddSampleClothScene(writing.mainData, writing.scripting, writing.scene.litMaterial, error))
    {
        writing.mainData.DestroyAll();
        return false;
    }
    return true;
}

// The audio: the 3D source and the ducking mixer, whose clips are written into the folder.
bool AddSampleAudioScenes(SampleSceneWriting& writing, std::string& error)
{
    if (writing.options.audioScene && !AddSampleAudioScene(writing.mainData, writing.folder, error))
    {
        writing.mainData.DestroyAll();
        return false;
    }
    if (writing.options.mixerScene && !AddSampleMixerScene(writing.mainData, writing.folder, error))
    {
        writing.mainData.DestroyAll();
        return false;
    }
    return true;
}

// The sample's standing world: the skinned quad, the particles, the navigation mesh, the scene
// settings, the procedural material, the lightmaps, the application report, the animation clips
// and controller, the movie (and the media the script downloads), the LOD groups and the terrain.
bool AddSampleWorldScenes(SampleSceneWriting& writing, std::string& error)
{
    const SampleGameOptions& options = writing.options;
    FileBuilder& mainData = writing.mainData;
    MonoManager& scripting = writing.scripting;
    const bool sampleRoots = !options.plainScene;
    if (options.skinnedQuad &&
        !AddSampleSkinnedQuad(mainData, writing.scene.litMaterial, options.skinnedQuadBoneIndex, error))
        return false;
    if (sampleRoots)
    {
        AddSampleParticleScene(mainData);
        AddSampleScriptedParticles(mainData, scripting);
        AddSampleLegacyParticles(mainData, scripting);
    }
    AddSampleNavigation(mainData, options.navMeshFault, options.navMeshAgent, options.navMeshObstacle,
                        options.crowdNavMesh, scripting);
    AddSampleOcclusionSettings(mainData, options.damagedObjects);
    if (options.proceduralMaterial)
        AddSampleProceduralMaterial(mainData, *writing.scene.quadRenderer);
    if (sampleRoots)
    {
        AddSampleLightmapScene(mainData, scripting, options.damagedObjects);
        AddSampleApplicationReport(mainData, scripting);
        AddSampleAnimationClips(mainData, scripting);
        AddSampleAnimatorController(mainData);
    }
    if (options.movieScene && !AddSampleMovieScene(mainData, scripting, error))
    {
        mainData.DestroyAll();
        return false;
    }
    if (!options.downloadMediaFolder.empty() && !WriteSampleDownloadMedia(options.downloadMediaFolder, error))
    {
        mainData.DestroyAll();
        return false;
    }
    if (sampleRoots)
    {
        AddSampleLODGroups(mainData, *writing.scene.quadRenderer, options.damagedObjects);
        if (!AddSampleTerrain(mainData, scripting, writing.scene.sampleScripts, error))
        {
            mainData.DestroyAll();
            return false;
        }
    }
    return true;
}

// The damaged objects' marker, the terrain pictures, the primitives and the interface scenes:
// the text mesh, the legacy GUI, the GUI texture and text, the OnGUI reports, the drawing
// features and the canvases.
bool AddSampleInterfaceScenes(SampleSceneWriting& writing, std::string& error)
{
    const SampleGameOptions& options = writing.options;
    FileBuilder& mainData = writing.mainData;
    MonoManager& scripting = writing.scripting;
    // The sample's scripts make the calls the engine refuses only when they find this object.
    if (options.damagedObjects)
        AddSampleMarkerObject(mainData, "Sample Damaged Objects");
    if (options.terrainPicture)
        AddSampleTerrainPicture(mainData, writing.shaderMap);
    if (options.splatTerrain)
        AddSampleSplatTerrain(mainData, scripting);
    if (options.primitiveScene)
        AddSamplePrimitiveScene(mainData, scripting);
    if (options.textScene)
        AddSampleTextScene(mainData, scripting, *writing.scene.quadRenderer);
    if (options.legacyGUIScene)
        AddSampleLegacyGUIScene(mainData, scripting);
    if (options.guiTextScene)
        AddSampleGUITextScene(mainData, scripting, *writing.scene.camera, *writing.scene.quadRenderer);
    if (options.guiScene && !AddSampleGUIScene(mainData, scripting, error))
    {
        mainData.DestroyAll();
        return false;
    }
    if (options.featuresScene)
        AddSampleFeaturesScene(mainData, *writing.scene.quad, scripting);
    if (options.canvasScene)
        AddSampleCanvasScene(mainData, scripting, *writing.scene.camera, *writing.scene.quadRenderer);
    return true;
}

// The scenes run by a script of their own: the showcase, the built-in check, the animation
// scenes and the effects.
void AddSampleScriptedScenes(SampleSceneWriting& writing)
{
    const SampleGameOptions& options = writing.options;
    FileBuilder& mainData = writing.mainData;
    MonoManager& scripting = writing.scripting;
    if (options.showcaseScene)
    {
        ConfigureSampleShowcase(*writing.scene.sun, *writing.scene.light, *writing.scene.quadRenderer);
        AddSampleScriptObject(mainData, scripting, "Sample Showcase", "SampleShowcase");
    }
    if (options.builtinCheckScene)
        AddSampleScriptObject(mainData, scripting, "Sample Builtin Check", "SampleBuiltinCheck");
    if (options.avatarScene)
        AddSampleAvatarScene(mainData, scripting);
    if (options.directorAnimationScene)
        AddSampleScriptObject(mainData, scripting, "Sample Director Animation", "SampleDirectorAnimation");
    if (options.animatorScene)
        AddSampleAnimatorScene(mainData, scripting);
    if (options.animationApi)
        AddSampleAnimationApiScene(mainData, scripting);
    if (options.animatorApi)
        AddSampleAnimatorApiScene(mainData, scripting);
    if (options.humanoidScene)
        AddSampleHumanoidScene(mainData, scripting);
    if (options.optimizedAnimatorScene)
        AddSampleOptimizedAnimatorScene(mainData, scripting);
    if (options.peerAnimatorScene)
        AddPeerAnimatorScene(mainData);
    if (options.animatorSampling)
        AddSampleAnimatorSamplingScene(mainData, scripting);
    if (options.effectsScene)
        AddSampleEffectsScene(mainData, *writing.scene.gameObjects[3], scripting,
                              options.effectsSceneMissingResources);
}

// Writes "mainData", then the built-in resource files into `builtin` and `extra`, while the
// scripting manager of the main data still lives: the game skin's fields are written through
// it. "mainData"'s objects are destroyed; the built-in objects live on in `builtin` and
// `extra` until the last file that may refer to them is written.
bool WriteSampleMainAndBuiltinFiles(const fs::path& folder, FileBuilder& mainData,
                                    const BuiltinResourceSet& builtinSet, FileBuilder& builtin,
                                    FileBuilder& extra, std::string& error)
{
    const bool mainWritten = mainData.Write((folder / "mainData").string());
    for (const auto& [object, localID] : builtinSet.defaultResources)
        builtin.AddAt(object, localID);
    for (Object* object : builtinSet.extra)
        extra.Add(object);
    const fs::path builtinPath = folder / "Resources" / "zelva default resources";
    const fs::path extraPath = folder / "Resources" / "zelva_builtin_extra";
    std::error_code code;
    fs::create_directories(builtinPath.parent_path(), code);
    const bool builtinWritten = mainWritten && builtin.Write(builtinPath.string());
    const bool extraWritten = mainWritten && extra.Write(extraPath.string());
    mainData.DestroyAll();
    if (!mainWritten)
    {
        error = "cannot write " + (folder / "mainData").string();
        return false;
    }
    if (!builtinWritten || !extraWritten)
    {
        error = "cannot write " + (builtinWritten ? extraPath : builtinPath).string();
        return false;
    }
    return true;
}

// The scene's shared assets: one text asset.
bool WriteSampleSharedAssets(const fs::path& folder, std::string& error)
{
    FileBuilder shared;
    TextAsset* text = Make<TextAsset>();
    text->SetName("Sample Notes");
    text->SetScript("The sample game's shared assets.\n");
    shared.Add(text);
    const bool sharedWritten = shared.Write((folder / "sharedassets0.assets").string());
    shared.DestroyAll();
    if (!sharedWritten)
    {
        error = "cannot write " + (folder / "sharedassets0.assets").string();
        return false;
    }
    return true;
}
} // namespace
} // namespace samplebuilder

void ApplySampleCameraSettings(Camera& camera)
{
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera.SetNear(0.1f);
    camera.SetFar(500.0f);
    camera.SetFov(50.0f);
    camera.SetDepth(-1.0f);
    camera.SetCullingMask(0xFFFFFFEFu); // every layer but 4
    camera.SetRenderingPath(kRenderPathForward);
    camera.SetUseOcclusionCulling(false);
}

bool BuildSampleGame(const SampleGameOptions& options, std::string& error, bool* wrongInput)
{
    if (wrongInput != nullptr)
        *wrongInput = false;
    using namespace samplebuilder;
    if (options.dataFolder.empty())
    {
        error = "no data folder given";
        return false;
    }
    const std::string wrongTags = CheckGameTagsAndLayers(options);
    if (!wrongTags.empty())
    {
        error = wrongTags;
        if (wrongInput != nullptr)
            *wrongInput = true;
        return false;
    }
    std::error_code code;
    fs::create_directories(options.dataFolder, code);
    if (code)
    {
        error = "cannot create " + options.dataFolder + ": " + code.message();
        return false;
    }
    // Absolute: starting the managed runtime changes the current folder.
    const fs::path folder = fs::absolute(options.dataFolder);
    RegisterSampleClasses();
    if (options.scriptFieldValues &&
        (options.engineAssembly.empty() || options.gameAssembly.empty() || options.monoRuntime.empty()))
    {
        error = "script field values need the engine assembly, the game assembly and the runtime layer";
        return false;
    }

    // The folder holds files of its own: links an older builder made are removed before
    // anything is written (writing through them would write the system's files).
    if (!RemoveLinksInside(folder, error) || !WriteSampleAssemblies(options, folder, error))
        return false;

    // "mainData": the global managers, then the first scene.
    FileBuilder mainData;
    AddSamplePlayerSettings(mainData, options);
    AddSampleGraphicsSettings(mainData, options);
    MonoManager* scripting = AddSampleScripting(mainData, options, folder, error);
    if (scripting == nullptr)
        return false;
    mainData.Add(Make<ResourceManager>());
    BuiltinResourceSet builtinSet;
    if (!MakeSampleBuiltinSet(options, builtinSet, error))
        return false;
    ScriptMapper* shaderMap = AddSampleShaderMap(mainData, builtinSet);
    mainData.Add(Make<RuntimeInitializeOnLoadManager>());
    mainData.Add(Make<PhysicsManager>());

    SampleFirstScene scene;
    MakeSampleSceneObjects(scene);
    if (!AddSamplePlayerBehaviour(options, *scripting, scene, error, wrongInput) ||
        !AddSampleCameraAndLights(mainData, options, *scripting, scene, error) ||
        !AddSampleQuadMeshes(mainData, options, scene, error))
        return false;
    AddSampleQuadRenderer(mainData, options, scene);
    SampleSceneWriting writing{options, folder, mainData, *scripting, *shaderMap, builtinSet, scene};
    if (!AddSampleLightingScenes(writing, error))
        return false;
    StoreSampleFirstScene(mainData, scene);

    // The other scenes, then the files.
    if (!AddSamplePhysicsScenes(writing, error) || !AddSampleAudioScenes(writing, error) ||
        !AddSampleWorldScenes(writing, error) || !AddSampleInterfaceScenes(writing, error))
        return false;
    AddSampleScriptedScenes(writing);
    FileBuilder builtin;
    FileBuilder extra;
    if (!WriteSampleMainAndBuiltinFiles(folder, mainData, builtinSet, builtin, extra, error) ||
        !WriteSampleSharedAssets(folder, error))
        return false;
    if (!WriteSampleSecondScene(folder, options.manyObjects, options.damagedObjects ? 2 : 1, error))
        return false;

    builtin.DestroyAll();
    extra.DestroyAll();
    return true;
}
