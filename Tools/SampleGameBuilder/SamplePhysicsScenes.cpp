// The physics scenes: 3D and 2D bodies, the movers, cloth, 2D joints and the constant force.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"

#include <vector>

namespace samplebuilder
{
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
} // namespace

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
} // namespace samplebuilder
