/*
 * Checks the table that ties native class IDs to managed classes, along with the cached common
 * classes and methods, against the assemblies the fixture has loaded. The tests only look things
 * up in that shared state, apart from one that empties the log and one that creates objects.
 * Lookups run both ways: from an ID to a class, where an unmapped ID falls back to an ancestor,
 * and from a class to an ID, where a script class is either unknown or counted under its engine
 * base, depending on the function asked.
 */
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

using namespace monotest;

namespace
{
// Adds nothing to ScriptingFixture; the separate type gives these tests a suite name of their own.
class ClassTableTest : public ScriptingFixture
{
};
} // namespace

TEST_F(ClassTableTest, ReloadFindsEveryLoggedCommonClassQuietly)
{
    // Only errors fail the test, so other kinds of log entry from the reload are tolerated.
    for (const LoggedEntry& entry : s_ReloadLog)
        EXPECT_NE(entry.type, LogType_Error) << entry.message;
    const CommonScriptingClasses& common = Common();
    EXPECT_NE(common.monoBehaviour, nullptr);
    EXPECT_NE(common.sphericalHarmonicsL2, nullptr);
    EXPECT_NE(common.hideInInspector, nullptr);
    EXPECT_NE(common.formerlySerializedAsAttribute, nullptr);
    EXPECT_EQ(common.engineImage, Manager().GetEngineImage());
    EXPECT_EQ(common.enumClass, gMonoFunctions.mono_get_enum_class());
    // Comparing pointers works because the runtime keeps one array class per element type and
    // rank.
    EXPECT_EQ(common.floatArray, gMonoFunctions.mono_array_class_get(common.floatSingle, 1));
    EXPECT_FALSE(common.iEnumerator_MoveNext.IsEmpty());
    EXPECT_FALSE(common.fireOnPostRender.IsEmpty());
    // Entries the player never fills, and silent ones without a managed class.
    EXPECT_EQ(common.unused0, nullptr);
    EXPECT_EQ(common.cachedFile, nullptr);
    EXPECT_TRUE(common.networkIdentityStaticUpdate.IsEmpty());
    // The GUI entry points of the engine assembly.
    EXPECT_FALSE(common.beginGUI.IsEmpty());
    EXPECT_FALSE(common.endGUI.IsEmpty());
    EXPECT_FALSE(common.callGUIWindowDelegate.IsEmpty());
    EXPECT_FALSE(common.makeMasterEventCurrent.IsEmpty());
}

TEST_F(ClassTableTest, MissingLoggedEntriesAreReportedByName)
{
    // Emptied first, so that the count of two below covers just these two failed lookups, in call
    // order.
    LoggedEntries().clear();
    EXPECT_EQ(GetScriptingClassLogged("Nowhere", "ZelvaEngine", "ZelvaEngine.dll"), nullptr);
    // Camera itself exists, so it is the method lookup that fails here and the message names the
    // method.
    EXPECT_TRUE(GetScriptingMethodLogged("Nothing", "ZelvaEngine.dll", "ZelvaEngine", "Camera").IsEmpty());
    ASSERT_EQ(LoggedEntries().size(), 2u);
    EXPECT_EQ(LoggedEntries()[0].message, "Unable to find type [ZelvaEngine.dll]ZelvaEngine.Nowhere");
    EXPECT_EQ(LoggedEntries()[1].message,
              "Unable to find method Nothing in [ZelvaEngine.dll]ZelvaEngine.Camera");
}

TEST_F(ClassTableTest, TagsAreClassIDTimesFourPlusOnePlusTwoWhenSealed)
{
    // 4 * 4 + 1 = 17, and 20 * 4 + 1 + 2 = 83. The added 1 keeps the tag of class ID 0 nonzero, so
    // it differs from the 0 read from an untagged class.
    EXPECT_EQ(MakeScriptingClassTag(4, false), 17);
    EXPECT_EQ(MakeScriptingClassTag(20, true), 83);
    const struct
    {
        const char* name;
        int32_t classID;
        bool isSealed;
    } cases[] = {{"Object", 0, false},    {"GameObject", 1, false}, {"Component", 2, false},
                 {"Transform", 4, false}, {"Camera", 20, true},     {"MonoBehaviour", 114, true}};
    for (const auto& test : cases)
    {
        // Checks the expected column against the native type data before the tag sum relies on it.
        ASSERT_EQ(Object::IsClassIDSealed(test.classID), test.isSealed) << test.name;
        MonoClass* klass = EngineClass(test.name);
        ASSERT_NE(klass, nullptr) << test.name;
        EXPECT_EQ(scripting_class_get_userdata(klass), test.classID * 4 + 1 + (test.isSealed ? 2 : 0))
            << test.name;
        EXPECT_EQ(Manager().ClassIDToScriptingClass(test.classID), klass) << test.name;
        EXPECT_EQ(Manager().ClassIDForScriptingClass(klass), test.classID) << test.name;
    }
    // Script classes carry no tag.
    EXPECT_EQ(scripting_class_get_userdata(ScriptClass("PlayerScript")), 0);
    // The exact reverse lookup gives -1 for a script class, whereas
    // Scripting::GetClassIDOfScriptingClass gives 114 for the same class.
    EXPECT_EQ(Manager().ClassIDForScriptingClass(ScriptClass("PlayerScript")), -1);
}

TEST_F(ClassTableTest, UnmappedEngineClassesGetTheirNearestMappedAncestor)
{
    const struct
    {
        int32_t classID;
        const char* expected;
    } cases[] = {
        {237, "Texture"}, // BaseVideoTexture -> Texture
        {6, "Object"},    // GlobalGameManager -> GameManager -> Object
    };
    for (const auto& test : cases)
    {
        MonoClass* klass = Manager().ClassIDToScriptingClass(test.classID);
        // Must stop here on null, since the name is read from the class next.
        ASSERT_NE(klass, nullptr) << test.classID;
        EXPECT_STREQ(scripting_class_get_name(klass), test.expected) << test.classID;
        // The reverse table knows only the exact counterpart.
        EXPECT_NE(Manager().ClassIDForScriptingClass(klass), test.classID) << test.classID;
    }
    EXPECT_EQ(Manager().ClassIDForScriptingClass(EngineClass("Component")), 2);
    EXPECT_EQ(scripting_class_for_class_id(96), EngineClass("TrailRenderer")) << "a mapped class is its own";
}

TEST_F(ClassTableTest, ClassIDOfScriptingClass)
{
    MonoClass* string =
        gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_get_corlib(), "System", "String");
    // 114 stands for MonoBehaviour and ScriptableObject alike, and for scripts derived from
    // either. The two Camera rows share a name but are different classes, so a lookup by name
    // alone would confuse 114 with 20.
    const struct
    {
        MonoClass* klass;
        int32_t classID;
        const char* what;
    } cases[] = {
        {EngineClass("ScriptableObject"), 114, "ScriptableObject"},
        {string, -1, "String"},
        {ScriptClass("PlayerScript"), 114, "script"},
        {ScriptClass("DerivedPlayerScript"), 114, "script of a script"},
        {ScriptClass("SettingsAsset"), 114, "scriptable object script"},
        {ScriptClass("Camera"), 114, "script named like an engine class"},
        {EngineClass("Camera"), 20, "engine Camera"},
        {EngineClass("Transform"), 4, "Transform"},
        {EngineClass("Texture"), 27, "Texture"},
        {nullptr, -1, "null"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Scripting::GetClassIDOfScriptingClass(test.klass), test.classID) << test.what;
}

TEST_F(ClassTableTest, CreateInstanceMakesAnObjectWithoutAConstructor)
{
    // A null class yields a null object instead of failing.
    EXPECT_EQ(Manager().CreateInstance(nullptr), nullptr);
    MonoObject* object = Manager().CreateInstance(ScriptClass("CallTarget"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(scripting_object_get_class(object), ScriptClass("CallTarget"));
    // Starts from a native class ID, so the managed class is looked up first: 4 leads to
    // Transform.
    EXPECT_NE(CreateScriptingObjectForClassID(4), nullptr);
    EXPECT_EQ(scripting_object_get_class(CreateScriptingObjectForClassID(4)), EngineClass("Transform"));
}
