#pragma once
// Sampling one clip on an animator, outside the frame passes: the animator builds a throw-away
// controller of one state playing the clip, binds it below its game object with records of
// its own (separate from the ones its frames evaluate with), samples the clip at the time and
// writes the pose into the transforms and bound properties at once. The next frame pass of
// the animator overwrites the pose as usual. The records of the last sampling stay with the
// animator until the next sampling or its destruction. Main thread only.

#include "Runtime/Animation/BlobAllocator.h"

#include <cstdint>

class AnimationClip;
class Animator;
struct BlendTreeConstant;
struct ControllerConstant;
struct LayerConstant;
struct StateConstant;
struct StateMachineConstant;
struct ValueArray;
struct ValueArrayConstant;

// The one-state controller that plays a clip: one layer (state machine 0, motion set 0, the
// full human mask) whose state machine has one state, named, pathed and full-pathed with the
// CRC-32 of the clip's name, playing clip 0 through a single-clip blend tree; its parameters
// are a copy of the real controller's (their defaults as values; none without one).
struct SingleClipController
{
    ControllerConstant* constant = nullptr;
    BlendTreeConstant* tree = nullptr;
    StateConstant* state = nullptr;
    StateMachineConstant* machine = nullptr;
    LayerConstant* layer = nullptr;
    ValueArrayConstant* values = nullptr;
    ValueArray* defaultValues = nullptr;
};

// Null when memory cannot be had (nothing is left allocated then). `real` may be null.
SingleClipController* BuildSingleClipController(AnimationClip& clip, const ControllerConstant* real,
                                                BlobAllocator& allocator);
// Null is ignored.
void DestroySingleClipController(SingleClipController* controller, BlobAllocator& allocator);

// Poses the animator's game object at `time` (clip seconds) of the clip. False for a legacy
// clip and for an animator whose controller does not resolve (nothing is touched then); the
// caller samples the clip by itself. A clip without muscle data puts a humanoid into its
// default pose (a generic rig is left as it is) and also answers false. True when the clip's
// values were written.
bool SampleClipOnAnimator(Animator& animator, AnimationClip& clip, float time);
