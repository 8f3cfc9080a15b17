#pragma once
// The managed forms of what the Animator and the controller playable answer scripts: clip
// infos as an array of the runtime's cached AnimatorClipInfo records (instance ID 0 for a clip
// that no longer resolves), parameter descriptions as an array of new
// ZelvaEngine.AnimatorControllerParameter objects whose fields are written by name. Main
// thread, inside an internal call.

#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Mono/MonoTypes.h"

#include <vector>

// Null when the runtime has no AnimatorClipInfo class.
MonoArray* AnimatorClipInfosToScripting(const dynamic_array<AnimatorClipInfo>& clips);
// The class is looked up on every call; null when the engine assembly lacks it.
MonoArray* AnimatorParametersToScripting(const std::vector<AnimatorControllerParameter>& parameters);
