#pragma once
// The recording an Animator keeps of its own evaluation state, frame by frame, to play it
// back later (also backwards). A recorded frame holds two flat blocks taken from the
// recorder's allocator: a copy of the animator's workspace record (the root the root motion
// advances) and a copy of the controller memory (states, times, parameters), stamped with
// the time accumulated since the first frame. The frames form a ring of at most
// kMaxFrameCount frames that drops its oldest frame when it wraps, or, with a frame count
// of 0, a list that grows by one frame per recorded frame. Finding a frame for a time makes
// it the current frame; the next recorded frame follows the current one. Main thread only:
// the animator records after the evaluate pass's jobs and restores before the prepare
// pass's jobs.

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Serialization/Files/BlobWrite.h"

#include <cstdint>

struct ControllerConstant;
struct ControllerMemory;

// What a frame keeps of the animator's own state beside the controller memory: the root's
// position, rotation and scale as the root motion left them.
struct alignas(16) AnimatorWorkspaceRecord
{
    xform m_RootX;

    static const char* GetTypeString() { return "AnimatorWorkspaceRecord"; }
    void Transfer(BlobWrite& transfer);
};

struct AnimatorRecordedFrame
{
    void* m_Workspace = nullptr; // an AnimatorWorkspaceRecord laid out as a blob
    uint32_t m_WorkspaceSize = 0;
    void* m_Memory = nullptr; // a flat ControllerMemory, null when none was recorded
    uint32_t m_MemorySize = 0;
    const ControllerConstant* m_Constant = nullptr; // what the memory was laid out for
    float m_Time = 0.0f;
};

class AnimatorRecorder
{
public:
    static constexpr int32_t kMaxFrameCount = 10000;

    explicit AnimatorRecorder(MemLabelId label);
    ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Frees every recorded frame and makes room for frameCount frames: below 1 the recording
    // grows without bound; above kMaxFrameCount it is cut to that with a warning.
    void AllocateFrames(int32_t frameCount);
    // One frame after `deltaTime` more than the current frame (time 0 for the first).
    // A null memory records the workspace alone; `constant` is the one the memory belongs to.
    void RecordFrame(float deltaTime, const AnimatorWorkspaceRecord& workspace, ControllerMemory* memory,
                     const ControllerConstant* constant = nullptr);
    // The last frame whose time is not above `time` (the first frame when all are later), which
    // becomes the current frame; null before the first recorded frame.
    const AnimatorRecordedFrame* FindFrame(float time);

    // The first and the last recorded frame's time; -1 before the first frame.
    float GetStartTime() const;
    float GetStopTime() const;
    // The current frame's time; 0 before the first frame.
    float GetCurrentTime() const;

    // -1 before the first allocation, 0 unbounded, else the ring's size.
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetStartIndex() const { return m_StartIndex; }
    int32_t GetLastIndex() const { return m_LastIndex; }
    int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    // Every slot, recorded or not (a ring's empty slots hold no copies).
    const dynamic_array<AnimatorRecordedFrame>& GetFrames() const { return m_Frames; }

private:
    int32_t Next(int32_t index) const;
    void FreeFrame(AnimatorRecordedFrame& frame);
    void FreeAllFrames();

    dynamic_array<AnimatorRecordedFrame> m_Frames;
    int32_t m_FrameCount = -1;
    int32_t m_StartIndex = -1;
    int32_t m_LastIndex = -1;
    int32_t m_CurrentIndex = -1;
    HeapBlobAllocator m_Allocator;
};

// The workspace record of a recorded frame's block; null when the block is too small for one.
const AnimatorWorkspaceRecord* RecordedWorkspace(const AnimatorRecordedFrame& frame);
