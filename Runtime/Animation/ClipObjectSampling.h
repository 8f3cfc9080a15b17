#pragma once
// Posing a game object at one time of a clip: through its Animator when it has one that takes
// the clip (AnimatorClipSampling.h), else the clip's transform and property curves are bound
// by name below the object's transform and their values at that time written into the bound
// objects. Main thread.

namespace Zelva
{
class GameObject;
}
class AnimationClip;

// `time` wraps into the clip's range by `wrapMode` (the clip's stored one for scripts). True
// when the animator took the clip, else when the last curve handled bound and was written;
// false when no curve was.
bool SampleAnimationOnGameObject(Zelva::GameObject& gameObject, AnimationClip& clip, float time,
                                 int wrapMode);
