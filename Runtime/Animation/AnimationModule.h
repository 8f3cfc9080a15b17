#pragma once
// The animation module: its registration (called by the module manager), which registers the
// legacy Animation component (111, see LegacyAnimationModule.h), the clip classes (Motion 207,
// AnimationClip 74) and the controller classes (AnimatorController 91, RuntimeAnimatorController
// 93), builds the clip-muscle curve tables, creates the curve-binding registry and installs the
// IAnimation interface before any class is initialised, so that the renderer and script
// classes can register their bindings; its script bindings; and its clean-up, which removes
// the interface and the registry. Main thread.

struct BindingTable;

extern "C" void RegisterModule_Animation();
// Class registration alone (also used by tests and tools); idempotent.
void RegisterAnimationClasses();
// Creates the registry and installs IAnimation (idempotent); the clean-up undoes both.
void InitializeAnimationModuleInterface();
void CleanupAnimationModuleInterface();

// The clip calls of the script API (20 names).
const BindingTable& GetAnimationClipBindingTable();
// The override controller's calls of the script API (9 names).
const BindingTable& GetAnimatorOverrideControllerBindingTable();
// The curve edits and evaluation of the script API (7 names).
const BindingTable& GetAnimationCurveBindingTable();
// The legacy Animation component's and its AnimationState's calls (59 names).
const BindingTable& GetLegacyAnimationBindingTable();
// The avatar builder's two builds, the controller's clip list, the avatar's queries and the
// human-body tables (25 names).
const BindingTable& GetAvatarBindingTable();
// The animation playables scripts create (DirectorAnimationBindings.cpp).
const BindingTable& GetDirectorAnimationBindingTable();
const BindingTable& GetAnimatorBindingTable();
