// The tag members scripts call, over the started runtime and a tag manager with the built-in
// tags: names converted to tag numbers with undefined and null names raised into the script,
// the tag searches and Object.ToString.

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingTags.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace monotest;
using Zelva::GameObject;

namespace
{
// A behaviour of the camera's class.
class TestCamera : public Behaviour
{
public:
    TestCamera() : Behaviour(kMemBaseObject, kCreateObjectDefault) {}
    // Reports 20 directly, without a class declaration of its own, so code that goes by class ID
    // takes this object for a camera.
    ClassIDType GetClassIDVirtualInternal() const override { return 20; }
    // Both hooks are empty, so this camera enters no manager's list through them.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Gives each test its own tag manager, installed in the manager context where the engine looks for
// it, and destroys the scene objects the test made.
class ScriptingTagsTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        gotest::EnsureGameObjectClasses();
        // The class has to be producible before Object::Produce is asked for it just below.
        classtest::MakeProducible<TagManager>();
        m_Tags = static_cast<TagManager*>(
            Object::Produce(TagManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Tags->Reset();
        StoreManagerInContext(ManagerContext::kTagManager, m_Tags);
    }
    // Objects go first, while the tag manager is still installed. The context entry is cleared
    // before the manager is destroyed, so it never points at a dead object.
    void TearDown() override
    {
        for (GameObject* go : m_Made)
            gotest::DestroyTree(go);
        StoreManagerInContext(ManagerContext::kTagManager, nullptr);
        Object::DestroySingleObject(m_Tags);
    }

    // Makes an active scene object and records it for TearDown, so tests never destroy it
    // themselves.
    GameObject* Active(const char* name)
    {
        GameObject* go = gotest::NewSceneObject(name);
        m_Made.push_back(go);
        go->Activate();
        return go;
    }
    static MonoObject* Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }
    // Builds the camera by hand because it has no factory. The instance ID and the cached class ID
    // are set before the component is attached, so the game object receives a fully identified
    // one.
    TestCamera* AddCamera(GameObject* go)
    {
        // The memory comes from the engine's allocator under the same label the constructor passes
        // to its base.
        void* memory =
            malloc_internal(sizeof(TestCamera), 16, kMemBaseObject, kAllocateOptionNone, __FILE__, __LINE__);
        auto* camera = new (memory) TestCamera();
        Object::AllocateAndAssignInstanceID(camera);
        Object::CalculateCachedClassID(camera);
        go->AddComponentInternal(camera);
        return camera;
    }
    // Runs a static script method and returns its string. Errors a test expects are caught in the
    // script and come back as text, so an exception that gets this far is a failure.
    static std::string Call(const char* method, const std::function<void(ScriptingArguments&)>& add,
                            const char* className = "TagCalls")
    {
        ScriptingInvocation invocation("Assembly-CSharp.dll", "", className, method);
        EXPECT_FALSE(invocation.method.IsEmpty()) << method;
        // Arguments are passed by position, so the callback must add them in the order of the
        // script method's parameters.
        add(invocation.arguments);
        MonoObject* exception = nullptr;
        MonoObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return scripting_cpp_string_for(reinterpret_cast<MonoString*>(result));
    }

    TagManager* m_Tags = nullptr;
    std::vector<GameObject*> m_Made;
};
} // namespace

TEST_F(ScriptingTagsTest, TagNamesMustBeDefinedAndNotNull)
{
    GameObject* player = Active("Hero");
    Zelva::Component* transform = player->QueryComponentTransform();
    auto setTag = [&](const char* tag)
    {
        return Call("SetTag",
                    [&](ScriptingArguments& a)
                    {
                        a.AddObject(Wrapper(player));
                        if (tag != nullptr)
                            a.AddString(tag);
                        else
                            a.AddObject(nullptr);
                    });
    };
    EXPECT_EQ(setTag("Player"), "Player");
    EXPECT_EQ(player->GetTag(), TagManager::kPlayer);
    // Tag names are case-sensitive, so the lower-case form counts as undefined.
    EXPECT_EQ(setTag("player"), "ZelvaException: Tag: player is not defined.");
    EXPECT_EQ(setTag(nullptr), "NullReferenceException: Tag: tag name is null.");
    EXPECT_EQ(player->GetTag(), TagManager::kPlayer) << "a refused name leaves the tag";

    auto compare = [&](const char* tag)
    {
        return Call("CompareBoth",
                    [&](ScriptingArguments& a)
                    {
                        a.AddObject(Wrapper(player));
                        // The same question is asked through the game object and through its
                        // transform, and both answers must agree.
                        a.AddObject(Wrapper(transform));
                        a.AddString(tag);
                    });
    };
    EXPECT_EQ(compare("Player"), "True/True/Player");
    EXPECT_EQ(compare("Finish"), "False/False/Player");
    // Comparing with an undefined name raises instead of answering false, unlike the defined but
    // different "Finish".
    EXPECT_EQ(compare("Nope"), "ZelvaException: Tag: Nope is not defined.");
}

TEST_F(ScriptingTagsTest, SearchesAndDescriptions)
{
    GameObject* first = Active("First");
    first->SetTag(TagManager::kRespawn);
    // An active object without the tag, placed between the two tagged ones, so a search that
    // ignored tags would show it.
    Active("Untagged");
    GameObject* second = Active("Second");
    second->SetTag(TagManager::kRespawn);

    auto find = [&](const char* tag)
    { return Call("FindNames", [&](ScriptingArguments& a) { a.AddString(tag); }); };
    EXPECT_EQ(find("Respawn"), "First (ZelvaEngine.GameObject);First (ZelvaEngine.GameObject);"
                               "Second (ZelvaEngine.GameObject)");
    // No result comes back for "Untagged" although an active object was never given a tag.
    EXPECT_EQ(find("Untagged"), "none");
    EXPECT_EQ(find("Finish"), "none");
    // A defined tag that nobody carries gives "none", while an unknown one raises.
    EXPECT_EQ(find("Missing"), "ZelvaException: Tag: Missing is not defined.");

    // A component is described by its game object's name followed by its own class.
    EXPECT_EQ(
        Call("Text", [&](ScriptingArguments& a) { a.AddObject(Wrapper(first->QueryComponentTransform())); }),
        "First (ZelvaEngine.Transform)");
}

TEST_F(ScriptingTagsTest, MainCameraIsTheFirstEnabledOneTaggedMainCamera)
{
    auto mainText = [&]
    {
        return Call(
            "MainText", [](ScriptingArguments&) {}, "CameraCalls");
    };
    EXPECT_EQ(mainText(), "none");
    GameObject* off = Active("Off");
    off->SetTag(TagManager::kMainCamera);
    // The disabled camera is made first and has the right tag, so it would be the answer if the
    // enabled state were ignored.
    AddCamera(off)->SetEnabled(false);
    GameObject* on = Active("On");
    on->SetTag(TagManager::kMainCamera);
    AddCamera(on);
    EXPECT_EQ(mainText(), "On (ZelvaEngine.Camera)");
}
