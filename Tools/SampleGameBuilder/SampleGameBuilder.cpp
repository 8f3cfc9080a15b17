#include "Tools/SampleGameBuilder/SampleGameBuilder.h"
#include "Tools/SampleGameBuilder/ManyObjects.h"

#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/Effects/Halo.h"
#include "Runtime/Lighting/Effects/LensFlare.h"
#include "Runtime/Lighting/Effects/Projector.h"
#include "Runtime/Lighting/Effects/SceneSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Tests/HumanoidAnimatorSupport.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"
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
#include "Runtime/Audio/MovieTexture.h"
#include "Tools/MovieEncoder/OggMovieEncoder.h"
#include "Platform/AudioKit/AudioKitWav.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleEmitters.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SampleGameBuilder/PrimitiveMeshes.h"
#include "Tools/SampleGameBuilder/BuiltinResources.h"
#include "Tools/SampleGameBuilder/ShowcaseScene.h"
#include "Tools/SampleGameBuilder/SplashResources.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"
#include "Runtime/Lighting/LightmapSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <type_traits>
#include <vector>

const char* const kSampleGameObjectNames[] = {"Sample World",  "Sample Player", "Sample Light",
                                              "Sample Camera", "Sample Sun",    "Sample Quad"};
const int kSampleGameObjectCount = 6;
const float kSampleQuadDistance = 5.0f;
const float kSampleQuadHalfSize = 1.0f;
const float kSampleQuadColor[3] = {0.8f, 0.4f, 0.6f};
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

// The deferred passes' built-in volume meshes with their local IDs (defined at the end).
void MakeBuiltinVolumeMeshes(std::vector<std::pair<Object*, int64_t>>& out);

namespace
{
namespace fs = std::filesystem;

template <typename T> T* Make()
{
    T* object =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (object != nullptr)
        object->Reset();
    return object;
}

struct FileBuilder;
void AddSampleEffectsScene(FileBuilder& file, Zelva::GameObject& cameraObject, MonoManager& scripting,
                           bool missingResources);
void AddSamplePrimitiveScene(FileBuilder& file, MonoManager& scripting);
void AddSampleFeaturesScene(FileBuilder& file, Mesh& quad, MonoManager& scripting);
void AddSampleCanvasScene(FileBuilder& file, MonoManager& scripting, Camera& camera, MeshRenderer& quad);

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

// One file being assembled: its objects with local IDs, bytes and type trees.
struct FileBuilder
{
    sfwriter::WriterDescription description;
    std::vector<std::pair<Object*, int64_t>> objects;
    sfwriter::ReferenceTable references;
    // Changes made to an object's written bytes (by instance ID): stored forms the engine's
    // writer never produces, for the player's checks of bad data.
    std::map<int32_t, std::function<bool(std::vector<uint8_t>&)>> patches;

    void Add(Object* object) { AddAt(object, int64_t(objects.size()) + 1); }

    // The built-in resource file keeps its objects at fixed local IDs.
    void AddAt(Object* object, int64_t localID)
    {
        objects.emplace_back(object, localID);
        LocalSerializedObjectIdentifier identifier;
        identifier.localSerializedFileIndex = 0;
        identifier.localIdentifierInFile = localID;
        references[object->GetInstanceID()] = identifier;
    }

    bool Write(const std::string& path)
    {
        // The file's object table is searched by local ID, so it is stored in their order
        // (objects added at fixed IDs may come in any order).
        std::stable_sort(objects.begin(), objects.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        for (auto& [object, localID] : objects)
        {
            bool typeKnown = false;
            for (const sfwriter::WriterType& type : description.types)
                typeKnown = typeKnown || type.typeID == object->GetClassID();
            if (!typeKnown)
            {
                sfwriter::WriterType type;
                type.typeID = object->GetClassID();
                type.tree = sfwriter::BuildObjectTypeTree(*object, kReadWriteFromSerializedFile);
                description.types.push_back(std::move(type));
            }
            sfwriter::WriterObject stored;
            stored.localID = localID;
            // A script behaviour names its script in the object table, so the loader can bind
            // the class before reading the behaviour.
            if (auto* behaviour = dynamic_zelva_object_cast<MonoBehaviour>(object))
            {
                auto found = references.find(behaviour->GetScript().GetInstanceID());
                if (found != references.end())
                {
                    size_t index = 0;
                    while (index < description.scriptTypes.size() &&
                           description.scriptTypes[index].localIdentifierInFile !=
                               found->second.localIdentifierInFile)
                        ++index;
                    if (index == description.scriptTypes.size())
                        description.scriptTypes.push_back(found->second);
                    stored.scriptTypeIndex = static_cast<int16_t>(index);
                }
            }
            stored.typeID = object->GetClassID();
            stored.classID = static_cast<int16_t>(object->GetClassID());
            stored.data =
                sfwriter::WriteObjectBytesWithReferences(*object, description.bigEndian, references);
            auto patch = patches.find(object->GetInstanceID());
            if (patch != patches.end() && !patch->second(stored.data))
                return false;
            description.objects.push_back(std::move(stored));
        }
        return sfwriter::WriteSerializedFileToPath(path, description);
    }

    void DestroyAll()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        {
            if (auto* component = dynamic_zelva_object_cast<Zelva::Component>(it->first))
                component->SetGameObjectInternal(nullptr);
            if (auto* go = dynamic_zelva_object_cast<Zelva::GameObject>(it->first))
                go->GetComponentContainerInternal().clear();
        }
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            Object::DestroySingleObject(it->first);
        objects.clear();
    }
};

// Lets a file refer to the built-in objects: "zelva default resources" is its first external
// file, "zelva_builtin_extra" its second (where the extra objects will lie from local ID 1).
void ReferBuiltinResources(FileBuilder& file, const BuiltinResourceSet& set)
{
    FileIdentifier defaults;
    defaults.pathName = "library/zelva default resources";
    FileIdentifier extra;
    extra.pathName = "resources/zelva_builtin_extra";
    file.description.externals = {defaults, extra};
    for (const auto& [object, localID] : set.defaultResources)
        file.references[object->GetInstanceID()] = LocalSerializedObjectIdentifier{1, localID};
    for (size_t i = 0; i < set.extra.size(); ++i)
        file.references[set.extra[i]->GetInstanceID()] = LocalSerializedObjectIdentifier{2, int64_t(i) + 1};
}

// A behaviour running the game assembly's script class: its script asset, registered with the
// runtime and added to the file, and the behaviour referring to it (not yet on an object).
MonoBehaviour* MakeSampleScriptBehaviour(FileBuilder& file, MonoManager& scripting, const char* scriptClass)
{
    MonoScript* asset = Make<MonoScript>();
    asset->SetName(scriptClass);
    asset->Init("", scriptClass, "", kSampleGameAssemblyName, false);
    scripting.GetMonoScriptManager().RegisterRuntimeScript(*asset);
    file.Add(asset);
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    behaviour->SetScriptReference(asset->GetInstanceID());
    return behaviour;
}

// Hands an object to a behaviour's script through the script's own one-argument method, on the
// managed instance made here from its script asset: how the scenes fill a script's serialized
// Object field.
bool CallSampleScriptWith(MonoBehaviour& behaviour, const char* methodName, Object* argument,
                          std::string& error)
{
    MonoScript* asset = behaviour.GetScript();
    const std::string scriptClass = asset != nullptr ? asset->GetName() : std::string("(no script)");
    if (asset != nullptr)
    {
        asset->AwakeFromLoad(kDidLoadFromDisk);
        // The reference alone names the script: the instance comes with setting it afresh.
        behaviour.SetScriptReference(0);
        behaviour.SetScript(PPtr<MonoScript>(asset));
    }
    MonoObject* instance = behaviour.GetInstance();
    ScriptingMethodMono method =
        instance != nullptr ? scripting_class_get_method_from_name(behaviour.GetClass(), methodName, 1)
                            : ScriptingMethodMono();
    if (method.IsEmpty())
    {
        error = "the script class " + scriptClass + " has no " + methodName;
        return false;
    }
    void* arguments[1] = {Scripting::ScriptingWrapperFor(argument)};
    MonoObject* exception = nullptr;
    scripting_method_invoke(method.method, instance, arguments, &exception);
    if (exception != nullptr || arguments[0] == nullptr)
    {
        error = scriptClass + "." + methodName + " failed";
        return false;
    }
    return true;
}

// The deferred scene's reflections shader "Hidden/Sample-DeferredReflections" in the file
// and the graphics settings (defined at the end).
void AddSampleDeferredReflectionsShader(FileBuilder& file, GraphicsSettings& settings);
// The legacy deferred scene's quad shader and lighting shader (defined at the end).
std::string SampleLegacyDeferredLitShaderSource();
void AddSampleLegacyDeferredShader(FileBuilder& file, GraphicsSettings& settings);

// Sub-programs for the null device and the OpenGL core device. The clear shader draws the
// colour it is given.
const char kSampleClearShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nout vec4 colour;\n"
    "void main() { colour = _Color; }\n#endif\n";

// The quad's lit shader: one forward base pass whose colour is the material's _Color times the
// main light's colour and the cosine between the surface normal and the direction to the
// light. Both faces are drawn, so the winding of the quad does not matter.
const char kSampleLitShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
    "in_NORMAL0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\nin vec3 worldNormal;\nout vec4 colour;\n"
    "void main() { float lit = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz));\n"
    "colour = vec4(_Color.rgb * _LightColor0.rgb * lit, 1.0); }\n#endif\n";

// The text scene's shader: the font texture's coverage (its alpha) times the vertex colour,
// blended over what is drawn.
const char kSampleTextShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; "
    "}\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 tint;\nout vec4 "
    "colour;\n"
    "void main() { colour = vec4(tint.rgb, tint.a * texture(_MainTex, uv).a); }\n#endif\n";

// With sub-shader tags (none: no tag block) and statements after the sub-shader (dependencies).
std::string SampleShaderSourceWithTags(const char* name, const char* properties, const char* tags,
                                       const char* state, const char* program, const char* after)
{
    return BuiltinShaderSource(name, properties, tags, BuiltinShaderPass(state, program), after);
}

std::string SampleBuiltinShaderSource(const char* name, const char* properties, const char* state,
                                      const char* program)
{
    return SampleShaderSourceWithTags(name, properties, "", state, program, "");
}

// The sample's lit shader as ShaderLab text: a "ForwardBase" pass with the null and core
// sub-programs, its colour property defaulting to the quad's colour.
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

bool CopyInto(const std::string& source, const fs::path& target, std::string& error)
{
    std::error_code code;
    fs::create_directories(target.parent_path(), code);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, code);
    if (code)
    {
        error = "cannot copy " + source + " to " + target.string() + ": " + code.message();
        return false;
    }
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
// references to game objects. A game assembly of a developer's own has no such method (or no
// such class): `filled` turns false and the instance keeps its defaults, which is no error.
bool ApplyChosenValues(MonoBehaviour& behaviour, MonoScript& script, Zelva::GameObject& before,
                       Zelva::GameObject& after, bool& filled, std::string& error)
{
    filled = false;
    // The script binds its class when it is awoken, as after a load.
    script.AwakeFromLoad(kDidLoadFromDisk);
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

bool LinkTo(const std::string& existing, const fs::path& link, std::string& error)
{
    std::error_code code;
    fs::create_directories(link.parent_path(), code);
    fs::remove(link, code);
    fs::create_directory_symlink(existing, link, code);
    if (code)
    {
        error = "cannot link " + link.string() + " to " + existing + ": " + code.message();
        return false;
    }
    return true;
}
} // namespace

namespace
{
Zelva::GameObject* MakeSamplePhysicsObject(const char* name, const Vector3f& position, const Vector3f& size)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(name);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(position);
    BoxCollider* box = Make<BoxCollider>();
    box->SetSize(size);
    go->AddComponentInternal(box);
    return go;
}

// The navigation part of the scene: "Sample NavMesh", a NavMeshData of two 4 x 4-cell grid
// tiles baked for agents of radius 0.5 and height 2, named by the scene's NavMeshSettings. The
// fault option spoils it for the player's load messages: "magic" gives the second tile a
// wrong magic, "short" cuts the first tile by one byte, "empty" stores no tile at all. The agent
// option adds a NavMeshAgent on the mesh or far from it; the obstacle option a carving obstacle
// in the mesh's middle and the agents of the script "SampleNavCarve".
// The scene's occlusion settings holding occlusion data that is not a tome of this build
// (the bytes of an older bake): the player logs the rebake warning and runs without
// occlusion. The engine's writer stores only tomes it loaded, so the bytes are patched in
// after the empty data's size word, before the two empty reference arrays.
void AddSampleOcclusionSettings(FileBuilder& file)
{
    if (Object::ClassIDToRTTI(SceneSettings::GetClassIDStatic()) == nullptr)
        SceneSettings::RegisterClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(SceneSettings::GetClassIDStatic());
        record->factory == nullptr)
        record->factory = &SceneSettings::PRODUCE;
    SceneSettings* settings = Make<SceneSettings>();
    file.Add(settings);
    file.patches[settings->GetInstanceID()] = [](std::vector<uint8_t>& bytes)
    {
        if (bytes.size() < 12)
            return false;
        const std::vector<uint8_t> foreign = {'O', 'L', 'D', 'B', 'A', 'K', 'E', 1, 2, 3, 4, 5};
        const size_t sizeOffset = bytes.size() - 12;
        for (int i = 0; i < 4; ++i)
            bytes[sizeOffset + size_t(i)] = uint8_t(foreign.size() >> (8 * i));
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(sizeOffset + 4), foreign.begin(),
                     foreign.end());
        return true;
    };
}

namespace
{
template <class T> void RegisterSampleClass()
{
    if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
        T::RegisterClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record->factory == nullptr)
        record->factory = &T::PRODUCE;
}

Zelva::GameObject* MakeSampleNavObject(FileBuilder& file, const char* name, const Vector3f& position,
                                       std::initializer_list<Zelva::Component*> components)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(name);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(position);
    for (Zelva::Component* component : components)
        go->AddComponentInternal(component);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int i = 0; i < go->GetComponentCount(); ++i)
        file.Add(go->GetComponentPtrAtIndex(i));
    return go;
}

void AddSampleNavCarving(FileBuilder& file, MonoManager& scripting)
{
    RegisterSampleClass<NavMeshObstacle>();
    RegisterSampleClass<NavMeshAgent>();
    auto* obstacle = Make<NavMeshObstacle>();
    obstacle->SetShape(NavMeshObstacle::kBox);
    obstacle->SetSize(Vector3f(1.0f, 2.0f, 1.0f));
    obstacle->SetCarving(true);
    MakeSampleNavObject(file, "Sample Obstacle", Vector3f(4.0f, 0.0f, 2.0f), {obstacle});

    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleNavCarve");
    MakeSampleNavObject(file, "Sample Carve Agent", Vector3f(1.0f, 0.0f, 2.0f),
                        {Make<NavMeshAgent>(), behaviour});
    MakeSampleNavObject(file, "Sample Doomed Agent", Vector3f(7.5f, 0.0f, 3.5f), {Make<NavMeshAgent>()});
}
} // namespace

void AddSampleNavigation(FileBuilder& file, const std::string& fault, const std::string& agentPlace,
                         bool obstacle, MonoManager& scripting)
{
    if (Object::ClassIDToRTTI(NavMeshData::GetClassIDStatic()) == nullptr)
        NavMeshData::RegisterClass();
    if (Object::ClassIDToRTTI(NavMeshSettings::GetClassIDStatic()) == nullptr)
        NavMeshSettings::RegisterClass();
    for (ClassIDType id : {NavMeshData::GetClassIDStatic(), NavMeshSettings::GetClassIDStatic()})
        if (Object::RTTI* record = Object::ClassIDToRTTI(id); record != nullptr && record->factory == nullptr)
            record->factory =
                id == NavMeshData::GetClassIDStatic() ? &NavMeshData::PRODUCE : &NavMeshSettings::PRODUCE;
    NavMeshData* data = static_cast<NavMeshData*>(
        Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    data->SetName("Sample NavMesh");
    navtest::TileOptions options;
    // With the obstacle, cells of 4/3: the obstacle script's path along z = 2 then runs through
    // the cells, not along their edges and through their corners, where the corner search of a
    // path would add collinear corners.
    if (obstacle)
    {
        options.cells = 3;
        options.cellWorld = 4.0f / 3.0f;
    }
    data->EditNavMeshParams() = NavMeshParams{4.0f, 2.0f, 0.5f, 0.5f, 0.1f};
    if (fault != "empty")
        for (int x = 0; x < 2; ++x)
        {
            options.tileX = x;
            navtest::Blob blob = navtest::MakeGridTile(options);
            if (x == 1 && fault == "magic")
                blob.header()->magic = 0x01020304u;
            NavMeshTileData tile;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(blob.words.data());
            tile.m_MeshData.assign(bytes, bytes + blob.size - (x == 0 && fault == "short" ? 1 : 0));
            data->EditNavMeshTiles().push_back(tile);
        }
    file.Add(data);
    // The project's area table, a global manager (as a new project has it).
    if (Object::ClassIDToRTTI(NavMeshAreas::GetClassIDStatic()) == nullptr)
        NavMeshAreas::RegisterClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(NavMeshAreas::GetClassIDStatic());
        record->factory == nullptr)
        record->factory = &NavMeshAreas::PRODUCE;
    file.Add(Make<NavMeshAreas>());
    NavMeshSettings* settings = static_cast<NavMeshSettings*>(
        Object::Produce(NavMeshSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->SetNavMeshData(PPtr<NavMeshData>(data));
    file.Add(settings);
    if (obstacle)
        AddSampleNavCarving(file, scripting);
    // "Sample Agent": a NavMeshAgent standing on the mesh ("near") or far from it ("far").
    if (agentPlace.empty())
        return;
    if (Object::ClassIDToRTTI(NavMeshAgent::GetClassIDStatic()) == nullptr)
        NavMeshAgent::RegisterClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(NavMeshAgent::GetClassIDStatic());
        record->factory == nullptr)
        record->factory = &NavMeshAgent::PRODUCE;
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Agent");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(agentPlace == "far" ? Vector3f(50.0f, 0.0f, 50.0f)
                                                    : Vector3f(1.5f, 0.0f, 1.5f));
    go->AddComponentInternal(Make<NavMeshAgent>());
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int i = 0; i < go->GetComponentCount(); ++i)
        file.Add(go->GetComponentPtrAtIndex(i));
}

// The physics part of the scene: "Sample Floor", a static box of size (10, 1, 10) at the
// origin, and "Sample Falling Box", a unit box with a rigid body at (0, 3, 0) that falls and
// comes to rest on the floor; its script "SampleCollisions3D" reports the collision it enters.
void AddSamplePhysicsScene(FileBuilder& file, MonoManager& scripting)
{
    Zelva::GameObject* floor =
        MakeSamplePhysicsObject(kSampleFloorName, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    Zelva::GameObject* box = MakeSamplePhysicsObject(kSampleFallingBoxName, Vector3f(0.0f, 3.0f, 0.0f),
                                                     Vector3f(1.0f, 1.0f, 1.0f));
    box->AddComponentInternal(Make<Rigidbody>());
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleCollisions3D");
    box->AddComponentInternal(behaviour);
    for (Zelva::GameObject* go : {floor, box})
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            file.Add(go->GetComponentPtrAtIndex(i));
    }
}

// The movers scene (see SampleGameOptions::moversScene): "Sample Walker", a character
// controller of the default size standing on "Sample Floor" at (0, 1.55, -3), driven by the
// script "SampleWalker"; and "Sample Car", a rigid body of 1500 kg with a (1, 0.4, 2) box at
// (-3, 1.2, -3) on four wheel colliders of radius 0.4 at (+-0.6, -0.2, +-0.7) below it, driven
// along +z by the script "SampleCar"; and a ball falling onto a terrain collider, "Sample
// Ground".
void AddSampleMoversScene(FileBuilder& file, MonoManager& scripting)
{
    auto makeObject = [](const char* name, Transform* father, const Vector3f& position)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        if (father != nullptr)
            transform->SetParent(father, Transform::kKeepLocalValues);
        transform->SetLocalPosition(position);
        return go;
    };
    Zelva::GameObject* car = makeObject("Sample Car", nullptr, Vector3f(-3.0f, 1.2f, -3.0f));
    Rigidbody* body = Make<Rigidbody>();
    body->SetMass(1500.0f);
    car->AddComponentInternal(body);
    BoxCollider* box = Make<BoxCollider>();
    box->SetSize(Vector3f(1.0f, 0.4f, 2.0f));
    car->AddComponentInternal(box);
    car->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleCar"));
    std::vector<Zelva::GameObject*> carObjects = {car};
    const char* const wheelNames[4] = {"Sample Wheel FL", "Sample Wheel FR", "Sample Wheel RL",
                                       "Sample Wheel RR"};
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f place((i & 1) ? 0.6f : -0.6f, -0.2f, (i & 2) ? -0.7f : 0.7f);
        Zelva::GameObject* wheelObject = makeObject(wheelNames[i], car->QueryComponentTransform(), place);
        WheelCollider* wheel = Make<WheelCollider>();
        wheel->SetRadius(0.4f);
        wheelObject->AddComponentInternal(wheel);
        carObjects.push_back(wheelObject);
    }
    for (Zelva::GameObject* go : carObjects)
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            file.Add(go->GetComponentPtrAtIndex(i));
    }

    auto* walker = Make<Zelva::GameObject>();
    walker->SetName("Sample Walker");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    walker->AddComponentInternal(transform);
    transform->SetLocalPosition(Vector3f(0.0f, 1.55f, -3.0f));
    walker->AddComponentInternal(Make<CharacterController>());
    walker->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleWalker"));
    walker->SetActiveBitInternal(true);
    file.Add(walker);
    for (int i = 0; i < walker->GetComponentCount(); ++i)
        file.Add(walker->GetComponentPtrAtIndex(i));

    // "Sample Ground": a terrain collider over a 33 x 33 asset of (16, 4, 16) at (20, 0, -8),
    // flat at half height (2); "Sample Ball", a sphere of radius 0.5 with a rigid body at
    // (28, 6, 0) that falls onto it, driven by the script "SampleGroundProbe".
    if (Object::ClassIDToRTTI(TerrainData::GetClassIDStatic()) == nullptr)
        RegisterTerrainDataClass();
    if (Object::ClassIDToRTTI(TerrainCollider::GetClassIDStatic()) == nullptr)
        TerrainCollider::RegisterClass();
    auto* groundData = Make<TerrainData>();
    groundData->SetName("Sample Ground Data");
    Heightmap& heightmap = groundData->GetHeightmap();
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(16.0f, 4.0f, 16.0f));
    std::vector<float> half(size_t(33) * 33, 0.5f);
    heightmap.SetHeights(0, 0, 33, 33, half.data(), false);
    file.Add(groundData);
    Zelva::GameObject* ground = makeObject("Sample Ground", nullptr, Vector3f(20.0f, 0.0f, -8.0f));
    auto* groundCollider = Make<TerrainCollider>();
    groundCollider->SetTerrainData(groundData->GetInstanceID());
    ground->AddComponentInternal(groundCollider);
    Zelva::GameObject* ball = makeObject("Sample Ball", nullptr, Vector3f(28.0f, 6.0f, 0.0f));
    ball->AddComponentInternal(Make<Rigidbody>());
    ball->AddComponentInternal(Make<SphereCollider>());
    ball->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleGroundProbe"));
    for (Zelva::GameObject* go : {ground, ball})
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            file.Add(go->GetComponentPtrAtIndex(i));
    }
}

// The cloth scene (see SampleGameOptions::clothScene): two 5 x 5 grid sheets (one unit square
// in the x-z plane) on skinned mesh renderers with a Cloth: "Sample Cloth" at (30, 4, 10),
// driven by the script "SampleCloth", and "Sample Hanging Cloth" at (-0.5, 1, 3.5), in front of
// the camera and drawn with the lit material, driven by "SampleHangingCloth".
bool AddSampleClothScene(FileBuilder& file, MonoManager& scripting, Zelva::Material* material, std::string& error)
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Cloth Sheet");
    std::vector<Vector3f> positions, normals;
    for (int z = 0; z < 5; ++z)
        for (int x = 0; x < 5; ++x)
        {
            positions.push_back(Vector3f(0.25f * x, 0.0f, 0.25f * z));
            normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
        }
    std::vector<uint16_t> indices;
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
        {
            const uint16_t a = uint16_t(z * 5 + x), b = uint16_t(a + 1), c = uint16_t(a + 5), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    if (!SetMeshTriangles(*mesh, positions.data(), normals.data(), nullptr, int(positions.size()), indices.data(),
                          int(indices.size())))
    {
        error = "cannot build the sample's cloth mesh";
        return false;
    }
    mesh->SetIsReadable(true);
    file.Add(mesh);
    auto addSheet = [&](const char* name, const Vector3f& place, const char* script, bool drawn)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(place);
        SkinnedMeshRenderer* renderer = Make<SkinnedMeshRenderer>();
        go->AddComponentInternal(renderer);
        renderer->SetMesh(mesh);
        if (drawn)
        {
            // The box covers the sheet hanging down from its first row.
            renderer->SetLocalAABB(AABB(Vector3f(0.5f, -0.5f, 0.5f), Vector3f(1.0f, 1.0f, 1.0f)));
            renderer->SetMaterialCount(1);
            PPtr<Material> reference;
            reference.SetInstanceID(material->GetInstanceID());
            renderer->SetMaterial(reference, 0);
        }
        go->AddComponentInternal(Make<Cloth>());
        go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, script));
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            file.Add(go->GetComponentPtrAtIndex(i));
    };
    addSheet("Sample Cloth", Vector3f(30.0f, 4.0f, 10.0f), "SampleCloth", false);
    addSheet("Sample Hanging Cloth", Vector3f(-0.5f, 1.0f, 3.5f), "SampleHangingCloth", true);
    return true;
}

// The 2D part of the scene: "Sample 2D Ground", a static box collider of size (10, 1) at
// (20, 0, 0), and "Sample 2D Box", a unit box with a rigid body at (20, 2, 0) that falls onto
// it; its script "SampleCollisions2D" reports the collisions it enters and leaves.
void AddSample2DPhysicsScene(FileBuilder& file, MonoManager& scripting)
{
    auto make = [](const char* name, const Vector3f& position, const Vector2f& size)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        return go;
    };
    Zelva::GameObject* ground = make("Sample 2D Ground", Vector3f(20.0f, 0.0f, 0.0f), Vector2f(10.0f, 1.0f));
    BoxCollider2D* groundBox = Make<BoxCollider2D>();
    groundBox->SetSize(Vector2f(10.0f, 1.0f));
    ground->AddComponentInternal(groundBox);
    Zelva::GameObject* box = make("Sample 2D Box", Vector3f(20.0f, 2.0f, 0.0f), Vector2f(1.0f, 1.0f));
    // The rigid body first, so the collider finds its body when the scene is awoken.
    box->AddComponentInternal(Make<Rigidbody2D>());
    box->AddComponentInternal(Make<BoxCollider2D>());
    MonoScript* script = Make<MonoScript>();
    script->SetName("SampleCollisions2D");
    script->Init("", "SampleCollisions2D", "", kSampleGameAssemblyName, false);
    scripting.GetMonoScriptManager().RegisterRuntimeScript(*script);
    file.Add(script);
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    behaviour->SetScriptReference(script->GetInstanceID());
    box->AddComponentInternal(behaviour);
    // "Sample 2D Edge", an edge collider from (-5, 0) to (5, 0) at (40, 0, 0), and "Sample 2D
    // Polygon", the default pentagon with a rigid body at (40, 2, 0) that falls onto it.
    Zelva::GameObject* edgeObject = make("Sample 2D Edge", Vector3f(40.0f, 0.0f, 0.0f), Vector2f());
    EdgeCollider2D* edge = Make<EdgeCollider2D>();
    const Vector2f edgePoints[2] = {Vector2f(-5.0f, 0.0f), Vector2f(5.0f, 0.0f)};
    edge->SetPoints(edgePoints, 2);
    edgeObject->AddComponentInternal(edge);
    Zelva::GameObject* polygon = make("Sample 2D Polygon", Vector3f(40.0f, 2.0f, 0.0f), Vector2f());
    polygon->AddComponentInternal(Make<Rigidbody2D>());
    polygon->AddComponentInternal(Make<PolygonCollider2D>());
    MonoBehaviour* polygonBehaviour = Make<MonoBehaviour>();
    polygonBehaviour->SetScriptReference(script->GetInstanceID());
    polygon->AddComponentInternal(polygonBehaviour);
    for (Zelva::GameObject* go : {ground, box, edgeObject, polygon})
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            file.Add(go->GetComponentPtrAtIndex(i));
    }
}

// The 2D joints scene (see SampleGameOptions::joints2DScene). Both bodies hang far from the
// other 2D objects, so nothing touches them.
void AddSample2DJointsScene(FileBuilder& file, MonoManager& scripting)
{
    auto body = [](const char* name, const Vector3f& position)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        go->AddComponentInternal(Make<Rigidbody2D>());
        BoxCollider2D* box = Make<BoxCollider2D>();
        box->SetSize(Vector2f(0.2f, 0.2f));
        go->AddComponentInternal(box);
        return go;
    };
    Zelva::GameObject* pendulum = body("Sample Pendulum", Vector3f(62.0f, 10.0f, 0.0f));
    HingeJoint2D* hinge = Make<HingeJoint2D>();
    hinge->SetAnchor(Vector2f(-2.0f, 0.0f));
    hinge->SetConnectedAnchor(Vector2f(60.0f, 10.0f)); // on the ground body: a world point
    pendulum->AddComponentInternal(hinge);
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleJoints2D");
    pendulum->AddComponentInternal(behaviour);

    Zelva::GameObject* rope = body("Sample Rope", Vector3f(70.0f, 9.0f, 0.0f));
    DistanceJoint2D* distance = Make<DistanceJoint2D>();
    distance->SetConnectedAnchor(Vector2f(70.0f, 10.0f));
    distance->SetDistance(2.0f);
    distance->SetMaxDistanceOnly(true);
    rope->AddComponentInternal(distance);
    for (Zelva::GameObject* go : {pendulum, rope})
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            file.Add(go->GetComponentPtrAtIndex(i));
    }
}

// A 4 x 4 lightmap texture and a lightmap manager holding it in the given lightmaps mode.
LightmapSettings* AddSampleLightmapManager(FileBuilder& file, const char* textureName, int lightmapsMode)
{
    Texture2D* lightmap = Make<Texture2D>();
    lightmap->SetName(textureName);
    lightmap->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
    file.Add(lightmap);
    LightmapSettings* settings = Make<LightmapSettings>();
    LightmapData data;
    data.lightmap = PPtr<Texture2D>(lightmap);
    settings->SetLightmaps({data});
    settings->SetLightmapsMode(lightmapsMode);
    file.Add(settings);
    return settings;
}

// The first scene's lightmaps (one, mode 1), one real-time GI system and "Sample Scene Loader",
// whose script loads the second build scene additively when it starts.
void AddSampleLightmapScene(FileBuilder& file, MonoManager& scripting)
{
    LightmapSettings* settings = AddSampleLightmapManager(file, "Sample Lightmap", 1);
    // One real-time GI system in one atlas, mapped in every scene variant (the picture scenes
    // too); the scene ships no GI folder, so the player reports the missing data and runs on
    // without it, and renderers outside the system render as before.
    {
        GISceneMapping& mapping = settings->GetGISceneMapping();
        GISystemInformation system;
        system.inputSystemHash = StringToHash128("5a17e000000000000000000000000001");
        system.radiositySystemHash = StringToHash128("3f5a17e0000000000000000000000001");
        mapping.systems.push_back(system);
        GISystemAtlasInformation atlas;
        atlas.atlasSize = 16;
        atlas.atlasHash = StringToHash128("a7105a17e0000000000000000000001");
        mapping.systemAtlases.push_back(atlas);
    }
    MonoScript* script = Make<MonoScript>();
    script->SetName("SampleSceneLoader");
    script->Init("", "SampleSceneLoader", "", kSampleGameAssemblyName, false);
    scripting.GetMonoScriptManager().RegisterRuntimeScript(*script);
    file.Add(script);
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Scene Loader");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    behaviour->SetScriptReference(script->GetInstanceID());
    go->AddComponentInternal(behaviour);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int i = 0; i < go->GetComponentCount(); ++i)
        file.Add(go->GetComponentPtrAtIndex(i));
}

// The second build scene "level0" (one lightmap in mode 2, a root object and manyObjects
// more) and its shared assets "sharedassets1.assets".
bool WriteSampleSecondScene(const fs::path& folder, int manyObjects, std::string& error)
{
    FileBuilder scene;
    AddSampleLightmapManager(scene, "Sample Second Lightmap", 2);
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Second Scene Root");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    go->SetActiveBitInternal(true);
    scene.Add(go);
    scene.Add(transform);
    for (Object* object : MakeManyObjects(manyObjects))
        scene.Add(object);
    const bool sceneWritten = scene.Write((folder / "level0").string());
    scene.DestroyAll();
    FileBuilder shared;
    TextAsset* text = Make<TextAsset>();
    text->SetName("Sample Second Notes");
    text->SetScript("The second scene's shared assets.\n");
    shared.Add(text);
    const bool sharedWritten = shared.Write((folder / "sharedassets1.assets").string());
    shared.DestroyAll();
    if (!sceneWritten || !sharedWritten)
    {
        error = "cannot write the second scene in " + folder.string();
        return false;
    }
    return true;
}

// "Sample Constant Force": a ConstantForce on an object without a Rigidbody.
void AddSampleConstantForce(FileBuilder& file)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Constant Force");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    go->AddComponentInternal(Make<ConstantForce>());
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int i = 0; i < go->GetComponentCount(); ++i)
        file.Add(go->GetComponentPtrAtIndex(i));
}
} // namespace

const char* const kSampleToneFile = "sample_audio.resource";
const int kSampleToneHz = 441;
const float kSampleToneSeconds = 1.0f;

namespace
{
// The tone as a WAV file: mono, 16-bit, 44100 Hz.
std::vector<uint8_t> SampleToneWav()
{
    const uint32_t rate = 44100;
    const uint32_t frames = uint32_t(rate * kSampleToneSeconds);
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double x =
            0.5 * std::cos(2.0 * 3.14159265358979323846 * kSampleToneHz * double(i) / double(rate));
        samples[i] = int16_t(std::lround(x * 32767.0));
    }
    return AudioKit::MakePCMWavFile(1, int(rate), 16, samples.data(), samples.size() * 2);
}

Zelva::GameObject* MakeSampleAudioObject(const char* name, const Vector3f& position)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(name);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(position);
    return go;
}

// Writes a file of the data folder; false with the reason when it cannot.
bool WriteSampleFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::FILE* out = std::fopen(path.string().c_str(), "wb");
    bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != nullptr && std::fclose(out) != 0)
        written = false;
    if (!written)
        error = "cannot write " + path.string();
    return written;
}

// Adds the objects to the file, active, each followed by its components.
void AddActiveSampleObjects(FileBuilder& file, const std::vector<Zelva::GameObject*>& objects)
{
    for (Zelva::GameObject* go : objects)
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            file.Add(go->GetComponentPtrAtIndex(i));
    }
}

// A decompressed, preloaded 16-bit mono 44100 Hz clip over a whole file of the data folder.
AudioClip* MakeSampleClip(const char* name, const char* fileName, size_t bytes, float seconds)
{
    AudioClip* clip = Make<AudioClip>();
    clip->SetName(name);
    clip->m_LoadType = 0;
    clip->m_Channels = 1;
    clip->m_Frequency = 44100;
    clip->m_BitsPerSample = 16;
    clip->m_Length = seconds;
    clip->m_PreloadAudioData = true;
    clip->m_LoadInBackground = false;
    clip->m_Resource.m_Source = fileName;
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = bytes;
    return clip;
}

// The audio scene: the clip, the listener and the source (see SampleGameOptions::audioScene).
bool AddSampleAudioScene(FileBuilder& file, const fs::path& folder, std::string& error)
{
    const std::vector<uint8_t> wav = SampleToneWav();
    if (!WriteSampleFile(folder / kSampleToneFile, wav, error))
        return false;
    AudioClip* clip = MakeSampleClip("Sample Tone", kSampleToneFile, wav.size(), kSampleToneSeconds);
    file.Add(clip);

    Zelva::GameObject* listener = MakeSampleAudioObject("Sample Listener", Vector3f(0.0f, 0.0f, 0.0f));
    listener->AddComponentInternal(Make<AudioListener>());
    Zelva::GameObject* source = MakeSampleAudioObject("Sample Audio Source", Vector3f(0.0f, 0.0f, 4.0f));
    AudioSource* audio = Make<AudioSource>();
    audio->SetPlayOnAwake(true);
    audio->SetVolume(0.5f);
    audio->SetRolloffMode(0);
    audio->SetMinDistance(1.0f);
    audio->SetSpatialBlend(1.0f);
    audio->SetDopplerLevel(0.0f);
    audio->SetAudioClip(clip);
    source->AddComponentInternal(audio);
    AddActiveSampleObjects(file, {listener, source});
    return true;
}
} // namespace

const char* const kSampleMusicFile = "sample_music.resource";
const char* const kSampleVoiceFile = "sample_voice.resource";

namespace
{
// 1.5 s of 16-bit mono 44100 Hz: a sine of `hz` at `amplitude` between `from` and `to` seconds.
std::vector<uint8_t> SampleSineWav(double hz, double amplitude, double from, double to)
{
    const uint32_t rate = 44100, frames = rate * 3 / 2;
    std::vector<int16_t> samples(frames, 0);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / double(rate);
        if (t >= from && t < to)
            samples[i] =
                int16_t(std::lround(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * t) * 32767.0));
    }
    return AudioKit::MakePCMWavFile(1, int(rate), 16, samples.data(), samples.size() * 2);
}

// The ducking scene: "Sample Mixer" with groups Master, Voice and Music (in that order, so
// the voice's send runs before the music's compressor in every block); Voice sends at 0 dB to
// the "Duck Volume" of Music (threshold -30 dB, ratio 4, attack 0.01 s, release 0.2 s, no
// make-up gain, knee 5 dB, side-chain mix 1). "Sample Music" (220 Hz at 0.5 for 1.5 s) plays
// into Music and "Sample Voice" (660 Hz at 0.8 from 0.25 s to 1 s) into Voice, both 2D at
// volume 1 from awake.
bool AddSampleMixerScene(FileBuilder& file, const fs::path& folder, std::string& error)
{
    const std::vector<uint8_t> music = SampleSineWav(220.0, 0.5, 0.0, 1.5);
    const std::vector<uint8_t> voice = SampleSineWav(660.0, 0.8, 0.25, 1.0);
    if (!WriteSampleFile(folder / kSampleMusicFile, music, error) ||
        !WriteSampleFile(folder / kSampleVoiceFile, voice, error))
        return false;
    AudioClip* musicClip = MakeSampleClip("Sample Music", kSampleMusicFile, music.size(), 1.5f);
    AudioClip* voiceClip = MakeSampleClip("Sample Voice", kSampleVoiceFile, voice.size(), 1.5f);
    file.Add(musicClip);
    file.Add(voiceClip);

    AudioMixerConstantDesc desc;
    desc.groupNames = {"Master", "Voice", "Music"};
    GroupConstant master, voiceGroup, musicGroup;
    master.volumeIndex = 0;
    voiceGroup.parentConstantIndex = 0;
    voiceGroup.volumeIndex = 1;
    musicGroup.parentConstantIndex = 0;
    musicGroup.volumeIndex = 2;
    desc.groups = {master, voiceGroup, musicGroup};
    desc.groupGUIDs.resize(3);
    for (uint32_t g = 0; g < 3; ++g)
        desc.groupGUIDs[g].data[0] = 0x5A4D0001u + g;
    AudioMixerConstantDesc::Effect send, duck;
    send.type = -3;
    send.group = 1;
    send.sendTarget = 1;
    send.wetMixLevel = 3;
    duck.type = -5;
    duck.group = 2;
    duck.parameterIndices = {4, 5, 6, 7, 8, 9, 10};
    desc.effects = {send, duck};
    desc.numSideChainBuffers = 1;
    desc.snapshots = {
        {"Snapshot", {0.0f, 0.0f, 0.0f, 0.0f, -30.0f, 4.0f, 0.01f, 0.2f, 0.0f, 5.0f, 1.0f}, {}, {}}};
    desc.exposed = {{"MusicVolume", 2}};

    AudioMixer* mixer = Make<AudioMixer>();
    mixer->SetName("Sample Mixer");
    if (!mixer->SetConstant(desc))
    {
        error = "the sample mixer's constant is refused";
        return false;
    }
    std::vector<AudioMixerGroup*> groups;
    for (uint32_t g = 0; g < 3; ++g)
    {
        AudioMixerGroup* group = Make<AudioMixerGroup>();
        group->SetName(desc.groupNames[g].c_str());
        group->SetAudioMixer(mixer);
        group->SetGroupID(desc.groupGUIDs[g]);
        groups.push_back(group);
    }
    groups[0]->SetChildren({groups[1], groups[2]});
    AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>();
    snapshot->SetName("Snapshot");
    snapshot->SetAudioMixer(mixer);
    mixer->SetMasterGroup(groups[0]);
    mixer->SetSnapshots({snapshot});
    mixer->SetStartSnapshot(snapshot);
    file.Add(mixer);
    for (AudioMixerGroup* group : groups)
        file.Add(group);
    file.Add(snapshot);

    Zelva::GameObject* listener = MakeSampleAudioObject("Sample Mixer Listener", Vector3f(0.0f, 0.0f, 0.0f));
    listener->AddComponentInternal(Make<AudioListener>());
    std::vector<Zelva::GameObject*> objects = {listener};
    const std::pair<AudioClip*, AudioMixerGroup*> sources[] = {{musicClip, groups[2]},
                                                               {voiceClip, groups[1]}};
    for (const auto& entry : sources)
    {
        Zelva::GameObject* go = MakeSampleAudioObject(entry.first->GetName(), Vector3f(0.0f, 0.0f, 1.0f));
        AudioSource* audio = Make<AudioSource>();
        audio->SetPlayOnAwake(true);
        audio->SetVolume(1.0f);
        audio->SetSpatialBlend(0.0f);
        audio->SetDopplerLevel(0.0f);
        audio->SetAudioClip(entry.first);
        audio->SetOutputAudioMixerGroup(entry.second);
        go->AddComponentInternal(audio);
        objects.push_back(go);
    }
    AddActiveSampleObjects(file, objects);
    return true;
}
} // namespace

namespace
{
// The sky scene's shader: six passes, each its face's colour property on the OpenGL core device, drawn
// without writing depth and from inside the cube (no culling).
std::string SampleSkyShaderSource()
{
    std::string properties = " Properties {";
    std::string passes;
    for (int face = 0; face < 6; ++face)
    {
        const float* c = kSampleSkyFaceColors[face];
        char text[640];
        std::snprintf(text, sizeof(text), " _Face%d (\"Face %d\", Color) = (%g, %g, %g, 1)", face, face, c[0],
                      c[1], c[2]);
        properties += text;
        std::snprintf(
            text, sizeof(text),
            "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
            "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
            "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Face%d;\nout vec4 colour;\n"
            "void main() { colour = _Face%d; }\n#endif\n",
            face, face);
        passes +=
            std::string("  Pass {\n   ZWrite Off Cull Off\n   Program \"vp\" { SubProgram \"null \" { \"null "
                        "vertex\" } SubProgram \"glcore \" { \"") +
            text +
            "\" } }\n   Program \"fp\" { SubProgram \"null \" { \"null fragment\" } "
            "SubProgram \"glcore \" { \"" +
            text + "\" } }\n  }\n";
    }
    return "Shader \"Sample/Sky\" {\n" + properties + " }\n SubShader {\n" + passes + " }\n}\n";
}

// The sky scene (see SampleGameOptions::skyScene): the camera's Skybox component and its
// material; the quad's renderer is switched off so the whole view is sky.
void AddSampleSky(FileBuilder& file, Zelva::GameObject& cameraObject, Camera& camera, MeshRenderer& quad)
{
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Sky");
    shader->AssignScript(SampleSkyShaderSource());
    file.Add(shader);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Sky");
    material->SetShader(shader);
    file.Add(material);
    Skybox* skybox = Make<Skybox>();
    skybox->SetMaterial(material);
    skybox->SetEnabled(true);
    cameraObject.AddComponentInternal(skybox);
    camera.SetClearFlags(Camera::kSkybox);
    quad.SetEnabled(false);
}

// The shadow scene's shader: the quad's lit pass darkened where the sun's shadow map (read
// through the world-to-shadow matrix the render loop sets) holds a nearer caster, and a
// shadow-caster pass that only writes depth, pushed away from the light by the light's bias.
const char kSampleShadowedLitProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\nout vec4 worldPos;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
    "in_NORMAL0; worldPos = _Object2World * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\nuniform mat4 _World2Shadow;\nuniform sampler2DShadow _ShadowMapTexture;\n"
    "in vec3 worldNormal;\nin vec4 worldPos;\nout vec4 colour;\n"
    "void main() { float lit = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz));\n"
    "vec4 s = _World2Shadow * worldPos; float shadow = texture(_ShadowMapTexture, s.xyz / s.w);\n"
    "colour = vec4(_Color.rgb * _LightColor0.rgb * lit * (0.25 + 0.75 * shadow), 1.0); }\n#endif\n";
// The same pass where the directional shadow was collected into a screen-sized texture
// (SHADOWS_SCREEN): the attenuation is read at the pixel's own place in it.
const char kSampleScreenShadowedLitProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
    "in_NORMAL0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\nuniform vec4 _ScreenParams;\nuniform sampler2D _ShadowMapTexture;\n"
    "in vec3 worldNormal;\nout vec4 colour;\n"
    "void main() { float lit = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz));\n"
    "float shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"
    "colour = vec4(_Color.rgb * _LightColor0.rgb * lit * (0.25 + 0.75 * shadow), 1.0); }\n#endif\n";
const char kSampleShadowCasterProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform vec4 "
    "zelva_LightShadowBias;\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; gl_Position.z += zelva_LightShadowBias.x "
    "* "
    "gl_Position.w; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nout vec4 colour;\n"
    "void main() { colour = _Color; }\n#endif\n";

std::string SampleShaderPass(const char* state, const char* program)
{
    return BuiltinShaderPass(state, program);
}

// A pass whose programs have a variant for one keyword and one for everything else.
std::string SampleKeywordShaderPass(const char* state, const char* keyword, const char* keywordProgram,
                                    const char* otherProgram)
{
    return BuiltinShaderPass(state, otherProgram, keyword, keywordProgram);
}

std::string SampleShadowedLitShaderSource()
{
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleQuadColor[0],
                  kSampleQuadColor[1], kSampleQuadColor[2]);
    return std::string("Shader \"Sample/Shadowed Lit\" {\n") + properties + " SubShader {\n" +
           SampleKeywordShaderPass("Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", "SHADOWS_SCREEN",
                                   kSampleScreenShadowedLitProgram, kSampleShadowedLitProgram) +
           SampleShaderPass("Tags { \"LightMode\" = \"ShadowCaster\" } Cull Off",
                            kSampleShadowCasterProgram) +
           " }\n}\n";
}

// The deferred scene (see SampleGameOptions::deferredScene). The geometry pass writes the
// albedo, the world normal (0.5 n + 0.5) and a white lighting target with alpha 1; the light
// pass multiplies the lighting target by albedo x light colour x N.L (blend DstColor Zero in
// LDR); the resolve lays the lighting target over the camera's clear by its alpha.
const char kSampleGBufferProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
    "in_NORMAL0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nin vec3 worldNormal;\n"
    "layout(location = 0) out vec4 albedo;\nlayout(location = 1) out vec4 specular;\n"
    "layout(location = 2) out vec4 normal;\nlayout(location = 3) out vec4 lighting;\n"
    "void main() { albedo = vec4(_Color.rgb, 1.0); specular = vec4(0.0);\n"
    "normal = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0); lighting = vec4(1.0); }\n#endif\n";
const char kSampleDeferredLightProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "out vec2 uv;\nvoid main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_POSITION0.xy; "
    "}\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraGBufferTexture0;\n"
    "uniform sampler2D _CameraGBufferTexture2;\nuniform vec4 _LightDir;\nuniform vec4 _LightColor;\n"
    "in vec2 uv;\nout vec4 colour;\n"
    "void main() { vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;\n"
    "vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
    "float lit = max(0.0, dot(n, -_LightDir.xyz));\n"
    "colour = vec4(albedo * _LightColor.rgb * lit, 1.0); }\n#endif\n";
// The light pass of the spot and point lights, which the sample's lit shader does not light
// (its forward pass has only the main directional light either): the lighting target stays
// as it is (1 under the LDR multiply, 0 under the HDR add).
const char kSampleDeferredUnlitProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform float _DstBlend;\nout vec4 colour;\n"
    "void main() { colour = vec4(_DstBlend == 0.0 ? 1.0 : 0.0); }\n#endif\n";
const char kSampleDeferredResolveProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _LightBuffer;\nin vec2 uv;\nout vec4 colour;\n"
    "void main() { colour = texture(_LightBuffer, uv); }\n#endif\n";

std::string SampleDeferredLitShaderSource()
{
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleQuadColor[0],
                  kSampleQuadColor[1], kSampleQuadColor[2]);
    return std::string("Shader \"Sample/Lit\" {\n") + properties + " SubShader {\n" +
           SampleShaderPass("Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", kSampleLitShaderProgram) +
           SampleShaderPass("Tags { \"LightMode\" = \"Deferred\" } Cull Off", kSampleGBufferProgram) +
           " }\n}\n";
}

std::string SampleDeferredShadingShaderSource()
{
    return std::string("Shader \"Hidden/Sample-DeferredShading\" {\n"
                       " Properties { _SrcBlend (\"Src\", Float) = 1 _DstBlend (\"Dst\", Float) = 1 }\n"
                       " SubShader {\n") +
           SampleKeywordShaderPass("ZWrite Off Cull Off Blend [_SrcBlend] [_DstBlend]", "DIRECTIONAL",
                                   kSampleDeferredLightProgram, kSampleDeferredUnlitProgram) +
           SampleShaderPass("ZTest Always ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha",
                            kSampleDeferredResolveProgram) +
           " }\n}\n";
}

// A cube of half-size h about the origin: four vertices with the face's normal per face.
bool SetSampleCubeMesh(Mesh& mesh, float h)
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f})
        {
            Vector3f n(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
            n[axis] = sign;
            u[(axis + 1) % 3] = h;
            v[(axis + 2) % 3] = h;
            const uint16_t base = uint16_t(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                positions.push_back(n * h + u * corner[0] + v * corner[1]);
                normals.push_back(n);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(base + i));
        }
    return SetMeshTriangles(mesh, positions.data(), normals.data(), nullptr, int(positions.size()), indices.data(),
                            int(indices.size()));
}

// A game object with a transform at `position` turned by `rotation`, a mesh filter of `mesh` and
// a mesh renderer of `material`, added to the file with its components.
Zelva::GameObject* AddMeshRendererObject(FileBuilder& file, const std::string& name, Mesh& mesh,
                                         const PPtr<Material>& material, const Vector3f& position,
                                         const Quaternionf& rotation, bool active)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(name.c_str());
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(position);
    transform->SetLocalRotation(rotation);
    MeshFilter* filter = Make<MeshFilter>();
    go->AddComponentInternal(filter);
    filter->SetSharedMesh(PPtr<Mesh>(&mesh));
    MeshRenderer* renderer = Make<MeshRenderer>();
    go->AddComponentInternal(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material, 0);
    go->SetActiveBitInternal(active);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
    return go;
}

// The batching scene's cubes (see SampleGameOptions::batchingScene): one cube mesh, each cube
// turned on its own and drawn with the quad's material. They lie on their own layer, which the
// spot light does not light: lit by the sun alone, every cube has the same lights, so the
// render loop keeps them in one run.
bool AddSampleBatchingCubes(FileBuilder& file, Zelva::Material& material, Light& spot, std::string& error)
{
    spot.SetCullingMask(~(1u << kSampleBatchCubeLayer));
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Batch Cube Mesh");
    if (!SetSampleCubeMesh(*mesh, kSampleBatchCubeHalfSize))
    {
        error = "cannot build the batching cubes' mesh";
        return false;
    }
    file.Add(mesh);
    PPtr<Material> reference;
    reference.SetInstanceID(material.GetInstanceID());
    for (int i = 0; i < kSampleBatchCubeCount; ++i)
    {
        const float x = -0.875f + 0.25f * float(i);
        AddMeshRendererObject(file, "Sample Batch Cube " + std::to_string(i), *mesh, reference,
                              Vector3f(x, 0.45f + 0.05f * float(i % 2), kSampleQuadDistance - 1.0f),
                              EulerToQuaternion(Vector3f(0.3f + 0.1f * float(i), 0.5f * float(i), 0.0f)), true)
            ->SetLayer(kSampleBatchCubeLayer);
    }
    return true;
}

// The shadow scene (see SampleGameOptions::shadowScene).
bool AddSampleShadowScene(FileBuilder& file, Light& sun, MeshRenderer& quad, std::string& error)
{
    sun.SetShadows(kShadowHard);
    sun.SetShadowStrength(1.0f);
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Shadowed Lit");
    shader->AssignScript(SampleShadowedLitShaderSource());
    file.Add(shader);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Shadowed Material");
    material->SetShader(shader);
    file.Add(material);
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    quad.SetMaterial(reference, 0);

    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Cube Mesh");
    if (!SetSampleCubeMesh(*mesh, kSampleShadowCubeHalfSize))
    {
        error = "cannot build the shadow cube's mesh";
        return false;
    }
    file.Add(mesh);
    AddMeshRendererObject(
        file, "Sample Shadow Cube", *mesh, reference,
        Vector3f(kSampleShadowCubePosition[0], kSampleShadowCubePosition[1], kSampleShadowCubePosition[2]),
        Quaternionf(), true);
    return true;
}

// "Sample Skinned Quad" (see SampleGameOptions::skinnedQuad): a unit quad in front of the
// camera, every vertex fully on one bone, three identity bind poses and three bones at the
// quad's own place.
bool AddSampleSkinnedQuad(FileBuilder& file, Zelva::Material* material, int boneIndex, std::string& error)
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Skinned Mesh");
    const float h = kSampleSkinnedQuadHalfSize;
    const Vector3f positions[] = {Vector3f(-h, -h, 0.0f), Vector3f(h, -h, 0.0f), Vector3f(h, h, 0.0f),
                                  Vector3f(-h, h, 0.0f)};
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1),
                                 Vector3f(0, 0, -1)};
    const uint16_t indices[] = {0, 2, 1, 0, 3, 2};
    if (!SetMeshTriangles(*mesh, positions, normals, nullptr, 4, indices, 6))
    {
        error = "cannot build the sample's skinned mesh";
        return false;
    }
    const Matrix4x4f bindposes[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindposes(bindposes, 3);
    mesh->GetBonePathHashes().resize_initialized(3, 0u);
    BoneInfluence weights[4];
    for (BoneInfluence& weight : weights)
    {
        weight.weight[0] = 1.0f;
        weight.boneIndex[0] = boneIndex;
    }
    mesh->SetBoneWeights(weights, 4);
    mesh->SetIsReadable(true);
    file.Add(mesh);

    auto makeObject = [](const char* name, Transform* father, const Vector3f& position)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        if (father != nullptr)
            transform->SetParent(father, Transform::kKeepLocalValues);
        transform->SetLocalPosition(position);
        return go;
    };
    Zelva::GameObject* quad =
        makeObject("Sample Skinned Quad", nullptr,
                   Vector3f(kSampleSkinnedQuadPosition[0], kSampleSkinnedQuadPosition[1],
                            kSampleSkinnedQuadPosition[2]));
    std::vector<Zelva::GameObject*> objects = {quad};
    dynamic_array<PPtr<Transform>> bones;
    for (const char* name : {"Sample Bone 0", "Sample Bone 1", "Sample Bone 2"})
    {
        // Bone 0 moves the quad right; the other two stay at the quad's place.
        const float x = objects.size() == 1 ? kSampleSkinnedQuadBoneShift : 0.0f;
        objects.push_back(makeObject(name, quad->QueryComponentTransform(), Vector3f(x, 0.0f, 0.0f)));
        bones.push_back(PPtr<Transform>(objects.back()->QueryComponentTransform()));
    }
    SkinnedMeshRenderer* renderer = Make<SkinnedMeshRenderer>();
    quad->AddComponentInternal(renderer);
    renderer->Setup(mesh, bones);
    // The box covers the quad at its own place and moved by bone 0.
    renderer->SetLocalAABB(AABB(Vector3f(0.5f * kSampleSkinnedQuadBoneShift, 0.0f, 0.0f),
                                Vector3f(h + 0.5f * kSampleSkinnedQuadBoneShift, h, 0.1f)));
    renderer->SetMaterialCount(1);
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    renderer->SetMaterial(reference, 0);
    for (Zelva::GameObject* go : objects)
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            file.Add(go->GetComponentPtrAtIndex(i));
    }
    return true;
}
} // namespace

namespace
{
// The particle part of the scene: "Sample Sparks", a looping system with a renderer that
// emits 20 particles a second from a cone, and "Sample Fountain", a sphere emitter whose
// particles feel half the world gravity (the player has no physics gravity service, so it
// warns once that it uses the default gravity) and bounce on the plane of "Sample Fountain Floor".
void AddSampleParticleScene(FileBuilder& file)
{
    RegisterParticleSystemClasses();
    if (Object::ClassIDToRTTI(ParticleSystem::GetClassIDStatic()) == nullptr ||
        Object::ClassIDToRTTI(ParticleSystemRenderer::GetClassIDStatic()) == nullptr)
    {
        ParticleSystem::RegisterClass();
        ParticleSystemRenderer::RegisterClass();
        Object::InitializeAllClasses();
    }
    const char* const names[2] = {"Sample Sparks", "Sample Fountain"};
    for (int i = 0; i < 2; ++i)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(names[i]);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(Vector3f(i == 0 ? -2.0f : 2.0f, 0.0f, 5.0f));
        auto* system = Make<ParticleSystem>();
        system->GetEmissionModule().rate.SetScalar(i == 0 ? 20.0f : 40.0f);
        system->GetInitialModule().startLifetime.SetScalar(2.0f);
        if (i == 1)
        {
            system->GetShapeModule().type = kShapeSphereVolume;
            system->GetInitialModule().gravityModifier = 0.5f;
            // Its particles bounce on a plane one unit below it: "Sample Fountain Floor".
            auto* floorObject = Make<Zelva::GameObject>();
            floorObject->SetName("Sample Fountain Floor");
            Transform* floor = static_cast<Transform*>(Object::AllocateAndAssignInstanceID(
                Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
            floor->Reset();
            floorObject->AddComponentInternal(floor);
            floor->SetLocalPosition(Vector3f(2.0f, -1.0f, 5.0f));
            floorObject->SetActiveBitInternal(true);
            file.Add(floorObject);
            file.Add(floor);
            system->GetCollisionModule().enabled = true;
            system->GetCollisionModule().planes[0] = PPtr<Transform>(floor);
            system->GetCollisionModule().bounce = 0.5f;
        }
        go->AddComponentInternal(system);
        go->AddComponentInternal(Make<ParticleSystemRenderer>());
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
    }
}
} // namespace

namespace
{
// Particle systems driven by scripts. "Sample Scripted Particles" does not play on its own:
// its script "SampleParticleScript" plays it, reports its particle count, simulates it and
// reads its particles; its particles bounce on the plane of "Sample Scripted Floor" and are
// blown along +z by the wind zone on the same object. "Sample
// World Sparks" shoots particles down onto the 3D "Sample Floor" with world collisions and
// collision messages; its script "SampleParticleCollisions" reports the first collision.
void AddSampleScriptedParticles(FileBuilder& file, MonoManager& scripting)
{
    auto make = [](const char* name, const Vector3f& position)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        return go;
    };
    Zelva::GameObject* floor = make("Sample Scripted Floor", Vector3f(-6.0f, -1.0f, 5.0f));
    Zelva::GameObject* scripted = make("Sample Scripted Particles", Vector3f(-6.0f, 0.0f, 5.0f));
    auto* system = Make<ParticleSystem>();
    system->GetSettings().playOnAwake = false;
    system->GetEmissionModule().rate.SetScalar(30.0f);
    system->GetInitialModule().startLifetime.SetScalar(1.5f);
    system->GetCollisionModule().enabled = true;
    system->GetCollisionModule().planes[0] = PPtr<Transform>(floor->QueryComponentTransform());
    // A steady directional wind zone along the object's forward axis, which its external
    // forces module feels.
    if (Object::ClassIDToRTTI(WindZone::GetClassIDStatic()) == nullptr)
        WindZone::RegisterClass();
    auto* wind = Make<WindZone>();
    wind->SetWindMain(3.0f);
    wind->SetWindPulseMagnitude(0.0f);
    system->GetExternalForcesModule().enabled = true;
    scripted->AddComponentInternal(system);
    scripted->AddComponentInternal(Make<ParticleSystemRenderer>());
    scripted->AddComponentInternal(wind);
    scripted->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleParticleScript"));

    // Above the floor's top (y = 0.5), pointing down (the emitter's +z turned to -y).
    Zelva::GameObject* sparks = make("Sample World Sparks", Vector3f(3.0f, 2.0f, 3.0f));
    const float half = 0.5f * 3.14159265358979f * 0.5f;
    sparks->QueryComponentTransform()->SetLocalRotation(
        Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    auto* world = Make<ParticleSystem>();
    world->GetEmissionModule().rate.SetScalar(20.0f);
    world->GetInitialModule().startLifetime.SetScalar(2.0f);
    CollisionModule& collision = world->GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.collisionMessages = true;
    sparks->AddComponentInternal(world);
    sparks->AddComponentInternal(Make<ParticleSystemRenderer>());
    sparks->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleParticleCollisions"));
    for (Zelva::GameObject* go : {floor, scripted, sparks})
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
    }
}
} // namespace

namespace
{
// "Sample Legacy Sparks": a legacy ellipsoid emitter with an animator, a world collider and a
// renderer above the 3D "Sample Floor"; its script "SampleLegacyParticles" reports the
// particle count and the lowest particle.
void AddSampleLegacyParticles(FileBuilder& file, MonoManager& scripting)
{
    auto registered = [](auto* unused)
    {
        using T = std::remove_pointer_t<decltype(unused)>;
        if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
            T::RegisterClass();
    };
    if (Object::ClassIDToRTTI(ParticleEmitter::GetClassIDStatic()) == nullptr)
        ParticleEmitter::RegisterClass();
    registered(static_cast<EllipsoidParticleEmitter*>(nullptr));
    registered(static_cast<ParticleAnimator*>(nullptr));
    registered(static_cast<WorldParticleCollider*>(nullptr));
    registered(static_cast<ParticleRenderer*>(nullptr));
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Legacy Sparks");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(Vector3f(-3.0f, 2.0f, -3.0f));
    auto* emitter = Make<EllipsoidParticleEmitter>();
    emitter->SetEllipsoid(Vector3f(0.5f, 0.0f, 0.5f));
    emitter->SetMinEmission(20.0f);
    emitter->SetMaxEmission(20.0f);
    emitter->SetMinEnergy(2.0f);
    emitter->SetMaxEnergy(2.0f);
    auto* animator = Make<ParticleAnimator>();
    animator->SetForce(Vector3f(0.0f, -9.81f, 0.0f));
    go->AddComponentInternal(emitter);
    go->AddComponentInternal(animator);
    go->AddComponentInternal(Make<WorldParticleCollider>());
    go->AddComponentInternal(Make<ParticleRenderer>());
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleLegacyParticles");
    go->AddComponentInternal(behaviour);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));

    // "Sample Legacy Burst": one burst of 10 short-lived particles whose animator destroys the
    // game object once they have died (the sparks' script reports whether it still exists).
    auto* burst = Make<Zelva::GameObject>();
    burst->SetName("Sample Legacy Burst");
    Transform* burstTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    burstTransform->Reset();
    burst->AddComponentInternal(burstTransform);
    burstTransform->SetLocalPosition(Vector3f(3.0f, 2.0f, -3.0f));
    auto* burstEmitter = Make<EllipsoidParticleEmitter>();
    burstEmitter->SetOneShot(true);
    burstEmitter->SetMinEmission(10.0f);
    burstEmitter->SetMaxEmission(10.0f);
    burstEmitter->SetMinEnergy(0.2f);
    burstEmitter->SetMaxEnergy(0.2f);
    auto* burstAnimator = Make<ParticleAnimator>();
    burstAnimator->SetAutodestruct(true);
    burst->AddComponentInternal(burstEmitter);
    burst->AddComponentInternal(burstAnimator);
    burst->AddComponentInternal(Make<ParticleRenderer>());
    burst->SetActiveBitInternal(true);
    file.Add(burst);
    for (int c = 0; c < burst->GetComponentCount(); ++c)
        file.Add(burst->GetComponentPtrAtIndex(c));
}

namespace
{
// An active game object with a RectTransform (under `parent` when given) and the components.
Zelva::GameObject* MakeSampleCanvasObject(FileBuilder& file, const char* name, Transform* parent,
                                          std::initializer_list<Zelva::Component*> components)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(name);
    RectTransform* transform = static_cast<RectTransform*>(
        Object::AllocateAndAssignInstanceID(RectTransform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    if (parent != nullptr)
        transform->SetParent(parent, Transform::kKeepLocalValues);
    for (Zelva::Component* component : components)
        go->AddComponentInternal(component);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
    return go;
}
} // namespace

void AddSampleCanvasScene(FileBuilder& file, MonoManager& scripting, Camera& camera, MeshRenderer& quad)
{
    quad.SetEnabled(false);
    RegisterSampleClass<RectTransform>();
    RegisterSampleClass<Canvas>();
    RegisterSampleClass<CanvasGroup>();
    RegisterSampleClass<CanvasRenderer>();
    // The canvases draw with the built-in "UI/Default".

    Canvas* overlay = Make<Canvas>();
    overlay->SetOwnRenderModeInternal(kCanvasScreenSpaceOverlay);
    Zelva::GameObject* overlayObject =
        MakeSampleCanvasObject(file, "Sample Overlay Canvas", nullptr,
                               {overlay, MakeSampleScriptBehaviour(file, scripting, "SampleCanvasReport")});
    Transform* overlayTransform = overlayObject->QueryComponentTransform();
    MakeSampleCanvasObject(file, "Sample Overlay A", overlayTransform, {Make<CanvasRenderer>()});
    MakeSampleCanvasObject(file, "Sample Overlay B", overlayTransform, {Make<CanvasRenderer>()});
    CanvasGroup* group = Make<CanvasGroup>();
    group->SetAlpha(0.5f);
    Zelva::GameObject* groupObject =
        MakeSampleCanvasObject(file, "Sample Faded Group", overlayTransform, {group});
    MakeSampleCanvasObject(file, "Sample Faded", groupObject->QueryComponentTransform(),
                           {Make<CanvasRenderer>()});

    Canvas* cameraCanvas = Make<Canvas>();
    cameraCanvas->SetOwnRenderModeInternal(kCanvasScreenSpaceCamera);
    cameraCanvas->SetCamera(PPtr<Camera>(&camera));
    cameraCanvas->SetPlaneDistance(3.0f);
    Zelva::GameObject* cameraObject =
        MakeSampleCanvasObject(file, "Sample Camera Canvas", nullptr, {cameraCanvas});
    MakeSampleCanvasObject(file, "Sample Camera Element", cameraObject->QueryComponentTransform(),
                           {Make<CanvasRenderer>()});
}

// The text scene (see SampleGameOptions::textScene).
void AddSampleTextScene(FileBuilder& file, MonoManager& scripting, MeshRenderer& quad)
{
    quad.SetEnabled(false);
    if (Object::ClassIDToRTTI(Font::GetClassIDStatic()) == nullptr)
        RegisterFontClass();
    if (Object::ClassIDToRTTI(TextMesh::GetClassIDStatic()) == nullptr)
        TextMesh::RegisterClass();
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Text");
    shader->AssignScript(SampleBuiltinShaderSource(
        "Sample/Text", " Properties { _MainTex (\"Font Texture\", 2D) = \"white\" {} }\n",
        "Tags { \"LightMode\" = \"ForwardBase\" } Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha",
        kSampleTextShaderProgram));
    file.Add(shader);
    Texture2D* texture = Make<Texture2D>();
    texture->SetName("DejaVu Sans Texture");
    texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, 1, 0);
    file.Add(texture);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("DejaVu Sans Material");
    material->SetShader(shader);
    material->GetSavedProperties().m_TexEnvs[ShaderLab::FastPropertyName("_MainTex")].m_Texture =
        PPtr<Texture>(texture);
    file.Add(material);
    Font* font = Make<Font>();
    font->SetName("DejaVu Sans");
    font->m_ConvertCase = kFontDynamic;
    font->m_FontSize = kSampleTextFontSize;
    font->m_FontNames = {"DejaVu Sans"};
    font->m_Texture = PPtr<Texture>(texture);
    font->m_DefaultMaterial = PPtr<Zelva::Material>(material);
    file.Add(font);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Text");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(Vector3f(0.0f, 0.0f, kSampleQuadDistance - 1.0f));
    MeshRenderer* renderer = Make<MeshRenderer>();
    renderer->SetMaterialCount(1);
    PPtr<Material> rendererMaterial;
    rendererMaterial.SetInstanceID(material->GetInstanceID());
    renderer->SetMaterial(rendererMaterial, 0);
    go->AddComponentInternal(renderer);
    TextMesh* text = Make<TextMesh>();
    text->Reset();
    // At the default pixel scale of 0.1 and a character size of 0.25 a font pixel is 0.025
    // world units: the word, about 110 font pixels wide, spans about 2.7 of the view's 6 at 4
    // units from the camera.
    text->AssignForWriting(kSampleTextInitial, PPtr<Font>(font), 4, 1, 0.25f);
    go->AddComponentInternal(text);
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleText");
    go->AddComponentInternal(behaviour);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}

// An active game object of that name with a transform and the game assembly's script class.
void AddSampleScriptObject(FileBuilder& file, MonoManager& scripting, const char* objectName,
                           const char* scriptClass)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(objectName);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, scriptClass);
    go->AddComponentInternal(behaviour);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}

// The avatar scene (see SampleGameOptions::avatarScene): "Rig" > "Body" > "Pelvis", the
// script "SampleAvatarBuilder" on "Rig".
void AddSampleAvatarScene(FileBuilder& file, MonoManager& scripting)
{
    Transform* parent = nullptr;
    for (const char* name : {"Rig", "Body", "Pelvis"})
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        if (parent != nullptr)
        {
            transform->SetParent(parent, Transform::kKeepLocalValues);
            transform->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        }
        else
            go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAvatarBuilder"));
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
        parent = transform;
    }
}

// A non-legacy clip of `length` seconds for an animator; with `toX` its dense curves take the
// root's local position from x 0 to x toX over the length (two frames, linear between them).
AnimationClip* MakeSampleAnimatorClip(const char* name, float length, bool loop, const float* toX)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(false);
    clip->SetSampleRate(1.0f / length);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = length;
    muscle->m_LoopTime = loop;
    ChainedBlockAllocator& allocator = clip->GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(allocator);
    muscle->m_Clip.Set(curves);
    if (toX == nullptr)
        return clip;
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f / length;
    dense.m_BeginTime = 0.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 6, allocator);
    const float samples[6] = {0.0f, 0.0f, 0.0f, *toX, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
        dense.m_SampleArray.Get()[i] = samples[i];
    GenericBinding position;
    position.path = 0; // the animator's own transform
    position.attribute = 1;
    position.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
    clip->GetBindingConstant().genericBindings.push_back(position);
    return clip;
}

// The animator scene (see SampleGameOptions::animatorScene).
void AddSampleAnimatorScene(FileBuilder& file, MonoManager& scripting)
{
    const float moveTo = 2.0f;
    AnimationClip* idle = MakeSampleAnimatorClip("Sample Idle", 1.0f, false, nullptr);
    AnimationClip* move = MakeSampleAnimatorClip("Sample Move", 1.0f, true, &moveTo);
    file.Add(idle);
    file.Add(move);

    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Sample Controller");
    ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    LayerConstant& layer = record(constant->m_LayerArray, 0);
    layer.m_Binding = CRC32OfString("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    machine.m_DefaultState = 0;
    const char* const names[2] = {"Idle", "Move"};
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 2, allocator);
    for (uint32_t s = 0; s < 2; ++s)
    {
        StateConstant& state = record(machine.m_StateConstantArray, s);
        const std::string path = std::string("Base Layer.") + names[s];
        state.m_NameID = CRC32OfString(names[s]);
        state.m_PathID = CRC32OfString(path.c_str());
        state.m_FullPathID = state.m_PathID;
        state.m_Loop = s == 1;
        state.m_Speed = 1.0f;
        controller->GetTOS()[state.m_NameID] = names[s];
        controller->GetTOS()[state.m_FullPathID] = path;
        AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
        state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
        AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
        BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
        AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
        BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
        node.m_ClipID = s;
        node.m_Duration = 1.0f;
        if (s == 0)
        {
            // Idle -> Move when Speed > 0.5, at once.
            AllocateBlobArray(state.m_TransitionConstantCount, state.m_TransitionConstantArray, 1, allocator);
            TransitionConstant& transition = record(state.m_TransitionConstantArray, 0);
            transition.m_DestinationState = 1;
            transition.m_HasExitTime = false;
            transition.m_TransitionDuration = 0.0f;
            transition.m_InterruptionSource = kInterruptionSourceNone;
            AllocateBlobArray(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, 1, allocator);
            ConditionConstant& condition = record(transition.m_ConditionConstantArray, 0);
            condition.m_ConditionMode = kConditionModeGreater;
            condition.m_EventID = CRC32OfString("Speed");
            condition.m_EventThreshold = 0.5f;
        }
    }
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1, allocator);
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0).m_Destination = 0;

    ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(allocator);
    AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 1, allocator);
    values->m_ValueArray.Get()[0] = ValueConstant{CRC32OfString("Speed"), 0, kParameterFloat, 0};
    constant->m_Values.Set(values);
    ValueArray* defaults = NewBlobRecord<ValueArray>(allocator);
    AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, 1, allocator);
    constant->m_DefaultValues.Set(defaults);
    controller->SetController(constant, 0);
    controller->GetTOS()[CRC32OfString("Speed")] = "Speed";
    controller->GetTOS()[CRC32OfString("Base Layer")] = "Base Layer";
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(idle));
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(move));

    // The behaviour of "Move" (a script object of its own, cloned per animator).
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleAnimatorMoveBehaviour");
    behaviour->SetName("Sample Move Behaviour");
    file.Add(behaviour);
    controller->GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>(behaviour));
    StateMachineBehaviourVectorDescription& description = controller->GetStateMachineBehaviourVectorDescription();
    description.m_StateMachineBehaviourRanges.push_back(
        {StateKey{CRC32OfString("Base Layer.Move"), 0}, StateRange{0u, 1u}});
    description.m_StateMachineBehaviourIndices.push_back(0u);
    file.Add(controller);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Animated Cube");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    Animator* animator = Make<Animator>();
    animator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
    go->AddComponentInternal(animator);
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAnimatedCube"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));

    // A second animator of the controller animating physics (it stays in Idle); its script
    // counts the fixed steps and its OnAnimatorMove calls.
    auto* physicsGo = Make<Zelva::GameObject>();
    physicsGo->SetName("Sample Physics Animated Cube");
    Transform* physicsTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    physicsTransform->Reset();
    physicsGo->AddComponentInternal(physicsTransform);
    Animator* physicsAnimator = Make<Animator>();
    physicsAnimator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
    physicsAnimator->SetUpdateMode(Animator::kUpdateAnimatePhysics);
    physicsGo->AddComponentInternal(physicsAnimator);
    physicsGo->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SamplePhysicsAnimatedCube"));
    physicsGo->SetActiveBitInternal(true);
    file.Add(physicsGo);
    for (int c = 0; c < physicsGo->GetComponentCount(); ++c)
        file.Add(physicsGo->GetComponentPtrAtIndex(c));
}

// The optimised animator scene (see SampleGameOptions::optimizedAnimatorScene): "Sample
// Optimized Character" > "Hips" > "Spine" > "Chest" > "Hand", each bone 0.1 above its parent,
// with an Animator playing "Sample Sway Controller" (one looping state "Sway" of the 1 s clip
// "Sample Sway", Chest's local position x 0 to 2) and the script "SampleOptimizedCharacter".
void AddSampleOptimizedAnimatorScene(FileBuilder& file, MonoManager& scripting)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("Sample Sway");
    clip->SetLegacy(false);
    clip->SetSampleRate(1.0f);
    ClipMuscleConstant* muscle = clip->EnsureMuscleClip(4096);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    ChainedBlockAllocator& clipAllocator = clip->GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(clipAllocator);
    muscle->m_Clip.Set(curves);
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f;
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 6, clipAllocator);
    const float samples[6] = {0.0f, 0.1f, 0.0f, 2.0f, 0.1f, 0.0f};
    for (int i = 0; i < 6; ++i)
        dense.m_SampleArray.Get()[i] = samples[i];
    GenericBinding chest;
    chest.path = CRC32OfString("Hips/Spine/Chest");
    chest.attribute = 1;
    chest.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
    clip->GetBindingConstant().genericBindings.push_back(chest);
    file.Add(clip);

    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Sample Sway Controller");
    ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    LayerConstant& layer = record(constant->m_LayerArray, 0);
    layer.m_Binding = CRC32OfString("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 1, allocator);
    StateConstant& state = record(machine.m_StateConstantArray, 0);
    state.m_NameID = CRC32OfString("Sway");
    state.m_PathID = state.m_FullPathID = CRC32OfString("Base Layer.Sway");
    state.m_Loop = true;
    state.m_Speed = 1.0f;
    controller->GetTOS()[state.m_NameID] = "Sway";
    controller->GetTOS()[state.m_FullPathID] = "Base Layer.Sway";
    controller->GetTOS()[layer.m_Binding] = "Base Layer";
    AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
    state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
    AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
    BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
    AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
    BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
    node.m_ClipID = 0;
    node.m_Duration = 1.0f;
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1, allocator);
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0).m_Destination = 0;
    constant->m_Values.Set(NewBlobRecord<ValueArrayConstant>(allocator));
    constant->m_DefaultValues.Set(NewBlobRecord<ValueArray>(allocator));
    controller->SetController(constant, 0);
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    file.Add(controller);

    Transform* parent = nullptr;
    for (const char* name : {"Sample Optimized Character", "Hips", "Spine", "Chest", "Hand"})
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        if (parent != nullptr)
        {
            transform->SetParent(parent, Transform::kKeepLocalValues);
            transform->SetLocalPosition(Vector3f(0.0f, 0.1f, 0.0f));
        }
        else
        {
            Animator* animator = Make<Animator>();
            animator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
            go->AddComponentInternal(animator);
            go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleOptimizedCharacter"));
        }
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
        parent = transform;
    }
}

// The humanoid scene (see SampleGameOptions::humanoidScene): the animator tests' humanoid as
// "Sample Humanoid", its avatar built here through the human path, its muscle clip swinging
// the left arm with foot goals (the right sole planted at its rest place, the left one
// creeping forward 0.05 a second, slow enough for stabilised feet to hold it), the IK-pass
// controller with foot IK, and the script "SampleHumanoid" on the root.
void AddSampleHumanoidScene(FileBuilder& file, MonoManager& scripting)
{
    std::map<std::string, Zelva::GameObject*> bones;
    Zelva::GameObject* root = humanoidrig::BuildBody("Sample Humanoid", bones);
    Avatar* avatar = Make<Avatar>();
    avatar->SetName("Sample Humanoid Avatar");
    const std::string error = humanoidrig::BuildAvatar(*avatar, root);
    if (!error.empty() || avatar->GetAsset() == nullptr)
        std::fprintf(stderr, "the sample humanoid's avatar: %s\n", error.c_str());
    file.Add(avatar);
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("Sample Humanoid Arm");
    if (avatar->GetAsset() != nullptr)
    {
        const Human& human = *avatar->GetAsset()->m_Human;
        // The soles lie 0.08 (the rig's foot length) along +x of the ankles at (±0.1, 0.08, 0).
        std::vector<humanoidrig::MuscleClipCurve> feet = humanoidrig::GoalCurves(
            human, kLeftFootGoal, Vector3f(-0.02f, 0.08f, 0.0f), Vector3f(-0.02f, 0.08f, 0.05f));
        const std::vector<humanoidrig::MuscleClipCurve> right = humanoidrig::GoalCurves(
            human, kRightFootGoal, Vector3f(0.18f, 0.08f, 0.0f), Vector3f(0.18f, 0.08f, 0.0f));
        feet.insert(feet.end(), right.begin(), right.end());
        humanoidrig::FillMuscleClip(*clip, human, -1.0f, 1.0f, feet);
    }
    file.Add(clip);
    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Sample Humanoid Controller");
    humanoidrig::FillController(*controller, clip);
    controller->GetTOS()[CRC32OfString("Pose")] = "Pose";
    controller->GetTOS()[CRC32OfString("Base Layer.Pose")] = "Base Layer.Pose";
    file.Add(controller);
    Animator* animator = Make<Animator>();
    animator->SetAvatarReference(PPtr<Avatar>(avatar));
    animator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
    root->AddComponentInternal(animator);
    root->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleHumanoid"));
    for (auto& [name, go] : bones)
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
    }
}

// The animation API scene (see SampleGameOptions::animationApi): "AnimationApi" with an
// Animation holding the legacy clip "ApiClip" (local position x from 0 to 1 over 3 s) and the
// script "SampleAnimationApi".
void AddSampleAnimationApiScene(FileBuilder& file, MonoManager& scripting)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("ApiClip");
    clip->SetLegacy(true);
    Vector3Curve position;
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    position.curve.AddKey(KeyframeTpl<Vector3f>(3.0f, Vector3f(1.0f, 0.0f, 0.0f)));
    clip->GetPositionCurves().push_back(position);
    file.Add(clip);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("AnimationApi");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    Animation* animation = Make<Animation>();
    animation->SetClip(clip);
    animation->SetClips(Animation::Clips{PPtr<AnimationClip>(clip)});
    animation->SetPlayAutomatically(false);
    go->AddComponentInternal(animation);
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAnimationApi"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}

// The animator API scene (see SampleGameOptions::animatorApi).
void AddSampleAnimatorApiScene(FileBuilder& file, MonoManager& scripting)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Animator Api");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    go->AddComponentInternal(Make<Animator>());
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAnimatorApi"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}

// The animator sampling scene (see SampleGameOptions::animatorSampling).
void AddSampleAnimatorSamplingScene(FileBuilder& file, MonoManager& scripting)
{
    // "SampledClip": muscle data moving its object's local x from 0 to 2 and its child "Arm"'s
    // local z from 0 to 4 over 1 s (two dense frames), and a legacy curve holding Arm at x 5
    // (added first: a change of a clip's curves drops its muscle data).
    AnimationClip* sampled = Make<AnimationClip>();
    sampled->SetName("SampledClip");
    sampled->SetLegacy(false);
    Vector3Curve armX;
    armX.path = "Arm";
    armX.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(5.0f, 0.0f, 0.0f)));
    armX.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(5.0f, 0.0f, 0.0f)));
    sampled->GetPositionCurves().push_back(armX);
    sampled->ClipWasModified();
    ClipMuscleConstant* muscle = sampled->EnsureMuscleClip(4096);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    ChainedBlockAllocator& clipAllocator = sampled->GetClipAllocator();
    Clip* curves = NewBlobRecord<Clip>(clipAllocator);
    muscle->m_Clip.Set(curves);
    DenseClip& dense = curves->m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = 6;
    dense.m_SampleRate = 1.0f;
    dense.m_BeginTime = 0.0f;
    const float samples[12] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f};
    AllocateBlobArray(dense.m_SampleArraySize, dense.m_SampleArray, 12, clipAllocator);
    for (int i = 0; i < 12; ++i)
        dense.m_SampleArray.Get()[i] = samples[i];
    for (uint32_t path : {0u, CRC32OfString("Arm")})
    {
        GenericBinding position;
        position.path = path;
        position.attribute = 1;
        position.classID = static_cast<uint16_t>(Transform::GetClassIDStatic());
        sampled->GetBindingConstant().genericBindings.push_back(position);
    }
    file.Add(sampled);
    // "ZeroTurn": a legacy clip whose rotation keys are (0, 0, 0, 0).
    AnimationClip* turn = Make<AnimationClip>();
    turn->SetName("ZeroTurn");
    turn->SetLegacy(true);
    QuaternionCurve rotation;
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    turn->GetRotationCurves().push_back(rotation);
    file.Add(turn);
    AnimationClip* idle = MakeSampleAnimatorClip("SamplingIdle", 1.0f, false, nullptr);
    file.Add(idle);

    // "Sampling Controller": one layer of one state playing SamplingIdle; the other two clips
    // are listed after it, so that the script finds them.
    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Sampling Controller");
    ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
    auto record = [&](auto& array, uint32_t index) -> auto&
    {
        return *NewBlobRecordIn(allocator, array, index);
    };
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(allocator);
    AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 1, allocator);
    LayerConstant& layer = record(constant->m_LayerArray, 0);
    layer.m_Binding = CRC32OfString("Base Layer");
    layer.m_DefaultWeight = 1.0f;
    AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 1, allocator);
    StateMachineConstant& machine = record(constant->m_StateMachineArray, 0);
    machine.m_MotionSetCount = 1;
    AllocateBlobArray(machine.m_StateConstantCount, machine.m_StateConstantArray, 1, allocator);
    StateConstant& state = record(machine.m_StateConstantArray, 0);
    state.m_NameID = CRC32OfString("Idle");
    state.m_PathID = state.m_FullPathID = CRC32OfString("Base Layer.Idle");
    state.m_Speed = 1.0f;
    AllocateBlobArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray, 1, allocator);
    state.m_BlendTreeConstantIndexArray.Get()[0] = 0;
    AllocateBlobArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray, 1, allocator);
    BlendTreeConstant& tree = record(state.m_BlendTreeConstantArray, 0);
    AllocateBlobArray(tree.m_NodeCount, tree.m_NodeArray, 1, allocator);
    BlendTreeNodeConstant& node = record(tree.m_NodeArray, 0);
    node.m_ClipID = 0;
    node.m_Duration = 1.0f;
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 1, allocator);
    SelectorStateConstant& entry = record(machine.m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, allocator);
    record(entry.m_TransitionConstantArray, 0).m_Destination = 0;
    constant->m_Values.Set(NewBlobRecord<ValueArrayConstant>(allocator));
    constant->m_DefaultValues.Set(NewBlobRecord<ValueArray>(allocator));
    controller->SetController(constant, 0);
    controller->GetTOS()[state.m_NameID] = "Idle";
    controller->GetTOS()[state.m_FullPathID] = "Base Layer.Idle";
    controller->GetTOS()[layer.m_Binding] = "Base Layer";
    for (AnimationClip* clip : {idle, sampled, turn})
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    file.Add(controller);

    // "Sampling With Controller" (its animator plays the controller; the script
    // "SampleAnimatorSampling") and "Sampling Without Controller" (an animator alone), each
    // with a child "Arm".
    for (int withController = 1; withController >= 0; --withController)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(withController ? "Sampling With Controller" : "Sampling Without Controller");
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        Animator* animator = Make<Animator>();
        if (withController)
            animator->SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController>(controller));
        go->AddComponentInternal(animator);
        if (withController)
            go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleAnimatorSampling"));
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));

        auto* arm = Make<Zelva::GameObject>();
        arm->SetName("Arm");
        Transform* armTransform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        armTransform->Reset();
        arm->AddComponentInternal(armTransform);
        armTransform->SetParent(transform, Transform::kKeepLocalValues);
        arm->SetActiveBitInternal(true);
        file.Add(arm);
        file.Add(armTransform);
    }
}

// The GUI scene (see SampleGameOptions::guiScene): the report's script keeps the font
// "Sample GUI Font" (line spacing 18.9, size 16, no texture) in its field "font", set through
// its own UseFont at build time.
bool AddSampleGUIScene(FileBuilder& file, MonoManager& scripting, std::string& error)
{
    AddSampleScriptObject(file, scripting, "Sample GUI A", "SampleGUIPrinter");
    AddSampleScriptObject(file, scripting, "Sample GUI B", "SampleGUIThrowing");
    if (Object::ClassIDToRTTI(Font::GetClassIDStatic()) == nullptr)
        RegisterFontClass();
    Font* font = Make<Font>();
    font->SetName("Sample GUI Font");
    font->m_LineSpacing = 18.9f;
    font->m_FontSize = 16;
    file.Add(font);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample GUI Report");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleGUIReport");
    go->AddComponentInternal(behaviour);
    if (!CallSampleScriptWith(*behaviour, "UseFont", font, error))
        return false;
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
    return true;
}

// The legacy GUI scene (see SampleGameOptions::legacyGUIScene).
void AddSampleLegacyGUIScene(FileBuilder& file, MonoManager& scripting)
{
    RegisterSampleClass<RectTransform>();
    Zelva::GameObject* go = MakeSampleCanvasObject(
        file, "Sample Legacy GUI", nullptr, {MakeSampleScriptBehaviour(file, scripting, "SampleLegacyGUI")});
    auto* transform = static_cast<RectTransform*>(go->QueryComponentTransform());
    transform->SetSizeDelta(Vector2f(120.0f, 40.0f));
    MakeSampleCanvasObject(file, "Sample Legacy GUI Rect", transform, {});
}

// The GUI text scene (see SampleGameOptions::guiTextScene).
void AddSampleGUITextScene(FileBuilder& file, MonoManager& scripting, Camera& camera, MeshRenderer& quad)
{
    quad.SetEnabled(false);
    if (Object::ClassIDToRTTI(GUIElement::GetClassIDStatic()) == nullptr)
        RegisterGUIElementClasses();
    RegisterSampleClass<GUILayer>();
    RegisterSampleClass<GUITexture>();
    RegisterSampleClass<GUIText>();
    GUILayer* layer = Make<GUILayer>();
    camera.GetGameObject().AddComponentInternal(layer);
    file.Add(layer);

    Texture2D* texture = Make<Texture2D>();
    texture->SetName("Sample GUI Texture");
    texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0);
    const ColorRGBA32 colour{static_cast<uint8_t>(kSampleGUITextureColor[0]),
                             static_cast<uint8_t>(kSampleGUITextureColor[1]),
                             static_cast<uint8_t>(kSampleGUITextureColor[2]), 255};
    std::vector<ColorRGBA32> pixels(64, colour);
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    file.Add(texture);
    auto place = [&](const char* name, const Vector3f& position, const Vector3f& scale, Zelva::Component* element,
                     Zelva::Component* script)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        transform->SetLocalScale(scale);
        go->AddComponentInternal(element);
        if (script != nullptr)
            go->AddComponentInternal(script);
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
    };
    GUITexture* shown = Make<GUITexture>();
    shown->Reset();
    shown->SetTexture(texture);
    // The GUI texture shader doubles the colour: grey 0.5 shows the texture as it is.
    shown->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    place("Sample GUI Texture", Vector3f(0.25f, 0.5f, 0.0f), Vector3f(0.2f, 0.2f, 1.0f), shown, nullptr);
    GUIText* text = Make<GUIText>();
    text->Reset();
    text->m_Text = "GUI";
    text->m_Anchor = 4;
    // A greater local z draws later, over the texture.
    place("Sample GUI Text", Vector3f(0.5f, 0.5f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), text,
          MakeSampleScriptBehaviour(file, scripting, "SampleGUIText"));
}

// The movie scene: "Sample Movie", a 16 x 16 movie of 25 frames a second lasting 1 s with the
// comment "DURATION=1" and no audio, in the resources table under kSampleMoviePath, and
// "Sample Movie Report", whose script plays it and reports (see SampleGameOptions::movieScene).
bool AddSampleMovieScene(FileBuilder& file, MonoManager& scripting, std::string& error)
{
    movieencoder::MovieDescription description;
    description.width = 16;
    description.height = 16;
    description.framesPerSecond = 25;
    description.frameCount = 25;
    description.videoComments = {"DURATION=1"};
    // A grey ramp moving one step a frame.
    description.frame = [](int index, movieencoder::Planes& planes)
    {
        for (size_t i = 0; i < planes.y.size(); ++i)
            planes.y[i] = uint8_t(16 + (i + size_t(index) * 8) % 220);
    };
    const std::vector<uint8_t> bytes = movieencoder::EncodeMovie(description);
    if (bytes.empty())
    {
        error = "the sample movie could not be encoded";
        return false;
    }
    MovieTexture* movie = Make<MovieTexture>();
    movie->SetName("Sample Movie");
    movie->SetMovieData(bytes.data(), bytes.size());
    file.Add(movie);
    for (auto& [object, localID] : file.objects)
        if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(object))
            resources->GetContainer().emplace(kSampleMoviePath, PPtr<Object>(movie));
    AddSampleScriptObject(file, scripting, "Sample Movie Report", "SampleMovieReport");
    return true;
}

// The files of the script's media downloads (see SampleGameOptions::downloadMediaFolder).
bool WriteSampleDownloadMedia(const fs::path& folder, std::string& error)
{
    std::error_code made;
    fs::create_directories(folder, made);
    const double pi = 3.14159265358979323846;
    std::vector<int16_t> tone(22050 * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
    {
        tone[2 * i] = int16_t(std::lround(0.5 * std::cos(2.0 * pi * 441.0 * double(i) / 44100.0) * 32767.0));
        tone[2 * i + 1] = int16_t(std::lround(0.25 * std::cos(2.0 * pi * 882.0 * double(i) / 44100.0) * 32767.0));
    }
    const std::vector<uint8_t> toneWav = AudioKit::MakePCMWavFile(2, 44100, 16, tone.data(), tone.size() * 2);
    std::vector<int16_t> voice(8000);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = int16_t((int(i) * 37) % 16000 - 8000);
    const std::vector<uint8_t> voiceWav =
        AudioKit::MakePCMWavFile(1, 22050, 16, voice.data(), voice.size() * 2);

    movieencoder::MovieDescription description;
    description.videoComments = {"DURATION=1"};
    description.frame = [](int index, movieencoder::Planes& planes)
    {
        for (size_t i = 0; i < planes.y.size(); ++i)
            planes.y[i] = uint8_t(16 + (i + size_t(index) * 8) % 220);
    };
    description.audio = true;
    description.audioChannels = 2;
    description.audioRate = 22050;
    const std::vector<uint8_t> movie = movieencoder::EncodeMovie(description);
    if (movie.empty())
    {
        error = "the sample download movie could not be encoded";
        return false;
    }
    movieencoder::MovieDescription vorbis;
    vorbis.video = false;
    vorbis.audio = true;
    vorbis.audioChannels = 2;
    vorbis.audioSeconds = 0.5;
    const std::vector<uint8_t> vorbisBytes = movieencoder::EncodeMovie(vorbis);
    if (vorbisBytes.empty())
    {
        error = "the sample download sound could not be encoded";
        return false;
    }
    return WriteSampleFile(folder / "tone.wav", toneWav, error) &&
           WriteSampleFile(folder / "tone.ogg", vorbisBytes, error) &&
           WriteSampleFile(folder / "tone.bin", toneWav, error) &&
           WriteSampleFile(folder / "voice.wav", voiceWav, error) &&
           WriteSampleFile(folder / "movie.ogv", movie, error);
}

// "Mover": an Animation playing automatically the legacy loop clip "Slide" (local position x
// from 0 at 0 s to 2 at 1 s, linear, and an event at 0.5 s calling OnHalf(float) with 7), and
// the script "SampleMover" that reports the position and the events.
void AddSampleMover(FileBuilder& file, MonoManager& scripting)
{
    AnimationClip* slide = Make<AnimationClip>();
    slide->SetName("Slide");
    slide->SetLegacy(true);
    slide->SetWrapMode(2);
    Vector3Curve position;
    KeyframeTpl<Vector3f> first(0.0f, Vector3f(0.0f, 0.0f, 0.0f));
    KeyframeTpl<Vector3f> last(1.0f, Vector3f(2.0f, 0.0f, 0.0f));
    first.outSlope = last.inSlope = Vector3f(2.0f, 0.0f, 0.0f);
    first.inSlope = last.outSlope = Vector3f(2.0f, 0.0f, 0.0f);
    position.curve.AddKey(first);
    position.curve.AddKey(last);
    slide->GetPositionCurves().push_back(position);
    AnimationEventList events(1);
    events[0].time = 0.5f;
    events[0].functionName = "OnHalf";
    events[0].floatParameter = 7.0f;
    slide->SetEvents(events);
    file.Add(slide);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Mover");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    Animation* animation = Make<Animation>();
    animation->SetClip(slide);
    animation->SetClips(Animation::Clips{PPtr<AnimationClip>(slide)});
    animation->SetPlayAutomatically(true);
    go->AddComponentInternal(animation);
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleMover"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}

// Four animation clips in the resources table under "sampleclips/...", and the script
// "SampleAnimationClips" that loads and reports them: "EmptyClip" (legacy, no curves),
// "FlipbookClip" (legacy, an object-reference curve with keys at 0 and 1 s at 30 frames per
// second), "EventClip" (legacy, events at 0.5 and 2 s) and "MuscleClip" (not legacy, a muscle
// clip from 0.25 to 1.25 s).
void AddSampleAnimationClips(FileBuilder& file, MonoManager& scripting)
{
    auto addResource = [&](Object* object, const char* path)
    {
        file.Add(object);
        for (auto& [candidate, localID] : file.objects)
            if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(candidate))
                resources->GetContainer().emplace(path, PPtr<Object>(object));
    };
    AnimationClip* empty = Make<AnimationClip>();
    empty->SetName("EmptyClip");
    empty->SetLegacy(true);
    addResource(empty, "sampleclips/emptyclip");

    TextAsset* frame = Make<TextAsset>();
    frame->SetName("Sample Flipbook Frame");
    frame->SetScript("frame");
    file.Add(frame);
    AnimationClip* flipbook = Make<AnimationClip>();
    flipbook->SetName("FlipbookClip");
    flipbook->SetLegacy(true);
    flipbook->SetSampleRate(30.0f);
    PPtrCurve frames;
    frames.attribute = "m_Sprite";
    frames.classID = 212;
    for (float time : {0.0f, 1.0f})
    {
        PPtrKeyframe key;
        key.time = time;
        key.value = PPtr<Object>(frame);
        frames.curve.push_back(key);
    }
    flipbook->GetPPtrCurves().push_back(frames);
    addResource(flipbook, "sampleclips/flipbookclip");

    AnimationClip* events = Make<AnimationClip>();
    events->SetName("EventClip");
    events->SetLegacy(true);
    AnimationEventList list(2);
    list[0].time = 2.0f;
    list[0].functionName = "OnSampleEventEnd";
    list[1].time = 0.5f;
    list[1].functionName = "OnSampleEvent";
    events->SetEvents(list);
    addResource(events, "sampleclips/eventclip");

    AnimationClip* muscle = Make<AnimationClip>();
    muscle->SetName("MuscleClip");
    ClipMuscleConstant* constant = muscle->EnsureMuscleClip(0);
    constant->m_StartTime = 0.25f;
    constant->m_StopTime = 1.25f;
    addResource(muscle, "sampleclips/muscleclip");

    AddSampleScriptObject(file, scripting, "Sample Animation Clips", "SampleAnimationClips");
    AddSampleMover(file, scripting);
}

// The animator controller "Locomotion" in the resources table under
// "samplecontrollers/locomotion", reported by the clip script: its constant is written empty
// (the writer completes it), with the names of two state hashes and the sample's muscle clip
// in its clip list.
void AddSampleAnimatorController(FileBuilder& file)
{
    AnimatorController* controller = Make<AnimatorController>();
    controller->SetName("Locomotion");
    for (const char* name : {"Base Layer.Idle", "Base Layer.Walk"})
        controller->GetTOS()[CRC32OfString(name)] = name;
    for (auto& [object, localID] : file.objects)
        if (auto* clip = dynamic_zelva_object_cast<AnimationClip>(object);
            clip != nullptr && std::strcmp(clip->GetName(), "MuscleClip") == 0)
            controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    file.Add(controller);
    for (auto& [object, localID] : file.objects)
        if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(object))
            resources->GetContainer().emplace("samplecontrollers/locomotion", PPtr<Object>(controller));

    // "Locomotion Override" over it, under "samplecontrollers/locomotionoverride": the muscle
    // clip replaced by the flipbook clip, loaded by the clip script like the controller.
    AnimatorOverrideController* override = Make<AnimatorOverrideController>();
    override->SetName("Locomotion Override");
    override->GetClipPairs().clear();
    PPtr<RuntimeAnimatorController> base(controller);
    AnimationClipOverride pair;
    for (auto& [object, localID] : file.objects)
        if (auto* clip = dynamic_zelva_object_cast<AnimationClip>(object))
        {
            if (std::strcmp(clip->GetName(), "MuscleClip") == 0)
                pair.m_OriginalClip = PPtr<AnimationClip>(clip);
            else if (std::strcmp(clip->GetName(), "FlipbookClip") == 0)
                pair.m_OverrideClip = PPtr<AnimationClip>(clip);
        }
    override->GetClipPairs().push_back(pair);
    override->SetController(base);
    file.Add(override);
    for (auto& [object, localID] : file.objects)
        if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(object))
            resources->GetContainer().emplace("samplecontrollers/locomotionoverride", PPtr<Object>(override));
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

// "Sample Terrain": a 129 x 129 terrain asset rising along x from 0 to 8 (over 64 x 64), a
// Terrain and a Tree (no wind asset) on layer 4 (which the sample camera does not draw, so the
// pictures stay as they are) and the script "SampleTerrainScript", whose serialized field holds
// the asset; the script uses the terrain's script API on its first frame, destroys the asset on
// its second and prints every change message it gets. Without the managed runtime
// (scriptFieldValues off) only the script reference is written and the field stays empty.
bool AddSampleTerrain(FileBuilder& file, MonoManager& scripting, bool scriptFieldValues, std::string& error)
{
    if (Object::ClassIDToRTTI(TerrainData::GetClassIDStatic()) == nullptr)
        RegisterTerrainDataClass();
    if (Object::ClassIDToRTTI(Terrain::GetClassIDStatic()) == nullptr)
        RegisterTerrainClass();
    auto* data = Make<TerrainData>();
    data->SetName("Sample Terrain Data");
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(129);
    heightmap.SetSize(Vector3f(64.0f, 8.0f, 64.0f));
    std::vector<float> ramp(size_t(129) * 129);
    for (int x = 0; x < 129; ++x)
        for (int z = 0; z < 129; ++z)
            ramp[size_t(z) * 129 + size_t(x)] = float(x) / 128.0f;
    heightmap.SetHeights(0, 0, 129, 129, ramp.data(), false);
    file.Add(data);

    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Terrain");
    go->SetLayer(4);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(Vector3f(-32.0f, -4.0f, 40.0f));
    auto* terrain = Make<Terrain>();
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    // The diffuse set is the one the sample ships shaders for.
    terrain->SetMaterialType(kTerrainBuiltinLegacyDiffuse);
    go->AddComponentInternal(terrain);
    // A Tree without wind asset, for the script's tree properties.
    if (Object::ClassIDToRTTI(Tree::GetClassIDStatic()) == nullptr)
        TreeRegisterClass();
    go->AddComponentInternal(Make<Tree>());
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleTerrainScript");
    go->AddComponentInternal(behaviour);
    // The field is set through the script's own code, on its managed instance, where the
    // builder writes script fields at all.
    if (scriptFieldValues && !CallSampleScriptWith(*behaviour, "UseAsset", data, error))
        return false;
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
    return true;
}
} // namespace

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

const float kSampleProceduralColor[4] = {0.2f, 0.6f, 1.0f, 1.0f};
const float kSampleTerrainColor[4] = {0.9f, 0.6f, 0.2f, 1.0f};
const float kSampleTerrainClearColor[4] = {0.05f, 0.1f, 0.4f, 1.0f};
const float kSampleTerrainPictureOrigin[3] = {200.0f, 0.0f, 200.0f};
const float kSampleTreeColor[4] = {0.1f, 0.7f, 0.2f, 1.0f};
const float kSampleTreeSize[2] = {4.0f, 6.0f};
const float kSampleTreePicturePosition[2] = {0.25f, 0.5f};
const float kSampleFarTreePicturePosition[2] = {0.875f, 0.5f};
const float kSampleLODTreePicturePosition[2] = {0.5f, 0.2f};
const float kSampleTreeBillboardDistance = 10.0f;

const float kSampleSplatTerrainOrigin[3] = {600.0f, 0.0f, 600.0f};
const float kSampleSplatTerrainSize = 128.0f;
const float kSampleSplatBasemapDistance = 100.0f;
const float kSampleSplatCameraSize = 60.0f;
const float kSampleSplatCameraPitch = 60.0f;
const float kSampleSplatCameraDistance = 100.0f;
const float kSampleGrassColor[4] = {0.1f, 0.3f, 1.0f, 1.0f};
const float kSampleGrassHeight = 6.0f;
const float kSampleGrassArea[4] = {8.0f, 8.0f, 24.0f, 24.0f};

namespace
{
Texture2D* MakeSampleSolidTexture(FileBuilder& file, const char* name, const float colour[4])
{
    Texture2D* texture = Make<Texture2D>();
    texture->SetName(name);
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
    const ColorRGBA32 texel(uint8_t(colour[0] * 255.0f + 0.5f), uint8_t(colour[1] * 255.0f + 0.5f),
                            uint8_t(colour[2] * 255.0f + 0.5f), 255);
    std::vector<ColorRGBA32> pixels(16, texel);
    texture->SetPixels32(0, pixels.data(), 16);
    file.Add(texture);
    return texture;
}

void AddSampleTerrainShader(FileBuilder& file, ScriptMapper& map, const std::string& name,
                            const std::string& source)
{
    Shader* shader = Make<Shader>();
    shader->SetName(name.c_str());
    shader->AssignScript(source);
    file.Add(shader);
    map.AddBuiltinShader(name, PPtr<Shader>(shader));
}

// "Sample Splat Terrain" and its camera and script (see SampleGameOptions::splatTerrain).
void AddSampleSplatTerrain(FileBuilder& file, MonoManager& scripting)
{
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    Texture2D* redTexture = MakeSampleSolidTexture(file, "Sample Splat Red", red);
    Texture2D* greenTexture = MakeSampleSolidTexture(file, "Sample Splat Green", green);
    Texture2D* grassTexture = MakeSampleSolidTexture(file, "Sample Grass", kSampleGrassColor);

    auto* data = Make<TerrainData>();
    data->SetName("Sample Splat Terrain Data");
    const float size = kSampleSplatTerrainSize;
    data->GetHeightmap().SetResolution(129);
    data->GetHeightmap().SetSize(Vector3f(size, 8.0f, size));
    // Ripples of 0.8 units: the patches refine, so that near patches and patches beyond the
    // base-map distance are both drawn, while the ground stays flat to a pixel.
    std::vector<float> ripples(size_t(129) * 129);
    for (int x = 0; x < 129; ++x)
        for (int z = 0; z < 129; ++z)
            ripples[size_t(z) * 129 + size_t(x)] =
                0.05f + 0.05f * std::sin(float(x) * 0.9f) * std::cos(float(z) * 0.7f);
    data->GetHeightmap().SetHeights(0, 0, 129, 129, ripples.data(), false);
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(16);
    splats.SetBaseMapResolution(64);
    std::vector<SplatPrototype> layers(2);
    layers[0].texture = PPtr<Texture2D>(redTexture);
    layers[1].texture = PPtr<Texture2D>(greenTexture);
    layers[0].tileSize = layers[1].tileSize = Vector2f(size, size);
    splats.SetSplatPrototypes(layers);
    // Layer 0 over the left half (alpha-map columns below 8), layer 1 over the right.
    std::vector<float> weights(16 * 16 * 2);
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
        {
            const size_t at = (size_t(row) * 16 + size_t(column)) * 2;
            weights[at] = column < 8 ? 1.0f : 0.0f;
            weights[at + 1] = column < 8 ? 0.0f : 1.0f;
        }
    splats.SetAlphamaps(0, 0, 16, 16, weights.data());
    for (int i = 0; i < splats.GetAlphaTextureCount(); ++i)
        file.Add(splats.GetAlphaTexture(i));
    // Grass: 4 x 4 detail patches of 16 samples (2 units each), the area's samples hold one quad.
    DetailDatabase& details = data->GetDetailDatabase();
    details.SetDetailResolution(64, 16);
    DetailPrototype grass;
    grass.prototypeTexture = PPtr<Texture2D>(grassTexture);
    grass.renderMode = kDetailMeshGrass;
    grass.minWidth = grass.maxWidth = kSampleGrassHeight;
    grass.minHeight = grass.maxHeight = kSampleGrassHeight;
    grass.healthyColor = grass.dryColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    details.SetDetailPrototypes({grass});
    const float cell = size / 64.0f;
    const int x0 = int(kSampleGrassArea[0] / cell), z0 = int(kSampleGrassArea[1] / cell);
    const int x1 = int(kSampleGrassArea[2] / cell), z1 = int(kSampleGrassArea[3] / cell);
    std::vector<int> counts(size_t(x1 - x0) * size_t(z1 - z0), 1);
    details.SetLayer(x0, z0, x1 - x0, z1 - z0, 0, counts.data());
    file.Add(data);

    const Vector3f origin(kSampleSplatTerrainOrigin[0], kSampleSplatTerrainOrigin[1],
                          kSampleSplatTerrainOrigin[2]);
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Splat Terrain");
    go->SetLayer(4);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(origin);
    auto* terrain = Make<Terrain>();
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->SetMaterialType(kTerrainBuiltinLegacyDiffuse);
    terrain->m_SplatMapDistance = kSampleSplatBasemapDistance;
    terrain->m_HeightmapPixelError = 1.0f;
    terrain->m_DetailObjectDistance = 250.0f;
    go->AddComponentInternal(terrain);
    go->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleSplatTerrainScript"));
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));

    auto* eye = Make<Zelva::GameObject>();
    eye->SetName("Sample Splat Terrain Camera");
    Transform* eyeTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    eyeTransform->Reset();
    eye->AddComponentInternal(eyeTransform);
    // Pitched down about x; the centre lies kSampleSplatCameraDistance along the view.
    const float pitch = kSampleSplatCameraPitch * 3.14159265358979f / 180.0f;
    const Vector3f centre = origin + Vector3f(size * 0.5f, 0.0f, size * 0.5f);
    const Vector3f forward(0.0f, -std::sin(pitch), std::cos(pitch));
    eyeTransform->SetLocalPosition(centre - forward * kSampleSplatCameraDistance);
    eyeTransform->SetLocalRotation(Quaternionf(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f)));
    Camera* camera = Make<Camera>();
    ApplySampleCameraSettings(*camera);
    camera->SetBackgroundColor(ColorRGBAf(kSampleTerrainClearColor[0], kSampleTerrainClearColor[1],
                                          kSampleTerrainClearColor[2], 1.0f));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(kSampleSplatCameraSize);
    camera->SetCullingMask(1u << 4);
    camera->SetDepth(6.0f);
    eye->AddComponentInternal(camera);
    eye->SetActiveBitInternal(true);
    file.Add(eye);
    for (int c = 0; c < eye->GetComponentCount(); ++c)
        file.Add(eye->GetComponentPtrAtIndex(c));
}
} // namespace

namespace
{

// The picture terrain's trees: the inactive prefab "Sample Picture Tree" (a box
// kSampleTreeSize wide and high standing on its root, drawn unlit in kSampleTreeColor) as the
// asset's one tree prototype, planted at kSampleTreePicturePosition and
// kSampleFarTreePicturePosition (normalised). Its shader names an imposter shader of the same
// colour, and the terrain's billboard shader is in the map, so the far tree is drawn as a quad.
void AddSamplePictureTree(FileBuilder& file, ScriptMapper& map, TerrainData& data)
{
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleTreeColor[0],
                  kSampleTreeColor[1], kSampleTreeColor[2]);
    AddSampleTerrainShader(file, map, "Sample/Tree Colour Imposter",
                           SampleBuiltinShaderSource("Sample/Tree Colour Imposter", properties, "Cull Off",
                                                     kSampleClearShaderProgram));
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Tree Colour");
    shader->AssignScript(SampleShaderSourceWithTags(
        "Sample/Tree Colour", properties, "", "Tags { \"LightMode\" = \"ForwardBase\" } Cull Off",
        kSampleClearShaderProgram, "Dependency \"BillboardShader\" = \"Sample/Tree Colour Imposter\""));
    file.Add(shader);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Tree Colour");
    material->SetShader(shader);
    file.Add(material);

    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Tree Mesh");
    const float w = kSampleTreeSize[0] * 0.5f, h = kSampleTreeSize[1];
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f})
        {
            Vector3f n(0, 0, 0);
            n[axis] = sign;
            const uint16_t base = uint16_t(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                Vector3f p(0, 0, 0);
                p[axis] = sign;
                p[(axis + 1) % 3] = corner[0];
                p[(axis + 2) % 3] = corner[1];
                positions.push_back(Vector3f(p.x * w, (p.y + 1.0f) * 0.5f * h, p.z * w));
                normals.push_back(n);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(base + i));
        }
    SetMeshTriangles(*mesh, positions.data(), normals.data(), nullptr, int(positions.size()), indices.data(),
                     int(indices.size()));
    file.Add(mesh);

    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    Zelva::GameObject* prefab = AddMeshRendererObject(file, "Sample Picture Tree", *mesh, reference,
                                                      Vector3f(0, 0, 0), Quaternionf(), false);

    TreePrototype prototype;
    prototype.prefab = prefab;
    data.GetTreeDatabase().SetTreePrototypes({prototype});
    TreeInstance tree;
    tree.position = Vector3f(kSampleTreePicturePosition[0], 0.0f, kSampleTreePicturePosition[1]);
    tree.index = 0;
    data.GetTreeDatabase().AddTree(tree);
    tree.position = Vector3f(kSampleFarTreePicturePosition[0], 0.0f, kSampleFarTreePicturePosition[1]);
    data.GetTreeDatabase().AddTree(tree);

    // A second prototype, "Sample Picture LOD Tree": the same box as the only renderer of LOD 0
    // of an LOD group, shown down to a thousandth of the screen's height.
    auto* lodPrefab = Make<Zelva::GameObject>();
    lodPrefab->SetName("Sample Picture LOD Tree");
    Transform* lodTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    lodTransform->Reset();
    lodPrefab->AddComponentInternal(lodTransform);
    MeshFilter* lodFilter = Make<MeshFilter>();
    lodPrefab->AddComponentInternal(lodFilter);
    lodFilter->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshRenderer* lodRenderer = Make<MeshRenderer>();
    lodPrefab->AddComponentInternal(lodRenderer);
    lodRenderer->SetMaterialCount(1);
    lodRenderer->SetMaterial(reference, 0);
    LODGroup* group = Make<LODGroup>();
    lodPrefab->AddComponentInternal(group);
    std::vector<LOD> lods(1);
    lods[0].screenRelativeHeight = 0.001f;
    lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(lodRenderer)});
    group->SetLODs(lods);
    lodPrefab->SetActiveBitInternal(false);
    file.Add(lodPrefab);
    for (int c = 0; c < lodPrefab->GetComponentCount(); ++c)
        file.Add(lodPrefab->GetComponentPtrAtIndex(c));
    TreePrototype lodPrototype;
    lodPrototype.prefab = lodPrefab;
    data.GetTreeDatabase().SetTreePrototypes({prototype, lodPrototype});
    tree.position = Vector3f(kSampleLODTreePicturePosition[0], 0.0f, kSampleLODTreePicturePosition[1]);
    tree.index = 1;
    data.GetTreeDatabase().AddTree(tree);
}

// "Sample Picture Terrain" and "Sample Terrain Camera" (see SampleGameOptions::terrainPicture).
void AddSampleTerrainPicture(FileBuilder& file, ScriptMapper& map)
{
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Terrain Colour");
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleTerrainColor[0],
                  kSampleTerrainColor[1], kSampleTerrainColor[2]);
    shader->AssignScript(SampleBuiltinShaderSource("Sample/Terrain Colour", properties,
                                                   "Tags { \"LightMode\" = \"ForwardBase\" } Cull Off",
                                                   kSampleClearShaderProgram));
    file.Add(shader);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Terrain Colour");
    material->SetShader(shader);
    file.Add(material);

    auto* data = Make<TerrainData>();
    data->SetName("Sample Picture Terrain Data");
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(33);
    heightmap.SetSize(Vector3f(32.0f, 4.0f, 32.0f));
    std::vector<float> ramp(size_t(33) * 33);
    for (int x = 0; x < 33; ++x)
        for (int z = 0; z < 33; ++z)
            ramp[size_t(z) * 33 + size_t(x)] = float(x) / 32.0f;
    heightmap.SetHeights(0, 0, 33, 33, ramp.data(), false);
    file.Add(data);

    const Vector3f origin(kSampleTerrainPictureOrigin[0], kSampleTerrainPictureOrigin[1],
                          kSampleTerrainPictureOrigin[2]);
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Picture Terrain");
    go->SetLayer(4);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(origin);
    auto* terrain = Make<Terrain>();
    terrain->SetTerrainData(PPtr<TerrainData>(data));
    terrain->SetMaterialType(kTerrainCustomMaterial);
    terrain->SetMaterialTemplate(PPtr<Zelva::Material>(material));
    // The near tree stays within the billboard distance, the far one lies beyond it.
    terrain->m_TreeBillboardDistance = kSampleTreeBillboardDistance;
    terrain->m_TreeCrossFadeLength = 0.0f;
    go->AddComponentInternal(terrain);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));

    AddSamplePictureTree(file, map, *data);

    auto* eye = Make<Zelva::GameObject>();
    eye->SetName("Sample Terrain Camera");
    Transform* eyeTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    eyeTransform->Reset();
    eye->AddComponentInternal(eyeTransform);
    eyeTransform->SetLocalPosition(origin + Vector3f(16.0f, 50.0f, 16.0f));
    // Looking down: forward (+z) turned 90 degrees about x onto -y.
    const float half = 0.25f * 3.14159265358979f;
    eyeTransform->SetLocalRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    Camera* camera = Make<Camera>();
    ApplySampleCameraSettings(*camera);
    camera->SetBackgroundColor(ColorRGBAf(kSampleTerrainClearColor[0], kSampleTerrainClearColor[1],
                                          kSampleTerrainClearColor[2], 1.0f));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(20.0f);
    camera->SetCullingMask(1u << 4);
    camera->SetDepth(5.0f);
    eye->AddComponentInternal(camera);
    eye->SetActiveBitInternal(true);
    file.Add(eye);
    for (int c = 0; c < eye->GetComponentCount(); ++c)
        file.Add(eye->GetComponentPtrAtIndex(c));
}
} // namespace

namespace
{
// "Sample/Procedural": an unlit pass showing _MainTex, so the quad shows the generated pixels
// as they are.
const char kSampleProceduralShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 colour;\n"
    "void main() { colour = vec4(texture(_MainTex, uv).rgb, 1.0); }\n#endif\n";

// "Sample Procedural Material" (see SampleGameOptions::proceduralMaterial): the package, its
// one output texture and the material, which the quad's renderer then draws with.
void AddSampleProceduralMaterial(FileBuilder& file, MeshRenderer& renderer)
{
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Procedural");
    shader->AssignScript(SampleBuiltinShaderSource(
        "Sample/Procedural", " Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n",
        "Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", kSampleProceduralShaderProgram));
    file.Add(shader);
    const SubstanceKitGraph graph = SubstanceKitMakeFillGraph("Sample Fill", 1, "color", 2, 4);
    SubstanceArchive* archive = Make<SubstanceArchive>();
    archive->SetName("Sample Fill Package");
    archive->GetPackageData()->m_PackageBytes = SubstanceKitWritePackage({graph});
    file.Add(archive);

    ProceduralMaterial* material = Make<ProceduralMaterial>();
    ProceduralTexture* texture = Make<ProceduralTexture>();
    texture->SetName("Sample Fill_diffuse");
    texture->SetSubstanceMaterialPPtr(material->GetInstanceID());
    TextureOutputDescription& description = texture->GetOutputDescription();
    description.substanceTextureUID = (uint64_t(2) << 32) | 2;
    description.format = 1; // RAW with alpha
    description.mipmaps = 1;
    description.alphaSourceIsGrayscale = false;
    file.Add(texture);

    material->SetName("Sample Procedural Material");
    material->SetShader(shader);
    material->SetPrototypeName("Sample Fill");
    material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
    material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
    SubstanceInput input;
    input.name = "color";
    input.type = 4;
    input.internalType = 3;
    input.internalIdentifier = 1;
    for (int c = 0; c < 4; ++c)
        input.value.scalar[c] = kSampleProceduralColor[c];
    input.alteredTexturesUID.insert(2);
    material->GetData().inputs.push_back(input);
    // Generated at load and kept in the output cache (folder "90" followed by 15 zeros).
    material->SetLoadingBehavior(kSubstanceCache);
    material->GetData().hash.bytes[0] = 0x5A;
    material->GetSavedProperties().m_TexEnvs[ShaderLab::FastPropertyName("_MainTex")].m_Texture =
        PPtr<Texture>(texture);
    file.Add(material);
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    renderer.SetMaterial(reference, 0);
}

// Two LOD groups, "Sample LOD Near" and "Sample LOD Far", both listing the quad's renderer in
// their first level: the group awoken second warns that the renderer already has a group.
void AddSampleLODGroups(FileBuilder& file, MeshRenderer& quad)
{
    for (const char* name : {"Sample LOD Near", "Sample LOD Far"})
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        LODGroup* group = Make<LODGroup>();
        LOD lod;
        lod.screenRelativeHeight = 0.5f;
        LODRenderer entry;
        entry.renderer = PPtr<Renderer>::FromInstanceID(quad.GetInstanceID());
        lod.renderers.push_back(entry);
        group->SetLODs({lod});
        go->AddComponentInternal(group);
        go->SetActiveBitInternal(true);
        file.Add(go);
        file.Add(transform);
        file.Add(group);
    }
}
} // namespace

bool BuildSampleGame(const SampleGameOptions& options, std::string& error)
{
    if (options.dataFolder.empty())
    {
        error = "no data folder given";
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

    // The scripting runtime's files.
    if (!options.engineAssembly.empty() &&
        !CopyInto(options.engineAssembly, folder / "Managed" / "ZelvaEngine.dll", error))
        return false;
    if (!options.gameAssembly.empty() &&
        !CopyInto(options.gameAssembly, folder / "Managed" / kSampleGameAssemblyName, error))
        return false;
    if (!options.monoRuntime.empty() && !CopyInto(options.monoRuntime, folder / "Mono" / "libmono.so", error))
        return false;
    if (!options.classLibraries.empty() &&
        !LinkTo(options.classLibraries, folder / "Managed" / "mono", error))
        return false;
    if (!options.monoConfiguration.empty() &&
        !LinkTo(options.monoConfiguration, folder / "Mono" / "etc" / "mono", error))
        return false;

    // "mainData": the global managers, then the first scene.
    FileBuilder mainData;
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
    player->displayResolutionDialog = 0;
    mainData.Add(player);
    mainData.Add(Make<InputManager>());
    // The built-in tags and layers and the single "Default" sorting layer.
    mainData.Add(Make<TagManager>());
    mainData.Add(Make<TimeManager>());
    // The audio settings: 44100 Hz output, the rest as a new project has them.
    AudioManager* audio = Make<AudioManager>();
    audio->SetSampleRate(44100);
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
    mainData.Add(quality);
    GraphicsSettings* graphicsSettings = Make<GraphicsSettings>();
    if (options.deferredScene)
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
    // The engine assembly and the unused second system slot, then the game's script
    // assembly as the first script assembly.
    MonoManager* scripting = Make<MonoManager>();
    scripting->GetAssemblyNames() = {"ZelvaEngine.dll", "", kSampleGameAssemblyName};
    if (options.scriptFieldValues && !StartScripting(folder, *scripting, error))
        return false;
    mainData.Add(scripting);
    mainData.Add(Make<ResourceManager>());
    // The built-in resource set (written after the scenes) and the shader map, which names
    // every built-in shader found by name, in whichever of the two built-in files it lies.
    BuiltinResourceSet builtinSet;
    std::vector<std::string> leaveOut;
    if (options.effectsSceneMissingResources)
        leaveOut = {"Hidden/Internal-Halo", "Hidden/Internal-Flare"};
    // The splash screen's resources, the deferred passes' volume meshes and the primitives.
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
    ScriptMapper* shaderMap = Make<ScriptMapper>();
    ReferBuiltinResources(mainData, builtinSet);
    for (const auto& [name, shader] : builtinSet.mapped)
        shaderMap->AddBuiltinShader(name, PPtr<Shader>(shader));
    mainData.Add(shaderMap);
    mainData.Add(Make<RuntimeInitializeOnLoadManager>());
    mainData.Add(Make<PhysicsManager>());

    // The scene: a root with two children, each game object with its transform.
    std::vector<Zelva::GameObject*> gameObjects;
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
        gameObjects.push_back(go);
    }
    // The game's script asset, listed in the scripting manager's script set, and its
    // behaviour on "Sample Player".
    MonoScript* script = Make<MonoScript>();
    script->SetName(kSampleScriptClassName);
    script->Init("", kSampleScriptClassName, "", kSampleGameAssemblyName, false);
    scripting->GetMonoScriptManager().RegisterRuntimeScript(*script);
    MonoBehaviour* behaviour = Make<MonoBehaviour>();
    // With the managed runtime the behaviour's script data is written through the engine's
    // writer from an instance holding the chosen values; without it only the reference.
    // Whether the game assembly is the sample's own: only then do its scripts take chosen values.
    bool sampleScripts = options.scriptFieldValues;
    if (options.scriptFieldValues)
    {
        if (!ApplyChosenValues(*behaviour, *script, *gameObjects[0], *gameObjects[2], sampleScripts, error))
            return false;
        if (!sampleScripts)
            std::printf(
                "zelva_sample_builder: the game assembly's %s is not the sample's (no ApplyChosenValues); "
                "its script fields keep their defaults\n",
                kSampleScriptClassName);
    }
    else
        behaviour->SetScriptReference(script->GetInstanceID());
    gameObjects[1]->AddComponentInternal(behaviour);
    // The scene's camera on "Sample Camera".
    Camera* camera = Make<Camera>();
    ApplySampleCameraSettings(*camera);
    if (options.deferredScene)
        camera->SetRenderingPath(kRenderPathDeferred);
    else if (options.legacyDeferredScene)
        camera->SetRenderingPath(kRenderPathPrePass);
    gameObjects[3]->AddComponentInternal(camera);
    // Tagged "MainCamera", so scripts find it as Camera.main.
    gameObjects[3]->SetTag(TagManager::kMainCamera);
    // "Sample Light" carries a spot light whose cookie is 128 x 64: spot cookies must be
    // square, so the player drops it with an error when the scene loads.
    Texture2D* cookie = Make<Texture2D>();
    cookie->SetName("Sample Wide Cookie");
    cookie->InitTexture(128, 64, kTexFormatRGBA32, 0, 1, -1, 0);
    mainData.Add(cookie);
    Light* light = Make<Light>();
    // A directional light keeps a 2D cookie of any shape; the type changes without a check.
    light->SetType(kLightDirectional);
    light->SetCookie(cookie);
    light->SetType(kLightSpot);
    gameObjects[2]->AddComponentInternal(light);
    // Its script component, referred to by the player's behaviour before it in the file.
    MonoScript* laterScript = nullptr;
    if (sampleScripts &&
        (laterScript = AddLaterComponents(*scripting, *behaviour, *gameObjects[2], *light, error)) == nullptr)
        return false;
    // "Sample Sun": a white directional light turned down about x, so that its light falls on
    // the quad at kSampleSunAngle degrees from the quad's normal.
    Light* sun = Make<Light>();
    sun->SetType(kLightDirectional);
    sun->SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    sun->SetIntensity(1.0f);
    gameObjects[4]->AddComponentInternal(sun);
    const float halfAngle = kSampleSunAngle * 0.5f * 3.14159265358979f / 180.0f;
    gameObjects[4]->QueryComponentTransform()->SetLocalRotation(
        Quaternionf(std::sin(halfAngle), 0.0f, 0.0f, std::cos(halfAngle)));
    // "Sample Quad": a quad in front of the camera, facing it, drawn by a mesh renderer with
    // the lit material.
    Mesh* quad = Make<Mesh>();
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
    // "Sample Odd Mesh", a copy of the quad's geometry stored with seven channel records: the
    // player logs "Unknown shader channel count" when it loads and keeps running.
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
    // "Sample Compressed Mesh", the quad's geometry stored at compression level 2, which the
    // player decodes; "Sample Corrupt Compressed Mesh" the same with 7 position items (not a
    // whole number of vertices): the player logs "Corrupt compressed mesh" and keeps running.
    for (const char* name : {"Sample Compressed Mesh", "Sample Corrupt Compressed Mesh"})
    {
        Mesh* compressed = Make<Mesh>();
        compressed->SetName(name);
        if (!SetMeshTriangles(*compressed, quadPositions, quadNormals, quadUV, 4, quadIndices, 6))
        {
            error = std::string("cannot build the sample's mesh ") + name;
            return false;
        }
        compressed->SetMeshCompression(2);
        mainData.Add(compressed);
        if (std::strstr(name, "Corrupt") != nullptr)
            mainData.patches[compressed->GetInstanceID()] = [compressed](std::vector<uint8_t>& bytes)
            { return StoreCompressedPositionCount(*compressed, 7, bytes); };
    }
    Shader* litShader = Make<Shader>();
    litShader->SetName("Sample/Lit");
    litShader->AssignScript(options.deferredScene         ? SampleDeferredLitShaderSource()
                            : options.legacyDeferredScene ? SampleLegacyDeferredLitShaderSource()
                                                          : SampleLitShaderSource());
    mainData.Add(litShader);
    Zelva::Material* litMaterial = Make<Zelva::Material>();
    litMaterial->SetName("Sample Lit Material");
    litMaterial->SetShader(litShader);
    mainData.Add(litMaterial);
    gameObjects[5]->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, kSampleQuadDistance));
    MeshFilter* quadFilter = Make<MeshFilter>();
    gameObjects[5]->AddComponentInternal(quadFilter);
    quadFilter->SetSharedMesh(PPtr<Mesh>(quad));
    MeshRenderer* quadRenderer = Make<MeshRenderer>();
    gameObjects[5]->AddComponentInternal(quadRenderer);
    quadRenderer->SetMaterialCount(1);
    // The renderer names its materials by instance ID.
    PPtr<Material> quadMaterial;
    quadMaterial.SetInstanceID(litMaterial->GetInstanceID());
    quadRenderer->SetMaterial(quadMaterial, 0);
    if (options.skyScene)
        AddSampleSky(mainData, *gameObjects[3], *camera, *quadRenderer);
    if (options.shadowScene && !AddSampleShadowScene(mainData, *sun, *quadRenderer, error))
        return false;
    if (options.batchingScene && !AddSampleBatchingCubes(mainData, *litMaterial, *light, error))
        return false;
    // The script asset comes before the scene, so it is loaded when its behaviour is made.
    mainData.Add(script);
    for (Zelva::GameObject* go : gameObjects)
    {
        // Active, so the scene's components are awoken and run when it loads. Set only now:
        // components added to an active game object join the running managers, and the
        // script's own code would run here in the builder.
        go->SetActiveBitInternal(true);
        mainData.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            mainData.Add(go->GetComponentPtrAtIndex(i));
    }
    if (laterScript != nullptr)
        mainData.Add(laterScript);
    AddSamplePhysicsScene(mainData, *scripting);
    mainData.Add(Make<Physics2DSettings>());
    AddSample2DPhysicsScene(mainData, *scripting);
    if (options.joints2DScene)
        AddSample2DJointsScene(mainData, *scripting);
    if (options.constantForceWithoutBody)
        AddSampleConstantForce(mainData);
    if (options.moversScene)
        AddSampleMoversScene(mainData, *scripting);
    if (options.clothScene && !AddSampleClothScene(mainData, *scripting, litMaterial, error))
    {
        mainData.DestroyAll();
        return false;
    }
    if (options.audioScene && !AddSampleAudioScene(mainData, folder, error))
    {
        mainData.DestroyAll();
        return false;
    }
    if (options.mixerScene && !AddSampleMixerScene(mainData, folder, error))
    {
        mainData.DestroyAll();
        return false;
    }
    if (options.skinnedQuad &&
        !AddSampleSkinnedQuad(mainData, litMaterial, options.skinnedQuadBoneIndex, error))
        return false;
    AddSampleParticleScene(mainData);
    AddSampleScriptedParticles(mainData, *scripting);
    AddSampleLegacyParticles(mainData, *scripting);
    AddSampleNavigation(mainData, options.navMeshFault, options.navMeshAgent, options.navMeshObstacle,
                        *scripting);
    AddSampleOcclusionSettings(mainData);
    if (options.proceduralMaterial)
        AddSampleProceduralMaterial(mainData, *quadRenderer);
    AddSampleLightmapScene(mainData, *scripting);
    AddSampleApplicationReport(mainData, *scripting);
    AddSampleAnimationClips(mainData, *scripting);
    AddSampleAnimatorController(mainData);
    if (options.movieScene && !AddSampleMovieScene(mainData, *scripting, error))
    {
        mainData.DestroyAll();
        return false;
    }
    if (!options.downloadMediaFolder.empty() && !WriteSampleDownloadMedia(options.downloadMediaFolder, error))
    {
        mainData.DestroyAll();
        return false;
    }
    AddSampleLODGroups(mainData, *quadRenderer);
    if (!AddSampleTerrain(mainData, *scripting, sampleScripts, error))
    {
        mainData.DestroyAll();
        return false;
    }
    if (options.terrainPicture)
        AddSampleTerrainPicture(mainData, *shaderMap);
    if (options.splatTerrain)
        AddSampleSplatTerrain(mainData, *scripting);
    if (options.primitiveScene)
        AddSamplePrimitiveScene(mainData, *scripting);
    if (options.textScene)
        AddSampleTextScene(mainData, *scripting, *quadRenderer);
    if (options.legacyGUIScene)
        AddSampleLegacyGUIScene(mainData, *scripting);
    if (options.guiTextScene)
        AddSampleGUITextScene(mainData, *scripting, *camera, *quadRenderer);
    if (options.guiScene && !AddSampleGUIScene(mainData, *scripting, error))
    {
        mainData.DestroyAll();
        return false;
    }
    if (options.featuresScene)
        AddSampleFeaturesScene(mainData, *quad, *scripting);
    if (options.canvasScene)
        AddSampleCanvasScene(mainData, *scripting, *camera, *quadRenderer);
    if (options.showcaseScene)
    {
        ConfigureSampleShowcase(*sun, *light, *quadRenderer);
        AddSampleScriptObject(mainData, *scripting, "Sample Showcase", "SampleShowcase");
    }
    if (options.builtinCheckScene)
        AddSampleScriptObject(mainData, *scripting, "Sample Builtin Check", "SampleBuiltinCheck");
    if (options.avatarScene)
        AddSampleAvatarScene(mainData, *scripting);
    if (options.directorAnimationScene)
        AddSampleScriptObject(mainData, *scripting, "Sample Director Animation", "SampleDirectorAnimation");
    if (options.animatorScene)
        AddSampleAnimatorScene(mainData, *scripting);
    if (options.animationApi)
        AddSampleAnimationApiScene(mainData, *scripting);
    if (options.animatorApi)
        AddSampleAnimatorApiScene(mainData, *scripting);
    if (options.humanoidScene)
        AddSampleHumanoidScene(mainData, *scripting);
    if (options.optimizedAnimatorScene)
        AddSampleOptimizedAnimatorScene(mainData, *scripting);
    if (options.animatorSampling)
        AddSampleAnimatorSamplingScene(mainData, *scripting);
    if (options.effectsScene)
        AddSampleEffectsScene(mainData, *gameObjects[3], *scripting, options.effectsSceneMissingResources);
    const bool mainWritten = mainData.Write((folder / "mainData").string());
    // The built-in resource files, made with the shader map above, while the scripting manager
    // of the main data still lives: the game skin's fields are written through it. Their
    // objects live on until the last file that may refer to them is written.
    FileBuilder builtin;
    for (const auto& [object, localID] : builtinSet.defaultResources)
        builtin.AddAt(object, localID);
    FileBuilder extra;
    for (Object* object : builtinSet.extra)
        extra.Add(object);
    const fs::path builtinPath = folder / "Resources" / "zelva default resources";
    const fs::path extraPath = folder / "Resources" / "zelva_builtin_extra";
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

    // The scene's shared assets: one text asset.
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

    if (!WriteSampleSecondScene(folder, options.manyObjects, error))
        return false;

    builtin.DestroyAll();
    extra.DestroyAll();
    return true;
}

const char* const kSampleTextInitial = "Text";
const int kSampleGUITextureColor[3] = {40, 200, 80};
const int kSampleTextFontSize = 32;
const char* const kSampleReadmePath = "sampletexts/readme";
const char* const kSampleMoviePath = "samplemovies/movie";
const char* const kSampleReadmeText = "The sample game's resources say hello.";
const int kSampleApplicationObjectCount = 1;
const int kSampleAnimationObjectCount = 2;

// The built-in volume meshes of the deferred light and reflection passes, at the built-in
// resource table's local IDs. Every triangle is wound so that cross(b - a, c - a) points out
// of the solid (the engine's front faces), and the spheres enclose the unit sphere (their
// nearest face plane lies at distance 1), so a volume scaled by a light's range covers it.
namespace
{
struct VolumeMeshBuilder
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint16_t> indices;

    // A triangle with one normal per corner, turned outwards from `inside`.
    void Add(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f* cornerNormals,
             const Vector3f& inside)
    {
        const Vector3f n = Cross(b - a, c - a);
        const bool outwards = Dot(n, (a + b + c) * (1.0f / 3.0f) - inside) > 0.0f;
        const Vector3f corners[3] = {a, outwards ? b : c, outwards ? c : b};
        const Vector3f flat = Normalize(outwards ? n : -n);
        for (int i = 0; i < 3; ++i)
        {
            indices.push_back(uint16_t(positions.size()));
            positions.push_back(corners[i]);
            if (cornerNormals == nullptr)
                normals.push_back(flat);
            else
                normals.push_back(cornerNormals[i == 0 ? 0 : (outwards ? i : 3 - i)]);
        }
    }
};

// The icosahedron's corners on the unit sphere, subdivided `levels` times (new corners pushed
// onto the sphere), then scaled so that no face plane comes nearer the centre than 1.
VolumeMeshBuilder MakeSphereVolume(int levels)
{
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<Vector3f> corners = {Vector3f(-1, t, 0),  Vector3f(1, t, 0),   Vector3f(-1, -t, 0),
                                     Vector3f(1, -t, 0),  Vector3f(0, -1, t),  Vector3f(0, 1, t),
                                     Vector3f(0, -1, -t), Vector3f(0, 1, -t),  Vector3f(t, 0, -1),
                                     Vector3f(t, 0, 1),   Vector3f(-t, 0, -1), Vector3f(-t, 0, 1)};
    for (Vector3f& corner : corners)
        corner = Normalize(corner);
    std::vector<std::array<Vector3f, 3>> faces;
    const int kFaces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                               {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                               {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                               {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (const auto& f : kFaces)
        faces.push_back({corners[size_t(f[0])], corners[size_t(f[1])], corners[size_t(f[2])]});
    for (int level = 0; level < levels; ++level)
    {
        std::vector<std::array<Vector3f, 3>> finer;
        for (const auto& f : faces)
        {
            const Vector3f ab = Normalize(f[0] + f[1]), bc = Normalize(f[1] + f[2]),
                           ca = Normalize(f[2] + f[0]);
            finer.push_back({f[0], ab, ca});
            finer.push_back({ab, f[1], bc});
            finer.push_back({ca, bc, f[2]});
            finer.push_back({ab, bc, ca});
        }
        faces.swap(finer);
    }
    float nearest = 1.0f;
    for (const auto& f : faces)
    {
        const Vector3f n = Normalize(Cross(f[1] - f[0], f[2] - f[0]));
        nearest = std::min(nearest, std::fabs(Dot(n, f[0])));
    }
    VolumeMeshBuilder builder;
    const Vector3f centre(0.0f, 0.0f, 0.0f);
    for (const auto& f : faces)
    {
        const Vector3f smooth[3] = {f[0], f[1], f[2]};
        builder.Add(f[0] / nearest, f[1] / nearest, f[2] / nearest, smooth, centre);
    }
    return builder;
}

// The unit cube: half-size 0.5 around the origin, flat faces.
VolumeMeshBuilder MakeCubeVolume()
{
    VolumeMeshBuilder builder;
    const Vector3f centre(0.0f, 0.0f, 0.0f);
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-0.5f, 0.5f})
        {
            Vector3f n(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
            n[axis] = sign;
            u[(axis + 1) % 3] = 0.5f;
            v[(axis + 2) % 3] = 0.5f;
            builder.Add(n - u - v, n + u - v, n + u + v, nullptr, centre);
            builder.Add(n - u - v, n + u + v, n - u + v, nullptr, centre);
        }
    return builder;
}

// The spot pyramid: apex at the origin, opening along +z to the square base (±1, ±1, 1).
VolumeMeshBuilder MakePyramidVolume()
{
    VolumeMeshBuilder builder;
    const Vector3f inside(0.0f, 0.0f, 0.75f);
    const Vector3f apex(0.0f, 0.0f, 0.0f);
    const Vector3f base[4] = {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
    for (int i = 0; i < 4; ++i)
        builder.Add(apex, base[i], base[(i + 1) % 4], nullptr, inside);
    builder.Add(base[0], base[1], base[2], nullptr, inside);
    builder.Add(base[0], base[2], base[3], nullptr, inside);
    return builder;
}
} // namespace

void MakeBuiltinVolumeMeshes(std::vector<std::pair<Object*, int64_t>>& out)
{
    struct Entry
    {
        const char* name;
        int64_t localID;
        VolumeMeshBuilder geometry;
    };
    Entry entries[] = {{"Cube.fbx", 10202, MakeCubeVolume()},
                       {"icosphere.fbx", 10211, MakeSphereVolume(2)},
                       {"icosahedron.fbx", 10212, MakeSphereVolume(0)},
                       {"pyramid.fbx", 10213, MakePyramidVolume()}};
    for (Entry& entry : entries)
    {
        Mesh* mesh = Make<Mesh>();
        mesh->SetName(entry.name);
        VolumeMeshBuilder& g = entry.geometry;
        if (!SetMeshTriangles(*mesh, g.positions.data(), g.normals.data(), nullptr, int(g.positions.size()),
                              g.indices.data(), int(g.indices.size())))
        {
            Object::DestroySingleObject(mesh);
            continue;
        }
        out.emplace_back(mesh, entry.localID);
    }
}

namespace
{
// The copy shader: _MainTex at the first texture coordinate, drawn over everything.
const char kSampleBlitCopyProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 colour;\n"
    "void main() { colour = texture(_MainTex, uv); }\n#endif\n";

// The deferred reflections: pass 0 writes a probe's (or the default) reflection, the cube map
// along the surface normal scaled by the specular colour of G-buffer target 1 (the sample's
// geometry pass writes no specular, so its reflections are black); pass 1 composes the
// reflections buffer into the lighting target: multiplied in as 1 + reflection in LDR (the
// sample's LDR lighting target holds the product of its lights), added in HDR.
const char kSampleDeferredReflectionProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraGBufferTexture1;\n"
    "uniform sampler2D _CameraGBufferTexture2;\nuniform samplerCube zelva_SpecCube0;\nout vec4 colour;\n"
    "void main() { vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture1, 0));\n"
    "vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
    "vec3 specular = texture(_CameraGBufferTexture1, uv).rgb;\n"
    "colour = vec4(texture(zelva_SpecCube0, n).rgb * specular, 1.0); }\n#endif\n";
const char kSampleDeferredReflectionComposeProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraReflectionsTexture;\nuniform float _DstBlend;\n"
    "out vec4 colour;\n"
    "void main() { vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraReflectionsTexture, 0));\n"
    "vec3 r = texture(_CameraReflectionsTexture, uv).rgb;\n"
    "colour = vec4(_DstBlend == 0.0 ? vec3(1.0) + r : r, 1.0); }\n#endif\n";

void AddSampleDeferredReflectionsShader(FileBuilder& file, GraphicsSettings& settings)
{
    Shader* shader = Make<Shader>();
    shader->SetName("Hidden/Sample-DeferredReflections");
    shader->AssignScript(
        std::string("Shader \"Hidden/Sample-DeferredReflections\" {\n"
                    " Properties { _SrcBlend (\"Src\", Float) = 1 _DstBlend (\"Dst\", Float) = 0 }\n"
                    " SubShader {\n") +
        SampleShaderPass("ZWrite Off Cull Off Blend [_SrcBlend] [_DstBlend]",
                         kSampleDeferredReflectionProgram) +
        SampleShaderPass("ZTest Always ZWrite Off Cull Off Blend [_SrcBlend] [_DstBlend]",
                         kSampleDeferredReflectionComposeProgram) +
        " }\n}\n");
    file.Add(shader);
    settings.m_DeferredReflections.m_Shader = shader;
}

// The legacy deferred scene (see SampleGameOptions::legacyDeferredScene). The base pass
// writes the world normal (0.5 n + 0.5, alpha 1) into the normals buffer; each directional
// light multiplies its colour times N.L into the light buffer, which starts white in LDR
// (other lights leave it as it is); the final pass draws the albedo times the light buffer.
const char kSampleLegacyBaseProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
    "in_NORMAL0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nin vec3 worldNormal;\nout vec4 normal;\n"
    "void main() { normal = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0); }\n#endif\n";
const char kSampleLegacyFinalProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform sampler2D _LightBuffer;\nout vec4 colour;\n"
    "void main() { vec2 uv = gl_FragCoord.xy / vec2(textureSize(_LightBuffer, 0));\n"
    "colour = vec4(_Color.rgb * texture(_LightBuffer, uv).rgb, 1.0); }\n#endif\n";
const char kSampleLegacyLightProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraNormalsTexture;\nuniform vec4 _LightDir;\n"
    "uniform vec4 _LightColor;\nout vec4 colour;\n"
    "void main() { vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));\n"
    "vec3 n = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);\n"
    "colour = vec4(_LightColor.rgb * max(0.0, dot(n, -_LightDir.xyz)), 1.0); }\n#endif\n";
const char kSampleLegacyUnlitProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n#endif\n";

std::string SampleLegacyDeferredLitShaderSource()
{
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleQuadColor[0],
                  kSampleQuadColor[1], kSampleQuadColor[2]);
    return std::string("Shader \"Sample/Lit\" {\n") + properties + " SubShader {\n" +
           SampleShaderPass("Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", kSampleLitShaderProgram) +
           SampleShaderPass("Tags { \"LightMode\" = \"PrePassBase\" } Cull Off", kSampleLegacyBaseProgram) +
           SampleShaderPass("Tags { \"LightMode\" = \"PrePassFinal\" } Cull Off ZWrite Off",
                            kSampleLegacyFinalProgram) +
           " }\n}\n";
}

void AddSampleLegacyDeferredShader(FileBuilder& file, GraphicsSettings& settings)
{
    // Pass 0 lights in LDR, pass 1 in HDR (the sample's camera is LDR; both multiply).
    const std::string light =
        SampleKeywordShaderPass("ZWrite Off Cull Off Blend DstColor Zero", "DIRECTIONAL",
                                kSampleLegacyLightProgram, kSampleLegacyUnlitProgram);
    Shader* shader = Make<Shader>();
    shader->SetName("Hidden/Sample-PrePassLighting");
    shader->AssignScript(std::string("Shader \"Hidden/Sample-PrePassLighting\" {\n SubShader {\n") + light +
                         light + " }\n}\n");
    file.Add(shader);
    settings.m_LegacyDeferred.m_Shader = shader;
}
} // namespace

namespace
{
// The effects' shaders: vertex colour times the texture's alpha (halo, flare) and the
// projector's flat tint, blended over the picture.
const char kSampleEffectShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\nout vec4 tint;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; tint = in_COLOR0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nin vec4 tint;\nout vec4 colour;\n"
    "void main() { colour = tint; }\n#endif\n";

template <typename T> void EnsureSampleClass()
{
    if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
        T::RegisterClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record->factory == nullptr)
        record->factory = &T::PRODUCE;
}

Zelva::GameObject* MakeSampleEffectObject(const char* name, const Vector3f& position)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(name);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(position);
    return go;
}

// The effects scene (see SampleGameOptions::effectsScene).
void AddSampleEffectsScene(FileBuilder& file, Zelva::GameObject& cameraObject, MonoManager& scripting,
                           bool missingResources)
{
    EnsureSampleClass<Halo>();
    EnsureSampleClass<HaloLayer>();
    EnsureSampleClass<Flare>();
    EnsureSampleClass<LensFlare>();
    EnsureSampleClass<FlareLayer>();
    EnsureSampleClass<Projector>();

    // The halo and flare shaders are the built-in ones (left out of the set for the scene of
    // missing resources).

    // The camera draws halos and flares through its layers.
    for (Behaviour* layer :
         {static_cast<Behaviour*>(Make<HaloLayer>()), static_cast<Behaviour*>(Make<FlareLayer>())})
    {
        cameraObject.AddComponentInternal(layer);
        file.Add(layer);
    }

    std::vector<Zelva::GameObject*> objects;
    // "Sample Halo": an orange glow of size 1 up and left of the quad.
    Zelva::GameObject* haloObject =
        MakeSampleEffectObject("Sample Halo", Vector3f(-1.0f, 1.0f, kSampleQuadDistance - 0.5f));
    Halo* halo = Make<Halo>();
    halo->SetColor(ColorRGBA32(255, 160, 64, 255));
    halo->SetSize(1.0f);
    haloObject->AddComponentInternal(halo);
    objects.push_back(haloObject);

    // "Sample Flare": one 32 x 32 image (layout 0) drawn at the source and one halfway to the
    // centre of the view; "Sample Lens Flare" shows it right of the quad.
    Texture2D* flareTexture = Make<Texture2D>();
    flareTexture->SetName("Sample Flare Texture");
    flareTexture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1, -1, 0);
    file.Add(flareTexture);
    Flare* flare = Make<Flare>();
    flare->SetName("Sample Flare");
    if (!missingResources)
        flare->m_FlareTexture = PPtr<Texture>(flareTexture);
    flare->m_TextureLayout = 0;
    // Sizes are hundredths of the source's distance (0.45 and 0.225 units at 4.5), not scaled
    // by the brightness, so both images are a few pixels across from the first frame on.
    flare->m_Elements.resize(2);
    flare->m_Elements[0].m_Size = 10.0f;
    flare->m_Elements[0].m_Zoom = false;
    flare->m_Elements[1].m_Position = 0.5f;
    flare->m_Elements[1].m_Size = 5.0f;
    flare->m_Elements[1].m_Zoom = false;
    file.Add(flare);
    Zelva::GameObject* flareObject =
        MakeSampleEffectObject("Sample Lens Flare", Vector3f(1.5f, 0.5f, kSampleQuadDistance - 0.5f));
    LensFlare* lensFlare = Make<LensFlare>();
    lensFlare->SetFlare(PPtr<Flare>(flare));
    lensFlare->SetBrightness(0.8f);
    lensFlare->SetColor(ColorRGBAf(1.0f, 0.9f, 0.7f, 1.0f));
    flareObject->AddComponentInternal(lensFlare);
    objects.push_back(flareObject);

    // "Sample Projector": a tinted material (queue 2000) projected onto the quad, stored with
    // clip planes the player must lift to 0.01 and 0.02.
    Shader* projectorShader = Make<Shader>();
    projectorShader->SetName("Sample/Projector");
    projectorShader->AssignScript(SampleBuiltinShaderSource(
        "Sample/Projector", "", "ZWrite Off Blend DstColor Zero Cull Off", kSampleEffectShaderProgram));
    file.Add(projectorShader);
    Zelva::Material* projectorMaterial = Make<Zelva::Material>();
    projectorMaterial->SetName("Sample Projector Material");
    projectorMaterial->SetShader(projectorShader);
    projectorMaterial->SetCustomRenderQueue(2000);
    file.Add(projectorMaterial);
    Zelva::GameObject* projectorObject =
        MakeSampleEffectObject("Sample Projector", Vector3f(0.0f, 0.0f, 0.0f));
    Projector* projector = Make<Projector>();
    projector->m_NearClipPlane = 0.0f;
    projector->m_FarClipPlane = 0.005f;
    projector->m_Material = PPtr<Zelva::Material>(projectorMaterial);
    projectorObject->AddComponentInternal(projector);
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleEffectsReport");
    projectorObject->AddComponentInternal(behaviour);
    objects.push_back(projectorObject);

    AddActiveSampleObjects(file, objects);
}
} // namespace

namespace
{
// The primitive scene (see SampleGameOptions::primitiveScene).
void AddSamplePrimitiveScene(FileBuilder& file, MonoManager& scripting)
{
    Zelva::GameObject* go = MakeSampleEffectObject("Sample Primitives", Vector3f(0.0f, 0.0f, 0.0f));
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SamplePrimitives");
    go->AddComponentInternal(behaviour);
    AddActiveSampleObjects(file, {go});
}
} // namespace

namespace
{
// The features' shaders, drawn from both sides: "Sample/Flat" paints the material's _Color,
// "Sample/Textured" shows _MainTex at the first texture coordinate.
const char kSampleFlatShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nout vec4 colour;\n"
    "void main() { colour = vec4(_Color.rgb, 1.0); }\n#endif\n";

Zelva::Material* MakeSampleFlatMaterial(FileBuilder& file, Shader& shader, const char* name,
                                        const ColorRGBAf& color)
{
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName(name);
    material->SetShader(&shader);
    // Saved directly: the builder does not parse shaders, so the material has no live sheet.
    material->GetSavedProperties().m_Colors[ShaderLab::FastPropertyName("_Color")] = color;
    file.Add(material);
    return material;
}

PPtr<Material> MaterialReference(const Zelva::Material* material)
{
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    return reference;
}

// The drawing-features scene (see SampleGameOptions::featuresScene).
void AddSampleFeaturesScene(FileBuilder& file, Mesh& quad, MonoManager& scripting)
{
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Flat");
    shader->AssignScript(SampleBuiltinShaderSource(
        "Sample/Flat", " Properties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\n", "Cull Off",
        kSampleFlatShaderProgram));
    file.Add(shader);
    Shader* textured = Make<Shader>();
    textured->SetName("Sample/Textured");
    textured->AssignScript(SampleBuiltinShaderSource(
        "Sample/Textured", " Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n", "Cull Off",
        kSampleBlitCopyProgram));
    file.Add(textured);
    std::vector<Zelva::GameObject*> objects;

    // "Sample Line": a red line 0.12 wide across the top left.
    Zelva::GameObject* lineObject = MakeSampleEffectObject("Sample Line", Vector3f(0.0f, 0.0f, 0.0f));
    LineRenderer* line = Make<LineRenderer>();
    line->SetUseWorldSpace(true);
    line->SetVertexCount(2);
    line->SetPosition(0, Vector3f(kSampleFeatureLine[0], kSampleFeatureLine[1], kSampleQuadDistance));
    line->SetPosition(1, Vector3f(kSampleFeatureLine[2], kSampleFeatureLine[1], kSampleQuadDistance));
    line->SetWidth(0.12f, 0.12f);
    line->SetMaterialCount(1);
    line->SetMaterial(MaterialReference(MakeSampleFlatMaterial(file, *shader, "Sample Line Material",
                                                               ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f))),
                      0);
    lineObject->AddComponentInternal(line);
    objects.push_back(lineObject);

    // "Sample Target Camera" renders nothing but its clear colour (magenta) into "Sample
    // Target", which "Sample Screen", a quad, shows at the top right.
    RenderTexture* target = Make<RenderTexture>();
    target->SetName("Sample Target");
    target->SetWidth(64);
    target->SetHeight(64);
    file.Add(target);
    Zelva::GameObject* targetCameraObject =
        MakeSampleEffectObject("Sample Target Camera", Vector3f(0.0f, 0.0f, 0.0f));
    Camera* targetCamera = Make<Camera>();
    ApplySampleCameraSettings(*targetCamera);
    targetCamera->SetBackgroundColor(ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f));
    targetCamera->SetCullingMask(0);
    targetCamera->SetDepth(-2.0f);
    targetCamera->SetTargetTexture(RenderTextureRef::FromInstanceID(target->GetInstanceID()));
    targetCameraObject->AddComponentInternal(targetCamera);
    objects.push_back(targetCameraObject);
    Zelva::Material* screenMaterial =
        MakeSampleFlatMaterial(file, *textured, "Sample Screen Material", ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    screenMaterial->GetSavedProperties().m_TexEnvs[ShaderLab::FastPropertyName("_MainTex")].m_Texture =
        PPtr<Texture>(target);
    Zelva::GameObject* screen = MakeSampleEffectObject(
        "Sample Screen", Vector3f(kSampleFeatureScreen[0], kSampleFeatureScreen[1], kSampleQuadDistance));
    screen->QueryComponentTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    MeshFilter* screenFilter = Make<MeshFilter>();
    screenFilter->SetSharedMesh(PPtr<Mesh>(&quad));
    screen->AddComponentInternal(screenFilter);
    MeshRenderer* screenRenderer = Make<MeshRenderer>();
    screenRenderer->SetMaterialCount(1);
    screenRenderer->SetMaterial(MaterialReference(screenMaterial), 0);
    screen->AddComponentInternal(screenRenderer);
    objects.push_back(screen);

    // "Sample Feature Particles": a yellow cloud of still particles at the bottom right.
    Zelva::GameObject* particlesObject = MakeSampleEffectObject(
        "Sample Feature Particles",
        Vector3f(kSampleFeatureParticles[0], kSampleFeatureParticles[1], kSampleQuadDistance));
    auto* system = Make<ParticleSystem>();
    system->GetEmissionModule().rate.SetScalar(50.0f);
    system->GetInitialModule().startLifetime.SetScalar(5.0f);
    system->GetInitialModule().startSpeed.SetScalar(0.0f);
    system->GetInitialModule().startSize.SetScalar(0.3f);
    system->GetShapeModule().type = kShapeSphereVolume;
    particlesObject->AddComponentInternal(system);
    auto* particleRenderer = Make<ParticleSystemRenderer>();
    particleRenderer->SetMaterialCount(1);
    particleRenderer->SetMaterial(
        MaterialReference(MakeSampleFlatMaterial(file, *shader, "Sample Particle Material",
                                                 ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f))),
        0);
    particlesObject->AddComponentInternal(particleRenderer);
    objects.push_back(particlesObject);

    // "Sample Sprite": a green sprite, a 16 x 16 texture at 32 pixels a unit (half a unit
    // across), at the bottom left.
    Texture2D* spriteTexture = Make<Texture2D>();
    spriteTexture->SetName("Sample Sprite Texture");
    spriteTexture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            spriteTexture->SetPixel(0, x, y, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    file.Add(spriteTexture);
    Sprite* sprite = Make<Sprite>();
    sprite->SetName("Sample Sprite");
    sprite->Initialize(spriteTexture, Rectf(0.0f, 0.0f, 16.0f, 16.0f), Vector2f(0.5f, 0.5f), 32.0f, 0, 0,
                       Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    file.Add(sprite);
    Zelva::GameObject* spriteObject = MakeSampleEffectObject(
        "Sample Sprite", Vector3f(kSampleFeatureSprite[0], kSampleFeatureSprite[1], kSampleQuadDistance));
    SpriteRenderer* spriteRenderer = Make<SpriteRenderer>();
    spriteRenderer->SetSprite(PPtr<Sprite>(sprite));
    spriteRenderer->SetMaterialCount(1);
    spriteRenderer->SetMaterial(
        MaterialReference(MakeSampleFlatMaterial(file, *shader, "Sample Sprite Material",
                                                 ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f))),
        0);
    spriteObject->AddComponentInternal(spriteRenderer);
    objects.push_back(spriteObject);

    // "Sample Trail": a blue trail 0.15 wide, kept 100 s, left by its game object as the script
    // "SampleTrailMover" slides it along the bottom during the first second.
    Zelva::GameObject* trailObject =
        MakeSampleEffectObject("Sample Trail", Vector3f(-0.9f, kSampleFeatureTrailY, kSampleQuadDistance));
    TrailRenderer* trail = Make<TrailRenderer>();
    trail->SetTime(100.0f);
    trail->SetWidths(0.15f, 0.15f);
    trail->SetMaterialCount(1);
    trail->SetMaterial(MaterialReference(MakeSampleFlatMaterial(file, *shader, "Sample Trail Material",
                                                                ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f))),
                       0);
    trailObject->AddComponentInternal(trail);
    MonoBehaviour* moverBehaviour = MakeSampleScriptBehaviour(file, scripting, "SampleTrailMover");
    trailObject->AddComponentInternal(moverBehaviour);
    objects.push_back(trailObject);

    AddActiveSampleObjects(file, objects);
}
} // namespace
