// Compute buffers, the compute shader asset (its stream forms and the choice of variant) and
// kernel binding and dispatch, on a device that records the compute calls.

#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Tests/ComputeTestSupport.h"
#include "Runtime/Shaders/Tests/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using computetest::ComputeRecordingDevice;
using computetest::ComputeTestCaps;
using computetest::ComputeTestLog;

// Builds each name through Init, so two calls with the same text give names that compare equal;
// the tests look up kernels and parameters with a freshly made name. The tests that use it keep a
// MaterialTestNames object alive meanwhile.
ShaderLab::FastPropertyName ComputeTestName(const char* text)
{
    ShaderLab::FastPropertyName name;
    name.Init(text);
    return name;
}

} // namespace

namespace computeshadertest
{
// Registers the classes before producing the object, because Object::Produce finds the class by
// its ID. The registration runs again for every shader made, so it has to bear being repeated.
ComputeShader* ProduceComputeTestShader()
{
    materialtest::EnsureMaterialClasses();
    classtest::RegisterAbsent<ComputeShader>();
    return static_cast<ComputeShader*>(
        Object::Produce(ComputeShader::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Owns one produced shader for the length of a scope. Copying is deleted because two holders of
// the same pointer would clean up and destroy the object twice.
struct ComputeShaderHolder
{
    ComputeShader* object = ProduceComputeTestShader();
    ComputeShaderHolder() = default;
    ComputeShaderHolder(const ComputeShaderHolder&) = delete;
    ~ComputeShaderHolder()
    {
        // The cleanup comes first, while the object still exists. A recording device that the
        // shader used must still be alive here, so tests declare the device before the holder.
        object->MainThreadCleanup();
        Object::DestroySingleObject(object);
    }
    ComputeShader* operator->() const { return object; }
};
} // namespace computeshadertest

namespace
{
using computeshadertest::ComputeShaderHolder;

// Sets the name and the bind point and leaves the other members, such as generatedName and the
// counter, at their defaults; a test that needs those fills them in afterwards.
ComputeShaderResource ComputeTestResource(const char* name, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name = ComputeTestName(name);
    resource.bindPoint = bindPoint;
    return resource;
}

// Describes a single scalar: one array element, one row, one column. The offset is taken as given,
// even when negative or past the end, so that tests can build parameters that do not fit their
// buffer.
ComputeShaderParam ComputeTestParam(const char* name, int offset)
{
    ComputeShaderParam param;
    param.name = ComputeTestName(name);
    param.offset = offset;
    param.arraySize = 1;
    param.rowCount = 1;
    param.colCount = 1;
    return param;
}

// A Direct3D 11 variant: kernel "A" uses no constant buffer, kernel "B" binds "Globals"
// (16 bytes: "edge" at 12, "past" at 16) at slot 3; both read "tex", write "result".
ComputeShaderVariant ComputeTestVariant()
{
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererD3D11;
    ComputeShaderCB globals;
    globals.name = ComputeTestName("Globals");
    globals.byteSize = 16;
    // The other two offsets complete the range checks: a 16-byte value written at "first" ends
    // exactly at 16 and fits, while "below" starts four bytes in front of the buffer.
    globals.params = {ComputeTestParam("first", 0), ComputeTestParam("edge", 12),
                      ComputeTestParam("past", 16), ComputeTestParam("below", -4)};
    variant.constantBuffers.push_back(globals);
    for (const char* name : {"A", "B"})
    {
        ComputeShaderKernel kernel;
        kernel.name = ComputeTestName(name);
        // The code is one byte, 'A' or 'B'. The recording device reports a program by its code, so
        // these letters come back in its lists of dispatched and destroyed programs.
        kernel.code.assign(name, name + 1);
        if (name[0] == 'B')
            kernel.cbs.push_back(ComputeTestResource("Globals", 3));
        kernel.textures.push_back(ComputeTestResource("tex", 0));
        // Sampler 2 at bind point 5, which the kernel tables later hold packed as (2 << 16) | 5 =
        // 0x20005.
        kernel.builtinSamplers.push_back({2, 5});
        ComputeShaderResource input = ComputeTestResource("source", 1);
        // Bind point 7 and offset 8 for the buffer's counter. The values differ from each other
        // and from the resource's own bind point 1, so a mix-up of the fields shows.
        input.counter = {7, 8};
        kernel.inBuffers.push_back(input);
        kernel.outBuffers.push_back(ComputeTestResource("result", 2));
        variant.kernels.push_back(kernel);
    }
    return variant;
}

// kSwap chooses the byte order of the stream: the tests treat false as little endian and true as
// big endian. The reader below must be given the same value as the writer.
template <bool kSwap> std::vector<uint8_t> WriteComputeShader(ComputeShader& shader)
{
    return materialtest::WriteMaterialBytes<kSwap>(shader);
}

template <bool kSwap> void ReadComputeShader(ComputeShader& shader, const std::vector<uint8_t>& bytes)
{
    streamtest::ReadStreamed<kSwap>(shader, bytes);
}
} // namespace

// ---- Compute buffers ----

TEST(ComputeBufferTest, CopiesTheSmallerOfCapacityAndSizeInWholeElements)
{
    ComputeRecordingDevice device(kGfxRendererD3D11);
    // "given" is the byte count the caller asks for, "copied" the byte count that must reach the
    // device.
    struct Case
    {
        int count, stride;
        size_t given, copied;
    };
    // Ten elements of 16 bytes hold 160 bytes. Of 100 given bytes six whole elements fit, so 96
    // are copied; 1000 is cut to 160; 15 is less than one element and gives 0. A stride of 0 also
    // gives 0 instead of dividing by zero. In the last row the capacity, 8589934588, is four bytes
    // less than the 2^33 given, so the capacity wins.
    const Case cases[] = {{10, 16, 100, 96},
                          {10, 16, 1000, 160},
                          {10, 16, 15, 0},
                          {10, 0, 100, 0},
                          // The capacity is computed in 64 bits: 2^31 - 1 elements of 4 bytes.
                          {0x7FFFFFFF, 4, size_t(1) << 33, size_t(0x7FFFFFFF) * 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        ComputeBuffer buffer(c.count, c.stride, 0);
        device.setDataSizes.clear();
        device.getDataSizes.clear();
        EXPECT_EQ(buffer.GetCopySize(c.given), c.copied)
            << c.count << " x " << c.stride << " given " << c.given;
        // One byte stands behind sizes of up to 8 GiB. This works only because the recording
        // device notes the size and does not touch the memory.
        uint8_t byte = 0;
        buffer.SetData(&byte, c.given);
        buffer.GetData(&byte, c.given);
        // A copy size of zero must make no device call at all, so an empty list is expected, not a
        // list that holds a zero.
        const std::vector<size_t> expected =
            c.copied != 0 ? std::vector<size_t>{c.copied} : std::vector<size_t>{};
        EXPECT_EQ(device.setDataSizes, expected);
        EXPECT_EQ(device.getDataSizes, expected);
    }
}

TEST(ComputeBufferTest, ReleaseReturnsTheIdAndLeavesTheLiveListAndLaterCopiesDoNothing)
{
    ComputeRecordingDevice device(kGfxRendererD3D11);
    // The live list is shared by all compute buffers of the process, so the test compares with the
    // count at its start and not with fixed numbers.
    const size_t before = ComputeBuffer::GetLiveCount();
    ComputeBuffer buffer(4, 4, 0);
    EXPECT_NE(buffer.GetBufferID(), 0);
    EXPECT_EQ(ComputeBuffer::GetLiveCount(), before + 1);
    EXPECT_EQ(device.createdBuffers, std::vector<ComputeBufferID>{buffer.GetBufferID()});
    // Kept in a local because Release sets the buffer's own ID to 0, and the destroyed ID still
    // has to be compared afterwards.
    const ComputeBufferID id = buffer.GetBufferID();
    buffer.Release();
    EXPECT_EQ(buffer.GetBufferID(), 0);
    EXPECT_EQ(device.destroyedBuffers, std::vector<ComputeBufferID>{id});
    EXPECT_EQ(ComputeBuffer::GetLiveCount(), before);
    uint8_t bytes[16] = {};
    // With the ID gone, both copy directions must end before they reach the device, whether the
    // pointer is valid or null.
    buffer.SetData(bytes, sizeof(bytes));
    buffer.GetData(bytes, sizeof(bytes));
    buffer.SetData(nullptr, 16);
    EXPECT_TRUE(device.setDataSizes.empty());
    EXPECT_TRUE(device.getDataSizes.empty());
    buffer.Release();
    EXPECT_EQ(device.destroyedBuffers.size(), 1u) << "a second release does nothing";
}

// Each dimension is made negative once while the other stays valid, so both checks are exercised.
// A refused buffer keeps ID 0 and stays out of the live list, which means a device reset passes it
// by and a later SetData finds nothing to write to.
TEST(ComputeBufferTest, NegativeShapeGetsNoIdAndAnError)
{
    ComputeRecordingDevice device(kGfxRendererD3D11);
    ComputeTestLog log;
    for (std::pair<int, int> shape : {std::pair<int, int>{-1, 4}, {4, -1}})
    {
        ComputeBuffer buffer(shape.first, shape.second, 0);
        EXPECT_EQ(buffer.GetBufferID(), 0);
        EXPECT_FALSE(buffer.IsInLiveList());
        uint8_t bytes[16] = {};
        buffer.SetData(bytes, sizeof(bytes));
    }
    EXPECT_TRUE(device.createdBuffers.empty());
    EXPECT_TRUE(device.setDataSizes.empty());
    EXPECT_TRUE(log.Contains("must not be negative"));
}

TEST(ComputeBufferTest, CopyCountNeedsACounterTypeAndTwoLiveBuffers)
{
    ComputeRecordingDevice device(kGfxRendererD3D11);
    // The third argument holds the buffer's flags. The buffers made with 2 and 4 have a counter
    // that can be copied, those made with 0 have none.
    ComputeBuffer plain(4, 4, 0), append(4, 4, 2), counter(4, 4, 4), destination(4, 4, 0);
    // The last argument differs in each call and therefore shows which calls got through. Calls 1,
    // 2 and 5 are dropped for a source without a counter, a null destination and a released
    // destination, which leaves 3 and 4.
    ComputeBuffer::CopyCount(&plain, &destination, 1);
    ComputeBuffer::CopyCount(&append, nullptr, 2);
    ComputeBuffer::CopyCount(&append, &destination, 3);
    ComputeBuffer::CopyCount(&counter, &destination, 4);
    destination.Release();
    ComputeBuffer::CopyCount(&append, &destination, 5);
    EXPECT_EQ(device.copyCounts, (std::vector<uint32_t>{3, 4}));
}

namespace
{
// Remembers the shape of every buffer made and the IDs it hands out.
class ComputeShapeRecordingDevice : public ComputeRecordingDevice
{
public:
    // The defaulted comparison goes member by member, so whole vectors of these records can be
    // compared in one expectation.
    struct Made
    {
        ComputeBufferID id;
        size_t count, stride;
        uint32_t type;
        bool operator==(const Made&) const = default;
    };
    ComputeShapeRecordingDevice() : ComputeRecordingDevice(kGfxRendererD3D11) {}
    // Calls the base first so that its own lists stay complete, then adds the shape, which the
    // tests need to see that a re-created buffer has its old count, stride and flags.
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override
    {
        ComputeRecordingDevice::CreateComputeBuffer(buffer, count, stride, flags);
        made.push_back({buffer, count, stride, flags});
    }
    // Counted apart from the creations because the ID and the buffer itself can come from two
    // different devices.
    ComputeBufferID CreateComputeBufferID() override
    {
        ++idsHandedOut;
        return ComputeRecordingDevice::CreateComputeBufferID();
    }
    std::vector<Made> made;
    int idsHandedOut = 0;
};
} // namespace

TEST(ComputeBufferTest, DeviceResetRecreatesEveryLiveBufferUnderItsId)
{
    ComputeShapeRecordingDevice device;
    ComputeTestLog log;
    const size_t before = ComputeBuffer::GetLiveCount();
    // Two buffers that the reset must re-create, one that is released before it and one refused
    // for its negative count. The last two must not add to the number the reset returns.
    ComputeBuffer first(10, 16, 0), second(3, 4, 2), released(4, 4, 0), refused(-1, 4, 0);
    released.Release();
    // Drops what the constructors and the release recorded, so the lists checked below hold
    // nothing but the work of the reset.
    device.made.clear();
    device.destroyedBuffers.clear();

    EXPECT_EQ(ComputeBuffer::RecreateAllDeviceBuffers(), before + 2);
    using Made = ComputeShapeRecordingDevice::Made;
    // The reset handles every live buffer in the process, possibly including some made outside
    // this test, so the records are filtered down to the two IDs made here. The filter keeps the
    // order of the calls.
    std::vector<Made> mine;
    std::vector<ComputeBufferID> destroyedMine;
    for (const Made& made : device.made)
        if (made.id == first.GetBufferID() || made.id == second.GetBufferID())
            mine.push_back(made);
    for (ComputeBufferID id : device.destroyedBuffers)
        if (id == first.GetBufferID() || id == second.GetBufferID())
            destroyedMine.push_back(id);
    // Live-list order is creation order; the old device buffer goes before the new one.
    EXPECT_EQ(mine, (std::vector<Made>{{first.GetBufferID(), 10, 16, 0}, {second.GetBufferID(), 3, 4, 2}}));
    EXPECT_EQ(destroyedMine, (std::vector<ComputeBufferID>{first.GetBufferID(), second.GetBufferID()}));
    EXPECT_EQ(device.made.size(), device.destroyedBuffers.size())
        << "each re-created buffer was destroyed first";
    EXPECT_NE(first.GetBufferID(), 0);
    EXPECT_EQ(released.GetBufferID(), 0) << "a released buffer stays released";
    EXPECT_FALSE(refused.IsInLiveList());

    // The buffers keep working under their IDs after the reset.
    uint8_t bytes[160] = {};
    // Ten elements of 16 bytes are exactly the 160 bytes passed, so the full size must arrive. A
    // buffer whose ID or shape was lost in the reset would record nothing or a smaller size.
    device.setDataSizes.clear();
    first.SetData(bytes, sizeof(bytes));
    EXPECT_EQ(device.setDataSizes, std::vector<size_t>{160});
}

TEST(ComputeBufferTest, WithoutADeviceTheResetDoesNothing)
{
    // SetGfxDevice hands back the device it replaces; it is put back at the end so that later
    // tests find the state they expect. Meanwhile the reset must report 0, however many buffers
    // are live.
    GfxDevice* previous = SetGfxDevice(nullptr);
    EXPECT_EQ(ComputeBuffer::RecreateAllDeviceBuffers(), 0u);
    SetGfxDevice(previous);
}

TEST(ComputeBufferTest, IdsComeFromTheExecutingDeviceAndBuffersThroughTheCurrentOne)
{
    // With a device thread the current device is the client that queues commands for the
    // executing device; buffers are made and destroyed in that queue, IDs are the executor's.
    ComputeShapeRecordingDevice real;
    // Constructed second, so it is the current device; the first one becomes the executing device
    // through the explicit call below.
    ComputeShapeRecordingDevice client;
    SetRealGfxDevice(&real);
    {
        // The buffer lives in an inner scope so that its destruction also happens while both
        // devices are in place, before the lists of destroyed buffers are checked.
        ComputeBuffer buffer(2, 8, 0);
        EXPECT_EQ(real.idsHandedOut, 1);
        EXPECT_EQ(client.idsHandedOut, 0);
        EXPECT_TRUE(real.made.empty());
        ASSERT_EQ(client.made.size(), 1u);
        EXPECT_EQ(client.made[0].id, buffer.GetBufferID());
        EXPECT_EQ(ComputeBuffer::RecreateAllDeviceBuffers(), ComputeBuffer::GetLiveCount());
        EXPECT_TRUE(real.made.empty()) << "the reset also goes through the current device";
    }
    EXPECT_TRUE(real.destroyedBuffers.empty());
    EXPECT_FALSE(client.destroyedBuffers.empty());
    // The executing device is a local object, so the global pointer to it must be cleared before
    // the function returns.
    SetRealGfxDevice(nullptr);
}

// ---- Variant choice ----

TEST(ComputeShaderTest, VariantChoiceByRendererAndOpenGLLevel)
{
    materialtest::MaterialTestNames names;
    struct Case
    {
        const char* what;
        GfxDeviceRenderer renderer;
        int deviceLevel;
        std::vector<std::pair<int, int>> variants; // renderer, level
        int expectedIndex;                         // -1: an appended empty variant
    };
    // For the OpenGL renderers the highest level not above the device's wins, and the first one
    // wins a tie: a device at 11 offered 6 and 9 takes 9. Level 3 is refused on a core device
    // although it is lower. Other renderers ignore the level: in the last row the device is at 0
    // and still takes {2, 5}, the first entry for its renderer.
    const Case cases[] = {
        {"nearest lower core level", kGfxRendererOpenGLCore, 11, {{17, 6}, {17, 9}}, 1},
        {"exact match after a lower one", kGfxRendererOpenGLCore, 9, {{17, 6}, {17, 9}}, 1},
        {"first of equal lower levels", kGfxRendererOpenGLCore, 11, {{17, 8}, {17, 8}}, 0},
        {"no higher level", kGfxRendererOpenGLCore, 7, {{17, 9}}, -1},
        {"embedded variant for a core device", kGfxRendererOpenGLCore, 11, {{17, 3}}, -1},
        {"core variant for an embedded device", kGfxRendererOpenGLES3x, 3, {{11, 6}}, -1},
        {"embedded lower level", kGfxRendererOpenGLES3x, 4, {{11, 2}, {11, 3}}, 1},
        {"other renderer's level is not compared", kGfxRendererD3D11, 0, {{17, 9}, {2, 5}, {2, 0}}, 1},
    };
    for (const Case& c : cases)
    {
        // Declared before the shader, so it is destroyed after it and the shader's cleanup still
        // finds its device.
        ComputeRecordingDevice device(c.renderer);
        ComputeTestCaps caps(true, c.deviceLevel);
        ComputeShaderHolder shader;
        for (const std::pair<int, int>& v : c.variants)
        {
            ComputeShaderVariant variant;
            variant.targetRenderer = v.first;
            variant.targetLevel = v.second;
            shader->GetVariants().push_back(variant);
        }
        ComputeShaderVariant& chosen = shader->FindVariant(ComputeShader::kRunningDeviceRenderer, 0);
        // The result refers to an element of the vector, so its distance from data() is its index.
        // data() is read after the call because appending a variant can move the elements. An
        // index equal to the old size means a new element was added at the end.
        const int index = int(&chosen - shader->GetVariants().data());
        if (c.expectedIndex >= 0)
        {
            EXPECT_EQ(index, c.expectedIndex) << c.what;
            EXPECT_EQ(shader->GetVariants().size(), c.variants.size()) << c.what;
        }
        else
        {
            EXPECT_EQ(index, int(c.variants.size())) << c.what << ": appended";
            // These checks on the chosen variant come before the next lookup, because a lookup
            // that appended again could move the vector and leave the reference dangling.
            EXPECT_EQ(chosen.targetRenderer, int(c.renderer)) << c.what;
            EXPECT_TRUE(chosen.kernels.empty()) << c.what;
            // Found again, not appended twice.
            shader->FindVariant(ComputeShader::kRunningDeviceRenderer, 0);
            EXPECT_EQ(shader->GetVariants().size(), c.variants.size() + 1) << c.what;
        }
    }
}

// ---- Stream forms ----

TEST(ComputeShaderTest, StreamsRoundTripInBothByteOrdersAndUnsetNamesWriteNoninit)
{
    materialtest::MaterialTestNames names;
    ComputeShaderHolder written;
    written->SetName("Blur");
    written->GetVariants().push_back(ComputeTestVariant());
    written->GetVariants()[0].resourcesResolved = true;
    // Five bytes is not a multiple of four, so the fields after the code come back right only if
    // reader and writer treat the end of an odd-sized array alike.
    written->GetVariants()[0].kernels[0].code = {1, 2, 3, 4, 5};
    // One name never set.
    written->GetVariants()[0].kernels[1].outBuffers[0].generatedName = ShaderLab::FastPropertyName();

    const std::vector<uint8_t> little = WriteComputeShader<false>(*written.object);
    const std::vector<uint8_t> big = WriteComputeShader<true>(*written.object);
    EXPECT_NE(little, big);
    const char noninit[] = "<noninit>";
    // The search covers the nine characters without the terminating zero. It shows that an unset
    // name is written as this text and not as an empty string.
    EXPECT_NE(std::search(little.begin(), little.end(), noninit, noninit + 9), little.end());

    ComputeShaderHolder fromLittle, fromBig;
    ReadComputeShader<false>(*fromLittle.object, little);
    ReadComputeShader<true>(*fromBig.object, big);
    for (ComputeShader* read : {fromLittle.object, fromBig.object})
    {
        EXPECT_STREQ(read->GetName(), "Blur");
        ASSERT_EQ(read->GetVariants().size(), 1u);
        const ComputeShaderVariant& variant = read->GetVariants()[0];
        EXPECT_EQ(variant.targetRenderer, int(kGfxRendererD3D11));
        EXPECT_TRUE(variant.resourcesResolved);
        ASSERT_EQ(variant.kernels.size(), 2u);
        EXPECT_EQ(variant.kernels[0].code, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(variant.kernels[1].name, ComputeTestName("B"));
        ASSERT_EQ(variant.kernels[1].inBuffers.size(), 1u);
        EXPECT_EQ(variant.kernels[1].inBuffers[0].name, ComputeTestName("source"));
        EXPECT_EQ(variant.kernels[1].inBuffers[0].counter.bindpoint, 7);
        EXPECT_EQ(variant.kernels[1].inBuffers[0].counter.offset, 8);
        EXPECT_EQ(variant.kernels[1].builtinSamplers[0].sampler, 2);
        EXPECT_EQ(variant.kernels[1].builtinSamplers[0].bindPoint, 5);
        // After reading, the name is a real one that holds the marker text. That is why writing
        // the shader again below gives the same bytes.
        EXPECT_STREQ(variant.kernels[1].outBuffers[0].generatedName.GetName(), noninit);
        ASSERT_EQ(variant.constantBuffers.size(), 1u);
        EXPECT_EQ(variant.constantBuffers[0].byteSize, 16);
        ASSERT_EQ(variant.constantBuffers[0].params.size(), 4u);
        EXPECT_EQ(variant.constantBuffers[0].params[1].name, ComputeTestName("edge"));
        EXPECT_EQ(variant.constantBuffers[0].params[1].offset, 12);
        EXPECT_EQ(variant.constantBuffers[0].params[3].offset, -4);
    }
    EXPECT_EQ(WriteComputeShader<false>(*fromLittle.object), little) << "written again byte for byte";

    // The type-matching reader takes the same data through the produced type tree.
    TypeTree tree;
    {
        // The proxy transfer records the field layout in the tree instead of storing values. The
        // tree has to be built before the type-matching reader runs, since that reader finds each
        // field of the bytes through it.
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        written->VirtualRedirectTransfer(proxy);
    }
    ComputeShaderHolder safe;
    streamtest::ReadSafeBinary(*safe.object, tree.Root(), little);
    ASSERT_EQ(safe->GetVariants().size(), 1u);
    ASSERT_EQ(safe->GetVariants()[0].kernels.size(), 2u);
    EXPECT_EQ(safe->GetVariants()[0].kernels[1].outBuffers[0].name, ComputeTestName("result"));
    // Equal bytes after another write show that this reader also filled every stored field, not
    // just the few compared above.
    EXPECT_EQ(WriteComputeShader<false>(*safe.object), little);
}

TEST(ComputeShaderTest, TypeTreeNamesTheFileFields)
{
    materialtest::MaterialTestNames names;
    ComputeShaderHolder shader;
    TypeTree tree;
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    shader->VirtualRedirectTransfer(proxy);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "ComputeShader");
    std::vector<std::string> path;
    // Base / variants / Array / data (ComputeShaderVariant) / fields.
    TypeTreeIterator variants = root.Children().Next();
    EXPECT_STREQ(variants.Name(), "variants");
    EXPECT_STREQ(variants.Type(), "vector");
    // Children() gives a node's first child and Next() its following sibling, so this goes from
    // the vector to its Array node and on to that node's second child, the element.
    const TypeTreeIterator variant = variants.Children().Children().Next();
    EXPECT_STREQ(variant.Type(), "ComputeShaderVariant");
    std::vector<std::pair<std::string, std::string>> fields;
    for (TypeTreeIterator child = variant.Children(); !child.IsNull(); child = child.Next())
        fields.emplace_back(child.Name(), child.Type());
    // The comparison covers names, types and order. The order matters because the plain stream
    // reads the fields one after another without names.
    const std::vector<std::pair<std::string, std::string>> expected = {{"targetRenderer", "int"},
                                                                       {"targetLevel", "int"},
                                                                       {"kernels", "vector"},
                                                                       {"constantBuffers", "vector"},
                                                                       {"resourcesResolved", "bool"}};
    EXPECT_EQ(fields, expected);
    // Two steps past targetRenderer reach "kernels", the third field; from there the way down to
    // the element is the same as for the variants.
    const TypeTreeIterator kernel = variant.Children().Next().Next().Children().Children().Next();
    EXPECT_STREQ(kernel.Type(), "ComputeShaderKernel");
    // The kernel's first field is its name. It appears in the tree as a structure with a string
    // inside, not as a bare string.
    const TypeTreeIterator kernelName = kernel.Children();
    EXPECT_STREQ(kernelName.Type(), "FastPropertyName");
    EXPECT_STREQ(kernelName.Children().Name(), "name");
    EXPECT_STREQ(kernelName.Children().Type(), "string");
}

TEST(ComputeShaderTest, DamagedStreamsReadNoFurtherThanTheirBytes)
{
    materialtest::MaterialTestNames names;
    ComputeShaderHolder written;
    written->GetVariants().push_back(ComputeTestVariant());
    const std::vector<uint8_t> bytes = WriteComputeShader<false>(*written.object);
    // Every truncation, then the variant count replaced by counts the bytes cannot hold.
    for (size_t length = 0; length < bytes.size(); length += 3)
    {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        ComputeShaderHolder read;
        ReadComputeShader<false>(*read.object, cut);
        // The undamaged stream holds one variant, so no shortened copy may produce more. Whether
        // that one variant is kept when it is incomplete is left open.
        EXPECT_LE(read->GetVariants().size(), 1u) << length;
    }
    // A negative count, a count one higher than the data holds, and the largest 32-bit count. The
    // last one would ask for an enormous allocation if the reader sized the vector from the count
    // without regard to the bytes left.
    for (int32_t count : {-1, 2, 0x7FFFFFFF})
    {
        std::vector<uint8_t> damaged = bytes;
        // The empty name (4-byte length) comes first, then the variant count.
        std::memcpy(damaged.data() + 4, &count, 4);
        ComputeShaderHolder read;
        ReadComputeShader<false>(*read.object, damaged);
        EXPECT_LE(read->GetVariants().size(), 2u) << count;
    }
}

TEST(ComputeShaderTest, StoredResolvedFlagOtherThanZeroOrOneReadsAsTrue)
{
    materialtest::MaterialTestNames names;
    ComputeShaderHolder written;
    written->GetVariants().push_back(ComputeShaderVariant());
    std::vector<uint8_t> bytes = WriteComputeShader<false>(*written.object);
    // Name length, variant count, renderer, level, kernel count, buffer count: the flag at 24.
    ASSERT_EQ(bytes.size(), 28u);
    for (uint8_t stored : {uint8_t(0), uint8_t(1), uint8_t(5), uint8_t(0xFF)})
    {
        bytes[24] = stored;
        ComputeShaderHolder read;
        ReadComputeShader<false>(*read.object, bytes);
        ASSERT_EQ(read->GetVariants().size(), 1u);
        // Starts with a value that is neither 0 nor 1, so it cannot pass for a result.
        uint8_t held = 0xAA;
        // The raw byte is copied out because a bool that holds anything but 0 or 1 has no defined
        // behaviour when it is read as a bool. Comparing it with true could hide a stored 5.
        std::memcpy(&held, &read->GetVariants()[0].resourcesResolved, 1);
        EXPECT_EQ(held, stored != 0 ? 1 : 0) << int(stored);
    }
}

// ---- Binding and dispatch ----

class ComputeShaderBindingTest : public ::testing::Test
{
protected:
    // Leaves AwakeFromLoad to the test, so that a test can first set up the device's reflections,
    // the caps or a log.
    void Build(GfxDeviceRenderer renderer, const ComputeShaderVariant& variant)
    {
        // The previous shader and device go first: a device restores the one before it.
        m_Shader.reset();
        // An explicit reset is needed before the new device is made. A plain assignment would
        // construct the new device while the old one was alive, and the old one would then put its
        // predecessor back on top of it.
        m_Device.reset();
        m_Device = std::make_unique<ComputeRecordingDevice>(renderer);
        m_Shader = std::make_unique<ComputeShaderHolder>();
        (*m_Shader)->GetVariants().push_back(variant);
    }
    // The shader goes first because its programs live on the device. The names and caps are plain
    // members and are destroyed after this function, so they outlast both.
    void TearDown() override
    {
        m_Shader.reset();
        m_Device.reset();
    }
    ComputeShader* Shader() { return m_Shader->object; }

    materialtest::MaterialTestNames m_Names;
    ComputeTestCaps m_Caps{true, 0};
    std::unique_ptr<ComputeRecordingDevice> m_Device;
    std::unique_ptr<ComputeShaderHolder> m_Shader;
};

TEST_F(ComputeShaderBindingTest, AwakeBuildsTablesWithDefaultsAndShadowLayout)
{
    ComputeShaderVariant variant = ComputeTestVariant();
    ComputeShaderCB second;
    second.name = ComputeTestName("Second");
    second.byteSize = 32;
    variant.constantBuffers.push_back(second);
    Build(kGfxRendererD3D11, variant);
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(Shader()->GetKernelCount(), 2);
    EXPECT_EQ(Shader()->FindKernel(ComputeTestName("B")), 1);
    EXPECT_EQ(Shader()->FindKernel(ComputeTestName("missing")), -1);
    // The two buffers lie one after the other in a single block of shadow memory: the first takes
    // bytes 0 to 15, the second starts at 16, and the total is 16 + 32 = 48.
    EXPECT_EQ(m_Device->createdConstantBufferSizes, (std::vector<uint32_t>{16, 32}));
    EXPECT_EQ(Shader()->GetConstantBufferTotalSize(), 48);
    EXPECT_EQ(Shader()->GetConstantBufferOffset(1), 16u);
    const ComputeShaderKernelState* a = Shader()->GetKernelState(0);
    const ComputeShaderKernelState* b = Shader()->GetKernelState(1);
    ASSERT_NE(a, nullptr);
    // -1 marks a constant buffer that the kernel does not bind. "A" binds none, "B" binds
    // "Globals" at 3, and no kernel binds "Second".
    EXPECT_EQ(a->cbBindPoints[0], -1);
    EXPECT_EQ(b->cbBindPoints[0], 3);
    EXPECT_EQ(b->cbBindPoints[1], -1);
    // Before anything is bound, a slot holds texture 0 with the 2D dimension, so a dispatch
    // without bindings still passes defined values.
    EXPECT_EQ(a->textureIDs[0], 0);
    EXPECT_EQ(a->textureDimensions[0], kTexDim2D);
    EXPECT_EQ(a->samplers[0], (2u << 16) | 5u);
    EXPECT_EQ(a->inCounters[0].bindpoint, 7);
    EXPECT_EQ(a->outTextureDimensions[0], kTexDim2D);
    EXPECT_EQ(Shader()->GetKernelState(-1), nullptr);

    // A reload rebuilds everything: programs destroyed first, bindings and values reset.
    Shader()->SetBufferParam(0, ComputeTestName("source"), 9);
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m_Device->destroyedPrograms, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Shader()->GetKernelState(0)->inBufferIDs[0], 0);
    // The two programs of the second load; those of the first are gone, so a reload does not leak
    // programs.
    EXPECT_EQ(m_Device->live.size(), 2u);
}

TEST_F(ComputeShaderBindingTest, ValuesOutsideTheirBufferAreDroppedWhole)
{
    Build(kGfxRendererD3D11, ComputeTestVariant());
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    struct Case
    {
        const char* name;
        size_t bytes;
        bool taken;
    };
    // A value is taken only if its offset is not negative and its end lies within the 16 bytes: 12
    // + 4 = 16 fits, 16 + 4 = 20 does not. The last size is 2^32; cut to 32 bits it would be 0,
    // the end would come out as 12, and the write would wrongly pass.
    const Case cases[] = {{"edge", 4, true},   // SetFloat at 12 of 16
                          {"edge", 16, false}, // SetVector: 12 + 16 > 16
                          {"past", 4, false},  // at the end
                          {"below", 4, false}, // negative offset
                          {"first", 16, true},
                          {"edge", size_t(0xFFFFFFFFu) + 1, false}}; // end computed in 64 bits
    const uint8_t value[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const Case& c : cases)
    {
        // Loading again clears the shadow data and the dirty mask, so no row sees what the row
        // before it wrote.
        Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
        // For the 2^32 row a single byte is enough, because the value must be refused before any
        // of it is read.
        std::vector<uint8_t> big(c.bytes <= 16 ? 16 : 1, 0xAB);
        Shader()->SetValueParam(ComputeTestName(c.name), c.bytes, c.bytes <= 16 ? value : big.data());
        // Bit 0 stands for the first constant buffer, the only one in this variant. A refused
        // value must leave the bit clear, or unchanged data would be uploaded.
        EXPECT_EQ(Shader()->GetConstantBufferDirtyMask(), c.taken ? 1u : 0u) << c.name << " " << c.bytes;
        const uint8_t* data = Shader()->GetConstantBufferData();
        const std::vector<uint8_t> stored(data, data + 16);
        if (!c.taken)
        {
            EXPECT_EQ(stored, std::vector<uint8_t>(16, 0)) << c.name << " " << c.bytes << ": nothing partial";
        }
    }
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    Shader()->SetValueParam(ComputeTestName("edge"), 4, value);
    EXPECT_EQ(std::memcmp(Shader()->GetConstantBufferData() + 12, value, 4), 0);
}

TEST_F(ComputeShaderBindingTest, DirtyBufferWaitsForTheKernelThatBindsIt)
{
    Build(kGfxRendererD3D11, ComputeTestVariant());
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    const float one = 1.0f;
    Shader()->SetValueParam(ComputeTestName("first"), 4, &one);
    Shader()->DispatchComputeShader(0, 1, 1, 1); // "A" does not use the buffer
    // The bit must survive the first dispatch. Clearing it there would lose the value, because
    // "B", the kernel that does bind the buffer, would then never receive it.
    EXPECT_EQ(Shader()->GetConstantBufferDirtyMask(), 1u);
    Shader()->DispatchComputeShader(1, 1, 1, 1);
    EXPECT_EQ(Shader()->GetConstantBufferDirtyMask(), 0u);
    // Each dispatch makes one upload call, even the one for "A", which binds no constant buffer.
    // The upload that matters here is therefore the second.
    ASSERT_EQ(m_Device->uploads.size(), 2u);
    EXPECT_EQ(m_Device->uploads[1].dirtyMask, 1u);
    EXPECT_EQ(m_Device->uploads[1].bindPoints, std::vector<int>{3});
    EXPECT_EQ(std::memcmp(m_Device->uploads[1].data.data(), &one, 4), 0);
    EXPECT_EQ(m_Device->dispatched, (std::vector<std::string>{"A", "B"}));
}

TEST_F(ComputeShaderBindingTest, OutputSlotIsWhicheverWasBoundLastAndInputsTakeBuffers)
{
    Build(kGfxRendererD3D11, ComputeTestVariant());
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    const ShaderLab::FastPropertyName result = ComputeTestName("result");
    // Kernel 0 gets a texture and then a buffer in the same output slot, kernel 1 the reverse.
    // Every ID is different, so the recorded lists show which call filled which slot.
    Shader()->SetTextureParam(0, result, 40, kTexDim3D);
    Shader()->SetBufferParam(0, result, 41);
    Shader()->SetBufferParam(1, result, 42);
    Shader()->SetTextureParam(1, result, 43, kTexDim2D);
    Shader()->SetTextureParam(1, ComputeTestName("tex"), 44, kTexDimCube);
    Shader()->SetBufferParam(1, ComputeTestName("source"), 45);
    // This call and the next two must change nothing. Kernel 2 is one past the last, -1 arrives as
    // the largest unsigned value, and the third names no resource; the exact lists below would
    // show a stray 98 or 99.
    Shader()->SetBufferParam(2, result, 99);                                 // no such kernel
    Shader()->SetBufferParam(unsigned(-1), result, 99);                      // negative index
    Shader()->SetTextureParam(1, ComputeTestName("nothing"), 98, kTexDim2D); // unknown name
    Shader()->DispatchComputeShader(0, 1, 1, 1);
    Shader()->DispatchComputeShader(1, 1, 1, 1);
    ASSERT_EQ(m_Device->resources.size(), 2u);
    const ComputeRecordingDevice::Resources& a = m_Device->resources[0];
    const ComputeRecordingDevice::Resources& b = m_Device->resources[1];
    EXPECT_EQ(a.outputBindPoints, std::vector<uint32_t>{2u}) << "a buffer: bit 31 cleared";
    EXPECT_EQ(a.outputBuffers, std::vector<ComputeBufferID>{41});
    // The output's bind point is 2 in both kernels. The top bit tells the device whether to take
    // the slot from the textures or from the buffers, so 2 becomes 0x80000002 for a texture.
    EXPECT_EQ(b.outputBindPoints, std::vector<uint32_t>{0x80000002u}) << "a texture: bit 31 set";
    EXPECT_EQ(b.outputTextures, std::vector<TextureID>{43});
    EXPECT_EQ(b.textures, std::vector<TextureID>{44});
    EXPECT_EQ(b.textureDimensions, std::vector<int>{int(kTexDimCube)});
    EXPECT_EQ(b.inputs, std::vector<ComputeBufferID>{45});
    EXPECT_EQ(b.inputCounters, std::vector<int>{7});
    // "tex" was bound on kernel 1 alone, so kernel 0 still passes texture 0: bindings are kept per
    // kernel.
    EXPECT_EQ(a.textures, std::vector<TextureID>{0});
    EXPECT_EQ(a.samplers, std::vector<uint32_t>{(2u << 16) | 5u});
}

TEST_F(ComputeShaderBindingTest, DispatchOutOfRangeIsSilentAndUnsupportedPlatformsLogAnError)
{
    Build(kGfxRendererD3D11, ComputeTestVariant());
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    {
        // This log covers just the out-of-range calls. It ends with the block, so the error
        // expected further down is collected by a log of its own.
        ComputeTestLog log;
        Shader()->DispatchComputeShader(unsigned(-1), 1, 1, 1);
        Shader()->DispatchComputeShader(2, 1, 1, 1);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_TRUE(m_Device->dispatched.empty());
        EXPECT_TRUE(m_Device->uploads.empty());
    }
    // Takes over from the fixture's caps while it is in scope. It is created after the load, so
    // the kernels and tables already exist and only the dispatch is held back.
    ComputeTestCaps unsupported(false, 0);
    ComputeTestLog log;
    const float one = 1.0f;
    Shader()->SetValueParam(ComputeTestName("first"), 4, &one);
    Shader()->SetBufferParam(0, ComputeTestName("source"), 5);
    Shader()->DispatchComputeShader(0, 1, 1, 1);
    EXPECT_TRUE(log.Contains("Platform does not support compute shaders"));
    EXPECT_TRUE(m_Device->dispatched.empty());
    // The value stays marked as dirty because no upload has taken place.
    EXPECT_EQ(Shader()->GetConstantBufferDirtyMask(), 1u) << "values still fill the tables";
    EXPECT_EQ(Shader()->GetKernelState(0)->inBufferIDs[0], 5);
}

TEST_F(ComputeShaderBindingTest, FailedProgramStillBindsAndDispatchesANullProgram)
{
    ComputeShaderVariant variant = ComputeTestVariant();
    const std::string fail = "fail";
    // The recording device refuses to build a program from this code, while "B" keeps its normal
    // code.
    variant.kernels[0].code.assign(fail.begin(), fail.end());
    Build(kGfxRendererD3D11, variant);
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The failed kernel keeps its place in the list; if it were dropped, "B" would move to index 0
    // and indices found by name would no longer match the variant.
    ASSERT_EQ(Shader()->GetKernelCount(), 2);
    EXPECT_FALSE(Shader()->GetKernelState(0)->program.IsValid());
    Shader()->SetBufferParam(0, ComputeTestName("source"), 3);
    Shader()->DispatchComputeShader(0, 1, 1, 1);
    EXPECT_EQ(m_Device->dispatched, std::vector<std::string>{"<null>"});
}

TEST_F(ComputeShaderBindingTest, OpenGLFamilyRebuildsBuffersFromProgramsAndSetsUniformsOnEveryKernel)
{
    ComputeShaderVariant variant = ComputeTestVariant();
    variant.targetRenderer = kGfxRendererOpenGLCore;
    variant.targetLevel = 13;
    Build(kGfxRendererOpenGLCore, variant);
    // Raises the level from the fixture's 0 to the variant's 13. It has to be in place before
    // AwakeFromLoad, because the choice of variant compares the two.
    ComputeTestCaps level(true, 13);
    // Both programs declare uniform "scale"; "B" also a constant buffer "Params" at binding 4.
    const int scale = ComputeTestName("scale").index;
    const int params = ComputeTestName("Params").index;
    for (const char* code : {"A", "B"})
    {
        computetest::ComputeTestReflection reflection;
        reflection.uniforms.push_back({scale, 2, 0, 1, 1, 1});
        if (code[0] == 'B')
        {
            ComputeConstantBufferInfo info;
            info.nameId = params;
            info.size = 8;
            info.members.push_back({ComputeTestName("offsetValue").index, 4, 0, 1, 1, 1});
            reflection.constantBuffers.push_back(info);
            reflection.cbBindings.push_back({params, 4});
        }
        // The device looks up the reflection by the program's code, so the entries must be filled
        // before AwakeFromLoad creates the programs.
        m_Device->reflections[code] = reflection;
    }
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(Shader()->GetKernelCount(), 2);
    const ComputeShaderVariant& built = Shader()->FindVariant(ComputeShader::kRunningDeviceRenderer, 0);
    // "Globals" was stored in the variant but neither program declares it, so it is gone. "Params"
    // takes its place with the 8 bytes and binding 4 that "B" reports; "A" does not declare it and
    // therefore gets -1.
    ASSERT_EQ(built.constantBuffers.size(), 1u) << "the stored buffers are replaced by the programs'";
    EXPECT_EQ(built.constantBuffers[0].name.index, params);
    EXPECT_EQ(m_Device->createdConstantBufferSizes, std::vector<uint32_t>{8});
    EXPECT_EQ(Shader()->GetKernelState(1)->cbBindPoints[0], 4);
    EXPECT_EQ(Shader()->GetKernelState(0)->cbBindPoints[0], -1);

    const float value = 2.5f;
    Shader()->SetValueParam(ComputeTestName("scale"), 4, &value);
    // Each program holds its own uniforms, so one SetValueParam has to reach both "A" and "B".
    ASSERT_EQ(m_Device->uniformSets.size(), 2u);
    EXPECT_EQ(m_Device->uniformSets[0].program, "A");
    EXPECT_EQ(m_Device->uniformSets[1].program, "B");
    EXPECT_EQ(m_Device->uniformSets[1].bytes.size(), 4u);
    Shader()->SetValueParam(ComputeTestName("offsetValue"), 4, &value);
    // A member of a constant buffer goes into the shadow memory and marks the buffer dirty, so it
    // travels with the next upload and the number of uniform calls stays at two.
    EXPECT_EQ(Shader()->GetConstantBufferDirtyMask(), 1u);
    EXPECT_EQ(m_Device->uniformSets.size(), 2u) << "a buffer member is no uniform";
}

TEST_F(ComputeShaderBindingTest, VariantsBeyondTheTablesGetNoKernelsAndAnError)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*damage)(ComputeShaderVariant&);
    };
    // Each row exceeds one limit and leaves the rest of the variant valid. Seventeen entries are
    // one more than a table takes; in the last row a single buffer claims 2^31 - 1 bytes. The
    // damage is sometimes in kernel 0 and sometimes in kernel 1, but the variant is always refused
    // as a whole.
    const Case cases[] = {
        {"17 constant buffers",
         [](ComputeShaderVariant& v) { v.constantBuffers.resize(17, v.constantBuffers[0]); }},
        {"17 textures",
         [](ComputeShaderVariant& v) { v.kernels[1].textures.resize(17, v.kernels[1].textures[0]); }},
        {"17 samplers", [](ComputeShaderVariant& v) { v.kernels[0].builtinSamplers.resize(17); }},
        {"17 inputs", [](ComputeShaderVariant& v) { v.kernels[0].inBuffers.resize(17); }},
        {"17 outputs", [](ComputeShaderVariant& v) { v.kernels[0].outBuffers.resize(17); }},
        {"17 constant-buffer uses", [](ComputeShaderVariant& v) { v.kernels[0].cbs.resize(17); }},
        {"an oversized buffer", [](ComputeShaderVariant& v) { v.constantBuffers[0].byteSize = 0x7FFFFFFF; }},
    };
    for (const Case& c : cases)
    {
        ComputeShaderVariant variant = ComputeTestVariant();
        c.damage(variant);
        Build(kGfxRendererD3D11, variant);
        ComputeTestLog log;
        Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(Shader()->GetKernelCount(), 0) << c.what;
        EXPECT_EQ(Shader()->GetConstantBufferCount(), 0u) << c.what;
        EXPECT_TRUE(log.Contains("gets no kernels")) << c.what;
        // With the damage in kernel 1, kernel 0 is still in order, so this also shows that no
        // program of the good kernel stays on the device.
        EXPECT_TRUE(m_Device->live.empty()) << c.what << ": no program left behind";
        // The shader must remain usable after the refusal: with no buffers and no kernels, a value
        // and a dispatch both find nothing to act on.
        Shader()->SetValueParam(ComputeTestName("first"), 4, "abcd");
        Shader()->DispatchComputeShader(0, 1, 1, 1);
        EXPECT_TRUE(m_Device->dispatched.empty()) << c.what;
        m_Shader.reset();
    }
}

TEST_F(ComputeShaderBindingTest, NegativeBufferSizeHoldsNothing)
{
    ComputeShaderVariant variant = ComputeTestVariant();
    // A negative size has to count as 0. Added as it stands, -16 would give a total of -8 and
    // place the next buffer in front of the block.
    variant.constantBuffers[0].byteSize = -16;
    ComputeShaderCB next;
    next.name = ComputeTestName("Next");
    next.byteSize = 8;
    next.params.push_back(ComputeTestParam("inNext", 4));
    variant.constantBuffers.push_back(next);
    Build(kGfxRendererD3D11, variant);
    Shader()->AwakeFromLoad(kDefaultAwakeFromLoad);
    // 0 + 8 = 8 bytes in all, and the second buffer starts at 0 because the first takes no room.
    EXPECT_EQ(Shader()->GetConstantBufferTotalSize(), 8);
    EXPECT_EQ(Shader()->GetConstantBufferOffset(1), 0u);
    const int value = 7;
    Shader()->SetValueParam(ComputeTestName("first"), 4, &value);
    // "first" lies at offset 0 of the buffer without room, so even four bytes do not fit. Taking
    // them would overwrite the second buffer, which begins at the same place.
    EXPECT_EQ(Shader()->GetConstantBufferDirtyMask(), 0u);
    Shader()->SetValueParam(ComputeTestName("inNext"), 4, &value);
    // "inNext" ends at 4 + 4 = 8, the size of its buffer, and is taken. The mask is 2 because this
    // is the buffer at index 1, and the value lands at byte 0 + 4 of the block.
    EXPECT_EQ(Shader()->GetConstantBufferDirtyMask(), 2u);
    EXPECT_EQ(std::memcmp(Shader()->GetConstantBufferData() + 4, &value, 4), 0);
}
