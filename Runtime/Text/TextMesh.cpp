/*
 * Builds the 3D text mesh and connects it to the renderer. The setters store a changed value and
 * call ApplyToMesh, which looks up a laid-out mesh, scales and places it with one matrix, and
 * copies the result into the component's own mesh. SetupMeshRenderer is the second path, taken on
 * load and when a component is added: it hands over the mesh and fills an empty material slot.
 * Both get the mesh from GetMesh, which creates it on first use and remembers its instance ID.
 */
#include "Runtime/Text/TextMesh.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshCache.h"

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

namespace
{
// The cast holds because InitializeClass registers this handler under TextMesh's own class ID.
void TextMeshDidAddComponentHandler(void* receiver, int, MessageData&)
{
    static_cast<TextMesh*>(receiver)->SetupMeshRenderer();
}

void RegisterTextMeshClassOnly()
{
    TextMesh::RegisterClass();
}

// Returns null when the object has no MeshRenderer, so callers must check.
MeshRenderer* FindRenderer(const Zelva::GameObject& gameObject)
{
    return static_cast<MeshRenderer*>(
        gameObject.QueryComponentImplementation(MeshRenderer::GetClassIDStatic()));
}

} // namespace

void RegisterTextMeshClass()
{
    RegisterInitializeClassCallback(TextMesh::GetClassIDStatic(), &RegisterTextMeshClassOnly,
                                    &TextMesh::InitializeClass, nullptr, nullptr);
}

void TextMesh::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(TextMesh::GetClassIDStatic(), kDidAddComponent,
                                              &TextMeshDidAddComponentHandler, 0);
}

TextMesh::TextMesh(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}

TextMesh::~TextMesh() = default;

// Restores spacing, placement and character size; text, font, font size, style, rich text and
// colour keep their values. No mesh is rebuilt here.
void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_TabSize = 4.0f;
}

void TextMesh::MainThreadCleanup()
{
    // The lookup by ID gives null for a mesh already destroyed elsewhere, so it is not destroyed
    // twice. This runs before the base class cleans up.
    if (Mesh* mesh = m_MeshID != 0 ? dynamic_zelva_object_cast<Mesh>(Object::IDToPointer(m_MeshID)) : nullptr)
        Object::DestroySingleObject(mesh);
    m_MeshID = 0;
    Super::MainThreadCleanup();
}

void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading writes the fields directly, past the setters, so the mesh has to be built here.
    // Without an active game object that is left out.
    if (GetGameObjectPtr() != nullptr && IsActive())
    {
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return GetBuiltinFont();
}

// Finds the mesh by ID, or makes a new one if there is none or it has been destroyed. Null comes
// back when the object cannot be produced.
Mesh* TextMesh::GetMesh()
{
    Mesh* mesh = m_MeshID != 0 ? dynamic_zelva_object_cast<Mesh>(Object::IDToPointer(m_MeshID)) : nullptr;
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(
            Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (mesh == nullptr)
            return nullptr;
        // A freshly produced object is reset and woken before use; its ID is stored once that is
        // done.
        SmartResetObject(*mesh);
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh->SetHideFlags(61);
        m_MeshID = mesh->GetInstanceID();
    }
    return mesh;
}

void TextMesh::ApplyToMesh()
{
    Font* font = GetFont();
    // Pixel scale, character size and z offset are not part of this request. Changing them needs
    // the same layout again with a different matrix.
    CachedTextMesh* entry =
        GetCachedTextMesh(UTF8ToWideString(m_Text.c_str()), font, m_Anchor, m_Alignment, 0.0f, m_TabSize,
                          m_LineSpacing, m_RichText, false, m_Color, 1.0f, m_FontSize, m_FontStyle);
    // Without an entry, a mesh or a font the component keeps the mesh contents it had, and the
    // rebuild is not counted.
    if (entry == nullptr || entry->GetMesh() == nullptr || font == nullptr)
        return;
    ++m_RebuildCount;
    const float w = entry->GetTextRect().width;
    const float h = entry->GetTextRect().height;
    Vector2f offset = entry->GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    // Centred lines run from -w/2 to w/2 and right-aligned ones from -w to 0. Adding w/2 or w
    // brings the left edge back to 0 before scaling: a centred text 20 wide moves by 10.
    if (m_Alignment == 1)
        offset.x += w / 2.0f;
    else if (m_Alignment == 2)
        offset.x += w;
    // World units per font pixel: at a pixel scale of 0.5 and character size 1, a text 20 pixels
    // wide becomes 10 units.
    const float s = font->m_PixelScale * m_CharacterSize;
    Matrix4x4f matrix;
    // The x and y offsets are in font pixels and are multiplied by s here; m_OffsetZ is already in
    // world units. The negative y scale below turns the layout's downward y upwards.
    matrix.SetTranslate(Vector3f(s * offset.x, s * offset.y, m_OffsetZ));
    matrix.Scale(Vector3f(s, -s, s));
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    // Copies into the component's own mesh, so the cached one stays unchanged for other texts that
    // use the same layout.
    mesh->CopyTransformed(*entry->GetMesh(), matrix);
    AABB bounds;
    TransformAABB(entry->GetMesh()->GetLocalAABB(), matrix, bounds);
    mesh->SetLocalAABB(bounds);
    // A component without a game object still gets its mesh, just no renderer.
    if (GetGameObjectPtr() != nullptr)
        if (MeshRenderer* renderer = FindRenderer(GetGameObject()))
            renderer->SetSharedMesh(PPtr<Mesh>(mesh));
}

void TextMesh::SetupMeshRenderer()
{
    if (GetGameObjectPtr() == nullptr || !IsActive())
        return;
    MeshRenderer* renderer = FindRenderer(GetGameObject());
    if (renderer == nullptr)
        return;
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    // Fills slot 0 when it exists and is empty, so a material chosen by the user is kept. The
    // reference passes through its instance ID because the two material pointer types differ.
    if (renderer->GetMaterialCount() > 0 && renderer->GetMaterial(0).IsNull())
        if (Font* font = GetFont())
            renderer->SetMaterial(PPtr<::Material>::FromInstanceID(font->m_DefaultMaterial.GetInstanceID()),
                                  0);
}

// Each setter stores a value only when it differs, then rebuilds.
#define ZELVA_TEXT_MESH_SETTER(Name, Type, field)                                                            \
    void TextMesh::Set##Name(Type value)                                                                     \
    {                                                                                                        \
        if (field == value)                                                                                  \
            return;                                                                                          \
        field = value;                                                                                       \
        ApplyToMesh();                                                                                       \
    }
// Float values are compared exactly, so the smallest difference causes a rebuild.
ZELVA_TEXT_MESH_SETTER(Text, const std::string&, m_Text)
ZELVA_TEXT_MESH_SETTER(FontSize, int, m_FontSize)
ZELVA_TEXT_MESH_SETTER(FontStyle, int, m_FontStyle)
ZELVA_TEXT_MESH_SETTER(OffsetZ, float, m_OffsetZ)
ZELVA_TEXT_MESH_SETTER(CharacterSize, float, m_CharacterSize)
ZELVA_TEXT_MESH_SETTER(LineSpacing, float, m_LineSpacing)
ZELVA_TEXT_MESH_SETTER(TabSize, float, m_TabSize)
ZELVA_TEXT_MESH_SETTER(RichText, bool, m_RichText)
ZELVA_TEXT_MESH_SETTER(Color, ColorRGBA32, m_Color)
#undef ZELVA_TEXT_MESH_SETTER

void TextMesh::SetFont(PPtr<Font> font)
{
    // Compares instance IDs, so the same font set again does nothing, even if its contents have
    // changed.
    if (m_Font.GetInstanceID() == font.GetInstanceID())
        return;
    m_Font = font;
    ApplyToMesh();
}

void TextMesh::SetAlignment(int alignment)
{
    if (m_Alignment == alignment)
        return;
    // The comparison above uses the full int, while the field holds 16 bits.
    m_Alignment = static_cast<int16_t>(alignment);
    ApplyToMesh();
}

void TextMesh::SetAnchor(int anchor)
{
    if (m_Anchor == anchor)
        return;
    m_Anchor = static_cast<int16_t>(anchor);
    ApplyToMesh();
}
