// The procedural-texture kit: its package format, the linker's renaming of colliding UIDs,
// and the engine computing shuffled outputs (raw and DXT) from pushed inputs.

#include "Platform/SubstanceKit/SubstanceKit.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"
#include "Runtime/TexturesProcedural/Tests/ProceduralTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Owns an engine context and the results it delivers. The context holds this object's address and
// passes it back to OnComputed, so an instance must stay where it was constructed.
struct KitEngine
{
    SubstanceKitContext* context = nullptr;
    std::vector<std::pair<uint32_t, SubstanceKitTextureResult>> computed;
    // Runs once for each finished output: the index leads to the description, the description's
    // UID to the data. Taking the data hands its buffer over, and the destructor frees it with
    // std::free.
    static void OnComputed(SubstanceKitEngineHandle* handle, uint32_t index, void* user)
    {
        KitEngine* self = static_cast<KitEngine*>(user);
        SubstanceKitOutputDescription description{};
        ASSERT_EQ(substanceKitHandleGetOutputDesc(handle, index, &description), 0);
        SubstanceKitTextureResult result{};
        ASSERT_EQ(substanceKitHandleGetOutputData(handle, 2, description.uid, 1, &result), 0);
        self->computed.emplace_back(description.uid, result);
    }
    KitEngine()
    {
        // EXPECT and not ASSERT, because a fatal assertion returns a value-less return statement,
        // which a constructor does not allow in GoogleTest.
        EXPECT_EQ(substanceKitContextCreate(&context, this, kSubstanceKitEngineVersion, 0), 0);
        // The cast hides the signature from the compiler, so OnComputed has to keep the parameters
        // the kit calls it with.
        substanceKitContextSetCallback(context, kSubstanceKitCallbackOutputComputed,
                                       reinterpret_cast<SubstanceKitFunction>(&OnComputed));
    }
    ~KitEngine()
    {
        for (auto& entry : computed)
            std::free(entry.second.buffer);
        substanceKitContextRelease(context);
    }
};

// Global because the rename callback receives no user pointer; a test that uses it has to clear it
// first.
std::vector<std::pair<int, uint32_t>> g_Renames;
void RecordRename(int kind, uint32_t previous, uint32_t renamed)
{
    g_Renames.emplace_back(kind, renamed);
    (void)previous;
}

// Output channel c reads channel c of the same source, so a colour keeps its channel order and its
// values.
SubstanceKitShuffle Plain(uint32_t source)
{
    SubstanceKitShuffle shuffle{};
    for (int c = 0; c < 4; ++c)
        shuffle.channels[c] = {int32_t(source), c, 0.0f, 1.0f};
    return shuffle;
}
} // namespace

TEST(SubstanceKitTest, PackageRoundTripsAndTheReaderRefusesEveryTruncationAndTrailingByte)
{
    const std::vector<uint8_t> bytes = proctest::FillPackage();
    std::vector<SubstanceKitGraph> graphs;
    ASSERT_TRUE(SubstanceKitReadPackage(bytes.data(), bytes.size(), graphs));
    ASSERT_EQ(graphs.size(), 2u);
    EXPECT_EQ(graphs[0].name, "Fill");
    EXPECT_EQ(graphs[0].inputs[0].name, "color");
    EXPECT_EQ(graphs[1].outputs[0].op, kSubstanceKitOpImageInput);
    // Tries every proper prefix, from no bytes to one short of the whole package, so a cut inside
    // any field must be noticed.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(SubstanceKitReadPackage(bytes.data(), size, graphs)) << size;
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(SubstanceKitReadPackage(longer.data(), longer.size(), graphs));
    // Each damaged copy starts from the intact bytes, so a refusal can be traced to a single
    // change.
    std::vector<uint8_t> huge = bytes;
    huge[8] = 0xFF; // graph count far beyond the data
    EXPECT_FALSE(SubstanceKitReadPackage(huge.data(), huge.size(), graphs));
    std::vector<uint8_t> other = bytes;
    other[4] = 2; // version 2 is not this kit's
    EXPECT_FALSE(SubstanceKitReadPackage(other.data(), other.size(), graphs));
}

TEST(SubstanceKitTest, LinkedFillComputesTheInputColourAndDxtBlocks)
{
    KitEngine engine;
    SubstanceKitLinkerContext* context = nullptr;
    SubstanceKitLinkerHandle* linker = nullptr;
    ASSERT_EQ(
        substanceKitLinkerContextCreate(&context, kSubstanceKitLinkerVersion, kSubstanceKitLinkerPlatform),
        0);
    ASSERT_EQ(substanceKitLinkerHandleCreate(&linker, context), 0);
    const std::vector<uint8_t> package = proctest::FillPackage();
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0);
    uint32_t raw = 0, dxt = 0;
    SubstanceKitShuffle shuffle = Plain(21);
    // The linker chooses the UIDs of the new outputs and writes them to raw and dxt; the engine is
    // later asked for outputs by these numbers, not by 21.
    ASSERT_EQ(substanceKitLinkerHandleAddShuffledOutput(linker, &raw, kSubstanceKitFormatRaw, 1, 2, &shuffle),
              0);
    ASSERT_EQ(
        substanceKitLinkerHandleAddShuffledOutput(linker, &dxt, kSubstanceKitFormatDXT1, 0, 2, &shuffle), 0);
    // A failed selection leaves the linker usable, as the valid one after it shows.
    EXPECT_NE(substanceLinkerHandleSelectOutputs(linker, 1, 999), 0) << "an unknown source UID";
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, 1, 21), 0);
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0);
    // The linked bytes belong to the linker, so they are copied before its handle is released.
    std::vector<uint8_t> linked(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    substanceKitLinkerHandleRelease(linker);
    substanceKitLinkerContextRelease(context);

    SubstanceKitEngineHandle* handle = nullptr;
    ASSERT_EQ(substanceHandleInit(&handle, engine.context, linked.data(), 0), 0)
        << "size 0 reads the header's";
    const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    // Inputs are pushed before the start, so the colour is already known when the outputs are
    // computed.
    ASSERT_EQ(substanceKitHandlePushInput(handle, 0, 0, 3, color, 0), 0);
    const uint32_t outputs[2] = {raw, dxt};
    ASSERT_EQ(substanceKitHandlePushOutputs(handle, 2, outputs, 2, 0), 0);
    ASSERT_EQ(substanceKitHandleStart(handle, 0), 0);
    // Both results are present as soon as the start call returns, with no waiting, and they come
    // in the order in which the outputs were pushed.
    ASSERT_EQ(engine.computed.size(), 2u);
    const SubstanceKitTextureResult& rawResult = engine.computed[0].second;
    EXPECT_EQ(rawResult.width, 4);
    EXPECT_EQ(rawResult.height, 4);
    const uint8_t* pixels = static_cast<const uint8_t*>(rawResult.buffer);
    // The pushed colour (0, 0.5, 1, 1) becomes bytes: 0.5 x 255 = 127.5 rounds up to 128, and 1
    // becomes 255.
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 128);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(engine.computed[1].second.pixelFormat, kSubstanceKitFormatDXT1);
    EXPECT_EQ(engine.computed[1].second.mipCount, 0) << "0 stands for the full chain";
    EXPECT_EQ(substanceKitHandleGetComputeCount(handle), 2u);
    substanceKitHandleFinish(handle);
    substanceKitHandleRelease(handle);

    linked[linked.size() - 1] ^= 0xFF;
    linked.pop_back();
    // Here a real size is passed, one byte less than was linked; with 0 the header's size would
    // have been taken.
    EXPECT_NE(substanceHandleInit(&handle, engine.context, linked.data(), linked.size()), 0)
        << "a linked binary whose size is not its header's";
}

TEST(SubstanceKitTest, ASecondPushOfTheSamePackageRenamesEveryUIDThroughTheCallback)
{
    g_Renames.clear();
    SubstanceKitLinkerContext* context = nullptr;
    SubstanceKitLinkerHandle* linker = nullptr;
    ASSERT_EQ(
        substanceKitLinkerContextCreate(&context, kSubstanceKitLinkerVersion, kSubstanceKitLinkerPlatform),
        0);
    EXPECT_NE(substanceKitLinkerContextCreate(&context, 0x10000, kSubstanceKitLinkerPlatform), 0);
    ASSERT_EQ(
        substanceKitLinkerContextCreate(&context, kSubstanceKitLinkerVersion, kSubstanceKitLinkerPlatform),
        0);
    // Installed before the first push, so a collision in either push would be recorded.
    substanceKitLinkerContextSetCallback(context, kSubstanceKitLinkerCallbackUIDCollision,
                                         reinterpret_cast<SubstanceKitFunction>(&RecordRename));
    ASSERT_EQ(substanceKitLinkerHandleCreate(&linker, context), 0);
    const std::vector<uint8_t> package = proctest::FillPackage();
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0);
    // UIDs are unique within the package, so the first push renames nothing; collisions need the
    // second copy.
    EXPECT_TRUE(g_Renames.empty());
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0);
    // The colliding UIDs are 11 and 12 for the inputs and 21 and 22 for the outputs.
    ASSERT_EQ(g_Renames.size(), 4u) << "two inputs and two outputs collide";
    // The first two renames are of different kinds, so the linker does not finish one kind before
    // turning to the other.
    EXPECT_EQ(g_Renames[0].first, 1);
    EXPECT_EQ(g_Renames[1].first, 0);
    // Five bytes stop short of the graph count at byte 8, so this package ends inside its own
    // header.
    const uint8_t garbage[5] = {'Z', 'S', 'B', 'S', 1};
    EXPECT_NE(substanceLinkerHandlePushAssemblyMemory(linker, garbage, sizeof(garbage)), 0);
    substanceKitLinkerHandleRelease(linker);
    substanceKitLinkerContextRelease(context);
}

TEST(SubstanceKitTest, EngineRecordsKeepTheirDerivedSizes)
{
    // Pointer-holding records re-derived for 64-bit; the engine's own records keep theirs.
    EXPECT_EQ(sizeof(SubstanceHandle), 40u);
    EXPECT_EQ(sizeof(SubstanceKitEngineImage), 16u);
    EXPECT_EQ(sizeof(SubstanceTextureInput), 56u);
    EXPECT_EQ(sizeof(SubstanceCommand), 48u);
    EXPECT_EQ(sizeof(SubstanceKitImageRequest), 24u);
    EXPECT_EQ(sizeof(SubstanceKitTextureResult), 16u);
}
