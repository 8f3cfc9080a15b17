// The rect transform's script properties over the started runtime: a C# script sets the
// anchors, anchored position, size delta and pivot and reads the rectangle back; a value
// within the setters' tolerance of the stored one changes nothing, a missing or destroyed rect
// transform raises from every member, and nothing drives a rect transform in the player.

#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/UI/RectTransform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace monotest;
using Zelva::GameObject;

namespace
{
// parent (size delta 200 x 100, rectangle (-100, -50, 200, 100)) > rect (the defaults) >
// stretched (anchors (0, 0)-(1, 1), size delta (0, 0): always the size of rect).
class RectTransformBindingsTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        EnsureScriptClasses();
        gotest::BeginMessageRegistration();
        RectTransform::InitializeClass();
        GameObject::InitializeMessageHandlers();
        m_Probe = ScriptClass("RectTransformBindingProbe");
        ASSERT_NE(m_Probe, nullptr);
        BuildHierarchy();
    }
    void TearDown() override
    {
        DestroyHierarchy();
        SetRectTransformReparentFunctions(nullptr, nullptr);
    }

    void BuildHierarchy()
    {
        m_Parent = NewRectObject("parent", nullptr);
        RectOf(m_Parent)->SetSizeDelta(Vector2f(200.0f, 100.0f));
        m_Rect = NewRectObject("rect", m_Parent);
        m_Stretched = NewRectObject("stretched", m_Rect);
        RectOf(m_Stretched)->SetAnchors(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f));
        RectOf(m_Stretched)->SetSizeDelta(Vector2f(0.0f, 0.0f));
    }
    void DestroyHierarchy()
    {
        if (m_Parent != nullptr)
            gotest::DestroyTree(m_Parent);
        m_Parent = m_Rect = m_Stretched = nullptr;
    }

    static GameObject* NewRectObject(const char* name, GameObject* father)
    {
        GameObject* go = gotest::NewGameObject(name);
        RectTransform* rect = gotest::NewTransformOf<RectTransform>(go);
        if (father != nullptr)
            rect->SetParent(father->QueryComponentTransform(), Transform::kKeepLocalValues);
        rect->UpdateRectTransform();
        return go;
    }
    static RectTransform* RectOf(GameObject* go) { return static_cast<RectTransform*>(go->QueryComponentTransform()); }

    std::string Call(const char* method, std::vector<void*> arguments) { return CallForString(m_Probe, method, arguments); }
    std::string Set(const char* property, const Vector2f& value)
    {
        float x = value.x, y = value.y;
        return Call("Set", {Scripting::ScriptingWrapperFor(RectOf(m_Rect)), gMonoFunctions.mono_string_new_wrapper(property),
                            &x, &y});
    }
    static Vector2f Stored(RectTransform& rect, const std::string& property)
    {
        if (property == "anchorMin")
            return rect.GetAnchorMin();
        if (property == "anchorMax")
            return rect.GetAnchorMax();
        if (property == "anchoredPosition")
            return rect.GetAnchoredPosition();
        if (property == "sizeDelta")
            return rect.GetSizeDelta();
        return rect.GetPivot();
    }

    MonoClass* m_Probe = nullptr;
    GameObject* m_Parent = nullptr;
    GameObject* m_Rect = nullptr;
    GameObject* m_Stretched = nullptr;
};

// Every setter, from the defaults: first a value within the tolerance (below 0.00008, or a
// millionth of the larger magnitude when that is more: 0.0001 for the size delta's 100) of the
// stored one, then a value beyond it (0.00009 is beyond for the anchors), then a real change.
TEST_F(RectTransformBindingsTest, SettersIgnoreValuesWithinTheToleranceAndOtherwiseUpdateTheRectangle)
{
    struct Case
    {
        const char* property;
        Vector2f within;
        Vector2f beyond;
        Vector2f changed;
        Rectf rect; // after the change
        const char* rectText;
        Vector2f position; // the local x and y after the change
        const char* readBack;
    };
    const Case cases[] = {
        {"anchorMin", {0.50007f, 0.49993f}, {0.50009f, 0.5f}, {0.0f, 0.0f}, {-100, -75, 200, 150},
         "-100000,-75000,200000,150000", {-50, -25}, "0,0"},
        {"anchorMax", {0.49993f, 0.50007f}, {0.5f, 0.49991f}, {1.0f, 1.0f}, {-100, -75, 200, 150},
         "-100000,-75000,200000,150000", {50, 25}, "1000,1000"},
        {"anchoredPosition", {0.00007f, -0.00007f}, {-0.00009f, 0.0f}, {10.0f, -5.0f}, {-50, -50, 100, 100},
         "-50000,-50000,100000,100000", {10, -5}, "10000,-5000"},
        {"sizeDelta", {100.00009f, 99.99991f}, {100.0f, 100.00012f}, {50.0f, 20.0f}, {-25, -10, 50, 20},
         "-25000,-10000,50000,20000", {0, 0}, "50000,20000"},
        {"pivot", {0.49993f, 0.50007f}, {0.50009f, 0.50009f}, {0.0f, 1.0f}, {0, -100, 100, 100},
         "0,-100000,100000,100000", {0, 0}, "0,1000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.property);
        DestroyHierarchy();
        BuildHierarchy();
        RectTransform& rect = *RectOf(m_Rect);
        const Vector2f before = Stored(rect, c.property);
        ASSERT_EQ(rect.GetRect(), Rectf(-50.0f, -50.0f, 100.0f, 100.0f));

        // A local position moved behind the rect transform's back shows whether an update ran:
        // any update puts it back.
        rect.SetLocalPositionWithoutNotification(Vector3f(7.0f, 0.0f, 3.0f));
        Set(c.property, c.within);
        EXPECT_EQ(Stored(rect, c.property), before);
        EXPECT_EQ(rect.GetLocalPosition(), Vector3f(7.0f, 0.0f, 3.0f)) << "an update ran";

        Set(c.property, c.beyond);
        EXPECT_EQ(Stored(rect, c.property), c.beyond);
        EXPECT_EQ(rect.GetLocalPosition().z, 3.0f);
        EXPECT_NE(rect.GetLocalPosition().x, 7.0f) << "no update ran";

        EXPECT_EQ(Set(c.property, c.changed), c.readBack);
        EXPECT_EQ(rect.GetRect(), c.rect);
        EXPECT_EQ(rect.GetLocalPosition(), Vector3f(c.position.x, c.position.y, 3.0f));
        EXPECT_EQ(Call("RectOf", {Scripting::ScriptingWrapperFor(&rect)}), c.rectText);
        // The children follow a change of size.
        EXPECT_EQ(RectOf(m_Stretched)->GetRect().width, c.rect.width);
        EXPECT_EQ(RectOf(m_Stretched)->GetRect().height, c.rect.height);
    }
}

// The rectangle of a rect transform that was never updated is all zero: reading it computes it.
TEST_F(RectTransformBindingsTest, ReadingANeverComputedRectangleComputesItFirst)
{
    RectTransform* lone = static_cast<RectTransform*>(
        Object::AllocateAndAssignInstanceID(RectTransform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    lone->Reset();
    ASSERT_EQ(lone->GetRect(), Rectf());
    EXPECT_EQ(Call("RectOf", {Scripting::ScriptingWrapperFor(lone)}), "-50000,-50000,100000,100000");
    EXPECT_EQ(lone->GetRect(), Rectf(-50.0f, -50.0f, 100.0f, 100.0f));
    Object::DestroySingleObject(lone);
}

TEST_F(RectTransformBindingsTest, NothingDrivesARectTransformInThePlayer)
{
    EXPECT_EQ(Call("DrivenState", {Scripting::ScriptingWrapperFor(RectOf(m_Rect)), Scripting::ScriptingWrapperFor(m_Parent)}),
              "null,0");
}

// A wrapper without a native object and one whose game object was destroyed: every one of the
// fifteen bound members raises the empty null-reference exception.
TEST_F(RectTransformBindingsTest, AMissingOrDestroyedRectTransformRaisesFromEveryMember)
{
    std::string expected = "NullReferenceException:";
    for (int i = 1; i < 15; ++i)
        expected += "|NullReferenceException:";

    MonoObject* unconnected =
        gMonoFunctions.mono_object_new(gMonoFunctions.mono_domain_get(), EngineClass("RectTransform"));
    ASSERT_NE(unconnected, nullptr);
    EXPECT_EQ(Call("EveryMember", {unconnected}), expected);

    GameObject* doomed = NewRectObject("doomed", nullptr);
    EXPECT_EQ(Call("EveryMemberAfterDestroy", {Scripting::ScriptingWrapperFor(RectOf(doomed))}), expected);

    // A live one raises from none of them.
    std::string quiet = "nothing";
    for (int i = 1; i < 15; ++i)
        quiet += "|nothing";
    EXPECT_EQ(Call("EveryMember", {Scripting::ScriptingWrapperFor(RectOf(m_Rect))}), quiet);
}
} // namespace
