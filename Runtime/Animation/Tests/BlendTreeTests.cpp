// Blend trees: the child-weight rules, the leaf list and duration of a tree, damping.

#include "Runtime/Animation/BlendTree.h"
#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
#include "Runtime/Animation/ValueArrayOperations.h"

#include <gtest/gtest.h>

#include <vector>

using namespace evaltest;

namespace
{
// Trees built in a block allocator with the parameters X (ID 1), Y (ID 2), A (3), B (4).
struct TreeFixture
{
    // Tree records come from here and are released together with the fixture. Value arrays,
    // workspaces and outputs come from the other allocator and are destroyed one by one.
    ChainedBlockAllocator blocks{4096};
    CountingAllocator allocator;
    // The first number of an entry is the parameter's ID and the last its slot among the float
    // values, so ID 3 is slot 2. Set writes by slot, while blend nodes refer to IDs.
    ValueTable table{
        {{1, 0, kValueFloat, 0}, {2, 0, kValueFloat, 1}, {3, 0, kValueFloat, 2}, {4, 0, kValueFloat, 3}}};
    ValueArray* values = nullptr;
    BlendTreeInput input;
    TreeFixture()
    {
        values = CreateValueArray(table.constant, allocator);
        // The input points into this fixture, so the fixture mustn't be copied or moved. In
        // return, a later Set is seen by the next evaluation without rebuilding anything.
        input.m_Values = &table.constant;
        input.m_ValueArray = values;
    }
    ~TreeFixture() { DestroyValueArray(values, allocator); }
    void Set(float x, float y, float a = 0.0f, float b = 0.0f)
    {
        float* f = values->m_FloatValues.Get();
        f[0] = x;
        f[1] = y;
        f[2] = a;
        f[3] = b;
    }
    // Sets a blob array's count and contents together, so that the two can't disagree.
    template <class T> void Fill(uint32_t& count, OffsetPtr<T>& data, const std::vector<T>& items)
    {
        AllocateBlobArray(count, data, uint32_t(items.size()), blocks);
        std::copy(items.begin(), items.end(), data.Get());
    }
    BlendTreeNodeConstant* Node(uint32_t type, std::vector<uint32_t> children)
    {
        BlendTreeNodeConstant* node = NewBlobRecord<BlendTreeNodeConstant>(blocks);
        node->m_BlendType = type;
        // Every node built here is wired to X and Y by ID; direct nodes get their own parameter
        // list on top of this.
        node->m_BlendEventID = 1;
        node->m_BlendEventYID = 2;
        Fill(node->m_ChildCount, node->m_ChildIndices, children);
        return node;
    }
    // A node with a clip and no children.
    BlendTreeNodeConstant* Leaf(uint32_t clip, float duration = 1.0f)
    {
        BlendTreeNodeConstant* node = NewBlobRecord<BlendTreeNodeConstant>(blocks);
        node->m_ClipID = clip;
        node->m_Duration = duration;
        return node;
    }
    // Child i is given node index i + 1, so this node has to be the first in Tree, with its leaves
    // after it in threshold order: three thresholds use nodes 1, 2 and 3.
    BlendTreeNodeConstant* Node1D(std::vector<float> thresholds)
    {
        std::vector<uint32_t> children;
        for (uint32_t i = 0; i < thresholds.size(); ++i)
            children.push_back(i + 1);
        BlendTreeNodeConstant* node = Node(kBlendTreeSimple1D, children);
        // The data record has to be in place before Fill reaches through it for the threshold
        // array.
        node->m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>(blocks));
        Fill(node->m_Blend1dData->m_ChildThresholdCount, node->m_Blend1dData->m_ChildThresholdArray,
             thresholds);
        return node;
    }
    // Numbers its children like Node1D, with one position for each child.
    BlendTreeNodeConstant* Node2D(uint32_t type, std::vector<Vector2f> positions)
    {
        std::vector<uint32_t> children;
        for (uint32_t i = 0; i < positions.size(); ++i)
            children.push_back(i + 1);
        BlendTreeNodeConstant* node = Node(type, children);
        node->m_Blend2dData.Set(NewBlobRecord<Blend2dDataConstant>(blocks));
        Fill(node->m_Blend2dData->m_ChildPositionCount, node->m_Blend2dData->m_ChildPositionArray, positions);
        return node;
    }
    // A node's position in the list is the index by which its parent names it, and index 0 is the
    // root. The tree refers to the nodes without copying them, so one root can serve in several
    // trees.
    BlendTreeConstant* Tree(std::vector<BlendTreeNodeConstant*> nodes)
    {
        BlendTreeConstant* tree = NewBlobRecord<BlendTreeConstant>(blocks);
        AllocateBlobArray(tree->m_NodeCount, tree->m_NodeArray, uint32_t(nodes.size()), blocks);
        for (size_t i = 0; i < nodes.size(); ++i)
            tree->m_NodeArray.Get()[i].Set(nodes[i]);
        return tree;
    }
    // Node weights of the children 1..n of the root.
    std::vector<float> Weights(const BlendTreeConstant& tree, uint32_t children)
    {
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(tree.m_NodeCount, allocator);
        BlendTreeOutput* output = CreateBlendTreeOutput(tree.m_NodeCount, allocator);
        // The clip table is empty, since weights come from parameters alone; the duration isn't
        // looked at here.
        EvaluateBlendTree(tree, input, *output, *workspace, BlendTreeClipTable());
        // Entry 0 is the root's own weight and is skipped. The copy has to be made before the
        // workspace is destroyed.
        std::vector<float> weights(workspace->nodeWeights + 1, workspace->nodeWeights + 1 + children);
        DestroyBlendTreeWorkspace(workspace, allocator);
        DestroyBlendTreeOutput(output, allocator);
        return weights;
    }
};

void ExpectWeights(const std::vector<float>& expected, const std::vector<float>& actual)
{
    // Leaves this helper when the sizes differ, which keeps the loop from reading past the shorter
    // list.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-3f) << "child " << i;
}
} // namespace

TEST(BlendTree, OneDimensionalWeights)
{
    struct Case
    {
        const char* name;
        float x;
        std::vector<float> weights;
    };
    // Thresholds are 0, 1 and 2. At 0.25 the second child gets (0.25 - 0) ÷ (1 - 0) = 0.25 and the
    // first the other 0.75. Inputs of -3 and 7 are held to 0 and 2, so the weights still add up to
    // 1.
    const Case cases[] = {{"between the first two", 0.25f, {0.75f, 0.25f, 0.0f}},
                          {"below the first is held to it", -3.0f, {1.0f, 0.0f, 0.0f}},
                          {"on a threshold", 1.0f, {0.0f, 1.0f, 0.0f}},
                          {"past the last", 7.0f, {0.0f, 0.0f, 1.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeFixture f;
        f.Set(c.x, 0.0f);
        BlendTreeConstant* tree = f.Tree({f.Node1D({0.0f, 1.0f, 2.0f}), f.Leaf(0), f.Leaf(1), f.Leaf(2)});
        ExpectWeights(c.weights, f.Weights(*tree, 3));
    }
}

TEST(BlendTree, SimpleDirectionalWeights)
{
    // The centre child comes first, so its weight is the first in each expected list.
    const std::vector<Vector2f> compass = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 0), Vector2f(0, -1),
                                           Vector2f(-1, 0)};
    struct Case
    {
        const char* name;
        std::vector<Vector2f> positions;
        float x, y;
        std::vector<float> weights;
    };
    // (0.5, 0.5) is half of (0, 1) plus half of (1, 0), which uses up the whole weight and leaves
    // the centre 0. (0.25, 0.25) takes a quarter of each, and the remaining half goes to the
    // centre.
    const Case cases[] = {
        {"between two outer children", compass, 0.5f, 0.5f, {0.0f, 0.5f, 0.5f, 0.0f, 0.0f}},
        {"half way to the centre", compass, 0.25f, 0.25f, {0.5f, 0.25f, 0.25f, 0.0f, 0.0f}},
        {"origin without a centre child shares equally",
         {Vector2f(0, 1), Vector2f(1, 0), Vector2f(0, -1), Vector2f(-1, 0)},
         0.0f,
         0.0f,
         {0.25f, 0.25f, 0.25f, 0.25f}},
        // Two children at the origin: the rule gives up, every weight stays 0.
        {"two centre children",
         {Vector2f(0, 0), Vector2f(0, 0), Vector2f(1, 0)},
         0.5f,
         0.0f,
         {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeFixture f;
        f.Set(c.x, c.y);
        std::vector<BlendTreeNodeConstant*> nodes = {f.Node2D(kBlendTreeSimpleDirectional2D, c.positions)};
        // One leaf per position, in the same order, to fill the indices that Node2D handed out.
        for (uint32_t i = 0; i < c.positions.size(); ++i)
            nodes.push_back(f.Leaf(i));
        ExpectWeights(c.weights, f.Weights(*f.Tree(nodes), uint32_t(c.positions.size())));
    }
}

TEST(BlendTree, DirectWeights)
{
    struct Case
    {
        const char* name;
        float a, b;
        bool normalised;
        std::vector<float> weights;
    };
    // 0.8 + 0.6 = 1.4 is above one, so the weights become 0.8 ÷ 1.4 and 0.6 ÷ 1.4. In the second
    // case the total is -0.5 + 1.2 = 0.7, so nothing is divided and 1.2 stays. Cutting the
    // negative to 0 before adding would give a total of 1.2 and a weight of 1 instead.
    const Case cases[] = {{"normalised above one", 0.8f, 0.6f, true, {0.5714f, 0.4286f}},
                          {"a negative value counts in the total", -0.5f, 1.2f, true, {0.0f, 1.2f}},
                          {"not normalised", 0.8f, 0.6f, false, {0.8f, 0.6f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeFixture f;
        f.Set(0.0f, 0.0f, c.a, c.b);
        BlendTreeNodeConstant* root = f.Node(kBlendTreeDirect, {1, 2});
        root->m_BlendDirectData.Set(NewBlobRecord<BlendDirectDataConstant>(f.blocks));
        // One parameter ID per child, in child order: 3 is A and 4 is B.
        f.Fill(root->m_BlendDirectData->m_ChildBlendEventIDCount,
               root->m_BlendDirectData->m_ChildBlendEventIDArray, std::vector<uint32_t>{3, 4});
        root->m_BlendDirectData->m_NormalizedBlendValues = c.normalised;
        ExpectWeights(c.weights, f.Weights(*f.Tree({root, f.Leaf(0), f.Leaf(1)}), 2));
    }
}

TEST(BlendTree, FreeformCartesianWithoutSupportSharesEqually)
{
    // Two children, each cutting the other off at the input: the sum is 0, so each gets a half
    // rather than NaN.
    TreeFixture f;
    f.Set(0.5f, 0.0f);
    BlendTreeNodeConstant* root = f.Node2D(kBlendTreeFreeformCartesian2D, {Vector2f(0, 0), Vector2f(1, 0)});
    // A reference into the root's record, so changes made through it also apply to later trees
    // with the same root.
    Blend2dDataConstant& data = *root->m_Blend2dData;
    f.Fill(data.m_ChildMagnitudeCount, data.m_ChildMagnitudeArray, std::vector<float>{0, 1});
    // The pair tables are 2 × 2. Entries 0 and 3 pair a child with itself; 1 and 2 join the two
    // children in opposite directions.
    f.Fill(data.m_ChildPairVectorCount, data.m_ChildPairVectorArray,
           std::vector<Vector2f>{Vector2f(0, 0), Vector2f(-1, 0), Vector2f(1, 0), Vector2f(0, 0)});
    // With the factor 10, a child's weight runs out after a tenth of the distance to the other
    // child. An input half way, at 0.5, is therefore out of reach of both.
    f.Fill(data.m_ChildPairAvgMagInvCount, data.m_ChildPairAvgMagInvArray, std::vector<float>{0, 10, 10, 0});
    // The list of lists has to be allocated before its two entries can be filled. Each child names
    // the other as its neighbour.
    AllocateBlobArray(data.m_ChildNeighborListCount, data.m_ChildNeighborListArray, 2, f.blocks);
    f.Fill(data.m_ChildNeighborListArray.Get()[0].m_NeighborCount,
           data.m_ChildNeighborListArray.Get()[0].m_NeighborArray, std::vector<uint32_t>{1});
    f.Fill(data.m_ChildNeighborListArray.Get()[1].m_NeighborCount,
           data.m_ChildNeighborListArray.Get()[1].m_NeighborArray, std::vector<uint32_t>{0});
    ExpectWeights({0.5f, 0.5f}, f.Weights(*f.Tree({root, f.Leaf(0), f.Leaf(1)}), 2));
    // With the usual factor (1 ÷ squared distance) an input on the second child gives it all.
    data.m_ChildPairAvgMagInvArray.Get()[1] = 1.0f;
    // Both directions have to change, or one child would still be cut off by the old factor.
    data.m_ChildPairAvgMagInvArray.Get()[2] = 1.0f;
    f.Set(1.0f, 0.0f);
    ExpectWeights({0.0f, 1.0f}, f.Weights(*f.Tree({root, f.Leaf(0), f.Leaf(1)}), 2));
}

TEST(BlendTree, LeavesDurationAndMissingParameters)
{
    ClipMuscleConstant oneSecond, threeSeconds;
    oneSecond.m_StopTime = 1.0f;
    threeSeconds.m_StopTime = 3.0f;
    // A leaf's clip number is an index into this array: Leaf(0) lasts one second and Leaf(1)
    // three. The array and both clips have to outlive every evaluation that uses the table.
    const ClipMuscleConstant* clips[] = {&oneSecond, &threeSeconds};
    const BlendTreeClipTable table{clips, 2};

    TreeFixture f;
    f.Set(0.5f, 0.0f);
    BlendTreeConstant* tree = f.Tree({f.Node1D({0.0f, 1.0f}), f.Leaf(0), f.Leaf(1)});
    // Workspace and output have room for three nodes and are used again for each evaluation below,
    // so an evaluation must clear what the one before it left.
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(3, f.allocator);
    BlendTreeOutput* output = CreateBlendTreeOutput(3, f.allocator);
    EvaluateBlendTree(*tree, f.input, *output, *workspace, table);
    // 0.5 × 1 + 0.5 × 3 = 2.
    EXPECT_FLOAT_EQ(2.0f, output->duration) << "half of 1 s and half of 3 s";
    EXPECT_EQ(0, output->leaves[0].clipIndex);
    EXPECT_EQ(1, output->leaves[1].clipIndex);
    EXPECT_EQ(1, output->leaves[1].leafOrdinal);
    // The leaf list has a slot per node, but the root isn't a leaf, so the third slot stays empty,
    // marked by -1.
    EXPECT_EQ(-1, output->leaves[2].clipIndex);

    // At x = 0 only the first leaf weighs; its ordinal is still counted for the second.
    f.Set(0.0f, 0.0f);
    EvaluateBlendTree(*tree, f.input, *output, *workspace, table);
    EXPECT_FLOAT_EQ(1.0f, output->duration);
    // This slot held clip 1 after the first evaluation; a leaf without weight has to reset it, not
    // leave the old clip there.
    EXPECT_EQ(-1, output->leaves[1].clipIndex);

    // A node whose parameter is missing gives its children 0: no leaf, duration 1.
    tree->m_NodeArray.Get()[0]->m_BlendEventID = 99;
    EvaluateBlendTree(*tree, f.input, *output, *workspace, table);
    EXPECT_EQ(-1, output->leaves[0].clipIndex);
    // The fallback is 1, not 0, although no clip adds anything to the sum.
    EXPECT_FLOAT_EQ(1.0f, output->duration);

    // A root that loses half its weight to a child without a clip doubles the summed duration.
    tree->m_NodeArray.Get()[0]->m_BlendEventID = 1;
    // No clip is assigned, so this child takes its share of the weight but adds neither a leaf nor
    // a duration.
    BlendTreeNodeConstant* empty = NewBlobRecord<BlendTreeNodeConstant>(f.blocks);
    // Points the tree's third slot at the new node; the root's child indices stay as they are.
    tree->m_NodeArray.Get()[2].Set(empty);
    f.Set(0.5f, 0.0f);
    EvaluateBlendTree(*tree, f.input, *output, *workspace, table);
    EXPECT_FLOAT_EQ(1.0f, output->duration) << "0.5 × 1 s ÷ 0.5";

    // Comes from the counting allocator, not from the blocks, so it needs the explicit destroy
    // below. Its tree fits easily in the three-node workspace and output.
    BlendTreeConstant* single = CreateSingleClipBlendTree(1, f.allocator);
    EvaluateBlendTree(*single, f.input, *output, *workspace, table);
    EXPECT_EQ(1, output->leaves[0].clipIndex);
    EXPECT_FLOAT_EQ(1.0f, output->leaves[0].weight);
    // Clip 1 at full weight gives its own three seconds.
    EXPECT_FLOAT_EQ(3.0f, output->duration);
    DestroySingleClipBlendTree(single, f.allocator);
    DestroyBlendTreeWorkspace(workspace, f.allocator);
    DestroyBlendTreeOutput(output, f.allocator);
}

TEST(BlendTree, DampValue)
{
    // The results fit a step of delta ÷ (damping + delta) of the way to the target: 0.1 ÷ (0.1 +
    // 0.1) = 0.5.
    EXPECT_FLOAT_EQ(0.5f, DampValue(0.0f, 0.1f, 1.0f, 0.1f));
    // With its sign kept, the delta would cancel the damping and make that divisor 0.
    EXPECT_FLOAT_EQ(0.5f, DampValue(0.0f, 0.1f, 1.0f, -0.1f)) << "the delta's size counts";
    // Without damping the step is 0.1 ÷ 0.1 = 1, so the value arrives at once.
    EXPECT_FLOAT_EQ(1.0f, DampValue(0.0f, 0.0f, 1.0f, 0.1f));
}
