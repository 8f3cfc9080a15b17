// The tree database: validation (clamps, removal, one error per bad index in ascending order),
// planting on the ground, removal by circle, and the run-time prototype records built from
// prefabs (soft-occlusion meshes with their material copies, LOD groups with a billboard only
// in the last level, the prefab scale).

#include "Runtime/Terrain/Tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace treetest;
using TreeDatabaseTest = TreeFixture;

// With three prototypes the valid indices are 0 to 2. The first tree is kept and clamped from
// (1.2, -0.5, 0.3) to (1, 0, 0.3), the three trees with 7, 7 and 3 are dropped, and the last one
// moves up to slot 1.
TEST_F(TreeDatabaseTest, ValidationClampsPositionsAndRemovesBadIndicesReportingEachOnceInOrder)
{
    // The prototypes come first, since the instances are validated against their count.
    SetPrototypeCount(3);
    Trees().SetTreeInstances({Planted(1.2f, -0.5f, 0.3f, 0), Planted(0.1f, 0, 0.1f, 7),
                              Planted(0.2f, 0, 0.2f, 7), Planted(0.3f, 0, 0.3f, 3),
                              Planted(0.4f, 0.5f, 0.4f, 2)});
    const std::vector<TreeInstance>& trees = Trees().GetInstances();
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ(trees[0].position, Vector3f(1, 0, 0.3f));
    EXPECT_EQ(trees[1].index, 2) << "order is kept";
    // 7 stands before 3 in the input and occurs twice, yet it gives one line, after the one for 3.
    EXPECT_EQ(TreeErrors(), (std::vector<std::string>{"Tree removed: invalid prototype 3",
                                                      "Tree removed: invalid prototype 7"}));
    // The whole array is heard as one change, not as one per tree. Edits to the trees show up as
    // "l:2" and a new prototype list as "l:8", as the missing-prefab test shows.
    EXPECT_EQ(terraintest::Heard(), std::vector<std::string>{"l:2"});
}

// Stored data may hold any index: a negative one and the largest one are reported like the
// others (without a flag list as long as the index), and NaN positions end inside the terrain.
TEST_F(TreeDatabaseTest, ExtremeIndicesAndNaNPositionsDoNotSurviveValidation)
{
    SetPrototypeCount(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only index 0 is valid here, so one tree of four survives. -1 occurs twice, to check that
    // negative indices are also reported just once.
    Trees().SetTreeInstances({Planted(0.5f, 0, 0.5f, 2147483647), Planted(0.5f, 0, 0.5f, -1),
                              Planted(nan, nan, 0.5f, 0), Planted(0.5f, 0, 0.5f, -1)});
    ASSERT_EQ(Trees().GetInstances().size(), 1u);
    const Vector3f p = Trees().GetInstances()[0].position;
    // Comparisons with NaN are false, so a NaN left in x or y fails this check as surely as a
    // number out of range.
    EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << p.x << " " << p.y;
    // The order is that of signed numbers: -1 comes before the largest index.
    EXPECT_EQ(TreeErrors(), (std::vector<std::string>{"Tree removed: invalid prototype -1",
                                                      "Tree removed: invalid prototype 2147483647"}));
}

// AddTree differs from SetTreeInstances in two ways: a bad index makes it return false and leave
// the list alone, and the height of an accepted tree comes from the terrain instead of the caller.
TEST_F(TreeDatabaseTest, AddTreeRefusesABadPrototypeAndPlantsOnTheGround)
{
    SetPrototypeCount(2);
    // The index equals the count, the smallest value that is out of range.
    EXPECT_FALSE(Trees().AddTree(Planted(0.5f, 0.9f, 0.5f, 2)));
    EXPECT_TRUE(Trees().GetInstances().empty());
    EXPECT_EQ(TreeErrors(), std::vector<std::string>{"Cannot add tree instance: invalid prototype index 2"});
    // A refused tree must not be announced, since nothing has changed.
    EXPECT_TRUE(terraintest::Heard().empty());

    // The ramp rises along x: the ground at x = 0.75 is three quarters of the height.
    ASSERT_TRUE(Trees().AddTree(Planted(0.75f, 0.9f, 0.5f, 1)));
    ASSERT_EQ(Trees().GetInstances().size(), 1u);
    // The tree was handed in at y = 0.9, so a height taken over from the caller would miss 0.75 by
    // far.
    EXPECT_NEAR(Trees().GetInstances()[0].position.y, 0.75f, 1e-3f) << "the given y is ignored";
    EXPECT_EQ(terraintest::Heard(), std::vector<std::string>{"l:2"});
}

TEST_F(TreeDatabaseTest, RecalculatedPositionsFollowTheHeights)
{
    SetPrototypeCount(1);
    Trees().SetTreeInstances({Planted(0.25f, 1, 0.5f, 0), Planted(1, 0, 0, 0)});
    Trees().RecalculateTreePositions();
    EXPECT_NEAR(Trees().GetInstances()[0].position.y, 0.25f, 1e-3f);
    EXPECT_NEAR(Trees().GetInstances()[1].position.y, 1.0f, 1e-3f);
}

// Distance is measured in x and z only. A tree must lie within the radius, edge included, and have
// the given prototype, where -1 accepts any prototype.
TEST_F(TreeDatabaseTest, RemoveTreesTakesTheCircleAndThePrototype)
{
    SetPrototypeCount(2);
    // Seen from (0.5, 0.5) the trees lie at distances 0, 0, 0.125 and about 0.57. The first two
    // share a spot but differ in height and prototype.
    const std::vector<TreeInstance> planted = {Planted(0.5f, 0, 0.5f, 0), Planted(0.5f, 0.9f, 0.5f, 1),
                                               Planted(0.625f, 0, 0.5f, 0), Planted(0.9f, 0, 0.9f, 1)};
    struct Case
    {
        const char* name;
        Vector2f position;
        float radius;
        int prototype;
        // The number RemoveTrees returns. With four trees planted, it and the number left add up
        // to 4 in each case.
        int removed;
        size_t left;
    };
    // Radius 0.2 reaches three trees, but prototype 1 leaves only the second. In the edge case
    // 0.625 - 0.5 is exactly 0.125 in binary, so the tree lies on the circle without a rounding
    // error to push it in or out.
    const Case cases[] = {
        {"radius 0 removes the trees exactly there, whatever their height", Vector2f(0.5f, 0.5f), 0, -1, 2,
         2},
        {"one prototype only", Vector2f(0.5f, 0.5f), 0.2f, 1, 1, 3},
        {"any prototype, edge of the circle included", Vector2f(0.5f, 0.5f), 0.125f, -1, 3, 1},
        {"no match changes nothing", Vector2f(0.1f, 0.1f), 0.05f, -1, 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts again from the same four trees, so the cases do not depend on their
        // order.
        Trees().SetTreeInstances(planted);
        // Setting the trees is heard too. Clearing here leaves only what RemoveTrees itself
        // causes.
        terraintest::Heard().clear();
        EXPECT_EQ(Trees().RemoveTrees(c.position, c.radius, c.prototype), c.removed);
        EXPECT_EQ(Trees().GetInstances().size(), c.left);
        // One removal is one notice, however many trees it takes, and a call that finds nothing
        // stays silent.
        EXPECT_EQ(terraintest::Heard().size(), c.removed > 0 ? 1u : 0u);
    }
}

// One tree means one slot, so 1 and -1 are the nearest indices on either side of the valid range.
// Both calls return without a change and without a notice.
TEST_F(TreeDatabaseTest, SetTreeInstanceIgnoresAnIndexOutsideTheSlots)
{
    SetPrototypeCount(1);
    Trees().SetTreeInstances({Planted(0.5f, 0, 0.5f, 0)});
    terraintest::Heard().clear();
    // This is a copy, so the new width reaches the database only through SetTreeInstance.
    TreeInstance changed = Trees().GetInstances()[0];
    changed.widthScale = 3;
    Trees().SetTreeInstance(1, changed);
    Trees().SetTreeInstance(-1, changed);
    // Checked before the valid write, whose own notice would otherwise hide one from the two
    // ignored calls.
    EXPECT_TRUE(terraintest::Heard().empty());
    Trees().SetTreeInstance(0, changed);
    EXPECT_EQ(Trees().GetInstances()[0].widthScale, 3.0f);
    EXPECT_EQ(terraintest::Heard(), std::vector<std::string>{"l:2"});
}

// A prototype without a prefab still gets a record, marked invalid, instead of being left out. The
// record list therefore stays as long as the prototype list, and the indices stored in the trees
// keep their meaning.
TEST_F(TreeDatabaseTest, AMissingPrefabLeavesAnInvalidRecord)
{
    TreePrototype empty;
    Trees().SetTreePrototypes({empty});
    ASSERT_EQ(Trees().GetPrototypes().size(), 1u);
    EXPECT_EQ(Trees().GetPrototypes()[0].type, TreeDatabase::kPrototypeInvalid);
    EXPECT_TRUE(logcapture::Has("A tree couldn't be loaded because the prefab is missing."));
    EXPECT_EQ(terraintest::Heard(), std::vector<std::string>{"l:8"});
}

// A mesh prefab is turned into a soft-occlusion record. Colour and cutoff come from the shader's
// defaults, since the materials set neither, and the sizes come from the mesh bounds.
TEST_F(TreeDatabaseTest, SoftOcclusionRecordsCopyTheMaterialsAndMeasureTheMesh)
{
    Shader* plain =
        NewShader("Shader \"Test/Tree Plain\" { Properties { _Color (\"C\", Color) = (1, 0.5, 0.25, 1)"
                  " _Cutoff (\"Cut\", Float) = 0.25 } SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    Zelva::Material* first = NewMaterial(plain);
    Zelva::Material* second = NewMaterial(plain);
    // Centre (1, 2, 0), extents (2, 3, 1): height 5, visible height 6, width 1.9 x 3.
    const TreeDatabase::Prototype& record = Only(
        MeshPrefab(AABB(Vector3f(1, 2, 0), Vector3f(2, 3, 1)), {first, second}, Vector3f(2, 2, 2)), 0.4f);
    // The asserts on type and count come first, because the checks below index into the record's
    // arrays.
    ASSERT_EQ(record.type, TreeDatabase::kPrototypeSoftOcclusion);
    ASSERT_EQ(record.materials.size(), 2u);
    EXPECT_FLOAT_EQ(record.inverseAlphaCutoff[0], 2.0f) << "0.5 / 0.25";
    EXPECT_EQ(record.materialColors[1], ColorRGBAf(1, 0.5f, 0.25f, 1));
    EXPECT_NE(record.materials[0], nullptr);
    EXPECT_NE(record.materials[0], first) << "a private copy";
    // The imposter copy is made even though this shader names no billboard shader; that lack leads
    // to a warning, not to a refusal.
    EXPECT_NE(record.imposterMaterials[1], nullptr);
    // The box runs from y = -1 to y = 5. The height of 5 is its top, 2 + 3, measured from the
    // origin, while the visible height of 6 is the full span, including the part below the origin.
    EXPECT_FLOAT_EQ(record.treeHeight, 5.0f);
    EXPECT_FLOAT_EQ(record.treeVisibleHeight, 6.0f);
    EXPECT_FLOAT_EQ(record.treeWidth, 1.9f * 3.0f);
    // The ratio uses the visible height, so it is 5.7 / 6 = 0.95 and not 5.7 / 5.
    EXPECT_FLOAT_EQ(record.treeAspectRatio, 1.9f * 3.0f / 6.0f);
    EXPECT_FLOAT_EQ(record.bendFactor, 0.4f);
    EXPECT_EQ(record.scale, Vector3f(2, 2, 2));
    // The extents (2, 3, 1) are doubled here, while height and width above stay in unscaled mesh
    // units. Code that uses those sizes has to apply the record's scale itself.
    EXPECT_EQ(record.bounds.GetExtent(), Vector3f(4, 6, 2)) << "bounds take the prefab scale";
    // Neither material's shader has a billboard dependency: one warning each.
    int warnings = 0;
    // The comparison yields 0 or 1, so the sum is the number of matching lines.
    for (const std::string& line : logcapture::Lines())
        warnings += line.find("must use the Nature/Soft Occlusion shader") != std::string::npos;
    EXPECT_EQ(warnings, 2);
}

// Each material gets two copies, a plain one and an imposter one. Only the imposter copy changes
// shader, and only if the material's shader names a "BillboardShader" dependency that can be
// found.
TEST_F(TreeDatabaseTest, ImposterCopiesTakeTheBillboardShader)
{
    ScriptMapper* mapper = Produce<ScriptMapper>();
    objects.push_back(mapper);
    // The dependency is just a name. The mapper in the context, with the billboard shader added
    // below, is what lets that name be found.
    StoreManagerInContext(ManagerContext::kScriptMapper, mapper);
    Shader* billboard =
        NewShader("Shader \"Test/Tree Billboard\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    mapper->AddShader(*billboard);
    Shader* tree = NewShader(
        "Shader \"Test/Tree Leaves\" { Properties { _Cutoff (\"Cut\", Float) = 0.5 }"
        " Dependency \"BillboardShader\" = \"Test/Tree Billboard\" SubShader { Pass { " TREE_TEST_PROGRAMS
        " } } }");
    Shader* plain = NewShader("Shader \"Test/Tree Bark\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    // Bark, without the dependency, goes in slot 0 and leaves, with it, in slot 1. The record's
    // arrays keep that order.
    const TreeDatabase::Prototype& record =
        Only(MeshPrefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {NewMaterial(plain), NewMaterial(tree)}));
    // The mapper is taken out as soon as the record is built, before the first assert that could
    // end the test early and leave it in the context for later tests.
    StoreManagerInContext(ManagerContext::kScriptMapper, nullptr);
    ASSERT_EQ(record.type, TreeDatabase::kPrototypeSoftOcclusion) << "a material without it is only warned";
    ASSERT_EQ(record.imposterMaterials.size(), 2u);
    EXPECT_EQ(record.imposterMaterials[0]->GetShader(), plain);
    EXPECT_EQ(record.imposterMaterials[1]->GetShader(), billboard);
    // Half over the cutoff: 0.5 / 0.5 = 1. With the cutoff of 0.25 used in the previous test it
    // would be 2.
    EXPECT_FLOAT_EQ(record.imposterMaterials[1]->GetFloat(ShaderLab::FastPropertyName("_HalfOverCutoff")),
                    1.0f);
    EXPECT_EQ(record.materials[1]->GetShader(), tree) << "the plain copy keeps its shader";
}

// Each case builds one prefab with a single defect and expects an invalid record plus the warning
// for that defect. The name of the case chooses the branch that builds it, so a renamed case needs
// its branch renamed as well.
TEST_F(TreeDatabaseTest, BrokenPrefabsAreRefusedWithTheirWarning)
{
    Shader* plain =
        NewShader("Shader \"Test/Tree Plain2\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    struct Case
    {
        const char* name;
        const char* warning;
    };
    const Case cases[] = {
        {"no mesh", "because the prefab contains no valid mesh renderer."},
        {"no material", "because it has no material."},
        {"missing material", "because one of the materials is missing."},
        {"billboard in LOD 0 of two", "because billboard can only appear as the last LOD."},
        {"empty LOD slot",
         "because one of its LODs contains renderer of type other than MeshRenderer and BillboardRenderer."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        Zelva::GameObject* prefab = nullptr;
        if (name == "no mesh")
        {
            prefab = Prefab("no mesh");
            // The renderer is there, but nothing gives it a mesh.
            Add<MeshRenderer>(prefab);
        }
        else if (name == "no material")
            prefab = MeshPrefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {});
        else if (name == "missing material")
            prefab = MeshPrefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {NewMaterial(plain), nullptr});
        else
        {
            prefab = Prefab("lod tree");
            LODGroup* group = Add<LODGroup>(prefab);
            // Two levels are needed here: with a single one, level 0 would also be the last and
            // the billboard would be allowed, as in the next test.
            std::vector<LOD> lods(2);
            // The slot exists but refers to no renderer, so it is neither of the two accepted
            // types.
            if (name == "empty LOD slot")
                lods[0].renderers.resize(1);
            else
            {
                BillboardRenderer* billboard = Add<BillboardRenderer>(prefab);
                lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(billboard)});
            }
            group->SetLODs(lods);
        }
        // Cleared after the prefab is built, so that the warning found below comes from this
        // case's record and not from an earlier one.
        logcapture::Lines().clear();
        EXPECT_EQ(Only(prefab).type, TreeDatabase::kPrototypeInvalid);
        EXPECT_TRUE(logcapture::Has(std::string("The tree ") + prefab->GetName() + " couldn't be instanced " +
                                    c.warning));
    }
}

// With a single level, level 0 is also the last, so the same billboard that was refused above is
// accepted.
TEST_F(TreeDatabaseTest, ABillboardInTheLastLODMakesALODGroupRecord)
{
    Zelva::GameObject* prefab = Prefab("lod tree");
    LODGroup* group = Add<LODGroup>(prefab);
    BillboardRenderer* billboard = Add<BillboardRenderer>(prefab);
    std::vector<LOD> lods(1);
    lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(billboard)});
    group->SetLODs(lods);
    const TreeDatabase::Prototype& record = Only(prefab);
    EXPECT_EQ(record.type, TreeDatabase::kPrototypeLODGroup);
    // The record refers to the prefab's own group and billboard renderer, as the equal IDs show.
    // It does not copy them the way soft-occlusion records copy materials.
    EXPECT_EQ(record.lodGroup.GetInstanceID(), group->GetInstanceID());
    EXPECT_EQ(record.billboardRenderer.GetInstanceID(), billboard->GetInstanceID());
}

// While the prefab scale is ignored, the record is built with scale 1 and the database reports
// that a scaled prototype awaits an upgrade. The real scale arrives once the setting is off and
// the prototypes are refreshed.
TEST_F(TreeDatabaseTest, IgnoredPrefabScaleAsksForTheUpgrade)
{
    Shader* plain =
        NewShader("Shader \"Test/Tree Plain3\" { SubShader { Pass { " TREE_TEST_PROGRAMS " } } }");
    Zelva::GameObject* prefab =
        MeshPrefab(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)), {NewMaterial(plain)}, Vector3f(2, 2, 2));
    Trees().SetIgnorePrefabScale(true);
    EXPECT_EQ(Only(prefab).scale, Vector3f(1, 1, 1));
    EXPECT_TRUE(Trees().NeedUpgradeScaledPrototypes());
    Trees().SetIgnorePrefabScale(false);
    EXPECT_FALSE(Trees().NeedUpgradeScaledPrototypes());
    Trees().RefreshPrototypes();
    // Taken after the refresh, because the refresh builds the records anew.
    const TreeDatabase::Prototype& record = Trees().GetPrototypes()[0];
    EXPECT_EQ(record.scale, Vector3f(2, 2, 2));
    // The extents of 1 are doubled by the prefab scale.
    EXPECT_EQ(record.bounds.GetExtent(), Vector3f(2, 2, 2));
}
// Tree arrays stored in a resource image: the stream holds each array's count and byte offset.
TEST_F(TreeDatabaseTest, ArraysReadFromAResourceImageAreTakenFromItsRecords)
{
    Zelva::GameObject* prefab = Prefab("stored prefab");
    std::vector<uint8_t> imageBytes(3, 0); // the records start at an odd offset
    TreeInstance first = Planted(0.25f, 0.5f, 0.75f, 1);
    first.widthScale = 2.0f;
    first.rotation = 1.5f;
    first.color = ColorRGBA32(1, 2, 3, 4);
    first.lightmapColor = ColorRGBA32(5, 6, 7, 8);
    const TreeInstance second = Planted(0.1f, 0.2f, 0.3f, 0);
    terraintest::AppendBytes(imageBytes, first);
    terraintest::AppendBytes(imageBytes, second);
    // A stored prototype is an instance ID followed by its bend factor, eight bytes in all. It
    // starts at byte 83: 3 bytes of padding plus two instances of 40 bytes each. The image ends at
    // byte 91.
    terraintest::AppendBytes(imageBytes, int32_t(prefab->GetInstanceID()));
    terraintest::AppendBytes(imageBytes, 0.25f);
    std::unique_ptr<ResourceImage> image = terraintest::ResourceImageOf(imageBytes);

    // Instances through the database's own transfer (the prototypes follow inline, empty).
    std::vector<uint8_t> stream;
    // 2 and 3 are the count and byte offset of the instances; 0 is the count of the prototypes,
    // which are read inline.
    for (int32_t word : {2, 3, 0})
        terraintest::AppendBytes(stream, word);
    terraintest::ReadWithResourceImage(stream, *image,
                                       [&](StreamedBinaryRead<false>& reader)
                                       {
                                           // This has to come before the transfer: it makes the
                                           // reader take the two numbers as a place in the image
                                           // instead of expecting the elements in the stream.
                                           reader.EnableResourceImage(kGPUResourceImage);
                                           Trees().Transfer(reader);
                                       });
    EXPECT_TRUE(logcapture::Lines().empty());
    ASSERT_EQ(Trees().GetInstances().size(), 2u);
    const TreeInstance& read = Trees().GetInstances()[0];
    EXPECT_EQ(read.position, first.position);
    EXPECT_EQ(read.widthScale, 2.0f);
    // Not set above, so this is the value Planted gives; it shows that the neighbouring fields did
    // not slip by a few bytes.
    EXPECT_EQ(read.heightScale, 1.0f);
    EXPECT_EQ(read.rotation, 1.5f);
    EXPECT_EQ(read.color.a, 4);
    EXPECT_EQ(read.lightmapColor.r, 5);
    EXPECT_EQ(read.index, 1);
    EXPECT_EQ(Trees().GetInstances()[1].position, second.position);

    struct Case
    {
        const char* name;
        int32_t count, offset;
        bool read;
    } cases[] = {
        {"one prototype after the instances", 1, 83, true},
        {"a prototype reaching past the image", 2, 83, false},
        {"a negative count", -1, 83, false},
    };
    // One prototype at 83 ends at 91, exactly at the end of the image. Two would end at 99, past
    // it, and a negative count is refused as well.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        logcapture::Lines().clear();
        std::vector<uint8_t> pair;
        terraintest::AppendBytes(pair, c.count);
        terraintest::AppendBytes(pair, c.offset);
        // The vector starts with three entries, so a refused read must empty it and a good one
        // must shrink it to one. Leaving old content in place would fail either way.
        std::vector<TreePrototype> prototypes(3);
        terraintest::ReadWithResourceImage(pair, *image,
                                           [&](StreamedBinaryRead<false>& reader)
                                           {
                                               reader.EnableResourceImage(kGPUResourceImage);
                                               reader.Transfer(prototypes, "m_TreePrototypes");
                                           });
        if (!c.read)
        {
            EXPECT_TRUE(prototypes.empty());
            // A refused array logs one line and no more.
            ASSERT_EQ(logcapture::Lines().size(), 1u);
            EXPECT_NE(logcapture::Lines()[0].find("is too small for an array of"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(logcapture::Lines().empty());
        ASSERT_EQ(prototypes.size(), 1u);
        EXPECT_EQ(prototypes[0].prefab.GetInstanceID(), prefab->GetInstanceID());
        EXPECT_EQ(prototypes[0].bendFactor, 0.25f);
    }
}
} // namespace
