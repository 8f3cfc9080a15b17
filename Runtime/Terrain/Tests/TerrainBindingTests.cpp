// The terrain's script API called from a C# script: the rectangle calls refuse short arrays,
// the height rectangle checks, tree instances as raw records with their refused changes, the
// alpha-map arguments, detail prototypes and layers, the Terrain settings and the Tree's data,
// and the two tables.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/Tests/DetailTestSupport.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/Tree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs the terrain's script calls through a C# class named TerrainProbe and checks them from both
// sides. Each probe method performs several calls and returns their outcomes joined into one
// string, with exceptions written as text. The test compares that string exactly and then, in many
// cases, reads the native object to see what was really stored. SetUp registers the Tree class
// before the script runtime starts, and the bindings before the probe class is looked up. The
// outcomes appear in call order, so changing a probe method means changing the expected string
// with it.
class TerrainBindingTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        // Class registration lasts for the whole process, so it is done only when an earlier test
        // has not done it already.
        if (Object::ClassIDToRTTI(Tree::GetClassIDStatic()) == nullptr)
            TreeRegisterClass();
        terraintest::UseRealFactory<Tree>();
        monotest::ScriptingFixture::SetUp();
        RegisterTerrainBindings();
        probe = ScriptClass("TerrainProbe");
        ASSERT_NE(probe, nullptr);
        data = terraintest::NewTerrainData(33, Vector3f(32, 10, 32));
        // Gives the heights a shape of their own, so that the before and after copies can reveal a
        // write. On a flat zero terrain, writing zeros would go unnoticed.
        terraintest::FillRamp(*data);
    }
    void TearDown() override { Object::DestroySingleObject(data); }

    // Wraps one native object for the script side and returns the probe's text. Methods that take
    // more arguments use CallForString directly, as the Details test does.
    std::string Call(const char* method, Object* argument)
    {
        return monotest::CallForString(probe, method, {Scripting::ScriptingWrapperFor(argument)});
    }

    MonoClass* probe = nullptr;
    TerrainData* data = nullptr;
};

TEST_F(TerrainBindingTest, RectangleWritesRefuseArraysShorterThanTheRectangle)
{
    // A copy of the samples, because the heightmap's own array changes under the calls being
    // tested.
    const std::vector<int16_t> before(data->GetHeightmap().GetRawHeights().begin(),
                                      data->GetHeightmap().GetRawHeights().end());
    // 8 values for 3 x 3, 3 for 2 x 2: refused, nothing written; then 2 x 2 zeros are written.
    EXPECT_EQ(Call("ShortArrays", data), "ArgumentException ArgumentException ok 0");
    const std::vector<int16_t> after(data->GetHeightmap().GetRawHeights().begin(),
                                     data->GetHeightmap().GetRawHeights().end());
    EXPECT_NE(after, before) << "only the last call wrote";
    for (int x = 2; x < 33; ++x)
        EXPECT_EQ(after[size_t(x) * 33], before[size_t(x) * 33]) << x;
}

TEST_F(TerrainBindingTest, HeightRectanglesMayReachTheEdgeButNotBeyond)
{
    const std::string outOfBounds =
        "ArgumentException: Trying to access out-of-bounds terrain height information.";
    EXPECT_EQ(Call("HeightRectangles", data), "ok | " + outOfBounds + " | " + outOfBounds + " | 2x3");
    // Leaves out the last sample. Of 33 x 33 = 1089 samples the first 1088 are compared, and index
    // 1088, the far corner, is the one the accepted write may change.
    const std::vector<int16_t> before(data->GetHeightmap().GetRawHeights().begin(),
                                      data->GetHeightmap().GetRawHeights().end() - 1);
    EXPECT_EQ(Call("SetHeightRectangles", data),
              outOfBounds + " | " + outOfBounds + " | " + outOfBounds + " | ok 1");
    const std::vector<int16_t> after(data->GetHeightmap().GetRawHeights().begin(),
                                     data->GetHeightmap().GetRawHeights().end() - 1);
    // Covers the three refused writes too: a rectangle reaching over the edge must not be written
    // in part before it is refused.
    EXPECT_EQ(after, before) << "only the last sample was written";
}

TEST_F(TerrainBindingTest, TreeInstancesCrossAsRecordsAndRefuseChangedPrototypeOrPosition)
{
    EXPECT_EQ(Call("Trees", data), "1 2 3 0.5 3 8 1"
                                   " | ArgumentException: Cannot change the tree prototype."
                                   " | ArgumentException: Cannot change the tree position."
                                   " | IndexOutOfRangeException: index"
                                   " | ok 5"
                                   " | NullReferenceException: (null)"
                                   " | NullReferenceException: Element 1 is null"
                                   " | 2");
    // Reads the result natively: after all the refusals one instance remains, and it carries the
    // width of 5 that the script reported as accepted.
    ASSERT_EQ(data->GetTreeDatabase().GetInstances().size(), 1u);
    EXPECT_EQ(data->GetTreeDatabase().GetInstances()[0].widthScale, 5.0f);
}

// Two outcomes in one string: the first request is answered, and the second is refused with the
// message naming the call.
TEST_F(TerrainBindingTest, AlphamapsRefuseOnlyNegativeArguments)
{
    EXPECT_EQ(Call("Alphamaps", data), "0 | ArgumentException: Invalid argument for GetAlphaMaps");
}

TEST_F(TerrainBindingTest, DetailPrototypesLayersAndWavingGrassFromAScript)
{
    terraintest::DetailTestObjects objects;
    Texture2D* texture = objects.Texture(4, ColorRGBA32(10, 200, 10, 255));
    // Passes two objects, the terrain data and the texture for the prototype, which is more than
    // Call takes.
    const std::string text = monotest::CallForString(
        probe, "Details", {Scripting::ScriptingWrapperFor(data), Scripting::ScriptingWrapperFor(texture)});
    EXPECT_EQ(text, "32 32"
                    " | 2 True 3 0.75 GrassBillboard True Grass"
                    " | 2x4 0 1 7 255 | 1 0"
                    " | ArgumentException 1"
                    " | ArgumentException: Invalid argument for GetDetailLayer"
                    " | NullReferenceException: Element 1 is null"
                    " | ok 2"
                    " | 0.25 0.125 2 0.1 0.4");
    const DetailDatabase& details = data->GetDetailDatabase();
    EXPECT_EQ(details.GetPatchSamples(), 8);
    ASSERT_EQ(details.GetDetailPrototypes().size(), 2u);
    // The second prototype is the one examined, so the size check above has to stop the test
    // before this index is used.
    const DetailPrototype& grass = details.GetDetailPrototypes()[1];
    EXPECT_EQ(grass.prototypeTexture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(grass.renderMode, kDetailBillboard);
    // Exact comparison is fine here: the value 0.5 has an exact float form, and nothing on the way
    // is expected to rescale it.
    EXPECT_EQ(grass.healthyColor.g, 0.5f);
    EXPECT_EQ(grass.lightmapFactor, 1.0f) << "the script record has no lightmap factor";
    EXPECT_EQ(details.m_WavingGrassTint.b, 0.3f);
    EXPECT_EQ(details.m_WavingGrassSpeed, 2.0f);
}

TEST_F(TerrainBindingTest, RefreshPrototypesAlsoRefreshesTheDetailPrototypes)
{
    DetailDatabase& details = data->GetDetailDatabase();
    details.SetupPreloadedAtlas();
    // Makes sure there is something to refresh. If the prototypes were already up to date, the
    // last check would pass even if the script call did nothing.
    ASSERT_TRUE(details.ArePrototypesDirty());
    EXPECT_EQ(Call("Refresh", data), "ok");
    EXPECT_FALSE(details.ArePrototypesDirty());
}

TEST_F(TerrainBindingTest, TerrainSettingsAndTheTreeComponent)
{
    Zelva::GameObject* go = nullptr;
    Terrain* terrain = terraintest::NewTerrain(data, Vector3f(0, 0, 0), &go, false);
    // Specular is clamped per channel and stored as bytes (0.5 -> 128 -> 0.502).
    EXPECT_EQ(Call("TerrainSettings", terrain), "1 0 0.502 1 | -1 | 123 False | True | probes 0");
    // Reads the native field, so the 123 in the script's text is known to have reached the
    // component and not just to have been echoed.
    EXPECT_EQ(terrain->m_TreeDistance, 123.0f);
    auto* tree = static_cast<Tree*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(Tree::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    // From here on the tree belongs to the game object and is destroyed along with it below.
    go->AddComponentInternal(tree);
    EXPECT_EQ(Call("TreeData", tree), "True False");
    // rfind with position 0 can match only at the start, so this is a prefix test. The text after
    // the exception's name is left open.
    EXPECT_EQ(Call("NullSelf", nullptr).rfind("NullReferenceException", 0), 0u);
    // Destroyed before TearDown destroys the terrain data that this terrain uses.
    gotest::DestroyWithComponents(go);
}

// Pins the size of both tables and the places of selected names. Adding, removing or moving an
// entry shifts a count or an index and fails here, so these numbers have to change together with
// the tables.
TEST_F(TerrainBindingTest, TheTerrainAndTreeTableComesFirst)
{
    EXPECT_EQ(CountBindingTable(GetTerrainBindingTable()), 62);
    EXPECT_STREQ(GetTerrainBindingTable().names[0], "ZelvaEngine.Terrain::get_editorRenderFlags");
    EXPECT_STREQ(GetTerrainDataBindingTable().names[0], "ZelvaEngine.TerrainData::Internal_Create");
    EXPECT_EQ(CountBindingTable(GetTerrainDataBindingTable()), 70);
    // The detail names sit between the tree names, where the runtime expects them.
    EXPECT_STREQ(GetTerrainDataBindingTable().names[21], "ZelvaEngine.TerrainData::get_wavingGrassStrength");
    EXPECT_STREQ(GetTerrainDataBindingTable().names[50], "ZelvaEngine.TerrainData::RemoveDetailPrototype");
}
} // namespace
