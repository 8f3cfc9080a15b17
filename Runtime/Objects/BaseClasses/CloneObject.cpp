/*
 * Copies an object, or a whole game object with its components and children, in stages. All clones
 * are produced first under the creation lock and recorded as pairs of source ID and clone ID, then
 * sorted by source ID. Script objects are set up next, and after that each source's data is
 * written to memory, read into its clone and its references are redirected through the table.
 * Since every clone exists before data is copied, references within the copied set can point in
 * either direction. Naming and placing follow, and awakening comes last.
 */
#include "Runtime/Objects/BaseClasses/CloneObject.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/ScriptComponentFunctions.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/MemoryBlockWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <string>

namespace
{
// The copy's read carries this bit beside the clone flag; the reading back end decides what
// it means.
constexpr uint32_t kCloneReadExtraFlag = 0x10000000u;
constexpr ClassIDType kGameObjectClassID = 1;
constexpr ClassIDType kComponentClassID = 2;
constexpr ClassIDType kTransformClassID = 4;
constexpr ClassIDType kRectTransformClassID = 224;
constexpr ClassIDType kScriptObjectClassID = 114;

// Compares a table entry with a bare ID, as std::lower_bound needs; the searches using it are
// valid only on a table sorted by source ID.
bool LessBySource(const CloneRemapPair& pair, int32_t sourceInstanceID)
{
    return pair.first < sourceInstanceID;
}

Object* ResolveInstanceID(int32_t instanceID)
{
    // ID 0 stands for no object. Another ID that is not in memory is requested from the persistent
    // manager.
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}

Transform* TransformOfClone(Object* clone)
{
    if (clone == nullptr)
        return nullptr;
    if (clone->IsDerivedFrom(kTransformClassID))
        return static_cast<Transform*>(clone);
    // A cloned component leads to its game object's transform, so placing a component's clone
    // moves the whole copied object.
    if (Zelva::GameObject* go = GetGameObjectOfObject(clone))
        return go->QueryComponentTransform();
    return nullptr;
}

// The root clone's name is its current name with "(Clone)" appended; a component's name is
// its game object's.
void AppendCloneSuffix(Object& clone)
{
    // "Box" becomes "Box(Clone)", and a copy of that copy becomes "Box(Clone)(Clone)".
    std::string name = clone.GetName();
    name += "(Clone)";
    clone.SetName(name.c_str());
}

// Every script object among the clones takes its source's script or script class first, so
// that all managed instances exist before any data (and any reference between them) is
// copied. A source made from its class alone has no script that the copy could carry over.
// Runs after the creation lock is released: the managed constructors are script code, which
// the lock need not cover (it guards handing out the clones' instance IDs).
void InitializeCloneScripts(const CloneRemapTable& table)
{
    const ScriptComponentFunctions* functions = GetScriptComponentFunctions();
    if (functions == nullptr || functions->initializeCloneScript == nullptr)
        return;
    for (const CloneRemapPair& pair : table)
    {
        // Both objects are looked up afresh for each pair, because script code run for an earlier
        // pair can change which objects exist.
        Object* source = ResolveInstanceID(pair.first);
        Object* clone = ResolveInstanceID(pair.second);
        if (source != nullptr && clone != nullptr && clone->IsDerivedFrom(kScriptObjectClassID))
            functions->initializeCloneScript(*clone, *source);
    }
}

// Copies the source's data into the clone through the block buffer, then points every
// reference to a cloned source at its clone.
void CopyObjectData(Object& source, Object& clone, MemoryBlockWriter& buffer, RemapPPtrTransfer& remap)
{
    StreamedBinaryWrite<0> write;
    CachedWriter& writer = write.Init(kCloningTransfer, BuildTargetSelection());
    writer.StartWriting(buffer);
    source.VirtualRedirectTransfer(write);
    writer.FinishWriting();

    // The reader takes its blocks and length from the buffer, so the writer has to be finished
    // before this point.
    BlockMemoryCacheReader blocks(buffer.GetBlocks(), MemoryBlockWriter::kBlockSize, buffer.GetDataSize());
    StreamedBinaryRead<0> read;
    read.SetMemoryLabel(clone.GetMemoryLabel());
    CachedReader& reader = read.Init(kCloningTransfer | kCloneReadExtraFlag);
    reader.StartReading(blocks, 0, buffer.GetDataSize());
    clone.VirtualRedirectTransfer(read);
    reader.End();

    // Until this pass the clone still holds the source's references. Those to objects outside the
    // table keep their ID, so the clone shares these objects with its source.
    clone.VirtualRedirectTransfer(remap);
}
} // namespace

int32_t CloneRemapFunctor::GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags)
{
    // With the pairs (10, -4) and (20, -6), ID 10 gives -4. ID 15 lands on the entry for 20, does
    // not match and comes back unchanged as 15.
    auto found = std::lower_bound(m_Table.begin(), m_Table.end(), oldInstanceID, &LessBySource);
    return found != m_Table.end() && found->first == oldInstanceID ? found->second : oldInstanceID;
}

int32_t FindCloneInstanceID(const CloneRemapTable& table, int32_t sourceInstanceID)
{
    // The same search as in the functor, but a missing source gives 0, so a caller can tell "not
    // cloned" from a real clone ID.
    auto found = std::lower_bound(table.begin(), table.end(), sourceInstanceID, &LessBySource);
    return found != table.end() && found->first == sourceInstanceID ? found->second : 0;
}

Zelva::GameObject* GetGameObjectOfObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->IsDerivedFrom(kGameObjectClassID))
        return static_cast<Zelva::GameObject*>(object);
    if (object->IsDerivedFrom(kComponentClassID))
        return static_cast<Zelva::Component*>(object)->GetGameObjectPtr();
    // For an object that is neither a game object nor a component, null makes
    // CollectAndProduceClones copy it alone.
    return nullptr;
}

// Produces an empty object of the source's exact class, or null when that fails.
// CollectAndProduceClones holds the creation lock around all of these calls, hence the mode
// without locking.
Object* ProduceClone(Object& source)
{
    // A script object's clone gets its script and managed instance once all clones exist
    // (InitializeCloneScripts).
    return Object::Produce(source.GetClassID(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
}

// Works depth first: the game object, its components, then each child through recursion. The
// result is the clone's transform, which the calling level links to its own. Null means there is
// nothing to link; the game object and components may still have been produced and entered in the
// table.
Transform* ProduceGameObjectHierarchyClone(Zelva::GameObject& gameObject, Transform* transform,
                                           CloneRemapTable& table)
{
    Zelva::GameObject* clone = static_cast<Zelva::GameObject*>(ProduceClone(gameObject));
    if (clone == nullptr)
        return nullptr;
    table.push_back(CloneRemapPair(gameObject.GetInstanceID(), clone->GetInstanceID()));
    gameObject.CopyProperties(*clone);

    Zelva::GameObject::Container& components = clone->GetComponentContainerInternal();
    components.reserve(static_cast<size_t>(gameObject.GetComponentCount()));
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zelva::Component* source = gameObject.GetComponentPtrAtIndex(i);
        if (source == nullptr)
            continue;
        Zelva::Component* component = static_cast<Zelva::Component*>(ProduceClone(*source));
        if (component == nullptr)
        {
            // The list keeps no empty slot: references to this component stay on the source.
            ErrorStringObject(Format("Can't clone the component '%s' of '%s': its class can't be produced.",
                                     source->GetClassName(), gameObject.GetName())
                                  .c_str(),
                              gameObject.GetInstanceID());
            continue;
        }
        Zelva::GameObject::AddComponentInternal(*clone, *component);
        table.push_back(CloneRemapPair(source->GetInstanceID(), component->GetInstanceID()));
    }

    if (transform == nullptr)
        return nullptr;
    // Looked up on the clone only after the loop has attached the components, the transform among
    // them.
    Transform* cloneTransform = clone->QueryComponentTransform();
    if (cloneTransform == nullptr)
        return nullptr;
    // CloneObjectImpl skips plain transforms in its data pass, so their local state has to be
    // copied here. The clone has no parent link yet; the calling level sets it after the return.
    cloneTransform->CopyTRSNoNotification(*transform);
    Transform::TransformComList& children = cloneTransform->GetChildrenInternal();
    children.reserve(static_cast<size_t>(transform->GetChildrenCount()));
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        Transform& child = transform->GetChild(i);
        Zelva::GameObject* childObject = child.GetGameObjectPtr();
        if (childObject == nullptr)
            continue;
        Transform* childClone = ProduceGameObjectHierarchyClone(*childObject, &child, table);
        if (childClone == nullptr)
            continue;
        // The link has two sides, the child's parent pointer and the parent's child list, and both
        // are written here so that they agree.
        childClone->GetParentPtrInternal() = cloneTransform;
        children.push_back(childClone);
    }
    return cloneTransform;
}

void CollectAndProduceClones(Object& source, CloneRemapTable& table)
{
    table.reserve(table.size() + kCloneRemapTableReserve);
    // For a component this is its game object, so cloning one component copies the whole object
    // with all its components and children.
    Zelva::GameObject* root = GetGameObjectOfObject(&source);

    LockObjectCreation();
    if (root != nullptr)
        ProduceGameObjectHierarchyClone(*root, root->QueryComponentTransform(), table);
    else if (Object* clone = ProduceClone(source))
        table.push_back(CloneRemapPair(source.GetInstanceID(), clone->GetInstanceID()));
    UnlockObjectCreation();

    // Production appended the pairs in hierarchy order; the binary searches by source ID need them
    // sorted, so no lookup may come before this.
    std::sort(table.begin(), table.end(),
              [](const CloneRemapPair& a, const CloneRemapPair& b) { return a.first < b.first; });
}

Object* CloneObjectImpl(Object* source, CloneRemapTable& table)
{
    if (source == nullptr)
        return nullptr;
    const int32_t sourceID = source->GetInstanceID();
    // Checked before anything is produced, so a refusal leaves no partial copy behind.
    const Object::RTTI* record = Object::ClassIDToRTTI(source->GetClassID());
    // Only the requested object's class is checked here. An attached component whose class can't
    // be produced is reported and left out during production instead.
    if (record == nullptr || record->factory == nullptr)
    {
        ErrorStringObject(Format("Can't clone '%s': its class '%s' can't be produced.", source->GetName(),
                                 source->GetClassName())
                              .c_str(),
                          sourceID);
        return nullptr;
    }
    // The order matters: the table must be complete before the scripts are set up, and the scripts
    // must have their instances before the loop below reads data into them.
    CollectAndProduceClones(*source, table);
    InitializeCloneScripts(table);

    MemoryBlockWriter buffer;
    CloneRemapFunctor functor(table);
    RemapPPtrTransfer remap(kCloningTransfer, true);
    remap.SetGenerateIDFunctor(&functor);
    for (const CloneRemapPair& pair : table)
    {
        Object* original = ResolveInstanceID(pair.first);
        if (original == nullptr)
            continue;
        // A game object's and a plain transform's state was copied while producing them.
        const ClassIDType classID = original->GetClassID();
        // The comparison is for the exact class, so a rectangle transform, which has its own class
        // ID, still goes through the data copy.
        if (classID == kGameObjectClassID || classID == kTransformClassID)
            continue;
        Object* clone = ResolveInstanceID(pair.second);
        if (clone == nullptr)
            continue;
        CopyObjectData(*original, *clone, buffer, remap);
    }

    // Returns the counterpart of the object that was passed in, not of the hierarchy's root:
    // cloning a component gives the cloned component. A source without an entry yields ID 0 and so
    // null.
    return ResolveInstanceID(FindCloneInstanceID(table, sourceID));
}

Object* CloneObjectWithSuffix(Object* source)
{
    CloneRemapTable table;
    Object* clone = CloneObjectImpl(source, table);
    if (clone == nullptr)
        return nullptr;
    // The name is set before awakening, so code that runs on awakening already sees the suffix.
    AppendCloneSuffix(*clone);
    AwakeAndActivateClonedObjects(table);
    return clone;
}

Object* CloneObjectPositioned(Object* source, const Vector3f& position, const Quaternionf& rotation,
                              CloneRemapTable& table)
{
    // The clones are not awakened here. The caller receives the table and passes it to
    // AwakeAndActivateClonedObjects, as InstantiateObject does.
    Object* clone = CloneObjectImpl(source, table);
    if (clone == nullptr)
        return nullptr;
    AppendCloneSuffix(*clone);
    if (Transform* transform = TransformOfClone(clone))
    {
        // A rectangle transform settles its rectangle before it is moved.
        if (transform->GetClassID() == kRectTransformClassID)
            transform->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Placed before awakening, so the clones awake at their final position. A clone without a
        // transform ignores both values.
        transform->SetPosition(position);
        transform->SetRotationSafe(rotation);
    }
    return clone;
}

Object* InstantiateObject(Object* source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table;
    Object* clone = CloneObjectPositioned(source, position, rotation, table);
    // A failed clone leaves nothing to awaken, and the caller gets null.
    if (clone != nullptr)
        AwakeAndActivateClonedObjects(table);
    return clone;
}

void AwakeAndActivateClonedObjects(const CloneRemapTable& table)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const CloneRemapPair& pair : table)
    {
        // A clone that can no longer be found is skipped and the others still awake.
        Object* clone = ResolveInstanceID(pair.second);
        if (clone == nullptr)
            continue;
        // Clears the flags on every clone, so hide flags copied from a source do not stay on its
        // copy.
        clone->SetHideFlags(0);
        queue.Add(*clone);
    }
    // Awakening is one call after the loop, so the queue holds the whole set before it starts.
    queue.AwakeAll(kInstantiateOrCreateFromCodeAwakeFromLoad, false);
}
