#include "Runtime/Objects/BaseClasses/ObjectRegistryInternal.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace objtest;

namespace
{
class ClassRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureClassTable();
        m_Hooks = CopyClassHooks();
    }
    // The tests replace hooks and free the table: the process's start-up registrations come
    // back for the tests after them.
    void TearDown() override { RestoreClassHooks(m_Hooks); }

    std::vector<ClassHooks> m_Hooks;
};

std::vector<ClassIDType> Derived(ClassIDType base, bool onlyNonAbstract)
{
    std::vector<ClassIDType> out;
    Object::FindAllDerivedClasses(base, out, onlyNonAbstract);
    return out;
}
} // namespace

TEST_F(ClassRegistryTest, DerivedFromMatrixFollowsBaseChains)
{
    struct Case
    {
        ClassIDType classID, baseID;
        bool expected;
    } cases[] = {
        {114, 8, true},  // MonoBehaviour : Behaviour
        {8, 114, false}, // not the other way round
        {4, 4, true},    // a class derives from itself
        {27, 130, true}, // Texture : NamedObject
        {224, 2, true},  // RectTransform : Transform : Component
        {224, 0, true},  // everything derives from Object
        {0, 18, false},  // Object is no EditorExtension
        {5, 3, false},   // TimeManager is no LevelGameManager
        {7, 0, false},   // class 7 does not exist
        {14, 18, true},  // the test class registered through its hook
        {16, 14, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Object::IsDerivedFromClassID(c.classID, c.baseID), c.expected)
            << c.classID << " : " << c.baseID;
}

TEST_F(ClassRegistryTest, DerivedFromMatrixHoldsEveryPairOfRegisteredClasses)
{
    // Every pair of IDs in the matrix, against a walk up the first class's chain of bases: the
    // matrix is built from each class's own chain, so a pair it left out or set wrongly shows.
    Object::InitializeAllClasses();
    int derivedPairs = 0;
    for (ClassIDType a = 0; a < Object::ms_MaxClassID; ++a)
        for (ClassIDType b = 0; b < Object::ms_MaxClassID; ++b)
        {
            const Object::RTTI* recordA = Object::ClassIDToRTTI(a);
            const Object::RTTI* recordB = Object::ClassIDToRTTI(b);
            bool expected = false;
            for (const Object::RTTI* r = recordA; r != nullptr && recordB != nullptr && !expected;
                 r = r->base)
                expected = r == recordB;
            derivedPairs += expected ? 1 : 0;
            ASSERT_EQ(Object::IsDerivedFromClassID(a, b), expected) << a << " : " << b;
        }
    // The engine's classes form chains of several levels.
    EXPECT_GT(derivedPairs, 2 * 100);
}

TEST_F(ClassRegistryTest, ClassIDsOutsideTheMatrixAreNeverDerived)
{
    // Class IDs read from a file reach the type test unchecked; they must not read past it.
    const ClassIDType invalid[] = {-1, -1000, 321, 322, 1000, 0x7FFFFFFF};
    for (ClassIDType id : invalid)
    {
        EXPECT_FALSE(Object::IsValidClassID(id)) << id;
        EXPECT_FALSE(Object::IsDerivedFromClassID(id, 0)) << id;
        EXPECT_FALSE(Object::IsDerivedFromClassID(114, id)) << id;
    }
    EXPECT_TRUE(Object::IsValidClassID(0));
    EXPECT_TRUE(Object::IsValidClassID(320));
    EXPECT_EQ(Object::ms_MaxClassID, 321);
}

TEST_F(ClassRegistryTest, FindAllDerivedClassesInAscendingOrder)
{
    EXPECT_EQ(Derived(27, true), (std::vector<ClassIDType>{28, 84, 89, 117, 152, 158, 171, 186}));
    EXPECT_EQ(Derived(27, false), (std::vector<ClassIDType>{27, 28, 84, 89, 117, 152, 158, 171, 186, 237}));
    EXPECT_EQ(Derived(3, false), (std::vector<ClassIDType>{3, 29, 104, 157, 196}));
    std::vector<ClassIDType> expected6 = {5,   6,   11,  13,  19,  30,  47,  55,  78,  94,  98,
                                          116, 126, 129, 141, 147, 149, 155, 292, 300, 301, 303};
    EXPECT_EQ(Derived(6, false), expected6);

    // The output is appended to, not cleared.
    std::vector<ClassIDType> out = {999};
    Object::FindAllDerivedClasses(3, out, true);
    EXPECT_EQ(out, (std::vector<ClassIDType>{999, 29, 104, 157, 196}));
}

TEST_F(ClassRegistryTest, NameLookups)
{
    EXPECT_EQ(Object::StringToClassID("Transform"), 4);
    EXPECT_EQ(Object::StringToClassID("transform"), -1);
    EXPECT_EQ(Object::StringToClassID("NoSuchClass"), -1);
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive("transform"), 4);
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive("MONOBEHAVIOUR"), 114);
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive("transfor"), -1);
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive("transforms"), -1);
    EXPECT_STREQ(Object::ClassIDToString(7), "");
    EXPECT_STREQ(Object::ClassIDToString(114), "MonoBehaviour");
    EXPECT_STREQ(Object::ClassIDToString(0), "Object");
    EXPECT_EQ(Object::GetSuperClassID(114), 8);
    EXPECT_EQ(Object::GetSuperClassID(0), 0);
    EXPECT_EQ(Object::GetSuperClassID(7), 0);
    EXPECT_TRUE(Object::IsClassIDSealed(114));
    EXPECT_FALSE(Object::IsClassIDSealed(8));
    EXPECT_FALSE(Object::IsClassIDSealed(7));
}

TEST_F(ClassRegistryTest, SecondRegisterClassIsIgnoredQuietly)
{
    const size_t logged = LoggedMessages().size();
    Object::RegisterClass(4, 0, "Renamed", 1, nullptr, true, true);
    EXPECT_STREQ(Object::ClassIDToString(4), "Transform");
    EXPECT_EQ(Object::StringToClassID("Renamed"), -1);
    EXPECT_FALSE(Object::IsClassIDSealed(4));
    EXPECT_EQ(LoggedMessages().size(), logged);
}

// A class table known ahead of its classes makes records without factories; the class's own
// registration later gives such a record its factory (and nothing else), so that a program
// whose tests made the table first can still produce the class. A record with a factory keeps
// it.
TEST_F(ClassRegistryTest, ALaterRegistrationGivesAFactorylessRecordItsFactoryOnly)
{
    Object::RTTI* record = Object::ClassIDToRTTI(TestThing::GetClassIDStatic());
    ASSERT_NE(record, nullptr);
    const Object::FactoryFunction own = record->factory;
    const int32_t ownSize = record->size;
    ASSERT_NE(own, nullptr);
    struct Case
    {
        const char* name;
        Object::FactoryFunction before;
        Object::FactoryFunction registered;
        Object::FactoryFunction after;
        int32_t sizeAfter; // the record's size was 64 before
    } cases[] = {
        {"a record without a factory takes the registered one and its size", nullptr, own, own, 1},
        {"a record without a factory and a registration without one", nullptr, nullptr, nullptr, 64},
        {"a record with a factory keeps it and its size", own, &Object::PRODUCE, own, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        record->factory = c.before;
        record->size = 64;
        Object::RegisterClass(TestThing::GetClassIDStatic(), 0, "Renamed", 1, c.registered, false, true);
        EXPECT_EQ(record->factory, c.after);
        EXPECT_EQ(record->size, c.sizeAfter);
        EXPECT_STREQ(Object::ClassIDToString(TestThing::GetClassIDStatic()), "TestThing");
        EXPECT_FALSE(Object::IsClassIDSealed(TestThing::GetClassIDStatic()));
    }
    record->factory = own;
    record->size = ownSize;
}

TEST_F(ClassRegistryTest, MarkDeprecated)
{
    EXPECT_FALSE(Object::IsClassIDDeprecated(76));
    Object::MarkDeprecated(76);
    Object::MarkDeprecated(7); // not registered: nothing happens
    EXPECT_TRUE(Object::IsClassIDDeprecated(76));
    EXPECT_FALSE(Object::IsClassIDDeprecated(7));
    // Nothing unmarks a class: the record is put back for the next test of the process.
    Object::ClassIDToRTTI(76)->isDeprecated = false;
}

namespace
{
std::vector<std::string> s_HookCalls;
void HookA()
{
    s_HookCalls.push_back("A");
}
void HookB()
{
    s_HookCalls.push_back("B");
}
void InitLow()
{
    s_HookCalls.push_back("init250");
}
void InitHigh()
{
    s_HookCalls.push_back("init251");
}
void PostLow()
{
    s_HookCalls.push_back("post250");
}
void CleanLow()
{
    s_HookCalls.push_back("clean250");
}
void CleanHigh()
{
    s_HookCalls.push_back("clean251");
}
} // namespace

TEST_F(ClassRegistryTest, SecondHookRegistrationLogsAndReplaces)
{
    LoggedMessages().clear();
    RegisterInitializeClassCallback(300, nullptr, &HookA, nullptr, nullptr);
    EXPECT_TRUE(LoggedMessages().empty());
    RegisterInitializeClassCallback(300, nullptr, &HookB, nullptr, nullptr);
    ASSERT_EQ(LoggedMessages().size(), 1u);
    EXPECT_NE(LoggedMessages()[0].find("ClassID: 300 is already registered. ClassID's have to be unique"),
              std::string::npos);

    s_HookCalls.clear();
    Object::CallInitializeClass();
    EXPECT_EQ(std::count(s_HookCalls.begin(), s_HookCalls.end(), "A"), 0);
    EXPECT_EQ(std::count(s_HookCalls.begin(), s_HookCalls.end(), "B"), 1);
}

TEST_F(ClassRegistryTest, HooksRunInAscendingClassIDOrderAndCleanupFreesTable)
{
    // Registered out of order; every phase runs in ascending class ID, clean-up too.
    RegisterInitializeClassCallback(251, nullptr, &InitHigh, nullptr, &CleanHigh);
    RegisterInitializeClassCallback(250, nullptr, &InitLow, &PostLow, &CleanLow);
    s_HookCalls.clear();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    Object::CleanupAllClasses();
    EXPECT_EQ(s_HookCalls,
              (std::vector<std::string>{"init250", "init251", "post250", "clean250", "clean251"}));

    // The table is gone: nothing runs any more, and a new registration starts a fresh one.
    s_HookCalls.clear();
    Object::CallInitializeClass();
    Object::CleanupAllClasses();
    EXPECT_TRUE(s_HookCalls.empty());
    LoggedMessages().clear();
    RegisterInitializeClassCallback(250, nullptr, &InitLow, nullptr, nullptr);
    EXPECT_TRUE(LoggedMessages().empty());
    Object::CleanupAllClasses();
}

// With the hooks' table freed (the player's clean-up frees it), a class registered directly
// still gets its place in the derived-from matrix when the classes are initialized again.
TEST_F(ClassRegistryTest, InitializingWithoutHooksStillBuildsTheDerivedFromMatrix)
{
    Object::CleanupAllClasses();
    if (Object::ClassIDToRTTI(309) == nullptr)
        Object::RegisterClass(309, 14, "TestThingWithoutHooks", 64, nullptr, false, false);
    Object::InitializeAllClasses();
    EXPECT_TRUE(Object::IsDerivedFromClassID(309, 14));
    EXPECT_TRUE(Object::IsDerivedFromClassID(309, 18));
    EXPECT_FALSE(Object::IsDerivedFromClassID(14, 309));
}

TEST_F(ClassRegistryTest, ProduceByClassID)
{
    // Unregistered, factory-less and abstract classes give null.
    EXPECT_EQ(Object::Produce(7, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(27, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(16, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(0, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(500, 0, kMemBaseObject, kCreateObjectDefault), nullptr);

    Object* made = Object::Produce(14, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(made, nullptr);
    EXPECT_LT(made->GetInstanceID(), 0);
    EXPECT_EQ(made->GetClassID(), 14);
    EXPECT_STREQ(made->GetClassName(), "TestThing");
    EXPECT_EQ(made->GetMemoryLabelIdentifier(), kMemBaseObjectId);
    EXPECT_TRUE(made->IsDerivedFrom(18));
    EXPECT_FALSE(made->IsDerivedFrom(2));
    EXPECT_EQ(Object::IDToPointer(made->GetInstanceID()), made);
    EXPECT_EQ(dynamic_zelva_object_cast<TestThing>(made), made);
    EXPECT_EQ(dynamic_zelva_object_cast<TestAbstractThing>(made), nullptr);
    Object::DestroyObjectLocked(made);

    // A given instance ID is taken as it is; mode 1 leaves entering the table to the caller.
    Object* fromFile = Object::Produce(14, 4242, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->GetInstanceID(), 4242);
    EXPECT_EQ(fromFile->GetClassID(), 14);
    EXPECT_EQ(Object::IDToPointer(4242), nullptr);
    Object::RegisterInstanceID(fromFile);
    EXPECT_EQ(Object::IDToPointer(4242), fromFile);
    Object::DestroyObjectLocked(fromFile);
    EXPECT_EQ(Object::IDToPointer(4242), nullptr);

    for (ObjectCreationMode mode : {kCreateObjectDefault, kCreateObjectDefaultNoLock})
    {
        Object* entered = Object::Produce(14, 4244, kMemBaseObject, mode);
        ASSERT_NE(entered, nullptr);
        EXPECT_EQ(Object::IDToPointer(4244), entered);
        Object::DestroyObjectLocked(entered);
    }
}
