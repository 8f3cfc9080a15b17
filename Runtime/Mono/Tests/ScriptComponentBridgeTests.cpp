// The component rules of script components over the started runtime: the engine assembly's
// attribute helpers, the bridge the runtime installs into the object model, adding
// components for managed types from script code, the removal check of script dependents and
// the destruction of a behaviour that is already being destroyed.

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptComponentBridge.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/BaseClasses/ComponentRequirement.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace monotest;
using Zelva::Component;
using Zelva::GameObject;

namespace
{
// Game objects and scripts made through Thing and Scripts are kept in m_Objects and m_Scripts, so
// TearDown frees them even when an ASSERT ends a test early. Components are added by two routes:
// AddByType goes through managed code and answers the wrapper, while AddComponent and
// CanAddComponent are called natively and report a refusal in a string.
class ScriptComponentBridgeTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        EnsureScriptClasses();
        gotest::EnsureGameObjectClasses();
    }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            gotest::DestroyWithComponents(go);
        for (MonoScript* script : m_Scripts)
            Object::DestroySingleObject(script);
        m_Scripts.clear();
        DestroyRuntimeScripts();
    }

    // Scripts made for classes while adding components.
    void DestroyRuntimeScripts()
    {
        // The scripts are collected before the first is destroyed, so the manager's list is not
        // walked while destruction may be changing it. An entry whose ID leads to no script is
        // passed over.
        std::vector<MonoScript*> left;
        for (const PPtr<MonoScript>& entry : Manager().GetMonoScriptManager().GetRuntimeScripts())
            if (MonoScript* script =
                    dynamic_zelva_object_cast<MonoScript>(Object::IDToPointer(entry.GetInstanceID())))
                left.push_back(script);
        for (MonoScript* script : left)
            Object::DestroySingleObject(script);
    }

    // Registers a script for each class, as loading the game's scripts does.
    void Scripts(std::initializer_list<const char*> names)
    {
        // m_Scripts keeps the order of the names: AddingByNameFindsScriptClasses takes its first
        // element as the script of PlayerScript.
        for (const char* name : names)
            m_Scripts.push_back(CreateMonoScriptForClass(ScriptClass(name)));
    }
    GameObject* Thing()
    {
        // The transform is component 0, so scripts start at index 1 and GetComponentCount is one
        // more than the number of scripts added to a fresh object. The refusal messages expected
        // below contain the name Thing.
        GameObject* go = gotest::NewGameObject("Thing");
        gotest::NewTransformOf<Transform>(go);
        m_Objects.push_back(go);
        return go;
    }
    static std::vector<std::string> ScriptNames(const GameObject& go)
    {
        // Components that are no MonoBehaviour, the transform among them, fail the cast and are
        // left out. The order of the components and repeated classes are kept, so a test can check
        // both.
        std::vector<std::string> names;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (MonoBehaviour* behaviour =
                    dynamic_zelva_object_cast<MonoBehaviour>(go.GetComponentPtrAtIndex(i)))
                names.push_back(behaviour->GetScriptClassName());
        return names;
    }
    static std::vector<std::string> Names(const std::vector<MonoClass*>& classes)
    {
        std::vector<std::string> names;
        for (MonoClass* klass : classes)
            names.push_back(klass != nullptr ? scripting_class_get_name(klass) : "null");
        return names;
    }
    // Calls ComponentAdder.AddByType of the test scripts with the game object's wrapper.
    MonoObject* AddByType(GameObject& go, MonoClass* klass)
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", "ComponentAdder", "AddByType");
        invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(&go));
        invocation.arguments.AddObject(scripting_class_get_object(klass));
        // A refusal is expected to come back as a null result and not as a managed exception, so
        // an exception fails the test whichever class was asked for.
        MonoObject* exception = nullptr;
        MonoObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
        return result;
    }

    std::vector<GameObject*> m_Objects;
    std::vector<MonoScript*> m_Scripts;
};

TEST_F(ScriptComponentBridgeTest, TheRuntimeInstallsTheBridgeIntoTheObjectModel)
{
    EXPECT_EQ(GetScriptComponentFunctions(), &GetScriptComponentBridgeFunctions());
}

TEST_F(ScriptComponentBridgeTest, AttributeHelpersReadTheClassAndItsBases)
{
    std::vector<MonoClass*> required;
    GetRequiredComponents(ScriptClass("NeedsCameraAndScript"), required);
    EXPECT_EQ(Names(required), (std::vector<std::string>{"Camera", "NeedsPlayerScript"}));
    EXPECT_EQ(required[0], EngineClass("Camera")) << "the engine's camera, not the script named Camera";
    // The vector still holds two classes from the call above. Two again, and not four, shows that
    // the call replaces the contents; the same goes for the empty results that follow.
    GetRequiredComponents(ScriptClass("DerivedNeedsCamera"), required);
    EXPECT_EQ(Names(required), (std::vector<std::string>{"Camera", "NeedsPlayerScript"}));
    GetRequiredComponents(ScriptClass("PlayerScript"), required);
    EXPECT_TRUE(required.empty());
    GetRequiredComponents(nullptr, required);
    EXPECT_TRUE(required.empty());

    // The answer is the class that carries the attribute, which is the base when a derived class
    // is asked for, and null when neither it nor a base has one.
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(ScriptClass("DerivedSingleScript")),
              ScriptClass("SingleScript"));
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(ScriptClass("SingleScript")),
              ScriptClass("SingleScript"));
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(ScriptClass("PlayerScript")), nullptr);
}

TEST_F(ScriptComponentBridgeTest, PlansEngineAndScriptRequirementsThroughTheRealBridge)
{
    Scripts(
        {"PlayerScript", "NeedsPlayerScript", "NeedsCameraAndScript", "NeedsPlainClass", "NeedsBehaviour"});
    GameObject* go = Thing();
    ComponentPlan result, pending;
    std::string error;
    ASSERT_TRUE(CanAddComponent(*go, 114, ScriptClass("NeedsCameraAndScript"), result, pending, &error))
        << error;
    // An entry becomes "id" or "id:Class". The camera has no managed class in the plan and shows
    // as 20; the scripts share 114 and are told apart by their class.
    std::vector<std::string> plan;
    for (const ComponentPlanEntry& entry : result)
        plan.push_back(
            std::to_string(entry.first) +
            (entry.second != nullptr
                 ? std::string(":") + scripting_class_get_name(static_cast<MonoClass*>(entry.second))
                 : std::string()));
    // NeedsCameraAndScript asks for Camera and NeedsPlayerScript, and the latter asks for
    // PlayerScript. Each requirement stands ahead of the class that needs it, so the plan can be
    // carried out from front to back, with the requested class last.
    EXPECT_EQ(plan, (std::vector<std::string>{"20", "114:PlayerScript", "114:NeedsPlayerScript",
                                              "114:NeedsCameraAndScript"}));

    // A required class that is neither an engine component nor a script is refused.
    result.clear();
    // Both lists are emptied so that the plan before leaves nothing in the next one; the size of 1
    // checked at the end counts on it.
    pending.clear();
    EXPECT_FALSE(CanAddComponent(*go, 114, ScriptClass("NeedsPlainClass"), result, pending, &error));
    EXPECT_EQ(error, "Can't add 'NeedsPlainClass' to Thing because the type 'CallTarget' it requires is "
                     "neither an engine component nor a script derived from MonoBehaviour.");

    // A script is itself a Behaviour: the abstract engine class it requires is met by the
    // script being added.
    result.clear();
    pending.clear();
    EXPECT_TRUE(CanAddComponent(*go, 114, ScriptClass("NeedsBehaviour"), result, pending, &error)) << error;
    EXPECT_EQ(result.size(), 1u);
}

TEST_F(ScriptComponentBridgeTest, ScriptCodeAddsComponentsWithTheRules)
{
    Scripts({"PlayerScript"});
    GameObject* go = Thing();

    // The requirement comes first; NeedsPlayerScript had no script and gets one.
    MonoObject* added = AddByType(*go, ScriptClass("NeedsPlayerScript"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(ScriptNames(*go), (std::vector<std::string>{"PlayerScript", "NeedsPlayerScript"}));
    // Index 0 is the transform and 1 the PlayerScript added for the requirement. The wrapper
    // handed back must belong to the class that was asked for, not to its requirement.
    Component* needs = go->GetComponentPtrAtIndex(2);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(added), needs);
    EXPECT_EQ(scripting_object_get_class(added), ScriptClass("NeedsPlayerScript"));
    EXPECT_NE(Manager().GetMonoScriptManager().FindRuntimeScript(ScriptClass("NeedsPlayerScript")), nullptr);

    // The generic form.
    ScriptingInvocation generic("Assembly-CSharp.dll", "", "ComponentAdder", "AddGeneric");
    generic.arguments.AddObject(Scripting::ScriptingWrapperFor(go));
    MonoObject* exception = nullptr;
    EXPECT_TRUE(generic.InvokeBool(&exception));
    EXPECT_EQ(ScriptNames(*go).size(), 3u);

    // Refusals are logged (as log entries with the game object as context) and give null.
    struct Case
    {
        const char* className;
        // Picks where the name is looked up: the engine's classes for Transform, the test scripts
        // for the other rows.
        bool engine;
        // The start of the expected log text; empty when the addition succeeds.
        const char* message;
        LogType type;
    };
    // The rows build on each other: the SingleScript added by the first row stays on the object
    // and is what refuses the second row's derived class.
    const Case cases[] = {
        {"SingleScript", false, "", LogType_Log},
        // The class that allows one is the base: a derived script counts against it.
        {"DerivedSingleScript", false,
         "Can't add 'DerivedSingleScript' to Thing because a 'SingleScript' is already added to the game "
         "object!",
         LogType_Log},
        {"AbstractScript", false,
         "Can't add script behaviour AbstractScript. The script class can't be abstract!", LogType_Log},
        {"CallTarget", false, "AddComponent asking for \"CallTarget\" which is not a Zelva engine type.",
         LogType_Warning},
        {"Transform", true,
         "Can't add component 'Transform' to Thing because such a component is already added", LogType_Log},
    };
    for (const Case& c : cases)
    {
        LoggedEntries().clear();
        MonoClass* klass = c.engine ? EngineClass(c.className) : ScriptClass(c.className);
        // A class that could not be found would reach AddByType as null and be refused for another
        // reason than the row's.
        ASSERT_NE(klass, nullptr) << c.className;
        MonoObject* result = AddByType(*go, klass);
        if (c.message[0] == '\0')
        {
            EXPECT_NE(result, nullptr) << c.className;
            continue;
        }
        EXPECT_EQ(result, nullptr) << c.className;
        ASSERT_EQ(LoggedEntries().size(), 1u) << c.className;
        // rfind with position 0 can match only at the start, so this tests for a prefix and lets
        // the logged message go on after it.
        EXPECT_EQ(LoggedEntries()[0].message.rfind(c.message, 0), 0u) << LoggedEntries()[0].message;
        EXPECT_EQ(LoggedEntries()[0].type, c.type) << c.className;
    }

    LoggedEntries().clear();
    // The native call is used directly, because AddByType would first have to make a type object
    // from the null class.
    EXPECT_EQ(AddComponentWithType(*go, nullptr), nullptr);
    EXPECT_EQ(CountLogged("AddComponent asking for invalid type"), 1);
}

TEST_F(ScriptComponentBridgeTest, RequiredScriptsWithoutRegisteredScriptsAreAddedFirst)
{
    // Each row adds its classes in order, from script code, to a new game object; none of the
    // classes has a registered script.
    struct Case
    {
        const char* name;
        std::vector<const char*> add;
        std::vector<std::string> scripts;
        const char* refusal; // the last addition's logged message; empty: it succeeds
    };
    // In the chain row ChainA needs ChainB and that needs ChainC, so they arrive in the order C,
    // B, A. In the cycle row LoopB needs LoopA in turn; LoopA is already on its way, so it is not
    // added again, and LoopB goes first although what it needs is not there yet.
    const Case cases[] = {
        {"the requirement comes first", {"Carrier"}, {"Satchel", "Carrier"}, ""},
        {"a requirement already present is kept", {"Satchel", "Carrier"}, {"Satchel", "Carrier"}, ""},
        {"a chain is added from its end", {"ChainA"}, {"ChainC", "ChainB", "ChainA"}, ""},
        {"a cycle adds each class once", {"LoopA"}, {"LoopB", "LoopA"}, ""},
        {"an abstract requirement",
         {"NeedsAbstractScript"},
         {},
         "Can't add script behaviour AbstractScript. The script class can't be abstract!"},
        {"a plain class",
         {"NeedsPlainClass"},
         {},
         "Can't add 'NeedsPlainClass' to Thing because the type 'CallTarget' it requires is neither an "
         "engine component nor a script derived from MonoBehaviour."},
        {"a scriptable object",
         {"NeedsScriptableObject"},
         {},
         "Can't add 'NeedsScriptableObject' to Thing because the type 'NotAComponentScript' it requires is "
         "neither an engine component nor a script derived from MonoBehaviour."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The classes of the row before have scripts now: they go with its game object.
        for (GameObject* previous : m_Objects)
            gotest::DestroyWithComponents(previous);
        // TearDown walks this list too and would destroy the same objects a second time.
        m_Objects.clear();
        // Without this, row two would fail the check below: row one has left runtime scripts for
        // Satchel and Carrier, and each class must start without one.
        DestroyRuntimeScripts();
        GameObject* go = Thing();
        MonoObject* last = nullptr;
        LoggedEntries().clear();
        for (const char* className : c.add)
        {
            ASSERT_EQ(Manager().GetMonoScriptManager().FindRuntimeScript(ScriptClass(className)), nullptr)
                << className;
            last = AddByType(*go, ScriptClass(className));
        }
        EXPECT_EQ(ScriptNames(*go), c.scripts);
        if (c.refusal[0] != '\0')
        {
            EXPECT_EQ(last, nullptr);
            // Only the transform is left: a refused requirement also keeps the class that asked
            // for it off the object.
            EXPECT_EQ(go->GetComponentCount(), 1) << "nothing is added";
            EXPECT_EQ(CountLogged(c.refusal), 1);
            EXPECT_EQ(LoggedEntries().size(), 1u);
            continue;
        }
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(scripting_object_get_class(last), ScriptClass(c.add.back()));
        EXPECT_TRUE(LoggedEntries().empty());
        // Every script component added has its script and a managed instance of its class.
        for (int i = 1; i < go->GetComponentCount(); ++i)
        {
            // The cast needs no check because these rows put nothing but script components after
            // the transform.
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
            EXPECT_TRUE(behaviour->HasManagedInstance()) << behaviour->GetScriptClassName();
            EXPECT_NE(behaviour->GetScript().GetInstanceID(), 0) << behaviour->GetScriptClassName();
        }
        // The script added for the requirement cannot be removed while its dependent is there.
        std::string error;
        // Index 1 holds a requirement in each row that gets here: Satchel, Satchel, ChainC and
        // LoopB.
        EXPECT_FALSE(CanRemoveComponent(*go->GetComponentPtrAtIndex(1), &error));
        EXPECT_NE(error.find("depends on it"), std::string::npos) << error;
    }
}

TEST_F(ScriptComponentBridgeTest, AddingByNameFindsScriptClasses)
{
    Scripts({"PlayerScript"});
    GameObject* go = Thing();
    std::string error;
    Component* added = AddComponent(*go, "PlayerScript", &error);
    ASSERT_NE(added, nullptr) << error;
    MonoBehaviour* behaviour = dynamic_zelva_object_cast<MonoBehaviour>(added);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetClass(), ScriptClass("PlayerScript"));
    EXPECT_TRUE(behaviour->HasManagedInstance());
    // The component refers to the script registered by Scripts, not to a new one made for the
    // class.
    EXPECT_EQ(behaviour->GetScript().GetInstanceID(), m_Scripts[0]->GetInstanceID());
    // A script class of the loaded assemblies without a registered script.
    added = AddComponent(*go, "ZelvaEngine.SingleScript", &error);
    ASSERT_NE(added, nullptr) << error;
    EXPECT_EQ(ScriptNames(*go), (std::vector<std::string>{"PlayerScript", "SingleScript"}));
    // A class that is no script component is no script class to add.
    EXPECT_EQ(AddComponent(*go, "CallTarget", &error), nullptr);
    // Given by type, the same class gets a different message, because there the class is known and
    // refused; here the name leads to no class.
    EXPECT_EQ(error, "Can't add component because class 'CallTarget' doesn't exist!");
}

TEST_F(ScriptComponentBridgeTest, ScriptDependentsKeepTheirRequirementsAndDestructionIsNotRepeated)
{
    Scripts({"PlayerScript", "NeedsPlayerScript"});
    GameObject* go = Thing();
    std::string error;
    ASSERT_NE(AddComponent(*go, 114, ScriptClass("NeedsPlayerScript"), &error), nullptr) << error;
    Component* player = go->GetComponentPtrAtIndex(1);
    EXPECT_FALSE(CanRemoveComponent(*player, &error));
    EXPECT_EQ(error, "Can't remove PlayerScript (Script) because NeedsPlayerScript (Script) depends on it");
    LoggedEntries().clear();
    // The high-level destruction applies the same rule, but logs the message and leaves the object
    // as it was: transform, PlayerScript and NeedsPlayerScript.
    Zelva::DestroyObjectHighLevel(player);
    EXPECT_EQ(
        CountLogged("Can't remove PlayerScript (Script) because NeedsPlayerScript (Script) depends on it"),
        1);
    EXPECT_EQ(go->GetComponentCount(), 3);

    // A behaviour whose destruction has begun is not destroyed a second time.
    MonoBehaviour* needs = static_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(2));
    // This marks the behaviour as being destroyed without taking it off its game object, which is
    // the state a nested destruction call would meet.
    needs->WillDestroyComponent();
    EXPECT_TRUE(needs->IsDestroying());
    LoggedEntries().clear();
    Zelva::DestroyObjectHighLevel(needs);
    EXPECT_EQ(
        CountLogged("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                    "OnDisable or OnDestroy."),
        1);
    EXPECT_EQ(go->GetComponentCount(), 3);
    needs->WillDestroyComponent();
    EXPECT_EQ(CountLogged("DestroyImmediate should not be called on the same game object when destroying a "
                          "MonoBehaviour"),
              1);

    // Once the dependent is gone, the script it needed may go.
    const int32_t playerID = player->GetInstanceID();
    // The marked behaviour is refused by DestroyObjectHighLevel, so it is taken off and destroyed
    // by hand. It comes off first, so that the game object keeps no pointer to a destroyed
    // component.
    go->RemoveComponentAtIndex(2);
    Object::DestroySingleObject(needs);
    Zelva::DestroyObjectHighLevel(player);
    EXPECT_EQ(Object::IDToPointer(playerID), nullptr);
    EXPECT_EQ(go->GetComponentCount(), 1);
}

TEST_F(ScriptComponentBridgeTest, RulesReadForTheFirstObjectHoldForEveryLaterOne)
{
    Scripts({"PlayerScript"});
    // Each row adds its class twice to each of three new objects: the first addition reads the
    // class's attributes, every later one goes by the rules kept for the class.
    struct Case
    {
        const char* name;
        const char* className;
        std::vector<std::string> afterFirst;
        std::vector<std::string> afterSecond;
    };
    const Case cases[] = {
        {"the required script comes first, and only once",
         "NeedsPlayerScript",
         {"PlayerScript", "NeedsPlayerScript"},
         {"PlayerScript", "NeedsPlayerScript", "NeedsPlayerScript"}},
        {"a second one is refused", "SingleScript", {"SingleScript"}, {"SingleScript"}},
        {"the base's single-inclusion rule holds for the derived class",
         "DerivedSingleScript",
         {"DerivedSingleScript"},
         {"DerivedSingleScript"}},
        {"a derived class without attributes of its own requires what its base does",
         "DerivedNeedsPlayerScript",
         {"PlayerScript", "DerivedNeedsPlayerScript"},
         {"PlayerScript", "DerivedNeedsPlayerScript", "DerivedNeedsPlayerScript"}},
        {"no rules", "PlayerScript", {"PlayerScript"}, {"PlayerScript", "PlayerScript"}},
        {"an attribute that is no rule", "MarkedPlainScript", {"MarkedPlainScript"},
         {"MarkedPlainScript", "MarkedPlainScript"}},
        {"a base's attribute that is no rule", "DerivedMarkedPlainScript", {"DerivedMarkedPlainScript"},
         {"DerivedMarkedPlainScript", "DerivedMarkedPlainScript"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int object = 0; object < 3; ++object)
        {
            GameObject* go = Thing();
            EXPECT_NE(AddByType(*go, ScriptClass(c.className)), nullptr) << "object " << object;
            // For NeedsPlayerScript the first addition gives two scripts and the second only one
            // more, since PlayerScript is already there: three, not four.
            EXPECT_EQ(ScriptNames(*go), c.afterFirst) << "object " << object;
            // The result is not looked at, since the single-inclusion rows refuse this addition
            // and the others accept it; the names cover both.
            AddByType(*go, ScriptClass(c.className));
            EXPECT_EQ(ScriptNames(*go), c.afterSecond) << "object " << object;
        }
    }

    // Rules kept for a class are read again once the engine's attribute helpers change.
    CommonScriptingClasses& common = Manager().GetCommonClassesMutable();
    const ScriptingMethodMono helper = common.getRequiredComponents;
    // NeedsPlayerScript has had its rules kept since the first row. If they outlived this change,
    // PlayerScript would still be added to the next object.
    common.getRequiredComponents = ScriptingMethodMono();
    GameObject* without = Thing();
    AddByType(*without, ScriptClass("NeedsPlayerScript"));
    // The table belongs to the manager, so the helper is put back before the checks and stays
    // right even when they fail.
    common.getRequiredComponents = helper;
    EXPECT_EQ(ScriptNames(*without), (std::vector<std::string>{"NeedsPlayerScript"}))
        << "without the helper no requirement is known";
    GameObject* with = Thing();
    // The empty rules read without the helper must not be kept either.
    AddByType(*with, ScriptClass("NeedsPlayerScript"));
    EXPECT_EQ(ScriptNames(*with), (std::vector<std::string>{"PlayerScript", "NeedsPlayerScript"}));
}
} // namespace
