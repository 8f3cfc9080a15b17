#pragma once
// The objects of one group (an activated hierarchy, a load, a clone) waiting for their
// AwakeFromLoad, in eleven buckets by class: managers, other assets, canvases, rectangle
// transforms, rigid bodies, 2D colliders, game objects and other components, root
// transforms, animators, terrain data, and script components last.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstdint>
#include <vector>

class TypeTree;

class AwakeFromLoadQueue
{
public:
    enum
    {
        kManagersQueue = 0,
        kAssetQueue = 1,
        kCanvasQueue = 2,
        kRectTransformQueue = 3,
        kRigidbodyQueue = 4,
        kCollider2DQueue = 5,
        kGameObjectAndComponentQueue = 6,
        kRootTransformQueue = 7,
        kAnimatorQueue = 8,
        kTerrainsQueue = 9,
        kMonoBehaviourQueue = 10,
        kMaxQueues = 11
    };

    struct Item
    {
        Object* object;
        int32_t instanceID;
        int32_t classID;
    };

    // Whether a transform has a father: the object model answers it (the queue cannot see
    // transforms); without an answer every transform counts as a root.
    typedef bool (*HasFatherFunction)(Object* transform);
    static void SetHasFatherFunction(HasFatherFunction function);
    // The execution order of a script component's script; 0 without an answer.
    typedef int (*ScriptExecutionOrderFunction)(Object* scriptComponent);
    static void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);
    // The repair of a load's references before anything of it wakes (the object model's: the
    // queue cannot see game objects); it may Drop objects the load cannot use. Without one
    // nothing is repaired.
    typedef void (*RepairFunction)(AwakeFromLoadQueue& queue);
    static void SetRepairFunction(RepairFunction function);
    static RepairFunction GetRepairFunction();

    explicit AwakeFromLoadQueue(MemLabelId label);
    ~AwakeFromLoadQueue();
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    // Room for count items in buckets 1 to 10.
    void Reserve(size_t count);
    // The type tree and the safe-loaded flag are what loaders pass; the queue keeps neither.
    // Inline: loaders add whole batches, mostly runs of one class.
    void Add(Object& object, const TypeTree* = nullptr, bool = false, int32_t = -1)
    {
        AddProduced(object, object.GetInstanceID(), object.GetClassID());
    }
    // Add for a caller that knows the object's instance ID and class ID: the object itself is
    // only looked at when its bucket depends on it.
    __attribute__((always_inline)) void AddProduced(Object& object, int32_t instanceID, ClassIDType classID)
    {
        const int index =
            m_HaveLastClass && classID == m_LastClassID ? m_LastClassQueue : QueueIndexOfNewClass(classID, object);
        m_ItemArrays[index].push_back(Item{&object, instanceID, classID});
        m_AllRegistered = false;
    }
    static int DetermineQueueIndex(ClassIDType classID, Object& object);

    // Leaves the object out of this load's awake (taken out of its bucket once the repair
    // returns); it stays alive, unawakened.
    void Drop(Object& object) { m_Dropped.push_back(&object); }

    void ClearBucket(int index);
    void Clear();
    bool IsInQueue(Object& object) const;

    void AwakeAll(AwakeFromLoadMode mode, bool checkConsistency);
    // Sorts the bucket by ascending instance ID and awakes it; with checkConsistency every
    // object of the bucket first brings its loaded values into range (CheckConsistency).
    void AwakeBucket(int index, AwakeFromLoadMode mode, bool checkConsistency = false);
    // The awake of what the persistent manager loaded: the repair, then bucket by bucket each
    // object's CheckConsistency and AwakeFromLoad. Loaded data is checked as a clone or an
    // activation is not: a damaged value (a quality level's vertical-sync count, the time
    // manager's step) is clamped before anything reads it.
    void PersistentManagerAwakeFromLoad();
    void RegisterObjectInstanceIDs();
    // Runs the repair of the load's references once (later calls do nothing until Clear), then
    // takes the dropped objects out and files the transforms that lost their father with the
    // roots. A scene load calls it before the loaded game managers wake, since their awake
    // already reaches the scene's objects (the render settings walk the lights).
    void RepairLoadedObjects();

    const dynamic_array<Item>& GetBucket(int index) const { return m_ItemArrays[index]; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    // The bucket of an object whose class is not the last one added's; remembers the class
    // for the next item when its bucket does not depend on the object.
    int QueueIndexOfNewClass(ClassIDType classID, Object& object);
    void AwakeItems(int index, AwakeFromLoadMode mode);
    void CheckConsistencyItems(int index);
    void SortByInstanceID(int index);
    void SortScriptsByExecutionOrder();

    // Whether an item's own object pointer may stand for a look-up of its ID: every item was
    // entered in the object table under its ID by RegisterObjectInstanceIDs, and nothing has
    // left the table since.
    bool ItemsAreRegistered() const
    {
        return m_AllRegistered && Object::GetInstanceIDRemovalCount() == m_RemovalCountAtRegistration;
    }

    MemLabelId m_Label;
    std::vector<Object*> m_Dropped;
    // Each bucket under the queue's label.
    dynamic_array<Item> m_ItemArrays[kMaxQueues];
    bool m_AllRegistered = false;
    bool m_Repaired = false;
    uint64_t m_RemovalCountAtRegistration = 0;
    // The class of the last item added and its bucket, when that class's bucket does not
    // depend on the object.
    bool m_HaveLastClass = false;
    ClassIDType m_LastClassID = 0;
    int m_LastClassQueue = 0;
};
