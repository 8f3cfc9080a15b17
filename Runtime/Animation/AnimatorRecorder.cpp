/*
 * Copies the animator's root transform and controller memory into owned blocks and later puts them
 * back. During a recording, RecordRecorderFrame packs the root fields and hands them to
 * RecordFrame, which stores a frame only once its copies exist. For playback or a rewind,
 * RestoreRecordedFrame picks a frame through FindFrame, writes its contents back into the animator
 * and leaves the remaining time in m_PendingPlaybackDelta. PrepareRecorderDelta then uses that
 * remainder as the step's delta, so it has to run after the restore. The mode, the sign of m_Speed
 * and the recorder's current index are the state these steps share.
 */
#include "Runtime/Animation/AnimatorRecorder.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>

namespace
{
// The bytes the blob writer laid out, padded with zeros to a multiple of `rounding`, in one
// block of the allocator (alignment 16); null when the block cannot be had.
void* CopyBlobToBlock(const BlobWrite::container& blob, size_t rounding, BlobAllocator& allocator,
                      uint32_t& size)
{
    // The size is rounded up, so 13 bytes with a rounding of 16 give a block of 16 whose last 3
    // bytes are zeroed below.
    const size_t rounded = BlobWrite::AlignAddress(blob.size(), rounding);
    void* block = allocator.Allocate(rounded, 16);
    // Cleared before the null check so that a failed copy reports size 0 together with its null
    // block.
    size = 0;
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, blob.data(), blob.size());
    std::memset(static_cast<uint8_t*>(block) + blob.size(), 0, rounded - blob.size());
    size = static_cast<uint32_t>(rounded);
    return block;
}

void* CopyWorkspace(const AnimatorWorkspaceRecord& workspace, BlobAllocator& allocator, uint32_t& size)
{
    // Transfer is not const, so the blob is written from a local copy of the caller's const
    // record.
    AnimatorWorkspaceRecord record = workspace;
    BlobWrite::container blob(kMemAnimation);
    BlobWrite writer(blob, 0, BlobWrite::kRunningProcessTarget);
    writer.Transfer(record, "Base");
    return CopyBlobToBlock(blob, 16, allocator, size);
}

void* CopyMemory(ControllerMemory& memory, BlobAllocator& allocator, uint32_t& size)
{
    BlobWrite::container blob(kMemAnimation);
    WriteControllerMemoryBlob(memory, blob);
    // RecordedMemoryFits rounds both sizes to the same 4 before it compares them; a change to this
    // rounding has to be made there too.
    return CopyBlobToBlock(blob, 4, allocator, size);
}
} // namespace

void AnimatorWorkspaceRecord::Transfer(BlobWrite& transfer)
{
    // Taken before any field is written, because BlobField is given the offset at which the record
    // itself begins.
    const size_t start = transfer.GetActiveOffset();
    rigformat::BlobField(transfer, start, this, m_RootX, "m_RootX");
}

const AnimatorWorkspaceRecord* RecordedWorkspace(const AnimatorRecordedFrame& frame)
{
    // The size is tested before the cast, so a block shorter than the record is never read as one.
    // An empty ring slot has a null block and ends here as well.
    if (frame.m_Workspace == nullptr || frame.m_WorkspaceSize < sizeof(AnimatorWorkspaceRecord))
        return nullptr;
    return static_cast<const AnimatorWorkspaceRecord*>(frame.m_Workspace);
}

AnimatorRecorder::AnimatorRecorder(MemLabelId label) : m_Frames(label), m_Allocator(label) {}

AnimatorRecorder::~AnimatorRecorder()
{
    // The frames hold raw pointers and have no destructor of their own. This body runs before the
    // members are destroyed, so m_Allocator still exists to take the blocks back.
    FreeAllFrames();
}

// Gives both blocks back and resets the slot, so no pointer to released memory stays behind.
// m_Constant is only borrowed and is just forgotten.
void AnimatorRecorder::FreeFrame(AnimatorRecordedFrame& frame)
{
    ReleaseBlob(frame.m_Workspace, m_Allocator);
    ReleaseBlob(frame.m_Memory, m_Allocator);
    frame = AnimatorRecordedFrame();
}

void AnimatorRecorder::FreeAllFrames()
{
    for (AnimatorRecordedFrame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
}

// Steps an index through the ring or along the growing list. With 3 frames, -1 gives 0, 1 gives 2
// and 2 wraps to 0; with a count of 0, 2 simply gives 3. Starting from -1 therefore lands on the
// first slot in both modes.
int32_t AnimatorRecorder::Next(int32_t index) const
{
    return m_FrameCount > 0 ? (index + 1) % m_FrameCount : index + 1;
}

void AnimatorRecorder::AllocateFrames(int32_t frameCount)
{
    // The old recording goes whatever count is asked for, since its indexes mean nothing in the
    // new layout.
    FreeAllFrames();
    if (frameCount < 1)
        m_FrameCount = 0;
    else
    {
        if (frameCount > kMaxFrameCount)
        {
            ZELVA_LOG_AT_LINE("Could not allocate requested frameCount for Animator Recording. 10000 frames "
                              "where allocated.",
                              0, kLogModeWarning, 0);
            frameCount = kMaxFrameCount;
        }
        // A ring gets all its slots now, as default frames without blocks, so RecordFrame can
        // index them directly.
        m_Frames.resize_initialized(size_t(frameCount), AnimatorRecordedFrame());
        m_FrameCount = int32_t(m_Frames.size());
    }
    // -1 in all three marks an empty recording. FindFrame, the time getters and RecordFrame test
    // for it before they index m_Frames.
    m_StartIndex = -1;
    m_LastIndex = -1;
    m_CurrentIndex = -1;
}

void AnimatorRecorder::RecordFrame(float deltaTime, const AnimatorWorkspaceRecord& workspace,
                                   ControllerMemory* memory, const ControllerConstant* constant)
{
    // The count is -1 from construction until AllocateFrames first runs, so a recording has to be
    // allocated before it takes frames.
    if (m_FrameCount == -1)
    {
        ZELVA_LOG_AT_LINE("Could not record Animator. Frame allocation has failed.", 0, kLogModeWarning, 0);
        return;
    }
    // The frame is built in a local, and no index moves until its copies are complete, so a failed
    // copy leaves the recording as it was.
    AnimatorRecordedFrame frame;
    // The time builds on the current frame, not the last one. After a rewind to 0.2, a delta of
    // 0.1 stamps the new frame 0.3 even if the recording had run to 1.0. The first frame ignores
    // its delta.
    frame.m_Time = m_StartIndex == -1 ? 0.0f : m_Frames[size_t(m_CurrentIndex)].m_Time + deltaTime;
    frame.m_Workspace = CopyWorkspace(workspace, m_Allocator, frame.m_WorkspaceSize);
    if (memory != nullptr)
        frame.m_Memory = CopyMemory(*memory, m_Allocator, frame.m_MemorySize);
    frame.m_Constant = constant;
    if (frame.m_Workspace == nullptr || (memory != nullptr && frame.m_Memory == nullptr))
    {
        // Out of memory: the frame is not recorded rather than recorded half.
        FreeFrame(frame);
        return;
    }

    // In a ring of 3, the first frame moves current and start from -1 to 0. The fourth moves
    // current from 2 to 0, meets start there and pushes start to 1. With a single slot both stay
    // at 0.
    m_CurrentIndex = Next(m_CurrentIndex);
    // A full ring drops its oldest frame.
    if (m_CurrentIndex == m_StartIndex || m_StartIndex == -1)
        m_StartIndex = Next(m_StartIndex);
    // The new frame ends the recording. Ring slots that held later frames before a rewind keep
    // their blocks but fall outside the range from start to last, until they are overwritten or
    // all frames are freed.
    m_LastIndex = m_CurrentIndex;
    if (m_FrameCount == 0)
    {
        // After a rewind the new frame follows the current one; the frames that came after
        // it are no longer part of the recording.
        while (m_Frames.size() > size_t(m_CurrentIndex))
        {
            FreeFrame(m_Frames.back());
            m_Frames.pop_back();
        }
        m_Frames.push_back(frame);
    }
    else
    {
        // The slot may still hold the dropped oldest frame or one left over from before a rewind,
        // so its blocks are released before the pointers are overwritten.
        FreeFrame(m_Frames[size_t(m_CurrentIndex)]);
        // A plain copy of the struct: the slot takes over the blocks, and the local frame must not
        // free them.
        m_Frames[size_t(m_CurrentIndex)] = frame;
    }
}

const AnimatorRecordedFrame* AnimatorRecorder::FindFrame(float time)
{
    if (m_StartIndex == -1)
        return nullptr;
    // Walks from the oldest frame to the newest, across the wrap. With times 0, 0.1 and 0.2, a
    // request for 0.15 stops at 0.2 and takes 0.1, while 5 runs to the end and keeps the last
    // frame. Of several frames with equal times the latest wins, because only a greater time stops
    // the walk.
    int32_t found = m_LastIndex;
    int32_t previous = m_StartIndex;
    for (int32_t index = m_StartIndex;; index = Next(index))
    {
        if (m_Frames[size_t(index)].m_Time > time)
        {
            found = index == m_StartIndex ? m_StartIndex : previous;
            break;
        }
        if (index == m_LastIndex)
            break;
        previous = index;
    }
    // Moving the current frame is what lets a rewind continue from here and makes the next
    // recorded frame follow this one.
    m_CurrentIndex = found;
    return &m_Frames[size_t(found)];
}

float AnimatorRecorder::GetStartTime() const
{
    return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_StartIndex)].m_Time;
}

float AnimatorRecorder::GetStopTime() const
{
    return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_LastIndex)].m_Time;
}

float AnimatorRecorder::GetCurrentTime() const
{
    return m_CurrentIndex == -1 ? 0.0f : m_Frames[size_t(m_CurrentIndex)].m_Time;
}

// The animator's recorder calls and its recorder steps of the two passes.

bool Animator::IsPlayingBackRecording() const
{
    // A recording with negative speed counts as playback, since it then reads frames instead of
    // adding them.
    return m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f);
}

void Animator::SetControllerInPlayback(bool inPlayback)
{
    if (!m_Controller.IsNull() && m_ControllerPlayable != nullptr &&
        m_ControllerPlayable->GetControllerMemory() != nullptr)
        m_ControllerPlayable->GetControllerMemory()->m_InPlayback = inPlayback;
}

void Animator::FlattenRecorderState()
{
    // The workspace record lives in the animator's own fields, so only the controller memory
    // has to become one block.
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return;
    m_ControllerPlayable->FlattenMemory(m_Allocator);
}

void Animator::StartRecording(int32_t frameCount)
{
    if (!m_Initialized)
        return;
    // Runs before the mode check, so the controller memory is made flat even when an active
    // playback keeps the recording from starting.
    FlattenRecorderState();
    if (m_RecorderMode == kRecorderPlayback)
        return;
    // Starting again during a recording discards the frames taken so far.
    m_Recorder.AllocateFrames(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::StopRecording()
{
    // Only the mode changes; the frames stay in the recorder for a later playback.
    m_RecorderMode = kRecorderOffline;
}

void Animator::StartPlayback()
{
    // A running recording has to be stopped first; until then the call does nothing.
    if (m_RecorderMode == kRecorderRecord)
        return;
    m_RecorderMode = kRecorderPlayback;
    SetControllerInPlayback(true);
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOffline;
    // Negative speed is meant for recorder modes alone, so on leaving them -1.5 becomes 0 while 2
    // stays 2.
    m_Speed = m_Speed > 0.0f ? m_Speed : 0.0f;
    SetControllerInPlayback(false);
}

void Animator::SetSpeed(float speed)
{
    // Outside the recorder modes a speed of -1 is stored as 0, and so is NaN, because the test is
    // written as not greater than zero. While recording, -1 is kept and starts a rewind.
    m_Speed = m_RecorderMode == kRecorderOffline && !(speed > 0.0f) ? 0.0f : speed;
    // A playback keeps the controller's own step off whatever the speed: its state comes from
    // the recording and the pending delta alone.
    SetControllerInPlayback(m_RecorderMode == kRecorderPlayback ||
                            (m_RecorderMode == kRecorderRecord && speed < 0.0f));
    WriteSpeedToController();
}

float Animator::GetPlaybackTime() const
{
    return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f;
}

void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode == kRecorderPlayback)
        RestoreRecordedFrame(time);
}

float Animator::GetRecorderStartTime() const
{
    return m_Recorder.GetStartTime();
}

float Animator::GetRecorderStopTime() const
{
    return m_Recorder.GetStopTime();
}

// A memory recorded for another controller (one assigned since) would be read with the wrong
// layout: such a frame is not restored.
bool Animator::RecordedMemoryFits(const AnimatorRecordedFrame& frame) const
{
    // Without a recorded memory or a controller playable there is no layout to compare, and the
    // root alone can be restored.
    if (frame.m_Memory == nullptr || m_ControllerPlayable == nullptr)
        return true;
    const AnimatorControllerPlayable& playable = *m_ControllerPlayable;
    return playable.GetControllerMemory() != nullptr && frame.m_Constant == playable.GetConstant() &&
           BlobWrite::AlignAddress(playable.GetFlatMemorySize(), 4) ==
               BlobWrite::AlignAddress(frame.m_MemorySize, 4);
}

void Animator::RestoreRecordedFrame(float time)
{
    const AnimatorRecordedFrame* frame = m_Recorder.FindFrame(time);
    const AnimatorWorkspaceRecord* workspace = frame != nullptr ? RecordedWorkspace(*frame) : nullptr;
    // Has to come before RecordedMemoryFits, which compares the recorded size with the size of the
    // playable's flat memory.
    if (workspace != nullptr)
        FlattenRecorderState();
    // The null test stands first because a null frame gives a null workspace, and the second test
    // dereferences the frame.
    if (workspace == nullptr || !RecordedMemoryFits(*frame))
    {
        m_PlaybackTime = 0.0f;
        m_PendingPlaybackDelta = 0.0f;
        return;
    }
    // Keeps the requested time, not the frame's. For 0.15 with frames at 0.1 and 0.2, the state of
    // 0.1 is restored and a delta of 0.05 stays pending to carry it forward.
    m_PlaybackTime = time;
    m_RootPosition = Vector3f(workspace->m_RootX.t.x, workspace->m_RootX.t.y, workspace->m_RootX.t.z);
    m_RootRotation = Quaternionf(workspace->m_RootX.q.x, workspace->m_RootX.q.y, workspace->m_RootX.q.z,
                                 workspace->m_RootX.q.w);
    m_RootScale = Vector3f(workspace->m_RootX.s.x, workspace->m_RootX.s.y, workspace->m_RootX.s.z);
    // Before the first frame the delta is negative: the first frame evaluated backwards.
    m_PendingPlaybackDelta = static_cast<float>(double(time) - double(frame->m_Time));
    if (m_ControllerPlayable == nullptr || frame->m_Memory == nullptr)
        return;
    // The recorded memory is copied into the present block when it fits, else into a new one.
    m_ControllerPlayable->RestoreMemory(frame->m_Memory, frame->m_MemorySize, m_Allocator);
    // If the restore leaves no memory, the time and delta set above have no state to apply to and
    // are reset.
    if (m_ControllerPlayable->GetControllerMemory() == nullptr)
    {
        m_PlaybackTime = 0.0f;
        m_PendingPlaybackDelta = 0.0f;
    }
}

// Chooses the delta of the coming step. In a rewind with the current frame at 1.0, speed -2 and a
// delta of 0.1, the frame for 0.8 is restored first.
void Animator::PrepareRecorderDelta(float effectiveDelta)
{
    // A negative speed while recording rewinds through the recording.
    if (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f)
        RestoreRecordedFrame(m_Recorder.GetCurrentTime() +
                             static_cast<float>(double(m_Speed) * double(effectiveDelta)));
    if (IsPlayingBackRecording())
    {
        m_DeltaTime = m_PendingPlaybackDelta;
        // The remainder is used once. A further step without a new restore gets a delta of 0 and
        // does not advance the state again.
        m_PendingPlaybackDelta = 0.0f;
    }
}

void Animator::PlaybackMoveStep()
{
    Transform* transform = OwnTransform();
    if (transform == nullptr)
        return;
    // The stored rotation is normalized on its way to the transform. An animator that is not
    // initialized places default values instead of its root fields.
    if (m_ApplyRootMotion)
        transform->SetPositionAndRotationSafe(m_Initialized ? m_RootPosition : Vector3f(),
                                              m_Initialized ? NormalizeSafe(m_RootRotation) : Quaternionf());
    if (m_Binding != nullptr && m_Output != nullptr && m_Output->m_Values != nullptr &&
        RootTransformNeedsWrite(*m_Binding, m_ApplyRootMotion))
        WriteRootTransform(*m_Binding, *m_Output->m_Values, *transform, m_ApplyRootMotion);
}

void Animator::RecordRecorderFrame(float effectiveDelta)
{
    // Frames are added only while recording forwards or standing still; with a negative speed
    // PrepareRecorderDelta is reading them back. A speed of 0 still records, giving a frame with
    // the same time as the one before.
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr || m_RecorderMode != kRecorderRecord ||
        m_Speed < 0.0f)
        return;
    AnimatorWorkspaceRecord workspace;
    workspace.m_RootX.t = float4(m_RootPosition.x, m_RootPosition.y, m_RootPosition.z, 0.0f);
    workspace.m_RootX.q = float4(m_RootRotation.x, m_RootRotation.y, m_RootRotation.z, m_RootRotation.w);
    workspace.m_RootX.s = float4(m_RootScale.x, m_RootScale.y, m_RootScale.z, 1.0f);
    // The recording's clock runs in scaled time: speed 2 and a delta of 0.02 advance it by 0.04.
    m_Recorder.RecordFrame(static_cast<float>(double(m_Speed) * double(effectiveDelta)), workspace,
                           m_ControllerPlayable->GetControllerMemory(), m_ControllerPlayable->GetConstant());
}
