// The billboards of the tree renderer: quad meshes of far soft-occlusion trees, their order
// towards the camera, and the shader properties they are drawn with.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TreeBSP.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeImposterTexture.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
const int kBillboardHideFlags = 61;
// Position, colour, first and second texture coordinates.
const uint32_t kBillboardChannels = 29;

// A staging layout: FillBillboardMesh copies it to the mesh field by field, so its packing need
// not match the mesh's own streams.
struct BillboardVertex
{
    // The tree's root, the same for all four corners. The corners differ only in their texture
    // coordinates.
    Vector3f position;
    ColorRGBA32 color;
    // x is the horizontal place in the imposter texture; y is a signed half size, not a texture
    // coordinate.
    Vector2f uv0;
    // Offsets of the corner from the root, sideways in x and upwards in y.
    Vector2f uv1;
};

// The direction from a leaf towards the camera's side, per view cell (4: above or inside).
const Vector3f kCellDirections[9] = {{-1, 0, 1}, {0, 0, 1},   {1, 0, 1},  {-1, 0, 0}, {0, 0, 0},
                                     {1, 0, 0},  {-1, 0, -1}, {0, 0, -1}, {1, 0, -1}};

uint8_t BillboardByte(float value)
{
    // The clamp prevents wrap-around in the byte, and adding 0.5 rounds to nearest: 0.5 becomes
    // 128 and 1.0 becomes 255.
    return uint8_t(int(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f));
}

ColorRGBA32 BillboardColor(const TreeInstance& tree, bool linear, bool swizzle)
{
    // Both colours are scaled to 0..1 before they are multiplied, so two channels of 128 give
    // about 0.252, stored as 64 when no conversion follows.
    ColorRGBAf c(tree.color.r / 255.0f * (tree.lightmapColor.r / 255.0f),
                 tree.color.g / 255.0f * (tree.lightmapColor.g / 255.0f),
                 tree.color.b / 255.0f * (tree.lightmapColor.b / 255.0f),
                 tree.color.a / 255.0f * (tree.lightmapColor.a / 255.0f));
    // Converted after the product, so the two colours are combined as stored, in gamma space.
    if (linear)
        c = GammaToLinearSpace(c);
    const uint8_t r = BillboardByte(c.r), g = BillboardByte(c.g), b = BillboardByte(c.b),
                  a = BillboardByte(c.a);
    // Exchanges red and blue. FillBillboardMesh passes the same flag to the mesh, and the two must
    // agree or the tints come out with red and blue reversed.
    return swizzle ? ColorRGBA32(b, g, r, a) : ColorRGBA32(r, g, b, a);
}

// The six 16-bit indices of quad q, placed as quad `slot`.
void WriteQuad(uint16_t* out, size_t slot, size_t q)
{
    // This is why a mesh stops at 16384 quads: the last one, 16383, ends at vertex 4 * 16383 + 3 =
    // 65535, the largest 16-bit index. Quad 2 gives the indices 8, 9, 10 and 10, 9, 11, two
    // triangles sharing the edge between 9 and 10.
    const uint16_t v = uint16_t(4 * q);
    uint16_t* i = out + 6 * slot;
    i[0] = v;
    i[1] = uint16_t(v + 1);
    i[2] = uint16_t(v + 2);
    i[3] = uint16_t(v + 2);
    i[4] = uint16_t(v + 1);
    i[5] = uint16_t(v + 3);
}

void SetQuadIndices(Mesh& mesh, const std::vector<uint16_t>& indices)
{
    mesh.SetIndicesComplex(indices.data(), indices.size(), 0, kPrimitiveTriangles,
                           Mesh::kIndices16Bit | Mesh::kIndicesWholeMeshRange);
}

// Returns null if the mesh cannot be created, and both callers then stop adding meshes. Leaf
// meshes get a name; far meshes pass null and stay unnamed.
Mesh* NewBillboardMesh(const char* name)
{
    Mesh* mesh = CreateMesh(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kBillboardHideFlags);
    if (name != nullptr)
        mesh->SetName(name);
    return mesh;
}
} // namespace

void TreeRenderer::CreateImposters()
{
    // Frees the old imposters before the new ones are made, so the two sets are not held at the
    // same time.
    m_Imposters.reset();
    m_Imposters = std::make_unique<TreeImposterTexture>(*m_Database);
    static const ShaderLab::FastPropertyName kMainTex("_MainTex");
    // The material is made once and kept over later calls; only its texture is bound anew.
    if (m_BillboardMaterial == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader =
            mapper != nullptr ? mapper->FindShader("Hidden/TerrainEngine/BillboardTree") : nullptr;
        if (shader == nullptr)
        {
            ErrorString(
                "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                "shader in Graphics settings.");
            // With the fallback shader the trees still have a material to draw with, but whether
            // it takes the imposter texture is left to the property test below.
            shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
        }
        m_BillboardMaterial = Zelva::Material::CreateMaterial(shader, kBillboardHideFlags);
    }
    // Needed on each call, because the texture of the previous imposters went away with them.
    if (m_BillboardMaterial != nullptr && m_BillboardMaterial->HasProperty(kMainTex))
        m_BillboardMaterial->SetTexture(kMainTex, m_Imposters->GetCurrentTexture());
}

// The caller must pass at most kMaxQuadsPerMesh instances, whose tree and prototype indices are in
// range; neither is checked here. Vertices follow the order of the list, so quad n belongs to
// instances[n], which SortLeafQuads relies on.
void TreeRenderer::FillBillboardMesh(Mesh& mesh, const int* instances, size_t count, bool buildIndices) const
{
    const std::vector<TreeInstance>& trees = m_Database->GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    static const std::vector<Rectf> kNoAreas;
    const std::vector<Rectf>& areas = m_Imposters != nullptr ? m_Imposters->GetAreas() : kNoAreas;
    const bool linear = GetActiveColorSpace() == 1;
    const bool swizzle = Mesh::GetDeviceVertexSupport().swizzleColors;

    std::vector<BillboardVertex> vertices(count * 4);
    MinMaxAABB bounds;
    for (size_t n = 0; n < count; ++n)
    {
        const TreeInstance& tree = trees[size_t(instances[n])];
        const TreeDatabase::Prototype& P = prototypes[size_t(tree.index)];
        // A prototype without an imposter area gets a default rectangle, so its quad is still
        // written and the quad numbering stays unbroken.
        const Rectf area = size_t(tree.index) < areas.size() ? areas[size_t(tree.index)] : Rectf();
        const float sw = P.scale.x * tree.widthScale, sh = P.scale.y * tree.heightScale;
        // The imposter is treated as a square whose side is the larger of the tree's width and
        // visible height; the shorter dimension is padded.
        const float largest = std::max(P.treeWidth, P.treeVisibleHeight);
        const float H = P.treeWidth * sw * 0.5f;
        const float R = largest * sw * 0.5f;
        // Vertical padding on each side, zero when the tree is at least as tall as it is wide.
        // Width 8, visible height 6 and tree height 5 at scale 1 give a padding of 1, a bottom of
        // -2 and a top of 6, a span of 8 that equals the larger dimension.
        const float m = (largest - P.treeVisibleHeight) * 0.5f;
        const float bottom = -(P.treeVisibleHeight - P.treeHeight + m) * sh;
        const float top = (P.treeHeight + m) * sh;
        const Vector3f root = TreeInstanceRoot(tree, m_Position, m_TerrainSize);
        const ColorRGBA32 color = BillboardColor(tree, linear, swizzle);
        BillboardVertex* v = &vertices[n * 4];
        for (int k = 0; k < 4; ++k)
        {
            // Bit 0 of the corner number selects the right side and bit 1 the upper side, so the
            // corners run lower left, lower right, upper left, upper right, as WriteQuad expects.
            const bool right = (k & 1) != 0, upper = (k & 2) != 0;
            // All corners sit on the root, so the quad has no area until the offsets in the
            // texture coordinates are applied at draw time.
            v[k].position = root;
            v[k].color = color;
            v[k].uv0 = Vector2f(right ? area.x + area.width : area.x, upper ? R : -R);
            v[k].uv1 = Vector2f(right ? H : -H, upper ? top : bottom);
        }
        // The box covers the visible part without padding. Visible height 6 and tree height 5 give
        // a centre 2 above the root and reach from -1 to 5. The half width is used for x and z
        // alike because the quad may face any horizontal direction.
        const Vector3f centre(root.x, root.y + (P.treeHeight - P.treeVisibleHeight * 0.5f) * sh, root.z);
        bounds.Encapsulate(AABB(centre, Vector3f(H, P.treeVisibleHeight * sh * 0.5f, H)));
    }

    // Has to come before the channel pointers are fetched, since resizing sets up the storage they
    // point into.
    mesh.ResizeVertices(uint32_t(vertices.size()), kBillboardChannels);
    mesh.SetVertexColorsSwizzled(swizzle);
    const auto copy = [&](int channel, size_t offset, size_t size)
    {
        uint8_t* out = mesh.GetChannelPointer(channel);
        // A channel the mesh does not provide is skipped, while the others are still filled.
        if (out == nullptr)
            return;
        const size_t stride = mesh.GetStride(channel);
        for (size_t i = 0; i < vertices.size(); ++i)
            std::memcpy(out + i * stride, reinterpret_cast<const uint8_t*>(&vertices[i]) + offset, size);
    };
    copy(kShaderChannelVertex, offsetof(BillboardVertex, position), sizeof(Vector3f));
    copy(kShaderChannelColor, offsetof(BillboardVertex, color), sizeof(ColorRGBA32));
    copy(kShaderChannelTexCoord0, offsetof(BillboardVertex, uv0), sizeof(Vector2f));
    copy(kShaderChannelTexCoord1, offsetof(BillboardVertex, uv1), sizeof(Vector2f));
    // Set by hand because the vertices hold roots only; bounds taken from them would miss the
    // crowns. With no quads a default box replaces the empty accumulated one.
    mesh.SetBounds(count > 0 ? AABB(bounds.GetCenter(), bounds.GetExtent()) : AABB());
    mesh.SetChannelsDirty(kBillboardChannels, false);
    // Far meshes need their indices at once. Leaf meshes pass false and get theirs from
    // SortLeafQuads, once the view cell is known.
    if (buildIndices)
    {
        std::vector<uint16_t> indices(count * 6);
        for (size_t q = 0; q < count; ++q)
            WriteQuad(indices.data(), q, q);
        SetQuadIndices(mesh, indices);
    }
}

// Rewrites the index lists so that quads farther from the camera come first; the vertices stay as
// they are. The cell is not recorded in the leaf here, so sortedCell remains the caller's to
// update.
void TreeRenderer::SortLeafQuads(TreeBSPNode& leaf, int cell)
{
    if (leaf.billboardMesh == nullptr || leaf.database == nullptr)
        return;
    const std::vector<TreeInstance>& trees = leaf.database->GetInstances();
    // Each mesh of the leaf orders its own quads (only a leaf of trees on one point has more
    // than one, and its quads have no order).
    const size_t total = leaf.instances.size();
    // Must cut the list exactly as AddVisibleLeaf does. A leaf of 40000 instances has parts of
    // 16384, 16384 and 7232 quads: part 0 is billboardMesh, and part n is billboardParts[n - 1].
    for (size_t first = 0, part = 0; first < total; first += kMaxQuadsPerMesh, ++part)
    {
        Mesh* mesh = part == 0
                         ? leaf.billboardMesh
                         : (part - 1 < leaf.billboardParts.size() ? leaf.billboardParts[part - 1] : nullptr);
        // Mesh creation may have stopped early, so the parts after the first absent one do not
        // exist either.
        if (mesh == nullptr)
            return;
        const size_t count = std::min<size_t>(kMaxQuadsPerMesh, total - first);
        std::vector<std::pair<size_t, float>> order(count);
        // The key grows towards the camera's side. In cell 5 the direction is +x, so trees at x
        // 0.7, 0.2 and 0.5 are drawn as 0.2, 0.5, 0.7, the nearest last. Cell 4 has no direction,
        // and the list order is kept.
        for (size_t q = 0; q < count; ++q)
            order[q] = {q, cell == 4 ? 0.0f
                                     : Dot(trees[size_t(leaf.instances[first + q])].position,
                                           kCellDirections[std::clamp(cell, 0, 8)])};
        // A stable sort keeps trees with equal keys in list order, so sorting again for the same
        // cell gives the same result.
        if (cell != 4)
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        std::vector<uint16_t> indices(count * 6);
        for (size_t slot = 0; slot < count; ++slot)
            WriteQuad(indices.data(), slot, order[slot].first);
        SetQuadIndices(*mesh, indices);
    }
}

// Builds the leaf's meshes the first time it is seen and afterwards just lists it for
// DrawBillboards. The list holds plain pointers, so it must be emptied before the nodes are freed.
void TreeRenderer::AddVisibleLeaf(TreeBSPNode& leaf)
{
    if (leaf.meshState == 0)
    {
        const size_t total = leaf.instances.size();
        for (size_t first = 0; first < total; first += kMaxQuadsPerMesh)
        {
            Mesh* mesh = NewBillboardMesh("tree billboard");
            // Parts made so far are kept. If even the first fails, billboardMesh stays null, and
            // both sorting and drawing pass over the leaf.
            if (mesh == nullptr)
                break;
            FillBillboardMesh(*mesh, leaf.instances.data() + first,
                              std::min<size_t>(kMaxQuadsPerMesh, total - first), false);
            if (first == 0)
                leaf.billboardMesh = mesh;
            else
                leaf.billboardParts.push_back(mesh);
        }
        // The new meshes have no indices yet; -1 matches no view cell, which marks the leaf as
        // unsorted.
        leaf.sortedCell = -1;
    }
    leaf.meshState = 1;
    m_VisibleLeaves.push_back(&leaf);
}

// Fills the block that DrawBillboardMesh hands to its renderers, so it has to run for a camera
// before that camera's billboards are drawn. Without supported imposters the block keeps its
// previous content.
void TreeRenderer::SetBillboardCameraProperties(const Camera& camera, float treeSqr)
{
    if (m_Imposters == nullptr || !m_Imposters->IsSupported())
        return;
    static const ShaderLab::FastPropertyName kRight("_TreeBillboardCameraRight");
    static const ShaderLab::FastPropertyName kUp("_TreeBillboardCameraUp");
    static const ShaderLab::FastPropertyName kFront("_TreeBillboardCameraFront");
    static const ShaderLab::FastPropertyName kPos("_TreeBillboardCameraPos");
    static const ShaderLab::FastPropertyName kDistances("_TreeBillboardDistances");
    float angleFactor = 0.0f, offsetFactor = 0.0f;
    m_Imposters->GetBillboardFactors(angleFactor, offsetFactor);
    // World axes serve as defaults if the imposter camera or its transform is absent.
    Vector3f right(1, 0, 0), up(0, 1, 0), front(0, 0, 1);
    if (Camera* imposterCamera = m_Imposters->GetImposterCamera())
        if (const Transform* t = imposterCamera->GetGameObject().QueryComponentTransform())
        {
            // The axes come from the camera that rendered the imposters, whereas the position
            // further down comes from the camera being drawn. Mixing them up would turn the quads
            // away from the view their images were made for.
            right = t->TransformDirection(Vector3f(1, 0, 0));
            up = t->TransformDirection(Vector3f(0, 1, 0));
            front = t->TransformDirection(Vector3f(0, 0, 1));
        }
    const Transform* view = camera.GetGameObject().QueryComponentTransform();
    const Vector3f position = view != nullptr ? view->GetPosition() : Vector3f(0, 0, 0);
    MaterialPropertyBlock& block = *m_BillboardProperties;
    block.Clear();
    block.AddPropertyVector(kRight, Vector4f(right.x, right.y, right.z, 0.0f));
    // The spare w components carry the two factors: the offset factor travels with the up vector
    // and the angle factor with the position.
    block.AddPropertyVector(kUp, Vector4f(up.x, up.y, up.z, offsetFactor));
    block.AddPropertyVector(kFront, Vector4f(front.x, front.y, front.z, 0.0f));
    block.AddPropertyVector(kPos, Vector4f(position.x, position.y, position.z, angleFactor));
    // A squared distance, so whatever reads it has to compare it with squared lengths.
    block.AddPropertyVector(kDistances, Vector4f(treeSqr, 0.0f, 0.0f, 0.0f));
}

// Reaches just the leaves in the visible list; a leaf outside it keeps its meshes until its node
// is destroyed. The far meshes, which this renderer owns, are all destroyed.
void TreeRenderer::DestroyBillboardMeshes()
{
    for (TreeBSPNode* leaf : m_VisibleLeaves)
        leaf->DestroyBillboardMeshes();
    m_VisibleLeaves.clear();
    for (Mesh* mesh : m_FarBillboardMeshes)
        Object::DestroySingleObject(mesh);
    m_FarBillboardMeshes.clear();
    m_FarMeshesUsed = 0;
}

void TreeRenderer::DrawBillboardMesh(Camera& camera, Mesh& mesh, int layer)
{
    if (m_BillboardMaterial == nullptr)
        return;
    // The identity matrix is right because the vertices already hold world positions. The renderer
    // is added for this one camera, so other cameras do not see quads sorted and turned for it.
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
        Matrix4x4f::identity, &mesh, PPtr<Material>::FromInstanceID(m_BillboardMaterial->GetInstanceID()),
        layer, kShadowCastingOn, true, 0, &camera);
    // The camera's values go in through the block, which leaves the shared material untouched.
    if (renderer != nullptr)
        renderer->SetPropertyBlock(*m_BillboardProperties);
}

// Fills meshes from a pool that grows on demand and is reused by later calls. 20000 instances take
// two meshes, with 16384 and 3616 quads, and the result is 2. A smaller list later leaves the
// surplus meshes in the pool, so loops must use the returned count and not the pool's size.
int TreeRenderer::FillFarBillboardMeshes(const int* instances, size_t count)
{
    // More far trees than 16-bit indices reach go into further meshes of at most 16384 quads.
    m_FarMeshesUsed = 0;
    for (size_t first = 0; first < count; first += kMaxQuadsPerMesh)
    {
        const size_t part = first / kMaxQuadsPerMesh;
        if (part >= m_FarBillboardMeshes.size())
        {
            Mesh* mesh = NewBillboardMesh(nullptr);
            if (mesh == nullptr)
                break;
            // These meshes are refilled on each call, unlike leaf meshes, which keep their
            // vertices until destroyed.
            mesh->MarkDynamic();
            m_FarBillboardMeshes.push_back(mesh);
        }
        // Quads are drawn in the order of the list, so any far-to-near order has to be in the
        // instance list already.
        FillBillboardMesh(*m_FarBillboardMeshes[part], instances + first,
                          std::min<size_t>(kMaxQuadsPerMesh, count - first), true);
        ++m_FarMeshesUsed;
    }
    return m_FarMeshesUsed;
}

// Submits the visible leaves in list order, then the far instances. Expects the leaves to have
// been added and sorted, and the camera properties set, beforehand.
void TreeRenderer::DrawBillboards(Camera& camera, int layer)
{
    for (TreeBSPNode* leaf : m_VisibleLeaves)
    {
        if (leaf->billboardMesh != nullptr)
            DrawBillboardMesh(camera, *leaf->billboardMesh, layer);
        for (Mesh* part : leaf->billboardParts)
            DrawBillboardMesh(camera, *part, layer);
    }
    // Reset ahead of the early return, so a call without far trees does not leave the previous
    // count standing.
    m_FarMeshesUsed = 0;
    if (m_Imposters == nullptr || !m_Imposters->IsSupported() || m_FarInstances.empty())
        return;
    // The count may fall short of the list if a mesh could not be created; the meshes that were
    // filled are still drawn.
    const int used = FillFarBillboardMeshes(m_FarInstances.data(), m_FarInstances.size());
    for (int i = 0; i < used; ++i)
        DrawBillboardMesh(camera, *m_FarBillboardMeshes[size_t(i)], layer);
}
