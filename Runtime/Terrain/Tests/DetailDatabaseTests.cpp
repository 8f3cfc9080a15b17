// The detail database: the detail map's geometry, reading and writing count rectangles, the
// consistency of stored patches, and the prototypes' run-time meshes with the atlas.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Tests/DetailTestSupport.h"
#include "Runtime/Textures/TextureAtlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using terraintest::FillLayer;
using terraintest::QuadPrototype;

// Shared set-up for the tests below. `objects` makes the terrain data, textures and meshes that a
// test uses. The captured log is one list shared by all tests, so it is emptied before each test,
// and exact line counts such as 1u or 4u hold whatever ran earlier.
class DetailDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        logcapture::Lines().clear();
    }
    DetailDatabase& Details(TerrainData* data) { return data->GetDetailDatabase(); }
    // A database of 2 x 2 patches of 8 samples with the given number of quad prototypes.
    DetailDatabase& WithPrototypes(int count)
    {
        // 16 samples at 8 per patch give 16 / 8 = 2 patches along each side, so samples 0 to 7
        // fall in patch 0 and 8 to 15 in patch 1. The tests' coordinates rely on this split.
        TerrainData* data = objects.Data(16, 8);
        std::vector<DetailPrototype> prototypes;
        for (int i = 0; i < count; ++i)
            prototypes.push_back(QuadPrototype(objects.Texture(4, ColorRGBA32(0, 200, 0, 255))));
        Details(data).SetDetailPrototypes(prototypes);
        // Lines logged while the prototypes were set are dropped, so a test counts just what its
        // own calls log.
        logcapture::Lines().clear();
        return Details(data);
    }
    // Counts whole lines equal to the text; a line that merely contains it does not count, so the
    // expected messages must match to the last character.
    size_t Logged(const std::string& text) const
    {
        return size_t(std::count(logcapture::Lines().begin(), logcapture::Lines().end(), text));
    }
    terraintest::DetailTestObjects objects;
};

TEST_F(DetailDatabaseTest, TheResolutionGivesPatchCountAndSamples)
{
    // Expected figures: patches is resolution / perPatch, or 0 when either is not positive, and
    // total is patches times the clamped samples. For 1024 and 4 that is 256 patches of 8 samples,
    // total 2048, twice the resolution asked for.
    struct Case
    {
        const char* name;
        int resolution, perPatch;
        int patches, samples, total;
    } cases[] = {
        {"16 per patch", 1024, 16, 64, 16, 1024},
        {"samples clamp up to 8", 1024, 4, 256, 8, 2048},
        // The count divides by the value before its clamp.
        {"samples clamp down to 1000", 100, 3000, 0, 1000, 0},
        {"no per-patch resolution", 1024, 0, 0, 8, 0},
        {"negative resolution", -64, 8, 0, 8, 0},
        {"negative per-patch resolution", 64, -8, 0, 8, 0},
    };
    TerrainData* data = objects.Data(16, 8);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One database goes through every case in turn, so each case also checks that nothing of
        // the previous geometry remains.
        Details(data).SetDetailResolution(c.resolution, c.perPatch);
        EXPECT_EQ(Details(data).GetPatchCount(), c.patches);
        EXPECT_EQ(Details(data).GetResolutionPerPatch(), c.samples);
        EXPECT_EQ(Details(data).GetResolution(), c.total);
        // The last patch has index patches - 1 on both axes; with no patches that would be -1,
        // hence the guard.
        if (c.patches > 0)
            EXPECT_TRUE(Details(data).IsPatchEmpty(c.patches - 1, c.patches - 1));
    }
    // Puts back the geometry the data was created with.
    Details(data).SetDetailResolution(16, 8);
}

TEST_F(DetailDatabaseTest, SetLayerClampsCountsAndClearsTheDirtyFlags)
{
    // Two prototypes make index 1 valid while layer 0 stays unwritten, so a layer index stored
    // wrongly would show up.
    DetailDatabase& details = WithPrototypes(2);
    // Samples (7, 7), (8, 7), (7, 8) and (8, 8): one in each of the four patches.
    const int in[4] = {300, -5, 7, 0};
    // Values run along x first: 300 goes to (7, 7), -5 to (8, 7), 7 to (7, 8) and 0 to (8, 8).
    // Counts are stored as bytes, so 300 becomes 255 and -5 becomes 0.
    details.SetLayer(7, 7, 2, 2, 1, in);
    // Starting at -1 tells a sample that was not read from one that was read as 0.
    int out[4] = {-1, -1, -1, -1};
    details.GetLayer(7, 7, 2, 2, 1, out);
    // The patches whose only write was 0 drop the block again, so their samples are not read.
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{255, -1, 7, -1}));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            SCOPED_TRACE(x + 2 * y);
            // Both patches with x == 1 received just zeros (-5 clamped, and 0), so they list no
            // layer; both with x == 0 list layer 1.
            EXPECT_EQ(details.GetPatch(x, y).layerIndices,
                      x == 0 ? std::vector<uint8_t>{1} : std::vector<uint8_t>{});
            // Writing counts must leave no patch marked dirty, whether its block was kept or
            // dropped again.
            EXPECT_FALSE(details.IsPatchDirty(x, y));
        }
    // One slot per prototype is enough room: the call returns how many layers it found and writes
    // their indices here. A null array, as used further down, asks for the number alone.
    int layers[2] = {-1, -1};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 16, layers), 1);
    EXPECT_EQ(layers[0], 1);
    // A patch that lists the prototype is reported even where its counts are all 0.
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 1, 1, nullptr), 1);
    // Writing 0 over patch (0, 1)'s only count removes its block.
    const int zero = 0;
    // Sample row 8 is the first row of patch row 1, so this write reaches patch (0, 1) and leaves
    // the 255 at (7, 7) in patch (0, 0).
    details.SetLayer(7, 8, 1, 1, 1, &zero);
    EXPECT_TRUE(details.IsPatchEmpty(0, 1));
    EXPECT_FALSE(details.IsPatchEmpty(0, 0));
    EXPECT_TRUE(logcapture::Lines().empty());
}

TEST_F(DetailDatabaseTest, ZerosOverPatchesWithoutTheLayerChangeNothing)
{
    DetailDatabase& details = WithPrototypes(2);
    // Patch (0, 0) gets a full block of 3s for prototype 0. The zeros for prototype 1 then cover
    // all four patches and must add no block to any of them.
    FillLayer(details, 0, 0, 8, 8, 0, 3);
    FillLayer(details, 0, 0, 16, 16, 1, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(details.GetPatch(x, y).layerIndices,
                      (x == 0 && y == 0 ? std::vector<uint8_t>{0} : std::vector<uint8_t>{}));
    // Reading a prototype no patch holds leaves the array as it was.
    std::vector<int> out(64, -7);
    details.GetLayer(0, 0, 8, 8, 1, out.data());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int v) { return v == -7; }));
    // Zeros over the whole block of prototype 0 remove it from its patch.
    FillLayer(details, 0, 0, 8, 8, 0, 0);
    EXPECT_TRUE(details.IsPatchEmpty(0, 0));
}

TEST_F(DetailDatabaseTest, RectanglesOutsideTheMapTouchNothing)
{
    DetailDatabase& details = WithPrototypes(1);
    // Every sample holds 1, so a read that strays onto the map would overwrite the 9s in the
    // buffer below.
    FillLayer(details, 0, 0, 16, 16, 0, 1);
    struct Case
    {
        // Rectangles are half open: x = -4 with width 4 ends at 0 and covers no sample, and x = 16
        // is the first column past the map. In the last case x + w is 2^31, one more than a 32-bit
        // int can hold, so the bounds test has to cope with sums that overflow.
        const char* name;
        int x, y, w, h;
    } cases[] = {
        {"ends at 0", -4, 0, 4, 4},
        {"starts at the far edge", 16, 0, 4, 4},
        {"below the map", 0, -10, 4, 5},
        {"zero width", 4, 4, 0, 4},
        {"far beyond", 1 << 30, 1 << 30, 1 << 30, 1 << 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The product is taken in size_t, since 2^30 * 2^30 = 2^60 does not fit an int. That case
        // gets a one-element buffer as a mark to skip the read; the others need at most 20 values,
        // and 64 covers them.
        std::vector<int> buffer(size_t(std::max(c.w, 1)) * size_t(std::max(c.h, 1)) > 64 ? 1 : 64, 9);
        EXPECT_EQ(details.GetSupportedLayers(c.x, c.y, c.w, c.h, nullptr), 0);
        if (buffer.size() == 64)
        {
            details.GetLayer(c.x, c.y, c.w, c.h, 0, buffer.data());
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int v) { return v == 9; }));
        }
    }
    // A rectangle partly over the map is clipped: only the samples inside are written.
    const int in[4] = {5, 5, 5, 5};
    // Of the 2 x 2 samples starting at (15, 15), just the first lies on the 16 x 16 map.
    details.SetLayer(15, 15, 2, 2, 0, in);
    int out[4] = {0, 0, 0, 0};
    // The three samples off the map are not read, so their entries keep the 0 they started with.
    details.GetLayer(15, 15, 2, 2, 0, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{5, 0, 0, 0}));
}

TEST_F(DetailDatabaseTest, IndexErrorsComeBeforeResolutionErrors)
{
    // Zero resolution and no prototypes: both errors apply to the first write, and the log shows
    // which check runs first.
    TerrainData* data = objects.Data(0, 8);
    const int one = 1;
    Details(data).SetLayer(0, 0, 1, 1, 0, &one);
    EXPECT_EQ(Logged("Detail index out of bounds in DetailDatabase.SetLayers"), 1u);
    EXPECT_EQ(Logged("Terrain has zero detail resolution"), 0u);
    // With one prototype, index 0 becomes valid and the resolution check is reached.
    Details(data).SetDetailPrototypes({QuadPrototype(objects.Texture(4, ColorRGBA32(0, 0, 0, 255)))});
    logcapture::Lines().clear();
    Details(data).SetLayer(0, 0, 1, 1, 0, &one);
    EXPECT_EQ(Details(data).GetSupportedLayers(0, 0, 1, 1, nullptr), 0);
    // One line from SetLayer and one from GetSupportedLayers.
    EXPECT_EQ(Logged("Terrain has zero detail resolution"), 2u);
    // A negative index is refused by the same check as one past the end, again ahead of the
    // resolution.
    Details(data).SetLayer(0, 0, 1, 1, -1, &one);
    EXPECT_EQ(Logged("Detail index out of bounds in DetailDatabase.SetLayers"), 1u);
}

TEST_F(DetailDatabaseTest, LayersPastAShorterPrototypeListAreSkippedThenRemovedOncePerIndex)
{
    DetailDatabase& details = WithPrototypes(4);
    // After these three fills patch (0, 0) holds layers 3, 2 and 0, while the other three patches
    // hold layer 3 alone.
    FillLayer(details, 0, 0, 16, 16, 3, 2);
    FillLayer(details, 0, 0, 8, 8, 2, 2);
    FillLayer(details, 0, 0, 8, 8, 0, 1);
    std::vector<DetailPrototype> shorter(details.GetDetailPrototypes().begin(),
                                         details.GetDetailPrototypes().begin() + 2);
    // Shortening the list to two prototypes does not touch the stored patches; layers 2 and 3 stay
    // in them until RemoveInvalidLayers runs.
    details.SetDetailPrototypes(shorter);
    // Every reader skips the layers 2 and 3 that are still stored.
    int layers[4] = {-1, -1, -1, -1};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 16, layers), 1);
    EXPECT_EQ(layers[0], 0);
    int count = 0, indices = 0;
    // Patch (1, 1) holds layer 3 alone, so once that is skipped there is nothing to count.
    details.CountPatchVertices(details.GetPatch(1, 1), kDetailMeshGrass, 1.0f, count, indices);
    EXPECT_EQ(count, 0);
    logcapture::Lines().clear();
    details.RemoveInvalidLayers();
    // Layer 3 is removed from four patches yet reported once, and the lines come in ascending
    // index order although 3 was written first.
    EXPECT_EQ(logcapture::Lines(), (std::vector<std::string>{"Detail removed: invalid detail layer 2",
                                                             "Detail removed: invalid detail layer 3"}));
    EXPECT_EQ(details.GetPatch(0, 0).layerIndices, std::vector<uint8_t>{0});
    // Three blocks of 8 x 8 = 64 counts were stored; the one for layer 0 is left, so the counts of
    // the removed layers went along with their indices.
    EXPECT_EQ(details.GetPatch(0, 0).numberOfObjects.size(), 64u);
    EXPECT_TRUE(details.IsPatchEmpty(1, 1));
}

// ---- Stored form ----

TEST_F(DetailDatabaseTest, StoredPatchesThatDoNotFitTheirFiguresAreDropped)
{
    DetailDatabase& details = WithPrototypes(2);
    FillLayer(details, 0, 0, 16, 16, 1, 4);
    details.m_WavingGrassAmount = 0.25f;
    TerrainData& source = details.GetOwner();
    // Taken while the patches are still consistent, to show that a sound copy reads back without a
    // log line before the damaged forms are tried.
    const dynamic_array<uint8_t> good = terraintest::WriteStored(source);
    // The copy starts with a single patch (8 / 8 = 1), so the patch count of 2 checked below must
    // come from the stored data.
    TerrainData* copy = objects.Data(8, 8);
    terraintest::ReadStored(*copy, good);
    EXPECT_TRUE(logcapture::Lines().empty());
    ASSERT_EQ(Details(copy).GetPatchCount(), 2);
    EXPECT_EQ(Details(copy).GetDetailPrototypes().size(), 2u);
    EXPECT_FLOAT_EQ(Details(copy).m_WavingGrassAmount, 0.25f);
    std::vector<int> out(256, 0);
    Details(copy).GetLayer(0, 0, 16, 16, 1, out.data());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int v) { return v == 4; }));

    // A block of the wrong size empties its patch; a patch count the patches do not make
    // drops the details.
    DetailPatch& first = const_cast<DetailPatch&>(details.GetPatch(0, 0));
    first.numberOfObjects.pop_back();
    terraintest::ReadStored(*copy, terraintest::WriteStored(source));
    EXPECT_TRUE(Details(copy).IsPatchEmpty(0, 0));
    // The damage is confined to its own patch; the neighbour keeps its counts.
    EXPECT_FALSE(Details(copy).IsPatchEmpty(1, 0));
    EXPECT_EQ(Logged("Detail patch 0 holds 63 counts for 1 layers of 64 samples; the patch is emptied."), 1u);
    // 24 / 8 = 3 patches along each side, 9 in all: a count that can be found in the stored bytes.
    details.SetDetailResolution(24, 8);
    FillLayer(details, 0, 0, 24, 24, 0, 1);
    dynamic_array<uint8_t> bytes = terraintest::WriteStored(source);
    // The stored patch count follows the patches and prototypes (after the name and the
    // splat layer): find the 3 and make it 5.
    logcapture::Lines().clear();
    bool patched = false;
    // Looks in 4-byte steps for the 32-bit value 3, low byte first, followed by the 8 samples per
    // patch. The pair makes a chance match less likely than 3 alone, the i + 8 bound keeps bytes[i
    // + 5] inside the array, and the loop ends at the first match.
    for (size_t i = 0; i + 8 <= bytes.size() && !patched; i += 4)
        if (bytes[i] == 3 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 0 &&
            bytes[i + 4] == 8 && bytes[i + 5] == 0)
        {
            bytes[i] = 5;
            patched = true;
        }
    // Without a match the data would still be valid, and the checks that follow would fail for a
    // misleading reason.
    ASSERT_TRUE(patched);
    terraintest::ReadStored(*copy, bytes);
    // A patch count of 5 needs 5 * 5 = 25 patches but 9 are stored, so the whole detail map is
    // dropped rather than one patch.
    EXPECT_EQ(Details(copy).GetPatchCount(), 0);
    EXPECT_EQ(Logged("Detail database holds 9 patches for a patch count of 5; the details are dropped."), 1u);
}

// ---- Prototypes and atlas ----

TEST_F(DetailDatabaseTest, QuadPrototypesSpanTheirAtlasRectangles)
{
    TerrainData* data = objects.Data(16, 8);
    Texture2D* red = objects.Texture(16, ColorRGBA32(255, 0, 0, 255));
    Texture2D* green = objects.Texture(8, ColorRGBA32(0, 255, 0, 255));
    // The quad without a texture sits in the middle, so a rectangle list that skipped it would
    // give the third prototype the wrong rectangle.
    std::vector<DetailPrototype> prototypes = {QuadPrototype(red), QuadPrototype(nullptr),
                                               QuadPrototype(green)};
    Details(data).SetDetailPrototypes(prototypes);
    // Setting the prototypes refreshes them at once; no separate refresh call is needed.
    EXPECT_FALSE(Details(data).ArePrototypesDirty());
    Texture2D* atlas = Details(data).GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetHideFlags(), 61);
    // The same packing of the same textures gives the rectangles to expect.
    Texture2D* expected = objects.Texture(2, ColorRGBA32(0, 0, 0, 0));
    // The null entry keeps its place so that rects[i] belongs to prototype i.
    Texture2D* textures[3] = {red, nullptr, green};
    Rectf rects[3];
    ASSERT_TRUE(PackTextureAtlasSimple(expected, 2048, 3, textures, rects, 0, false, false));
    const std::vector<DetailPrototype>& out = Details(data).GetDetailPrototypes();
    for (int i : {0, 2})
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(out[i].uvs.size(), 4u);
        // uvs[0] is the corner at the rectangle's x and y, and uvs[2] the opposite corner, found
        // by adding width and height.
        EXPECT_FLOAT_EQ(out[i].uvs[0].x, rects[i].x);
        EXPECT_FLOAT_EQ(out[i].uvs[0].y, rects[i].y);
        EXPECT_FLOAT_EQ(out[i].uvs[2].x, rects[i].x + rects[i].width);
        EXPECT_FLOAT_EQ(out[i].uvs[2].y, rects[i].y + rects[i].height);
        // The two triangles share the diagonal between vertices 0 and 2.
        EXPECT_EQ(out[i].triangles, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
        EXPECT_EQ(out[i].colors[0].a, 0);
        EXPECT_EQ(out[i].colors[1].r, 255);
    }
    // The 16-pixel texture takes a wider part of the atlas than the 8-pixel one, so the two uv
    // checks above cannot pass with the rectangles swapped.
    EXPECT_GT(rects[0].width, rects[2].width);
    // A quad without a texture is emptied: no geometry comes from it.
    EXPECT_TRUE(out[1].vertices.empty());
    EXPECT_TRUE(out[1].uvs.empty());
    EXPECT_TRUE(out[1].triangles.empty());
}

TEST_F(DetailDatabaseTest, AnAtlasPackedAheadIsFinishedByTheRefresh)
{
    TerrainData* data = objects.Data(16, 8);
    Texture2D* red = objects.Texture(16, ColorRGBA32(255, 0, 0, 255));
    Texture2D* green = objects.Texture(8, ColorRGBA32(0, 255, 0, 255));
    DetailDatabase& details = Details(data);
    // The prototypes as stored: not refreshed yet, with the texture list packed ahead.
    const_cast<std::vector<DetailPrototype>&>(details.GetDetailPrototypes()) = {QuadPrototype(red),
                                                                                QuadPrototype(green)};
    // The list has the same textures in the same order as the prototypes, so the rectangles packed
    // ahead fit them.
    details.GetPreloadTextureAtlasData() = {PPtr<Texture2D>(red), PPtr<Texture2D>(green)};
    details.SetupPreloadedAtlas();
    Texture2D* atlas = details.GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetInstanceID(), 0) << "not registered on the loading thread";
    // Packing ahead makes just the texture; the prototypes stay dirty until the refresh gives them
    // their uvs.
    EXPECT_TRUE(details.ArePrototypesDirty());
    details.RefreshPrototypesIfDirty();
    // The refresh keeps the texture packed ahead, hence the same pointer, and gives it the
    // instance ID it lacked.
    EXPECT_EQ(details.GetAtlasTexture(), atlas);
    EXPECT_NE(atlas->GetInstanceID(), 0);
    Texture2D* expected = objects.Texture(2, ColorRGBA32(0, 0, 0, 0));
    Texture2D* textures[2] = {red, green};
    Rectf rects[2];
    ASSERT_TRUE(PackTextureAtlasSimple(expected, 2048, 2, textures, rects, 0, false, false));
    EXPECT_FLOAT_EQ(details.GetDetailPrototypes()[1].uvs[2].x, rects[1].x + rects[1].width);
    EXPECT_FLOAT_EQ(details.GetDetailPrototypes()[1].uvs[2].y, rects[1].y + rects[1].height);

    // A list with an entry that does not resolve packs nothing ahead; the refresh packs the
    // prototypes' own textures into the atlas it has.
    details.GetPreloadTextureAtlasData() = {PPtr<Texture2D>(red), PPtr<Texture2D>::FromInstanceID(123456789)};
    // The old atlas goes first, so the null check shows that the set-up packed nothing, and the
    // atlas found later must come from the refresh.
    details.DestroyAtlas();
    details.SetupPreloadedAtlas();
    EXPECT_EQ(details.GetAtlasTexture(), nullptr);
    details.RefreshPrototypesIfDirty();
    ASSERT_NE(details.GetAtlasTexture(), nullptr);
    EXPECT_NE(details.GetAtlasTexture()->GetInstanceID(), 0);
    EXPECT_FLOAT_EQ(details.GetDetailPrototypes()[0].uvs[2].x, rects[0].x + rects[0].width);
}

// A scene object with a mesh filter over the mesh and a mesh renderer with the materials.
Zelva::GameObject* NewMeshObject(Mesh* mesh, const std::vector<Zelva::Material*>& materials)
{
    // Registration and the real factories come before Produce, because its results are cast with
    // unchecked static_casts and so must be the real classes.
    classtest::EnsureRegistered<MeshRenderer>();
    terraintest::UseRealFactory<MeshRenderer>();
    terraintest::UseRealFactory<MeshFilter>();
    Zelva::GameObject* go = gotest::NewSceneObject("detail mesh");
    auto* filter = static_cast<MeshFilter*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(MeshFilter::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    filter->Reset();
    go->AddComponentInternal(filter);
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* renderer = static_cast<MeshRenderer*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(MeshRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    renderer->Reset();
    go->AddComponentInternal(renderer);
    // The count is set first so that each slot exists before the loop assigns it.
    renderer->SetMaterialCount(int(materials.size()));
    for (size_t i = 0; i < materials.size(); ++i)
        renderer->SetMaterial(PPtr<Material>::FromInstanceID(materials[i]->GetInstanceID()), int(i));
    // The object is not handed to the fixture; the caller has to destroy it together with its
    // components.
    return go;
}

TEST_F(DetailDatabaseTest, MeshPrototypesTakeTheirPrefabsMeshOrAreEmptied)
{
    terraintest::UseRealFactory<Zelva::Material>();
    Zelva::Material* material = Zelva::Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(material, nullptr);
    objects.Keep(material);
    // A triangle with uvs but without colours or normals, and one without uvs.
    auto newMesh = [this](bool uvs)
    {
        Mesh* mesh = CreateMesh(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        mesh->Reset();
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        const Vector2f coordinates[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        // SetUv is skipped rather than given zeros, so the mesh has no uv channel at all.
        if (uvs)
            mesh->SetUv(0, coordinates, 3);
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
        objects.Keep(mesh);
        return mesh;
    };
    Zelva::GameObject* plain = NewMeshObject(newMesh(true), {material});
    // Both slots hold the same valid material, so it is the number of materials that gets this
    // prefab refused.
    Zelva::GameObject* twoMaterials = NewMeshObject(newMesh(true), {material, material});
    Zelva::GameObject* noUvs = NewMeshObject(newMesh(false), {material});
    TerrainData* data = objects.Data(16, 8);
    std::vector<DetailPrototype> prototypes(3);
    prototypes[0].prototype = PPtr<Zelva::GameObject>(plain);
    prototypes[1].prototype = PPtr<Zelva::GameObject>(twoMaterials);
    prototypes[2].prototype = PPtr<Zelva::GameObject>(noUvs);
    for (DetailPrototype& p : prototypes)
        p.usePrototypeMesh = 1;
    Details(data).SetDetailPrototypes(prototypes);
    const std::vector<DetailPrototype>& out = Details(data).GetDetailPrototypes();
    ASSERT_EQ(out[0].vertices.size(), 3u);
    EXPECT_EQ(out[0].triangles, (std::vector<uint16_t>{0, 1, 2}));
    // The channels add up to 4 * 255 = 1020 only if each is 255: a mesh without colours gets
    // opaque white.
    for (const ColorRGBA32& c : out[0].colors)
        EXPECT_EQ(c.r + c.g + c.b + c.a, 4 * 255);
    // Missing normals are filled in pointing straight up.
    for (const Vector3f& n : out[0].normals)
        EXPECT_EQ(n.y, 1.0f);
    // Without a texture the prototype's uvs map into an empty rectangle.
    EXPECT_EQ(out[0].uvs.size(), 3u);
    EXPECT_TRUE(out[1].vertices.empty()) << "two materials";
    EXPECT_TRUE(out[2].vertices.empty()) << "no uvs";
    EXPECT_TRUE(out[2].triangles.empty());
    // Refused prefabs are emptied without a log line.
    EXPECT_TRUE(logcapture::Lines().empty());
    for (Zelva::GameObject* go : {plain, twoMaterials, noUvs})
        gotest::DestroyWithComponents(go);
}

TEST_F(DetailDatabaseTest, RemovingAPrototypeIsRefused)
{
    DetailDatabase& details = WithPrototypes(2);
    // Valid indices (0, 1) and invalid ones (5, -1) get the same answer: one logged line per call,
    // four in all, and an unchanged list.
    for (int index : {0, 1, 5, -1})
        details.RemoveDetailPrototype(index);
    EXPECT_EQ(details.GetDetailPrototypes().size(), 2u);
    EXPECT_EQ(Logged("only implemented in editor"), 4u);
}
} // namespace
