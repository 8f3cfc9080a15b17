/*
 * Checks the searches that find game objects by tag, the main camera, components below or above an
 * object and components by script class, and the texts that describe an object or give its path.
 * Each test builds real objects, keeps their pointers and compares them with what the search
 * returns, so order counts as well as membership. Script classes are played by a table of fake
 * functions answering from a map, installed by the tests that need it. A tag search is given no
 * scene, so TearDown destroys what m_Made lists before another test searches.
 */
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Objects/BaseClasses/ScriptComponentFunctions.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace gotest;
using Zelva::Component;
using Zelva::GameObject;

namespace
{
// A behaviour standing in for a camera (class 20) or any other behaviour class.
class TestCamera : public Behaviour
{
public:
    TestCamera() : Behaviour(kMemBaseObject, kCreateObjectDefault) {}
    ClassIDType GetClassIDVirtualInternal() const override { return 20; }
    // Both hooks are empty, so enabling or disabling changes the behaviour's own state and touches
    // no camera manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

TestCamera* NewCamera()
{
    EnsureGameObjectClasses();
    void* memory =
        malloc_internal(sizeof(TestCamera), 16, kMemBaseObject, kAllocateOptionNone, __FILE__, __LINE__);
    // The constructor must have run before the class ID is cached below, because the ID comes from
    // a virtual method of TestCamera.
    auto* camera = new (memory) TestCamera();
    Object::AllocateAndAssignInstanceID(camera);
    Object::CalculateCachedClassID(camera);
    return camera;
}

// A scripting bridge that knows two script classes, Mover deriving from Base, and binds the
// engine class BoxCollider (65) to a third.
int gBaseClass, gMoverClass, gBoxColliderClass;
// Maps a component's address to its script class. The map outlives each test, so SetUp empties it;
// otherwise a new component at a reused address would inherit an old class.
std::map<const Component*, void*>& ScriptClasses()
{
    static std::map<const Component*, void*> classes;
    return classes;
}
bool FakeIsDerivedFrom(void* klass, void* base)
{
    // Classes are compared by address; the integers behind them are not read. The relation has one
    // direction: Mover counts as Base, Base does not count as Mover.
    return klass == base || (klass == &gMoverClass && base == &gBaseClass);
}
void* FakeComponentScriptClass(Component& component)
{
    auto found = ScriptClasses().find(&component);
    // A component that was not entered in the map has no script class, which is how the collider
    // in these tests appears.
    return found != ScriptClasses().end() ? found->second : nullptr;
}
std::string FakeComponentScriptClassName(Component& component)
{
    void* klass = FakeComponentScriptClass(component);
    return klass == &gMoverClass ? "Mover" : klass == &gBaseClass ? "Base" : "";
}
void* FakeClassIDToScriptingClass(ClassIDType classID)
{
    // Class 114 gets null here, so the class of a script component has to come from
    // FakeComponentScriptClass.
    return classID == 65 ? &gBoxColliderClass : nullptr;
}

// Holds the fake function table and the root objects of one test. The table is filled in SetUp but
// takes effect in InstallBridge, so a test can first check the behaviour without it.
class GameObjectSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BeginMessageRegistration();
        // Seals a table without handlers, so adding components or setting tags reaches no handler
        // of an earlier test.
        GameObject::InitializeMessageHandlers();
        // Must come before the assignments: an entry not set below stays null instead of holding a
        // stray address.
        std::memset(&m_Functions, 0, sizeof(m_Functions));
        m_Functions.isDerivedFrom = &FakeIsDerivedFrom;
        m_Functions.componentScriptClass = &FakeComponentScriptClass;
        m_Functions.componentScriptClassName = &FakeComponentScriptClassName;
        m_Functions.classIDToScriptingClass = &FakeClassIDToScriptingClass;
        ScriptClasses().clear();
    }
    void TearDown() override
    {
        // The engine must let go of m_Functions before the fixture dies. If InstallBridge was not
        // called, m_Previous still holds the table found at construction and this changes nothing.
        SetScriptComponentFunctions(m_Previous);
        for (GameObject* go : m_Made)
            DestroyTree(go);
    }
    // Call it once per test at most. A second call would store m_Functions itself as the previous
    // table, and TearDown would then leave the engine pointing into a dead fixture.
    void InstallBridge() { m_Previous = SetScriptComponentFunctions(&m_Functions); }

    // An active root game object with the tag.
    GameObject* ActiveTagged(const char* name, uint32_t tag)
    {
        GameObject* go = NewSceneObject(name);
        m_Made.push_back(go);
        // The tag is set before activation, so the object enters the active lists with its final
        // tag.
        go->SetTag(tag);
        go->Activate();
        return go;
    }
    // Hands the component back with its own type, so a test can create, attach and keep it in one
    // expression. From here on it is destroyed along with its game object.
    template <class T> T* Add(GameObject* go, T* component)
    {
        go->AddComponentInternal(component);
        return component;
    }

    ScriptComponentFunctions m_Functions;
    const ScriptComponentFunctions* m_Previous = GetScriptComponentFunctions();
    // Holds roots only: DestroyTree also destroys the children, so a child listed here would be
    // destroyed twice.
    std::vector<GameObject*> m_Made;
};
} // namespace

TEST_F(GameObjectSearchTest, TagSearchesFindTheFirstActivatedAndNeverTheUntagged)
{
    const uint32_t tag = 777;
    GameObject* untagged = ActiveTagged("untagged", 0);
    GameObject* first = ActiveTagged("first", tag);
    // Tag 778 lies between the two matches in activation order, so the search has to step over a
    // near miss.
    ActiveTagged("other", tag + 1);
    GameObject* second = ActiveTagged("second", tag);
    // It carries the right tag but is not activated, so neither search may return it.
    GameObject* inactive = NewSceneObject("inactive");
    m_Made.push_back(inactive);
    inactive->SetTag(tag);

    EXPECT_EQ(FindGameObjectWithTag(tag), first);
    // The tag is compared as a 16-bit value.
    EXPECT_EQ(FindGameObjectWithTag(tag + 0x10000), first);
    std::vector<GameObject*> all;
    FindGameObjectsWithTag(tag, all);
    EXPECT_EQ(all, (std::vector<GameObject*>{first, second}));

    // Without this check the null below could come from inactivity instead of from tag 0.
    ASSERT_TRUE(untagged->IsActive());
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr);
    std::vector<GameObject*> none;
    FindGameObjectsWithTag(0, none);
    EXPECT_TRUE(none.empty());

    // Deactivated: no longer found; the next one in activation order is.
    first->Deactivate(Zelva::kNormalDeactivate);
    // UpdateActiveGONode lists an object again if it is active, so its own flag has to be off
    // first.
    first->SetActiveBitInternal(false);
    first->UpdateActiveGONode();
    EXPECT_EQ(FindGameObjectWithTag(tag), second);
}

TEST_F(GameObjectSearchTest, MainCameraIsTheFirstEnabledCameraTaggedMainCamera)
{
    // The three objects before the first real match each miss one condition: no camera, a disabled
    // camera, a camera without the tag. They are activated earlier, so a search that ignored a
    // condition would return the wrong object.
    GameObject* notACamera = ActiveTagged("plain", kMainCameraTag);
    Add(notACamera, NewComponent(kTestComponentA, "plain"));
    GameObject* disabled = ActiveTagged("disabled", kMainCameraTag);
    Add(disabled, NewCamera())->SetEnabled(false);
    GameObject* untaggedCamera = ActiveTagged("untagged", 0);
    Add(untaggedCamera, NewCamera());
    GameObject* firstCamera = ActiveTagged("first", kMainCameraTag);
    TestCamera* first = Add(firstCamera, NewCamera());
    GameObject* secondCamera = ActiveTagged("second", kMainCameraTag);
    TestCamera* second = Add(secondCamera, NewCamera());

    EXPECT_EQ(FindMainCamera(), first);
    // The game object stays active and tagged; disabling the camera alone passes the role on.
    first->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), second);
}

TEST_F(GameObjectSearchTest, ComponentsInChildrenAreDepthFirstAndStopBelowInactive)
{
    // root
    //   off (inactive)      - A
    //     deep              - A
    //   on                  - DerivedFromA, B
    GameObject* root = NewSceneObject("root");
    m_Made.push_back(root);
    GameObject* off = NewSceneObject("off", root);
    GameObject* deep = NewSceneObject("deep", off);
    GameObject* on = NewSceneObject("on", root);
    // The flag of deep is on although its father is off, so its absence from the active result
    // comes from the father.
    deep->SetActiveBitInternal(true);
    on->SetActiveBitInternal(true);
    Component* rootA = Add(root, NewComponent(kTestComponentA, "rootA"));
    Component* offA = Add(off, NewComponent(kTestComponentA, "offA"));
    Component* deepA = Add(deep, NewComponent(kTestComponentA, "deepA"));
    Component* onDerived = Add(on, NewComponent(kTestDerivedFromA, "onDerived"));
    Add(on, NewComponent(kTestComponentB, "onB"));
    root->Activate();

    std::vector<Component*> active;
    GetComponentsInChildren(*root, false, kTestComponentA, active);
    // The class filter accepts derived classes, hence onDerived; offA and deepA fall away with
    // their branch.
    EXPECT_EQ(active, (std::vector<Component*>{rootA, onDerived}));
    std::vector<Component*> all;
    GetComponentsInChildren(*root, true, kTestComponentA, all);
    EXPECT_EQ(all, (std::vector<Component*>{rootA, offA, deepA, onDerived}));
    std::vector<Component*> hierarchy;
    GetComponentsInHierarchy(*root, kTestComponentA, hierarchy);
    EXPECT_EQ(hierarchy, all);

    // Exact type up the ancestors: the derived class does not count.
    Add(off, NewComponent(kTestDerivedFromA, "offDerived"));
    // The search starts at the object itself, so deepA wins over offA one level up.
    EXPECT_EQ(FindAncestorComponentExactType(*deep, kTestComponentA), deepA);
    EXPECT_EQ(FindAncestorComponentExactType(*on, kTestComponentA), rootA);
    // The B component sits on a sibling branch, which is not on the way from deep to the root.
    EXPECT_EQ(FindAncestorComponentExactType(*deep, kTestComponentB), nullptr);
}

TEST_F(GameObjectSearchTest, DescriptionsDisplayNamesAndPaths)
{
    GameObject* crate = NewSceneObject("Crate");
    m_Made.push_back(crate);
    GameObject* lid = NewSceneObject("Lid", crate);
    Component* box = Add(crate, NewComponent(65, "box"));
    Component* script = Add(lid, NewComponent(114, "script"));
    // Made without a transform, so it has no path. It is not in m_Made, so the test destroys it at
    // the end.
    GameObject* loose = NewGameObject("Loose");

    EXPECT_EQ(GetObjectDescription(box), "Crate (ZelvaEngine.BoxCollider)");
    EXPECT_EQ(GetObjectDescription(crate), "Crate (ZelvaEngine.GameObject)");
    EXPECT_EQ(GetObjectDescription(nullptr), "null");
    EXPECT_EQ(GetComponentDisplayName(*box), "BoxCollider");
    // Without the bridge a script component is named by its engine class.
    EXPECT_EQ(GetObjectDescription(script), "Lid (ZelvaEngine.MonoBehaviour)");

    InstallBridge();
    ScriptClasses()[script] = &gMoverClass;
    // With a script class known, its bare name replaces the engine name and the namespace prefix
    // goes.
    EXPECT_EQ(GetObjectDescription(script), "Lid (Mover)");
    EXPECT_EQ(GetComponentDisplayName(*script), "Mover (Script)");

    EXPECT_EQ(GetTransformPathOfObject(crate), "Crate");
    // A component has the path of its game object, here the child below Crate.
    EXPECT_EQ(GetTransformPathOfObject(script), "Crate/Lid");
    EXPECT_EQ(GetTransformPathOfObject(loose), "");
    EXPECT_EQ(GetTransformPathOfObject(nullptr), "");
    EXPECT_EQ(GetSceneHierarchyPathText(script), "Scene hierarchy path \"Crate/Lid\"");
    EXPECT_EQ(GetSceneHierarchyPathText(loose), "");
    DestroyWithComponents(loose);
}

TEST_F(GameObjectSearchTest, ScriptTypeQueriesGoThroughTheBridge)
{
    GameObject* go = NewSceneObject("go");
    m_Made.push_back(go);
    Component* box = Add(go, NewComponent(65, "box"));
    // Comes before mover and gets the same script class but no script object, so a query that
    // skipped the instance check would return it.
    Component* noInstance = Add(go, NewComponent(114, "noInstance"));
    Component* base = Add(go, NewComponent(114, "base"));
    Component* mover = Add(go, NewComponent(114, "mover"));
    ScriptClasses()[noInstance] = &gMoverClass;
    ScriptClasses()[base] = &gBaseClass;
    ScriptClasses()[mover] = &gMoverClass;
    // A stand-in for a managed object: only its presence is read.
    static int fakeInstance;
    base->SetCachedScriptingObject(reinterpret_cast<MonoObject*>(&fakeInstance));
    mover->SetCachedScriptingObject(reinterpret_cast<MonoObject*>(&fakeInstance));

    EXPECT_EQ(QueryComponentOfScriptType(*go, 114, &gMoverClass), nullptr); // no bridge yet
    InstallBridge();
    // The first with a script object whose class is the type or derives from it.
    EXPECT_EQ(QueryComponentOfScriptType(*go, 114, &gMoverClass), mover);
    EXPECT_EQ(QueryComponentOfScriptType(*go, 114, &gBaseClass), base);
    EXPECT_EQ(QueryComponentOfScriptType(*go, 114, nullptr), nullptr);
    // Other classes by class ID alone.
    EXPECT_EQ(QueryComponentOfScriptType(*go, 56, nullptr), box);

    EXPECT_TRUE(IsComponentOfScriptingType(*mover, &gBaseClass));
    EXPECT_FALSE(IsComponentOfScriptingType(*base, &gMoverClass));
    // The box is not in the map, so its class is found by its class ID 65.
    EXPECT_TRUE(IsComponentOfScriptingType(*box, &gBoxColliderClass));
    EXPECT_FALSE(IsComponentOfScriptingType(*box, &gBaseClass));

    // The object is really a TestComponent reporting 114, so the result is compared and not used
    // as a MonoBehaviour.
    EXPECT_EQ(DynamicCastToMonoBehaviour(mover), mover);
    EXPECT_EQ(DynamicCastToMonoBehaviour(box), nullptr);
    EXPECT_EQ(DynamicCastToMonoBehaviour(nullptr), nullptr);
    base->SetCachedScriptingObject(nullptr);
    mover->SetCachedScriptingObject(nullptr);
}
