#pragma once
// The detail layer of a terrain asset: grass and small meshes scattered over the ground. The
// detail map is a square grid of samples cut into square patches; a patch stores, for every
// prototype that occurs in it, one count byte per sample. The database also keeps the detail
// prototypes with their run-time meshes (a quad or the prefab's mesh, uvs remapped into the
// one detail atlas texture), the waving-grass settings, and carries the tree database's fields
// in its stored form. Patch meshes for the detail renderer are built from it (BuildMesh).
//
// Layers whose index is not below the prototype count (a shorter list given by
// SetDetailPrototypes) are skipped by every reader until RemoveInvalidLayers drops them.
// Main thread only, except SetupPreloadedAtlas, which the loading thread may run.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Random.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cstdint>
#include <vector>

class Mesh;
class Texture2D;
class TerrainData;
namespace Zelva
{
class GameObject;
}

enum DetailRenderMode
{
    kDetailBillboard = 0, // GrassBillboard
    kDetailMeshLit = 1,   // VertexLit
    kDetailMeshGrass = 2, // Grass
    kDetailRenderModeCount = 3
};

// Whether the object is loaded or can be loaded (the upgrade of version 1 prototypes).
bool DetailPrototypeObjectExists(int32_t instanceID);

struct DetailPatch
{
    AABB bounds;
    std::vector<uint8_t> layerIndices;
    std::vector<uint8_t> numberOfObjects;
    bool dirty = false;

    static const char* GetTypeString() { return "DetailPatch"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(layerIndices, "layerIndices");
        transfer.Align();
        transfer.Transfer(numberOfObjects, "numberOfObjects");
        transfer.Align();
        if (transfer.IsReading())
            dirty = false;
    }
};

struct DetailPrototype
{
    PPtr<Zelva::GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor = ColorRGBAf(67 / 255.0f, 249 / 255.0f, 42 / 255.0f, 1.0f);
    ColorRGBAf dryColor = ColorRGBAf(205 / 255.0f, 188 / 255.0f, 26 / 255.0f, 1.0f);
    float lightmapFactor = 1.0f;
    int32_t renderMode = kDetailMeshGrass;
    int32_t usePrototypeMesh = 0;

    // Run-time mesh in prototype space (not stored); empty when preparation failed.
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> triangles;

    static const char* GetTypeString() { return "DetailPrototype"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class DetailDatabase
{
public:
    enum
    {
        kMaxPatchCount = 10000,
        kMinPatchSamples = 8,
        kMaxPatchSamples = 1000,
        kMaxPatchVertices = 65000,
        kAtlasHideFlags = 61,
        kMaxAtlasSize = 2048
    };

    DetailDatabase(TerrainData& owner, TreeDatabase& trees);
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    static const char* GetTypeString() { return "DetailDatabase"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    TerrainData& GetOwner() const { return m_Owner; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    int GetResolution() const { return m_PatchCount * m_PatchSamples; }
    int GetResolutionPerPatch() const { return m_PatchSamples; }
    void SetDetailResolution(int detailResolution, int resolutionPerPatch);

    // Rectangles in detail-map samples (x along the terrain's x axis, y along its z axis).
    int GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight, int* layers) const;
    void GetLayer(int xBase, int yBase, int width, int height, int prototype, int* out) const;
    void SetLayer(int xBase, int yBase, int width, int height, int prototype, const int* in);
    void ResetDirtyDetails();
    bool IsPatchEmpty(int x, int y) const;
    bool IsPatchDirty(int x, int y) const;
    void RemoveInvalidLayers();
    const DetailPatch& GetPatch(int x, int y) const { return m_Patches[size_t(y) * m_PatchCount + x]; }

    // Prototypes and atlas.
    void SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes);
    const std::vector<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    void RemoveDetailPrototype(int index);
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty()
    {
        if (m_PrototypesDirty)
            RefreshPrototypes();
    }
    bool ArePrototypesDirty() const { return m_PrototypesDirty; }
    void SetupPreloadedAtlas();
    void DestroyAtlas();
    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }
    std::vector<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }

    // Waving-grass settings (plain fields; nobody is notified).
    ColorRGBAf m_WavingGrassTint = ColorRGBAf(0.7f, 0.6f, 0.5f, 0.0f);
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;

    // Patch meshes: the sizes of patch (px, py)'s mesh for a render mode (the counts of a
    // layer cut to what fits under 65000 vertices, with a warning), and the mesh itself (null
    // when it has no geometry; hide flags 61, owned by the caller).
    void CountPatchVertices(const DetailPatch& patch, DetailRenderMode mode, float density, int& vertexCount,
                            int& indexCount) const;
    Mesh* BuildMesh(int px, int py, const Vector3f& size, DetailRenderMode mode, float density);
    void GenerateMesh(Mesh& mesh, int px, int py, const Vector3f& size, DetailRenderMode mode, float density,
                      int vertexCount, int indexCount);

    // The objects a sample with the count places at the density (dither by local column and
    // row).
    static int SampleObjectCount(int column, int row, int count, float density);

private:
    // The prototype a layer entry names, or null when the index is past the list.
    const DetailPrototype* LayerPrototype(uint8_t index) const
    {
        return index < m_DetailPrototypes.size() ? &m_DetailPrototypes[index] : nullptr;
    }
    template <class Visit>
    void VisitRectangle(int xBase, int yBase, int width, int height, Visit visit) const;
    void ValidateLoadedPatches();
    void SetupPrototypeMeshes(std::vector<Texture2D*>& textures);
    static bool SetupMeshPrototype(DetailPrototype& prototype, Texture2D*& texture);
    static void ClearPrototypeMeshData(DetailPrototype& prototype);
    static void RemapPrototypeUVs(DetailPrototype& prototype, const Rectf& rect);
    static void ChooseAtlasColorSpace(Texture2D& atlas, const std::vector<Texture2D*>& textures);
    int32_t OwnerID() const;

    TerrainData& m_Owner;
    TreeDatabase& m_Trees;
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int32_t m_PatchCount = 0;
    int32_t m_PatchSamples = 8;
    std::vector<Vector3f> m_RandomRotations;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;

    Rand m_Random;
    bool m_PrototypesDirty = true;
    Texture2D* m_AtlasTexture = nullptr;
    std::vector<Rectf> m_PreloadedAtlasRects;
};

template <class TransferFunction> void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor", 0x200000);
    transfer.Transfer(dryColor, "dryColor", 0x200000);
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        usePrototypeMesh = DetailPrototypeObjectExists(prototype.GetInstanceID()) ? 1 : 0;
}

template <class TransferFunction> void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint", 0x200000);
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    m_Trees.Transfer(transfer);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
    if (transfer.IsReading())
        ValidateLoadedPatches();
}
