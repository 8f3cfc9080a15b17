/*
 * Frees engine objects that nothing live refers to, by copying the live objects into a flat table,
 * marking outward from the roots and batch deleting the entries left unmarked. Entries are named
 * by table position: the root list, the marking stack and the ID map all store indices, so the
 * table keeps its order once the first root is recorded and the map is built. References come in
 * as instance IDs, from the transfer visit, the component visits or the scripting hooks, and meet
 * in one Mark function that sets the reached bit and queues the entry. Deletion then reads only
 * that bit.
 */
#include "Runtime/SceneLoading/UnloadUnusedAssets.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"

#include <atomic>

namespace
{
// Every hook starts out null, so each call site tests its hook before the call.
UnusedAssetsScriptingHooks s_UnusedAssetsHooks;

// The low 29 bits hold the class ID and the top three bits are flags. A persistent script
// component that has been reached reads 0x60000072: 0x72 is class 114, 0x40000000 persistent,
// 0x20000000 reached.
const uint32_t kCollectorClassMask = 0x1FFFFFFFu;
const uint32_t kCollectorReached = 0x20000000u;
const uint32_t kCollectorPersistent = 0x40000000u;
const uint32_t kCollectorHideFlag32 = 0x80000000u;
const int kRootHideFlag = 32;

const ClassIDType kCollectorGameObjectClass = 1;
const ClassIDType kCollectorComponentClass = 2;
const ClassIDType kCollectorTransformClass = 4;
const ClassIDType kCollectorScriptClass = 114;
const ClassIDType kCollectorAssetBundleClass = 142;
// The reference visit of the collection: the instruction flags of a dependency walk.
const uint32_t kCollectorTransferFlags = 0x2002000u;

// One object of the collection: the pointer and a flag word (class, reached, persistent,
// hide flag 32). 16 bytes with 64-bit pointers.
struct CollectorEntry
{
    Object* object;
    uint32_t flags;
};
static_assert(sizeof(CollectorEntry) == 16, "one pointer and a flag word, padded to the pointer");

// Classes whose objects hold no object references: marked, never traversed. The exact
// class, not derivation.
bool CollectorClassCanHoldReferences(uint32_t classID)
{
    // The default is the cautious answer. A class missing from this list costs one needless visit,
    // but a class listed here although it holds references would leave its targets unmarked, and
    // they would be destroyed.
    switch (classID)
    {
    case 27:  // Texture
    case 28:  // Texture2D
    case 43:  // Mesh
    case 78:  // TagManager
    case 84:  // RenderTexture
    case 89:  // Cubemap
    case 115: // MonoScript
    case 117: // Texture3D
    case 142: // AssetBundle
    case 147: // ResourceManager
    case 149: // NetworkManager
    case 150: // PreloadData
    case 158: // WebCamTexture
    case 171: // SparseTexture
        return false;
    default:
        return true;
    }
}

// Instance ID to table position. Entries already reached when the map is built are left out, so a
// reference to one of them ends at the failed lookup.
typedef dense_hash_map<int32_t, uint32_t, InstanceIDHashFunctor> CollectorObjectMap;

// The marker refers to the state and the state contains the marker, so the state is declared first
// and GenerateInstanceID is defined after both classes.
class CollectorMarkingState;

// Hands every reference the generic visit meets to the marking state, unchanged.
class CollectorReferenceMarker : public GenerateIDFunctor
{
public:
    explicit CollectorReferenceMarker(CollectorMarkingState& state) : m_State(state) {}
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags) override;

private:
    CollectorMarkingState& m_State;
};

class CollectorMarkingState
{
public:
    CollectorMarkingState(dynamic_array<CollectorEntry>& table, CollectorObjectMap& map)
        : m_Table(table), m_Map(map), m_Stack(kMemTempAlloc), m_Roots(kMemTempAlloc), m_Marker(*this),
          m_Transfer(kCollectorTransferFlags, false)
    {
        // The reached bit is set before an entry is pushed, so an index enters the stack at most
        // once and the table size is enough room for the whole marking.
        m_Stack.reserve(table.size());
        // The transfer is given the address of a member, and the marker refers back to this
        // object, so the state has to stay where it was constructed while marking runs.
        m_Transfer.SetGenerateIDFunctor(&m_Marker);
    }

    // The instance ID's entry, when it is in the map and not reached yet: reached, and put
    // on the marking stack when its class can hold references. Other IDs are ignored.
    static void MarkInstanceID(int32_t instanceID, CollectorMarkingState& state)
    {
        state.Mark(instanceID, false);
    }

    void Mark(int32_t instanceID, bool asRoot)
    {
        // Zero is the null reference. The other rejected keys must not reach the lookup, because a
        // dense_hash_map reserves its empty and deleted keys for its own bookkeeping.
        if (instanceID == 0 || !InstanceIdToObjectPtrHashMap::IsLiveKey(instanceID))
            return;
        CollectorObjectMap::iterator found = m_Map.find(instanceID);
        if (found == m_Map.end())
            return;
        CollectorEntry& entry = m_Table[found->second];
        if ((entry.flags & kCollectorReached) != 0)
            return;
        // Set before any reference is followed, which is what ends cycles: if A refers to B and B
        // back to A, the second visit to A returns at the test above.
        entry.flags |= kCollectorReached;
        if (CollectorClassCanHoldReferences(entry.flags & kCollectorClassMask))
            (asRoot ? m_Roots : m_Stack).push_back(found->second);
    }

    // Indices written here directly bypass Mark, so their entries must already carry the reached
    // bit. The list has to be complete before MarkAll, which reads its size once.
    dynamic_array<uint32_t>& Roots() { return m_Roots; }
    void SetLiveness(void* liveness) { m_Liveness = liveness; }
    void* GetLiveness() const { return m_Liveness; }

    // Takes the roots from the end of the list; each one's references are followed depth
    // first with the explicit stack before the next root is taken.
    void MarkAll()
    {
        // With three roots fetch_sub returns 3, 2, 1 and then 0, giving the indices 2, 1, 0 and
        // finally -1, which ends the loop. References found on the way go to the stack, so the
        // root list does not change meanwhile.
        std::atomic<int32_t> countdown(static_cast<int32_t>(m_Roots.size()));
        for (;;)
        {
            const int32_t index = countdown.fetch_sub(1) - 1;
            if (index < 0)
                break;
            MarkObject(m_Roots[index]);
            // Also drains what the managed static fields put on the stack before MarkAll was
            // called; those entries are handled in the turn of the first root.
            while (!m_Stack.empty())
            {
                const uint32_t next = m_Stack.back();
                m_Stack.pop_back();
                MarkObject(next);
            }
        }
    }

private:
    // The object's own transfer code runs with m_Transfer, which passes the references it meets to
    // the marker's GenerateInstanceID and so back into Mark.
    void MarkByReferenceVisit(Object& object) { object.VirtualRedirectTransfer(m_Transfer); }

    void MarkObject(uint32_t index)
    {
        const CollectorEntry entry = m_Table[index];
        Object& object = *entry.object;
        const uint32_t classID = entry.flags & kCollectorClassMask;
        const bool persistent = (entry.flags & kCollectorPersistent) != 0;
        if (classID == static_cast<uint32_t>(kCollectorGameObjectClass))
        {
            // A game object gets this visit in place of the generic one. It receives the state so
            // that it can mark its dependencies.
            if (persistent)
                static_cast<Zelva::GameObject&>(object).MarkGameObjectAndComponentDependencies(*this);
            return;
        }
        const bool component =
            Object::IsDerivedFromClassID(static_cast<ClassIDType>(classID), kCollectorComponentClass);
        // Keeps a persistent component together with its game object and sibling components. A
        // component that is not persistent skips this: scene game objects are not in the table,
        // and their components are roots already.
        if (component && persistent)
            if (const Zelva::Component* owned = dynamic_zelva_object_cast<Zelva::Component>(&object))
                owned->MarkGameObjectAndComponentDependencies(*this);
        // Every serialized reference (a script component's script among them); for a script
        // component with the managed heap, also what its managed object reaches.
        MarkByReferenceVisit(object);
        // The liveness handle is null when the managed heap is excluded or no calculation was
        // started; the script component then counts only for its serialized references.
        if (classID == static_cast<uint32_t>(kCollectorScriptClass) && m_Liveness != nullptr &&
            s_UnusedAssetsHooks.markBehaviour != nullptr)
            s_UnusedAssetsHooks.markBehaviour(object, m_Liveness);
    }

    dynamic_array<CollectorEntry>& m_Table;
    CollectorObjectMap& m_Map;
    dynamic_array<uint32_t> m_Stack;
    dynamic_array<uint32_t> m_Roots;
    CollectorReferenceMarker m_Marker;
    RemapPPtrTransfer m_Transfer;
    void* m_Liveness = nullptr;
};

int32_t CollectorReferenceMarker::GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags)
{
    CollectorMarkingState::MarkInstanceID(oldInstanceID, m_State);
    // The return value is what the transfer takes as the new ID, so handing back the old one makes
    // this a read-only visit.
    return oldInstanceID;
}

// Register function for the liveness calculation. userData must be the CollectorMarkingState given
// to beginLiveness. Objects go to the stack and not to the root list, so reports that arrive while
// MarkAll is running are still followed.
void MarkCollectorManagedObjects(const int32_t* instanceIDs, int count, void* userData)
{
    CollectorMarkingState& state = *static_cast<CollectorMarkingState*>(userData);
    for (int i = 0; i < count; ++i)
        CollectorMarkingState::MarkInstanceID(instanceIDs[i], state);
}

double CollectorElapsedMs(std::uint64_t start)
{
    // Nanoseconds to milliseconds: 2,500,000 ns gives 2.5.
    return static_cast<double>(TicksToNanoseconds(GetElapsedTicks(start))) / 1.0e6;
}

// Copies the live objects into the table and takes out what is never collected (scene game
// objects and transforms, asset bundles); marks the roots.
void FindCollectorLiveObjects(dynamic_array<CollectorEntry>& table, dynamic_array<uint32_t>& roots)
{
    const InstanceIdToObjectPtrHashMap* objects = Object::GetIDToPointerMapInternal();
    // The table stays empty, so nothing can be found unreached and nothing is deleted.
    if (objects == nullptr)
        return;
    table.reserve(objects->size());
    for (const auto& pair : *objects)
    {
        if (!InstanceIdToObjectPtrHashMap::IsLiveKey(pair.first) || pair.second == nullptr)
            continue;
        Object& object = *pair.second;
        uint32_t flags = static_cast<uint32_t>(object.GetClassID()) & kCollectorClassMask;
        if (object.IsPersistent())
            flags |= kCollectorPersistent;
        if (object.TestHideFlag(kRootHideFlag))
            flags |= kCollectorHideFlag32;
        table.push_back(CollectorEntry{&object, flags});
    }

    for (size_t i = 0; i < table.size();)
    {
        const uint32_t flags = table[i].flags;
        const ClassIDType classID = static_cast<ClassIDType>(flags & kCollectorClassMask);
        const bool persistent = (flags & kCollectorPersistent) != 0;
        bool remove = false;
        bool root = false;
        // Entries taken out of the table are never deleted, and references to them are ignored.
        // The components of a scene game object need no path through it, as they become roots on
        // their own below.
        if (!persistent && (classID == kCollectorGameObjectClass || classID == kCollectorTransformClass))
            remove = true;
        else if (!persistent && classID == kCollectorScriptClass)
        {
            const Zelva::Component* behaviour = dynamic_zelva_object_cast<Zelva::Component>(table[i].object);
            // A script object that is not persistent is a root when it is attached to a game
            // object or has the hide flag. Without either it survives only if something reaches
            // it.
            root = (behaviour != nullptr && behaviour->GetGameObjectInstanceID() != 0) ||
                   (flags & kCollectorHideFlag32) != 0;
        }
        else if (!persistent && Object::IsDerivedFromClassID(classID, kCollectorComponentClass))
            root = true;
        else if (classID == kCollectorAssetBundleClass)
            remove = true;
        else
            root = (flags & kCollectorHideFlag32) != 0;

        if (remove)
        {
            // The last entry fills the gap and i stays put, so the moved entry is examined next:
            // removing A from A, B, C leaves C, B with C up. Positions below i are not touched
            // again, which keeps the indices already in roots valid.
            table[i] = table.back();
            table.pop_back();
            continue;
        }
        if (root)
        {
            // Set even for classes without references. These are not listed for traversal, but the
            // bit keeps them out of the ID map and out of the deletion.
            table[i].flags |= kCollectorReached;
            if (CollectorClassCanHoldReferences(flags & kCollectorClassMask))
                roots.push_back(static_cast<uint32_t>(i));
        }
        ++i;
    }
}
} // namespace

void SetUnusedAssetsScriptingHooks(const UnusedAssetsScriptingHooks& hooks)
{
    // Replaces the whole set by copy; a hook left null in the argument is switched off, even if an
    // earlier call had set it.
    s_UnusedAssetsHooks = hooks;
}

const UnusedAssetsScriptingHooks& GetUnusedAssetsScriptingHooks()
{
    return s_UnusedAssetsHooks;
}

// With includeManagedHeap false, an object held only by a script variable that is not serialized
// counts as unused and is destroyed.
UnusedAssetsReport UnloadUnusedAssetsImmediate(bool includeManagedHeap)
{
    UnusedAssetsReport report;
    const std::uint64_t totalStart = GetHighResolutionTicks();

    // Find the live objects and the roots.
    std::uint64_t start = GetHighResolutionTicks();
    report.objectsAtStart = Object::GetLoadedObjectCount();
    dynamic_array<CollectorEntry> table(kMemTempAlloc);
    dynamic_array<uint32_t> initialRoots(kMemTempAlloc);
    FindCollectorLiveObjects(table, initialRoots);
    report.findLiveObjectsMs = CollectorElapsedMs(start);

    // Map the instance IDs of the entries not reached yet to their table positions.
    start = GetHighResolutionTicks();
    CollectorObjectMap map(kMemTempAlloc, table.size() * 2 + 1);
    // A dense_hash_map needs its empty key before the first insert or lookup.
    map.set_empty_key(InstanceIdToObjectPtrHashMap::kEmptyKey);
    map.set_deleted_key(InstanceIdToObjectPtrHashMap::kDeletedKey);
    for (size_t i = 0; i < table.size(); ++i)
        if ((table[i].flags & kCollectorReached) == 0)
            map.insert(
                CollectorObjectMap::value_type(table[i].object->GetInstanceID(), static_cast<uint32_t>(i)));
    report.createObjectMappingMs = CollectorElapsedMs(start);

    // Mark from the roots, the game managers and the managed heap.
    start = GetHighResolutionTicks();
    {
        CollectorMarkingState state(table, map);
        state.Roots().assign(initialRoots.begin(), initialRoots.end());
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            if (Object* manager = GetManagerPtrFromContext(slot))
                state.Mark(manager->GetInstanceID(), true);

        void* liveness = nullptr;
        if (includeManagedHeap && s_UnusedAssetsHooks.beginLiveness != nullptr)
            liveness = s_UnusedAssetsHooks.beginLiveness(static_cast<int>(table.size()),
                                                         &MarkCollectorManagedObjects, &state);
        // MarkObject reads the handle, so it is set before MarkAll and ended only after it. The
        // static fields are reported before MarkAll too, because an entry stacked afterwards would
        // keep its reached bit but its own references would never be followed.
        state.SetLiveness(liveness);
        if (liveness != nullptr && s_UnusedAssetsHooks.markFromStatics != nullptr)
            s_UnusedAssetsHooks.markFromStatics(liveness);
        state.MarkAll();
        if (liveness != nullptr && s_UnusedAssetsHooks.endLiveness != nullptr)
            s_UnusedAssetsHooks.endLiveness(liveness);
    }
    if (Object::GetLoadedObjectCount() != report.objectsAtStart)
    {
        // The new objects are not in the table: they survive this collection.
        report.objectsLoadedDuringMarking = true;
        ErrorString(
            "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
            "crashes.");
    }
    report.markObjectsMs = CollectorElapsedMs(start);

    // Destroy what nothing reached.
    start = GetHighResolutionTicks();
    dynamic_array<int32_t> unreached(kMemTempAlloc);
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    for (const CollectorEntry& entry : table)
    {
        if ((entry.flags & kCollectorReached) != 0)
            continue;
        // IDs are gathered instead of pointers, since the hook calls below may destroy objects.
        // Each behaviour is looked up again just before its call, and one that is gone is skipped.
        const int32_t instanceID = entry.object->GetInstanceID();
        unreached.push_back(instanceID);
        if ((entry.flags & kCollectorClassMask) == static_cast<uint32_t>(kCollectorScriptClass))
            behaviours.push_back(instanceID);
    }
    // The behaviours are told before the batch delete, while the unreached objects still exist.
    if (s_UnusedAssetsHooks.willUnloadBehaviour != nullptr)
        for (int32_t instanceID : behaviours)
            if (Object* behaviour = Object::IDToPointer(instanceID))
                s_UnusedAssetsHooks.willUnloadBehaviour(*behaviour);
    if (!unreached.empty())
        BatchDeleteInstanceIDs(unreached.data(), static_cast<uint32_t>(unreached.size()));
    report.deleteObjectsMs = CollectorElapsedMs(start);

    report.objectsNow = Object::GetLoadedObjectCount();
    // A difference of totals, not a count of deletions: 5000 objects before and 4200 after give
    // 800, but if 10 were loaded during marking the result is 790.
    report.unloaded = report.objectsAtStart - report.objectsNow;
    report.totalMs = CollectorElapsedMs(totalStart);
    printf_console("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                   report.unloaded, report.objectsNow);
    printf_console("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  "
                   "DeleteObjects: %f ms)\n\n",
                   report.totalMs, report.findLiveObjectsMs, report.createObjectMappingMs,
                   report.markObjectsMs, report.deleteObjectsMs);
    return report;
}
