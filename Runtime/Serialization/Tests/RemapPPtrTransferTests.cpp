#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/BuiltinTypeConversions.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/Tests/TypeTreeTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// An object with every kind of reference: strong and weak ones, a direct pointer, a list of
// strong references and a plain value the remapping pass must not visit.
class RefHolder : public objtest::TestThing
{
public:
    RefHolder(MemLabelId label, ObjectCreationMode mode) : objtest::TestThing(label, mode) {}

    // An ID and class without entering the object table, as the loading thread's objects are.
    void SetInstanceIDForTest(int32_t instanceID)
    {
        SetInstanceID(instanceID);
        Object::CalculateCachedClassID(this);
    }

    static RefHolder* Make(int32_t instanceID = 0)
    {
        RefHolder* holder = new (kMemBaseObject, false, 16, __FILE__, __LINE__)
            RefHolder(kMemBaseObject, kCreateObjectDefault);
        if (instanceID == 0)
            return static_cast<RefHolder*>(Object::AllocateAndAssignInstanceID(holder));
        holder->SetInstanceID(instanceID);
        Object::CalculateCachedClassID(holder);
        Mutex::AutoLock lock(GetObjectCreationMutex());
        Object::InsertObjectInMap(holder);
        return holder;
    }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Strong, "m_Strong", kStrongPPtrMask);
        transfer.Transfer(m_Weak, "m_Weak");
        transfer.Transfer(m_Direct, "m_Direct", kStrongPPtrMask | kHideInEditorMask);
        transfer.Transfer(m_List, "m_List", kStrongPPtrMask);
        transfer.Transfer(m_Value, "m_Value");
    }
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override { Transfer(transfer); }

    PPtr<Object> m_Strong;
    PPtr<Object> m_Weak;
    ImmediatePtr<Object> m_Direct;
    std::vector<PPtr<Object>> m_List;
    int32_t m_Value = 0;
};

// Records every (ID, meta flags) it is handed and answers from a table (unknown IDs unchanged).
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back(std::make_pair(oldInstanceID, uint32_t(metaFlags)));
        auto found = answers.find(oldInstanceID);
        return found != answers.end() ? found->second : oldInstanceID;
    }
    std::vector<std::pair<int32_t, uint32_t>> seen;
    std::map<int32_t, int32_t> answers;
};

// A persistent manager that "loads" a few positive IDs by producing holders, counting loads,
// and maps file-local pairs as (file, path) <-> path * 2 + file for the streamed forms.
class CountingManager : public PersistentManager
{
public:
    Object* LoadObjectByInstanceID(int32_t instanceID) override
    {
        ++loads;
        if (loadable.count(instanceID) == 0)
            return nullptr;
        RefHolder* holder = RefHolder::Make(instanceID);
        auto links = loadable[instanceID];
        holder->m_Strong = PPtr<Object>::FromInstanceID(links.first);
        holder->m_Weak = PPtr<Object>::FromInstanceID(links.second);
        made.push_back(holder);
        return holder;
    }
    void InstanceIDToLocalSerializedObjectIdentifier(int32_t instanceID,
                                                     LocalSerializedObjectIdentifier& identifier) override
    {
        identifier.localSerializedFileIndex = instanceID & 1;
        identifier.localIdentifierInFile = instanceID / 2;
    }
    void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier,
                                                     int32_t& instanceID) override
    {
        instanceID = int32_t(identifier.localIdentifierInFile * 2 + identifier.localSerializedFileIndex);
    }
    // Objects the loading thread produced but has not finished (not in the object table).
    Object* FindPartiallyLoadedObject(int32_t instanceID) override
    {
        ++partialLookUps;
        auto found = partiallyLoaded.find(instanceID);
        return found != partiallyLoaded.end() ? found->second : nullptr;
    }
    int loads = 0;
    int partialLookUps = 0;
    std::map<int32_t, Object*> partiallyLoaded;
    std::map<int32_t, std::pair<int32_t, int32_t>> loadable; // ID -> (strong link, weak link)
    std::vector<Object*> made;
};

class RemapPPtrTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objtest::EnsureClassTable();
        m_Previous = SetPersistentManager(&m_Manager);
    }
    void TearDown() override
    {
        SetPersistentManager(m_Previous);
        for (Object* object : m_Owned)
            Object::DestroyObjectLocked(object);
        for (Object* object : m_Manager.made)
            if (Object::IDToPointer(object->GetInstanceID()) == object)
                Object::DestroyObjectLocked(object);
    }
    RefHolder* Make()
    {
        RefHolder* holder = RefHolder::Make();
        m_Owned.push_back(holder);
        return holder;
    }

    CountingManager m_Manager;
    PersistentManager* m_Previous = nullptr;
    std::vector<Object*> m_Owned;
};
} // namespace

TEST_F(RemapPPtrTransferTest, MetaFlagStackAndQueries)
{
    RemapPPtrTransfer transfer(0x4000, false);
    EXPECT_EQ(transfer.GetFlags(), 0x4000u);
    EXPECT_TRUE(transfer.IsRemapPPtrTransfer());
    EXPECT_TRUE(transfer.IsWritingPPtr());
    EXPECT_TRUE(transfer.DidReadLastPPtrProperty());
    EXPECT_FALSE(transfer.IsReadingPPtr());
    EXPECT_FALSE(transfer.IsReading());
    EXPECT_FALSE(transfer.IsWriting());
    EXPECT_TRUE(RemapPPtrTransfer(0, true).IsReadingPPtr());

    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0u);
    transfer.PushMetaFlag(0x40);
    transfer.PushMetaFlag(0x1);
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0x41u);
    transfer.AddMetaFlag(0x10000);
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0x10041u);
    transfer.PopMetaFlag();
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0x40u);
    transfer.PopMetaFlag();
    transfer.PopMetaFlag(); // the transfer's own entry stays
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0u);

    // Without a functor an ID stays; with one the functor sees the current flags.
    EXPECT_EQ(transfer.GetNewInstanceIDforOldInstanceID(8), 8);
    RecordingFunctor functor;
    functor.answers[8] = 20;
    transfer.SetGenerateIDFunctor(&functor);
    EXPECT_EQ(transfer.GetGenerateIDFunctor(), &functor);
    transfer.PushMetaFlag(0x40);
    EXPECT_EQ(transfer.GetNewInstanceIDforOldInstanceID(8), 20);
    EXPECT_EQ(functor.seen, (std::vector<std::pair<int32_t, uint32_t>>{{8, 0x40u}}));
}

TEST_F(RemapPPtrTransferTest, VisitsEveryReferenceWithItsFlagsAndWritesBackOnlyWhenAsked)
{
    RefHolder* target = Make();
    RefHolder* other = Make();
    RefHolder* holder = Make();
    holder->m_Strong = PPtr<Object>(target);
    holder->m_Weak = PPtr<Object>::FromInstanceID(-999999);
    holder->m_Direct = ImmediatePtr<Object>(target);
    holder->m_List = {PPtr<Object>(target), PPtr<Object>(), PPtr<Object>(other)};
    holder->m_Value = 5;
    const int32_t t = target->GetInstanceID();
    const int32_t o = other->GetInstanceID();

    const std::vector<std::pair<int32_t, uint32_t>> expected = {{t, 0x40u}, {-999999, 0u}, {t, 0x41u},
                                                                {t, 0x40u}, {0, 0x40u},    {o, 0x40u}};
    {
        RecordingFunctor functor;
        functor.answers[t] = o;
        functor.answers[o] = 0;
        RemapPPtrTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(&functor);
        holder->VirtualRedirectTransfer(transfer);
        EXPECT_EQ(functor.seen, expected);
        // Not writing back: every reference is as it was.
        EXPECT_EQ(holder->m_Strong.GetInstanceID(), t);
        EXPECT_EQ(holder->m_Weak.GetInstanceID(), -999999);
        EXPECT_EQ(holder->m_Direct.GetTarget(), target);
        EXPECT_EQ(holder->m_List[2].GetInstanceID(), o);
        EXPECT_EQ(transfer.GetCurrentMetaFlags(), 0u) << "every push is popped";
    }
    {
        RecordingFunctor functor;
        functor.answers[t] = o;
        functor.answers[o] = 0;
        RemapPPtrTransfer transfer(0, true);
        transfer.SetGenerateIDFunctor(&functor);
        holder->VirtualRedirectTransfer(transfer);
        EXPECT_EQ(functor.seen, expected);
        EXPECT_EQ(holder->m_Strong.GetInstanceID(), o);
        EXPECT_EQ(holder->m_Weak.GetInstanceID(), -999999);
        // The direct pointer takes the object of the new ID.
        EXPECT_EQ(holder->m_Direct.GetTarget(), other);
        EXPECT_EQ(holder->m_List[0].GetInstanceID(), o);
        EXPECT_EQ(holder->m_List[2].GetInstanceID(), 0);
        EXPECT_EQ(holder->m_Value, 5);
    }
    {
        // A direct pointer remapped to an ID without object becomes null.
        RecordingFunctor functor;
        functor.answers[o] = -888888;
        RemapPPtrTransfer transfer(0, true);
        transfer.SetGenerateIDFunctor(&functor);
        holder->VirtualRedirectTransfer(transfer);
        EXPECT_EQ(holder->m_Direct.GetTarget(), nullptr);
        EXPECT_EQ(holder->m_Strong.GetInstanceID(), -888888);
    }
}

TEST_F(RemapPPtrTransferTest, DereferenceLoadsOnlyPositiveUnloadedIDsAndOnlyOnce)
{
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>()), nullptr);
    EXPECT_EQ(m_Manager.loads, 0) << "0 never reaches the manager";

    RefHolder* live = Make();
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(live)), live);
    EXPECT_EQ(m_Manager.loads, 0);

    RefHolder* doomed = Make();
    const int32_t destroyed = doomed->GetInstanceID();
    m_Owned.pop_back();
    Object::DestroyObjectLocked(doomed);
    ASSERT_LT(destroyed, 0);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(destroyed)), nullptr);
    EXPECT_EQ(m_Manager.loads, 0) << "negative IDs are never loaded";

    m_Manager.loadable[40002] = {0, 0};
    PPtr<Object> file = PPtr<Object>::FromInstanceID(40002);
    Object* loaded = file;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 40002);
    EXPECT_EQ(m_Manager.loads, 1);
    EXPECT_EQ(static_cast<Object*>(file), loaded);
    EXPECT_EQ(file->GetInstanceID(), 40002);
    EXPECT_EQ(m_Manager.loads, 1) << "the second dereference finds it in the map";

    // A file ID the manager cannot load is null.
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(40004)), nullptr);
    EXPECT_EQ(m_Manager.loads, 2);
}

TEST_F(RemapPPtrTransferTest, CollectStrongDependenciesFollowsOnlyStrongReferencesAndEndsOnCycles)
{
    RefHolder* a = Make();
    RefHolder* b = Make();
    RefHolder* weakOnly = Make();
    RefHolder* directOnly = Make();
    a->m_Strong = PPtr<Object>(b);
    a->m_Weak = PPtr<Object>(weakOnly);
    b->m_Strong = PPtr<Object>(a);
    b->m_Direct = ImmediatePtr<Object>(directOnly);
    // Strong links to an unloaded file object (loaded on the way, with its own strong link
    // back to a and a weak one to weakOnly), to a destroyed object and to nothing.
    m_Manager.loadable[50002] = {a->GetInstanceID(), weakOnly->GetInstanceID()};
    b->m_List = {PPtr<Object>::FromInstanceID(50002), PPtr<Object>::FromInstanceID(-777777), PPtr<Object>()};

    std::set<int32_t> collected = {1};
    CollectStrongDependencies(a, collected);
    EXPECT_EQ(collected, (std::set<int32_t>{1, a->GetInstanceID(), b->GetInstanceID(),
                                            directOnly->GetInstanceID(), 50002}));
    EXPECT_EQ(m_Manager.loads, 1);
    EXPECT_EQ(collected.count(weakOnly->GetInstanceID()), 0u);

    // Starting anywhere in the cycle gives the same set; references are unchanged.
    std::set<int32_t> fromB;
    CollectStrongDependencies(b, fromB);
    collected.erase(1);
    EXPECT_EQ(fromB, collected);
    EXPECT_EQ(b->m_List[0].GetInstanceID(), 50002);
    EXPECT_EQ(b->m_Direct.GetTarget(), directOnly);

    std::set<int32_t> none;
    CollectStrongDependencies(nullptr, none);
    EXPECT_TRUE(none.empty());
}

// The direct pointer's serialized form is the reference's, in every back end.
TEST_F(RemapPPtrTransferTest, DirectPointerSerializesLikeAReference)
{
    RefHolder* target = Make();
    m_Manager.loadable[60006] = {0, 0};

    struct Case
    {
        uint32_t flags;
        std::vector<uint8_t> bytes;
    };
    auto le32 = [](int32_t v)
    {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    const int32_t id = target->GetInstanceID();
    std::vector<uint8_t> plain = le32(id);
    plain.resize(12, 0);
    // File-local: (id & 1, id / 2) through the manager; negative IDs keep their sign.
    std::vector<uint8_t> local = le32(id & 1);
    const int64_t path = id / 2;
    local.resize(12);
    std::memcpy(local.data() + 4, &path, 8);
    for (const Case& c : {Case{0, plain}, Case{kReadWriteFromSerializedFile, local}})
    {
        ImmediatePtr<Object> written(target);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(streamtest::WriteStreamed(written, bytes, c.flags));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.bytes) << c.flags;

        ImmediatePtr<Object> back;
        streamtest::ReadStreamed(back, bytes, c.flags);
        EXPECT_EQ(back.GetTarget(), target) << c.flags;
    }

    // The swapping writer swaps the int32 and reverses all 8 bytes of m_PathID; the
    // swapping reader resolves an unloaded file object through the manager.
    {
        ImmediatePtr<Object> back;
        const std::vector<uint8_t> swapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x75, 0x33}; // (0, 30003)
        streamtest::ReadStreamed<true>(back, swapped, kReadWriteFromSerializedFile);
        ASSERT_NE(back.GetTarget(), nullptr);
        EXPECT_EQ(back.GetInstanceID(), 60006);
    }

    // Type tree: "PPtr<Object>" with the two fields, each with meta flag 0x1.
    TypeTree tree;
    ImmediatePtr<Object> field(target);
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.Transfer(field, "m_Direct");
    TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ(root.Type(), "PPtr<Object>");
    std::vector<std::string> children;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        children.push_back(std::string(child.Name()) + ":" + child.Type() + ":" +
                           std::to_string(child.GetNode().m_ByteSize) + ":" +
                           std::to_string(child.GetNode().m_MetaFlag & 0x1));
    EXPECT_EQ(children, (std::vector<std::string>{"m_FileID:int:4:1", "m_PathID:SInt64:8:1"}));
}

// A component's link to its game object is visited under its field flags (0x10041), except
// in an object copy, which keeps the link out of the transfer.
TEST_F(RemapPPtrTransferTest, ComponentLinkIsVisitedWithItsFlagsExceptInACopy)
{
    Zelva::GameObject* go = new (kMemBaseObject, false, 16, __FILE__, __LINE__)
        Zelva::GameObject(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(go);
    Zelva::Component* component = new (kMemBaseObject, false, 16, __FILE__, __LINE__)
        Zelva::Component(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(component);
    component->SetGameObjectInternal(go);

    for (uint32_t flags : {0u, uint32_t(kPerformUnloadDependencyTracking)})
    {
        RecordingFunctor functor;
        RemapPPtrTransfer transfer(flags, false);
        transfer.SetGenerateIDFunctor(&functor);
        component->Transfer(transfer);
        if (flags == 0)
            EXPECT_EQ(functor.seen,
                      (std::vector<std::pair<int32_t, uint32_t>>{{go->GetInstanceID(), 0x10041u}}));
        else
            EXPECT_TRUE(functor.seen.empty());
        EXPECT_EQ(component->GetGameObjectPtr(), go);
    }
    component->SetGameObjectInternal(nullptr);
    m_Owned.push_back(component);
    m_Owned.push_back(go);
}

namespace
{
// Older stored forms of a reference: a 32-bit path ID, or no path ID at all.
struct ThirtyTwoBitPathReference
{
    int32_t m_FileID = 0;
    int32_t m_PathID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};
struct FileOnlyReference
{
    int32_t m_FileID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_FileID, "m_FileID"); }
};
template <class Reference> struct ReferenceHolder
{
    Reference m_Ref;
    static const char* GetTypeString() { return "ReferenceHolder"; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_Ref, "m_Ref"); }
};
} // namespace

// The tolerant reader takes the two fields by name: converters apply, a missing field is 0,
// and without the file flag m_FileID is the instance ID itself.
TEST_F(RemapPPtrTransferTest, TolerantReaderTakesReferenceFieldsByName)
{
    RegisterBuiltinTypeConversions();
    ReferenceHolder<ThirtyTwoBitPathReference> narrow;
    narrow.m_Ref.m_FileID = 1;
    narrow.m_Ref.m_PathID = 300;
    ReferenceHolder<FileOnlyReference> fileOnly;
    fileOnly.m_Ref.m_FileID = 7;

    struct Case
    {
        const char* what;
        TypeTree tree;
        std::vector<uint8_t> bytes;
        uint32_t flags;
        int32_t expected;
    };
    const Case cases[] = {
        {"32-bit path, file-local", typetreetest::BuildTree(narrow), typetreetest::WriteStreamed(narrow),
         kReadWriteFromSerializedFile, 300 * 2 + 1},
        {"32-bit path, instance ID", typetreetest::BuildTree(narrow), typetreetest::WriteStreamed(narrow), 0,
         1},
        {"no path, file-local", typetreetest::BuildTree(fileOnly), typetreetest::WriteStreamed(fileOnly),
         kReadWriteFromSerializedFile, 7},
        {"no path, instance ID", typetreetest::BuildTree(fileOnly), typetreetest::WriteStreamed(fileOnly), 0,
         7},
    };
    for (const Case& c : cases)
    {
        ReferenceHolder<PPtr<Object>> read;
        read.m_Ref = PPtr<Object>::FromInstanceID(-5);
        EXPECT_TRUE(typetreetest::SafeRead(c.tree, c.bytes, read, c.flags)) << c.what;
        EXPECT_EQ(read.m_Ref.GetInstanceID(), c.expected) << c.what;
    }
}

// Under threaded loading a direct pointer resolves through the look-up that also finds
// objects the loading thread has produced but not finished, and never loads on its own.
TEST_F(RemapPPtrTransferTest, ThreadedReadResolvesDirectPointersWithoutLoading)
{
    RefHolder* unfinished =
        new (kMemBaseObject, false, 16, __FILE__, __LINE__) RefHolder(kMemBaseObject, kCreateObjectDefault);
    unfinished->SetInstanceIDForTest(70002);
    m_Manager.partiallyLoaded[70002] = unfinished;
    m_Manager.loadable[70004] = {0, 0};
    RefHolder* live = Make();

    struct Case
    {
        int64_t pathID;
        Object* expected;
    };
    const Case cases[] = {{35001, unfinished}, {35002, nullptr}, {live->GetInstanceID() / 2, live}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(12, 0);
        std::memcpy(bytes.data() + 4, &c.pathID, 8);
        ImmediatePtr<Object> back;
        streamtest::ReadStreamed(back, bytes, kReadWriteFromSerializedFile | kThreadedSerialization);
        EXPECT_EQ(back.GetTarget(), c.expected) << c.pathID;
    }
    EXPECT_EQ(m_Manager.loads, 0);
    EXPECT_EQ(m_Manager.partialLookUps, 2) << "a live object is found in the table first";
    delete_internal(unfinished, kMemBaseObject);
}
