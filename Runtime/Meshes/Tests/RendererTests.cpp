// The renderer component's accessors over its base: visibility callbacks with the object
// events and game-object messages, layer, materials and sub-sets, sorting key, lightmap
// setters, dirty flags and dependency marking.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// NewRendererTestKind registers this ID under Renderer, and the override below returns the same
// ID, so both must change together.
constexpr ClassIDType kRendererTestClassID = 311;

// A concrete Renderer that draws nothing and counts UpdateTransformInfo calls. The count shows
// when the base class took its cached placement for stale, which its accessors do not report
// themselves.
class RendererTestKind : public Renderer
{
public:
    RendererTestKind() : Renderer(kRendererMesh, kMemBaseObject, kCreateObjectDefault) {}
    ClassIDType GetClassIDVirtualInternal() const override { return kRendererTestClassID; }
    void Render(int, const ChannelAssigns&) override {}
    void UpdateTransformInfo() override { ++updates; }
    int updates = 0;
};

// One list shared by the message and the event callback, so it also keeps the order between the
// two kinds. It lives as long as the process, so a test must clear it before recording.
std::vector<std::string>& RendererTestJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

void RendererTestOnMessage(void*, int messageID, MessageData&)
{
    RendererTestJournal().push_back(Zelva::GameObject::GetMessageHandler().MessageIDToName(messageID));
}

void RendererTestOnEvent(void*, Object*, int eventCode)
{
    RendererTestJournal().push_back("event" + std::to_string(eventCode));
}

RendererTestKind* NewRendererTestKind()
{
    gotest::EnsureGameObjectClasses();
    // The lookup makes registration happen once per process however many renderers are created.
    // The class must be known before the object below gets its instance ID and cached class ID.
    if (Object::ClassIDToRTTI(kRendererTestClassID) == nullptr)
    {
        Object::RegisterClass(kRendererTestClassID, Renderer::GetClassIDStatic(), "RendererTestKind", 64,
                              nullptr, false, false);
        Object::InitializeAllClasses();
    }
    void* memory = malloc_internal(sizeof(RendererTestKind), 16, kMemBaseObject, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    // Built by placement new instead of through Object::Produce, so the two calls that follow give
    // the object its instance ID and cached class ID by hand. The memory label matches the one the
    // constructor passes to Renderer.
    auto* renderer = new (memory) RendererTestKind();
    Object::AllocateAndAssignInstanceID(renderer);
    Object::CalculateCachedClassID(renderer);
    return renderer;
}

// The least that MarkDependencies needs from its argument: a static MarkInstanceID taking the
// state. IDs are kept in call order, and 0 is dropped, so a null reference leaves no entry.
struct RendererTestMarks
{
    std::vector<int32_t> ids;
    static void MarkInstanceID(int32_t id, RendererTestMarks& state)
    {
        if (id != 0)
            state.ids.push_back(id);
    }
};
} // namespace

TEST(Renderer, VisibilityRaisesEventAndMessage)
{
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer. Both
    // messages share one callback, which tells them apart by message ID.
    gotest::RegisterMessageHandlersWith(
        +[]
        {
            Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kBecameVisible,
                                                      &RendererTestOnMessage, 0);
            Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kBecameInvisible,
                                                      &RendererTestOnMessage, 0);
        });

    Zelva::GameObject* go = gotest::NewGameObject("renderer");
    RendererTestKind* renderer = NewRendererTestKind();
    go->AddComponentInternal(renderer);
    go->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentA, "listener"));
    renderer->AddEvent(&RendererTestOnEvent, nullptr);
    // Drops whatever was recorded while the components were being attached, so the comparison
    // below sees just the two visibility changes.
    RendererTestJournal().clear();

    EXPECT_FALSE(renderer->IsVisibleInScene());
    renderer->RendererBecameVisible();
    EXPECT_TRUE(renderer->IsVisibleInScene());
    renderer->RendererBecameInvisible();
    EXPECT_FALSE(renderer->IsVisibleInScene());
    // Became-visible raises the event first; became-invisible sends the message first.
    EXPECT_EQ(RendererTestJournal(),
              (std::vector<std::string>{"event0", "OnBecameVisible", "OnBecameInvisible", "event1"}));

    go->SetLayer(9);
    EXPECT_EQ(renderer->GetLayer(), 9);
    // The mask has the single bit of the layer set: layer 9 gives 1 << 9 = 512.
    EXPECT_EQ(renderer->GetLayerMask(), 1u << 9);
    gotest::DestroyWithComponents(go);
}

TEST(Renderer, AccessorsAndSortingKey)
{
    RendererTestKind* renderer = NewRendererTestKind();
    EXPECT_EQ(Renderer::GetClassIDStatic(), 25);
    EXPECT_STREQ(Renderer::GetClassStringStatic(), "Renderer");
    EXPECT_STREQ(Renderer::GetPPtrTypeString(), "PPtr<Renderer>");
    EXPECT_EQ(renderer->GetSceneHandle(), -1);
    EXPECT_FALSE(renderer->IsInScene());
    renderer->NotifySceneHandleChange(4);
    EXPECT_TRUE(renderer->IsInScene());
    EXPECT_TRUE(renderer->GetEnabled());
    EXPECT_EQ(renderer->GetLayer(), 0);

    // Materials and sub-sets: the table where it has an entry, else the index itself.
    renderer->GetMaterialArray().push_back(PPtr<Material>::FromInstanceID(70));
    renderer->GetMaterialArray().push_back(PPtr<Material>::FromInstanceID(72));
    renderer->GetSubsetIndices().push_back(1);
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
    EXPECT_EQ(renderer->GetMaterial(1).GetInstanceID(), 72);
    // An index past either end yields a null reference instead of reading outside the array.
    EXPECT_TRUE(renderer->GetMaterial(2).IsNull());
    EXPECT_TRUE(renderer->GetMaterial(-1).IsNull());
    // The table holds one entry for two materials. Index 0 reads that entry and gives 1, while
    // index 1 lies past the table and comes back unchanged, also as 1.
    EXPECT_EQ(renderer->GetSubsetIndex(0), 1);
    EXPECT_EQ(renderer->GetSubsetIndex(1), 1);

    renderer->SetProbeAnchor(PPtr<Transform>::FromInstanceID(80));
    RendererTestMarks marks;
    renderer->MarkDependencies(marks);
    // The order is part of the check: materials in array order, then the probe anchor.
    EXPECT_EQ(marks.ids, (std::vector<int32_t>{70, 72, 80}));

    renderer->SetSortingLayer(12345, -1);
    renderer->SetSortingOrder(5);
    // The key holds the cached layer in its upper 16 bits and the order in its lower 16, each
    // offset by 0x8000 so that signed values compare correctly as unsigned. Layer -1 becomes
    // 0x7FFF and order 5 becomes 0x8005. The layer ID 12345 does not enter the key.
    EXPECT_EQ(renderer->GetGlobalLayeringData(), 0x7FFF8005u);
    EXPECT_EQ(renderer->GetSortingLayerID(), 12345);
    EXPECT_EQ(renderer->GetCachedSortingLayer(), -1);
    renderer->SetSortingLayer(0, 0);
    renderer->SetSortingOrder(-1);
    // The same offsets with the signs swapped: layer 0 gives 0x8000 and order -1 gives 0x7FFF,
    // with no borrow from the order into the layer half.
    EXPECT_EQ(renderer->GetGlobalLayeringData(), 0x80007FFFu);

    renderer->SetUseLightProbes(true);
    EXPECT_EQ(renderer->GetLightProbeMode(), kLightProbesBlend);
    renderer->SetUseLightProbes(false);
    EXPECT_EQ(renderer->GetLightProbeMode(), kLightProbesOff);
    renderer->SetShadowCastingMode(kShadowCastingShadowsOnly);
    renderer->SetReceiveShadows(false);
    EXPECT_EQ(renderer->GetShadowCastingMode(), kShadowCastingShadowsOnly);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    Object::DestroySingleObject(renderer);
}

TEST(Renderer, LightmapSettersAndDirtyFlags)
{
    RendererTestKind* renderer = NewRendererTestKind();
    AABB box;
    renderer->GetWorldAABB(box);
    // A new renderer starts out stale, so the first request for bounds triggers one update.
    EXPECT_EQ(renderer->updates, 1);

    logcapture::Lines().clear();
    renderer->SetLightmapIndexInt(65536, kDynamicLightmap);
    EXPECT_TRUE(logcapture::Has("Lightmap index must be less than 65535"));
    // Cutting 65536 down to 16 bits would give 0, a valid index. The setter logs the error and
    // stores 0xFFFF instead.
    EXPECT_EQ(renderer->GetLightmapIndex(kDynamicLightmap), 0xFFFF);
    renderer->SetLightmapIndexInt(3, kStaticLightmap);
    EXPECT_EQ(renderer->GetLightmapIndexInt(kStaticLightmap), 3);
    renderer->SetLightmapST(Vector4f(2.0f, 2.0f, 0.5f, 0.25f), kDynamicLightmap);
    // Slot 1 of the array belongs to the dynamic lightmap. The static one keeps its x scale of 1,
    // so the two do not overwrite each other.
    EXPECT_EQ(renderer->GetLightmapSTArray()[1].w, 0.25f);
    EXPECT_EQ(renderer->GetLightmapST(kStaticLightmap).x, 1.0f);
    // None of the setters marks placement stale.
    renderer->GetWorldAABB(box);
    EXPECT_EQ(renderer->updates, 1);

    // Stale bounds leave the transform flag alone, whereas TransformChanged below sets both.
    // Either flag is enough for the next accessor to run one more update, hence the counts 2 and
    // 3.
    renderer->BoundsChanged();
    EXPECT_TRUE(renderer->IsBoundsDirty());
    EXPECT_FALSE(renderer->IsTransformDirty());
    renderer->GetLocalAABB(box);
    EXPECT_EQ(renderer->updates, 2);
    renderer->TransformChanged(1);
    EXPECT_TRUE(renderer->IsTransformDirty());
    EXPECT_TRUE(renderer->IsBoundsDirty());
    renderer->GetTransformInfo();
    EXPECT_EQ(renderer->updates, 3);
    Object::DestroySingleObject(renderer);
}
