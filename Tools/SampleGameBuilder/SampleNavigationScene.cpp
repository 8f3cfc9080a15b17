// The sample scene's nav mesh, its agents and the carving obstacle.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"

namespace samplebuilder
{
namespace
{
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

// The navigation part of the scene: "Sample NavMesh", a NavMeshData of two 4 x 4-cell grid
// tiles baked for agents of radius 0.5 and height 2, named by the scene's NavMeshSettings. The
// fault option spoils it for the player's load messages: "magic" gives the second tile a
// wrong magic, "short" cuts the first tile by one byte, "empty" stores no tile at all. The agent
// option adds a NavMeshAgent on the mesh or far from it; the obstacle option a carving obstacle
// in the mesh's middle and the agents of the script "SampleNavCarve". The crowd option makes
// the mesh a crowd's instead: 10 x 10 tiles of 8 x 8 cells of 2 units (160 x 160 units), the
// cells 6 to 10 units into a tile on both axes left out (a pillar in every tile's middle).
void AddSampleNavigation(FileBuilder& file, const std::string& fault, const std::string& agentPlace,
                         bool obstacle, bool crowdMesh, MonoManager& scripting)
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
    if (crowdMesh)
    {
        const int kCrowdTiles = 10;
        options.cells = 8;
        options.cellWorld = 2.0f;
        options.hasHole = true;
        data->EditNavMeshParams().tileSize = options.cells * options.cellWorld;
        for (int ty = 0; ty < kCrowdTiles; ++ty)
            for (int tx = 0; tx < kCrowdTiles; ++tx)
            {
                options.tileX = tx;
                options.tileY = ty;
                const float x0 = tx * 16.0f, z0 = ty * 16.0f;
                options.holeMinX = x0 + 6.0f;
                options.holeMaxX = x0 + 10.0f;
                options.holeMinZ = z0 + 6.0f;
                options.holeMaxZ = z0 + 10.0f;
                navtest::Blob blob = navtest::MakeGridTile(options);
                NavMeshTileData tile;
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(blob.words.data());
                tile.m_MeshData.assign(bytes, bytes + blob.size);
                data->EditNavMeshTiles().push_back(tile);
            }
    }
    else if (fault != "empty")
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
} // namespace samplebuilder
