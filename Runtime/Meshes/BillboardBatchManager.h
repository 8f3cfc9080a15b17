#pragma once
// The billboard batch manager: one entry per billboard asset in use, holding a private copy
// of the asset's render data. Entries whose materials differ only in the per-tree billboard
// constants share a batch of at most four assets and 32 images; each batch has one material
// that carries the constants of all its assets. Geometry (one copy of an asset's outline per
// instance, spread out by the shader) goes straight into the device's dynamic geometry
// buffer, one billboard at a time or many instances in one draw.

#include "Runtime/Foundation/Containers/IDFreeList.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Meshes/BillboardAsset.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <cstdint>
#include <vector>

class ChannelAssigns;
class VertexDeclaration;
class ZelvaPropertySheet;
class Camera;
namespace Zelva
{
class Material;
}

enum
{
    kBillboardMaxImagesPerBatch = 32,
    kBillboardTreesPerBatch = 4,
    kBillboardInstanceFloats = 8,
    kBillboardVertexStride = 40,
    kBillboardChannelMask = 29,
};

// Writes the indices (each plus the running base vertex) and then the 40-byte vertices of a
// run of instances (8 floats each; the top byte of the fourth word is the tree slot into
// `table`). Answers the instance count.
int WriteBillboardGeometry(uint8_t* vertices, uint16_t* indices, int baseVertex,
                           const BillboardRenderData* table, int tableSize, const float* instances,
                           int floatCount);
// CRC of a material with its billboard constants zeroed: materials that differ only there
// share the key. 0 for no material.
uint32_t ComputeMaterialBatchHash(Zelva::Material* material);
// The camera's billboard tangent, normal and xz angle into the block.
void SetCameraBillboardProperties(const Matrix4x4f& cameraToWorld, MaterialPropertyBlock& block);
// The constants of one asset in tree slot `slot`; its images from `imageIndex` on. Answers
// the next free image index.
int SetBillboardTreeProperties(Zelva::Material& material, const BillboardRenderData& data, int slot,
                               int imageIndex);
int SetBillboardTreeProperties(ZelvaPropertySheet& saved, const BillboardRenderData& data, int slot,
                               int imageIndex);

class BillboardBatchManager
{
public:
    struct Entry
    {
        int32_t asset = 0;
        int references = 0;
        BillboardRenderData data;
        uint32_t fence = 0;
        uint32_t dataHash = 0;
        int batch = -1;
        // Owned copies the render data points into.
        std::vector<Vector4f> texCoords;
        std::vector<uint8_t> rotated;
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
    };
    struct Batch
    {
        uint32_t materialHash = 0;
        Zelva::Material* rendererMaterial = nullptr;
        bool rendererMaterialDirty = true;
        Zelva::Material* terrainMaterial = nullptr;
        bool terrainMaterialDirty = true;
        int slots[kBillboardTreesPerBatch] = {-1, -1, -1, -1};
    };

    BillboardBatchManager();
    ~BillboardBatchManager();
    BillboardBatchManager(const BillboardBatchManager&) = delete;
    BillboardBatchManager& operator=(const BillboardBatchManager&) = delete;

    int AddBillboard(int32_t assetInstanceID);
    void RemoveBillboard(int index);
    const BillboardRenderData* GetBillboardData(int index) const;
    Zelva::Material* GetRendererMaterial(int index);
    Zelva::Material* GetTerrainMaterial(int index);
    void ApplyPropertyBlocks(const MaterialPropertyBlock* block);
    void RenderBillboard(const ChannelAssigns& channels, int index, float widthScale, float heightScale,
                         float rotation, float extra);
    bool BeginBatch(const Zelva::Material* material, const ChannelAssigns& channels);
    bool AddInstance(int index, const Vector3f& position, float widthScale, float heightScale, float rotation,
                     float extra);
    void EndBatch();

    void PurgeUnusedBillboards();
    void RefreshBillboards();
    // Purge, refresh and the camera's billboard vectors (run before every camera renders).
    void OnCameraPreRender(const Matrix4x4f& cameraToWorld);
    // One asset's batch constants in tree slot 0 (its images from 0 on) and the billboard
    // vectors of a camera, given by its camera-to-world matrix, into a cleared block with its
    // hash recomputed. An asset that does not resolve leaves the block with the camera's
    // vectors only.
    static void MakeMaterialProperties(MaterialPropertyBlock& block, const Matrix4x4f& cameraToWorld,
                                       int32_t assetInstanceID);

    // Read by tests and the statistics.
    const Entry* GetEntry(int index) const;
    const Batch* GetBatch(int batch) const;
    size_t GetBatchCount() const { return m_Batches.size(); }
    const MaterialPropertyBlock& GetCameraProperties() const { return m_CameraProperties; }
    static VertexDeclaration* GetBillboardVertexDeclaration();

private:
    bool AssignToBatch(int entryIndex);
    void RemoveFromBatch(int entryIndex);
    void CopyRenderData(Entry& entry, const BillboardRenderData& source);
    void FreeRenderData(Entry& entry);
    int BatchImageCount(const Batch& batch, int exceptEntry) const;
    int SlotOf(const Batch& batch, int entryIndex) const;
    Zelva::Material* GetBatchMaterial(int index, bool terrain);
    void BuildBatchMaterial(Batch& batch, Zelva::Material*& material);

    IDFreeList m_EntryIDs;
    std::vector<Entry> m_Entries;
    IDFreeList m_BatchIDs;
    std::vector<Batch> m_Batches;
    MaterialPropertyBlock m_CameraProperties;
    bool m_FaceCameraPosition = false;
    int m_CurrentBatch = -1;
    const ChannelAssigns* m_CurrentChannels = nullptr;
    std::vector<float> m_Instances;
    int m_VertexTotal = 0;
    int m_IndexTotal = 0;
};

BillboardBatchManager& GetBillboardBatchManager();
// Destroys the manager (player clean-up); the next GetBillboardBatchManager makes a new one.
void CleanupBillboardBatchManager();
