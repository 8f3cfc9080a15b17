// Feeds arbitrary bytes to the evaluation core's sampling paths. The bytes are read twice:
// as a controller constant (streamed), whose tree, when it passes the load check, gets its
// run-time memory, workspace and one-block copy and has every state's blend trees evaluated;
// and as a clip laid out field by field (curve counts, dense shape, loop and root settings,
// index entries, stream words, dense samples, constants), which is sampled forward, backward
// and curve by curve and has its root motion evaluated. Stored data is not trusted: stream
// positions, key curve indices, index entries and dense frames past the samples must all end
// safely (the sanitizer watches every access).
#include "Runtime/Animation/BlendTree.h"
#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Reads values from the front of the input; 0 once it is used up.
class FuzzBytes
{
public:
    FuzzBytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    // A value that no longer fits gives 0 and also uses up what is left, so every later call gives
    // 0 too. With 3 bytes left, Take<float>() gives 0 and moves to the end, and a following
    // Take<uint8_t>() gives 0 rather than one of those bytes. m_Position never passes m_Size, so
    // the subtraction can't wrap.
    template <class T> T Take()
    {
        T value{};
        if (m_Size - m_Position >= sizeof(T))
        {
            // Copied rather than cast, because the position need not be aligned for T after single
            // bytes were taken.
            std::memcpy(&value, m_Data + m_Position, sizeof(T));
            m_Position += sizeof(T);
        }
        else
            m_Position = m_Size;
        return value;
    }
    size_t Remaining() const { return m_Size - m_Position; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// The constant lives in the block allocator, which is declared first and so outlives everything
// here that points into the tree.
void SampleControllerConstant(const uint8_t* data, size_t size)
{
    ChainedBlockAllocator blocks(4096);
    ControllerConstant* constant = NewBlobRecord<ControllerConstant>(blocks);
    if (constant == nullptr)
        return;
    MemoryCacheReader cacher(data, size);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(cacher, 0, size);
    // The allocator has to be handed over before Transfer, which reads the tree's arrays into it.
    reader.SetUserData(&blocks);
    reader.Transfer(*constant, "m_Controller");
    reader.GetCachedReader().End();
    std::string problem;
    // All counts and links used below come from the input, so nothing may walk the tree before
    // this check has passed.
    if (!CheckControllerConstant(*constant, 4, &problem))
        return;

    // Run-time objects come from this second allocator, and the same one must free them.
    HeapBlobAllocator allocator(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    ControllerInput* input = CreateControllerInput(*constant, allocator);
    if (memory != nullptr && workspace != nullptr)
    {
        for (uint32_t s = 0; s < constant->m_StateMachineCount; ++s)
        {
            const StateMachineConstant& machine = BlobRecordAt(constant->m_StateMachineArray, s);
            BlendTreeWorkspaceSet* set = workspace->m_StateMachineWorkspaces[s]->m_BlendTrees;
            for (uint32_t i = 0; i < machine.m_StateConstantCount; ++i)
                for (uint32_t m = 0; m < machine.m_MotionSetCount && m < set->m_Count; ++m)
                    if (const BlendTreeConstant* tree =
                            GetStateBlendTree(BlobRecordAt(machine.m_StateConstantArray, i), m))
                    {
                        // The blend inputs only borrow the constant's value descriptions and the
                        // memory's current values, and must be pointed at them before the tree is
                        // evaluated.
                        set->m_Inputs[m]->m_Values = constant->m_Values.Get();
                        set->m_Inputs[m]->m_ValueArray = memory->m_Values.Get();
                        EvaluateBlendTree(*tree, *set->m_Inputs[m], *set->m_Outputs[m], *set->m_Workspaces[m],
                                          BlendTreeClipTable());
                    }
            GetActiveTransitionConstant(machine, *memory->m_StateMachineMemory.Get()[s].Get());
        }
        // The copy reads from the memory, so it is made before the memory is destroyed, and its
        // block is freed at once.
        allocator.Free(CopyControllerMemoryToBlock(*memory, allocator));
    }
    DestroyControllerInput(input, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
}

// The order of the Take calls is the input's layout: 15 bytes of counts, flags and times, 21 index
// bytes, two floats, then the stream words from offset 44. Moving or adding a call changes what
// existing inputs mean.
void SampleClipLayout(const uint8_t* data, size_t size)
{
    FuzzBytes bytes(data, size);
    const uint32_t streamed = bytes.Take<uint8_t>();
    const uint32_t denseCurves = bytes.Take<uint8_t>();
    // Signed, so that negative frame counts are tried as well.
    const int32_t denseFrames = bytes.Take<int8_t>();
    const uint8_t flags = bytes.Take<uint8_t>();
    const float sampleRate = bytes.Take<float>();
    const float beginTime = bytes.Take<float>();
    // Always a multiple of four words, at most 255 * 4 = 1020.
    const uint32_t streamWords = bytes.Take<uint8_t>() * 4u;
    // Chosen independently of curves and frames: 10 curves and 20 frames call for 200 samples,
    // while this may be 5.
    const uint32_t denseSamples = bytes.Take<uint8_t>();
    const uint32_t constants = bytes.Take<uint8_t>() % 32u;
    ClipMuscleConstant constant;
    for (uint32_t i = 0; i < 21; ++i)
        constant.m_IndexArray[i] = bytes.Take<int8_t>();
    // One bit for each setting: flags of 5 turn on m_LoopTime and m_LoopBlendPositionY and leave
    // the other four off.
    constant.m_LoopTime = (flags & 1) != 0;
    constant.m_LoopBlendOrientation = (flags & 2) != 0;
    constant.m_LoopBlendPositionY = (flags & 4) != 0;
    constant.m_LoopBlendPositionXZ = (flags & 8) != 0;
    constant.m_KeepOriginalOrientation = (flags & 16) != 0;
    constant.m_KeepOriginalPositionXZ = (flags & 32) != 0;
    constant.m_OrientationOffsetY = bytes.Take<float>();
    constant.m_StopTime = bytes.Take<float>();
    std::vector<uint32_t> stream(streamWords);
    for (uint32_t& word : stream)
        word = bytes.Take<uint32_t>();
    std::vector<float> dense(denseSamples), constantValues(constants);
    for (float& value : dense)
        value = bytes.Take<float>();
    for (float& value : constantValues)
        value = bytes.Take<float>();
    std::vector<ValueDelta> deltas(bytes.Take<uint8_t>() % 64u);
    // Braces evaluate their parts from left to right, so the two floats are taken in a fixed
    // order.
    for (ValueDelta& delta : deltas)
        delta = ValueDelta{bytes.Take<float>(), bytes.Take<float>()};

    // The clip and the constant borrow the vectors' storage, so the vectors must not be resized
    // from here on. An empty vector is passed as null with size 0.
    Clip clip;
    clip.m_StreamedClip.data.Set(stream.empty() ? nullptr : stream.data());
    clip.m_StreamedClip.dataSize = uint32_t(stream.size());
    clip.m_StreamedClip.curveCount = streamed;
    clip.m_DenseClip.m_FrameCount = denseFrames;
    clip.m_DenseClip.m_CurveCount = denseCurves;
    clip.m_DenseClip.m_SampleRate = sampleRate;
    clip.m_DenseClip.m_BeginTime = beginTime;
    clip.m_DenseClip.m_SampleArray.Set(dense.empty() ? nullptr : dense.data());
    clip.m_DenseClip.m_SampleArraySize = uint32_t(dense.size());
    clip.m_ConstantClip.data.Set(constantValues.empty() ? nullptr : constantValues.data());
    clip.m_ConstantClip.dataSize = uint32_t(constantValues.size());
    constant.m_Clip.Set(&clip);
    constant.m_ValueArrayDelta.Set(deltas.empty() ? nullptr : deltas.data());
    constant.m_ValueArrayDeltaSize = uint32_t(deltas.size());

    HeapBlobAllocator allocator(kMemAnimation);
    // A wanted count past the clip's curves is held to what the clip has.
    ClipMemory* memory = CreateClipMemory(clip, int32_t(GetClipCurveCount(clip)) + 3, allocator);
    ClipOutput* output = CreateClipOutput(clip, allocator);
    if (memory != nullptr && output != nullptr)
    {
        // One memory is carried through all the times, so their order matters: a repeat of 0.5, a
        // step forward to 2, a step back to 0.25, then a time before the start and one far past
        // the end.
        for (float time : {0.0f, 0.5f, 0.5f, 2.0f, 0.25f, -1.0f, 1e30f})
            SampleClip(clip, time, *memory, *output);
        // Runs two past the last curve: with 5 curves, indices 5 and 6 are asked for too.
        for (uint32_t curve = 0; curve < GetClipCurveCount(clip) + 2; ++curve)
            SampleClipCurve(clip, 0.75f, *memory, curve);
        for (float speed : {1.0f, -1.0f, 0.0f})
        {
            ClipInput input;
            // The step from 0.9 to 3.1 passes 1, 2 and 3, so a loop one second long would wrap
            // three times within one evaluation.
            input.previousTime = 0.9f;
            input.time = 3.1f;
            input.speed = speed;
            MotionOutput motion;
            EvaluateClipRootMotion(constant, input, motion, *memory);
        }
        for (int goal = 0; goal < 4; ++goal)
            GetGoalX(constant, *memory, 0.3f, goal);
    }
    DestroyClipMemory(memory, allocator);
    DestroyClipOutput(output, allocator);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, because the fuzzer calls this function many times in one process and the log handler
    // is to be installed once.
    static bool prepared = false;
    if (!prepared)
    {
        prepared = true;
        ignoredlog::Install();
    }
    SampleControllerConstant(data, size);
    // Runs even when the controller constant was rejected, since that return leaves only its own
    // function.
    SampleClipLayout(data, size);
    return 0;
}
