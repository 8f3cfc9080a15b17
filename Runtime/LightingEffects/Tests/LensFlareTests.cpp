// Lens flares: slots and fade tables, the visibility and fade step (screen test, ray cast,
// fade rates), image rectangles of the layouts, the components' registration and the quads
// one flare draws.
#include "Runtime/Foundation/Interfaces/IRaycast.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/LightingEffects/LensFlare.h"
#include "Runtime/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/LightingEffects/Tests/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Colliders on the layers of `layers`: a ray hits when its mask holds one of them.
class LayerRaycast : public IRaycast
{
public:
    // Only the mask decides the result: the ray's origin and direction are ignored and the hit
    // record is left unfilled. The distance and trigger setting are kept so that a test can check
    // what the flare code asked for.
    bool Raycast(const Ray&, float distance, uint32_t layerMask, int triggerInteraction,
                 RaycastHit&) const override
    {
        lastDistance = distance;
        lastTriggers = triggerInteraction;
        return (layerMask & layers) != 0;
    }
    uint32_t layers = 0;
    mutable float lastDistance = 0.0f;
    // Starts at -1 so that a later value of 0 proves a cast took place. It is mutable, like the
    // distance, because Raycast is const.
    mutable int lastTriggers = -1;
};

// Swaps the global ray cast interface for the length of a scope. The destructor puts back what was
// there before, even if the test has set the interface to something else in between.
class RaycastScope
{
public:
    explicit RaycastScope(IRaycast* raycast) : m_Previous(GetRaycastInterface())
    {
        SetRaycastInterface(raycast);
    }
    ~RaycastScope() { SetRaycastInterface(m_Previous); }

private:
    IRaycast* m_Previous;
};

// A time manager whose frames are 1/60 s long.
class SixtyHertz
{
public:
    SixtyHertz()
    {
        fxtest::UseRealClass<TimeManager>();
        m_Time = camtest::ProduceHeld<TimeManager>();
        // Read before the slot is overwritten, otherwise the destructor would restore this
        // object's own manager.
        m_Previous = GetTimeManager();
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time.get());
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(60);
        // The capture frame rate takes effect in the frame update, so one update is needed before
        // the delta reads 1/60.
        m_Time->Update();
    }
    // The destructor body runs before m_Time is released, so the context stops pointing at the
    // manager before the manager goes.
    ~SixtyHertz() { StoreManagerInContext(ManagerContext::kTimeManager, m_Previous); }
    float Delta() const { return m_Time->GetDeltaTime(); }

private:
    camtest::Held<TimeManager> m_Time;
    TimeManager* m_Previous = nullptr;
};

// The fixture has a flare manager of its own, separate from the one GetFlareManager returns and
// the components use. It is declared after the view, so it is destroyed before the camera whose
// table it may hold.
class FlareFixture : public ::testing::Test
{
protected:
    // A visible flare ten units in front of the camera.
    int AddVisibleFlare(float fadeSpeed = 3.0f, uint32_t ignoreLayers = 6u)
    {
        const int slot = manager.AddFlare();
        // Instance ID 0 means no flare asset. The fade step does not need one, so the fade tests
        // can leave it out. The default mask 6 has bits 1 and 2 set.
        manager.UpdateFlare(slot, 0, Vector3f(0.0f, 0.0f, 10.0f), false, 1.0f,
                            ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), fadeSpeed, ignoreLayers);
        return slot;
    }
    // The camera must have been added to the manager first: without a table GetFadeTable returns
    // null, and it is dereferenced here.
    float Fade(int slot) { return (*manager.GetFadeTable(*view.camera))[size_t(slot)]; }

    fxtest::CurrentCamera view;
    FlareManager manager;
};
} // namespace

TEST_F(FlareFixture, FreedSlotsAreReusedWithTheirFadeZeroInEveryCamera)
{
    Zelva::GameObject* otherOwner = nullptr;
    Camera* other = camtest::NewSceneCamera(otherOwner, "other");
    manager.AddCamera(*view.camera);
    EXPECT_EQ(0, AddVisibleFlare());
    EXPECT_EQ(1, AddVisibleFlare());
    // Registered after both flares exist, so its table must start with two values, whereas the
    // first camera's table grew as the flares were added.
    manager.AddCamera(*other);
    ASSERT_EQ(2u, manager.GetFadeTable(*other)->size()) << "a new table has a value per slot";
    (*manager.GetFadeTable(*view.camera))[0] = 0.5f;
    (*manager.GetFadeTable(*other))[0] = 0.7f;

    manager.DeleteFlare(0);
    EXPECT_EQ(nullptr, manager.FindFlare(0));
    EXPECT_EQ(2, manager.GetSlotCount()) << "slots are never removed";
    EXPECT_EQ(0, manager.AddFlare());
    // Slot 0 held 0.5 in one camera and 0.7 in the other. Left in place, those values would make
    // the new flare appear partly faded in on its first frame.
    EXPECT_EQ(0.0f, (*manager.GetFadeTable(*view.camera))[0]);
    EXPECT_EQ(0.0f, (*manager.GetFadeTable(*other))[0]);
    // Slots 0 and 1 are both in use again, so a new slot is appended and the existing fade tables
    // grow from two values to three.
    EXPECT_EQ(2, manager.AddFlare());
    EXPECT_EQ(3u, manager.GetFadeTable(*other)->size());

    // Registering a camera again gives it a fresh all-zero table; removing it twice is harmless.
    (*manager.GetFadeTable(*other))[1] = 1.0f;
    manager.AddCamera(*other);
    EXPECT_EQ(std::vector<float>(3, 0.0f), *manager.GetFadeTable(*other));
    manager.RemoveCamera(*other);
    manager.RemoveCamera(*other);
    EXPECT_EQ(nullptr, manager.GetFadeTable(*other));
    gotest::DestroyWithComponents(otherOwner);
}

TEST_F(FlareFixture, FadeSpeedThreeFadesInOverTwentyFramesAndOutOverForty)
{
    SixtyHertz time;
    ASSERT_FLOAT_EQ(1.0f / 60.0f, time.Delta());

    manager.AddCamera(*view.camera);
    const int slot = AddVisibleFlare();
    int frames = 0;
    // The limit of 100 frames ends the loop if the fade stalls below 1; the frame count check then
    // fails instead of the test hanging.
    while (Fade(slot) < 1.0f && frames < 100)
    {
        manager.Update();
        ++frames;
    }
    // Speed 3 at 1/60 s adds 0.05 a frame, and 1 / 0.05 is 20. Fading out takes half of that,
    // 0.025 a frame, hence the 40 frames below.
    EXPECT_EQ(20, frames);

    // Off the side of the view: the screen test fails and the flare fades out at half the rate.
    manager.UpdateFlare(slot, 0, Vector3f(100.0f, 0.0f, 10.0f), false, 1.0f, ColorRGBAf(1, 1, 1, 1), 3.0f,
                        6u);
    for (int frame = 0; frame < 40; ++frame)
        manager.Update();
    // Forty steps of 0.025 in float arithmetic leave a rounding residue; the next step clamps to 0.
    EXPECT_NEAR(0.0f, Fade(slot), 1e-6f);
    manager.Update();
    EXPECT_EQ(0.0f, Fade(slot));
    manager.UpdateFlare(slot, 0, Vector3f(0.0f, 0.0f, 10.0f), false, 1.0f, ColorRGBAf(1, 1, 1, 1), 3.0f, 6u);
    manager.Update();
    ASSERT_GT(Fade(slot), 0.0f);

    // Beyond the far clip plane it fails the screen test too; a camera without a table is left alone.
    manager.UpdateFlare(slot, 0, Vector3f(0.0f, 0.0f, view.camera->GetFar() + 1.0f), false, 1.0f,
                        ColorRGBAf(1, 1, 1, 1), 3.0f, 6u);
    // One visible frame raised the fade from 0 to 0.05; this one takes off 0.025 and leaves 0.025.
    manager.Update();
    EXPECT_NEAR(0.025f, Fade(slot), 1e-6f) << "fading out again";
    manager.RemoveCamera(*view.camera);
    manager.Update();
    EXPECT_EQ(nullptr, manager.GetFadeTable(*view.camera));
}

TEST_F(FlareFixture, ADefaultFlareIsOccludedByCollidersOnEveryLayerButOneAndTwo)
{
    SixtyHertz time;
    manager.AddCamera(*view.camera);
    LayerRaycast raycast;
    // Declared after the ray cast object, so it is destroyed first and the global interface no
    // longer points at that object when it goes.
    RaycastScope scope(&raycast);
    for (int layer = 0; layer < 32; ++layer)
    {
        raycast.layers = 1u << layer;
        // Speed 60 at 1/60 s changes the fade by a full 1 in one frame, so a single update settles
        // each case at 0 or 1. The slot is freed at the end of the pass and its fade returns to 0,
        // so no pass inherits the result of the one before.
        const int slot = AddVisibleFlare(60.0f);
        manager.Update();
        // The ignored mask 6 is binary 110: the ray's mask leaves out layers 1 and 2, and a
        // collider there is not hit.
        const bool occluded = layer != 1 && layer != 2;
        EXPECT_EQ(occluded ? 0.0f : 1.0f, Fade(slot)) << "collider on layer " << layer;
        manager.DeleteFlare(slot);
    }
    EXPECT_FLOAT_EQ(10.0f, raycast.lastDistance) << "the ray ends at the flare";
    EXPECT_EQ(0, raycast.lastTriggers);

    // A directional flare: the screen test at the camera plus the direction, a ray of 10000.
    raycast.layers = 0;
    // For a directional flare the position argument carries the direction, here straight ahead and
    // then, below, to the side.
    const int directional = manager.AddFlare();
    manager.UpdateFlare(directional, 0, Vector3f(0.0f, 0.0f, 1.0f), true, 1.0f, ColorRGBAf(1, 1, 1, 1), 60.0f,
                        6u);
    manager.Update();
    EXPECT_EQ(1.0f, Fade(directional));
    EXPECT_FLOAT_EQ(10000.0f, raycast.lastDistance);
    manager.UpdateFlare(directional, 0, Vector3f(1.0f, 0.0f, 0.0f), true, 1.0f, ColorRGBAf(1, 1, 1, 1), 60.0f,
                        6u);
    manager.Update();
    // The fade was 1, and fading out takes 60 / 60 x 0.5 = 0.5 in the frame.
    EXPECT_EQ(0.5f, Fade(directional)) << "off screen: fading out at half the rate";
    manager.DeleteFlare(directional);

    // Without a ray cast an on-screen flare is never occluded.
    SetRaycastInterface(nullptr);
    const int slot = AddVisibleFlare(60.0f);
    manager.Update();
    EXPECT_EQ(1.0f, Fade(slot));
}

TEST_F(FlareFixture, LayoutImagesAreInsetByHalfATexelExceptTheFirstThreeOfLayoutOne)
{
    fxtest::UseRealClass<Flare>();
    fxtest::UseRealClass<Texture2D>();
    camtest::Held<Texture2D> texture = camtest::ProduceHeld<Texture2D>();
    // Width and height differ, so a mix-up of the two axes would show in the expected rectangles:
    // half a texel is 1/128 across and 1/64 down.
    texture->InitTexture(64, 32, kTexFormatRGBA32, 0, 1, -1, 0);
    camtest::Held<Flare> flare = camtest::ProduceHeld<Flare>();
    flare->Reset();
    flare->m_FlareTexture = texture.get();
    flare->AwakeFromLoad(kDefaultAwakeFromLoad);
    const float hx = 0.5f / 64.0f;
    const float hy = 0.5f / 32.0f;
    // Expected rectangles per layout and image. The first three images of layout 1 keep their
    // minimum edge exactly, but their maximum edge is still pulled in by half a texel. Image 3 of
    // that layout is inset on all four sides.
    struct Case
    {
        int layout;
        uint32_t image;
        float minX, minY, maxX, maxY;
    } cases[] = {
        {1, 0, 0.0f, 0.0f, 1.0f - hx, 0.5f - hy},  {1, 1, 0.0f, 0.5f, 0.5f - hx, 0.75f - hy},
        {1, 2, 0.0f, 0.75f, 0.5f - hx, 1.0f - hy}, {1, 3, 0.5f + hx, 0.5f + hy, 0.75f - hx, 0.625f - hy},
        {2, 0, hx, hy, 1.0f - hx, 1.0f - hy},      {0, 4, 0.5f + hx, 0.75f + hy, 1.0f - hx, 1.0f - hy},
    };
    for (const Case& c : cases)
    {
        // The layout changes without another AwakeFromLoad, so GetImageRect has to follow the
        // field as it stands at the call.
        flare->m_TextureLayout = c.layout;
        Vector2f min, max;
        flare->GetImageRect(c.image, min, max);
        EXPECT_FLOAT_EQ(c.minX, min.x) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(c.minY, min.y) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(c.maxX, max.x) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(c.maxY, max.y) << c.layout << "/" << c.image;
    }
}

TEST_F(FlareFixture, AFlareDrawsOneQuadPerElementAlongTheLineThroughTheViewCentre)
{
    fxtest::EffectsDevice device;
    fxtest::UseRealClass<Flare>();
    camtest::Held<Flare> flare = camtest::ProduceHeld<Flare>();
    flare->Reset();
    flare->m_UseFog = false;
    flare->m_TextureLayout = 2;
    FlareElement element;
    element.m_Size = 10.0f;
    element.m_Zoom = false;
    element.m_UseLightColor = false;
    element.m_Color = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    flare->m_Elements.assign(3, element);
    flare->m_Elements[1].m_Position = 1.0f;
    flare->m_Elements[2].m_Position = 2.0f;
    flare->m_Elements[2].m_Rotate = true;
    flare->AwakeFromLoad(kDefaultAwakeFromLoad);

    // At the centre of the view: rotation as if along (1, 0).
    flare->Render(Vector3f(0.0f, 0.0f, -10.0f), 1.0f, ColorRGBAf(1, 1, 1, 1), ChannelAssigns());
    ASSERT_EQ(1u, device.VBO().draws.size());
    const fxtest::RecordingVBO::Draw& centred = device.VBO().draws[0];
    EXPECT_EQ(kPrimitiveQuads, centred.topology);
    ASSERT_EQ(12u, fxtest::VertexCount(centred));
    // The depth is negative, so s is 10 x -10 x 0.01 = -1, and the rotated quad's first corner
    // lies at x = 1.4, y = 0. Vertex 8 is the first of the third quad, the one element with
    // rotation on.
    const float s = 10.0f * -10.0f * 0.01f;
    const fxtest::Vertex rotated = fxtest::VertexAt(centred, 8);
    EXPECT_FLOAT_EQ(-1.4f * s, rotated.x);
    EXPECT_FLOAT_EQ(0.0f, rotated.y);
    // Brightness 1 without the light colour: the element's colour through the gamma curve of 1.
    const fxtest::Vertex first = fxtest::VertexAt(centred, 0);
    EXPECT_EQ(255, first.color[0]);
    EXPECT_EQ(128, first.color[1]);
    EXPECT_EQ(0, first.color[2]);

    // Off centre: position 0 on the source, 1 on the view axis, 2 mirrored.
    flare->Render(Vector3f(4.0f, 2.0f, -10.0f), 1.0f, ColorRGBAf(1, 1, 1, 1), ChannelAssigns());
    // The second render may have reallocated the list of draws, so the earlier reference to its
    // first entry must not be read from here on.
    const fxtest::RecordingVBO::Draw& off = device.VBO().draws[1];
    // Corners 0 and 2 of a quad lie opposite each other, so their average is its centre whatever
    // the quad's size.
    auto centreX = [&](size_t quad)
    { return (fxtest::VertexAt(off, quad * 4).x + fxtest::VertexAt(off, quad * 4 + 2).x) * 0.5f; };
    // The centre is the source's x times (1 - position): 4 x 1 = 4, 4 x 0 = 0 and 4 x -1 = -4.
    EXPECT_FLOAT_EQ(4.0f, centreX(0));
    EXPECT_FLOAT_EQ(0.0f, centreX(1));
    EXPECT_FLOAT_EQ(-4.0f, centreX(2));

    device.VBO().refuse = true;
    flare->Render(Vector3f(4.0f, 2.0f, -10.0f), 1.0f, ColorRGBAf(1, 1, 1, 1), ChannelAssigns());
    EXPECT_EQ(2u, device.VBO().draws.size()) << "no chunk: nothing drawn";
}

TEST_F(FlareFixture, ComponentsRegisterTheirFlareAndTheirCamera)
{
    Zelva::GameObject* owner = nullptr;
    LensFlare* lensFlare = fxtest::NewComponentOnObject<LensFlare>(owner);
    EXPECT_EQ(6u, lensFlare->GetIgnoreLayers());
    EXPECT_EQ(3.0f, lensFlare->GetFadeSpeed());
    EXPECT_EQ(1.0f, lensFlare->GetBrightness());
    const int slot = lensFlare->GetHandle();
    // A flare's slots start at 0, so -1 marks a component without one; halos use 0 for that.
    ASSERT_NE(-1, slot);
    const FlareEntry* entry = GetFlareManager().FindFlare(slot);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(6u, entry->ignoreLayers);
    EXPECT_EQ(0, entry->flareInstanceID);
    lensFlare->SetBrightness(0.25f);
    EXPECT_EQ(0.25f, GetFlareManager().FindFlare(slot)->brightness);
    owner->QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    lensFlare->SetDirectional(true);
    lensFlare->UpdateFlareData();
    // The entry of a directional flare holds a direction, so the object's place at z 5 does not
    // appear in it.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), GetFlareManager().FindFlare(slot)->position) << "the forward axis";
    lensFlare->SetEnabled(false);
    EXPECT_EQ(-1, lensFlare->GetHandle());
    EXPECT_EQ(nullptr, GetFlareManager().FindFlare(slot));

    // A flare layer registers the camera of its game object.
    fxtest::UseRealClass<FlareLayer>();
    FlareLayer* layer = static_cast<FlareLayer*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(FlareLayer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    layer->Reset();
    // Attached to the view's own object, so the camera that gets registered is the one whose table
    // is looked up next.
    view.owner->AddComponentInternal(layer);
    view.owner->Activate();
    ASSERT_NE(nullptr, GetFlareManager().GetFadeTable(*view.camera));
    layer->SetEnabled(false);
    EXPECT_EQ(nullptr, GetFlareManager().GetFadeTable(*view.camera));
    gotest::DestroyWithComponents(owner);
}

TEST_F(FlareFixture, RenderFlaresDrawsEachVisibleFlareWithItsFadedBrightness)
{
    fxtest::EffectsDevice device;
    fxtest::BuiltinShaders shaders;
    shaders.Add("Hidden/Internal-Flare");
    SixtyHertz time;
    // Made after the flare shader has been added, whereas the fixture's manager was constructed
    // before the shader existed.
    FlareManager drawing;
    ASSERT_NE(nullptr, drawing.GetMaterial()) << "the material comes from the flare shader";
    drawing.AddCamera(*view.camera);

    fxtest::UseRealClass<Flare>();
    fxtest::UseRealClass<Texture2D>();
    camtest::Held<Texture2D> texture = camtest::ProduceHeld<Texture2D>();
    texture->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1, 0);
    camtest::Held<Flare> flare = camtest::ProduceHeld<Flare>();
    flare->Reset();
    flare->m_UseFog = false;
    flare->m_FlareTexture = texture.get();
    flare->AwakeFromLoad(kDefaultAwakeFromLoad);
    camtest::Held<Flare> bare = camtest::ProduceHeld<Flare>();
    bare->Reset();

    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    const int drawn = drawing.AddFlare();
    drawing.UpdateFlare(drawn, flare->GetInstanceID(), Vector3f(0, 0, 10), false, 1.0f, white, 3.0f, 6u);
    const int untextured = drawing.AddFlare();
    drawing.UpdateFlare(untextured, bare->GetInstanceID(), Vector3f(0, 0, 10), false, 1.0f, white, 3.0f, 6u);
    const int missing = drawing.AddFlare();
    drawing.UpdateFlare(missing, 0, Vector3f(0, 0, 10), false, 1.0f, white, 3.0f, 6u);

    // No Update is called before this: rendering performs the fade step itself, which is where the
    // first 0.05 comes from.
    drawing.RenderFlares();
    ASSERT_EQ(1u, device.VBO().draws.size()) << "a flare without a texture or asset is skipped";
    EXPECT_EQ(4u, fxtest::VertexCount(device.VBO().draws[0]));
    // Fade 0.05 after one frame: the zoomed element's half size is 0.5 x depth x 0.01 x 0.05.
    const fxtest::Vertex corner = fxtest::VertexAt(device.VBO().draws[0], 0);
    EXPECT_NEAR(-10.0f, corner.z, 1e-4f);
    // 0.5 x -10 x 0.01 x 0.05 = -0.0025, so the first corner's x is 0.0025. The fade scales the
    // zoomed quad's size.
    EXPECT_NEAR(0.5f * -10.0f * 0.01f * 0.05f, -corner.x, 1e-6f);
    const std::vector<float>& fades = *drawing.GetFadeTable(*view.camera);
    EXPECT_GT(fades[size_t(untextured)], 0.0f) << "skipped for drawing, its fade still follows visibility";
    EXPECT_EQ(2, device.viewChanges) << "identity view for the flares, then the saved view";

    // A camera whose game object has no enabled flare layer draws nothing through the service.
    RenderFlareLayer(*view.camera);
    EXPECT_EQ(1u, device.VBO().draws.size());
}
