/*
 * Groups billboards with equal materials into batches, so that several kinds of tree can share one
 * material and one draw. AddBillboard copies an asset's render data into an entry, and
 * AssignToBatch gives that entry a slot in a batch with room for its images. Before a camera
 * renders, the callback purges unreferenced entries, refreshes the copies and rebuilds the camera
 * properties. A batched draw starts from a batch material and runs BeginBatch, AddInstance and
 * EndBatch in that order. Fences stored in the entries delay freeing arrays the device may still
 * read.
 */
#include "Runtime/Meshes/BillboardBatchManager.h"

#include "Runtime/FoundationHash/CRC32.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Shaders/Material.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
const float kTwoPi = 6.2831854820251465f;
const char* const kFaceCameraKeyword = "BILLBOARD_FACE_CAMERA_POS";

// Shader property names for the slots and image positions of a batch, with the number appended:
// slot 2 uses _TreeInfo2 and _TreeSize2. Building them once avoids composing strings whenever a
// material is filled.
struct BillboardPropertyNames
{
    ShaderLab::FastPropertyName treeInfo[kBillboardTreesPerBatch];
    ShaderLab::FastPropertyName treeSize[kBillboardTreesPerBatch];
    ShaderLab::FastPropertyName imageTexCoords[kBillboardMaxImagesPerBatch];
    ShaderLab::FastPropertyName tangent{"_BillboardTangent"};
    ShaderLab::FastPropertyName normal{"_BillboardNormal"};
    ShaderLab::FastPropertyName cameraXZAngle{"_CameraXZAngle"};
    BillboardPropertyNames()
    {
        for (int i = 0; i < kBillboardTreesPerBatch; ++i)
        {
            treeInfo[i] = ShaderLab::FastPropertyName(("_TreeInfo" + std::to_string(i)).c_str());
            treeSize[i] = ShaderLab::FastPropertyName(("_TreeSize" + std::to_string(i)).c_str());
        }
        for (int i = 0; i < kBillboardMaxImagesPerBatch; ++i)
            imageTexCoords[i] = ShaderLab::FastPropertyName(("_ImageTexCoords" + std::to_string(i)).c_str());
    }
};

const BillboardPropertyNames& Names()
{
    // Built on the first call instead of during static initialisation, and shared by the functions
    // that write billboard properties.
    static const BillboardPropertyNames names;
    return names;
}

bool FaceCameraPositionSetting()
{
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr && settings->GetCurrent().billboardsFaceCameraPosition;
}

Zelva::Material* ResolveMaterial(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return PPtr<Zelva::Material>::FromInstanceID(instanceID);
}

// Fingerprint of the values that end up in the batch material: size, image rectangles and rotation
// flags. The material ID is not part of it, so RefreshBillboards compares that separately. Absent
// image arrays add nothing to the hash.
uint32_t ComputeDataHash(const BillboardRenderData& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    crc = CRC32Accumulate(crc, &data.width, 4);
    crc = CRC32Accumulate(crc, &data.height, 4);
    crc = CRC32Accumulate(crc, &data.bottom, 4);
    if (data.imageCount > 0 && data.imageTexCoords != nullptr)
        crc = CRC32Accumulate(crc, data.imageTexCoords, size_t(data.imageCount) * 16);
    if (data.imageCount > 0 && data.rotated != nullptr)
        crc = CRC32Accumulate(crc, data.rotated, data.imageCount);
    return CRC32Finish(crc);
}

// A plain pointer: the manager owns engine objects (its batch materials), which must not be
// destroyed by a static destructor after the object system has shut down.
BillboardBatchManager*& ManagerHolder()
{
    static BillboardBatchManager* manager = nullptr;
    return manager;
}

void CameraPreRenderCallback(Camera*)
{
    // The current camera's view is the one the draw utilities use; its inverse is the
    // camera-to-world matrix.
    Matrix4x4f worldToCamera, cameraToWorld;
    // Without a current view, or with one that cannot be inverted, the identity stands in, so the
    // properties are still computed from defined values.
    if (!GetDrawUtilCurrentCameraView(worldToCamera) ||
        !Matrix4x4f::Invert_Full(worldToCamera, cameraToWorld))
        cameraToWorld.SetIdentity();
    GetBillboardBatchManager().OnCameraPreRender(cameraToWorld);
}

void PurgeCallback()
{
    // Asks the holder and not GetBillboardBatchManager, which would create a manager during engine
    // cleanup just to find it empty.
    if (ManagerHolder() != nullptr)
        ManagerHolder()->PurgeUnusedBillboards();
}
} // namespace

// Expands instance records into vertices and indices in two passes over the same records, indices
// first. Both buffers must have room for the summed counts of the instances' billboards. The
// result is the number of records read, including those skipped for their slot.
int WriteBillboardGeometry(uint8_t* vertices, uint16_t* indices, int baseVertex,
                           const BillboardRenderData* table, int tableSize, const float* instances,
                           int floatCount)
{
    const int count = floatCount / kBillboardInstanceFloats;
    auto slotOf = [&](int i)
    {
        uint32_t word;
        // The fourth float of a record holds raw bits, not a number, so it is copied out bytewise.
        // The slot sits in the top byte: 0x02000000 gives slot 2.
        std::memcpy(&word, instances + size_t(i) * kBillboardInstanceFloats + 3, 4);
        const int slot = int(word >> 24);
        // A slot outside the table yields -1 and is skipped in both passes, which keeps the index
        // bases in step with the vertices written.
        return slot < tableSize ? slot : -1;
    };
    int base = baseVertex;
    for (int i = 0; i < count; ++i)
    {
        const int slot = slotOf(i);
        if (slot < 0)
            continue;
        const BillboardRenderData& d = table[slot];
        for (uint32_t k = 0; k < d.indexCount; ++k)
            *indices++ = uint16_t(d.indices[k] + base);
        // Moves past the vertices of this instance: with baseVertex 0 and two outlines of four
        // vertices, the second one's indices start at 4.
        base += int(d.vertexCount);
    }
    for (int i = 0; i < count; ++i)
    {
        const int slot = slotOf(i);
        if (slot < 0)
            continue;
        const BillboardRenderData& d = table[slot];
        const float* instance = instances + size_t(i) * kBillboardInstanceFloats;
        for (uint32_t v = 0; v < d.vertexCount; ++v)
        {
            // position, slot word as the colour, outline vertex, the four per-instance values
            std::memcpy(vertices, instance, 16);
            std::memcpy(vertices + 16, &d.vertices[v], 8);
            std::memcpy(vertices + 24, instance + 4, 16);
            vertices += kBillboardVertexStride;
        }
    }
    return count;
}

// Hash by which trees are sorted into batches; a null material gives 0. The per-tree and per-image
// values are first set to zero on the material itself, so leftovers in them cannot separate two
// materials that are otherwise equal. BuildBatchMaterial later fills the same properties on the
// batch's own material.
uint32_t ComputeMaterialBatchHash(Zelva::Material* material)
{
    if (material == nullptr)
        return 0;
    const BillboardPropertyNames& n = Names();
    const ColorRGBAf zero(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < kBillboardTreesPerBatch; ++i)
    {
        material->SetColor(n.treeInfo[i], zero);
        material->SetColor(n.treeSize[i], zero);
    }
    for (int i = 0; i < kBillboardMaxImagesPerBatch; ++i)
        material->SetColor(n.imageTexCoords[i], zero);
    return material->ComputeCRC();
}

// Derives a horizontal tangent, the matching normal and an angle around the vertical axis from the
// camera-to-world matrix. For the identity matrix, forward is (0,0,1), the tangent (-1,0,0), the
// normal (0,0,1) and the angle atan2(1,0), a quarter turn. The caller clears the block beforehand
// and computes its hash afterwards.
void SetCameraBillboardProperties(const Matrix4x4f& m, MaterialPropertyBlock& block)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f forward(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
    const Vector3f t = Cross(forward, up);
    // When the camera looks straight up or down, the cross product with the up axis vanishes and
    // cannot be normalised; the camera's own x axis takes its place.
    const Vector3f tangent =
        SqrMagnitude(t) <= 1e-6f ? Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)) : Normalize(t);
    const Vector3f normal = Normalize(Cross(up, tangent));
    // atan2 returns values from -pi to pi; adding a full turn to negative ones moves them into the
    // range from 0 to two pi, so -pi/2 becomes 3pi/2.
    float angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += kTwoPi;
    const BillboardPropertyNames& n = Names();
    block.AddPropertyVector(n.tangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    block.AddPropertyVector(n.normal, Vector4f(normal.x, normal.y, normal.z, 0.0f));
    block.AddPropertyFloat(n.cameraXZAngle, angle);
}

int SetBillboardTreeProperties(Zelva::Material& material, const BillboardRenderData& data, int slot,
                               int imageIndex)
{
    return SetBillboardTreeProperties(material.GetSavedProperties(), data, slot, imageIndex);
}

// Writes one tree's values into a property sheet, its images starting at imageIndex, and returns
// the next free image position. Passing that result on to the next tree packs the images without
// gaps: a tree with 8 images placed at 0 returns 8.
int SetBillboardTreeProperties(ZelvaPropertySheet& saved, const BillboardRenderData& data, int slot,
                               int imageIndex)
{
    const BillboardPropertyNames& n = Names();
    ZelvaPropertySheet::ColorMap& colors = saved.m_Colors;
    const float count = float(data.imageCount);
    // The angle covered by one image; its inverse is stored so that an angle can be turned into an
    // image number by multiplication. Eight images give 0.785 and 1.273. With no images the
    // division yields infinity and the stored inverse becomes 0.
    const float sector = float(double(kTwoPi) / double(count));
    colors[n.treeInfo[slot]] = ColorRGBAf(count, float(1.0 / double(sector)), float(imageIndex), 0.0f);
    colors[n.treeSize[slot]] = ColorRGBAf(data.width, data.height, data.bottom, 0.0f);
    // Stops at the end of the name table as well, so images beyond the batch limit are left out
    // instead of indexing past it.
    for (uint32_t i = 0; i < data.imageCount && imageIndex < kBillboardMaxImagesPerBatch; ++i, ++imageIndex)
    {
        Vector4f c = data.imageTexCoords[i];
        if (data.rotated != nullptr && data.rotated[i] != 0)
        {
            // The rotated flag travels in the signs of z and w and so needs no property of its
            // own.
            c.z = -c.z;
            c.w = -c.w;
        }
        colors[n.imageTexCoords[imageIndex]] = ColorRGBAf(c.x, c.y, c.z, c.w);
    }
    return imageIndex;
}

// Fills a block for one billboard drawn without a batch, as if it sat alone in slot 0 with its
// images from 0. An asset that cannot be resolved leaves just the camera values in the block.
void BillboardBatchManager::MakeMaterialProperties(MaterialPropertyBlock& block,
                                                   const Matrix4x4f& cameraToWorld, int32_t assetInstanceID)
{
    block.Clear();
    if (BillboardAsset* asset = PPtr<BillboardAsset>::FromInstanceID(assetInstanceID))
    {
        BillboardRenderData data;
        asset->GetRenderData(data);
        // SetBillboardTreeProperties writes into a property sheet, so a temporary one collects the
        // values before they are copied into the block as vectors.
        ZelvaPropertySheet record;
        SetBillboardTreeProperties(record, data, 0, 0);
        for (const auto& entry : record.m_Colors)
            block.AddPropertyVector(entry.first,
                                    Vector4f(entry.second.r, entry.second.g, entry.second.b, entry.second.a));
    }
    SetCameraBillboardProperties(cameraToWorld, block);
    // Comes last because the hash has to cover the values added above.
    block.ComputeHash();
}

BillboardBatchManager::BillboardBatchManager()
{
    GlobalCallbacks::Get().beforeCameraRender.Register(CameraPreRenderCallback);
    GlobalCallbacks::Get().beforeCleanupEngine.Register(PurgeCallback);
}

BillboardBatchManager::~BillboardBatchManager()
{
    // The callbacks are removed first, so that neither can reach the manager while its batches are
    // being taken down.
    GlobalCallbacks::Get().beforeCameraRender.Unregister(CameraPreRenderCallback);
    GlobalCallbacks::Get().beforeCleanupEngine.Unregister(PurgeCallback);
    for (Batch& batch : m_Batches)
    {
        if (batch.rendererMaterial != nullptr)
            Object::DestroySingleObject(batch.rendererMaterial);
        if (batch.terrainMaterial != nullptr)
            Object::DestroySingleObject(batch.terrainMaterial);
    }
    // The entries' arrays are freed after this body ends, so outstanding fences are waited for
    // here; without a device there is nothing to wait on.
    for (Entry& entry : m_Entries)
        if (entry.fence != 0 && IsGfxDevice())
            GetGfxDevice().WaitOnCPUFence(entry.fence);
}

BillboardBatchManager& GetBillboardBatchManager()
{
    BillboardBatchManager*& holder = ManagerHolder();
    // Created on first use. After CleanupBillboardBatchManager has cleared the holder, a later
    // call builds a new, empty manager.
    if (holder == nullptr)
        holder = new BillboardBatchManager();
    return *holder;
}

void CleanupBillboardBatchManager()
{
    delete ManagerHolder();
    ManagerHolder() = nullptr;
}

// Checks the range only: a purged entry is still returned, with asset 0 and empty data. The
// pointer must not be kept across AddBillboard, which may grow the array.
const BillboardBatchManager::Entry* BillboardBatchManager::GetEntry(int index) const
{
    return index >= 0 && size_t(index) < m_Entries.size() ? &m_Entries[size_t(index)] : nullptr;
}

const BillboardBatchManager::Batch* BillboardBatchManager::GetBatch(int batch) const
{
    return batch >= 0 && size_t(batch) < m_Batches.size() ? &m_Batches[size_t(batch)] : nullptr;
}

const BillboardRenderData* BillboardBatchManager::GetBillboardData(int index) const
{
    const Entry* entry = GetEntry(index);
    return entry != nullptr ? &entry->data : nullptr;
}

// Copies the arrays into the entry and then points the entry's data at those copies, so drawing
// does not depend on the asset staying loaded or unchanged. The source must not point into the
// same entry's arrays, and its rotated array needs one flag per image.
void BillboardBatchManager::CopyRenderData(Entry& entry, const BillboardRenderData& source)
{
    entry.texCoords.assign(source.imageTexCoords, source.imageTexCoords + source.imageCount);
    entry.rotated.assign(source.rotated, source.rotated + source.imageCount);
    entry.vertices.assign(source.vertices, source.vertices + source.vertexCount);
    entry.indices.assign(source.indices, source.indices + source.indexCount);
    entry.data = source;
    entry.data.imageTexCoords = entry.texCoords.data();
    entry.data.rotated = entry.rotated.data();
    entry.data.vertices = entry.vertices.data();
    entry.data.indices = entry.indices.data();
}

// Releases the copied arrays but leaves entry.data as it was, with pointers that are no longer
// valid. Callers must therefore follow it with CopyRenderData or reset the data.
void BillboardBatchManager::FreeRenderData(Entry& entry)
{
    // A dynamic batch on the device's worker may still read these arrays.
    if (entry.fence != 0)
    {
        GetGfxDevice().WaitOnCPUFence(entry.fence);
        entry.fence = 0;
    }
    entry.texCoords.clear();
    entry.rotated.clear();
    entry.vertices.clear();
    entry.indices.clear();
    // clear keeps the capacity; shrinking asks the vectors to give the memory back too.
    entry.texCoords.shrink_to_fit();
    entry.rotated.shrink_to_fit();
    entry.vertices.shrink_to_fit();
    entry.indices.shrink_to_fit();
}

// Returns the index under which the asset is drawn, or -1 for ID 0. An asset already present gets
// the same index and one more reference, so calls must be paired with RemoveBillboard.
int BillboardBatchManager::AddBillboard(int32_t assetInstanceID)
{
    if (assetInstanceID == 0)
        return -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].asset == assetInstanceID)
        {
            ++m_Entries[i].references;
            return int(i);
        }
    // The free list hands out IDs from 1, so ID 1 is entry 0; PurgeUnusedBillboards adds the 1
    // again when it releases the ID.
    const int index = int(m_EntryIDs.Allocate() & IDFreeList::kIndexMask) - 1;
    if (size_t(index) >= m_Entries.size())
        m_Entries.resize(size_t(index) + 1);
    // The reference is taken after the resize, which may move the entries to new memory.
    Entry& entry = m_Entries[size_t(index)];
    entry = Entry();
    entry.asset = assetInstanceID;
    entry.references = 1;
    if (BillboardAsset* asset = PPtr<BillboardAsset>::FromInstanceID(assetInstanceID))
    {
        BillboardRenderData source;
        asset->GetRenderData(source);
        CopyRenderData(entry, source);
    }
    // The entry keeps its index even if no batch takes it, for instance for lack of a material;
    // RefreshBillboards tries again.
    AssignToBatch(index);
    return index;
}

// Drops a reference and frees nothing. The entry survives until the next purge, so an asset
// removed and added again before then keeps its index, batch and copied data.
void BillboardBatchManager::RemoveBillboard(int index)
{
    if (index >= 0 && size_t(index) < m_Entries.size() && m_Entries[size_t(index)].references > 0)
        --m_Entries[size_t(index)].references;
}

// Counts the images in use in a batch. Naming an entry leaves out its share, which tells the
// caller what the other trees need; -1 leaves out nobody, since empty slots are skipped anyway.
int BillboardBatchManager::BatchImageCount(const Batch& batch, int exceptEntry) const
{
    int images = 0;
    for (int slot : batch.slots)
        if (slot >= 0 && slot != exceptEntry)
            images += int(m_Entries[size_t(slot)].data.imageCount);
    return images;
}

// Finds the slot of an entry. As empty slots hold -1, searching for -1 returns the first free
// slot, or -1 if the batch is full.
int BillboardBatchManager::SlotOf(const Batch& batch, int entryIndex) const
{
    for (int s = 0; s < kBillboardTreesPerBatch; ++s)
        if (batch.slots[s] == entryIndex)
            return s;
    return -1;
}

// Puts an entry into the first batch with the same material hash, a free slot and enough image
// room, and opens a new batch if there is none. It works from the entry's copied data, which must
// be filled in beforehand. False leaves the entry without a batch.
bool BillboardBatchManager::AssignToBatch(int entryIndex)
{
    Entry& entry = m_Entries[size_t(entryIndex)];
    Zelva::Material* material = ResolveMaterial(entry.data.material);
    if (material == nullptr || entry.data.imageCount == 0)
        return false;
    if (entry.data.imageCount > kBillboardMaxImagesPerBatch)
    {
        ErrorStringObject(
            Format("Tree has too many billboard images (max %d).", int(kBillboardMaxImagesPerBatch)).c_str(),
            entry.asset);
        return false;
    }
    const uint32_t key = ComputeMaterialBatchHash(material);
    int found = -1;
    for (size_t b = 0; b < m_Batches.size() && found < 0; ++b)
    {
        const Batch& batch = m_Batches[b];
        if (batch.materialHash != key || SlotOf(batch, -1) < 0)
            continue;
        // The limit counts the images of all trees in the batch together: a batch holding 8 takes
        // a tree with 8 more only if the limit is at least 16.
        if (BatchImageCount(batch, -1) + int(entry.data.imageCount) <= kBillboardMaxImagesPerBatch)
            found = int(b);
    }
    if (found < 0)
    {
        found = int(m_BatchIDs.Allocate() & IDFreeList::kIndexMask) - 1;
        // Growing the array can move the batches, so references and pointers to a batch must be
        // fetched again after this method.
        if (size_t(found) >= m_Batches.size())
            m_Batches.resize(size_t(found) + 1);
        m_Batches[size_t(found)] = Batch();
        m_Batches[size_t(found)].materialHash = key;
    }
    Batch& batch = m_Batches[size_t(found)];
    // The slot assignment changes which tree and image properties the materials hold, so both
    // variants have to be rebuilt before their next use.
    batch.rendererMaterialDirty = batch.terrainMaterialDirty = true;
    batch.slots[SlotOf(batch, -1)] = entryIndex;
    entry.batch = found;
    // Recorded so that the next refresh can tell an unchanged asset from a changed one.
    entry.dataHash = ComputeDataHash(entry.data);
    return true;
}

void BillboardBatchManager::RemoveFromBatch(int entryIndex)
{
    Entry& entry = m_Entries[size_t(entryIndex)];
    if (entry.batch >= 0)
    {
        Batch& batch = m_Batches[size_t(entry.batch)];
        const int slot = SlotOf(batch, entryIndex);
        if (slot >= 0)
            batch.slots[slot] = -1;
        // The last tree has left: the batch's materials are destroyed and its ID becomes free for
        // reuse. With trees remaining, the materials are merely marked for a rebuild without the
        // departed one.
        if (batch.slots[0] < 0 && batch.slots[1] < 0 && batch.slots[2] < 0 && batch.slots[3] < 0)
        {
            if (batch.rendererMaterial != nullptr)
                Object::DestroySingleObject(batch.rendererMaterial);
            if (batch.terrainMaterial != nullptr)
                Object::DestroySingleObject(batch.terrainMaterial);
            batch = Batch();
            m_BatchIDs.Release(uint32_t(entry.batch + 1));
        }
        else
            batch.rendererMaterialDirty = batch.terrainMaterialDirty = true;
    }
    entry.dataHash = 0;
    entry.batch = -1;
}

void BillboardBatchManager::PurgeUnusedBillboards()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.asset == 0 || entry.references > 0)
            continue;
        // The entry leaves its batch while its index is still valid; only then are its data
        // dropped and its ID released, so a reused index cannot appear in an old slot.
        RemoveFromBatch(int(i));
        entry.asset = 0;
        FreeRenderData(entry);
        // The old data still points at the arrays just freed and would otherwise be handed out by
        // GetBillboardData.
        entry.data = BillboardRenderData();
        m_EntryIDs.Release(uint32_t(i + 1));
    }
}

// Brings entries up to date with their assets: unbatched ones try to join a batch, and batched
// ones are moved or copied anew when material, image count or contents changed. Calls that may
// change the batch array are followed by a fresh lookup or by leaving the iteration.
void BillboardBatchManager::RefreshBillboards()
{
    const bool face = FaceCameraPositionSetting();
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        const int index = int(i);
        if (entry.asset == 0)
            continue;
        // Loaded objects only: a refresh never loads.
        Object* object = Object::IDToPointer(entry.asset);
        // The ID may belong to an object of another type, so the class is checked before the cast.
        BillboardAsset* asset = object != nullptr && Object::IsDerivedFromClassID(object->GetClassID(), 226)
                                    ? static_cast<BillboardAsset*>(object)
                                    : nullptr;
        if (entry.batch < 0)
        {
            // The entry could not join a batch with the data it copied (no material or no
            // image then): it tries again with the asset's current data.
            if (asset != nullptr)
            {
                BillboardRenderData latest;
                asset->GetRenderData(latest);
                // Material and image count decide whether AssignToBatch accepts an entry, so a new
                // copy is made here only when one of them differs.
                if (latest.material != entry.data.material || latest.imageCount != entry.data.imageCount)
                {
                    FreeRenderData(entry);
                    CopyRenderData(entry, latest);
                    entry.dataHash = ComputeDataHash(latest);
                }
            }
            if (!AssignToBatch(index))
                continue;
        }
        if (asset == nullptr)
        {
            // With its asset not in memory the entry gives up its slot, but keeps its index,
            // references and copied data.
            RemoveFromBatch(index);
            continue;
        }
        BillboardRenderData current;
        asset->GetRenderData(current);
        // Out of its batch and into the first that fits, with the asset's current data.
        auto reassign = [&]()
        {
            RemoveFromBatch(index);
            FreeRenderData(entry);
            CopyRenderData(entry, current);
            AssignToBatch(index);
        };
        const uint32_t key = ComputeMaterialBatchHash(ResolveMaterial(current.material));
        // Fetched after the assignment above, which may have moved the batches.
        Batch* batch = &m_Batches[size_t(entry.batch)];
        if (key != batch->materialHash || face != m_FaceCameraPosition)
        {
            // Trees whose images share the batch still depend on its present material, so this one
            // moves out. If no other images are there, the batch takes the new hash in place and
            // its materials are rebuilt.
            if (BatchImageCount(*batch, index) > 0)
            {
                reassign();
                continue;
            }
            batch->materialHash = key;
            batch->rendererMaterialDirty = batch->terrainMaterialDirty = true;
        }
        // More images may no longer fit beside those of the other trees. Example: with 10 used by
        // others and a limit of 16, growing from 4 to 6 stays, while growing to 7 moves the tree.
        if (current.imageCount != entry.data.imageCount &&
            BatchImageCount(*batch, index) + int(current.imageCount) > kBillboardMaxImagesPerBatch)
        {
            reassign();
            continue;
        }
        // The outline is not in the data hash; a changed vertex or index count also takes a
        // new copy, so the copy never disagrees with its own counts.
        const uint32_t hash = ComputeDataHash(current);
        if (hash != entry.dataHash || current.material != entry.data.material ||
            current.vertexCount != entry.data.vertexCount || current.indexCount != entry.data.indexCount)
        {
            batch->rendererMaterialDirty = batch->terrainMaterialDirty = true;
            entry.dataHash = hash;
            // Waits for the entry's fence before the arrays are replaced, since an earlier draw
            // may still be reading them.
            FreeRenderData(entry);
            CopyRenderData(entry, current);
        }
    }
    // Stored after the loop so that the entries are all compared with the previous setting;
    // updating it earlier would hide the change from the later ones.
    m_FaceCameraPosition = face;
}

// Creates the batch's material on first use and refills the same object afterwards. Keeping the
// object matters because BeginBatch finds a batch by comparing material pointers.
void BillboardBatchManager::BuildBatchMaterial(Batch& batch, Zelva::Material*& material)
{
    if (material == nullptr)
    {
        material = NewMaterialObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        material->SetHideFlags(61);
        material->SetName("BillboardBatchManager Material");
    }
    int first = -1;
    for (int slot : batch.slots)
        if (slot >= 0 && first < 0)
            first = slot;
    // One tree's material can stand for the whole batch, because its trees were grouped by equal
    // material hash.
    Zelva::Material* source = first >= 0 ? ResolveMaterial(m_Entries[size_t(first)].data.material) : nullptr;
    if (source == nullptr)
    {
        material->SetShader(nullptr);
        return;
    }
    // The source's properties are copied before the tree values are written; the other way round
    // the copy would overwrite them.
    material->GetSavedProperties() = source->GetSavedProperties();
    int image = 0;
    // Images are packed in slot order: trees with 8 and 6 images in slots 0 and 2 occupy images 0
    // to 7 and 8 to 13.
    for (int s = 0; s < kBillboardTreesPerBatch; ++s)
        if (batch.slots[s] >= 0)
            image = SetBillboardTreeProperties(*material, m_Entries[size_t(batch.slots[s])].data, s, image);
    material->SetShader(source->GetShader());
    // The keyword set is replaced first, then the face-camera keyword is switched to the current
    // setting, so the setting wins over what the source material carried.
    material->SetShaderKeywords(source->GetShaderKeywordSet());
    if (FaceCameraPositionSetting())
        material->EnableKeyword(kFaceCameraKeyword);
    else
        material->DisableKeyword(kFaceCameraKeyword);
    material->ClearProperties();
}

// Builds the requested material on demand. The renderer and terrain variants have their own dirty
// flags, so rebuilding one does not make the other look current. Null means an unknown index or an
// entry without a batch.
Zelva::Material* BillboardBatchManager::GetBatchMaterial(int index, bool terrain)
{
    const Entry* entry = GetEntry(index);
    if (entry == nullptr || entry->batch < 0)
        return nullptr;
    Batch& batch = m_Batches[size_t(entry->batch)];
    Zelva::Material*& material = terrain ? batch.terrainMaterial : batch.rendererMaterial;
    bool& dirty = terrain ? batch.terrainMaterialDirty : batch.rendererMaterialDirty;
    if (dirty)
    {
        BuildBatchMaterial(batch, material);
        dirty = false;
    }
    return material;
}

Zelva::Material* BillboardBatchManager::GetRendererMaterial(int index)
{
    return GetBatchMaterial(index, false);
}

Zelva::Material* BillboardBatchManager::GetTerrainMaterial(int index)
{
    return GetBatchMaterial(index, true);
}

void BillboardBatchManager::ApplyPropertyBlocks(const MaterialPropertyBlock* block)
{
    GfxDevice& device = GetGfxDevice();
    // The camera values go to the device first and the caller's block after them; a null block, or
    // the camera block itself, needs no second call.
    device.SetMaterialProperties(m_CameraProperties);
    if (block != nullptr && block != &m_CameraProperties)
        device.SetMaterialProperties(*block);
}

void BillboardBatchManager::OnCameraPreRender(const Matrix4x4f& cameraToWorld)
{
    // Purging comes first, so unused trees free their slots before the refresh looks for room and
    // are not compared needlessly. Both run before drawing, when no batch is being collected.
    PurgeUnusedBillboards();
    RefreshBillboards();
    m_CameraProperties.Clear();
    SetCameraBillboardProperties(cameraToWorld, m_CameraProperties);
    m_CameraProperties.ComputeHash();
}

VertexDeclaration* BillboardBatchManager::GetBillboardVertexDeclaration()
{
    static MeshVertexFormat* format = nullptr;
    if (format == nullptr)
    {
        VertexChannelsLayout formats = kVertexChannelsDefault;
        // The second texture coordinate carries the four per-instance floats that
        // WriteBillboardGeometry copies behind the outline vertex. Its layout is 12 bytes of
        // position, 4 of slot word, 8 of outline and 16 of instance values.
        formats.channels[kShaderChannelTexCoord1].dimension = 4;
        ChannelInfoArray channels;
        BuildDefaultChannelInfo(kBillboardChannelMask, formats, channels.channels);
        format = GetMeshVertexFormatCache().GetMeshVertexFormat(channels);
    }
    return format != nullptr ? format->GetVertexDeclaration(kBillboardChannelMask, nullptr) : nullptr;
}

namespace
{
// Appends one record in the layout WriteBillboardGeometry reads: position, slot word, then the two
// scales, rotation and extra value.
void AppendInstance(std::vector<float>& instances, const Vector3f& position, int slot, float widthScale,
                    float heightScale, float rotation, float extra)
{
    // Slot 3 becomes the word 0x03000000. The bits are copied into the float unchanged, as a
    // numeric conversion would destroy them.
    const uint32_t word = uint32_t(slot) << 24;
    float slotWord;
    std::memcpy(&slotWord, &word, 4);
    const float record[kBillboardInstanceFloats] = {position.x, position.y,  position.z, slotWord,
                                                    widthScale, heightScale, rotation,   extra};
    instances.insert(instances.end(), record, record + kBillboardInstanceFloats);
}

// One chunk of the dynamic geometry buffer with the instances' geometry, drawn once.
void DrawBillboardChunk(const ChannelAssigns& channels, const BillboardRenderData* table, int tableSize,
                        const std::vector<float>& instances, int vertexCount, int indexCount)
{
    if (vertexCount <= 0 || indexCount <= 0)
        return;
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(kBillboardVertexStride, uint32_t(vertexCount), uint32_t(indexCount),
                      kPrimitiveTriangles, chunk))
        return;
    if (chunk.vbPtr == nullptr || chunk.ibPtr == nullptr)
    {
        // The chunk was granted without usable memory; it is handed back with nothing used and
        // then freed.
        vbo.ReleaseChunk(chunk, 0, 0);
        vbo.FreeChunk(chunk);
        return;
    }
    // Writing starts at vertex 0 of the chunk, which was sized from the two totals; they must
    // match what the instances expand to.
    WriteBillboardGeometry(static_cast<uint8_t*>(chunk.vbPtr), chunk.ibPtr, 0, table, tableSize,
                           instances.data(), int(instances.size()));
    // Writing must be finished and the chunk released before it is drawn, and freeing follows the
    // draw.
    vbo.ReleaseChunk(chunk, uint32_t(vertexCount), uint32_t(indexCount));
    vbo.DrawChunk(chunk, channels, BillboardBatchManager::GetBillboardVertexDeclaration());
    vbo.FreeChunk(chunk);
}
} // namespace

// Draws one billboard immediately, outside any batch. Its position is the origin, so the world
// matrix set by the caller places it, and the table holds just this entry as slot 0.
void BillboardBatchManager::RenderBillboard(const ChannelAssigns& channels, int index, float widthScale,
                                            float heightScale, float rotation, float extra)
{
    const Entry* entry = GetEntry(index);
    // Written as a negated comparison so that a NaN scale is rejected along with zero and negative
    // ones.
    if (entry == nullptr || !(widthScale > 0.0f) || !(heightScale > 0.0f))
        return;
    std::vector<float> instance;
    AppendInstance(instance, Vector3f(0.0f, 0.0f, 0.0f), 0, widthScale, heightScale, rotation, extra);
    DrawBillboardChunk(channels, &entry->data, 1, instance, int(entry->data.vertexCount),
                       int(entry->data.indexCount));
}

// Starts collecting instances for the batch that owns the material, which must come from
// GetRendererMaterial or GetTerrainMaterial. False means no batch owns it, and AddInstance then
// refuses instances. Only the address of the channels is kept, so they must live until EndBatch.
bool BillboardBatchManager::BeginBatch(const Zelva::Material* material, const ChannelAssigns& channels)
{
    m_CurrentBatch = -1;
    for (size_t b = 0; b < m_Batches.size() && m_CurrentBatch < 0 && material != nullptr; ++b)
        if (m_Batches[b].rendererMaterial == material || m_Batches[b].terrainMaterial == material)
            m_CurrentBatch = int(b);
    if (m_CurrentBatch < 0)
        return false;
    m_CurrentChannels = &channels;
    m_Instances.clear();
    m_VertexTotal = m_IndexTotal = 0;
    return true;
}

// Queues one tree for the current batch. False means nothing was queued: unknown index, scale not
// above zero, no open batch, or an entry belonging to another batch, for which the caller has to
// begin that batch first.
bool BillboardBatchManager::AddInstance(int index, const Vector3f& position, float widthScale,
                                        float heightScale, float rotation, float extra)
{
    const Entry* entry = GetEntry(index);
    if (entry == nullptr || !(widthScale > 0.0f) || !(heightScale > 0.0f) || m_CurrentBatch < 0 ||
        entry->batch != m_CurrentBatch)
        return false;
    const int slot = SlotOf(m_Batches[size_t(m_CurrentBatch)], index);
    AppendInstance(m_Instances, position, slot, widthScale, heightScale, rotation, extra);
    // These totals size the chunk in EndBatch, so they grow exactly with the instances accepted:
    // three trees with 6 vertices and 12 indices make 18 and 36.
    m_VertexTotal += int(entry->data.vertexCount);
    m_IndexTotal += int(entry->data.indexCount);
    return true;
}

void BillboardBatchManager::EndBatch()
{
    if (m_CurrentBatch >= 0 && !m_Instances.empty() && m_CurrentChannels != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        // The fence number is taken before the draw and stored in the batch's entries;
        // InsertCPUFence after the draw puts it into the command stream. FreeRenderData later
        // waits on it.
        const uint32_t fence = device.GetNextCPUFence();
        BillboardRenderData table[kBillboardTreesPerBatch];
        const Batch& batch = m_Batches[size_t(m_CurrentBatch)];
        for (int s = 0; s < kBillboardTreesPerBatch; ++s)
            if (batch.slots[s] >= 0)
            {
                Entry& entry = m_Entries[size_t(batch.slots[s])];
                // Copies counts and pointers, not arrays, so the entry's arrays must outlive the
                // draw. Free slots stay empty in the table, which keeps table positions equal to
                // the slots in the instance records.
                table[s] = entry.data;
                entry.fence = fence;
            }
        // The whole run is one draw with the identity world matrix: instance positions are
        // in world space.
        device.SetWorldMatrixAndType(Matrix4x4f(), TransformType(0));
        DrawBillboardChunk(*m_CurrentChannels, table, kBillboardTreesPerBatch, m_Instances, m_VertexTotal,
                           m_IndexTotal);
        device.InsertCPUFence();
    }
    // Reset even if nothing was drawn, so that AddInstance refuses instances until the next
    // successful BeginBatch and no stale channel pointer remains.
    m_CurrentBatch = -1;
    m_CurrentChannels = nullptr;
    m_Instances.clear();
    m_VertexTotal = m_IndexTotal = 0;
}
