// The sample-game builder's own helpers, shared by its scene files: the file being assembled
// (FileBuilder), object making, the script behaviours, the shader text helpers and every
// scene's entry, which the steps of BuildSampleGame (SampleGameBuilder.cpp) call in the order
// its files store them. For the builder's own sources only; it runs on one thread.
#pragma once

#include "Tools/SampleGameBuilder/SampleGameBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct BuiltinResourceSet;
class Camera;
class GraphicsSettings;
class Light;
class Material;
class Mesh;
class MeshRenderer;
class MonoBehaviour;
class MonoManager;
class ScriptMapper;
class Shader;
class Transform;

// The deferred passes' built-in volume meshes with their local IDs (SampleDeferredScenes.cpp).
void MakeBuiltinVolumeMeshes(std::vector<std::pair<Object*, int64_t>>& out);

namespace samplebuilder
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

template <class T> void RegisterSampleClass()
{
    if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
        T::RegisterClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record->factory == nullptr)
        record->factory = &T::PRODUCE;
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

    // Writes the file at `path`, its objects in local-ID order; false when a patch or the
    // writer fails.
    bool Write(const std::string& path);
    // Destroys the objects, last first, after detaching components from their game objects.
    void DestroyAll();
};

// SampleGameWriting.cpp
void ReferBuiltinResources(FileBuilder& file, const BuiltinResourceSet& set);
MonoBehaviour* MakeSampleScriptBehaviour(FileBuilder& file, MonoManager& scripting, const char* scriptClass);
bool CallSampleScriptWith(MonoBehaviour& behaviour, const char* methodName, Object* argument,
                          std::string& error);
extern const char kSampleClearShaderProgram[];
extern const char kSampleLitShaderProgram[];
std::string SampleShaderSourceWithTags(const char* name, const char* properties, const char* tags,
                                       const char* state, const char* program, const char* after);
std::string SampleBuiltinShaderSource(const char* name, const char* properties, const char* state,
                                      const char* program);
bool WriteSampleFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error);
void AddActiveSampleObjects(FileBuilder& file, const std::vector<Zelva::GameObject*>& objects);
std::string SampleShaderPass(const char* state, const char* program);
std::string SampleKeywordShaderPass(const char* state, const char* keyword, const char* keywordProgram,
                                    const char* otherProgram);
Zelva::GameObject* AddMeshRendererObject(FileBuilder& file, const std::string& name, Mesh& mesh,
                                         const PPtr<Material>& material, const Vector3f& position,
                                         const Quaternionf& rotation, bool active);
void AddSampleScriptObject(FileBuilder& file, MonoManager& scripting, const char* objectName,
                           const char* scriptClass);
// A root of the given name with its transform alone, which scripts look for by name.
void AddSampleMarkerObject(FileBuilder& file, const char* objectName);

// SamplePhysicsScenes.cpp
void AddSamplePhysicsScene(FileBuilder& file, MonoManager& scripting);
void AddSampleMoversScene(FileBuilder& file, MonoManager& scripting);
bool AddSampleClothScene(FileBuilder& file, MonoManager& scripting, Zelva::Material* material,
                         std::string& error);
void AddSample2DPhysicsScene(FileBuilder& file, MonoManager& scripting);
void AddSample2DJointsScene(FileBuilder& file, MonoManager& scripting);
void AddSampleConstantForce(FileBuilder& file);

// SampleNavigationScene.cpp
void AddSampleNavigation(FileBuilder& file, const std::string& fault, const std::string& agentPlace,
                         bool obstacle, bool crowdMesh, MonoManager& scripting);

// SampleLightmapScenes.cpp
// With the GI system, the first scene's lightmap settings map a real-time GI system whose GI
// folder is not shipped (the player reports the missing data and runs on).
void AddSampleLightmapScene(FileBuilder& file, MonoManager& scripting, bool giSystem);
// The second scene's lightmaps are in the given mode (the first scene's are in mode 1).
bool WriteSampleSecondScene(const fs::path& folder, int manyObjects, int lightmapsMode, std::string& error);

// SampleAudioScenes.cpp
bool AddSampleAudioScene(FileBuilder& file, const fs::path& folder, std::string& error);
bool AddSampleMixerScene(FileBuilder& file, const fs::path& folder, std::string& error);

// SampleRenderingScenes.cpp
// The scene settings; with foreign data, occlusion data that is not a tome of this build (the
// player warns that it must be rebaked and culls by frustum alone).
void AddSampleOcclusionSettings(FileBuilder& file, bool foreignData);
void AddSampleSky(FileBuilder& file, Zelva::GameObject& cameraObject, Camera& camera, MeshRenderer& quad);
bool AddSampleBatchingCubes(FileBuilder& file, Zelva::Material& material, Light& spot, std::string& error);
bool AddSampleShadowScene(FileBuilder& file, Light& sun, MeshRenderer& quad, std::string& error);
// The spot-light scene (see SampleGameOptions::spotLightScene); `lit` is the built-in lit
// shader the floor is drawn with.
bool AddSampleSpotLightScene(FileBuilder& file, const std::string& kind, Light& light,
                             Transform& lightTransform, Light& sun, MeshRenderer& quad, Shader& lit,
                             std::string& error);
// The pixel-lights scene (see SampleGameOptions::pixelLightsScene); `lit` is the built-in lit
// shader the cubes are drawn with.
bool AddSamplePixelLightsScene(FileBuilder& file, int cubeCount, int lightCount, Light& spot,
                               MeshRenderer& quad, Shader& lit, std::string& error);
bool AddSampleSkinnedQuad(FileBuilder& file, Zelva::Material* material, int boneIndex, std::string& error);
void AddSampleProceduralMaterial(FileBuilder& file, MeshRenderer& renderer);
// "Sample LOD Near" lists the quad's renderer; with both listing, "Sample LOD Far" lists it too
// (the player warns that it is registered with more than one group).
void AddSampleLODGroups(FileBuilder& file, MeshRenderer& quad, bool bothListing);

// SampleDeferredScenes.cpp
std::string SampleDeferredLitShaderSource();
std::string SampleDeferredShadingShaderSource();
extern const char kSampleBlitCopyProgram[];
void AddSampleDeferredReflectionsShader(FileBuilder& file, GraphicsSettings& settings);
std::string SampleLegacyDeferredLitShaderSource();
void AddSampleLegacyDeferredShader(FileBuilder& file, GraphicsSettings& settings);

// SampleParticleScenes.cpp
void AddSampleParticleScene(FileBuilder& file);
void AddSampleScriptedParticles(FileBuilder& file, MonoManager& scripting);
void AddSampleLegacyParticles(FileBuilder& file, MonoManager& scripting);

// SampleUIScenes.cpp
void AddSampleCanvasScene(FileBuilder& file, MonoManager& scripting, Camera& camera, MeshRenderer& quad);
void AddSampleTextScene(FileBuilder& file, MonoManager& scripting, MeshRenderer& quad);
bool AddSampleGUIScene(FileBuilder& file, MonoManager& scripting, std::string& error);
void AddSampleLegacyGUIScene(FileBuilder& file, MonoManager& scripting);
void AddSampleGUITextScene(FileBuilder& file, MonoManager& scripting, Camera& camera, MeshRenderer& quad);

// SampleAnimationScenes.cpp
void AddSampleAvatarScene(FileBuilder& file, MonoManager& scripting);
void AddSampleAnimatorScene(FileBuilder& file, MonoManager& scripting);
void AddSampleOptimizedAnimatorScene(FileBuilder& file, MonoManager& scripting);
void AddPeerAnimatorScene(FileBuilder& file);
void AddSampleHumanoidScene(FileBuilder& file, MonoManager& scripting);
void AddSampleAnimationApiScene(FileBuilder& file, MonoManager& scripting);
void AddSampleAnimatorApiScene(FileBuilder& file, MonoManager& scripting);
void AddSampleAnimatorSamplingScene(FileBuilder& file, MonoManager& scripting);
void AddSampleAnimationClips(FileBuilder& file, MonoManager& scripting);
void AddSampleAnimatorController(FileBuilder& file);

// SampleMovieScenes.cpp
bool AddSampleMovieScene(FileBuilder& file, MonoManager& scripting, std::string& error);
bool WriteSampleDownloadMedia(const fs::path& folder, std::string& error);

// SampleTerrainScenes.cpp
bool AddSampleTerrain(FileBuilder& file, MonoManager& scripting, bool scriptFieldValues, std::string& error);
void AddSampleSplatTerrain(FileBuilder& file, MonoManager& scripting);
void AddSampleTerrainPicture(FileBuilder& file, ScriptMapper& map);

// SampleEffectsScene.cpp
Zelva::GameObject* MakeSampleEffectObject(const char* name, const Vector3f& position);
void AddSampleEffectsScene(FileBuilder& file, Zelva::GameObject& cameraObject, MonoManager& scripting,
                           bool missingResources);

// SampleFeaturesScenes.cpp
void AddSamplePrimitiveScene(FileBuilder& file, MonoManager& scripting);
void AddSampleFeaturesScene(FileBuilder& file, Mesh& quad, MonoManager& scripting);
} // namespace samplebuilder
