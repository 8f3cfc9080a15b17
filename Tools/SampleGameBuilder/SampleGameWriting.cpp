// The builder's shared writing helpers (see SampleGameWriting.h).
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/SampleGameBuilder/BuiltinResources.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace samplebuilder
{
bool FileBuilder::Write(const std::string& path)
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
        stored.data = sfwriter::WriteObjectBytesWithReferences(*object, description.bigEndian, references);
        auto patch = patches.find(object->GetInstanceID());
        if (patch != patches.end() && !patch->second(stored.data))
            return false;
        description.objects.push_back(std::move(stored));
    }
    return sfwriter::WriteSerializedFileToPath(path, description);
}

void FileBuilder::DestroyAll()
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

// An active game object of that name with a transform and the game assembly's script class.
namespace
{
// A root game object of the given name with its transform and, when given, one more component,
// active and stored with its components.
void AddSampleRoot(FileBuilder& file, const char* objectName, Zelva::Component* component)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(objectName);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    if (component != nullptr)
        go->AddComponentInternal(component);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));
}
} // namespace

void AddSampleScriptObject(FileBuilder& file, MonoManager& scripting, const char* objectName,
                           const char* scriptClass)
{
    AddSampleRoot(file, objectName, MakeSampleScriptBehaviour(file, scripting, scriptClass));
}

void AddSampleMarkerObject(FileBuilder& file, const char* objectName)
{
    AddSampleRoot(file, objectName, nullptr);
}
} // namespace samplebuilder
