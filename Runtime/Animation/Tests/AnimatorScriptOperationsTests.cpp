// The Animator's script-facing operations on real animators: name hashes, the empty answers
// without a controller, parameters through the controller playable (the damped setter), the
// clip statistics text, the avatar evaluation settings and targets, and the binding table's
// rows in order.

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorNameHash.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/Tests/PlayableTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// The ID is picked by hand, not hashed from the text; the name table filled in AnimatorObject is
// what ties 21 to "Speed".
constexpr uint32_t kSpeedID = 21;

// Each way of making an animator here goes through this first, so the tests can run alone or in
// any order. The flag is set before the work, so a nested call returns at once, and the
// registrations come before the class initialization that has to see them.
void EnsureOperationClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    legacytest::EnsureLegacyAnimationClasses();
    RegisterAnimatorClass();
    classtest::RegisterAbsent<AnimatorController>();
    Object::InitializeAllClasses();
    Animator::InitializeClass();
}

// An active object with an animator; with a controller, one of two states and the float
// parameter "Speed" (default 0.25) playing the given clips.
struct AnimatorObject
{
    // Null when the object was built without a controller; the destructor tests it before cleaning
    // up.
    AnimatorController* controller = nullptr;
    // Owned here and deleted last. Its constant data is allocated from the controller's own
    // allocator, so the controller has to exist before the tree.
    TreeBuilder* tree = nullptr;
    Zelva::GameObject* root = nullptr;
    // Belongs to root once added as its component, so the destructor does not destroy it
    // separately.
    Animator* animator = nullptr;

    // Builds in dependency order: object, animator, controller data, name table, clips, and only
    // then the assignment to the animator. The clips are used only when a controller is asked for.
    explicit AnimatorObject(bool withController, std::vector<AnimationClip*> clips = {})
    {
        EnsureOperationClasses();
        root = gotest::NewSceneObject("Animated");
        root->Activate();
        animator = static_cast<Animator*>(
            Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        root->AddComponentInternal(animator);
        // Leaves controller and tree null, which gives the animator that has nothing to play.
        if (!withController)
            return;
        controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
            AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        tree = new TreeBuilder(2, &controller->GetConstantAllocator());
        // No state has a way out, so the controller cannot leave its state on its own during a
        // test.
        for (uint32_t s = 0; s < 2; ++s)
            tree->State(s).m_TransitionConstantCount = 0;
        ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
        // The layer carries only the hash of its name. The same hash is entered in the name table
        // below, which is how GetLayerName(0) can answer "Base Layer".
        BlobRecordAt(tree->constant->m_LayerArray, 0).m_Binding = CRC32OfString("Base Layer");
        ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(allocator);
        AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 1, allocator);
        // The only parameter: a float under kSpeedID. Its default goes into the one-element float
        // array below, so both arrays have to keep matching sizes and positions if a parameter is
        // added.
        values->m_ValueArray.Get()[0] = ValueConstant{kSpeedID, 0, kValueFloat, 0};
        tree->constant->m_Values.Set(values);
        ValueArray* defaults = NewBlobRecord<ValueArray>(allocator);
        AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, 1, allocator);
        // 0.25 is exact in binary floating point, so the tests can compare it with EXPECT_EQ
        // instead of a tolerance.
        defaults->m_FloatValues.Get()[0] = 0.25f;
        tree->constant->m_DefaultValues.Set(defaults);
        controller->SetController(tree->constant, 0);
        // Maps each hash back to its text. GetParameters, GetLayerName and ResolveHash are all
        // checked against these two strings.
        controller->GetTOS() = {{kSpeedID, "Speed"}, {CRC32OfString("Base Layer"), "Base Layer"}};
        for (AnimationClip* clip : clips)
            controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
        // Comes last because the animator is expected to be bound right after construction, with
        // the constant, names and clips already in place.
        animator->SetRuntimeAnimatorController(controller);
    }
    // Tears down from user to used: the object with its animator goes first, then the controller
    // it plays, then the tree that built the controller's constant. Deleting a null tree does
    // nothing, so the case without a controller needs no test of its own.
    ~AnimatorObject()
    {
        gotest::DestroyTree(root);
        if (controller != nullptr)
        {
            controller->MainThreadCleanup();
            Object::DestroySingleObject(controller);
        }
        delete tree;
    }
};

// Feeds UTF-16 text to AnimatorNameHash and compares it with the CRC of separately written UTF-8
// bytes, so the conversion is checked along with the hash.
TEST(AnimatorScriptOperations, NameHashesAreTheCrcOfTheUtf8Text)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        std::string utf8;
    };
    const std::string longASCII(300, 'a'); // longer than one chunk of the ASCII path
    const Case cases[] = {
        {"empty", u"", ""},
        {"ascii", u"Base Layer.Move", "Base Layer.Move"},
        {"long ascii", std::u16string(300, u'a'), longASCII},
        {"non-ascii", u"Gr\u00f6\u00dfe",
         "Gr\xc3\xb6\xc3\x9f"
         "e"},
        // The first unit at or above 128 comes after the ASCII path filled a chunk.
        {"late non-ascii", std::u16string(200, u'b') + u"\u00e9", std::string(200, 'b') + "\xc3\xa9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CRC32OfString(c.utf8.c_str()), AnimatorNameHash(c.text.data(), c.text.size()));
    }
    const std::u16string grosse = u"Gr\u00f6\u00dfe";
    // A fixed number catches a change that moves both hash functions together, which the
    // comparisons above would miss. It is written as the signed 32-bit reading; unsigned it is
    // 2490273813.
    EXPECT_EQ(-1804693483, int32_t(AnimatorNameHash(grosse.data(), grosse.size())));
    // The cast picks the overload taking a managed string; a null one hashes to 0.
    EXPECT_EQ(0u, AnimatorNameHash(static_cast<MonoString*>(nullptr)));
}

TEST(AnimatorScriptOperations, WithoutAControllerEveryQueryAnswersItsEmptyValueSilently)
{
    AnimatorObject object(false);
    Animator& animator = *object.animator;
    // Taken before the first query and compared again at the end, so a single log line from any
    // call in between fails the test.
    const size_t logged = logcapture::Lines().size();
    // The three start values differ from the expected answers, which shows that the getters write
    // 0, false and 0 even though they report kParameterNoPlayable.
    float f = 5.0f;
    bool b = true;
    int32_t i = 5;
    EXPECT_EQ(int32_t(kParameterNoPlayable), animator.SetFloat(kSpeedID, 1.0f));
    EXPECT_EQ(int32_t(kParameterNoPlayable), animator.SetFloatDamped(kSpeedID, 1.0f, 0.5f, 0.1f));
    EXPECT_EQ(int32_t(kParameterNoPlayable), animator.GetFloat(kSpeedID, f));
    EXPECT_EQ(int32_t(kParameterNoPlayable), animator.GetBool(kSpeedID, b));
    EXPECT_EQ(int32_t(kParameterNoPlayable), animator.GetInteger(kSpeedID, i));
    EXPECT_EQ(int32_t(kParameterNoPlayable), animator.SetTrigger(kSpeedID));
    EXPECT_EQ(int32_t(kParameterNoPlayable), animator.IsParameterControlledByCurve(kSpeedID));
    EXPECT_EQ(0.0f, f);
    EXPECT_FALSE(b);
    EXPECT_EQ(0, i);
    EXPECT_TRUE(animator.GetParameters().empty());
    EXPECT_EQ(0, animator.GetLayerCount());
    EXPECT_EQ("", animator.GetLayerName(0));
    EXPECT_EQ(-1, animator.GetLayerIndex("Base Layer"));
    // A missing layer answers -1, which cannot be mistaken for a real layer whose weight is 0.
    EXPECT_EQ(-1.0f, animator.GetLayerWeight(0));
    EXPECT_FALSE(animator.IsInTransition(0));
    AnimatorStateInfo info;
    // A marker value: unlike the parameter getters above, a failed state query leaves the caller's
    // struct untouched, so 7 must survive.
    info.m_NameID = 7;
    EXPECT_FALSE(animator.GetAnimatorStateInfo(0, kAnimatorCurrentState, info));
    EXPECT_EQ(7, info.m_NameID);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    EXPECT_FALSE(animator.GetAnimatorClipInfo(0, true, clips));
    EXPECT_TRUE(clips.empty());
    EXPECT_FALSE(animator.HasState(0, 300));
    EXPECT_EQ("", animator.ResolveHash(int32_t(kSpeedID)));
    EXPECT_EQ(nullptr, animator.GetBehaviour(nullptr));
    EXPECT_TRUE(animator.GetBehaviours(nullptr).empty());
    // Returns nothing to check; the log count on the next line is what covers it.
    animator.GotoState(0, 300, 0.0f, 0.0f, false);
    EXPECT_EQ(logged, logcapture::Lines().size());
}

// Covers the bound counterpart of the previous test: the same calls now reach a controller with
// one parameter, one layer and two states.
TEST(AnimatorScriptOperations, ParametersReachTheControllerAndTheDampedSetterMovesTowardsTheTarget)
{
    AnimatorObject object(true);
    Animator& animator = *object.animator;
    ASSERT_TRUE(animator.IsBound());
    float value = 0.0f;
    // Read before any setter has run, so the value can only come from the controller's defaults.
    EXPECT_EQ(int32_t(kParameterDone), animator.GetFloat(kSpeedID, value));
    EXPECT_EQ(0.25f, value);
    const std::vector<AnimatorControllerParameter> parameters = animator.GetParameters();
    ASSERT_EQ(1u, parameters.size());
    EXPECT_EQ("Speed", parameters[0].m_Name);
    EXPECT_EQ(1, parameters[0].m_Type);
    EXPECT_EQ(0.25f, parameters[0].m_DefaultFloat);

    struct Case
    {
        const char* name;
        float start, target, dampTime, deltaTime, expected;
    };
    // The damped results fit start + (target - start) * |delta| / (dampTime + |delta|). Half way:
    // 0 + 1 * 1 / (1 + 1) = 0.5. Negative delta: 2 + (0 - 2) * 1 / (3 + 1) = 1.5. A damp time of
    // -1 would give 0.5 / (-1 + 0.5) = -1 by that formula, so negative times need the same direct
    // path to the target as zero.
    const Case cases[] = {
        {"damp time 0 sets the target", 0.0f, 1.0f, 0.0f, 0.5f, 1.0f},
        {"a negative damp time sets it too", 0.0f, 1.0f, -1.0f, 0.5f, 1.0f},
        {"half way", 0.0f, 1.0f, 1.0f, 1.0f, 0.5f},
        {"a negative delta counts by its size", 2.0f, 0.0f, 3.0f, -1.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Resets the parameter for each case, so no result depends on the case before it.
        ASSERT_EQ(int32_t(kParameterDone), animator.SetFloat(kSpeedID, c.start));
        EXPECT_EQ(int32_t(kParameterDone),
                  animator.SetFloatDamped(kSpeedID, c.target, c.dampTime, c.deltaTime));
        // Read straight after the setter with no update in between: the damped value is stored at
        // once, not at the next evaluation.
        animator.GetFloat(kSpeedID, value);
        EXPECT_FLOAT_EQ(c.expected, value);
    }
    // A bool setter on the float parameter is refused by type; an unknown ID is missing.
    EXPECT_EQ(int32_t(kParameterTypeMismatch), animator.SetBool(kSpeedID, true));
    // 99 is not among the controller's values, so the answer is "missing" and not "type mismatch";
    // the ID is looked up before the type matters.
    EXPECT_EQ(int32_t(kParameterMissing), animator.SetInteger(99, 1));
    EXPECT_EQ(int32_t(kParameterMissing), animator.SetTrigger(99));
    EXPECT_EQ(1, animator.GetLayerCount());
    EXPECT_EQ("Base Layer", animator.GetLayerName(0));
    EXPECT_EQ(0, animator.GetLayerIndex("Base Layer"));
    EXPECT_EQ("Speed", animator.ResolveHash(int32_t(kSpeedID)));
    // The same query answered false without a controller, so the state ID is really looked up in
    // the controller.
    EXPECT_TRUE(animator.HasState(0, 300));
}

TEST(AnimatorScriptOperations, StatisticsAreNotInitializedUnboundElseThreeLinesOverTheClips)
{
    EnsureOperationClasses();
    // An animator that is never added to a game object, and so never bound. No object owns it, so
    // the test cleans it up and destroys it by hand.
    Animator* loose = static_cast<Animator*>(
        Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    EXPECT_EQ("Not initialized", loose->GetStats());
    loose->MainThreadCleanup();
    Object::DestroySingleObject(loose);

    // One dense curve driving a position, one constant curve driving a generic float.
    playtest::TestClip moving("moving", 1.0f);
    moving.Ramp(0.0f, 1.0f);
    GenericBinding position;
    position.attribute = 1;
    position.classID = uint16_t(Transform::GetClassIDStatic());
    // The bindings go onto both clips before the controller is assigned, so binding already sees
    // them.
    moving.clip->GetBindingConstant().genericBindings.push_back(position);
    playtest::TestClip still("still", 1.0f);
    still.Constant(3.0f);
    GenericBinding property;
    property.attribute = 12345;
    property.classID = 23;
    still.clip->GetBindingConstant().genericBindings.push_back(property);

    // Declared after both clips, so it is destroyed before them and the controller never outlives
    // the clips it lists. The expected total of 4 is three floats for the position plus one for
    // the generic property. Each clip supplies one stored curve, so constant and dense are 1 / 4 =
    // 25.0% each and the shares do not add up to 100%.
    AnimatorObject object(true, {moving.clip, still.clip});
    EXPECT_EQ("Clip Count: 2\n"
              "Curves Pos: 1 Rot: 0 Scale: 0 Muscles: 0 Generic: 1 PPtr: 0\n"
              "Curves Count: 4 Constant: 1 (25.0%) Dense: 1 (25.0%) Stream: 0 (0.0%)\n",
              object.animator->GetStats());

    // Bound but without clips: this gives the full three lines, not "Not initialized", and the
    // shares print as 0.0% although the total they are divided by is 0.
    AnimatorObject empty(true);
    EXPECT_EQ("Clip Count: 0\n"
              "Curves Pos: 0 Rot: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
              "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n",
              empty.animator->GetStats());
}

// Runs the setters first on an unbound animator, where they must leave no trace, then on a bound
// generic one, where root and targets hold but the humanoid settings do not.
TEST(AnimatorScriptOperations, RootBodyAndTargetsHoldOnlyWhileInitialised)
{
    EnsureOperationClasses();
    Animator* loose = static_cast<Animator*>(
        Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    // Both setters are dropped here: the getters below still answer -1 and the zero vector. The
    // same root position is accepted later, once the animator is bound.
    loose->SetTarget(3, 0.5f);
    loose->SetRootPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(-1, loose->GetTargetIndex());
    EXPECT_EQ(Vector3f(), loose->GetRootPosition());
    const Quaternionf identity = loose->GetRootRotation();
    // The rotation falls back to identity, with w = 1, and not to an all-zero quaternion, which
    // would be no valid rotation.
    EXPECT_EQ(1.0f, identity.w);
    EXPECT_EQ(0.0f, loose->GetGravityWeight());
    EXPECT_FALSE(loose->IsRootPositionOrRotationControlledByCurves());
    EXPECT_EQ(nullptr, loose->GetBoneTransform(0));
    EXPECT_FALSE(loose->IsBoneTransform(nullptr));
    loose->MainThreadCleanup();
    Object::DestroySingleObject(loose);

    AnimatorObject object(true);
    Animator& animator = *object.animator;
    ASSERT_TRUE(animator.IsBound());
    // The humanoid settings do not apply to a generic rig.
    animator.SetStabilizeFeet(true);
    animator.SetLayersAffectMassCenter(true);
    EXPECT_FALSE(animator.GetStabilizeFeet());
    EXPECT_FALSE(animator.GetLayersAffectMassCenter());
    EXPECT_EQ(0.0f, animator.GetPivotWeight());
    EXPECT_EQ(Vector3f(), animator.GetBodyPosition());
    // w = 0.5 is a marker no identity or zero fallback would produce, so finding it afterwards
    // proves that the refused call did not write to its argument.
    Quaternionf body(0.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_FALSE(animator.GetBodyRotation(body));
    EXPECT_EQ(0.5f, body.w);
    animator.SetRootPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), animator.GetRootPosition());

    // Targets above 5 are ignored; 2 to 5 turn the target rotation by their goal's offset.
    animator.SetTarget(6, 0.25f);
    // Still -1 because no valid target has been set yet; the rejected call must not store its
    // index.
    EXPECT_EQ(-1, animator.GetTargetIndex());
    animator.SetTarget(1, 0.25f);
    EXPECT_EQ(1, animator.GetTargetIndex());
    EXPECT_EQ(0.25f, animator.GetTargetNormalizedTime());
    // Target 1 has no goal offset, so the rotation stays the identity.
    EXPECT_EQ(1.0f, animator.GetTargetRotation().w);
    animator.SetTarget(4, 0.75f);
    // Goals are counted from 0 while their targets start at 2, so target 4 belongs to goal 4 - 2 =
    // 2.
    const float4 offset = GoalFrameOffset(2);
    const Quaternionf turned = animator.GetTargetRotation();
    // Compared component by component, so the sign matters too: the negated quaternion would be
    // the same rotation but would fail here.
    EXPECT_NEAR(offset.x, turned.x, 1e-6f);
    EXPECT_NEAR(offset.y, turned.y, 1e-6f);
    EXPECT_NEAR(offset.z, turned.z, 1e-6f);
    EXPECT_NEAR(offset.w, turned.w, 1e-6f);

    // A generic animator has no human bones; its own transform is no bound bone.
    EXPECT_EQ(nullptr, animator.GetBoneTransform(0));
    EXPECT_FALSE(animator.IsBoneTransform(object.root->QueryComponentTransform()));
}

// The 134 rows of the animator binding table, in order.
TEST(AnimatorScriptOperations, TheBindingTableHoldsItsRowsInOrder)
{
    // Only the first row is written in full, since it belongs to another class; the loop below
    // puts the Animator prefix on the others. The numbers between the groups are the index of the
    // row that follows, counted from 0.
    const char* const rows[] = {
        "ZelvaEngine.AnimatorClipInfo::ClipInstanceToScriptingObject",
        "get_isOptimizable",
        "get_isHuman",
        "get_hasRootMotion",
        "get_isRootPositionOrRotationControlledByCurves",
        "get_humanScale",
        "get_isInitialized",
        "INTERNAL_get_deltaPosition",
        "INTERNAL_get_deltaRotation",
        "INTERNAL_get_velocity",
        "INTERNAL_get_angularVelocity",
        "INTERNAL_get_rootPosition",
        "INTERNAL_set_rootPosition",
        "INTERNAL_get_rootRotation",
        "INTERNAL_set_rootRotation",
        "get_applyRootMotion",
        "set_applyRootMotion",
        "get_linearVelocityBlending",
        "set_linearVelocityBlending",
        "get_updateMode",
        "set_updateMode",
        "get_hasTransformHierarchy",
        "get_allowConstantClipSamplingOptimization",
        "set_allowConstantClipSamplingOptimization",
        "get_gravityWeight",
        // 25
        "INTERNAL_get_bodyPosition",
        "INTERNAL_set_bodyPosition",
        "INTERNAL_get_bodyRotation",
        "INTERNAL_set_bodyRotation",
        "GetIKPositionInternal",
        "INTERNAL_CALL_SetIKPositionInternal",
        "GetIKRotationInternal",
        "INTERNAL_CALL_SetIKRotationInternal",
        "GetIKPositionWeightInternal",
        "SetIKPositionWeightInternal",
        "GetIKRotationWeightInternal",
        "SetIKRotationWeightInternal",
        "GetIKHintPositionInternal",
        "INTERNAL_CALL_SetIKHintPositionInternal",
        "GetHintWeightPositionInternal",
        "SetIKHintPositionWeightInternal",
        "INTERNAL_CALL_SetLookAtPositionInternal",
        "SetLookAtWeightInternal",
        "INTERNAL_CALL_SetBoneLocalRotationInternal",
        // 44
        "GetBehaviour",
        "GetBehaviours",
        "get_stabilizeFeet",
        "set_stabilizeFeet",
        "get_layerCount",
        "GetLayerName",
        "GetLayerIndex",
        "GetLayerWeight",
        "SetLayerWeight",
        "GetCurrentAnimatorStateInfo",
        "GetNextAnimatorStateInfo",
        "GetAnimatorTransitionInfo",
        "GetCurrentAnimatorClipInfo",
        "GetNextAnimatorClipInfo",
        "IsInTransition",
        "get_parameters",
        "get_parameterCount",
        "get_feetPivotActive",
        "set_feetPivotActive",
        // 63
        "get_pivotWeight",
        "INTERNAL_get_pivotPosition",
        "INTERNAL_CALL_MatchTarget",
        "InterruptMatchTarget",
        "get_isMatchingTarget",
        // 68
        "get_speed",
        "set_speed",
        "CrossFadeInFixedTime",
        "CrossFade",
        "PlayInFixedTime",
        "Play",
        "SetTarget",
        "INTERNAL_get_targetPosition",
        "INTERNAL_get_targetRotation",
        "IsControlled",
        "IsBoneTransform",
        "get_avatarRoot",
        "GetBoneTransform",
        "get_cullingMode",
        "set_cullingMode",
        // 83
        "StartPlayback",
        "StopPlayback",
        "get_playbackTime",
        "set_playbackTime",
        "StartRecording",
        "StopRecording",
        "get_recorderStartTime",
        "set_recorderStartTime",
        "get_recorderStopTime",
        "set_recorderStopTime",
        "get_recorderMode",
        // 94
        "get_runtimeAnimatorController",
        "set_runtimeAnimatorController",
        "HasState",
        "StringToHash",
        "get_avatar",
        "set_avatar",
        "GetStats",
        "CheckIfInIKPassInternal",
        "SetFloatString",
        "SetFloatID",
        "GetFloatString",
        "GetFloatID",
        "SetBoolString",
        "SetBoolID",
        "GetBoolString",
        "GetBoolID",
        "SetIntegerString",
        "SetIntegerID",
        "GetIntegerString",
        "GetIntegerID",
        "SetTriggerString",
        "SetTriggerID",
        "ResetTriggerString",
        "ResetTriggerID",
        "IsParameterControlledByCurveString",
        "IsParameterControlledByCurveID",
        "SetFloatStringDamp",
        "SetFloatIDDamp",
        "get_layersAffectMassCenter",
        "set_layersAffectMassCenter",
        "get_leftFeetBottomHeight",
        "get_rightFeetBottomHeight",
        "Update",
        "Rebind",
        "ApplyBuiltinRootMotion",
        "ResolveHash",
        "get_logWarnings",
        "set_logWarnings",
        "get_fireEvents",
        "set_fireEvents",
    };
    // Stops the test before the loop could read past the array. It also catches a dropped comma,
    // which would silently join two neighbouring names into one row.
    ASSERT_EQ(134u, sizeof(rows) / sizeof(rows[0]));

    std::vector<std::string> expected;
    // Row 1, for example, becomes "ZelvaEngine.Animator::get_isOptimizable".
    for (size_t row = 0; row < 134; ++row)
        expected.push_back(row == 0 ? rows[row] : std::string("ZelvaEngine.Animator::") + rows[row]);
    std::vector<std::string> registered;
    const BindingTable& table = GetAnimatorBindingTable();
    // The name list ends with a null entry, and functions runs parallel to it, so a name and its
    // function must be added at the same index.
    for (int i = 0; table.names[i] != nullptr; ++i)
    {
        registered.push_back(table.names[i]);
        EXPECT_NE(nullptr, table.functions[i]) << table.names[i];
    }
    // Comparing whole lists catches missing, extra, renamed and reordered rows alike.
    EXPECT_EQ(expected, registered);
}

// A human avatar built over Root > Armature > b_Hips (legs, b_Spine > b_Head, arms) with
// Armature > stray beside the hips, and an animator on Root using it.
class HumanBoneTest : public ::testing::Test
{
public:
    // Builds the hierarchy, describes it, builds the avatar from it and only then attaches the
    // animator. A failed ASSERT ends the setup and skips the test body, but TearDown still runs;
    // the avatar and root it uses are created before the first ASSERT.
    void SetUp() override
    {
        EnsureOperationClasses();
        classtest::EnsureRegistered<Avatar>();
        m_Avatar = static_cast<Avatar*>(
            Object::AllocateAndAssignInstanceID(Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        m_Root = Add("Root", nullptr);
        Zelva::GameObject* armature = Add("Armature", m_Root);
        Zelva::GameObject* hips = Add("b_Hips", armature);
        // Is named in the skeleton like every other object but mapped to no human bone, which
        // gives the test a transform inside the hierarchy that must not count as a bone.
        Add("stray", armature);
        for (const char* side : {"Left", "Right"})
        {
            // The names have to come out as "b_" plus the body bone name, for example
            // "b_LeftUpperLeg", because the mapping below builds the transform names the same way.
            Zelva::GameObject* upper = Add((std::string("b_") + side + "UpperLeg").c_str(), hips);
            Zelva::GameObject* lower = Add((std::string("b_") + side + "LowerLeg").c_str(), upper);
            Add((std::string("b_") + side + "Foot").c_str(), lower);
        }
        Zelva::GameObject* spine = Add("b_Spine", hips);
        Add("b_Head", spine);
        for (const char* side : {"Left", "Right"})
        {
            Zelva::GameObject* upper = Add((std::string("b_") + side + "UpperArm").c_str(), spine);
            Zelva::GameObject* lower = Add((std::string("b_") + side + "LowerArm").c_str(), upper);
            Add((std::string("b_") + side + "Hand").c_str(), lower);
        }
        HumanDescription description;
        // Maps only the required bones, so an optional one such as the chest stays unmapped and
        // its lookup can be expected to give null.
        for (int b = 0; b < kHumanBodyBoneCount; ++b)
            if (IsRequiredBodyBone(uint32_t(b)))
            {
                HumanBone bone;
                bone.m_HumanBoneName = BodyBoneName(b);
                bone.m_TransformName = std::string("b_") + BodyBoneName(b);
                description.m_HumanBones.push_back(bone);
            }
        // The map iterates in name order, not parent before child: "Armature" comes before "Root".
        // The entries carry names only; the hierarchy itself is passed to the builder through
        // m_Root.
        for (const auto& entry : m_Objects)
        {
            SkeletonBone bone;
            bone.m_Name = entry.first;
            description.m_SkeletonBones.push_back(bone);
        }
        // Starts non-empty, so the check for "" proves that the builder cleared it and did not
        // just leave it alone.
        std::string error = "not set";
        AvatarBuilder::BuildAvatar(error, *m_Avatar, m_Root, description, AvatarBuilder::kHumanAvatar, true,
                                   false);
        ASSERT_EQ("", error);
        ASSERT_TRUE(m_Avatar->IsHuman());
        m_Root->Activate();
        m_Animator = static_cast<Animator*>(
            Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        m_Root->AddComponentInternal(m_Animator);
        // Set once the animator sits on the finished hierarchy; the test expects it to be
        // initialized with no explicit rebind.
        m_Animator->SetAvatar(m_Avatar);
    }
    // The root goes first and takes the animator with it, so the avatar is destroyed when its user
    // is already gone.
    void TearDown() override
    {
        gotest::DestroyTree(m_Root);
        m_Avatar->MainThreadCleanup();
        Object::DestroySingleObject(m_Avatar);
    }
    // Puts each child 0.1 above its father, so no bone has zero length: the hips end up at height
    // 0.2, the spine at 0.3 and the head at 0.4. Names must be unique, as a repeated one would
    // replace the earlier entry in m_Objects.
    Zelva::GameObject* Add(const char* name, Zelva::GameObject* father)
    {
        Zelva::GameObject* go = gotest::NewSceneObject(name, father);
        if (father != nullptr)
            go->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.1f, 0.0f));
        m_Objects[name] = go;
        return go;
    }
    // Takes only names already passed to Add; operator[] would create a null entry for any other.
    Transform* TransformOf(const char* name) { return m_Objects[name]->QueryComponentTransform(); }

    Avatar* m_Avatar = nullptr;
    Zelva::GameObject* m_Root = nullptr;
    Animator* m_Animator = nullptr;
    // Lookup by name only; the objects belong to the tree under m_Root and go with it.
    std::map<std::string, Zelva::GameObject*> m_Objects;
};

// Checks the same lookups twice on one animator, first with the full transform hierarchy and then
// with a flattened one, where fewer bones can be answered.
TEST_F(HumanBoneTest, BoneTransformsAreTheBoundTransformsOfTheMappedHumanBones)
{
    Animator& animator = *m_Animator;
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_TRUE(animator.IsHuman());
    EXPECT_TRUE(animator.IsOptimizable());
    EXPECT_EQ(TransformOf("b_Hips"), animator.GetBoneTransform(kHips));
    EXPECT_EQ(TransformOf("b_LeftUpperLeg"), animator.GetBoneTransform(kLeftUpperLeg));
    EXPECT_EQ(TransformOf("b_Head"), animator.GetBoneTransform(kHead));
    // Not mapped, and outside the human bones.
    EXPECT_EQ(nullptr, animator.GetBoneTransform(kChest));
    // Indices below and beyond the human bones give null like an unmapped bone, so callers need no
    // range check of their own.
    EXPECT_EQ(nullptr, animator.GetBoneTransform(-1));
    EXPECT_EQ(nullptr, animator.GetBoneTransform(55));
    EXPECT_TRUE(animator.IsBoneTransform(TransformOf("b_Spine")));
    EXPECT_FALSE(animator.IsBoneTransform(TransformOf("stray")));
    EXPECT_FALSE(animator.IsBoneTransform(nullptr));

    // A flattened hierarchy answers with its exposed transforms only: the skeleton's transforms
    // right below the avatar root (the hips there), so the spine and the upper legs.
    animator.SetHasTransformHierarchy(false);
    // Binds again after the switch, so the lookups below answer for the flattened hierarchy and
    // not from the earlier binding.
    animator.Rebind();
    ASSERT_TRUE(animator.IsInitialized());
    ASSERT_EQ(TransformOf("b_Hips"), animator.GetAvatarRoot());
    EXPECT_EQ(TransformOf("b_Spine"), animator.GetBoneTransform(kSpine));
    EXPECT_EQ(TransformOf("b_RightUpperLeg"), animator.GetBoneTransform(kRightUpperLeg));
    // Mapped and found before, but the hips are now the avatar root itself and not a transform
    // below it. The head is lost for the opposite reason: it sits two levels down, under the
    // spine.
    EXPECT_EQ(nullptr, animator.GetBoneTransform(kHips));
    EXPECT_EQ(nullptr, animator.GetBoneTransform(kHead));
    EXPECT_TRUE(animator.IsBoneTransform(TransformOf("b_LeftUpperLeg")));
    EXPECT_FALSE(animator.IsBoneTransform(TransformOf("b_Head")));
    // Drops the avatar while both objects still exist; TearDown destroys them afterwards.
    animator.SetAvatar(nullptr);
}
} // namespace
