/*
 * Lets animation curves drive a renderer's material slots and material properties, and a sprite
 * renderer's sprite. Each handler works in stages: GenerateBinding turns the attribute text into a
 * 32-bit number, BindValue checks the target's class and packs what later calls need into
 * customData, and the bound getters and setters work from that alone, without parsing text again.
 * The handlers hold no state of their own, so one object of each kind serves every curve. They are
 * created when they are registered with the animation interface and deleted by the matching
 * cleanup functions.
 */
#include "Runtime/Meshes/RendererAnimationBinding.h"

#include "Runtime/Foundation/Interfaces/IEnlighten.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <cstring>
#include <string>

namespace
{
const int kSlotBindingValueType = 21;
const int kSpriteBindingValueType = 213;
const int kPropertyBindingValueType = 100002;
const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
const char kMaterialPropertyPrefix[] = "material.";
// Layout of a packed property: bits 0 to 27 hold the name, bits 28 and 29 the component, bits 30
// and 31 the kind. In a generic binding the name part is a hash; in a bound curve's customData it
// is the property index.
const uint32_t kPropertyNameBits = 0x0FFFFFFFu;
const uint32_t kPropertyKindAndComponentBits = 0xF0000000u;

bool BindingAttributeStartsWith(const char* text, const char* prefix, size_t prefixLength)
{
    // prefixLength leaves out the terminating zero, so longer text can match. Text shorter than
    // the prefix differs at its own terminator and is refused.
    return text != nullptr && std::strncmp(text, prefix, prefixLength) == 0;
}

// The decimal number at text: false without a digit or past 32 bits.
bool ParseMaterialSlotIndex(const char* text, uint32_t& out)
{
    // Wider than the result so that the range test can see an overflow: 4294967295 is accepted,
    // 4294967296 is not. The test runs after every digit, so the 64-bit value cannot overflow
    // either.
    uint64_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + uint64_t(*p - '0');
        if (value > 0xFFFFFFFFull)
            return false;
    }
    // No digit was consumed. Parsing stops at the first other character, so "12]" gives 12, and
    // out is written only on success.
    if (p == text)
        return false;
    out = uint32_t(value);
    return true;
}

// Stores addresses, not copies, so the target and the handler must both outlive the bound curve.
void BindCurveTo(Object& target, const IAnimationBinding& binding, int customType, AnimationBoundCurve& bound)
{
    bound.target = &target;
    bound.binding = &binding;
    bound.customType = customType;
}

// Binds a reference curve to one material slot; attribute and customData are both the plain slot
// index.
class MaterialSlotBinding : public IAnimationBinding
{
public:
    bool RecognizesAttribute(const char* attribute) const override
    {
        return BindingAttributeStartsWith(attribute, kMaterialSlotPrefix, sizeof(kMaterialSlotPrefix) - 1);
    }
    // The unbound float accessors are stubs, because values of this binding are references and go
    // through the bound functions below.
    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    int GetValueType() const override { return kSlotBindingValueType; }

    bool GenerateBinding(const char* attribute, bool referenceCurve, GenericBinding& out) const override
    {
        // The closing bracket is only required to exist. "m_Materials.Array.data[2]" passes and
        // gives attribute 2.
        if (!referenceCurve || !RecognizesAttribute(attribute) || std::strchr(attribute, ']') == nullptr)
            return false;
        uint32_t index = 0;
        // The search for '[' cannot fail here, since the recognised prefix ends with one.
        if (!ParseMaterialSlotIndex(std::strchr(attribute, '[') + 1, index))
            return false;
        out.attribute = index;
        return true;
    }
    int BindValue(Object& target, const GenericBinding& binding, AnimationBoundCurve& bound) const override
    {
        // This class check is what entitles the bound functions to use a static_cast on the
        // target; -1 reports a refusal.
        if (dynamic_zelva_object_cast<Renderer>(&target) == nullptr)
            return -1;
        BindCurveTo(target, *this, kMaterialSlotBindingType, bound);
        bound.customData = binding.attribute;
        return kSlotBindingValueType;
    }
    // Slots at or past the material count are left alone and read as no material.
    void SetBoundReferenceValue(const AnimationBoundCurve& bound, int32_t instanceID) const override
    {
        Renderer& renderer = *static_cast<Renderer*>(bound.target);
        // Checked on every write and not once in BindValue, because the material count can change
        // while the curve stays bound.
        if (bound.customData < uint32_t(renderer.GetMaterialCount()))
            renderer.SetMaterial(PPtr<Material>::FromInstanceID(instanceID), int(bound.customData));
    }
    int32_t GetBoundReferenceValue(const AnimationBoundCurve& bound) const override
    {
        const Renderer& renderer = *static_cast<Renderer*>(bound.target);
        if (bound.customData >= uint32_t(renderer.GetMaterialCount()))
            return 0;
        return renderer.GetMaterial(int(bound.customData)).GetInstanceID();
    }
};

// Binds a float curve to a material property or to one component of it. Writes go into the
// renderer's own property block, so the materials are not modified; reads look in the block first
// and then in the materials.
class MaterialPropertyBinding : public IAnimationBinding
{
public:
    bool RecognizesAttribute(const char* attribute) const override
    {
        return BindingAttributeStartsWith(attribute, kMaterialPropertyPrefix,
                                          sizeof(kMaterialPropertyPrefix) - 1);
    }
    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    int GetValueType() const override { return kPropertyBindingValueType; }

    bool GenerateBinding(const char* attribute, bool referenceCurve, GenericBinding& out) const override
    {
        if (referenceCurve || !RecognizesAttribute(attribute))
            return false;
        const std::string rest(attribute + sizeof(kMaterialPropertyPrefix) - 1);
        const size_t dot = rest.find('.');
        // Without a dot the whole rest names a float property. The local name is not read again;
        // only the hash and the kind go into the binding.
        if (dot == std::string::npos)
        {
            ShaderLab::FastPropertyName name;
            name.Init(rest.c_str());
            out.attribute =
                (CRC32OfString(rest.c_str()) & kPropertyNameBits) | (uint32_t(kBindFloatProperty) << 30);
            return true;
        }
        const std::string propertyName = rest.substr(0, dot);
        ShaderLab::FastPropertyName name;
        name.Init(propertyName.c_str());
        // Exactly one character may follow the first dot. "_Color.r" has its dot at 6 and size 8,
        // so it passes; "_Color." (7) and "_Color.rg" (9) are refused, as is a name with a second
        // dot.
        if (rest.size() != dot + 2)
            return false;
        static const char kColorLetters[] = "rgba";
        static const char kVectorLetters[] = "xyzw";
        const char letter = rest[dot + 1];
        uint32_t kind = 0;
        uint32_t component = 0;
        // strchr also finds the terminating zero, which would give component 4, hence the test of
        // the letter.
        if (const char* c = std::strchr(kColorLetters, letter); letter != '\0' && c != nullptr)
        {
            kind = kBindColorComponent;
            component = uint32_t(c - kColorLetters);
        }
        else if (const char* v = std::strchr(kVectorLetters, letter); letter != '\0' && v != nullptr)
        {
            kind = kBindVectorComponent;
            component = uint32_t(v - kVectorLetters);
        }
        else
            return false;
        out.attribute =
            (CRC32OfString(propertyName.c_str()) & kPropertyNameBits) | (kind << 30) | (component << 28);
        return true;
    }
    int BindValue(Object& target, const GenericBinding& binding, AnimationBoundCurve& bound) const override
    {
        if (dynamic_zelva_object_cast<Renderer>(&target) == nullptr)
            return -1;
        ShaderLab::FastPropertyName property;
        property.InitByNameHash(binding.attribute & kPropertyNameBits);
        BindCurveTo(target, *this, kMaterialPropertyBindingType, bound);
        // The name hash is exchanged for the property's index, so later reads and writes need no
        // lookup by hash. Kind and component are carried over in the same bits.
        bound.customData = (binding.attribute & kPropertyKindAndComponentBits) |
                           (uint32_t(property.index) & kPropertyNameBits);
        return kPropertyBindingValueType;
    }

    void SetBoundFloatValue(const AnimationBoundCurve& bound, float value) const override
    {
        Renderer& renderer = *static_cast<Renderer*>(bound.target);
        // The first animated write creates the block if the renderer has none.
        MaterialPropertyBlock& block = renderer.GetPropertyBlockRememberToUpdateHash();
        const ShaderLab::FastPropertyName name = NameOf(bound);
        const uint32_t component = ComponentOf(bound);
        switch (KindOf(bound))
        {
        case kBindFloatProperty:
            block.ReplacePropertyFloat(name, value);
            break;
        case kBindVectorComponent:
            block.ReplacePartialFloatProperty(name, value, 4, uint8_t(component));
            break;
        case kBindColorComponent:
            block.ReplacePartialFloatColorProperty(name, value, 4, uint8_t(component));
            break;
        default:
            break;
        }
        // Editing the block through this reference leaves its hash stale, so it is recomputed
        // after each write.
        block.ComputeHash();

        // Real-time GI takes a renderer's emission as a whole colour: the blue write (the last
        // of r, g, b) hands it over, for renderers that have a dynamic lightmap.
        static const ShaderLab::FastPropertyName kEmissionColor("_EmissionColor");
        const uint16_t dynamicIndex = renderer.GetLightmapIndex(kDynamicLightmap);
        // Masking off the lowest bit makes both 0xFFFE and 0xFFFF count as having no dynamic
        // lightmap, while 0xFFFD passes as an index. Component 2 is blue, or z for a vector
        // binding; a float binding has component 0 and never gets past this test.
        if (component != 2 || name != kEmissionColor || (dynamicIndex & 0xFFFEu) == 0xFFFEu)
            return;
        ColorRGBAf colour;
        if (!block.GetColor(name, colour))
            return;
        if (IEnlighten* gi = GetIEnlighten())
            gi->SetEmissive(renderer.GetInstanceID(), colour);
    }

    float GetBoundFloatValue(const AnimationBoundCurve& bound) const override
    {
        Renderer& renderer = *static_cast<Renderer*>(bound.target);
        const ShaderLab::FastPropertyName name = NameOf(bound);
        const uint32_t kind = KindOf(bound);
        const int component = int(ComponentOf(bound));
        // Uses the existing block only, so reading a value does not create one. A property the
        // block lacks falls through to the materials.
        if (const MaterialPropertyBlock* block = renderer.GetCustomProperties())
        {
            ColorRGBAf colour;
            if (kind == kBindFloatProperty)
            {
                if (const float* v = block->FindFloat(name))
                    return *v;
            }
            else if (kind == kBindVectorComponent)
            {
                if (const float* v = block->FindVector(name))
                    return v[component];
            }
            else if (kind == kBindColorComponent && block->GetColor(name, colour))
                return colour[component];
        }
        // The first material in slot order that has the property answers; empty slots and
        // materials without it are skipped. If none has it, the result is 0.
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        {
            Zelva::Material* material =
                PPtr<Zelva::Material>::FromInstanceID(renderer.GetMaterial(i).GetInstanceID());
            if (material == nullptr || !material->HasProperty(name))
                continue;
            if (kind == kBindFloatProperty)
                return material->GetFloat(name);
            return material->GetColor(name)[component];
        }
        return 0.0f;
    }

private:
    // Undoes the packing done in BindValue by setting the index directly.
    static ShaderLab::FastPropertyName NameOf(const AnimationBoundCurve& bound)
    {
        ShaderLab::FastPropertyName name;
        name.index = int32_t(bound.customData & kPropertyNameBits);
        return name;
    }
    // For customData 0xA0000005 the kind is 2, the component is 2 and the property index is 5.
    static uint32_t KindOf(const AnimationBoundCurve& bound) { return bound.customData >> 30; }
    static uint32_t ComponentOf(const AnimationBoundCurve& bound) { return (bound.customData >> 28) & 3u; }
};

// Binds a reference curve to the sprite of a sprite renderer. There is a single property to
// address, so attribute and customData carry no information and are set to 0.
class SpriteBinding : public IAnimationBinding
{
public:
    bool RecognizesAttribute(const char* attribute) const override
    {
        // Compares the whole text, so anything after the name makes it a different attribute.
        return attribute != nullptr && std::strcmp(attribute, "m_Sprite") == 0;
    }
    float GetFloatValue(Object&) const override { return 0.0f; }
    void SetFloatValue(Object&, float) const override {}
    int GetValueType() const override { return kSpriteBindingValueType; }

    bool GenerateBinding(const char* attribute, bool referenceCurve, GenericBinding& out) const override
    {
        if (!referenceCurve || !RecognizesAttribute(attribute))
            return false;
        out.attribute = 0;
        return true;
    }
    int BindValue(Object& target, const GenericBinding&, AnimationBoundCurve& bound) const override
    {
        // Requires the derived class and not just a Renderer, because the bound functions cast to
        // SpriteRenderer.
        if (dynamic_zelva_object_cast<SpriteRenderer>(&target) == nullptr)
            return -1;
        BindCurveTo(target, *this, kSpriteBindingType, bound);
        bound.customData = 0;
        return kSpriteBindingValueType;
    }
    void SetBoundReferenceValue(const AnimationBoundCurve& bound, int32_t instanceID) const override
    {
        static_cast<SpriteRenderer*>(bound.target)->SetSprite(PPtr<Sprite>::FromInstanceID(instanceID));
    }
    int32_t GetBoundReferenceValue(const AnimationBoundCurve& bound) const override
    {
        return static_cast<SpriteRenderer*>(bound.target)->GetSprite().GetInstanceID();
    }
};

MaterialSlotBinding* s_MaterialSlotBinding = nullptr;
MaterialPropertyBinding* s_MaterialPropertyBinding = nullptr;
SpriteBinding* s_SpriteBinding = nullptr;

template <class T> void CreateAndRegisterBinding(T*& slot, int classID, int type)
{
    IAnimation* animation = GetIAnimation();
    // Without an animation interface nothing is created, and the slot stays null.
    if (animation == nullptr)
        return;
    // Registering again reuses the existing object, so handlers do not pile up.
    if (slot == nullptr)
        slot = new (kMemAnimation, false, 16, __FILE__, __LINE__) T();
    animation->RegisterCustomBindingHandler(classID, type, slot);
}

// Takes the pointer by reference, so the file-level variable itself becomes null and a later
// registration creates a new handler. The label matches the one used for the allocation.
template <class T> void DeleteBinding(T*& slot)
{
    delete_internal(slot, kMemAnimation);
    slot = nullptr;
}
} // namespace

void RegisterRendererAnimationBindings()
{
    // Both handlers are registered for the same class ID; the binding type tells them apart.
    CreateAndRegisterBinding(s_MaterialSlotBinding, Renderer::GetClassIDStatic(), kMaterialSlotBindingType);
    CreateAndRegisterBinding(s_MaterialPropertyBinding, Renderer::GetClassIDStatic(),
                             kMaterialPropertyBindingType);
}

void CleanupRendererAnimationBindings()
{
    DeleteBinding(s_MaterialSlotBinding);
    DeleteBinding(s_MaterialPropertyBinding);
}

void RegisterSpriteRendererAnimationBinding()
{
    // Kept apart from the two above because it belongs to the sprite renderer's class ID and has
    // its own cleanup function.
    CreateAndRegisterBinding(s_SpriteBinding, SpriteRenderer::GetClassIDStatic(), kSpriteBindingType);
}

void CleanupSpriteRendererAnimationBinding()
{
    DeleteBinding(s_SpriteBinding);
}
