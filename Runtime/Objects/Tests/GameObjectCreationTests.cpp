// Run-time creation of game objects: the named components in order after their
// requirements, hide flags and the inactive variant, the script binding's default name, the
// built-in primitives and the reset that returns an object to its defaults.

#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace gotest;
using Zelva::GameObject;

namespace
{
// Stands in for a component class of a module above the object model: it records its resets
// in the journal.
class PrimitivePart : public TestComponent
{
public:
    PrimitivePart(ClassIDType classID, const char* tag) : TestComponent(classID, tag) {}
    void Reset() override { Journal().push_back(Tag() + ":reset"); }
    void SmartReset() override { Journal().push_back(Tag() + ":smartReset"); }
};

// The factory signature carries no class ID, so each class needs its own instantiation with the ID
// built in. The label and creation mode passed by the caller are ignored.
template <ClassIDType ID> Object* ProducePart(MemLabelId, ObjectCreationMode)
{
    void* memory =
        malloc_internal(sizeof(PrimitivePart), 16, kMemBaseObject, kAllocateOptionNone, __FILE__, __LINE__);
    // The tag is the class name, so part 65 writes "BoxCollider:reset" and the tests can compare
    // journal entries with class names as text.
    return new (memory) PrimitivePart(ID, Object::ClassIDToString(ID));
}

struct Factory
{
    ClassIDType classID;
    Object::FactoryFunction factory;
};

// MeshFilter, MeshRenderer, and the box, sphere, capsule and mesh colliders.
const Factory kPartFactories[] = {{33, &ProducePart<33>},   {23, &ProducePart<23>},   {65, &ProducePart<65>},
                                  {135, &ProducePart<135>}, {136, &ProducePart<136>}, {64, &ProducePart<64>}};

// Lists class names in index order, so comparing the result checks both which components exist and
// their order. It goes by class ID rather than by tag, which lets it name the Transform, not a
// PrimitivePart, as well.
std::vector<std::string> ComponentNames(const GameObject& go)
{
    std::vector<std::string> names;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        names.push_back(Object::ClassIDToString(go.GetComponentClassIDAtIndex(i)));
    return names;
}

// Each test runs with the part factories installed and an empty log and journal. Objects passed to
// Keep live until TearDown, so their destruction adds nothing to the journal while a test is still
// reading it.
class GameObjectCreationTest : public ::testing::Test
{
protected:
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans every
    // creation and the final DestroyTree calls.
    TransformFactoryScope m_TransformFactory;
    void SetUp() override
    {
        // Must come before the loop, which writes through the type information of these classes.
        EnsureGameObjectClasses();
        for (const Factory& f : kPartFactories)
            Object::ClassIDToRTTI(f.classID)->factory = f.factory;
        // Log and journal are shared between tests; emptying them last keeps entries of earlier
        // tests or of the set-up out of the comparisons.
        objtest::LoggedMessages().clear();
        Journal().clear();
    }
    void TearDown() override
    {
        // Only later creation depends on the factories; the parts already made are destroyed
        // below.
        for (const Factory& f : kPartFactories)
            Object::ClassIDToRTTI(f.classID)->factory = nullptr;
        for (GameObject* go : m_Created)
            DestroyTree(go);
    }
    // Registers an object for destruction and hands it back, so a creation call can be wrapped in
    // place. Null passes through unregistered, leaving the test to assert on it. Keep an object
    // once only, since every entry gets its own DestroyTree.
    GameObject* Keep(GameObject* go)
    {
        if (go != nullptr)
            m_Created.push_back(go);
        return go;
    }

private:
    std::vector<GameObject*> m_Created;
};

TEST_F(GameObjectCreationTest, PrimitivesGetTheirComponentsInOrderAfterATransform)
{
    struct Case
    {
        int type;
        const char* name;
        std::vector<std::string> components;
    };
    // The collider sits between filter and renderer. Types 1 and 2 expect the same components, as
    // do 4 and 5, so within those pairs only the name tells them apart.
    const Case cases[] = {
        {0, "Sphere", {"Transform", "MeshFilter", "SphereCollider", "MeshRenderer"}},
        {1, "Capsule", {"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}},
        {2, "Cylinder", {"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}},
        {3, "Cube", {"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}},
        {4, "Plane", {"Transform", "MeshFilter", "MeshCollider", "MeshRenderer"}},
        {5, "Quad", {"Transform", "MeshFilter", "MeshCollider", "MeshRenderer"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = Keep(CreatePrimitive(c.type));
        // A null result ends the whole test here, because the lines below dereference the object.
        ASSERT_NE(go, nullptr) << c.type;
        EXPECT_STREQ(go->GetName(), c.name);
        EXPECT_EQ(ComponentNames(*go), c.components) << c.type;
        EXPECT_TRUE(go->IsActive()) << c.type;
        EXPECT_NE(go->GetInstanceID(), 0);
    }
    // Checked after the loop, so a message logged by any of the six creations fails the test.
    EXPECT_TRUE(objtest::LoggedMessages().empty());
}

TEST_F(GameObjectCreationTest, UnknownPrimitiveTypesCreateNothing)
{
    // 6 is one past the last type, Quad at 5, and -1 is one below the first.
    for (int type : {6, -1, 100})
    {
        // Null alone would not show that nothing was left behind; an unchanged object count after
        // both calls does.
        const int before = Object::GetLoadedObjectCount();
        EXPECT_EQ(CreatePrimitive(type), nullptr) << type;
        EXPECT_EQ(CreatePrimitiveWithName("Thing", type), nullptr) << type;
        EXPECT_EQ(Object::GetLoadedObjectCount(), before) << type;
    }
}

TEST_F(GameObjectCreationTest, BoxAndMeshCollidersAreResetToFitTheSphereIsNot)
{
    struct Case
    {
        int type;
        const char* collider;
        bool reset;
    };
    for (const Case& c :
         {Case{0, "SphereCollider", false}, Case{1, "CapsuleCollider", false}, Case{3, "BoxCollider", true},
          Case{4, "MeshCollider", true}, Case{5, "MeshCollider", true}})
    {
        // Types 4 and 5 share the MeshCollider tag. Without clearing, the eight entries of type 4
        // would show up again in the list for type 5.
        Journal().clear();
        Keep(CreatePrimitiveWithName("P", c.type));
        const std::string tag = c.collider;
        // Added while active: the component's own awake (8), then the creation's (4).
        std::vector<std::string> expected = {tag + ":reset", tag + ":awake8", tag + ":reset",
                                             tag + ":smartReset", tag + ":awake4"};
        // The same three steps that SmartResetObject records, so a box or mesh collider ends with
        // eight entries and a sphere or capsule collider with five.
        if (c.reset)
            expected.insert(expected.end(), {tag + ":reset", tag + ":smartReset", tag + ":awake0"});
        std::vector<std::string> seen;
        // Keeps only the collider's entries, as the filter and renderer write to the same journal.
        // The colon is part of the prefix, so the whole tag has to match.
        for (const std::string& entry : Journal())
            if (entry.compare(0, tag.size() + 1, tag + ":") == 0)
                seen.push_back(entry);
        EXPECT_EQ(seen, expected) << c.type;
    }
}

// The set-up steps of the modules above, recorded in the journal with the game object's name.
void RecordPrimitiveMesh(GameObject& go, const char* builtinMeshName)
{
    Journal().push_back(std::string("mesh:") + go.GetName() + ":" + builtinMeshName);
}

void RecordPrimitiveMaterial(GameObject& go)
{
    Journal().push_back(std::string("material:") + go.GetName());
}

// Installs the recording steps for one test and puts back what was installed before.
struct RecordingPrimitiveSetup
{
    // Member initializers run before the constructor body, so this holds the earlier hooks and not
    // the recording ones.
    PrimitiveSetupHooks previous = GetPrimitiveSetupHooks();
    RecordingPrimitiveSetup()
    {
        PrimitiveSetupHooks hooks;
        hooks.setSharedMesh = &RecordPrimitiveMesh;
        hooks.setDefaultMaterial = &RecordPrimitiveMaterial;
        SetPrimitiveSetupHooks(hooks);
    }
    // Runs even when a failed ASSERT leaves the test early, so the recording hooks don't reach
    // later tests.
    ~RecordingPrimitiveSetup() { SetPrimitiveSetupHooks(previous); }
};

TEST_F(GameObjectCreationTest, PrimitivesHandTheirBuiltinMeshToTheSetUpBeforeTheColliderFitsIt)
{
    RecordingPrimitiveSetup setUp;
    struct Case
    {
        int type;
        const char* mesh;
        const char* collider;
        bool fitsToMesh;
    };
    // The cylinder shares the capsule's collider class but has a mesh of its own.
    const Case cases[] = {
        {0, "New-Sphere.fbx", "SphereCollider", false},  {1, "New-Capsule.fbx", "CapsuleCollider", false},
        {2, "New-Cylinder.fbx", "CapsuleCollider", false}, {3, "Cube.fbx", "BoxCollider", true},
        {4, "New-Plane.fbx", "MeshCollider", true},       {5, "Quad.fbx", "MeshCollider", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mesh);
        Journal().clear();
        Keep(CreatePrimitiveWithName("P", c.type));
        const std::vector<std::string>& journal = Journal();
        std::vector<std::string> steps;
        // 5 and 9 are the lengths of the two prefixes. The comparison is case-sensitive, so
        // "MeshFilter:" entries are not picked up.
        for (const std::string& entry : journal)
            if (entry.compare(0, 5, "mesh:") == 0 || entry.compare(0, 9, "material:") == 0)
                steps.push_back(entry);
        // One mesh, by its built-in name, then the material as the last step of all.
        EXPECT_EQ(steps, (std::vector<std::string>{std::string("mesh:P:") + c.mesh, "material:P"}));
        // Calling back() on an empty vector is undefined, so this has to stop the test first.
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back(), "material:P");
        // A collider that fits itself to the mesh is reset once the mesh is there.
        const std::string mesh = std::string("mesh:P:") + c.mesh;
        // Adding a collider to an active object records awake8 and awake4. Only the later reset
        // records awake0, which makes that entry the mark of the fit.
        const std::string fit = std::string(c.collider) + ":awake0";
        const auto meshAt = std::find(journal.begin(), journal.end(), mesh);
        const auto fitAt = std::find(journal.begin(), journal.end(), fit);
        EXPECT_EQ(fitAt != journal.end(), c.fitsToMesh);
        // A missing mesh entry fails here too: its position would then be the journal's size,
        // which is never below that of the fit.
        if (c.fitsToMesh)
            EXPECT_LT(meshAt - journal.begin(), fitAt - journal.begin());
    }
}

TEST_F(GameObjectCreationTest, NamedComponentsThatCannotBeAddedAreLoggedAndTheOthersStillAdded)
{
    // The names end with nullptr. The two bad ones fail differently, one naming no class and the
    // other a class that is no component, and each stands before a good one to show that creation
    // carries on.
    GameObject& go =
        CreateGameObject("Mixed", "NoSuchClass", "MeshFilter", "GameObject", "BoxCollider", nullptr);
    Keep(&go);
    EXPECT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform", "MeshFilter", "BoxCollider"}));
    EXPECT_EQ(CountLogged("Can't add component because class 'NoSuchClass' doesn't exist!"), 1);
    EXPECT_EQ(CountLogged("Can't add component because 'GameObject' is not derived from Component."), 1);
}

TEST_F(GameObjectCreationTest, TheEnginePrefixIsDroppedFromAComponentName)
{
    GameObject* go = Keep(&CreateGameObject("Box", "Transform", nullptr));
    std::string error;
    ASSERT_NE(AddComponent(*go, "ZelvaEngine.BoxCollider", &error), nullptr) << error;
    // The second add uses the bare name and still succeeds, so both spellings reach the same class
    // and an object can hold two of it.
    ASSERT_NE(AddComponent(*go, "BoxCollider", &error), nullptr) << error;
    EXPECT_EQ(ComponentNames(*go), (std::vector<std::string>{"Transform", "BoxCollider", "BoxCollider"}));
}

TEST_F(GameObjectCreationTest, HideFlagsReachEveryComponentAndTheInactiveVariantStaysInactive)
{
    for (bool activate : {false, true})
    {
        Journal().clear();
        GameObject& go = CreateGameObjectWithHideFlags("Hidden", activate, 5, "MeshRenderer", nullptr);
        Keep(&go);
        EXPECT_EQ(go.IsSelfActive(), activate);
        EXPECT_EQ(go.GetHideFlags(), 5);
        ASSERT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform", "MeshRenderer"}));
        // Starts at index 0, so the Transform, which was not named in the call, must carry the
        // flags as well.
        for (int i = 0; i < go.GetComponentCount(); ++i)
            EXPECT_EQ(go.GetComponentAtIndex(i).GetHideFlags(), 5) << i;
        // An inactive game object's component is awakened with the default mode when added.
        const std::string firstAwake = activate ? "MeshRenderer:awake8" : "MeshRenderer:awake0";
        EXPECT_NE(std::find(Journal().begin(), Journal().end(), firstAwake), Journal().end()) << activate;
    }
}

TEST_F(GameObjectCreationTest, ScriptCreatedGameObjectsHaveATransformAndADefaultName)
{
    GameObject& unnamed = CreateGameObjectForScript(nullptr);
    Keep(&unnamed);
    EXPECT_STREQ(unnamed.GetName(), "New Game Object");
    EXPECT_EQ(ComponentNames(unnamed), (std::vector<std::string>{"Transform"}));
    EXPECT_TRUE(unnamed.IsActive());

    GameObject& named = CreateGameObjectForScript("Player");
    Keep(&named);
    EXPECT_STREQ(named.GetName(), "Player");
    EXPECT_EQ(ComponentNames(named), (std::vector<std::string>{"Transform"}));
}

TEST_F(GameObjectCreationTest, SmartResetRunsResetThenSmartResetThenTheDefaultAwake)
{
    GameObject& go = CreateGameObject("Box", "BoxCollider", nullptr);
    Keep(&go);
    // Creation has already recorded resets and awakes for this collider, and the whole journal is
    // compared below.
    Journal().clear();
    // 65 is the BoxCollider's class ID, and the lookup result is dereferenced at once, so the
    // creation above must have added it.
    SmartResetObject(*go.QueryComponentImplementation(65));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"BoxCollider:reset", "BoxCollider:smartReset",
                                                   "BoxCollider:awake0"}));
}
} // namespace
