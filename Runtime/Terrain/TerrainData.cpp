/*
 * Loads, tears down and announces changes of the terrain asset. Waking wires up the splat, detail
 * and tree databases, tells the users, then builds the physics height field; cleanup tells the
 * users before it destroys anything. The user list is an ascending array of instance IDs which
 * AddUser, RemoveUser and HasUser search through LowerBound, and both update methods walk it
 * through VisitUsers.
 */
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Terrain/Terrain.h"

#include <algorithm>

// The detail database takes a reference to the tree database, so m_TreeDatabase must stay declared
// ahead of m_DetailDatabase.
TerrainData::TerrainData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(*this), m_TreeDatabase(*this),
      m_DetailDatabase(*this, m_TreeDatabase), m_Heightmap(this), m_Users(kMemTerrain)
{
}

// The members go in the reverse of their construction: users, heightmap, detail, tree and
// splat databases.
TerrainData::~TerrainData() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(TerrainData)

void TerrainData::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_SplatDatabase.AwakeFromLoad();
    // Invalid layers go first, so that the prototype refresh works on the remaining ones only.
    m_DetailDatabase.RemoveInvalidLayers();
    m_DetailDatabase.RefreshPrototypes();
    m_TreeDatabase.RefreshPrototypes();
    UpdateUsers(kTerrainFlushRenderers);
    m_Heightmap.CreatePhysicsHeightField();
    m_Heightmap.NotifyPhysicsUsers();
}

void TerrainData::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    m_SplatDatabase.AwakeFromLoadThreaded();
    m_DetailDatabase.SetupPreloadedAtlas();
}

void TerrainData::MainThreadCleanup()
{
    // Users hear of the unloading while prototypes, base maps and atlas still exist; the base
    // class cleanup comes last.
    UpdateUsers(kTerrainDataUnloading);
    m_TreeDatabase.DestroyPrototypeObjects();
    m_SplatDatabase.DestroyBasemaps();
    m_DetailDatabase.DestroyAtlas();
    Super::MainThreadCleanup();
}

// Binary search for the first entry not below id, or the size when all are smaller. With {10, 30,
// 50} and 40: mid 1 holds 30, so lo becomes 2; mid 2 holds 50, so hi becomes 2, and 2 is returned.
size_t TerrainData::LowerBound(int32_t id) const
{
    size_t lo = 0, hi = m_Users.size();
    while (lo < hi)
    {
        const size_t mid = lo + (hi - lo) / 2;
        if (m_Users[mid] < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool TerrainData::HasUser(Zelva::GameObject* user) const
{
    const int32_t id = user != nullptr ? user->GetInstanceID() : 0;
    const size_t at = LowerBound(id);
    return at < m_Users.size() && m_Users[at] == id;
}

void TerrainData::AddUser(Zelva::GameObject* user)
{
    const int32_t id = user != nullptr ? user->GetInstanceID() : 0;
    const size_t at = LowerBound(id);
    if (at < m_Users.size() && m_Users[at] == id)
        return;
    m_Users.push_back(id);
    // Moves the appended ID to its sorted place: adding 20 to {10, 30} gives {10, 30, 20}, then
    // {10, 20, 30}.
    std::rotate(m_Users.begin() + at, m_Users.end() - 1, m_Users.end());
}

bool TerrainData::RemoveUser(Zelva::GameObject* user)
{
    const int32_t id = user != nullptr ? user->GetInstanceID() : 0;
    const size_t at = LowerBound(id);
    if (at >= m_Users.size() || m_Users[at] != id)
        return false;
    m_Users.erase(m_Users.begin() + at);
    return true;
}

template <class Visit> void TerrainData::VisitUsers(Visit visit)
{
    // A user may add or remove users while it is told: the end is read again at every step.
    for (size_t i = 0; i < m_Users.size(); ++i)
    {
        const int32_t id = m_Users[i];
        // A null user is stored as ID 0 and has no object to tell.
        if (id == 0)
            continue;
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(id);
        auto* go = dynamic_zelva_object_cast<Zelva::GameObject>(object);
        if (go == nullptr)
            continue;
        visit(*go);
    }
}

void TerrainData::UpdateUsers(int flags)
{
    VisitUsers(
        [flags](Zelva::GameObject& go)
        {
            if (auto* terrain =
                    static_cast<Terrain*>(go.QueryComponentImplementation(Terrain::GetClassIDStatic())))
                terrain->OnTerrainChanged(flags);
            MessageData data;
            data.SetInt(flags);
            go.SendMessageAny(kTerrainChanged, data);
        });
}

void TerrainData::UpdateUsersTreeInstance(int index)
{
    // The terrain component gets the index of the tree; the message carries only the flag, so
    // other listeners can't tell which tree changed.
    VisitUsers(
        [index](Zelva::GameObject& go)
        {
            if (auto* terrain =
                    static_cast<Terrain*>(go.QueryComponentImplementation(Terrain::GetClassIDStatic())))
                terrain->UpdateTreeInstance(index);
            MessageData data;
            data.SetInt(kTerrainTreesChanged);
            go.SendMessageAny(kTerrainChanged, data);
        });
}

void RegisterTerrainDataClass()
{
    if (Object::ClassIDToRTTI(NamedObject::GetClassIDStatic()) == nullptr)
        NamedObject::RegisterClass();
    TerrainData::RegisterClass();
}
