/*
 * Draws a debug overlay for global illumination: the bounds of one selected renderer, a framed
 * snapshot texture of its system, and the renderer's UVs as a wireframe on top. Start-up callbacks
 * create and destroy the single shared state, and the camera entry point does nothing while it is
 * absent. Each Render may first step the selection in cycle mode, then refreshes the texture if
 * its hash has changed, and then draws. Stepping only records an index, an instance ID and a
 * system hash, so the texture follows at the next Render. The overlay needs its texture view drawn
 * first, because the UVs reuse the matrices and viewport it leaves on the device.
 */
#include "Runtime/LightingEffects/GIDebugVisualisation.h"

#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Interfaces/IEnlighten.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/LightingEffects/GIMetaDraw.h"
#include "Runtime/Lighting/GISceneMapping.h"
#include "Runtime/Lighting/GISnapshots.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <algorithm>
#include <new>

namespace
{
const int kGIDebugHideFlags = 61;
const int kMeshRendererClassID = 23;
const ColorRGBAf kGIDebugBoundsColor(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
const ColorRGBAf kGIDebugBorderColor(1.0f, 1.0f, 1.0f, 1.0f);

GIDebugVisualisation* s_State = nullptr;
GIDebugClock s_Clock = nullptr;

// A clock that was set replaces the time since start-up; setting it to null brings the normal time
// back.
double Now()
{
    return s_Clock != nullptr ? s_Clock() : GetTimeSinceStartup();
}

// A debug material made once from the named shader; looked for again while it is missing.
class GIDebugMaterial
{
public:
    // Only the pointer to the name is kept, so the string must outlive this object; the callers
    // below pass literals.
    explicit GIDebugMaterial(const char* shaderName) : m_ShaderName(shaderName) {}
    // Returns null while the script mapper or the shader is missing, so callers must check the
    // result. Once a material exists, later calls return it without a lookup.
    Zelva::Material* Get()
    {
        if (m_Material != nullptr)
            return m_Material;
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader(m_ShaderName) : nullptr;
        if (shader != nullptr)
            m_Material = Zelva::Material::CreateMaterial(shader, kGIDebugHideFlags);
        return m_Material;
    }

private:
    const char* m_ShaderName;
    Zelva::Material* m_Material = nullptr;
};

GIDebugMaterial& TextureMaterial()
{
    static GIDebugMaterial material("Hidden/GIDebug/TextureUV");
    return material;
}
GIDebugMaterial& ColorMaterial()
{
    static GIDebugMaterial material("Unlit/Color");
    return material;
}
GIDebugMaterial& UVMaterial()
{
    static GIDebugMaterial material("Hidden/GIDebug/UV1sAsPositions");
    return material;
}

// Pass 0 of sub-shader 0 with the global property sheet; the draw's channel assignments.
const ChannelAssigns* ApplyDebugMaterial(Zelva::Material& material)
{
    // The pass reads the material's values here, so colours, floats and textures must be set
    // before this call. The result can be null, in which case nothing may be drawn.
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    return material.SetPassSlow(0, context, GetGlobalPassKeywords(), 0, false);
}

const ShaderLab::FastPropertyName& ColorName()
{
    static const ShaderLab::FastPropertyName name("_Color");
    return name;
}

void DrawUnitQuad(GfxDevice& device, const ChannelAssigns* channels)
{
    if (channels == nullptr)
        return;
    // The same numbers serve as position and texture coordinate, so the quad fills whatever
    // viewport is set when the projection covers 0 to 1.
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const float* corner : kCorners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

bool ObjectDerivesFrom(Object& object, int classID)
{
    return Object::IsDerivedFromClassID(object.GetClassID(), classID);
}

// The renderer's scale and offset taken out of its rectangle in the system.
class RendererDynamicLightmapST : public IGIDynamicLightmapSTOwner
{
public:
    explicit RendererDynamicLightmapST(const MeshRenderer& renderer) : m_Renderer(renderer) {}
    bool IsValidForDynamicLightmapST() const override
    {
        // The mask drops the lowest bit, so the two top indices 0xFFFE and 0xFFFF both count as
        // having no dynamic lightmap, while 0xFFFD becomes 0xFFFC and is valid.
        return (m_Renderer.GetLightmapIndex(kDynamicLightmap) & 0xFFFEu) != 0xFFFEu;
    }
    Vector2f GetDynamicLightmapScale() const override
    {
        // The scale is in x and y of the vector; the offset below is in z and w.
        const Vector4f& st = m_Renderer.GetLightmapST(kDynamicLightmap);
        return Vector2f(st.x, st.y);
    }
    Vector2f GetDynamicLightmapOffset() const override
    {
        const Vector4f& st = m_Renderer.GetLightmapST(kDynamicLightmap);
        return Vector2f(st.z, st.w);
    }

private:
    // A reference, so an instance must not outlive its renderer; the one use below is a local
    // variable.
    const MeshRenderer& m_Renderer;
};

void InitializeGIDebugVisualisationCallback(void*)
{
    CreateGIDebugVisualisation();
}

void CleanupGIDebugVisualisationCallback(void*)
{
    DestroyGIDebugVisualisation();
}

// The constructor of the static object registers the pair during static initialisation, before any
// start-up callback can be run from main.
struct GIDebugVisualisationHooks
{
    GIDebugVisualisationHooks()
    {
        StartupCallbackRegistry::Register(&InitializeGIDebugVisualisationCallback,
                                          &CleanupGIDebugVisualisationCallback, 0);
    }
} s_GIDebugVisualisationHooks;
} // namespace

bool HasGIDebugVisualisation()
{
    return s_State != nullptr;
}

// Dereferences without a check, so callers ask HasGIDebugVisualisation first.
GIDebugVisualisation& GetGIDebugVisualisation()
{
    return *s_State;
}

void CreateGIDebugVisualisation()
{
    // A second call keeps the existing state and its selection.
    if (s_State == nullptr)
        s_State = new (kMemGI, false, 16, __FILE__, __LINE__) GIDebugVisualisation();
}

void DestroyGIDebugVisualisation()
{
    delete_internal(s_State, kMemGI);
    // The null pointer makes HasGIDebugVisualisation report false and lets a later create build a
    // new state.
    s_State = nullptr;
}

void SetGIDebugVisualisationClock(GIDebugClock clock)
{
    s_Clock = clock;
}

void RenderGIDebugVisualisationForCamera()
{
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().Render();
}

// The snapshot texture belongs to this object and has to go with it.
GIDebugVisualisation::~GIDebugVisualisation()
{
    ResetTexture();
}

// Builds a fresh list from the scene mapping on every call, in mapping order. Without lightmap
// settings the list is empty, and the stepping methods then leave the selection as it is.
GIDebugRendererList CollectGIDebugRenderers()
{
    GIDebugRendererList list;
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return list;
    const GISceneMapping& mapping = settings->GetGISceneMapping();
    list.reserve(mapping.renderers.size());
    for (size_t i = 0; i < mapping.renderers.size(); ++i)
    {
        const GIRendererInformation& entry = mapping.renderers[i];
        const int32_t id = entry.renderer.GetInstanceID();
        int first = 0;
        int nx = 0;
        int ny = 0;
        // A terrain split into chunks can own several entries with the same ID. Only the entry
        // that its first chunk's system refers to is listed: if that system names entry 9, entry
        // 10 of the same terrain is skipped, so stepping meets the terrain once.
        if (FindTerrainByInstanceID(id) != nullptr && mapping.GetTerrainChunksInfo(id, first, nx, ny) &&
            size_t(first) < mapping.systems.size() && i != mapping.systems[size_t(first)].rendererIndex)
            continue;
        GIDebugRendererItem item;
        // An entry whose object cannot be found still gets an item, with a null object, so
        // positions in the list do not depend on which objects are loaded.
        item.object = id != 0 ? static_cast<Object*>(PPtr<Object>::FromInstanceID(id)) : nullptr;
        // A negative or too large system ID leaves the item's hash at its default.
        if (entry.systemId >= 0 && size_t(entry.systemId) < mapping.systems.size())
            item.systemHash = mapping.systems[size_t(entry.systemId)].inputSystemHash;
        list.push_back(item);
    }
    return list;
}

// The item must be a valid position in the list. A null object is stored as ID 0, for which Render
// draws nothing.
void GIDebugVisualisation::Select(const GIDebugRendererList& list, int item)
{
    index = item;
    renderer = list[size_t(item)].object != nullptr ? list[size_t(item)].object->GetInstanceID() : 0;
    systemHash = list[size_t(item)].systemHash;
}

void GIDebugVisualisation::StepRenderers(int steps)
{
    const GIDebugRendererList list = CollectGIDebugRenderers();
    const int count = int(list.size());
    if (count <= 0)
        return;
    // The remainder keeps the sign of steps, so one correction in either direction is enough for
    // an index in range. With five entries, index 4 and 3 steps give 7 and wrap to 2; index 1 and
    // -3 steps give -2 and wrap to 3.
    int next = int((int64_t(index) + steps % count));
    if (next >= count)
        next -= count;
    if (next < 0)
        next += count;
    // The list may have shrunk since the last step. A stale index 12 with five entries and one
    // step gives 13, then 8, and is clamped to the last entry, 4.
    Select(list, std::clamp(next, 0, count - 1));
}

// Counts changes of system, not entries. With system hashes A, A, B and the selection on the first
// entry, one step passes the second A and selects B.
void GIDebugVisualisation::StepSystems(int steps)
{
    const GIDebugRendererList list = CollectGIDebugRenderers();
    const int count = int(list.size());
    if (count <= 0 || steps == 0)
        return;
    const int direction = steps < 0 ? -1 : 1;
    // The current position, kept in range so that a stale index cannot loop forever.
    int current = std::clamp(index, 0, count - 1);
    int c = current;
    while (steps != 0)
    {
        c += direction;
        if (c >= count)
            c = 0;
        else if (c < 0)
            c = count - 1;
        if (list[size_t(c)].systemHash != systemHash)
        {
            // Selecting also updates systemHash, so the next round looks for an entry that differs
            // from the system just reached.
            Select(list, c);
            current = c;
            // Moves steps towards zero from either sign.
            steps -= direction;
        }
        else if (c == current)
            break;
    }
}

void GIDebugVisualisation::SetCycleMode(bool on)
{
    // Only a real change drops the selection and the texture. Turning the mode on again while it
    // is on keeps the selection and just restarts the timer.
    if (on != cycleMode)
    {
        index = 0;
        renderer = 0;
        snapshotHash = Hash128();
        systemHash = Hash128();
        ResetTexture();
    }
    cycleMode = on;
    if (on)
    {
        nextStepTime = Now() + interval;
        // Zero steps select the entry at the current index, so the first renderer shows at once
        // instead of after one interval.
        StepRenderers(0);
    }
}

void GIDebugVisualisation::ResetTexture()
{
    // The hash is cleared along with the texture; otherwise UpdateTexture would find a matching
    // hash and leave the texture null.
    snapshotHash = Hash128();
    if (texture != nullptr)
        Object::DestroySingleObject(texture);
    texture = nullptr;
}

void GIDebugVisualisation::UpdateTexture()
{
    IGISnapshotSource* source = GetGISnapshotSource();
    if (source == nullptr)
        return;
    // The hash stands for the snapshot of this system and texture type, so comparing it spares a
    // rebuild on every frame and still notices a new selection, type or snapshot.
    const Hash128 hash = GetGISnapshotHash(*source, systemHash, texType);
    if (hash == snapshotHash)
        return;
    if (texture != nullptr)
        Object::DestroySingleObject(texture);
    texture = CreateGISnapshotTexture(*source, systemHash, texType);
    snapshotHash = hash;
}

void GIDebugVisualisation::Render()
{
    if (!IsWorldPlaying() || GetGISnapshotSource() == nullptr)
        return;
    if (cycleMode && !paused)
    {
        const double t = Now();
        if (t > nextStepTime)
        {
            // Counted from now and not from the missed deadline, so a long gap causes one step and
            // no burst. With an interval of 2 and a deadline of 10, a frame at 17 sets the next
            // deadline to 19.
            nextStepTime = interval + t;
            StepRenderers(1);
        }
    }
    // Only the ID is kept between frames and it is resolved each time, so no old object pointer is
    // held for a renderer that may have been destroyed.
    Object* object = renderer != 0 ? static_cast<Object*>(PPtr<Object>::FromInstanceID(renderer)) : nullptr;
    if (object == nullptr)
        return;
    UpdateTexture();
    // The chosen filter applies to this draw alone; the texture's own mode is put back afterwards.
    const int savedFilterMode = texture != nullptr ? texture->GetFilterMode() : 0;
    if (texture != nullptr)
        texture->SetFilterMode(filterMode);
    DrawGIDebugVisualisation(object, texture, texType, 1.0f);
    if (texture != nullptr)
        texture->SetFilterMode(savedFilterMode);
}

void DrawGIDebugVisualisation(Object* rendererObject, Texture2D* texture, int texType, float scale)
{
    if (rendererObject == nullptr || texture == nullptr)
        return;
    // Other kinds of object get no bounds box but still go on to the texture overlay.
    if (MeshRenderer* meshRenderer = FindMeshRendererByInstanceID(rendererObject->GetInstanceID()))
    {
        AABB bounds;
        meshRenderer->GetWorldAABB(bounds);
        DrawGIDebugBounds(bounds);
    }
    // Terrain bounds come from the terrain module, which this build does not have.
    DrawGIDebugTextureOverlay(texture, rendererObject, texType, scale);
}

void DrawGIDebugBounds(const AABB& bounds)
{
    Zelva::Material* material = ColorMaterial().Get();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The box corners are already in world space, so the object matrix must be identity. The saved
    // one is restored on both ways out.
    device.SetWorldMatrix(Matrix4x4f::identity);
    material->SetColor(ColorName(), kGIDebugBoundsColor);
    const ChannelAssigns* channels = ApplyDebugMaterial(*material);
    if (channels == nullptr)
    {
        device.SetWorldMatrix(savedWorld);
        return;
    }
    // Growing the box by one percent keeps its lines just outside the bounds: an extent of 10
    // becomes 10.1.
    const Vector3f grown = bounds.GetExtent() * 1.01f;
    const Vector3f lo = bounds.GetCenter() - grown;
    const Vector3f hi = bounds.GetCenter() + grown;
    // A rectangle at height y: the edges (x0,z0)-(x1,z0)-(x1,z1)-(x0,z1)-(x0,z0).
    auto ring = [&](float y)
    {
        // The first corner is repeated at the end, so that the fourth edge can read corner i + 1
        // and close the rectangle.
        const float corners[5][2] = {{lo.x, lo.z}, {hi.x, lo.z}, {hi.x, hi.z}, {lo.x, hi.z}, {lo.x, lo.z}};
        device.ImmediateBegin(kPrimitiveLines, channels);
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateVertex(corners[i][0], y, corners[i][1]);
            device.ImmediateVertex(corners[i + 1][0], y, corners[i + 1][1]);
        }
        device.ImmediateEnd();
    };
    ring(lo.y);
    ring(hi.y);
    // The four upright edges join the two rectangles and complete the twelve edges of the box.
    const float posts[4][2] = {{lo.x, lo.z}, {hi.x, lo.z}, {hi.x, hi.z}, {lo.x, hi.z}};
    for (const float* post : posts)
    {
        device.ImmediateBegin(kPrimitiveLines, channels);
        device.ImmediateVertex(post[0], lo.y, post[1]);
        device.ImmediateVertex(post[0], hi.y, post[1]);
        device.ImmediateEnd();
    }
    device.SetWorldMatrix(savedWorld);
}

void DrawGIDebugTextureOverlay(Texture2D* texture, Object* rendererObject, int texType, float scale)
{
    if (texture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const RectInt savedViewport = device.GetViewport();
    // Restores the device matrices when it leaves scope, which also covers a texture view that
    // changed them and then returned false. The viewport is saved and restored separately.
    DeviceMVPMatricesState savedMatrices(device);
    if (DrawGIDebugTextureView(device, *texture, scale, kGIDebugBorderColor, texType) &&
        rendererObject != nullptr)
    {
        // The class check is what makes the cast below valid, as the caller may pass any object.
        if (ObjectDerivesFrom(*rendererObject, kMeshRendererClassID))
            DrawGIDebugRendererUVs(*static_cast<MeshRenderer*>(rendererObject));
        // Terrain wireframes (class 218) need the terrain module's GI mesh; this build has none.
    }
    device.SetViewport(savedViewport);
}

void CalculateGIDebugViewports(int textureWidth, int textureHeight, int screenWidth, int screenHeight,
                               float scale, RectInt& textureViewport, RectInt& borderViewport)
{
    // Fits the texture into the scaled screen with its proportions kept. On a 1920 by 1080 screen
    // at scale 1 the limits are 1910 and 1070; a 512 by 256 texture gets 1910 by 955, and a square
    // one is held by the height to 1070 by 1070.
    const int widthLimit = int((float(screenWidth - 10) + 0.5f) * scale);
    const int heightLimit = int((float(screenHeight - 10) + 0.5f) * scale);
    // A texture without width gives aspect 0 and so an empty viewport, which also avoids the
    // division by zero in the width below.
    const float aspect = textureWidth > 0 ? float(textureHeight) / float(textureWidth) : 0.0f;
    const int height = std::min(int(float(widthLimit) * aspect), heightLimit);
    const int width = aspect > 0.0f ? int(float(height) / aspect) : 0;
    textureViewport = RectInt(5, 5, width, height);
    // One pixel larger on each side than the texture, which leaves a thin frame visible around it.
    borderViewport = RectInt(4, 4, width + 2, height + 2);
}

bool DrawGIDebugTextureView(GfxDevice& device, Texture2D& texture, float scale, const ColorRGBAf& borderColor,
                            int texType)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return false;
    RectInt textureViewport;
    RectInt borderViewport;
    CalculateGIDebugViewports(texture.GetDataWidth(), texture.GetDataHeight(), screen->GetWidth(),
                              screen->GetHeight(), scale, textureViewport, borderViewport);
    Matrix4x4f projection;
    // Bottom is 1 and top is 0, so y runs downwards from the upper edge of the viewport.
    projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    Zelva::Material* border = ColorMaterial().Get();
    if (border == nullptr)
        return false;
    border->SetColor(ColorName(), borderColor);
    const ChannelAssigns* borderChannels = ApplyDebugMaterial(*border);
    // The border quad is drawn first and filled completely; the texture then covers all but its
    // outer pixels.
    device.SetViewport(borderViewport);
    DrawUnitQuad(device, borderChannels);

    Zelva::Material* material = TextureMaterial().Get();
    if (material == nullptr)
        return false;
    static const ShaderLab::FastPropertyName kMainTex("_MainTex");
    static const ShaderLab::FastPropertyName kStaticUV1("_StaticUV1");
    static const ShaderLab::FastPropertyName kDecodeHDR("_Decode_HDR");
    static const ShaderLab::FastPropertyName kConvertToLinear("_ConvertToLinearSpace");
    float decode = -1.0f;
    float convert = 0.0f;
    // Types 2 and 3 each pass their own decode value and ask for conversion to linear when the
    // active colour space is 0. Other types keep -1 and no conversion.
    if (texType == 3 || texType == 2)
    {
        decode = texType == 3 ? 5.0f : 97.0f;
        convert = GetActiveColorSpace() == 0 ? 1.0f : 0.0f;
    }
    material->SetTexture(kMainTex, &texture);
    material->SetFloat(kStaticUV1, 0.0f);
    material->SetColor(kDecodeHDR, ColorRGBAf(decode, 1.0f, 0.0f, 0.0f));
    material->SetFloat(kConvertToLinear, convert);
    // These vectors are device state shared with other draws, so they are set to scale 1 and
    // offset 0 to show the whole texture.
    SetDeviceBuiltinVector("zelva_LightmapST", Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    SetDeviceBuiltinVector("zelva_DynamicLightmapST", Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    const ChannelAssigns* channels = ApplyDebugMaterial(*material);
    // This viewport stays set on return, so the UV wireframe falls exactly on the texture.
    device.SetViewport(textureViewport);
    DrawUnitQuad(device, channels);
    return true;
}

void DrawGIDebugRendererUVs(MeshRenderer& renderer)
{
    // Scale 1 and offset 0 remain when there are no lightmap settings or no record for this
    // renderer.
    Vector4f st(1.0f, 1.0f, 0.0f, 0.0f);
    if (LightmapSettings* settings = GetLightmapSettings())
        if (const GIRendererInformation* record =
                settings->GetGISceneMapping().GetRendererInformation(renderer.GetInstanceID()))
        {
            // Lets the mapping ask the renderer for its own scale and offset when it works out the
            // final rectangle.
            const RendererDynamicLightmapST owner(renderer);
            st = GISceneMapping::GetDynamicLightmapST(*record, &owner);
        }
    Zelva::Material* material = UVMaterial().Get();
    if (material == nullptr)
        return;
    static const ShaderLab::FastPropertyName kStaticUV1("_StaticUV1");
    material->SetColor(ColorName(), kGIDebugBoundsColor);
    material->SetFloat(kStaticUV1, 0.0f);
    SetDeviceBuiltinVector("zelva_LightmapST", st);
    SetDeviceBuiltinVector("zelva_DynamicLightmapST", st);
    const ChannelAssigns* channels = ApplyDebugMaterial(*material);
    // Leaves before wireframe mode is turned on, so the mode cannot stay set for later draws.
    if (channels == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWireframe(true);
    // Each material slot is mapped to its mesh subset, and all of them are drawn with the one UV
    // material applied above.
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        renderer.Render(renderer.GetSubsetIndex(i), *channels);
    device.SetWireframe(false);
}
