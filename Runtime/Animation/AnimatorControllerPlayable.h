#pragma once
// The playable that runs an animator controller inside a playable graph. It binds to the
// controller's compiled constant, owns the controller's run-time records (input with one
// GotoState request per layer, memory, workspace), builds its internal sub-graph (input 0 a
// layer mixer with one two-input motion-set mixer per layer, filled by the state machine
// step), advances every state machine once per frame, sets the layer weights and instantiates
// the controller's state machine behaviours. The parameter, layer and state operations answer
// the result codes of AnimatorParameterResult.
//
// No lock: every operation runs on the thread that updates the owning animator or director
// graph (PrepareFrame on the main thread, animation playables never prepare off it). Managed
// behaviours run inside UpdateController and may re-enter the parameter and state calls.

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/StateMachineMessenger.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class RuntimeAnimatorController;
class MonoBehaviour;

// Result bits of the parameter operations (an animator ORs them over its controller playables
// and answers kParameterNoPlayable when it has none).
enum AnimatorParameterResult : int32_t
{
    kParameterDone = 1,
    kParameterTypeMismatch = 2,
    kParameterMissing = 4,
    kParameterNotInitialized = 8,
    kParameterCurveDriven = 16,
    kParameterNoPlayable = 64
};

// Which state of a layer a state-info read describes.
enum AnimatorStateSlot : int32_t
{
    kAnimatorCurrentState = 0,
    kAnimatorNextState = 1, // only while the layer is in a transition
    kAnimatorExitState = 2
};

struct AnimatorTransitionInfo
{
    int32_t m_FullPathHash = 0;
    int32_t m_UserNameHash = 0;
    int32_t m_NameHash = 0;
    float m_NormalizedTime = 0.0f;
    bool m_AnyState = false;
    int32_t m_TransitionType = 0;
};

struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
};

struct AnimatorControllerParameter
{
    std::string m_Name;
    int32_t m_Type = 0;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
};

// A time argument of Play and CrossFade that was not given.
constexpr float kGotoNoTime = -std::numeric_limits<float>::infinity();

class AnimatorControllerPlayable : public AnimationPlayable, public StateMachineBehaviourHost
{
public:
    static constexpr uint8_t kAnimationKind = kAnimationKindController;
    AnimatorControllerPlayable();
    explicit AnimatorControllerPlayable(MonoObject* managed);
    ~AnimatorControllerPlayable() override;

    // StateMachineBehaviourHost.
    bool IsInitialized() const override { return m_Memory != nullptr; }
    bool HasBehaviours() const override { return !m_Behaviours.empty(); }
    const dynamic_array<int32_t>& GetBehaviourInstances() const override { return m_Behaviours; }
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override;

    // Playable and animation playable operations.
    void PrepareFrame(FrameData* frameData, Playable* parent) override;
    void ReleaseHandle() override;
    void Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                  EvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void BindingPass(const EvaluationInput& input, EvaluationOutput* output) override;
    void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& list) override;
    void InstantiateBehaviours(Object* owner) override;
    void DestroyBehaviours() override;
    void Refresh() override;
    void RegisterUsers(dynamic_array<UserList*>& users) override;
    int32_t SetFloat(uint32_t id, float value) override;
    int32_t GetFloat(uint32_t id, float* value) override;
    int32_t SetInteger(uint32_t id, int32_t value) override;
    int32_t GetInteger(uint32_t id, int32_t* value) override;
    int32_t SetBool(uint32_t id, bool value) override;
    int32_t GetBool(uint32_t id, bool* value) override;
    int32_t ResetTrigger(uint32_t id) override { return SetBool(id, false); }
    int32_t SetTrigger(uint32_t id) override { return SetBool(id, true); }
    Object* GetPlayedAsset() override;
    void DestroySelf(BlobAllocator& allocator) override;

    // Controller.
    void SetController(RuntimeAnimatorController* controller);
    // Another controller over the same constant tree: only the sub-graph is rebuilt, the
    // memory (states, times, parameters) stays.
    void SwapController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    void RebuildController();
    void RebuildIfConstantChanged();
    void BuildControllerGraph();
    void DestroyControllerRuntime();
    void UpdateController(float deltaTime);
    void AdvanceFirstEvaluation();
    // The memory moved into one block of the allocator (for recording); answers the block.
    uint32_t* FlattenMemory(BlobAllocator& allocator);
    void RestoreMemory(const void* recordedBlock, uint32_t recordedSize, BlobAllocator& allocator);

    // The clip table the state machines play from: the one the owner handed over, else the
    // controller's bindings' (null: none).
    void SetAnimationSet(const AnimationSet* set) { m_OwnerAnimationSet = set; }
    const AnimationSet* GetAnimationSet() const;

    // Behaviours.
    Object* GetBehaviour(MonoClass* scriptClass) const;
    dynamic_array<int32_t> GetBehaviours(MonoClass* scriptClass) const;

    // Layers.
    int32_t GetLayerCount() const;
    int32_t GetLayerIndex(const std::string& name) const;
    std::string GetLayerName(int32_t layer) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool ValidateLayer(int32_t layer) const;

    // States.
    bool IsInTransition(int32_t layer) const;
    bool GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot which, AnimatorStateInfo& info) const;
    bool GetCurrentAnimatorStateInfo(int32_t layer, AnimatorStateInfo& info) const
    {
        return GetAnimatorStateInfo(layer, kAnimatorCurrentState, info);
    }
    bool GetNextAnimatorStateInfo(int32_t layer, AnimatorStateInfo& info) const
    {
        return GetAnimatorStateInfo(layer, kAnimatorNextState, info);
    }
    bool FillStateInfo(int32_t layer, int32_t stateIndex, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const;
    bool HasState(int32_t layer, int32_t stateID) const;
    void Play(int32_t layer, int32_t stateID, float normalizedTime)
    {
        CrossFade(layer, stateID, normalizedTime, 0.0f, 0.0f);
    }
    void PlayInFixedTime(int32_t layer, int32_t stateID, float fixedTime)
    {
        CrossFadeInFixedTime(layer, stateID, fixedTime, 0.0f, 0.0f);
    }
    void CrossFade(int32_t layer, int32_t stateID, float normalizedTime, float transitionDuration,
                   float transitionTime);
    void CrossFadeInFixedTime(int32_t layer, int32_t stateID, float fixedTime, float transitionDuration,
                              float transitionTime);
    bool ValidateGotoState(int32_t& layer, int32_t& stateID) const;
    static bool FindLayerOfState(const ControllerConstant& constant, int32_t stateID, int32_t& layer,
                                 int32_t& stateIndex);
    std::string ResolveHash(int32_t hash) const;
    // Unchecked accessors of the animator's target matching (null/false when unbound).
    StateMachineMemory* GetLayerStateMachineMemory(int32_t layer) const;
    bool IsLayerInTransition(int32_t layer) const;

    // Parameters.
    int32_t IsParameterControlledByCurve(uint32_t id) const;
    std::vector<AnimatorControllerParameter> GetParameters() const;
    void ReportParameterError(int32_t code, const std::string& name) const;
    void ReportParameterError(int32_t code, int32_t id) const;

    // Records (read by the animator, recorder and tests).
    const ControllerConstant* GetConstant() const { return m_Constant; }
    ControllerInput* GetControllerInput() const { return m_Input; }
    ControllerMemory* GetControllerMemory() const { return m_Memory; }
    ControllerWorkspace* GetControllerWorkspace() const { return m_Workspace; }
    AnimationLayerMixerPlayable* GetLayerMixer() const;
    AnimationMixerPlayable* GetMotionSetMixer(uint32_t stateMachine, uint32_t motionSet) const;
    int32_t GetLastFrameId() const { return m_LastFrameId; }
    uint32_t GetFlatMemorySize() const { return m_FlatMemorySize; }

private:
    struct MotionSetMixers
    {
        AnimationMixerPlayable** m_Mixers = nullptr;
        uint32_t m_Count = 0;
    };

    void Construct();
    void FreeMotionSetMixers();
    const LayerConstant* Layer(int32_t layer) const;
    const ValueConstant* FindParameter(uint32_t id, int32_t* position) const;
    // Setter checks 1-4 of a parameter; the value constant on success.
    int32_t CheckParameterWrite(uint32_t id, bool (*typeFits)(uint32_t), const ValueConstant** parameter) const;
    int32_t CheckParameterRead(uint32_t id, bool (*typeFits)(uint32_t), const ValueConstant** parameter) const;
    // The typed setters and getters: the check, then the parameter's slot in the memory's values.
    template <class T> int32_t WriteParameter(uint32_t id, bool (*typeFits)(uint32_t), T value);
    template <class T> int32_t ReadParameter(uint32_t id, bool (*typeFits)(uint32_t), T* value) const;
    void CopyCurveDrivenParameters(const ValueArray& animated);
    int32_t ContextID() const;

    RuntimeAnimatorController* m_Controller = nullptr;
    const ControllerConstant* m_Constant = nullptr;
    ControllerInput* m_Input = nullptr;
    ControllerMemory* m_Memory = nullptr;
    ControllerWorkspace* m_Workspace = nullptr;
    uint32_t m_FlatMemorySize = 0;
    dynamic_array<int32_t> m_Behaviours{kMemDynamicArray};
    StateMachineMessenger m_Messenger;
    MotionSetMixers* m_MotionSetMixers = nullptr;
    uint32_t m_MotionSetMixerCount = 0;
    int32_t m_LastFrameId = 2147483647;
    const AnimationSet* m_OwnerAnimationSet = nullptr;
    // Bumped by every rebuild: a behaviour message that rebinds the controller inside a step
    // ends that step.
    uint32_t m_Generation = 0;
};
