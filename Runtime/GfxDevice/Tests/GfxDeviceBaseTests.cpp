// The base device's shared state and default operations, the renderer table and the
// process-wide accessors.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A null device that keeps what is uploaded into its vertex buffers.
class UploadRecordingDevice : public NullGfxDevice
{
public:
    // A copy of one refill. The words are taken out of the call's data, so a test can compare them
    // after the caller's memory has changed or gone.
    struct Upload
    {
        VertexBuffer* buffer;
        std::vector<uint32_t> words;
    };
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                            int sizeInBytes, const void* data, uint32_t flags) override
    {
        // The null device handles the call first. This override sets no size on the buffer itself,
        // and the growth test reads GetBufferSize() after an upload.
        NullGfxDevice::UpdateVertexBuffer(buffer, mode, secondMode, sizeInBytes, data, flags);
        // The size is in bytes and the list in whole words, so a remainder is dropped: 10 bytes
        // would give 2 words. The copy below takes its length from the list and therefore stays
        // within sizeInBytes.
        Upload upload{buffer, std::vector<uint32_t>(size_t(sizeInBytes) / 4)};
        // A null pointer leaves the words at zero, so an upload without data is still recorded
        // with its full length.
        if (data != nullptr)
            std::memcpy(upload.words.data(), data, upload.words.size() * 4);
        uploads.push_back(upload);
    }
    std::vector<Upload> uploads;
};

// A null device that keeps the property lists it is asked to apply.
class PropertyListRecordingDevice : public NullGfxDevice
{
public:
    struct Entry
    {
        ShaderPropertyListEntry entry;
        std::vector<float> values; // the floats from the entry's offset to the list's end
    };
    // Keeps the entries of the latest list only, while the call count runs on. A test can thus
    // tell a list that was never sent from one that was sent again.
    void ApplyShaderPropertyList(const ShaderPropertyList& list) override
    {
        ++calls;
        entries.clear();
        for (int i = 0; i < list.count; ++i)
        {
            Entry e{list.entries[i], {}};
            // Offsets and sizes are in bytes, and a float is read only if all four of its bytes
            // lie inside the list. An entry at offset 144 of a 160-byte list therefore yields 4
            // values.
            for (size_t at = list.entries[i].valueOffset; at + sizeof(float) <= list.valueSize;
                 at += sizeof(float))
            {
                float value;
                // The list's values are raw bytes that may hold an integer ID as well as a float,
                // so the bits are copied rather than read through a cast pointer.
                std::memcpy(&value, list.values + at, sizeof(value));
                e.values.push_back(value);
            }
            entries.push_back(e);
        }
    }
    int calls = 0;
    std::vector<Entry> entries;
};

// Builds a name from a bare number without registering any string. The same number comes back as
// nameId in the list entries, which is how the test matches them to records.
ShaderLab::FastPropertyName BlockName(int index)
{
    ShaderLab::FastPropertyName name;
    name.index = index;
    return name;
}

// Numbers 5, 7, 9 and 10 lie inside the table but have an empty name, which differs from the text
// given outside it. The rows for -1, 21 and the two int limits check both ends of the range test.
TEST(GfxDeviceRendererNames, TheTableAnswersEveryNumberAndNothingOutsideIt)
{
    const struct
    {
        int renderer;
        const char* name;
    } cases[] = {
        {0, "OpenGL"},
        {1, "Direct3D 9"},
        {2, "Direct3D 11"},
        {4, "Null"},
        {5, ""},
        {7, ""},
        {9, ""},
        {10, ""},
        {11, "OpenGL ES 3"},
        {17, "OpenGL Core"},
        {18, "Direct3D 12"},
        {20, "Wii U"},
        {21, "Unknown device type"},
        {-1, "Unknown device type"},
        {INT_MIN, "Unknown device type"},
        {INT_MAX, "Unknown device type"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetGfxDeviceRendererName(c.renderer), c.name) << c.renderer;
}

// The loop runs one step past each end of the named range, 0 to 20, so it also requires that
// numbers without a renderer are refused.
TEST(GfxDeviceRendererNames, OnlyTheConsoleAndDirect3DTypesAreThreadable)
{
    std::vector<int> threadable;
    for (int renderer = -1; renderer <= 21; ++renderer)
        if (IsThreadableGfxDevice(renderer))
            threadable.push_back(renderer);
    EXPECT_EQ(threadable, (std::vector<int>{1, 2, 6, 12, 13, 14, 18, 20}));
}

// x holds the fade as given and y holds floor(fade * 16), limited to 15, divided by 16. A fade of
// 0.99 gives 15.84, then 15, then 0.9375; a fade of 0.06 gives 0.96, then 0.
TEST(GfxDeviceBase, LODFadeStoresTheFadeAndItsSixteenthStep)
{
    GfxDevice device(kGfxRendererNull);
    const struct
    {
        float fade, x, y;
    } cases[] = {
        {1.0f, 1.0f, 0.9375f}, // floor(16) is limited to 15
        {0.5f, 0.5f, 0.5f},    {0.0f, 0.0f, 0.0f}, {0.99f, 0.99f, 0.9375f}, {0.06f, 0.06f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        device.SetLODFade(c.fade);
        const Vector4f& v = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
        EXPECT_FLOAT_EQ(v.x, c.x) << c.fade;
        EXPECT_FLOAT_EQ(v.y, c.y) << c.fade;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.w, 0.0f);
    }
}

// A renderer's block reaches the device as one property list in the block's order: every
// record gets a slot of its own (four floats, sixteen for a matrix) with zeros past its width,
// so a device reading a whole vector never runs into the next record or past the block.
TEST(GfxDeviceBase, PropertyBlocksReachTheDeviceAsAListWithAWholeSlotPerRecord)
{
    PropertyListRecordingDevice device;
    MaterialPropertyBlock block;
    Matrix4x4f matrix;
    // Sixteen different values, so an element that lands in the wrong place shows up in the
    // comparison.
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i + 1);
    const float pair[2] = {8.0f, 9.0f};
    const float array[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The ID's bits are later compared as a float. A number this small has a zero exponent field,
    // so it reads as a tiny float and not as a NaN, which would compare unequal even to itself.
    const TextureID texture = 0x7F01;
    block.AddPropertyFloat(BlockName(10), 1.5f);
    block.AddPropertyTexture(BlockName(11), kTexDim2D, texture);
    // Two floats in one row. The list reports this record with four columns and fills the rest of
    // its slot with zeros.
    block.AddProperty(BlockName(12), pair, 1, 2, 1);
    block.AddPropertyVector(BlockName(13), Vector4f(1, 2, 3, 4));
    block.AddProperty(BlockName(14), array, 1, 4, 2); // an array: no list entry holds one
    block.AddPropertyMatrix(BlockName(15), matrix);
    block.AddPropertyTexture(BlockName(16), kTexDimCube, texture + 1);
    block.AddPropertyFloat(BlockName(17), -2.0f); // the block's last float
    device.SetMaterialProperties(block);
    ASSERT_EQ(device.calls, 1);

    // The expected value is the ID's bit pattern seen as a float. Converting the number instead
    // would give 32513.0, which is not what the device receives.
    float textureBits, cubeBits;
    std::memcpy(&textureBits, &texture, sizeof(float));
    const TextureID cube = texture + 1;
    std::memcpy(&cubeBits, &cube, sizeof(float));
    // The rows follow the order in which the records were added, with 14 left out because it is an
    // array.
    const struct
    {
        const char* name;
        int nameId;
        int kind, columns, dimension;
        std::vector<float> slot;
    } cases[] = {
        {"a float, one column", 10, kShaderPropertyVector, 1, 0, {1.5f, 0, 0, 0}},
        {"a texture, its ID's bits", 11, kShaderPropertyVector, 1, kTexDim2D, {textureBits, 0, 0, 0}},
        {"two floats travel as four", 12, kShaderPropertyVector, 4, 0, {8, 9, 0, 0}},
        {"a vector", 13, kShaderPropertyVector, 4, 0, {1, 2, 3, 4}},
        {"a matrix",
         15,
         kShaderPropertyMatrix,
         4,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"a cube map keeps its dimension", 16, kShaderPropertyVector, 1, kTexDimCube, {cubeBits, 0, 0, 0}},
        {"the last float has a whole slot", 17, kShaderPropertyVector, 1, 0, {-2.0f, 0, 0, 0}},
    };
    // Eight records went in and seven entries must come out. The sizes have to agree before the
    // loop indexes both lists with the same i.
    ASSERT_EQ(device.entries.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const PropertyListRecordingDevice::Entry& e = device.entries[i];
        EXPECT_EQ(e.entry.nameId, c.nameId);
        EXPECT_EQ(e.entry.kind, c.kind);
        EXPECT_EQ(e.entry.columnCount, c.columns);
        EXPECT_EQ(e.entry.textureDimension, c.dimension);
        // Each recorded value list runs on to the end of the whole property list, so early entries
        // hold more floats than their slot. Only the first slot.size() of them are compared, and
        // this check keeps that iterator range inside the vector.
        ASSERT_GE(e.values.size(), c.slot.size());
        EXPECT_EQ(std::vector<float>(e.values.begin(), e.values.begin() + std::ptrdiff_t(c.slot.size())),
                  c.slot);
    }
    EXPECT_EQ(device.entries.back().values.size(), 4u) << "the list ends with the last slot";

    // A block over caller storage whose record points past its floats, and an empty block,
    // give the device nothing to apply.
    MaterialPropertyBlock::Property broken{BlockName(20), 1, 4, 0, 1, 2};
    // The record's last field, 2, places its four floats at positions 2 to 5, while only positions
    // 0 to 3 are stored.
    float stored[4] = {1, 2, 3, 4};
    MaterialPropertyBlock view(&broken, 1, stored, 4);
    device.SetMaterialProperties(view);
    device.SetMaterialProperties(MaterialPropertyBlock());
    // The count is still the one from the first block, so neither the broken view nor the empty
    // block led to a call.
    EXPECT_EQ(device.calls, 1);
}

// The second argument says whether the target uses OpenGL coordinates, the third whether y is
// flipped. The first call asks for a flip with OpenGL coordinates and must still change nothing.
TEST(GfxDeviceBase, DeviceProjectionMapsDepthAndFlipsYOnlyWithoutOpenGLCoordinates)
{
    GfxDevice device(kGfxRendererD3D11);
    Matrix4x4f identity;
    Matrix4x4f m = identity;
    device.CalculateDeviceProjectionMatrix(m, true, true);
    EXPECT_EQ(std::memcmp(m.m_Data, identity.m_Data, sizeof(m.m_Data)), 0) << "OpenGL coordinates: unchanged";

    m = identity;
    // No flip here, so only depth is remapped: the third row becomes half of itself plus half of
    // the fourth. In an identity matrix element 10 goes from 1 to 0.5 and element 14 from 0 to
    // 0.5.
    device.CalculateDeviceProjectionMatrix(m, false, false);
    for (int i = 0; i < 16; ++i)
    {
        const float expected = i == 10 || i == 14 ? 0.5f : identity[i];
        EXPECT_EQ(m[i], expected) << i;
    }

    // A full matrix: the second row negated first, then the third row becomes the mean of
    // itself and the fourth.
    float data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = float(i + 1);
    Matrix4x4f full(data);
    device.CalculateDeviceProjectionMatrix(full, false, true);
    // Elements are stored column by column, so column * 4 + row addresses one of them. The first
    // column 1, 2, 3, 4 turns into 1, -2, 3.5, 4.
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(full[column * 4 + 0], data[column * 4 + 0]);
        EXPECT_EQ(full[column * 4 + 1], -data[column * 4 + 1]);
        EXPECT_EQ(full[column * 4 + 2], 0.5f * data[column * 4 + 2] + 0.5f * data[column * 4 + 3]);
        EXPECT_EQ(full[column * 4 + 3], data[column * 4 + 3]);
    }
}

// The device compares the request with its current setting and acts only on a change. If the
// second call negated the row again, element 5 would be back at 1.
TEST(GfxDeviceBase, InvertingTheProjectionTwiceFlipsOnce)
{
    GfxDevice device(kGfxRendererD3D11);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    Matrix4x4f& projection = values.GetWritableMatrixParam(kShaderMatProj);
    projection = Matrix4x4f();
    // An identity matrix has 0 here, and a changed sign on 0 would pass unseen. The value 0.25
    // makes the flip of the translation visible.
    projection[13] = 0.25f;
    // Built-in vectors start at zero, so x needs a value before its change of sign can be checked.
    values.GetWritableVectorParam(kShaderVecProjectionParams).x = 1.0f;

    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    EXPECT_TRUE(device.GetInvertProjectionMatrix());
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[5], -1.0f);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[13], -0.25f);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[0], 1.0f)
        << "only the second row's scale and translation";
    EXPECT_EQ(values.GetVectorParam(kShaderVecProjectionParams).x, -1.0f);

    // Going back to false is a change again, so the same negation runs once more and restores the
    // exact starting values.
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[5], 1.0f);
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[13], 0.25f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

TEST(GfxDeviceBase, BuiltinValuesStartZeroButTheLightPositions)
{
    GfxDevice device(kGfxRendererNull);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int slot = 0; slot < kBuiltinVectorParamCount; ++slot)
    {
        // Eight consecutive slots hold light positions and start with x at 1. Every other vector
        // slot must start at zero.
        const bool lightPosition = slot >= kShaderVecLightPosition0 && slot < kShaderVecLightPosition0 + 8;
        EXPECT_EQ(values.GetVectorParam(slot).x, lightPosition ? 1.0f : 0.0f) << slot;
        EXPECT_EQ(values.GetVectorParam(slot).w, 0.0f) << slot;
    }
    EXPECT_EQ(values.GetMatrixParam(kShaderMatProj)[0], 0.0f);
    const BuiltinTexEnv& texEnv = values.GetTexEnvParam(23);
    EXPECT_EQ(texEnv.words[1], 5);
    EXPECT_EQ(texEnv.words[5], -1);
    float one = 0.0f;
    // The words are integers, but this one carries the bits of a float, so it is copied into a
    // float before the comparison.
    std::memcpy(&one, &texEnv.words[9], 4);
    EXPECT_EQ(one, 1.0f);
    EXPECT_EQ(texEnv.words[12], -1);
}

// One element is 8 bytes, or two words. The vertex count is rounded up to a power of two with at
// least one element, and a buffer is refilled only when it is too small.
TEST(GfxDeviceBase, DefaultVertexBuffersGrowToThePowerOfTwoOfTheVertexCount)
{
    UploadRecordingDevice device;
    uint32_t stride = 0;
    VertexBuffer* white = device.GetDefaultVertexBuffer(0, 0, &stride);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(stride, 8u);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].words, (std::vector<uint32_t>{0xFFFFFFFFu, 0u}))
        << "one element for 0 vertices";

    // The buffer grows in place and keeps its address, so a pointer obtained from an earlier call
    // still names the same buffer.
    EXPECT_EQ(device.GetDefaultVertexBuffer(0, 5), white);
    ASSERT_EQ(device.uploads.size(), 2u);
    EXPECT_EQ(device.uploads[1].words.size(), 8u * 2) << "5 vertices: 8 elements";
    // Eight elements of 8 bytes each.
    EXPECT_EQ(white->GetBufferSize(), 64u);

    // Eight vertices fill the 64 bytes exactly, which checks that the size test accepts an equal
    // count.
    EXPECT_EQ(device.GetDefaultVertexBuffer(0, 8), white);
    EXPECT_EQ(device.uploads.size(), 2u) << "big enough already: no refill";

    // The second default buffer has its own contents and its own size. Two vertices are already a
    // power of two, so it gets two elements, that is four words.
    VertexBuffer* colour = device.GetDefaultVertexBuffer(1, 2);
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(colour, white);
    ASSERT_EQ(device.uploads.size(), 3u);
    EXPECT_EQ(device.uploads[2].words, (std::vector<uint32_t>{0x00FF0000u, 0xFFu, 0x00FF0000u, 0xFFu}));
    EXPECT_EQ(device.GetDefaultVertexBuffer(2, 1), nullptr) << "two buffers only";

    GraphicsCaps& caps = GetGraphicsCaps();
    caps.usesOtherColorByteOrder = true;
    // A new device is needed because the first one has already filled its colour buffer, and the
    // byte order matters at the moment of filling.
    UploadRecordingDevice swapped;
    swapped.GetDefaultVertexBuffer(1, 1);
    // The capabilities are shared by the whole process. The flag is put back before the next
    // ASSERT, which would leave the test early on failure and let the changed order leak into
    // other tests.
    caps.usesOtherColorByteOrder = false;
    ASSERT_EQ(swapped.uploads.size(), 1u);
    EXPECT_EQ(swapped.uploads[0].words, (std::vector<uint32_t>{0xFFu, 0x00FF0000u}));
}

// With the other byte order red and blue change places, while green and alpha stay where they are.
TEST(GfxDeviceBase, VertexColoursFollowTheDeviceByteOrder)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const ColorRGBA32 colour(10, 20, 30, 40);
    const ColorRGBA32 same = ConvertToDeviceVertexColor(colour);
    EXPECT_EQ((std::vector<int>{same.r, same.g, same.b, same.a}), (std::vector<int>{10, 20, 30, 40}));
    caps.usesOtherColorByteOrder = true;
    const ColorRGBA32 swapped = ConvertToDeviceVertexColor(colour);
    caps.usesOtherColorByteOrder = false;
    EXPECT_EQ((std::vector<int>{swapped.r, swapped.g, swapped.b, swapped.a}),
              (std::vector<int>{30, 20, 10, 40}));
}

// A -1 keeps the stored value. The memory is width * height * ((A + B) * samples + bytes per
// pixel), with the sample count taken as at least 1.
TEST(GfxDeviceBase, ScreenParametersKeepTheNegativeOnesAndRecomputeTheMemory)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.screenWidth, 64);
    EXPECT_EQ(stats.screenMemory, 49152) << "64 x 64 x ((4 + 4) x 1 + 4)";
    // The rows run on one stats object and build on each other. The third row passes only -1 for
    // the byte counts, so it uses 4, 2 and 8 from the second: (4 + 8) * 1 + 2 = 14 bytes per
    // pixel.
    const struct
    {
        int width, height, bytesA, perPixel, bytesB, samples;
        // The last row comes to 2281701376 bytes, more than a signed 32-bit integer holds, so the
        // product has to be formed in 64 bits.
        int64_t memory;
    } cases[] = {
        {100, 50, -1, -1, -1, -1, 100 * 50 * 12},                      // the defaults stay
        {100, 50, 4, 2, 8, 4, 100 * 50 * (12 * 4 + 2)},                // argument order A, per pixel, B
        {100, 50, -1, -1, -1, 0, 100 * 50 * (12 + 2)},                 // 0 samples count as one
        {4096, 4096, 8, 8, 8, 8, int64_t(4096) * 4096 * (16 * 8 + 8)}, // beyond 32 bits
    };
    for (const auto& c : cases)
    {
        stats.SetScreenParams(c.width, c.height, c.bytesA, c.perPixel, c.bytesB, c.samples);
        EXPECT_EQ(stats.screenMemory, c.memory) << c.width << " " << c.samples;
    }
    EXPECT_EQ(stats.screenBytesPerPixel, 8);
    EXPECT_EQ(stats.screenBytesPerSampleA, 8);
}

// Draw counts are taken only between BeginFrameStats and EndFrameStats, whereas the frame counter
// advances regardless.
TEST(GfxDeviceBase, DrawStatisticsCountOnlyWhileTheTimerRuns)
{
    GfxDevice device(kGfxRendererNull);
    // A reference to the device's live block, so every later check sees the current numbers
    // without asking again.
    GfxDeviceStats& stats = device.GetFrameStats();
    device.AddDrawCallStats(10, 30, 1);
    device.AddBatchedDrawStats(10, 30, 2);
    device.IncrementFrameStatCounter();
    EXPECT_EQ(stats.plain.calls, 0);
    EXPECT_EQ(stats.batched.calls, 0);
    EXPECT_EQ(stats.frameStatCounter, 1) << "not gated by the timer";

    device.BeginFrameStats();
    device.AddDrawCallStats(10, 30, 1);
    device.AddDrawCallStats(2, 6, 1);
    device.AddBatchedDrawStats(5, 15, 3);
    device.EndFrameStats();
    // This comes after the timer has stopped. Its large numbers would stand out in the sums below
    // if it were counted.
    device.AddDrawCallStats(100, 100, 100);
    EXPECT_EQ(stats.plain.calls, 2);
    // The two plain draws add up: 10 + 2 primitives and 30 + 6 vertices. The batched draw is kept
    // in a block of its own.
    EXPECT_EQ(stats.plain.primitives, 12);
    EXPECT_EQ(stats.plain.vertices, 36);
    EXPECT_EQ(stats.plain.drawCalls, 2);
    EXPECT_EQ(stats.batched.calls, 1);
    EXPECT_EQ(stats.batched.drawCalls, 3);
    EXPECT_GE(stats.frameTime, 0.0);

    // Saving, resetting and restoring work on the same block, so the reference taken at the start
    // sees the cleared values and then the saved ones.
    device.SaveFrameStats();
    device.ResetFrameStats();
    EXPECT_EQ(stats.plain.calls, 0);
    device.RestoreFrameStats();
    EXPECT_EQ(stats.plain.calls, 2);
    EXPECT_EQ(stats.batched.drawCalls, 3);
}

// The new y is height - (y + rect height), for example 100 - (20 + 40) = 40. A negative result is
// cut to 0 and the height shrinks by the same amount: 200 - (150 + 100) = -50 leaves 50 of 100
// rows.
TEST(GfxDeviceBase, FlippedRectanglesStayInsideTheTarget)
{
    const struct
    {
        RectInt rect;
        int height;
        RectInt flipped;
    } cases[] = {
        {{0, 0, 100, 50}, 200, {0, 150, 100, 50}},
        {{10, 20, 30, 40}, 100, {10, 40, 30, 40}},
        {{0, 150, 10, 100}, 200, {0, 0, 10, 50}}, // past the top: clamped at 0
        {{0, 250, 10, 10}, 200, {0, 0, 10, 0}},   // wholly outside
    };
    for (const auto& c : cases)
        EXPECT_EQ(GfxDevice::FlipRectForTarget(c.rect, c.height), c.flipped) << c.rect.y << " " << c.height;
}

namespace
{
// The names in the order in which buffers were reset. Both buffer classes below append to it, and
// a test clears it before each walk it wants to observe.
std::vector<std::string> gResets;
class NamedVertexBuffer : public VertexBuffer
{
public:
    explicit NamedVertexBuffer(const char* n) : name(n) {}
    void ResetForLostDevice() override { gResets.push_back(name); }
    // Not owned. The tests pass string literals, which outlive every buffer.
    const char* name;
};
class NamedIndexBuffer : public IndexBuffer
{
public:
    explicit NamedIndexBuffer(const char* n) : name(n) {}
    void ResetForLostDevice() override { gResets.push_back(name); }
    const char* name;
};
} // namespace

// The index buffers are registered before the vertex buffers, so the expected order shows that the
// walk goes by kind of buffer and not by time of registration.
TEST(GfxDeviceBase, LostDeviceResetsWalkVertexBuffersFirstAndUnloadOnlyDynamicOnes)
{
    GfxDevice device(kGfxRendererD3D9);
    NamedVertexBuffer staticVB("static vb"), dynamicVB("dynamic vb");
    NamedIndexBuffer noDiscardIB("no-discard ib"), streamIB("stream ib");
    staticVB.SetUpdateDescription(kGfxBufferModeStatic, kGfxBufferModeStatic, 16);
    dynamicVB.SetUpdateDescription(kGfxBufferModeDynamic, kGfxBufferModeStatic, 16);
    noDiscardIB.SetUpdateDescription(kGfxBufferModeDynamicNoDiscard, kGfxBufferModeStatic, 16);
    streamIB.SetUpdateDescription(kGfxBufferModeStreamOut, kGfxBufferModeStatic, 16);
    device.RegisterIndexBuffer(&noDiscardIB);
    device.RegisterIndexBuffer(&streamIB);
    device.RegisterVertexBuffer(&staticVB);
    device.RegisterVertexBuffer(&dynamicVB);
    device.RegisterVertexBuffer(&dynamicVB); // registering again does not link it twice

    gResets.clear();
    device.UnloadAllBuffers();
    // Unloading touches the dynamic and the no-discard buffer only; the static and the stream-out
    // buffer are passed over.
    EXPECT_EQ(gResets, (std::vector<std::string>{"dynamic vb", "no-discard ib"}));
    gResets.clear();
    device.ReloadAllBuffers();
    // Reloading resets all four buffers whatever their mode. The count must hold before element 2
    // is read below.
    ASSERT_EQ(gResets.size(), 4u);
    EXPECT_EQ(gResets[2].substr(gResets[2].size() - 2), "ib") << "vertex buffers first";

    // A static function: the buffer can be unlinked without naming the device it is registered
    // with.
    GfxDevice::UnregisterBuffer(&dynamicVB);
    EXPECT_FALSE(dynamicVB.IsInList());
    gResets.clear();
    device.ReloadAllBuffers();
    EXPECT_EQ(gResets.size(), 3u);
}

TEST(GfxDeviceBase, ABufferOutlivingItsDeviceIsUnlinkedFirst)
{
    // Declared outside the inner block, so it is destroyed after the device.
    NamedVertexBuffer buffer("kept");
    {
        GfxDevice device(kGfxRendererNull);
        device.RegisterVertexBuffer(&buffer);
        EXPECT_TRUE(buffer.IsInList());
    }
    EXPECT_FALSE(buffer.IsInList()) << "the device's list head is gone: the buffer must not point at it";
}

namespace
{
// Counts destructor runs, because the object itself cannot be asked once it is gone.
int gSharedDestroyed = 0;
class CountedMeshData : public SharedMeshData
{
public:
    ~CountedMeshData() override { ++gSharedDestroyed; }
};
} // namespace

// A new object starts with one reference. AddRef makes two, so the first release keeps it and the
// second deletes it on whichever thread that release happens.
TEST(GfxDeviceBase, SharedDataGoesWithItsLastReferenceEvenFromAnotherThread)
{
    GfxDevice device(kGfxRendererNull);
    gSharedDestroyed = 0;
    auto* data = new CountedMeshData();
    data->AddRef();
    device.ReleaseSharedMeshData(data);
    EXPECT_EQ(gSharedDestroyed, 0);
    // The join ends the other thread before the counter is read, so a plain int is enough.
    std::thread([&] { device.ReleaseSharedMeshData(data); }).join();
    EXPECT_EQ(gSharedDestroyed, 1);
    device.ReleaseSharedMeshData(nullptr);
}

TEST(GfxDeviceGlobals, WithoutARealDeviceTheDeviceIsTheRealOneOnEveryThread)
{
    GfxDevice device(kGfxRendererNull);
    // The device set before is kept and put back at the end. Otherwise the global would still
    // point at a local object after the test returns.
    GfxDevice* previous = SetGfxDevice(&device);
    EXPECT_TRUE(IsGfxDevice());
    // Without a separate real device both accessors give the same object, and each thread that
    // asks counts as the real device's thread.
    EXPECT_EQ(&GetRealGfxDevice(), &GetGfxDevice());
    bool onOtherThread = false;
    std::thread([&] { onOtherThread = IsRealGfxDeviceThread(); }).join();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_TRUE(onOtherThread);

    // A real device owned by another thread.
    GfxDevice* real = new GfxDevice(kGfxRendererD3D11);
    // SetRealGfxDevice makes the calling thread the owner. That thread has ended by the time of
    // the checks, so the test thread is not the owner until it claims the device.
    std::thread([&] { SetRealGfxDevice(real); }).join();
    EXPECT_EQ(&GetRealGfxDevice(), real);
    EXPECT_FALSE(IsRealGfxDeviceThread());
    SetRealGfxDeviceThreadOwnership();
    EXPECT_TRUE(IsRealGfxDeviceThread());
    // Destroys the device allocated above, so the test must not delete it as well. Afterwards the
    // accessor falls back to the ordinary device.
    DestroyRealGfxDevice();
    EXPECT_EQ(&GetRealGfxDevice(), &device);

    SetGfxThreadingMode(kGfxThreadingModeNonThreaded);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeNonThreaded);
    // The mode is process-wide, so it goes back to direct for the tests that follow.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    SetGfxDevice(previous);
}

TEST(GfxDeviceGlobals, TextureAndComputeBufferIdsAreUniqueAcrossThreads)
{
    GfxDevice device(kGfxRendererNull);
    // One list per thread, so the threads need no lock among themselves. What is under test is the
    // numbering alone.
    std::vector<int32_t> ids[4];
    std::vector<std::thread> threads;
    for (auto& list : ids)
        threads.emplace_back(
            [&list, &device]
            {
                // Odd positions hold texture IDs and even positions compute buffer IDs. The merge
                // below relies on the same parity to separate the two kinds.
                for (int i = 0; i < 1000; ++i)
                    list.push_back(i % 2 ? GfxDevice::CreateTextureID() : device.CreateComputeBufferID());
            });
    for (auto& t : threads)
        t.join();
    std::vector<int32_t> textures, buffers;
    for (const auto& list : ids)
        for (size_t i = 0; i < list.size(); ++i)
            (i % 2 ? textures : buffers).push_back(list[i]);
    for (auto* all : {&textures, &buffers})
    {
        // Sorting puts equal IDs next to each other, so adjacent_find detects a duplicate, and the
        // first element is the smallest ID. It must be at least 1, so 0 is not handed out.
        std::sort(all->begin(), all->end());
        EXPECT_EQ(std::adjacent_find(all->begin(), all->end()), all->end()) << "an id was handed out twice";
        EXPECT_GE(all->front(), 1);
    }
}

TEST(GfxDeviceBase, InvalidatingClearsTheBackfaceAndCullOverrides)
{
    GfxDevice device(kGfxRendererNull);
    EXPECT_EQ(device.GetForcedCullMode(), -1);
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(2);
    device.SetStencilRefOnly(7);
    device.InvalidateState();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(device.GetForcedCullMode(), -1);
    EXPECT_EQ(device.GetUserStencilRef(), 7) << "not part of the invalidated state";
    // Set again so that the reset caused by taking ownership can be told apart from the one by
    // InvalidateState above.
    device.SetForceCullMode(1);
    device.AcquireThreadOwnership();
    EXPECT_EQ(device.GetForcedCullMode(), -1) << "taking the device invalidates its state";
    device.ReleaseThreadOwnership();
}

TEST(GfxDeviceBase, PluginEventCallbacksRunWhileTheDeviceIsOwned)
{
    GfxDevice device(kGfxRendererNull);
    // The callback is a plain function pointer, so the lambda cannot capture anything. It reaches
    // the device and stores its results through static variables.
    static GfxDevice* s_Device;
    static int s_Depth, s_Event;
    s_Device = &device;
    // Both start at a value the callback would not store, so a callback that did not run is
    // noticed.
    s_Depth = s_Event = -1;
    device.IssuePluginEventCallback(
        [](int eventId)
        {
            s_Event = eventId;
            s_Depth = s_Device->GetThreadOwnershipDepth();
        },
        42);
    EXPECT_EQ(s_Event, 42);
    // The depth is 1 inside the callback and 0 after it: the device takes ownership around the
    // call and gives it back.
    EXPECT_EQ(s_Depth, 1);
    EXPECT_EQ(device.GetThreadOwnershipDepth(), 0);
    device.IssuePluginEventCallback(nullptr, 1); // no callback: nothing to call
}

namespace
{
void WriteFour(GeometryJobData* data)
{
    // A device that maps no memory passes a null pointer, and the job then has nothing to fill.
    if (data->vertexData != nullptr)
        std::memset(data->vertexData, 0xAB, data->vertexCountOrSize);
}
} // namespace

// Scheduling makes each instruction's fence outstanding. Ending a job removes its own fence, and
// ending the frame removes those that are left.
TEST(GfxDeviceBase, GeometryJobFencesStayOutstandingUntilTheirEnd)
{
    NullGfxDevice device;
    GeometryJobData data[2];
    GeometryJobInstruction instructions[2];
    for (int i = 0; i < 2; ++i)
    {
        instructions[i].fence = GeometryJobFence(10 + i);
        instructions[i].data = &data[i];
        instructions[i].vertexBuffer = device.CreateVertexBuffer();
        // The size set here reaches the job as vertexCountOrSize, even though no buffer memory is
        // mapped for it.
        instructions[i].vertexSize = 4;
    }
    device.ScheduleGeometryJobs(&WriteFour, instructions, 2);
    EXPECT_EQ(data[0].vertexData, nullptr) << "the null device maps nothing: the job gets no pointer";
    EXPECT_EQ(data[0].vertexCountOrSize, 4u);
    EXPECT_TRUE(device.GetGeometryJobTasks().IsOutstanding(10));
    EXPECT_TRUE(device.GetGeometryJobTasks().IsOutstanding(11));
    device.EndGeometryJob(10);
    device.EndGeometryJob(10); // no longer outstanding: nothing
    EXPECT_FALSE(device.GetGeometryJobTasks().IsOutstanding(10));
    // Fence 11 was not ended by its own call, so this is what brings the count down to zero.
    device.EndGeometryJobFrame();
    EXPECT_EQ(device.GetGeometryJobTasks().GetOutstandingCount(), 0u);
    for (auto& instruction : instructions)
        device.DeleteVertexBuffer(instruction.vertexBuffer);
}
} // namespace
