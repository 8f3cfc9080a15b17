// Canvases and canvas groups through their script properties, called from a C# script: the
// root's values reached from a nested canvas, the group's settings and the missing object.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestSupport.h"
#include "Runtime/UI/UIModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// root (canvas, world space) ─ nested (canvas, group) ─ element (renderer)
class CanvasBindingsTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        transforms = std::make_unique<gotest::TransformFactoryScope>();
        gotest::BeginMessageRegistration();
        CanvasRenderer::InitializeClass();
        Canvas::InitializeClass();
        Zelva::GameObject::InitializeMessageHandlers();
        monotest::ScriptingFixture::SetUp();
        RegisterBindingTable(GetCanvasBindingTable());
        RegisterBindingTable(GetCanvasGroupBindingTable());
        RegisterBindingTable(GetCanvasRendererBindingTable());
        RegisterBindingTable(GetRectTransformUtilityBindingTable());
        probe = ScriptClass("CanvasBindingProbe");
        ASSERT_NE(probe, nullptr);
        root = gotest::NewSceneObject("root");
        rootCanvas = uitest::Produce<Canvas>();
        root->AddComponentInternal(rootCanvas);
        nestedGo = gotest::NewSceneObject("nested", root);
        nestedCanvas = uitest::Produce<Canvas>();
        nestedGo->AddComponentInternal(nestedCanvas);
        group = uitest::Produce<CanvasGroup>();
        nestedGo->AddComponentInternal(group);
        elementGo = gotest::NewSceneObject("element", nestedGo);
        renderer = uitest::Produce<CanvasRenderer>();
        elementGo->AddComponentInternal(renderer);
        for (Zelva::GameObject* go : {root, nestedGo, elementGo})
            go->SetSelfActive(true);
        nestedCanvas->UpdateParent();
    }
    void TearDown() override { gotest::DestroyTree(root); }

    std::string Call(const char* method, Object* argument)
    {
        return monotest::CallForString(
            probe, method, {argument != nullptr ? Scripting::ScriptingWrapperFor(argument) : nullptr});
    }

    std::unique_ptr<gotest::TransformFactoryScope> transforms;
    MonoClass* probe = nullptr;
    Zelva::GameObject* root = nullptr;
    Zelva::GameObject* nestedGo = nullptr;
    Canvas* rootCanvas = nullptr;
    Canvas* nestedCanvas = nullptr;
    CanvasGroup* group = nullptr;
    Zelva::GameObject* elementGo = nullptr;
    CanvasRenderer* renderer = nullptr;
};

TEST_F(CanvasBindingsTest, ANestedCanvasReadsAndSetsTheRootsValues)
{
    ASSERT_EQ(nestedCanvas->GetParentCanvas(), rootCanvas);
    EXPECT_EQ(Call("SetModeThroughNested", nestedCanvas), "False 2 -> 0");
    EXPECT_EQ(rootCanvas->GetOwnRenderMode(), kCanvasScreenSpaceOverlay);
    EXPECT_EQ(Call("SetRootValues", rootCanvas), "2 50 7 True");
    // Scale factor and reference pixels per unit come from the root; the plane distance is
    // the nested canvas's own.
    EXPECT_EQ(Call("Describe", nestedCanvas), "False 0 2 50 100 0 no camera");
    EXPECT_TRUE(rootCanvas->GetOverridePixelPerfect());
    EXPECT_FALSE(nestedCanvas->GetOverridePixelPerfect());
}

TEST_F(CanvasBindingsTest, GroupSettingsRoundTrip)
{
    EXPECT_EQ(Call("Group", group), "1 True True False -> 0.25 False False True");
    EXPECT_EQ(group->GetAlpha(), 0.25f);
    EXPECT_TRUE(group->GetIgnoreParentGroups());
}

TEST_F(CanvasBindingsTest, AMissingCanvasRaises)
{
    EXPECT_EQ(Call("NullSelf", nullptr), "NullReferenceException");
}
TEST_F(CanvasBindingsTest, VertexStreamsSplitAndRebuild)
{
    // Split: indices 0, 1, 2 replace the longer list. Create from 0, 0, 1: three vertices, the
    // first two equal. An index past the lists raises and leaves the vertex list alone.
    EXPECT_EQ(monotest::CallForString(probe, "Streams", {}),
              "0,1,2 3 5 2 3 1 2 | 3 1 1 2 1 2 -1 | "
              "The index 3 is past the end of a vertex stream 1 7");
}

TEST_F(CanvasBindingsTest, RendererValuesAndHelpers)
{
    EXPECT_EQ(Call("Renderer", renderer), "0.5 0.5 0.5 2 null True False True False");
    EXPECT_EQ(renderer->GetColor(), ColorRGBAf(1.0f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(monotest::CallForString(probe, "AdjustWithoutTransform", {}), "0 0 0 0");
}
} // namespace
