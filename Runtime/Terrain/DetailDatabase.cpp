/*
 * Keeps the counts of detail objects on a terrain and prepares the meshes and the shared texture
 * atlas used to draw them. The counts lie in a square grid of patches. Each patch lists prototype
 * indices and holds, in the same order, one block of byte counts per index, and code that changes
 * one must change the other. Rectangular reads and writes go through VisitRectangle, which splits
 * them by patch. On the prototype side, mesh data is rebuilt, the textures are packed, and the uvs
 * are moved into the atlas. SetupPreloadedAtlas can do the packing ahead on the loading thread,
 * and RefreshPrototypes then completes it.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureAtlas.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <set>

namespace
{

const ShaderLab::FastPropertyName& MainTexName()
{
    // Built on the first call and kept, so no property name is looked up during static
    // initialisation.
    static const ShaderLab::FastPropertyName name("_MainTex");
    return name;
}

int Clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// The position of the prototype in the patch's layer list, or -1.
int FindLayer(const DetailPatch& patch, int prototype)
{
    for (size_t i = 0; i < patch.layerIndices.size(); ++i)
        if (patch.layerIndices[i] == prototype)
            return int(i);
    return -1;
}

// Removes the index and its block of counts together. With a blockSize of 256, position 2 drops
// counts 512 to 767. Later layers move down one place, so positions found earlier may no longer
// hold.
void RemoveLayerAt(DetailPatch& patch, size_t position, size_t blockSize)
{
    patch.layerIndices.erase(patch.layerIndices.begin() + std::ptrdiff_t(position));
    auto block = patch.numberOfObjects.begin() + std::ptrdiff_t(position * blockSize);
    patch.numberOfObjects.erase(block, block + std::ptrdiff_t(blockSize));
}
} // namespace

// An ID of 0 means no object. One that is not in memory still counts as existing if the persistent
// manager reports it as available. Without a manager the answer is false.
bool DetailPrototypeObjectExists(int32_t instanceID)
{
    if (instanceID == 0)
        return false;
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsObjectAvailable(instanceID);
}

DetailDatabase::DetailDatabase(TerrainData& owner, TreeDatabase& trees)
    : m_Owner(owner), m_Trees(trees), m_Random(0)
{
}

DetailDatabase::~DetailDatabase() = default;

int32_t DetailDatabase::OwnerID() const
{
    return m_Owner.GetInstanceID();
}

void DetailDatabase::ValidateLoadedPatches()
{
    // Stored geometry ends in the ranges SetDetailResolution keeps; anything that does not
    // fit its own figures is dropped with a message rather than read past.
    const int32_t storedCount = m_PatchCount;
    // Clamped first because the block size below follows from it. If the stored value was out of
    // range, patches with layers no longer fit the new block size and are emptied further down.
    m_PatchSamples = Clamp(m_PatchSamples, kMinPatchSamples, kMaxPatchSamples);
    m_PatchCount = Clamp(m_PatchCount, 0, kMaxPatchCount);
    // A count that had to be clamped drops everything, even if the number of patches matched it,
    // because patches are addressed as y * count + x. The product is taken in size_t so that it
    // cannot overflow an int.
    if (m_PatchCount != storedCount || m_Patches.size() != size_t(m_PatchCount) * size_t(m_PatchCount))
    {
        ErrorStringObject(Format("Detail database holds %zu patches for a patch count of %d; the details are "
                                 "dropped.",
                                 m_Patches.size(), storedCount)
                              .c_str(),
                          OwnerID());
        // With no patches and a count of 0, later rectangle calls find nothing to visit.
        m_Patches.clear();
        m_PatchCount = 0;
        return;
    }
    const size_t blockSize = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    for (size_t i = 0; i < m_Patches.size(); ++i)
    {
        DetailPatch& patch = m_Patches[i];
        // Readers index the counts by layer position without further checks, so this equality must
        // hold for each patch. Three layers of 16 by 16 samples need 768 counts. A patch without
        // layers passes with none.
        if (patch.numberOfObjects.size() == patch.layerIndices.size() * blockSize)
            continue;
        ErrorStringObject(
            Format("Detail patch %zu holds %zu counts for %zu layers of %zu samples; the patch is "
                   "emptied.",
                   i, patch.numberOfObjects.size(), patch.layerIndices.size(), blockSize)
                .c_str(),
            OwnerID());
        // Both lists are emptied together, which keeps them in step. The patch itself stays, since
        // its place in the list is its place in the grid.
        patch.layerIndices.clear();
        patch.numberOfObjects.clear();
    }
}

// Sets up a new, empty grid, and all earlier counts are lost. 1000 samples at 16 per patch give 62
// patches a side, the remainder being dropped, if kMaxPatchCount allows that many.
void DetailDatabase::SetDetailResolution(int detailResolution, int resolutionPerPatch)
{
    // A per-patch resolution of 0 divides nothing: no patches. The quotient is taken in 64 bits
    // (the smallest int over -1 has no int result).
    const int64_t count = resolutionPerPatch != 0 ? int64_t(detailResolution) / resolutionPerPatch : 0;
    // A negative quotient becomes 0, which means no patches.
    m_PatchCount = int32_t(std::clamp<int64_t>(count, 0, kMaxPatchCount));
    m_PatchSamples = Clamp(resolutionPerPatch, kMinPatchSamples, kMaxPatchSamples);
    // Cleared before the resize, which would otherwise keep old patches whose blocks were cut for
    // another sample count.
    m_Patches.clear();
    m_Patches.resize(size_t(m_PatchCount) * size_t(m_PatchCount));
}

// Calls visit once for each patch that the rectangle overlaps, with sample ranges local to the
// patch and the end excluded. With 16 samples per patch, xBase 10 and width 20, patch 0 gets 10 to
// 16 and patch 1 gets 0 to 14, which makes 20 samples. Parts outside the grid are cut off.
template <class Visit>
void DetailDatabase::VisitRectangle(int xBase, int yBase, int width, int height, Visit visit) const
{
    const int P = m_PatchCount, S = m_PatchSamples;
    if (P < 1)
        return;
    // 64-bit sums: a script may pass any ints.
    const int64_t xEnd = int64_t(xBase) + width, yEnd = int64_t(yBase) + height;
    // A rectangle that starts past the grid must be turned away here. The clamps below would pull
    // it back into the last patch and visit that patch's last sample.
    const int64_t far = int64_t(P) * S;
    if (xBase >= far || yBase >= far)
        return;
    auto clampPatch = [P](int64_t v) { return int(std::clamp<int64_t>(v, 0, P - 1)); };
    // xEnd is exclusive, so an end on a patch border also names the patch after it. With 16
    // samples and an xEnd of 32, px1 can be 2, where the local range is 0 to 0.
    const int px0 = clampPatch(xBase / S), px1 = clampPatch(xEnd / S);
    const int py0 = clampPatch(yBase / S), py1 = clampPatch(yEnd / S);
    for (int py = py0; py <= py1; ++py)
        for (int px = px0; px <= px1; ++px)
        {
            const int64_t ox = int64_t(px) * S, oy = int64_t(py) * S;
            const int lx0 = int(std::clamp<int64_t>(xBase - ox, 0, S - 1));
            const int lx1 = int(std::clamp<int64_t>(xEnd - ox, 0, S));
            const int ly0 = int(std::clamp<int64_t>(yBase - oy, 0, S - 1));
            const int ly1 = int(std::clamp<int64_t>(yEnd - oy, 0, S));
            // Skips the empty range of such an extra patch, and also rectangles with a width or
            // height of zero or less and those that end before the grid begins.
            if (lx0 >= lx1 || ly0 >= ly1)
                continue;
            visit(px, py, lx0, lx1, ly0, ly1);
        }
}

// Lists in ascending order the prototypes found in the patches that the rectangle touches, and
// returns how many there are. With layers null it only counts, so a caller can size the array
// first. Whole patches are looked at: a prototype is listed even if its objects all stand outside
// the rectangle but in a touched patch.
int DetailDatabase::GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight,
                                       int* layers) const
{
    if (m_PatchCount < 1)
    {
        ErrorString("Terrain has zero detail resolution");
        return 0;
    }
    const size_t count = m_DetailPrototypes.size();
    // One flag per prototype, so a prototype that occurs in several patches is reported once.
    std::vector<uint8_t> present(count, 0);
    VisitRectangle(xBase, yBase, totalWidth, totalHeight,
                   [&](int px, int py, int, int, int, int)
                   {
                       // A patch may list indices past the end of the prototype list until
                       // RemoveInvalidLayers has run. The bounds test keeps those from writing
                       // outside the flags.
                       for (uint8_t index : GetPatch(px, py).layerIndices)
                           if (index < count)
                               present[index] = 1;
                   });
    int found = 0;
    for (size_t i = 0; i < count; ++i)
        if (present[i])
        {
            if (layers != nullptr)
                layers[found] = int(i);
            ++found;
        }
    return found;
}

// Copies counts row by row into out, which needs room for width * height values. Samples outside
// the grid, and those of patches that do not list the prototype, are not written, nor is anything
// when the prototype index is out of range. The caller must therefore fill out beforehand.
void DetailDatabase::GetLayer(int xBase, int yBase, int width, int height, int prototype, int* out) const
{
    if (m_PatchCount < 1)
    {
        ErrorString("Terrain has zero detail resolution");
        return;
    }
    if (prototype < 0 || size_t(prototype) >= m_DetailPrototypes.size())
        return;
    const int S = m_PatchSamples;
    const size_t blockSize = size_t(S) * S;
    VisitRectangle(xBase, yBase, width, height,
                   [&](int px, int py, int lx0, int lx1, int ly0, int ly1)
                   {
                       const DetailPatch& patch = GetPatch(px, py);
                       const int position = FindLayer(patch, prototype);
                       if (position < 0)
                           return;
                       // Relies on every listed layer having a full block, as
                       // ValidateLoadedPatches and SetLayer ensure.
                       const uint8_t* block = patch.numberOfObjects.data() + size_t(position) * blockSize;
                       for (int ly = ly0; ly < ly1; ++ly)
                           for (int lx = lx0; lx < lx1; ++lx)
                           {
                               // Turns the patch-local sample into a place in the caller's
                               // rectangle. With xBase 10 and 16 samples, sample 0 of patch 1 lies
                               // 16 - 10 = 6 columns in. The sum is done in 64 bits, like the
                               // ranges it comes from.
                               const int64_t element =
                                   (int64_t(py) * S + ly - yBase) * width + (int64_t(px) * S + lx - xBase);
                               out[element] = block[size_t(ly) * S + lx];
                           }
                   });
}

// Writes a rectangle of counts for one prototype, adding its layer to patches that lack it and
// dropping it from patches where nothing is left. The input is laid out as in GetLayer, and parts
// outside the grid are ignored.
void DetailDatabase::SetLayer(int xBase, int yBase, int width, int height, int prototype, const int* in)
{
    if (prototype < 0 || size_t(prototype) >= m_DetailPrototypes.size())
    {
        ErrorString("Detail index out of bounds in DetailDatabase.SetLayers");
        return;
    }
    if (m_PatchCount < 1)
    {
        ErrorString("Terrain has zero detail resolution");
        return;
    }
    const int S = m_PatchSamples;
    const size_t blockSize = size_t(S) * S;
    VisitRectangle(xBase, yBase, width, height,
                   [&](int px, int py, int lx0, int lx1, int ly0, int ly1)
                   {
                       DetailPatch& patch = m_Patches[size_t(py) * m_PatchCount + px];
                       int position = FindLayer(patch, prototype);
                       if (position < 0)
                       {
                           // The new layer goes to the end of both lists. Its block starts at
                           // zero, so samples outside the rectangle count as empty.
                           position = int(patch.layerIndices.size());
                           patch.layerIndices.push_back(uint8_t(prototype));
                           patch.numberOfObjects.resize(patch.numberOfObjects.size() + blockSize, 0);
                       }
                       // Taken after the resize above, which may move the storage and leave an
                       // earlier pointer dangling.
                       uint8_t* block = patch.numberOfObjects.data() + size_t(position) * blockSize;
                       for (int ly = ly0; ly < ly1; ++ly)
                           for (int lx = lx0; lx < lx1; ++lx)
                           {
                               const int64_t element =
                                   (int64_t(py) * S + ly - yBase) * width + (int64_t(px) * S + lx - xBase);
                               // Counts are stored in a byte: 300 becomes 255 and -3 becomes 0.
                               const uint8_t value = uint8_t(Clamp(in[element], 0, 255));
                               uint8_t& stored = block[size_t(ly) * S + lx];
                               // Writing the value that is already there does not mark the patch,
                               // so setting the same counts again leaves it unmarked.
                               if (stored != value)
                               {
                                   stored = value;
                                   patch.dirty = true;
                               }
                           }
                       // The whole block is tested, not just the part written, because objects may
                       // remain outside the rectangle. This also takes away a layer added a moment
                       // ago that received only zeros.
                       if (std::all_of(block, block + blockSize, [](uint8_t v) { return v == 0; }))
                           RemoveLayerAt(patch, size_t(position), blockSize);
                   });
    // The users are told while the dirty flags are still set, so they can see which patches
    // changed. Resetting the flags first would hide that from them.
    m_Owner.UpdateUsers(kTerrainDetailsChanged);
    ResetDirtyDetails();
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

bool DetailDatabase::IsPatchEmpty(int x, int y) const
{
    // Looking at the list of layers is enough after SetLayer, because it removes a layer whose
    // counts are all zero.
    return GetPatch(x, y).layerIndices.empty();
}

bool DetailDatabase::IsPatchDirty(int x, int y) const
{
    return GetPatch(x, y).dirty;
}

// Drops layers whose prototype index lies past the end of the prototype list, together with their
// counts.
void DetailDatabase::RemoveInvalidLayers()
{
    const size_t blockSize = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    const size_t count = m_DetailPrototypes.size();
    // Collects the indices over all patches, so each invalid index is reported once and not once
    // per patch.
    std::set<int> removed;
    for (DetailPatch& patch : m_Patches)
        for (size_t i = 0; i < patch.layerIndices.size();)
        {
            // The position advances only past a layer that is kept. A removal moves the next layer
            // into place i, and advancing then would skip it.
            if (patch.layerIndices[i] < count)
            {
                ++i;
                continue;
            }
            removed.insert(patch.layerIndices[i]);
            RemoveLayerAt(patch, i, blockSize);
        }
    for (int index : removed)
        ErrorStringObject(Format("Detail removed: invalid detail layer %d", index).c_str(), OwnerID());
}

// ---- Prototypes and atlas ----

void DetailDatabase::SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes)
{
    m_DetailPrototypes = prototypes;
    // Done before the users are told, so that they find the new meshes and atlas when they
    // rebuild.
    RefreshPrototypes();
    m_Owner.UpdateUsers(kTerrainFlushRenderers);
}

void DetailDatabase::RemoveDetailPrototype(int)
{
    ErrorString("only implemented in editor");
}

void DetailDatabase::ClearPrototypeMeshData(DetailPrototype& prototype)
{
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

// Fills the prototype's mesh arrays from its game object and returns false at the first
// requirement that is not met. The arrays may be half filled by then, and SetupPrototypeMeshes
// clears mesh data after a false result. On success the texture can still be null.
bool DetailDatabase::SetupMeshPrototype(DetailPrototype& prototype, Texture2D*& texture)
{
    Zelva::GameObject* go = prototype.prototype;
    if (go == nullptr)
        return false;
    auto* renderer = static_cast<Renderer*>(go->QueryComponentImplementation(Renderer::GetClassIDStatic()));
    // Each prototype puts one texture into the atlas, so exactly one material is accepted.
    if (renderer == nullptr || renderer->GetMaterialCount() != 1)
        return false;
    Zelva::Material* material =
        PPtr<Zelva::Material>::FromInstanceID(renderer->GetMaterial(0).GetInstanceID());
    if (material == nullptr)
        return false;
    auto* filter = static_cast<MeshFilter*>(go->QueryComponentImplementation(MeshFilter::GetClassIDStatic()));
    Mesh* mesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
    if (mesh == nullptr)
        return false;
    prototype.vertices.clear();
    for (auto it = mesh->GetVertexBegin(), end = mesh->GetVertexEnd(); it != end; ++it)
        prototype.vertices.push_back(*it);
    const size_t count = prototype.vertices.size();
    if (count == 0)
        return false;
    // White is the default for a mesh without colours. The array must have its full size before
    // ExtractColorArray writes into it through the raw pointer.
    prototype.colors.assign(count, ColorRGBA32(255, 255, 255, 255));
    if (mesh->HasChannel(kShaderChannelColor))
        mesh->ExtractColorArray(prototype.colors.data());
    if (mesh->HasChannel(kShaderChannelNormal))
    {
        prototype.normals.clear();
        for (auto it = mesh->GetNormalBegin(), end = mesh->GetNormalEnd(); it != end; ++it)
            prototype.normals.push_back(*it);
    }
    else
        prototype.normals.assign(count, Vector3f(0.0f, 1.0f, 0.0f));
    // Unlike colours and normals, uvs have no default here: without them the vertices could not be
    // mapped to a place in the atlas.
    if (!mesh->HasChannel(kShaderChannelTexCoord0))
        return false;
    prototype.uvs.clear();
    for (auto it = mesh->GetUvBegin(0), end = mesh->GetUvEnd(0); it != end; ++it)
        prototype.uvs.push_back(*it);
    // Vertices and uvs are matched by index, so their numbers must agree.
    if (prototype.uvs.size() != count)
        return false;
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    if (triangles.empty())
        return false;
    prototype.triangles.resize(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
    {
        // An index past the vertices would make the patch mesh read past them.
        if (triangles[i] >= count)
            return false;
        prototype.triangles[i] = uint16_t(triangles[i]);
    }
    // The cast gives null if the material's main texture is missing or is not a Texture2D, and the
    // mesh is accepted all the same.
    texture = dynamic_zelva_object_cast<Texture2D>(material->GetTexture(MainTexName()));
    return true;
}

// Rebuilds every prototype's mesh and stores its texture at the same index. The textures list must
// already have one entry per prototype, since entries are assigned and not appended.
void DetailDatabase::SetupPrototypeMeshes(std::vector<Texture2D*>& textures)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        Texture2D* texture = nullptr;
        bool ok;
        if (prototype.usePrototypeMesh != 0)
            ok = SetupMeshPrototype(prototype, texture);
        else
        {
            texture = prototype.prototypeTexture;
            ok = texture != nullptr;
            if (ok)
            {
                // The quad is one unit wide, centred on x = 0, and stands on y = 0 with a height
                // of one unit. Its lower corners are darker and have alpha 0.
                prototype.vertices = {Vector3f(-0.5f, 0.0f, 0.0f), Vector3f(-0.5f, 1.0f, 0.0f),
                                      Vector3f(0.5f, 1.0f, 0.0f), Vector3f(0.5f, 0.0f, 0.0f)};
                prototype.colors = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255),
                                    ColorRGBA32(255, 255, 255, 255), ColorRGBA32(160, 160, 160, 0)};
                prototype.uvs = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f),
                                 Vector2f(1.0f, 0.0f)};
                // Two triangles that share the diagonal from corner 0 to corner 2.
                prototype.triangles = {0, 1, 2, 2, 3, 0};
            }
        }
        // A prototype that cannot be set up stays in the list with an empty mesh, because the
        // patches refer to prototypes by index.
        if (!ok)
        {
            ClearPrototypeMeshData(prototype);
            texture = nullptr;
        }
        textures[i] = texture;
    }
}

// Scales and shifts uvs from the 0 to 1 range into the prototype's rectangle in the atlas. With x
// 0.5 and width 0.25, u = 1 becomes 0.75. A second call would shrink them again, so the uvs must
// have been rebuilt before each remapping.
void DetailDatabase::RemapPrototypeUVs(DetailPrototype& prototype, const Rectf& rect)
{
    for (Vector2f& uv : prototype.uvs)
        uv = Vector2f(uv.x * rect.width + rect.x, uv.y * rect.height + rect.y);
}

// The atlas has a single colour space for all its textures, so one texture with a nonzero setting
// decides it. Null entries have no say.
void DetailDatabase::ChooseAtlasColorSpace(Texture2D& atlas, const std::vector<Texture2D*>& textures)
{
    bool nonLinear = false;
    for (Texture2D* texture : textures)
        if (texture != nullptr && texture->GetStoredColorSpace() != 0)
            nonLinear = true;
    atlas.SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(nonLinear ? 1 : 0));
}

void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    std::vector<Texture2D*> textures(count, nullptr);
    // Comes first because both branches remap the uvs and need them freshly built.
    SetupPrototypeMeshes(textures);
    // An instance ID of 0 marks an atlas from SetupPreloadedAtlas. Once it is registered the ID is
    // no longer 0, so later refreshes take the other branch and pack again.
    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0)
    {
        // Packed ahead by the loading thread: register and upload it here.
        Object::AllocateAndAssignInstanceID(m_AtlasTexture);
        m_AtlasTexture->SetWrapMode(1);
        for (size_t i = 0; i < count; ++i)
        {
            // Prototypes past the stored list keep their own uvs.
            if (i < m_PreloadedAtlasRects.size())
                RemapPrototypeUVs(m_DetailPrototypes[i], m_PreloadedAtlasRects[i]);
        }
        // These rectangles belong to the packing just taken over, and later refreshes compute
        // their own.
        m_PreloadedAtlasRects.clear();
        ApplyTextureAfterPacking(m_AtlasTexture, false);
    }
    else
    {
        // The atlas is created once. Later refreshes pack into the same object, so references to
        // it remain valid.
        if (m_AtlasTexture == nullptr)
        {
            m_AtlasTexture = static_cast<Texture2D*>(Object::AllocateAndAssignInstanceID(
                Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
            if (m_AtlasTexture != nullptr)
            {
                m_AtlasTexture->Reset();
                m_AtlasTexture->InitTexture(2, 2, TextureFormat(5), 1, 1, -1, 0);
                m_AtlasTexture->SetHideFlags(kAtlasHideFlags);
                m_AtlasTexture->SetWrapMode(1);
            }
        }
        // If the atlas could not be created, the uvs stay as the prototypes had them.
        if (m_AtlasTexture != nullptr)
        {
            ChooseAtlasColorSpace(*m_AtlasTexture, textures);
            std::vector<Rectf> rects(count);
            // The rectangles come back in the order of the textures, which is the order of the
            // prototypes, so index i fits both.
            PackTextureAtlasSimple(m_AtlasTexture, kMaxAtlasSize, int(count), textures.data(), rects.data(),
                                   0, true, false);
            for (size_t i = 0; i < count; ++i)
                RemapPrototypeUVs(m_DetailPrototypes[i], rects[i]);
        }
    }
    m_PrototypesDirty = false;
}

void DetailDatabase::SetupPreloadedAtlas()
{
    // Set before the early returns, so a refresh is still marked as due when nothing could be
    // packed ahead.
    m_PrototypesDirty = true;
    if (m_PreloadTextureAtlasData.empty())
        return;
    std::vector<Texture2D*> textures;
    textures.reserve(m_PreloadTextureAtlasData.size());
    for (const PPtr<Texture2D>& entry : m_PreloadTextureAtlasData)
    {
        // Packed only from textures the file has read already (see the base map's build).
        Texture2D* texture = ReadTextureThreadSafe(entry.GetInstanceID());
        // One texture that cannot be read ends the whole attempt. The rectangles are matched to
        // prototypes by position, and leaving one out would shift all that follow. No atlas state
        // has been changed yet.
        if (texture == nullptr)
            return;
        textures.push_back(texture);
    }
    Object::RTTI* record = Object::ClassIDToRTTI(Texture2D::GetClassIDStatic());
    if (record == nullptr || record->factory == nullptr)
        return;
    // Made straight from the class factory and not given an instance ID here. RefreshPrototypes
    // recognises the atlas by that missing ID.
    auto* atlas = static_cast<Texture2D*>(record->factory(kMemBaseObject, kCreateObjectFromNonMainThread));
    if (atlas == nullptr)
        return;
    Object::CalculateCachedClassID(atlas);
    atlas->Reset();
    atlas->AwakeFromLoadThreaded();
    atlas->SetHideFlags(kAtlasHideFlags);
    ChooseAtlasColorSpace(*atlas, textures);
    // Sized before the packing, which writes one rectangle per texture through the raw pointer.
    m_PreloadedAtlasRects.assign(textures.size(), Rectf());
    PackTextureAtlasSimple(atlas, kMaxAtlasSize, int(textures.size()), textures.data(),
                           m_PreloadedAtlasRects.data(), 0, false, false);
    // The old atlas goes only after the new one has been packed, so the early returns above leave
    // it in place.
    if (m_AtlasTexture != nullptr)
        DestroyAtlas();
    m_AtlasTexture = atlas;
}

void DetailDatabase::DestroyAtlas()
{
    Texture2D* atlas = m_AtlasTexture;
    // The member is cleared before the object is destroyed, so it never points to a dead atlas. A
    // call without an atlas does nothing.
    m_AtlasTexture = nullptr;
    if (atlas == nullptr)
        return;
    // One packed on the loading thread and never registered takes an ID to be destroyed.
    if (atlas->GetInstanceID() == 0)
        Object::AllocateAndAssignInstanceID(atlas);
    Object::DestroySingleObject(atlas);
}
