// The renderers' custom animation bindings: attribute texts turned into bindings, material
// slots and sprites set and read through bound curves, material properties written into the
// renderer's block and read from it or from the materials, and the emission hand-over to
// real-time GI.

#include "Runtime/Foundation/Interfaces/IEnlighten.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/RendererAnimationBinding.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/Tests/SpriteTestSupport.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace
{
// Stands in for the animation module. Each registered binding is kept under its (class ID, binding
// kind) pair, so a test can fetch it and call it directly. Registering the same pair again
// replaces the stored pointer, and the recorder does not own what it points to.
class BindingRecorder : public IAnimation
{
public:
    void RegisterCustomBindingHandler(int classID, int bindingKind, IAnimationBinding* binding) override
    {
        bindings[{classID, bindingKind}] = binding;
    }
    std::map<std::pair<int, int>, IAnimationBinding*> bindings;
};

// Stands in for the GI module. Only SetEmissive leaves a trace: the renderer's instance ID and the
// colour, in call order. The other entry points do nothing.
class EmissionRecorder : public IEnlighten
{
public:
    bool SetEmissive(int32_t rendererInstanceID, const ColorRGBAf& colour) override
    {
        calls.push_back({rendererInstanceID, colour});
        return true;
    }
    bool UpdateMaterialsForRenderer(int32_t) override { return false; }
    void LoadGIData(const std::string&) override {}
    void LoadGIDataForScene(int) override {}
    void UpdateAllMaterials() override {}
    std::vector<std::pair<int32_t, ColorRGBAf>> calls;
};

// Fixture that installs both recorders and then runs the real registration functions, so the tests
// work on the bindings those functions hand over. The recorders must be in place before the
// registration calls, because Binding() looks in the map that those calls fill.
class RendererAnimationBindingTest : public ::testing::Test
{
protected:
    RendererAnimationBindingTest()
    {
        spritetest::EnsureSpriteClasses();
        spritetest::UseRealFactory<MeshRenderer>();
        spritetest::UseRealFactory<SpriteRenderer>();
        spritetest::UseRealFactory<Zelva::Material>();
        spritetest::UseRealFactory<Shader>();
        InitializeGfxDevice(true);
        InitializeShaderSystem();
        // The previous modules are remembered because the recorders are members of this fixture.
        // Left installed, the global pointers would dangle once the test ends.
        m_PreviousAnimation = GetIAnimation();
        m_PreviousGI = GetIEnlighten();
        SetIAnimation(&animation);
        SetIEnlighten(&gi);
        RegisterRendererAnimationBindings();
        RegisterSpriteRendererAnimationBinding();
    }
    ~RendererAnimationBindingTest() override
    {
        // Newest first: a tinted material is kept after the shader it uses, so it is destroyed
        // before that shader. All objects go while the graphics device still exists.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroySingleObject(*it);
        DestroyGfxDevice();
        CleanupRendererAnimationBindings();
        CleanupSpriteRendererAnimationBinding();
        SetIAnimation(m_PreviousAnimation);
        SetIEnlighten(m_PreviousGI);
    }
    // Fetches a binding that the constructor registered. operator[] yields null for a pair nobody
    // registered, and the expectation then names the class and kind that were asked for.
    const IAnimationBinding& Binding(int classID, int type)
    {
        IAnimationBinding* binding = animation.bindings[{classID, type}];
        EXPECT_NE(binding, nullptr) << classID << "/" << type;
        return *binding;
    }
    // Hands the object to the fixture, which destroys it at the end of the test. A test must not
    // destroy a kept object itself.
    template <class T> T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    MeshRenderer* NewRenderer(int materials)
    {
        MeshRenderer* renderer = Keep(spritetest::NewObjectOf<MeshRenderer>());
        renderer->SetMaterialCount(materials);
        return renderer;
    }
    Zelva::Material* NewMaterial()
    {
        return Keep(NewMaterialObject(kInstantiateOrCreateFromCodeAwakeFromLoad));
    }
    // A material whose shader declares the colour _TintColor and the float _Level.
    Zelva::Material* NewTintedMaterial()
    {
        // The shader is built on first use and shared by the tinted materials of one test. Each
        // test gets a new fixture, so the pointer starts out null again.
        if (m_Shader == nullptr)
        {
            m_Shader = Keep(spritetest::NewObjectOf<Shader>());
            // The declared defaults matter to the tests: a material that never sets _Level reads 2
            // from here.
            EXPECT_TRUE(m_Shader->ReplaceSource(
                "Shader \"Test/Animated\" { Properties { _TintColor (\"Tint\", Color) = (1, 1, 1, 1) "
                "_Level (\"Level\", Float) = 2 } SubShader { Pass { Program \"vp\" { SubProgram \"null \" "
                "{ \"v\" } } Program \"fp\" { SubProgram \"null \" { \"f\" } } } } }"));
        }
        Zelva::Material* material = NewMaterial();
        material->SetShader(m_Shader);
        return material;
    }

    BindingRecorder animation;
    EmissionRecorder gi;

private:
    IAnimation* m_PreviousAnimation = nullptr;
    IEnlighten* m_PreviousGI = nullptr;
    std::vector<Object*> m_Objects;
    Shader* m_Shader = nullptr;
};

TEST_F(RendererAnimationBindingTest, MaterialSlotsBindByIndexAndIgnoreSlotsPastTheCount)
{
    const IAnimationBinding& slots = Binding(25, kMaterialSlotBindingType);
    // A material slot holds an object reference, so the same attribute text that succeeds below is
    // refused when the curve carries floats.
    GenericBinding generic;
    EXPECT_FALSE(slots.GenerateBinding("m_Materials.Array.data[2]", false, generic)) << "float curve";
    // The index must be digits closed by a bracket and must fit in 32 bits. 4294967295 is the
    // largest value that does; one more has to be refused, not wrapped round to slot 0.
    const struct
    {
        const char* attribute;
        bool ok;
        uint32_t index;
    } cases[] = {
        {"m_Materials.Array.data[2]", true, 2},
        {"m_Materials.Array.data[4294967295]", true, 4294967295u},
        {"m_Materials.Array.data[4294967296]", false, 0}, // past 32 bits
        {"m_Materials.Array.data[]", false, 0},
        {"m_Materials.Array.data[x]", false, 0},
        {"m_Materials.Array.data[3", false, 0},
        {"m_Materials.Array.size", false, 0},
        {"m_Sprite", false, 0},
    };
    for (const auto& c : cases)
    {
        GenericBinding out;
        // A preset that no row expects: a call that returned true without storing the index would
        // leave 77 behind and fail.
        out.attribute = 77;
        EXPECT_EQ(slots.GenerateBinding(c.attribute, true, out), c.ok) << c.attribute;
        if (c.ok)
            EXPECT_EQ(out.attribute, c.index) << c.attribute;
    }

    MeshRenderer* renderer = NewRenderer(2);
    Zelva::Material* material = NewMaterial();
    // With two slots, index 1 exists and index 3 does not. Binding succeeds for both, because the
    // range matters only when the value is written or read: the write to slot 3 is dropped and
    // reading it gives 0.
    for (uint32_t index : {1u, 3u})
    {
        GenericBinding binding;
        binding.attribute = index;
        AnimationBoundCurve bound;
        ASSERT_EQ(slots.BindValue(*renderer, binding, bound), 21);
        EXPECT_EQ(bound.customData, index);
        slots.SetBoundReferenceValue(bound, material->GetInstanceID());
        EXPECT_EQ(slots.GetBoundReferenceValue(bound), index == 1 ? material->GetInstanceID() : 0);
        // Asking a reference binding for a float gives 0, even for slot 1, which now holds a
        // material.
        EXPECT_EQ(slots.GetBoundFloatValue(bound), 0.0f);
    }
    EXPECT_EQ(renderer->GetMaterialCount(), 2) << "index 3 adds no slot";
    EXPECT_EQ(renderer->GetMaterial(1).GetInstanceID(), material->GetInstanceID());
    EXPECT_TRUE(renderer->GetMaterial(0).IsNull());
}

TEST_F(RendererAnimationBindingTest, PropertyAttributesCarryKindComponentAndNameHash)
{
    const IAnimationBinding& properties = Binding(25, kMaterialPropertyBindingType);
    // The attribute packs three things into 32 bits. The low 28 hold the CRC32 of the property
    // name, bits 28 and 29 the component, bit 30 marks colour letters (r, g, b, a), and bit 31
    // marks a property without a component. For ".a" that is 1 << 30 | 3 << 28, or 0x70000000
    // above the hash; ".z" gives 0x20000000.
    const uint32_t hash = CRC32OfString("_TintColor") & 0x0FFFFFFFu;
    // The refused rows show the grammar: the "material." prefix must match exactly, and a dot
    // after the name must be followed by exactly one known component letter.
    const struct
    {
        const char* attribute;
        bool ok;
        uint32_t expected;
    } cases[] = {
        {"material._TintColor.a", true, hash | (1u << 30) | (3u << 28)},
        {"material._TintColor.r", true, hash | (1u << 30)},
        {"material._TintColor.z", true, hash | (2u << 28)},
        {"material._TintColor.x", true, hash},
        {"material._TintColor", true, hash | 0x80000000u},
        {"material._TintColor.q", false, 0},
        {"material._TintColor.ab", false, 0},
        {"material._TintColor.", false, 0},
        {"materials._TintColor", false, 0},
        {"m_Materials.Array.data[0]", false, 0},
    };
    for (const auto& c : cases)
    {
        GenericBinding out;
        EXPECT_EQ(properties.GenerateBinding(c.attribute, false, out), c.ok) << c.attribute;
        if (c.ok)
            EXPECT_EQ(out.attribute, c.expected) << c.attribute;
    }
    GenericBinding out;
    EXPECT_FALSE(properties.GenerateBinding("material._TintColor.a", true, out)) << "reference curve";

    // Bound: the kind and component stay, the hash becomes the interned name.
    ASSERT_TRUE(properties.GenerateBinding("material._TintColor.a", false, out));
    AnimationBoundCurve bound;
    EXPECT_EQ(properties.BindValue(*NewRenderer(1), out, bound), 100002);
    // Only the top four bits survive binding. The low 28 now carry the property's name ID instead
    // of the hash, so later reads and writes need no text.
    EXPECT_EQ(bound.customData, (out.attribute & 0xF0000000u) | uint32_t(PropertyNameToID("_TintColor")));
}

TEST_F(RendererAnimationBindingTest, ColourWritesCreateTheBlockAndReadsFallBackToTheFirstMaterialWithIt)
{
    const IAnimationBinding& properties = Binding(25, kMaterialPropertyBindingType);
    const ShaderLab::FastPropertyName tint("_TintColor");
    // Slot 0 has a material without the colour, slot 1 one with 0.25 in red, slot 2 one with 0.9.
    // Reading 0.25 therefore proves that the slots are searched in order and that the first
    // material with the property wins.
    MeshRenderer* renderer = NewRenderer(3);
    Zelva::Material* without = NewMaterial();
    Zelva::Material* with = NewTintedMaterial();
    Zelva::Material* later = NewTintedMaterial();
    with->SetColor(tint, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    later->SetColor(tint, ColorRGBAf(0.9f, 0.9f, 0.9f, 0.9f));
    ASSERT_TRUE(with->HasProperty(tint));
    ASSERT_FALSE(without->HasProperty(tint));
    renderer->SetMaterial(PPtr<Material>::FromInstanceID(without->GetInstanceID()), 0);
    renderer->SetMaterial(PPtr<Material>::FromInstanceID(with->GetInstanceID()), 1);
    renderer->SetMaterial(PPtr<Material>::FromInstanceID(later->GetInstanceID()), 2);

    // Builds the bound curve in the two steps used for animation: text to generic binding, then
    // generic binding to this renderer.
    auto bind = [&](const char* attribute)
    {
        GenericBinding generic;
        EXPECT_TRUE(properties.GenerateBinding(attribute, false, generic)) << attribute;
        AnimationBoundCurve bound;
        EXPECT_EQ(properties.BindValue(*renderer, generic, bound), 100002) << attribute;
        return bound;
    };
    const AnimationBoundCurve red = bind("material._TintColor.r");
    // The letter y selects component 1 just as g would, so this reads the 0.5 stored as green.
    const AnimationBoundCurve green = bind("material._TintColor.y");
    EXPECT_EQ(properties.GetBoundFloatValue(red), 0.25f);
    EXPECT_EQ(properties.GetBoundFloatValue(green), 0.5f) << "a vector component reads the colour too";
    // No material sets _Level, so the shader's default of 2 comes back. For a name that none of
    // the materials has, the result is 0.
    EXPECT_EQ(properties.GetBoundFloatValue(bind("material._Level")), 2.0f);
    EXPECT_EQ(properties.GetBoundFloatValue(bind("material._Unknown")), 0.0f);
    ASSERT_EQ(renderer->GetCustomProperties(), nullptr) << "reading creates no block";

    // The first write creates the renderer's property block. From then on the block's 0.125 hides
    // the 0.25 that the material still supplied a moment ago.
    properties.SetBoundFloatValue(red, 0.125f);
    const MaterialPropertyBlock* block = renderer->GetCustomProperties();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(properties.GetBoundFloatValue(red), 0.125f);
    ColorRGBAf colour;
    ASSERT_TRUE(block->GetColor(tint, colour));
    EXPECT_EQ(colour.r, 0.125f);
    // The write must also refresh the stored hash; a block that now has content may not keep the
    // hash of an empty one.
    EXPECT_NE(renderer->GetCustomPropertiesHash(), MaterialPropertyBlock::s_ZeroHash);

    // A block without the property still leaves the answer to the materials.
    const AnimationBoundCurve level = bind("material._Level");
    EXPECT_EQ(properties.GetBoundFloatValue(level), 2.0f);
    properties.SetBoundFloatValue(level, 3.5f);
    EXPECT_EQ(properties.GetBoundFloatValue(level), 3.5f);
    EXPECT_TRUE(gi.calls.empty()) << "no emission written";
}

// GI is told only when three things hold together: the property is _EmissionColor, the component
// is number 2 (b or z), and the dynamic lightmap index is a real one, which 0xFFFE and 0xFFFF are
// not. Writing red and then blue thus makes one call that carries both.
TEST_F(RendererAnimationBindingTest, OnlyTheBlueOfEmissionOnADynamicLightmapNotifiesGI)
{
    const IAnimationBinding& properties = Binding(25, kMaterialPropertyBindingType);
    const ShaderLab::FastPropertyName emission("_EmissionColor");
    auto bind = [&](Renderer& renderer, const char* attribute)
    {
        GenericBinding generic;
        EXPECT_TRUE(properties.GenerateBinding(attribute, false, generic)) << attribute;
        AnimationBoundCurve bound;
        properties.BindValue(renderer, generic, bound);
        return bound;
    };
    const struct
    {
        int dynamicIndex; // -1: 0xFFFF
        const char* attribute;
        bool notified;
    } cases[] = {
        {0, "material._EmissionColor.b", true},       {3, "material._EmissionColor.z", true},
        {0, "material._EmissionColor.r", false},      {-1, "material._EmissionColor.b", false},
        {0xFFFE, "material._EmissionColor.b", false}, {0, "material._TintColor.b", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        gi.calls.clear();
        MeshRenderer* renderer = NewRenderer(1);
        renderer->SetLightmapIndexIntNoDirty(c.dynamicIndex, kDynamicLightmap);
        // Red is written first so that the block already holds part of the colour. Clearing the
        // calls afterwards leaves only those caused by the row's own write.
        properties.SetBoundFloatValue(bind(*renderer, "material._EmissionColor.r"), 0.5f);
        gi.calls.clear();
        properties.SetBoundFloatValue(bind(*renderer, c.attribute), 0.75f);
        ASSERT_EQ(gi.calls.size(), c.notified ? 1u : 0u) << c.dynamicIndex << " " << c.attribute;
        if (!c.notified)
            continue;
        EXPECT_EQ(gi.calls[0].first, renderer->GetInstanceID());
        ColorRGBAf full;
        ASSERT_TRUE(renderer->GetCustomProperties()->GetColor(emission, full));
        // GI receives the whole colour from the block, not just the component that changed: red is
        // still 0.5 from the earlier write, blue is the new 0.75.
        EXPECT_EQ(gi.calls[0].second, full);
        EXPECT_EQ(full.r, 0.5f);
        EXPECT_EQ(full.b, 0.75f);
    }

    // Without the GI module the write still lands.
    SetIEnlighten(nullptr);
    MeshRenderer* renderer = NewRenderer(1);
    renderer->SetLightmapIndexIntNoDirty(0, kDynamicLightmap);
    properties.SetBoundFloatValue(bind(*renderer, "material._EmissionColor.b"), 1.0f);
    ColorRGBAf colour;
    ASSERT_TRUE(renderer->GetCustomProperties()->GetColor(emission, colour));
    EXPECT_EQ(colour.b, 1.0f);
    SetIEnlighten(&gi);
}

TEST_F(RendererAnimationBindingTest, TheSpriteBindingTakesOnlyAReferenceCurveOnMSprite)
{
    const IAnimationBinding& sprites = Binding(212, kSpriteBindingType);
    GenericBinding generic;
    EXPECT_FALSE(sprites.GenerateBinding("m_Sprite", false, generic));
    // The extra character shows that the whole attribute name is compared, not just its beginning.
    EXPECT_FALSE(sprites.GenerateBinding("m_Sprite2", true, generic));
    EXPECT_FALSE(sprites.GenerateBinding("m_Color", true, generic));
    // A nonzero preset, so that the 0 expected below can only come from the call.
    generic.attribute = 9;
    ASSERT_TRUE(sprites.GenerateBinding("m_Sprite", true, generic));
    EXPECT_EQ(generic.attribute, 0u);

    SpriteRenderer* renderer = Keep(spritetest::NewObjectOf<SpriteRenderer>());
    Sprite* sprite = Keep(spritetest::NewObjectOf<Sprite>());
    AnimationBoundCurve bound;
    ASSERT_EQ(sprites.BindValue(*renderer, generic, bound), 213);
    EXPECT_EQ(bound.customData, 0u);
    // A renderer without a sprite reads as instance ID 0.
    EXPECT_EQ(sprites.GetBoundReferenceValue(bound), 0);
    sprites.SetBoundReferenceValue(bound, sprite->GetInstanceID());
    EXPECT_EQ(renderer->GetSprite().GetInstanceID(), sprite->GetInstanceID());
    EXPECT_EQ(sprites.GetBoundReferenceValue(bound), sprite->GetInstanceID());

    // A target of another class is not bound.
    AnimationBoundCurve other;
    // The binding checks the target's class. A mesh renderer gives -1, and the curve passed in is
    // not to be used then.
    EXPECT_EQ(sprites.BindValue(*NewRenderer(1), generic, other), -1);
}
} // namespace
