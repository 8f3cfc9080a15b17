/*
 * Fills the class registry for tests without the real engine classes: table rows go to
 * Object::RegisterClass as bare records, and two small real classes are added after them.
 * EnsureClassTable drives the whole set-up and has to run before a test looks up one of these
 * classes. It passes each row of EngineClassTable to RegisterWithBases, which climbs to the base
 * classes first, and then lets InitializeAllClasses run the hook for the test classes. The
 * functions are inline, so their static variables are shared by all source files that include the
 * header. TestThing can also report its clean-up and destruction to a list supplied by the test.
 */
#pragma once
// Shared set-up of the object-model tests: the engine's class table registered as records,
// two test classes, the derived-from matrix built once per process, and a log recorder.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstdio>
#include <string>
#include <vector>

namespace objtest
{
// One row of the class table. The rows are filled by position with plain braces, so the order of
// these members must match the columns. A base of -1 means that the class has no base, which holds
// for Object alone.
struct ClassRecord
{
    ClassIDType id;
    const char* name;
    ClassIDType base;
    bool isAbstract;
    bool isSealed;
};

// Every class of the engine's class table (ID, name, base ID, abstract, sealed).
inline const std::vector<ClassRecord>& EngineClassTable()
{
    // Built on the first call and kept until the process ends, so references to its rows stay
    // valid. The rows are sorted by ID and not by inheritance: GameObject (1) names base 18, which
    // comes many rows later, so they can't simply be registered from top to bottom. Each base ID
    // other than -1 needs a row of its own, because RegisterWithBases silently registers a class
    // whose base it can't find. IDs 14 and 16 must stay out of the table, as the test classes use
    // them.
    static const std::vector<ClassRecord> table = {
        {0, "Object", -1, true, false},
        {1, "GameObject", 18, false, false},
        {2, "Component", 18, false, false},
        {3, "LevelGameManager", 9, true, false},
        {4, "Transform", 2, false, false},
        {5, "TimeManager", 6, false, false},
        {6, "GlobalGameManager", 9, true, false},
        {8, "Behaviour", 2, true, false},
        {9, "GameManager", 0, true, false},
        {11, "AudioManager", 6, false, false},
        {12, "ParticleAnimator", 2, false, false},
        {13, "InputManager", 6, false, false},
        {15, "EllipsoidParticleEmitter", 88, false, false},
        {18, "EditorExtension", 0, false, false},
        {19, "Physics2DSettings", 6, false, false},
        {20, "Camera", 8, false, true},
        {21, "Material", 130, false, false},
        {23, "MeshRenderer", 25, false, true},
        {25, "Renderer", 2, true, false},
        {26, "ParticleRenderer", 25, false, false},
        {27, "Texture", 130, true, false},
        {28, "Texture2D", 27, false, false},
        {29, "SceneSettings", 3, false, false},
        {30, "GraphicsSettings", 6, false, false},
        {33, "MeshFilter", 2, false, false},
        {41, "OcclusionPortal", 2, false, false},
        {43, "Mesh", 130, false, false},
        {45, "Skybox", 8, false, false},
        {47, "QualitySettings", 6, false, false},
        {48, "Shader", 49, false, false},
        {49, "TextAsset", 130, false, false},
        {50, "Rigidbody2D", 2, false, true},
        {53, "Collider2D", 8, true, false},
        {54, "Rigidbody", 2, false, true},
        {55, "PhysicsManager", 6, false, false},
        {56, "Collider", 2, true, false},
        {57, "Joint", 2, true, false},
        {58, "CircleCollider2D", 53, false, true},
        {59, "HingeJoint", 57, false, true},
        {60, "PolygonCollider2D", 53, false, true},
        {61, "BoxCollider2D", 53, false, true},
        {62, "PhysicsMaterial2D", 130, false, false},
        {64, "MeshCollider", 56, false, true},
        {65, "BoxCollider", 56, false, true},
        {68, "EdgeCollider2D", 53, false, true},
        {72, "ComputeShader", 130, false, false},
        {74, "AnimationClip", 207, false, false},
        {75, "ConstantForce", 8, false, false},
        {76, "WorldParticleCollider", 2, false, false},
        {78, "TagManager", 6, false, false},
        {81, "AudioListener", 180, false, false},
        {82, "AudioSource", 180, false, false},
        {83, "AudioClip", 271, false, false},
        {84, "RenderTexture", 27, false, false},
        {87, "MeshParticleEmitter", 88, false, false},
        {88, "ParticleEmitter", 2, true, false},
        {89, "Cubemap", 28, false, false},
        {90, "Avatar", 130, false, false},
        {91, "AnimatorController", 93, false, false},
        {92, "GUILayer", 8, false, false},
        {93, "RuntimeAnimatorController", 130, true, false},
        {94, "ScriptMapper", 6, false, false},
        {95, "Animator", 320, false, false},
        {96, "TrailRenderer", 25, false, false},
        {98, "DelayedCallManager", 6, false, false},
        {102, "TextMesh", 2, false, false},
        {104, "RenderSettings", 3, false, false},
        {108, "Light", 8, false, true},
        {109, "CGProgram", 49, false, false},
        {111, "Animation", 8, false, true},
        {114, "MonoBehaviour", 8, false, true},
        {115, "MonoScript", 49, false, false},
        {116, "MonoManager", 6, false, false},
        {117, "Texture3D", 27, false, false},
        {119, "Projector", 8, false, false},
        {120, "LineRenderer", 25, false, false},
        {121, "Flare", 130, false, false},
        {122, "Halo", 8, false, false},
        {123, "LensFlare", 8, false, false},
        {124, "FlareLayer", 8, false, false},
        {125, "HaloLayer", 8, false, false},
        {126, "NavMeshAreas", 6, false, false},
        {128, "Font", 130, false, false},
        {129, "PlayerSettings", 6, false, false},
        {130, "NamedObject", 18, true, false},
        {131, "GUITexture", 133, false, false},
        {132, "GUIText", 133, false, false},
        {133, "GUIElement", 8, true, false},
        {134, "PhysicMaterial", 130, false, false},
        {135, "SphereCollider", 56, false, true},
        {136, "CapsuleCollider", 56, false, true},
        {137, "SkinnedMeshRenderer", 25, false, false},
        {138, "FixedJoint", 57, false, true},
        {141, "BuildSettings", 6, false, false},
        {142, "AssetBundle", 130, false, false},
        {143, "CharacterController", 56, false, true},
        {144, "CharacterJoint", 57, false, true},
        {145, "SpringJoint", 57, false, true},
        {146, "WheelCollider", 56, false, true},
        {147, "ResourceManager", 6, false, false},
        {148, "NetworkView", 8, false, false},
        {149, "NetworkManager", 6, false, false},
        {150, "PreloadData", 130, false, false},
        {152, "MovieTexture", 237, false, false},
        {153, "ConfigurableJoint", 57, false, true},
        {154, "TerrainCollider", 56, false, false},
        {155, "MasterServerInterface", 6, false, false},
        {156, "TerrainData", 130, false, false},
        {157, "LightmapSettings", 3, false, false},
        {158, "WebCamTexture", 27, false, false},
        {164, "AudioReverbFilter", 181, false, false},
        {165, "AudioHighPassFilter", 181, false, false},
        {166, "AudioChorusFilter", 181, false, false},
        {167, "AudioReverbZone", 8, false, false},
        {168, "AudioEchoFilter", 181, false, false},
        {169, "AudioLowPassFilter", 181, false, false},
        {170, "AudioDistortionFilter", 181, false, false},
        {171, "SparseTexture", 27, false, false},
        {180, "AudioBehaviour", 8, true, false},
        {181, "AudioFilter", 8, true, false},
        {182, "WindZone", 8, false, false},
        {183, "Cloth", 8, false, true},
        {184, "SubstanceArchive", 130, false, false},
        {185, "ProceduralMaterial", 21, false, false},
        {186, "ProceduralTexture", 27, false, false},
        {191, "OffMeshLink", 8, false, false},
        {192, "OcclusionArea", 2, false, false},
        {193, "Tree", 2, false, true},
        {194, "NavMeshObsolete", 130, false, false},
        {195, "NavMeshAgent", 8, false, false},
        {196, "NavMeshSettings", 3, false, false},
        {198, "ParticleSystem", 2, false, false},
        {199, "ParticleSystemRenderer", 25, false, false},
        {200, "ShaderVariantCollection", 130, false, false},
        {205, "LODGroup", 2, false, false},
        {207, "Motion", 130, true, false},
        {208, "NavMeshObstacle", 8, false, false},
        {212, "SpriteRenderer", 25, false, true},
        {213, "Sprite", 130, false, false},
        {215, "ReflectionProbe", 8, false, true},
        {218, "Terrain", 8, false, false},
        {220, "LightProbeGroup", 8, false, false},
        {221, "AnimatorOverrideController", 93, false, false},
        {222, "CanvasRenderer", 2, false, true},
        {223, "Canvas", 8, false, true},
        {224, "RectTransform", 4, false, true},
        {225, "CanvasGroup", 8, false, true},
        {226, "BillboardAsset", 130, false, true},
        {227, "BillboardRenderer", 25, false, true},
        {228, "SpeedTreeWindAsset", 130, false, false},
        {229, "AnchoredJoint2D", 230, true, false},
        {230, "Joint2D", 8, true, false},
        {231, "SpringJoint2D", 229, false, true},
        {232, "DistanceJoint2D", 229, false, true},
        {233, "HingeJoint2D", 229, false, true},
        {234, "SliderJoint2D", 229, false, true},
        {235, "WheelJoint2D", 229, false, true},
        {237, "BaseVideoTexture", 27, true, false},
        {238, "NavMeshData", 130, false, false},
        {240, "AudioMixer", 130, false, false},
        {246, "PhysicsUpdateBehaviour2D", 8, true, false},
        {247, "ConstantForce2D", 246, false, true},
        {248, "Effector2D", 8, true, false},
        {249, "AreaEffector2D", 248, false, true},
        {250, "PointEffector2D", 248, false, true},
        {251, "PlatformEffector2D", 248, false, true},
        {252, "SurfaceEffector2D", 248, false, true},
        {258, "LightProbes", 130, false, false},
        {271, "SampleClip", 130, false, false},
        {272, "AudioMixerSnapshot", 130, false, false},
        {273, "AudioMixerGroup", 130, false, false},
        {280, "NScreenBridge", 0, false, false},
        {290, "AssetBundleManifest", 130, false, false},
        {292, "ZelvaAdsSettings", 6, false, false},
        {300, "RuntimeInitializeOnLoadManager", 6, false, false},
        {301, "CloudWebServicesManager", 6, false, false},
        {303, "ZelvaAnalyticsManager", 6, false, false},
        {320, "DirectorPlayer", 8, true, false},
    };
    return table;
}

// A concrete class for the tests (class ID 14 is free in the engine table).
class TestThing : public EditorExtension
{
    // The ID and the base given here are what RegisterTestThingHooks later registers.
    // EditorExtension must therefore be known by then, which EnsureClassTable sees to by
    // registering it first.
    ZELVA_DECLARE_OBJECT_CLASS(TestThing, "TestThing", EditorExtension, 14, false, false)
public:
    TestThing(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // Leaves a "destructor" entry, so a test can see from its list whether and when the object was
    // really destroyed, and whether that came after the clean-up entry.
    ~TestThing() override
    {
        if (destroyLog != nullptr)
            destroyLog->push_back("destructor");
    }
    // The entry carries the instance ID, for example "cleanup:12" for an object with ID 12, so
    // several objects can share one list and still be told apart. The destructor's entry has no
    // ID.
    void MainThreadCleanup() override
    {
        if (destroyLog != nullptr)
            destroyLog->push_back("cleanup:" + std::to_string(GetInstanceID()));
    }
    // Set by the test after creation; null means that nothing is recorded. The object doesn't own
    // the list and writes to it as late as in its destructor, so the list must outlive the object.
    std::vector<std::string>* destroyLog = nullptr;
};

// An abstract class derived from TestThing (class ID 16 is free too).
class TestAbstractThing : public TestThing
{
    ZELVA_DECLARE_OBJECT_CLASS(TestAbstractThing, "TestAbstractThing", TestThing, 16, true, false)
public:
    // This body declares no pure virtual function: the class counts as abstract through the flag
    // passed to the macro above. It inherits the logging of TestThing, destroyLog included.
    TestAbstractThing(MemLabelId label, ObjectCreationMode mode) : TestThing(label, mode) {}
};

// Registers both test classes from one callback, the base before the class derived from it.
// EnsureClassTable installs this function under the ID of TestThing only, so TestAbstractThing
// would stay unregistered if its line were dropped here.
inline void RegisterTestThingHooks()
{
    TestThing::RegisterClass();
    TestAbstractThing::RegisterClass();
}

// Registers one row after its whole base chain, by recursion. When the table walk reaches Animator
// (95), its base DirectorPlayer (320) is not registered yet, so that row is handled first; its own
// base Behaviour (8) was done earlier and returns at once. The base IDs must not form a cycle,
// because a class counts as registered only after its bases and the recursion would never end.
inline void RegisterWithBases(const ClassRecord& record)
{
    // Lets a class be asked for repeatedly, once for its own row and again for each row derived
    // from it. It also keeps the registration that EditorExtension made with its real factory from
    // being followed by a bare record for ID 18.
    if (Object::ClassIDToRTTI(record.id) != nullptr)
        return;
    // Object with its base of -1 ends the climb here. For other rows the table is searched from
    // the start, which is quick enough for a set-up that runs once.
    if (record.base >= 0)
        for (const ClassRecord& base : EngineClassTable())
            if (base.id == record.base)
                RegisterWithBases(base);
    // Reached only when the bases have been dealt with. The null argument is the absent factory,
    // and 64 is the same for every record, so neither tells anything about the real class.
    Object::RegisterClass(record.id, record.base, record.name, 64, nullptr, record.isAbstract,
                          record.isSealed);
}

// Registers the table records and the test classes, then builds the matrix; once per process.
inline void EnsureClassTable()
{
    // One flag for the whole test program, so each test can call this function first without
    // caring whether another one already did.
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a call made from within the registration would return at once
    // and not start it again.
    done = true;
    // Comes before the first registration and before the first lookup, which RegisterWithBases
    // does through ClassIDToRTTI.
    Object::StaticInitialize();
    // EditorExtension with its real factory; the rest as records without one. Like the
    // registration hooks, every class registers its base chain first.
    EditorExtension::RegisterClass();
    // The row order doesn't matter here, since a base that is still missing is pulled in early and
    // skipped when its own row comes up.
    for (const ClassRecord& record : EngineClassTable())
        RegisterWithBases(record);
    // The test classes register through their hook, run by InitializeAllClasses.
    RegisterInitializeClassCallback(TestThing::GetClassIDStatic(), &RegisterTestThingHooks, nullptr, nullptr,
                                    nullptr);
    // Has to stay last: the test hook must already be installed to be run, and the derived-from
    // matrix can only cover classes that are registered when it is built.
    Object::InitializeAllClasses();
}

// Every logged message since the first call.
inline std::vector<std::string>& LoggedMessages()
{
    // Recording starts with the first call, so a test calls this before the action whose messages
    // it wants to see. The reference is to one shared list, which may still hold lines from
    // earlier tests; compare sizes or clear it first.
    return logcapture::Lines();
}
} // namespace objtest
