// The terrain's script API called from a C# script: the rectangle calls refuse short arrays,
// the height rectangle checks, tree instances as raw records with their refused changes, the
// alpha-map arguments, the Terrain settings and the Tree's data, and the two tables.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/Tree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class TerrainBindingTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        if (Object::ClassIDToRTTI(Tree::GetClassIDStatic()) == nullptr)
            TreeRegisterClass();
        terraintest::UseRealFactory<Tree>();
        monotest::ScriptingFixture::SetUp();
        RegisterTerrainBindings();
        probe = ScriptClass("TerrainProbe");
        ASSERT_NE(probe, nullptr);
        data = terraintest::NewTerrainData(33, Vector3f(32, 10, 32));
        terraintest::FillRamp(*data);
    }
    void TearDown() override { Object::DestroySingleObject(data); }

    std::string Call(const char* method, Object* argument)
    {
        return monotest::CallForString(probe, method, {Scripting::ScriptingWrapperFor(argument)});
    }

    MonoClass* probe = nullptr;
    TerrainData* data = nullptr;
};

TEST_F(TerrainBindingTest, RectangleWritesRefuseArraysShorterThanTheRectangle)
{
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
    ASSERT_EQ(data->GetTreeDatabase().GetInstances().size(), 1u);
    EXPECT_EQ(data->GetTreeDatabase().GetInstances()[0].widthScale, 5.0f);
}

TEST_F(TerrainBindingTest, AlphamapsRefuseOnlyNegativeArguments)
{
    EXPECT_EQ(Call("Alphamaps", data), "0 | ArgumentException: Invalid argument for GetAlphaMaps");
}

TEST_F(TerrainBindingTest, TerrainSettingsAndTheTreeComponent)
{
    Zelva::GameObject* go = nullptr;
    Terrain* terrain = terraintest::NewTerrain(data, Vector3f(0, 0, 0), &go, false);
    // Specular is clamped per channel and stored as bytes (0.5 -> 128 -> 0.502).
    EXPECT_EQ(Call("TerrainSettings", terrain), "1 0 0.502 1 | -1 | 123 False | True | probes 0");
    EXPECT_EQ(terrain->m_TreeDistance, 123.0f);
    auto* tree = static_cast<Tree*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(Tree::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    go->AddComponentInternal(tree);
    EXPECT_EQ(Call("TreeData", tree), "True False");
    EXPECT_EQ(Call("NullSelf", nullptr).rfind("NullReferenceException", 0), 0u);
    gotest::DestroyWithComponents(go);
}

TEST_F(TerrainBindingTest, TheTerrainAndTreeTableComesFirst)
{
    EXPECT_EQ(CountBindingTable(GetTerrainBindingTable()), 62);
    EXPECT_STREQ(GetTerrainBindingTable().names[0], "ZelvaEngine.Terrain::get_editorRenderFlags");
    EXPECT_STREQ(GetTerrainDataBindingTable().names[0], "ZelvaEngine.TerrainData::Internal_Create");
}
} // namespace
