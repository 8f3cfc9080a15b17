// Value arrays: creation from a table, masks, map copies and the mixer and layer arithmetic.

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
#include "Runtime/Animation/ValueArrayOperations.h"

#include <gtest/gtest.h>

using namespace evaltest;

namespace
{
// One value of every kind (a trigger among the bools) and one entry of an unknown type.
std::vector<ValueConstant> OneOfEachKind()
{
    // The fields used here are ID, type and index. The index counts within the array of its kind
    // and not within the table, so the trigger takes index 1 next to the bool at 0, while all the
    // others start at 0. Type 42 matches no kind and adds to none of the counts checked.
    return {{11, 0, kValueFloat, 0},    {12, 0, kValueInt, 0},
            {13, 0, kValueBool, 0},     {14, 0, kValueTrigger, 1},
            {15, 0, kValuePosition, 0}, {16, 0, kValueQuaternion, 0},
            {17, 0, kValueScale, 0},    {18, 0, 42, 0}};
}

// Out, weights and written mask of a mixer over one table, freed with the fixture.
struct Mixer
{
    // The members are built in this order, so the allocator and the table are ready when the
    // constructor body creates the arrays from them.
    CountingAllocator allocator;
    ValueTable table;
    ValueArray* out;
    ValueArrayWeights* weights;
    // The accumulation calls record here which slots they have written, and FinishAccumulation
    // reads it back. The mask below is a constant input that lets all values through.
    ValueArrayMask* written;
    ValueArrayMask* all;
    explicit Mixer(std::vector<ValueConstant> entries) : table(std::move(entries))
    {
        out = CreateValueArray(table.constant, allocator);
        weights = CreateValueWeights(table.constant, allocator);
        written = CreateValueArrayMask(table.constant, allocator);
        all = CreateValueArrayMask(table.constant, allocator);
        // A new mask starts cleared, so it has to be set before it can stand for "all values take
        // part".
        SetMask(*all, 1);
    }
    // The caller owns the result and destroys it with this fixture's allocator while the fixture
    // is still alive; the destructor frees only its own four objects.
    ValueArray* NewValues() { return CreateValueArray(table.constant, allocator); }
    ~Mixer()
    {
        DestroyValueArray(out, allocator);
        DestroyValueWeights(weights, allocator);
        DestroyValueArrayMask(written, allocator);
        DestroyValueArrayMask(all, allocator);
    }
};
} // namespace

// Neutral means that a value leaves a pose unchanged: zero position, identity rotation and a scale
// of one in all four lanes. The tolerance of 0 demands these exact constants.
TEST(ValueArrayOperations, CreatedArraysHoldNeutralValuesAndMasksHaveNoBools)
{
    CountingAllocator allocator;
    ValueTable table(OneOfEachKind());
    ValueArray* values = CreateValueArray(table.constant, allocator);
    ASSERT_NE(nullptr, values);
    EXPECT_EQ(2u, values->m_BoolCount) << "bool and trigger";
    EXPECT_EQ(1u, values->m_IntCount);
    EXPECT_EQ(1u, values->m_FloatCount);
    ExpectNear4(float4(0, 0, 0, 0), values->m_PositionValues.Get()[0], 0.0f);
    ExpectNear4(float4(0, 0, 0, 1), values->m_QuaternionValues.Get()[0], 0.0f);
    ExpectNear4(float4(1, 1, 1, 1), values->m_ScaleValues.Get()[0], 0.0f);
    // The address has to be a multiple of 16, the alignment that aligned SIMD loads of four floats
    // need.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values->m_QuaternionValues.Get()) % 16);
    ValueArrayMask* mask = CreateValueArrayMask(table.constant, allocator);
    // Masks cover floats, ints and the vector kinds but give bools no slot, which is why a masked
    // copy cannot reach them.
    EXPECT_EQ(0u, mask->m_BoolCount);
    EXPECT_EQ(1u, mask->m_FloatCount);
    DestroyValueArray(values, allocator);
    DestroyValueArrayMask(mask, allocator);
    // Destroying null is allowed and does nothing, so callers need no check of their own.
    DestroyValueArray(nullptr, allocator);

    // A table with no entries gives zero counts and no arrays.
    ValueTable empty({});
    // The array object itself still exists for an empty table and still has to be destroyed; only
    // its inner arrays are missing.
    ValueArray* none = CreateValueArray(empty.constant, allocator);
    EXPECT_EQ(0u, none->m_BoolCount + none->m_FloatCount + none->m_ScaleCount);
    EXPECT_TRUE(none->m_BoolValues.IsNull());
    DestroyValueArray(none, allocator);
}

// Follows two masks over two floats and one int through each operation. The operations that take
// two masks write to the first one.
TEST(ValueArrayOperations, MaskOperations)
{
    CountingAllocator allocator;
    ValueTable table({{1, 0, kValueFloat, 0}, {2, 0, kValueFloat, 1}, {3, 0, kValueInt, 0}});
    ValueArrayMask* a = CreateValueArrayMask(table.constant, allocator);
    ValueArrayMask* b = CreateValueArrayMask(table.constant, allocator);
    a->m_FloatValues.Get()[0] = 1;
    // The mask b is now {1, 0} for the floats and {0} for the int.
    CopyMask(*b, *a);
    EXPECT_EQ(1, b->m_FloatValues.Get()[0]);
    EXPECT_EQ(0, b->m_FloatValues.Get()[1]);
    // Inverting swaps 0 and 1 in each slot, so b becomes {0, 1} and {1}. The int slot shows that
    // the other kinds are inverted too.
    InvertMask(*b);
    EXPECT_EQ(0, b->m_FloatValues.Get()[0]);
    EXPECT_EQ(1, b->m_FloatValues.Get()[1]);
    EXPECT_EQ(1, b->m_IntValues.Get()[0]);
    // With a set to all ones, the AND has to give exactly the slots of b.
    SetMask(*a, 1);
    AndMask(*a, *b);
    EXPECT_EQ(0, a->m_FloatValues.Get()[0]);
    EXPECT_EQ(1, a->m_FloatValues.Get()[1]);
    // Float slot 1 and the int slot were both 1 before this call, so the zero sum below comes from
    // the clear.
    ClearMask(*a);
    EXPECT_EQ(0, a->m_FloatValues.Get()[1] + a->m_IntValues.Get()[0]);

    ValueArrayWeights* weights = CreateValueWeights(table.constant, allocator);
    // The argument is written to each slot as raw bits and is not converted. Passing the integer 1
    // would give a tiny denormal instead of a weight of one.
    SetWeights(*weights, 0x3F800000); // the bits of 1.0f
    EXPECT_EQ(1.0f, weights->m_FloatValues.Get()[1]);
    DestroyValueArrayMask(a, allocator);
    DestroyValueArrayMask(b, allocator);
    DestroyValueWeights(weights, allocator);
}

// Compares four ways to copy: by position, by a map from either side, and through a mask.
TEST(ValueArrayOperations, CopiesByPrefixMaskAndMaps)
{
    CountingAllocator allocator;
    ValueTable source(
        {{10, 0, kValueFloat, 0}, {20, 0, kValueFloat, 1}, {30, 0, kValueInt, 0}, {40, 0, kValueBool, 0}});
    // The two tables share IDs but not layout: ID 20 is float 1 in the source and float 0 here, ID
    // 30 is an int there and a float here, and ID 40 is a bool in both.
    ValueTable destination({{20, 0, kValueFloat, 0}, {30, 0, kValueFloat, 1}, {40, 0, kValueBool, 0}});
    ValueArray* from = CreateValueArray(source.constant, allocator);
    ValueArray* to = CreateValueArray(destination.constant, allocator);
    from->m_FloatValues.Get()[0] = 1.5f;
    from->m_FloatValues.Get()[1] = 2.5f;
    from->m_IntValues.Get()[0] = 7;
    from->m_BoolValues.Get()[0] = true;

    // This copy ignores IDs and matches slots by position within each kind. Float 0 of the
    // destination, which is ID 20, therefore gets 1.5 from ID 10. The source's int has no slot to
    // go to and is dropped.
    CopyValueArray(*from, *to);
    EXPECT_EQ(1.5f, to->m_FloatValues.Get()[0]);
    EXPECT_EQ(2.5f, to->m_FloatValues.Get()[1]);
    EXPECT_TRUE(to->m_BoolValues.Get()[0]);

    // Destination entry 0 (ID 20) maps to source entry 1; entry 1 (float) to source entry 2
    // (an int): different types are not copied; -1 and an index past the table are skipped.
    ValueArray* mapped = CreateValueArray(destination.constant, allocator);
    // One item per destination entry, holding the source entry to read from. The 99 lies past the
    // four source entries, so the bool keeps its neutral false.
    const int32_t destinationMap[] = {1, 2, 99};
    CopyValuesByDestinationMap(source.constant, *from, destination.constant, *mapped, destinationMap);
    EXPECT_EQ(2.5f, mapped->m_FloatValues.Get()[0]);
    EXPECT_EQ(0.0f, mapped->m_FloatValues.Get()[1]);
    EXPECT_FALSE(mapped->m_BoolValues.Get()[0]);
    // The other direction: one item per source entry, holding the destination entry to write to.
    // ID 10 goes nowhere, 20 goes to entry 0, 30 to entry 1, where int and float differ and
    // nothing is copied, and 40 to entry 2.
    const int32_t sourceMap[] = {-1, 0, 1, 2};
    CopyValuesBySourceMap(source.constant, *from, destination.constant, *mapped, sourceMap);
    EXPECT_EQ(2.5f, mapped->m_FloatValues.Get()[0]);
    // The bool was still false after the first map copy, so only the second one can have set it.
    EXPECT_TRUE(mapped->m_BoolValues.Get()[0]);

    // The result is the position in the table, with -1 both for an ID that is not there and for a
    // null table.
    EXPECT_EQ(1, FindValueIndex(&source.constant, 20));
    EXPECT_EQ(-1, FindValueIndex(&source.constant, 99));
    EXPECT_EQ(-1, FindValueIndex(nullptr, 20));

    // A masked copy takes the masked values only and leaves bools alone.
    ValueArray* masked = CreateValueArray(source.constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(source.constant, allocator);
    // Only float 1 is let through. Float 0 (1.5) and the int (7) differ from neutral in the
    // source, so a copy that ignored the mask would show in the checks below.
    mask->m_FloatValues.Get()[1] = 1;
    CopyValuesMasked(*from, *masked, *mask);
    EXPECT_EQ(0.0f, masked->m_FloatValues.Get()[0]);
    EXPECT_EQ(2.5f, masked->m_FloatValues.Get()[1]);
    EXPECT_EQ(0, masked->m_IntValues.Get()[0]);
    EXPECT_FALSE(masked->m_BoolValues.Get()[0]);

    // The count cuts the clone to the first two of four entries, so IDs 10 and 20 remain.
    ValueArrayConstant* clone = CloneValueArrayConstant(source.constant, 2, allocator);
    ASSERT_EQ(2u, clone->m_ValueArraySize);
    EXPECT_EQ(20u, clone->m_ValueArray.Get()[1].m_ID);
    // Builds a table of one kind whose indices run 0, 1, 2, so the last of three entries has index
    // 2.
    ValueArrayConstant* made = CreateValueArrayConstant(kValueQuaternion, 3, allocator);
    EXPECT_EQ(kValueQuaternion, made->m_ValueArray.Get()[2].m_Type);
    EXPECT_EQ(2u, made->m_ValueArray.Get()[2].m_Index);

    for (ValueArray* v : {from, to, mapped, masked})
        DestroyValueArray(v, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayConstant(clone, allocator);
    DestroyValueArrayConstant(made, allocator);
}

// Runs the path from clip to mixed value: sample each clip, put the result into a value array,
// accumulate with weights, then finish.
TEST(ValueArrayOperations, TwoSampledClipsAccumulate)
{
    // Clip A: one dense curve, x from 0 to 1 over two frames at 1 fps; clip B: x constant 4.
    ClipData a, b;
    a.dense = {0.0f, 1.0f};
    a.Link(0, 2, 1, 1.0f);
    b.constants = {4.0f};
    b.Link(0, 0, 0, 0.0f);
    Mixer mixer({{1, 0, kValueFloat, 0}});
    float sampled[2];
    int i = 0;
    for (ClipData* clip : {&a, &b})
    {
        ClipMemory* memory =
            CreateClipMemory(clip->clip, int32_t(clip->clip.GetCurveCount()), mixer.allocator);
        ClipOutput* output = CreateClipOutput(clip->clip, mixer.allocator);
        // At time 0.25 clip A lies a quarter of the way between its frames 0 and 1, which gives
        // 0.25; clip B gives 4 at any time.
        SampleClip(clip->clip, 0.25f, *memory, *output);
        // The value is copied out here because the output that holds it is destroyed within the
        // same turn of the loop.
        sampled[i++] = output->values[0];
        DestroyClipMemory(memory, mixer.allocator);
        DestroyClipOutput(output, mixer.allocator);
    }
    EXPECT_FLOAT_EQ(0.25f, sampled[0]);
    EXPECT_FLOAT_EQ(4.0f, sampled[1]);

    ValueArray* inputs[2] = {mixer.NewValues(), mixer.NewValues()};
    inputs[0]->m_FloatValues.Get()[0] = sampled[0];
    inputs[1]->m_FloatValues.Get()[0] = sampled[1];
    // The weighted sum is 0.25 * 0.25 + 0.75 * 4 = 0.0625 + 3 = 3.0625. The weights add up to one,
    // so no defaults are needed at the finish.
    AccumulateValues(*mixer.out, *mixer.weights, *mixer.written, *inputs[0], *mixer.all, 0.25f);
    AccumulateValues(*mixer.out, *mixer.weights, *mixer.written, *inputs[1], *mixer.all, 0.75f);
    FinishAccumulation(*mixer.out, *mixer.written, *mixer.weights, nullptr);
    EXPECT_FLOAT_EQ(3.0625f, mixer.out->m_FloatValues.Get()[0]);
    for (ValueArray* v : inputs)
        DestroyValueArray(v, mixer.allocator);
}

// Each kind has its own rule: floats add up by weight, an int cannot be mixed and comes whole from
// one input, and quaternions are summed and normalised.
TEST(ValueArrayOperations, AccumulationPerKind)
{
    struct Case
    {
        const char* name;
        float w0, w1;
        bool withDefaults;
    };
    // Two quarter weights give 0.5 + 1 = 1.5: a float sum is not scaled up when the weights fall
    // short of one. With defaults the missing half is filled from them, 1.5 + 0.5 * 10 = 6.5.
    const Case cases[] = {{"quarter weights", 0.25f, 0.25f, false},
                          {"quarter weights with defaults", 0.25f, 0.25f, true},
                          {"int on equal weights", 0.3f, 0.3f, false},
                          {"int to the heavier input", 0.3f, 0.7f, false},
                          {"halves", 0.5f, 0.5f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mixer mixer({{1, 0, kValueFloat, 0}, {2, 0, kValueInt, 0}, {3, 0, kValueQuaternion, 0}});
        ValueArray* first = mixer.NewValues();
        ValueArray* second = mixer.NewValues();
        ValueArray* defaults = mixer.NewValues();
        first->m_FloatValues.Get()[0] = 2.0f;
        second->m_FloatValues.Get()[0] = 4.0f;
        defaults->m_FloatValues.Get()[0] = 10.0f;
        first->m_IntValues.Get()[0] = 5;
        second->m_IntValues.Get()[0] = 9;
        second->m_QuaternionValues.Get()[0] = YRotation(90.0f);
        // The order of the two calls decides a tie: at equal weights the int of the first input
        // stays, and a later input takes over only with a greater weight.
        AccumulateValues(*mixer.out, *mixer.weights, *mixer.written, *first, *mixer.all, c.w0);
        AccumulateValues(*mixer.out, *mixer.weights, *mixer.written, *second, *mixer.all, c.w1);
        FinishAccumulation(*mixer.out, *mixer.written, *mixer.weights, c.withDefaults ? defaults : nullptr);
        const float expectedFloat =
            c.w0 * 2.0f + c.w1 * 4.0f + (c.withDefaults ? (1.0f - c.w0 - c.w1) * 10.0f : 0.0f);
        EXPECT_FLOAT_EQ(expectedFloat, mixer.out->m_FloatValues.Get()[0]);
        EXPECT_EQ(c.w1 > c.w0 ? 9 : 5, mixer.out->m_IntValues.Get()[0]);
        // Halfway between identity and 90 degrees about y is 45 degrees, so y is sin 22.5° and w
        // is cos 22.5°. Only this case compares the rotation.
        if (c.w0 == 0.5f)
            ExpectNear4(float4(0.0f, 0.3827f, 0.0f, 0.9239f), mixer.out->m_QuaternionValues.Get()[0]);
        for (ValueArray* v : {first, second, defaults})
            DestroyValueArray(v, mixer.allocator);
    }
}

// A quaternion and its negative are the same rotation, but a plain sum, 0.5 q - 0.5 q, would
// cancel to zero. The second input has to be flipped to the side of the sum first, and the result
// keeps the sign of the first.
TEST(ValueArrayOperations, OppositeQuaternionsAlignBeforeSumming)
{
    Mixer mixer({{3, 0, kValueQuaternion, 0}});
    ValueArray* q = mixer.NewValues();
    ValueArray* minusQ = mixer.NewValues();
    q->m_QuaternionValues.Get()[0] = YRotation(40.0f);
    minusQ->m_QuaternionValues.Get()[0] = -YRotation(40.0f);
    AccumulateValues(*mixer.out, *mixer.weights, *mixer.written, *q, *mixer.all, 0.5f);
    AccumulateValues(*mixer.out, *mixer.weights, *mixer.written, *minusQ, *mixer.all, 0.5f);
    FinishAccumulation(*mixer.out, *mixer.written, *mixer.weights, nullptr);
    ExpectNear4(YRotation(40.0f), mixer.out->m_QuaternionValues.Get()[0]);
    DestroyValueArray(q, mixer.allocator);
    DestroyValueArray(minusQ, mixer.allocator);
}

TEST(ValueArrayOperations, LayerBlends)
{
    struct Case
    {
        const char* name;
        float w;
        bool additive;
        // Override moves from the base towards the layer, 10 + 0.5 * (20 - 10) = 15, while
        // additive adds the weighted layer on top, 10 + 0.5 * 20 = 20. For the position the same
        // rules give 2 and 1 + 0.5 * 3 = 2.5.
        float expectedFloat;
        int expectedInt;
        float4 expectedPosition;
    };
    // Defaults: float 10, int 1, position (1, 0, 0); the layer: float 20, int 2, position (3, 0, 0).
    const Case cases[] = {
        {"override at one replaces", 1.0f, false, 20.0f, 2, float4(3, 0, 0, 0)},
        {"override at a half keeps the base int", 0.5f, false, 15.0f, 1, float4(2, 0, 0, 0)},
        {"additive at a half", 0.5f, true, 20.0f, 1, float4(2.5f, 0, 0, 0)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mixer mixer({{1, 0, kValueFloat, 0},
                     {2, 0, kValueInt, 0},
                     {3, 0, kValuePosition, 0},
                     {4, 0, kValueQuaternion, 0}});
        ValueArray* defaults = mixer.NewValues();
        ValueArray* layer = mixer.NewValues();
        defaults->m_FloatValues.Get()[0] = 10.0f;
        defaults->m_IntValues.Get()[0] = 1;
        defaults->m_PositionValues.Get()[0] = float4(1, 0, 0, 0);
        layer->m_FloatValues.Get()[0] = 20.0f;
        layer->m_IntValues.Get()[0] = 2;
        layer->m_PositionValues.Get()[0] = float4(3, 0, 0, 0);
        layer->m_QuaternionValues.Get()[0] = YRotation(90.0f);
        ValueArrayMask* unwritten = CreateValueArrayMask(mixer.table.constant, mixer.allocator);
        // This mask has the opposite sense of the fixture's written mask: 1 means that the output
        // slot holds nothing yet. The blend then takes its base from the defaults instead of the
        // output.
        SetMask(*unwritten, 1);
        BlendLayerValues(*defaults, *layer, *mixer.all, c.w, c.additive, *mixer.out, *unwritten);
        EXPECT_FLOAT_EQ(c.expectedFloat, mixer.out->m_FloatValues.Get()[0]);
        EXPECT_EQ(c.expectedInt, mixer.out->m_IntValues.Get()[0]);
        ExpectNear4(c.expectedPosition, mixer.out->m_PositionValues.Get()[0]);
        // Additive: the base turned by the layer's rotation with its vector part weighted.
        const float4 y90 = YRotation(90.0f);
        // Scaling only the vector part is not the same as halving the angle: (0.3536, 0.7071)
        // normalises to (0.4472, 0.8944), a turn of about 53 degrees, where the override at a half
        // gives 45.
        const float4 expectedQ = c.additive    ? FastNormalize(float4(0.0f, 0.5f * y90.y, 0.0f, y90.w))
                                 : c.w >= 1.0f ? y90
                                               : QuaternionNLerp(QuatIdentity(), y90, 0.5f);
        ExpectNear4(expectedQ, mixer.out->m_QuaternionValues.Get()[0]);
        // The blend clears the slot once it has written it, so a further layer would build on the
        // output.
        EXPECT_EQ(0, unwritten->m_FloatValues.Get()[0]);
        DestroyValueArray(defaults, mixer.allocator);
        DestroyValueArray(layer, mixer.allocator);
        DestroyValueArrayMask(unwritten, mixer.allocator);
    }
}

TEST(ValueArrayOperations, ReferenceSubtractionAndWeightedDifference)
{
    Mixer mixer({{1, 0, kValueFloat, 0}, {3, 0, kValuePosition, 0}, {4, 0, kValueQuaternion, 0}});
    ValueArray* reference = mixer.NewValues();
    ValueArray* values = mixer.NewValues();
    reference->m_FloatValues.Get()[0] = 1.0f;
    reference->m_PositionValues.Get()[0] = float4(1, 2, 3, 0);
    reference->m_QuaternionValues.Get()[0] = YRotation(30.0f);
    values->m_FloatValues.Get()[0] = 4.0f;
    values->m_PositionValues.Get()[0] = float4(2, 2, 2, 0);
    values->m_QuaternionValues.Get()[0] = YRotation(90.0f);
    // The result replaces the contents of values: the float becomes 4 - 1 = 3, the position is
    // subtracted per lane, and the rotation becomes the turn from 30 to 90 degrees.
    SubtractReference(*reference, *values, *mixer.all);
    EXPECT_FLOAT_EQ(3.0f, values->m_FloatValues.Get()[0]);
    ExpectNear4(float4(1, 0, -1, 0), values->m_PositionValues.Get()[0]);
    // Both sides come from the fast half-angle tangent, so they agree to its accuracy only.
    ExpectNear4(YRotation(60.0f), values->m_QuaternionValues.Get()[0], 5e-4f);

    // out += (a − b) w: from identity, half of a 60-degree difference is about 30 degrees.
    ValueArray* out = mixer.NewValues();
    // The array values now holds the differences from above, so the float is 0 + (1 - 3) * 0.5 =
    // -1.
    AddWeightedDifference(*reference, *values, *out, 0.5f, *mixer.all);
    EXPECT_FLOAT_EQ(-1.0f, out->m_FloatValues.Get()[0]);
    const float4 half = out->m_QuaternionValues.Get()[0];
    // Both rotations turn about y, so their difference must not gain an x part.
    EXPECT_NEAR(0.0f, half.x, 1e-4f);
    EXPECT_LT(half.y, 0.0f) << "the difference 30° − 60° turns back";
    for (ValueArray* v : {reference, values, out})
        DestroyValueArray(v, mixer.allocator);
}
