/*
 * Runs an animator controller as a node of the animation graph. Binding a controller creates
 * input, memory and workspace records from its constant and builds a subtree: one layer mixer on
 * port 0 with a motion mixer per layer. PrepareFrame steps the state machines, which read
 * parameters and goto requests from those records, then sets the layer weights; Evaluate copies
 * curve-driven parameters back for the next step. Parameter, layer and state calls work on the
 * same records, so they need a bound constant. The memory can also be flattened into a single
 * block for recording and restored from one for playback.
 */
#include "Runtime/Animation/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineEvaluation.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/CloneObject.h"
#include "Runtime/Objects/BaseClasses/DestroyObject.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{
// Parameter messages go out with this mode; the three GotoState texts carry no context.
constexpr int32_t kParameterLogMode = 512;
// Put on each clone made by InstantiateBehaviours; shared behaviours keep the flags they have.
constexpr int kBehaviourCloneHideFlags = 61;

// Bounds-checked access to a constant's array of record references. A bad index, a missing array
// and an empty slot all give null, so callers need a single test. With count 3, index 3 or an
// index of -1 cast to unsigned gives null.
template <class T> T* RecordOf(const OffsetPtr<OffsetPtr<T>>& array, uint32_t count, uint32_t index)
{
    if (index >= count || array.IsNull())
        return nullptr;
    const OffsetPtr<T>& slot = array.Get()[index];
    return slot.IsNull() ? nullptr : const_cast<T*>(slot.Get());
}

bool IsFloatType(uint32_t type)
{
    return type == kValueFloat;
}
bool IsIntType(uint32_t type)
{
    return type == kValueInt;
}
// Triggers are stored in the bool column, so SetBool and GetBool accept both types.
bool IsBoolType(uint32_t type)
{
    return type == kValueBool || type == kValueTrigger;
}
// Accepts any parameter type, for callers that want the other checks without a type mismatch.
bool AnyType(uint32_t)
{
    return true;
}

void LogWith(const char* text, int32_t instanceID)
{
    ZELVA_LOG_AT(text, kParameterLogMode, instanceID);
}

// A script behaviour and its managed class, or null for anything else.
MonoBehaviour* ScriptBehaviourOf(int32_t instanceID, MonoClass** klass)
{
    // Behaviours are held by instance ID and looked up again at each use, so one that was
    // destroyed meanwhile resolves to null here instead of leaving a dangling pointer.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(MonoBehaviour::GetClassIDStatic()))
        return nullptr;
    // The cast relies on the class test just above; the managed class is written even when it is
    // null, and then the behaviour counts as absent.
    auto* behaviour = static_cast<MonoBehaviour*>(object);
    *klass = behaviour->GetClass();
    return *klass != nullptr ? behaviour : nullptr;
}

// A shared behaviour is used directly by InstantiateBehaviours and spared by DestroyBehaviours;
// both must ask this same question, or the asset's own object would be destroyed. Without a script
// cache a behaviour counts as not shared.
bool IsShared(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = behaviour.GetScriptCache();
    return cache != nullptr && cache->isSharedBetweenAnimators;
}

// A parameter's slot among the values of its type; null past that type's count.
template <class T> T* ParameterSlot(ValueArray& values, uint32_t index)
{
    // The index counts within the column of one type, not within the whole parameter table: the
    // second float has slot 1 however many ints or bools are declared before it.
    if constexpr (std::is_same_v<T, float>)
        return index < values.m_FloatCount ? values.m_FloatValues.Get() + index : nullptr;
    else if constexpr (std::is_same_v<T, int32_t>)
        return index < values.m_IntCount ? values.m_IntValues.Get() + index : nullptr;
    else
        return index < values.m_BoolCount ? values.m_BoolValues.Get() + index : nullptr;
}

// One entry of a value array's column of one type (its count and its values) copied from
// another array's, when both indices are inside their columns.
template <typename T>
void CopyValueEntry(uint32_t ValueArray::*count, OffsetPtr<T> ValueArray::*column, ValueArray& to, uint32_t d,
                    const ValueArray& from, uint32_t a)
{
    if (d < to.*count && a < from.*count)
        (to.*column).Get()[d] = (from.*column).Get()[a];
}

} // namespace

// Both constructors do the same set-up, since the node can be made with or without a managed
// object.
AnimatorControllerPlayable::AnimatorControllerPlayable()
{
    AddKinds(kAnimationKind);
    Construct();
}

AnimatorControllerPlayable::AnimatorControllerPlayable(MonoObject* managed) : AnimationPlayable(managed)
{
    AddKinds(kAnimationKind);
    Construct();
}

// The messenger keeps a pointer to this node as its host from the start; its owner is bound later,
// in InstantiateBehaviours.
void AnimatorControllerPlayable::Construct()
{
    m_Messenger.SetHost(this);
}

// Drops the list of instance IDs only. Destroying the cloned behaviours is the job of
// DestroyBehaviours, which needs that list.
AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    m_Behaviours.clear();
    m_Behaviours.shrink_to_fit();
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourVectorDescription() const
{
    return m_Controller != nullptr ? &m_Controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

// Instance ID that log messages are attached to; 0 when no controller is bound.
int32_t AnimatorControllerPlayable::ContextID() const
{
    return m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
}

// A set given by the owner takes precedence. Otherwise the controller's own bindings supply it,
// which may build them on this call; the result is null when there is neither a controller nor a
// constant.
const AnimationSet* AnimatorControllerPlayable::GetAnimationSet() const
{
    if (m_OwnerAnimationSet != nullptr || m_Controller == nullptr)
        return m_OwnerAnimationSet;
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    return bindings != nullptr ? bindings->m_AnimationSet : nullptr;
}

// Controller

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    // Setting the same controller again keeps the running state. A changed constant inside that
    // controller is picked up by RebuildIfConstantChanged instead.
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    RebuildController();
}

// Changes the controller but keeps the input, memory and workspace records, so parameters and
// current states survive. The graph is rebuilt from the constant already bound; if the new
// controller returns another constant, RebuildIfConstantChanged later replaces the records too.
void AnimatorControllerPlayable::SwapController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    BuildControllerGraph();
}

// Replaces all runtime records and then the graph, so parameters, layer weights and states start
// afresh. With no controller, or one without a constant, the records stay null and the graph step
// only removes the old subtree.
void AnimatorControllerPlayable::RebuildController()
{
    DestroyControllerRuntime();
    // Lets UpdateController notice that a script callback rebuilt the records while it was still
    // looping over them.
    ++m_Generation;
    if (m_Controller != nullptr)
    {
        m_Constant = m_Controller->GetAsset();
        if (m_Constant != nullptr)
        {
            m_Input = CreateControllerInput(*m_Constant, m_Allocator);
            m_Memory = CreateControllerMemory(*m_Constant, m_Allocator);
            m_Workspace = CreateControllerWorkspace(*m_Constant, m_Allocator);
            // Zero marks memory made by CreateControllerMemory out of separate allocations; any
            // other value marks a single flat block. Freeing the memory depends on this
            // distinction.
            m_FlatMemorySize = 0;
            if (m_Input == nullptr || m_Memory == nullptr || m_Workspace == nullptr)
                DestroyControllerRuntime(); // nothing half-made stays bound
        }
    }
    BuildControllerGraph();
}

// Compares the constant's address with the one the records were made from. The records are laid
// out from that constant, so they can't be kept once the controller holds another tree.
void AnimatorControllerPlayable::RebuildIfConstantChanged()
{
    if (m_Controller != nullptr && m_Controller->GetAsset() != m_Constant)
        RebuildController();
}

// Frees the lookup tables only. The mixer nodes they point to belong to the graph and are
// destroyed with it in BuildControllerGraph.
void AnimatorControllerPlayable::FreeMotionSetMixers()
{
    if (m_MotionSetMixers != nullptr)
    {
        for (uint32_t s = 0; s < m_MotionSetMixerCount; ++s)
            m_Allocator.Free(m_MotionSetMixers[s].m_Mixers);
        m_Allocator.Free(m_MotionSetMixers);
    }
    // Cleared so that a second call does nothing: RebuildController, ReleaseHandle and DestroySelf
    // can each reach this for the same node.
    m_MotionSetMixers = nullptr;
    m_MotionSetMixerCount = 0;
}

// Frees the records but leaves the graph nodes standing, so a caller that goes on using the node
// must run BuildControllerGraph afterwards. It also works on a partly created set of records,
// which RebuildController relies on when one allocation fails.
void AnimatorControllerPlayable::DestroyControllerRuntime()
{
    PrefetchBlobs({m_Input, m_Memory, m_Workspace, m_MotionSetMixers});
    DestroyControllerInput(m_Input, m_Allocator);
    if (m_Memory != nullptr)
    {
        // A flat block from FlattenMemory or RestoreMemory is one allocation and is freed whole;
        // walking it with DestroyControllerMemory would free addresses inside the block.
        if (m_FlatMemorySize != 0)
            m_Allocator.Free(m_Memory);
        else
            DestroyControllerMemory(m_Memory, m_Allocator);
    }
    DestroyControllerWorkspace(m_Workspace, m_Allocator);
    m_Constant = nullptr;
    m_Input = nullptr;
    m_Memory = nullptr;
    m_Workspace = nullptr;
    m_FlatMemorySize = 0;
    FreeMotionSetMixers();
}

// Removes the old subtree and builds a new one: this node, a layer mixer on port 0, and under it
// one mixer per layer. It also refills the table that finds a mixer by state machine and motion
// set, which the state machines use to attach their motions.
void AnimatorControllerPlayable::BuildControllerGraph()
{
    PrefetchInputs();
    // Goes from the last port to the first, so that the ports still to be visited keep their
    // indices whatever a disconnect does to the ones behind them.
    for (int32_t i = GetInputCount() - 1; i >= 0; --i)
    {
        Playable* source = GetInputPort(i).playable;
        // The player marker is a sentinel in the port and not a real node, so it must be skipped
        // before anything dereferences it.
        if (source == nullptr || source == Playable::kPlayerMarker)
            continue;
        // The order matters: the link is cut and the graph ownership released while the node still
        // exists, and the memory of its subtree goes last.
        DisconnectAnimation(this, i);
        ReleaseGraph(source);
        if (auto* node = AnimationNodeAs<AnimationPlayable>(source))
            node->DestroySubtree(m_Allocator);
    }
    if (m_Controller == nullptr || m_Constant == nullptr)
        return;

    auto* layerMixer = CreateAnimationNode<AnimationLayerMixerPlayable>(m_Allocator);
    if (layerMixer == nullptr)
        return;
    // On the first build there is no port yet, so -1 is passed; later builds reuse port 0, which
    // is where GetLayerMixer looks.
    ConnectAnimation(layerMixer, this, 0, GetInputCount() == 0 ? -1 : 0);

    const uint32_t machines = m_Constant->m_StateMachineCount;
    // A table left from an earlier build is reused. DestroyControllerRuntime frees it along with
    // the constant, so a surviving table was sized for this same constant.
    if (m_MotionSetMixers == nullptr && machines != 0)
    {
        m_MotionSetMixers = static_cast<MotionSetMixers*>(
            m_Allocator.Allocate(sizeof(MotionSetMixers) * machines, alignof(MotionSetMixers)));
        // The entries must be reset to empty before the loop below, which frees each entry's old
        // mixer array first.
        if (m_MotionSetMixers != nullptr)
            for (uint32_t s = 0; s < machines; ++s)
                m_MotionSetMixers[s] = MotionSetMixers();
    }
    if (m_MotionSetMixers == nullptr)
    {
        // With no state machines, or when the table can't be allocated, the layer mixer stays
        // without inputs and the count of 0 makes each GetMotionSetMixer lookup return null.
        m_MotionSetMixerCount = 0;
        return;
    }
    m_MotionSetMixerCount = machines;
    for (uint32_t s = 0; s < machines; ++s)
    {
        const StateMachineConstant* machine = RecordOf(m_Constant->m_StateMachineArray, machines, s);
        const uint32_t sets = machine != nullptr ? machine->m_MotionSetCount : 0;
        MotionSetMixers& entry = m_MotionSetMixers[s];
        m_Allocator.Free(entry.m_Mixers);
        entry.m_Mixers = nullptr;
        // The count stays 0 until the array exists, so a failed allocation leaves an entry that
        // lookups treat as empty.
        entry.m_Count = 0;
        if (sets == 0)
            continue;
        entry.m_Mixers = static_cast<AnimationMixerPlayable**>(
            m_Allocator.Allocate(sizeof(AnimationMixerPlayable*) * sets, alignof(AnimationMixerPlayable*)));
        if (entry.m_Mixers == nullptr)
            continue;
        // Motion sets that no layer plays keep a null mixer, so users of the table must test each
        // entry.
        for (uint32_t m = 0; m < sets; ++m)
            entry.m_Mixers[m] = nullptr;
        entry.m_Count = sets;
    }
    for (uint32_t l = 0; l < m_Constant->m_LayerCount; ++l)
    {
        const LayerConstant* layer = RecordOf(m_Constant->m_LayerArray, m_Constant->m_LayerCount, l);
        auto* mixer = CreateAnimationNode<AnimationMixerPlayable>(m_Allocator);
        if (mixer == nullptr)
            continue;
        ConnectAnimation(mixer, layerMixer, 0, -1);
        // Gives the layer's mixer two empty ports. GetAnimatorClipInfo and RestoreMemory address
        // the states being blended as ports 0 and 1.
        mixer->SetInputConnection(nullptr, -1);
        mixer->SetInputConnection(nullptr, -1);
        mixer->m_TopologyChanged = false;
        // Layers that share a state machine differ in their motion set. For example, a base layer
        // with machine 0, set 0 and a synced layer with machine 0, set 1 fill entries 0 and 1 of
        // machine 0's array.
        if (layer != nullptr && layer->m_StateMachineIndex < m_MotionSetMixerCount)
        {
            MotionSetMixers& entry = m_MotionSetMixers[layer->m_StateMachineIndex];
            if (layer->m_StateMachineMotionSetIndex < entry.m_Count)
                entry.m_Mixers[layer->m_StateMachineMotionSetIndex] = mixer;
        }
    }
    layerMixer->m_TopologyChanged = false;
}

AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    return GetInputCount() > 0 ? AnimationNodeAs<AnimationLayerMixerPlayable>(GetAnimationInput(0)) : nullptr;
}

// The result is null for an index outside the table, for a motion set without a layer, and while
// no graph is built.
AnimationMixerPlayable* AnimatorControllerPlayable::GetMotionSetMixer(uint32_t stateMachine,
                                                                     uint32_t motionSet) const
{
    if (stateMachine >= m_MotionSetMixerCount || motionSet >= m_MotionSetMixers[stateMachine].m_Count)
        return nullptr;
    return m_MotionSetMixers[stateMachine].m_Mixers[motionSet];
}

// Steps the controller for one frame, before the graph is evaluated. Without a controller, a layer
// mixer or memory it does nothing.
void AnimatorControllerPlayable::PrepareFrame(FrameData* frameData, Playable*)
{
    if (m_Controller == nullptr || GetInputCount() < 1 || GetInputPort(0).playable == nullptr ||
        m_Memory == nullptr)
        return;
    RebuildIfConstantChanged();
    // Checked again because the rebuild may have left no memory. In playback the memory comes from
    // a recording, and stepping the state machines would overwrite it.
    if (m_Memory == nullptr || m_Memory->m_InPlayback)
        return;
    const float deltaTime = static_cast<float>(frameData->time - frameData->lastTime);
    // The first evaluation begins with the first frame in which time moves. For deltas 0, 0 and
    // 0.02 the value stays 0 for two frames and becomes 1 on the third; AdvanceFirstEvaluation
    // then takes it to 2.
    if (m_Memory->m_FirstEval == 0 && deltaTime != 0.0f)
        m_Memory->m_FirstEval = 1;
    UpdateController(deltaTime);
    m_LastFrameId = frameData->updateId;
}

// One step in three parts: each state machine is evaluated with the inputs of the layers that play
// it, consumed triggers are cleared, and the layer weights and blend modes are passed to the layer
// mixer. A callback that stops or rebinds the controller ends the step after the first part.
void AnimatorControllerPlayable::UpdateController(float deltaTime)
{
    if (m_Controller == nullptr || m_Controller->GetAsset() == nullptr || m_Constant == nullptr ||
        m_Memory == nullptr || m_Workspace == nullptr || m_Input == nullptr)
        return;
    const ControllerConstant& constant = *m_Constant;
    ValueArray* values = m_Memory->m_Values.IsNull() ? nullptr : m_Memory->m_Values.Get();
    const uint32_t bools = values != nullptr ? values->m_BoolCount : 0;
    // Marks from the previous step must go, or a trigger set since then would be cleared without
    // having been used. There is one byte per bool parameter.
    if (m_Workspace->m_TriggerResetMarks != nullptr)
        std::memset(m_Workspace->m_TriggerResetMarks, 0, bools);
    m_Workspace->m_IKOnFeet = false;

    // Taken before any script can run. The constant, the values and the layer weights held in
    // locals here all belong to the records of this generation.
    const uint32_t generation = m_Generation;
    const float* layerWeights = m_Memory->m_LayerWeights.IsNull() ? nullptr : m_Memory->m_LayerWeights.Get();
    for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
    {
        const StateMachineConstant* machine = RecordOf(constant.m_StateMachineArray, constant.m_StateMachineCount, s);
        StateMachineMemory* machineMemory =
            m_Memory->m_StateMachineMemory.IsNull() || s >= m_Memory->m_StateMachineCount ||
                    m_Memory->m_StateMachineMemory.Get()[s].IsNull()
                ? nullptr
                : m_Memory->m_StateMachineMemory.Get()[s].Get();
        if (machine == nullptr || machineMemory == nullptr || s >= m_Workspace->m_StateMachineCount)
            continue;
        // Finds the layer that drives this machine: the first one using motion set 0. Synced
        // layers play the same machine with other sets and only contribute timing weights.
        int32_t owningLayer = -1;
        for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
        {
            const LayerConstant* layer = RecordOf(constant.m_LayerArray, constant.m_LayerCount, l);
            if (layer == nullptr || layer->m_StateMachineIndex != s)
                continue;
            const uint32_t m = layer->m_StateMachineMotionSetIndex;
            if (m_Workspace->m_MotionSetTimingWeights != nullptr && m < machine->m_MotionSetCount)
            {
                // The base motion set counts fully towards state timing. A synced one counts by
                // its layer weight if it is marked to affect timing, and otherwise not at all: at
                // weight 0.3 it gives 0.3 or 0.
                float timing = 0.0f;
                if (m == 0)
                    timing = 1.0f;
                else if (layer->m_SyncedLayerAffectsTiming && layerWeights != nullptr && l < m_Memory->m_LayerCount)
                    timing = layerWeights[l];
                m_Workspace->m_MotionSetTimingWeights[m] = timing;
            }
            if (m == 0 && owningLayer < 0)
                owningLayer = static_cast<int32_t>(l);
        }

        StateMachineInput input;
        input.m_DeltaTime = deltaTime;
        input.m_ClipOverrides = m_Controller->GetClipOverridePairs();
        input.m_AnimationSet = GetAnimationSet();
        input.m_SpeedMultiplier = m_Input->m_SpeedMultiplier;
        input.m_Values = values;
        input.m_MotionSetTimingWeights = m_Workspace->m_MotionSetTimingWeights;
        // Goto requests are stored per layer, so the machine reads the slot of its owning layer,
        // the same slot that CrossFade writes. Without an owning layer there is no request to
        // follow.
        input.m_GotoStateRequest = owningLayer >= 0 && m_Input->m_GotoStateRequests != nullptr
                                       ? &m_Input->m_GotoStateRequests[owningLayer]
                                       : nullptr;
        input.m_FirstEval = static_cast<int32_t>(m_Memory->m_FirstEval);
        input.m_Messenger = &m_Messenger;
        input.m_LayerIndex = owningLayer >= 0 ? owningLayer : 0;
        input.m_Allocator = &m_Allocator;

        StateMachineWorkspace* machineWorkspace = m_Workspace->m_StateMachineWorkspaces[s];
        StateMachineOutput* output = m_Workspace->m_StateMachineOutputs[s];
        if (machineWorkspace == nullptr || output == nullptr)
            continue;
        machineWorkspace->m_Values = constant.m_Values.IsNull() ? nullptr : constant.m_Values.Get();
        machineWorkspace->m_TriggerResetMarks = m_Workspace->m_TriggerResetMarks;
        // Lets the evaluation reach the mixers of this machine's motion sets; null when the graph
        // build produced no table entry for it.
        output->m_MotionSetMixers = s < m_MotionSetMixerCount ? m_MotionSetMixers[s].m_Mixers : nullptr;

        EvaluateStateMachine(*machine, input, *output, *machineMemory, *machineWorkspace);
        // A behaviour that unbound or rebound the controller leaves records this step must not
        // touch again.
        if (IsEvaluationAborted(input) || generation != m_Generation || m_Workspace == nullptr)
            return;
        m_Workspace->m_IKOnFeet = m_Workspace->m_IKOnFeet || output->m_IKOnFeet;
    }

    // Triggers are cleared only after all machines have run, so a trigger that one machine
    // consumes can still fire transitions in the others during the same step.
    if (values != nullptr && m_Workspace->m_TriggerResetMarks != nullptr)
        for (uint32_t b = 0; b < bools; ++b)
            if (m_Workspace->m_TriggerResetMarks[b] == 1)
                values->m_BoolValues.Get()[b] = false;

    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant* layer = RecordOf(constant.m_LayerArray, constant.m_LayerCount, l);
        if (layer == nullptr)
            continue;
        // Layer 0 has full weight whatever is stored for it. Other layers multiply the stored
        // weight by the one their state machine computed for the motion set: 0.5 stored and 0.8
        // automatic give 0.4. If either is unavailable the layer gets 0.
        double weight = 1.0;
        if (l != 0)
        {
            const double stored = layerWeights != nullptr && l < m_Memory->m_LayerCount ? layerWeights[l] : 0.0;
            double autoWeight = 0.0;
            StateMachineMemory* machineMemory =
                layer->m_StateMachineIndex < m_Memory->m_StateMachineCount
                    ? m_Memory->m_StateMachineMemory.Get()[layer->m_StateMachineIndex].Get()
                    : nullptr;
            if (machineMemory != nullptr &&
                layer->m_StateMachineMotionSetIndex < machineMemory->m_MotionSetCount &&
                !machineMemory->m_MotionSetAutoWeightArray.IsNull())
                autoWeight = machineMemory->m_MotionSetAutoWeightArray.Get()[layer->m_StateMachineMotionSetIndex];
            weight = stored * autoWeight;
        }
        if (layerMixer == nullptr)
            continue;
        layerMixer->SetInputWeight(static_cast<int32_t>(l), static_cast<float>(weight));
        if (LayerRecord* record = layerMixer->GetLayer(static_cast<int32_t>(l)))
            record->m_Additive = layer->m_LayerBlendingMode == 1;
    }
}

// Moves the first-evaluation mark from 1 to 2 and leaves other values alone, so calling it before
// time has moved does not use up the first evaluation.
void AnimatorControllerPlayable::AdvanceFirstEvaluation()
{
    if (m_Controller != nullptr && m_Memory != nullptr && m_Memory->m_FirstEval == 1)
        m_Memory->m_FirstEval = 2;
}

void AnimatorControllerPlayable::Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                                          EvaluationOutput& output)
{
    // The inputs must be evaluated first, since the curve values copied below are read from their
    // result.
    AnimationPlayable::Evaluate(input, params, output);
    if (m_Controller != nullptr && output.m_Values != nullptr)
        CopyCurveDrivenParameters(*output.m_Values);
}

// Writes animated values into the parameters that the animation set maps to a curve, so that the
// next state machine step sees them. If parameter 2 is a float with index 1 and its map entry is
// 5, float 5 of the animated array goes to float 1 of the parameters.
void AnimatorControllerPlayable::CopyCurveDrivenParameters(const ValueArray& animated)
{
    const AnimationSet* set = GetAnimationSet();
    if (m_Memory == nullptr || m_Constant == nullptr || m_Constant->m_Values.IsNull() || set == nullptr ||
        set->m_ParameterMap == nullptr || m_Memory->m_Values.IsNull())
        return;
    const ValueArrayConstant& parameters = *m_Constant->m_Values.Get();
    ValueArray& values = *m_Memory->m_Values.Get();
    // The animated table's constant is not at hand here: an animated index names the entry of
    // the parameter's own type in the evaluated array.
    const uint32_t count = std::min(parameters.m_ValueArraySize, set->m_ParameterCount);
    for (uint32_t p = 0; p < count; ++p)
    {
        // A negative entry means that no curve drives this parameter, so the value set by the user
        // stays.
        const int32_t source = set->m_ParameterMap[p];
        if (source < 0)
            continue;
        const ValueConstant& parameter = parameters.m_ValueArray.Get()[p];
        const uint32_t d = parameter.m_Index;
        const uint32_t a = static_cast<uint32_t>(source);
        switch (parameter.m_Type)
        {
        case kValueFloat:
            CopyValueEntry(&ValueArray::m_FloatCount, &ValueArray::m_FloatValues, values, d, animated, a);
            break;
        case kValueInt:
            CopyValueEntry(&ValueArray::m_IntCount, &ValueArray::m_IntValues, values, d, animated, a);
            break;
        case kValueBool:
        case kValueTrigger:
            CopyValueEntry(&ValueArray::m_BoolCount, &ValueArray::m_BoolValues, values, d, animated, a);
            break;
        case kValuePosition:
            CopyValueEntry(&ValueArray::m_PositionCount, &ValueArray::m_PositionValues, values, d, animated,
                           a);
            break;
        case kValueQuaternion:
            CopyValueEntry(&ValueArray::m_QuaternionCount, &ValueArray::m_QuaternionValues, values, d,
                           animated, a);
            break;
        case kValueScale:
            CopyValueEntry(&ValueArray::m_ScaleCount, &ValueArray::m_ScaleValues, values, d, animated, a);
            break;
        default:
            break;
        }
    }
}

// Unbinds the controller while the node is still whole: the rebuild without a controller frees the
// records and destroys the subtree before the base class lets go of the handle.
void AnimatorControllerPlayable::ReleaseHandle()
{
    if (m_Prepared && m_Controller != nullptr)
    {
        m_Controller = nullptr;
        RebuildController();
    }
    AnimationPlayable::ReleaseHandle();
}

// The tables aren't graph nodes, so the base clean-up knows nothing of them; they have to be freed
// before it runs.
void AnimatorControllerPlayable::DestroySelf(BlobAllocator& allocator)
{
    FreeMotionSetMixers();
    AnimationPlayable::DestroySelf(allocator);
}

Object* AnimatorControllerPlayable::GetPlayedAsset()
{
    return m_Controller;
}

// Graph passes

void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Controller == nullptr || m_Memory == nullptr)
        return;
    // One entry is added per reference, so a clip listed twice in the controller appears twice.
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        clips.push_back(static_cast<AnimationClip*>(clip));
}

// Passes the binding on to each layer's mixer with that layer's own output buffer, then gives the
// layer mixer the body masks. The layer mixer is handled here directly, so its topology mark is
// cleared here as well.
void AnimatorControllerPlayable::BindingPass(const EvaluationInput& input, EvaluationOutput*)
{
    if (m_Controller == nullptr || GetInputCount() < 1)
        return;
    m_TopologyChanged = false;
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (layerMixer == nullptr)
        return;
    layerMixer->m_TopologyChanged = false;
    for (int32_t i = 0; i < layerMixer->GetInputCount(); ++i)
    {
        AnimationPlayable* source = layerMixer->GetAnimationInput(i);
        if (source == nullptr)
            continue;
        // Null when no output buffer was prepared for this layer.
        EvaluationOutput* layerOutput =
            static_cast<size_t>(i) < layerMixer->m_LayerOutputs.size() ? layerMixer->m_LayerOutputs[size_t(i)] : nullptr;
        source->BindingPass(input, layerOutput);
        const LayerConstant* layer =
            m_Constant != nullptr ? RecordOf(m_Constant->m_LayerArray, m_Constant->m_LayerCount, uint32_t(i)) : nullptr;
        // The mask is borrowed from the constant, not copied, so the pointer holds only while that
        // constant lives, and the pass must run again after a rebuild.
        if (LayerRecord* record = layerMixer->GetLayer(i); record != nullptr && layer != nullptr)
            record->m_HumanMask = &layer->m_BodyMask;
    }
}

// Adds this node before whatever the base call appends.
void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& list)
{
    list.push_back(this);
    AnimationPlayable::CollectControllerPlayables(list);
}

void AnimatorControllerPlayable::RegisterUsers(dynamic_array<UserList*>& users)
{
    // Subscribes the lists to the controller, so that they hear about changes the controller
    // reports to its users.
    if (m_Controller != nullptr)
        for (UserList* list : users)
            if (list != nullptr)
                m_Controller->GetUserList().AddUser(*list);
    AnimationPlayable::RegisterUsers(users);
}

void AnimatorControllerPlayable::Refresh()
{
    // The records must match the current constant before the base refresh goes over the node.
    RebuildIfConstantChanged();
    AnimationPlayable::Refresh();
}

// Behaviours

void AnimatorControllerPlayable::InstantiateBehaviours(Object* owner)
{
    if (m_Controller == nullptr || !m_Behaviours.empty() || m_Controller->GetAsset() == nullptr)
        return;
    // The messenger is given its owner before any clone exists, so it is ready when the behaviours
    // are.
    m_Messenger.Bind(owner, this);
    dynamic_array<PPtr<MonoBehaviour>>& references = m_Controller->GetStateMachineBehaviours();
    m_Behaviours.reserve(references.size());
    for (const PPtr<MonoBehaviour>& reference : references)
    {
        // References that don't resolve to a script behaviour with a class are left out, so the
        // list can be shorter than the controller's.
        MonoClass* klass = nullptr;
        MonoBehaviour* behaviour = ScriptBehaviourOf(reference.GetInstanceID(), &klass);
        if (behaviour == nullptr)
            continue;
        if (IsShared(*behaviour))
        {
            m_Behaviours.push_back(behaviour->GetInstanceID());
            continue;
        }
        Object* clone = CloneObjectWithSuffix(behaviour);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(kBehaviourCloneHideFlags);
        m_Behaviours.push_back(clone->GetInstanceID());
    }
    AnimationPlayable::InstantiateBehaviours(owner);
}

// Destroys the clones and forgets all IDs. Shared behaviours are the controller's own objects and
// stay alive; an ID whose object is already gone is skipped.
void AnimatorControllerPlayable::DestroyBehaviours()
{
    for (int32_t id : m_Behaviours)
    {
        MonoClass* klass = nullptr;
        MonoBehaviour* behaviour = ScriptBehaviourOf(id, &klass);
        if (behaviour != nullptr && !IsShared(*behaviour))
            Zelva::DestroyObjectHighLevelImpl(behaviour, false);
    }
    m_Behaviours.clear();
    m_Behaviours.shrink_to_fit();
}

// The first match in list order wins. A behaviour matches if its class is the requested one or
// derives from it.
Object* AnimatorControllerPlayable::GetBehaviour(MonoClass* scriptClass) const
{
    for (int32_t id : m_Behaviours)
    {
        MonoClass* klass = nullptr;
        MonoBehaviour* behaviour = ScriptBehaviourOf(id, &klass);
        if (behaviour != nullptr && (klass == scriptClass || scripting_class_is_subclass_of(klass, scriptClass)))
            return behaviour;
    }
    return nullptr;
}

// Returns instance IDs rather than pointers, in list order, using the same match as GetBehaviour.
dynamic_array<int32_t> AnimatorControllerPlayable::GetBehaviours(MonoClass* scriptClass) const
{
    dynamic_array<int32_t> found(kMemDynamicArray);
    for (int32_t id : m_Behaviours)
    {
        MonoClass* klass = nullptr;
        MonoBehaviour* behaviour = ScriptBehaviourOf(id, &klass);
        if (behaviour != nullptr && (klass == scriptClass || scripting_class_is_subclass_of(klass, scriptClass)))
            found.push_back(id);
    }
    return found;
}

// Recording

uint32_t* AnimatorControllerPlayable::FlattenMemory(BlobAllocator& allocator)
{
    if (m_Memory == nullptr)
        return nullptr;
    // Already flat: the same block is returned, with its current contents.
    if (m_FlatMemorySize != 0)
        return reinterpret_cast<uint32_t*>(m_Memory);
    BlobWrite::container block;
    WriteControllerMemoryBlob(*m_Memory, block);
    void* flat = allocator.Allocate(block.size(), 16);
    // On failure the original memory is untouched and still in use, because it is destroyed only
    // after the copy has been made.
    if (flat == nullptr)
        return nullptr;
    // The block is used at a new address right after a byte copy, so references inside it must not
    // depend on where it lies.
    std::memcpy(flat, block.data(), block.size());
    DestroyControllerMemory(m_Memory, m_Allocator);
    m_Memory = static_cast<ControllerMemory*>(flat);
    // A nonzero size is also the mark that the memory is flat, which decides how it is freed.
    m_FlatMemorySize = static_cast<uint32_t>(block.size());
    return static_cast<uint32_t*>(flat);
}

// Puts a recorded block in place of the live memory and switches the node to playback. An empty
// record changes nothing.
void AnimatorControllerPlayable::RestoreMemory(const void* recordedBlock, uint32_t recordedSize,
                                               BlobAllocator& allocator)
{
    if (recordedBlock == nullptr || recordedSize == 0)
        return;
    // The current block is reused only if it is flat and large enough. A 300-byte record fits into
    // a 400-byte block, while 500 bytes, or memory that isn't flat, needs a new allocation.
    if (m_Memory == nullptr || m_FlatMemorySize == 0 || recordedSize > m_FlatMemorySize)
    {
        if (m_Memory != nullptr)
        {
            if (m_FlatMemorySize != 0)
                allocator.Free(m_Memory);
            else
                DestroyControllerMemory(m_Memory, m_Allocator);
        }
        m_Memory = static_cast<ControllerMemory*>(allocator.Allocate(recordedSize, 16));
        // Without memory the node counts as not initialized: parameter calls return that code and
        // PrepareFrame does nothing.
        if (m_Memory == nullptr)
        {
            m_FlatMemorySize = 0;
            return;
        }
    }
    std::memcpy(static_cast<void*>(m_Memory), recordedBlock, recordedSize);
    m_FlatMemorySize = recordedSize;
    // Set after the copy, because the copy overwrites this field with the recorded value. It keeps
    // PrepareFrame from stepping the state machines over the restored data.
    m_Memory->m_InPlayback = true;
    // The motions attached to the mixers belong to the states from before the restore, so they are
    // removed. The layer mixers themselves stay in the graph and in the table.
    for (uint32_t s = 0; s < m_MotionSetMixerCount; ++s)
        for (uint32_t m = 0; m < m_MotionSetMixers[s].m_Count; ++m)
        {
            AnimationMixerPlayable* mixer = m_MotionSetMixers[s].m_Mixers[m];
            if (mixer == nullptr)
                continue;
            for (int32_t port = mixer->GetInputCount() >= 2 ? 1 : 0; port >= 0; --port)
            {
                // The port count is read again because the disconnect of the previous round may
                // have changed it.
                if (port >= mixer->GetInputCount())
                    continue;
                Playable* source = mixer->GetInputPort(port).playable;
                if (source == nullptr || source == Playable::kPlayerMarker)
                    continue;
                DisconnectAnimation(mixer, port);
                ReleaseGraph(source);
                if (auto* node = AnimationNodeAs<AnimationPlayable>(source))
                    node->DestroySubtree(m_Allocator);
            }
        }
}

// Parameters

const ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t id, int32_t* position) const
{
    if (m_Constant == nullptr || m_Constant->m_Values.IsNull())
        return nullptr;
    // The index found here is the position in the parameter table, which the curve map also uses.
    // It is handed out even when it is negative; without a table the caller's value is left as it
    // was.
    const int32_t index = FindParameterIndex(m_Constant->m_Values.Get(), id);
    if (position != nullptr)
        *position = index;
    return index < 0 ? nullptr : &m_Constant->m_Values.Get()->m_ValueArray.Get()[index];
}

// Returns the first obstacle found: no memory, then no such parameter, then a wrong type.
// Curve-driven parameters may be read, so they aren't reported here.
int32_t AnimatorControllerPlayable::CheckParameterRead(uint32_t id, bool (*typeFits)(uint32_t),
                                                       const ValueConstant** parameter) const
{
    if (m_Memory == nullptr || m_Memory->m_Values.IsNull())
        return kParameterNotInitialized;
    *parameter = FindParameter(id, nullptr);
    if (*parameter == nullptr)
        return kParameterMissing;
    return typeFits((*parameter)->m_Type) ? kParameterDone : kParameterTypeMismatch;
}

// Like the read check, but it also refuses parameters driven by a curve, since Evaluate would
// overwrite the value. That test comes before the type test, so a curve-driven parameter of the
// wrong type is reported as curve-driven.
int32_t AnimatorControllerPlayable::CheckParameterWrite(uint32_t id, bool (*typeFits)(uint32_t),
                                                        const ValueConstant** parameter) const
{
    if (m_Memory == nullptr || m_Memory->m_Values.IsNull())
        return kParameterNotInitialized;
    int32_t position = -1;
    *parameter = FindParameter(id, &position);
    if (*parameter == nullptr)
        return kParameterMissing;
    const AnimationSet* set = GetAnimationSet();
    if (set != nullptr && set->m_ParameterMap != nullptr && static_cast<uint32_t>(position) < set->m_ParameterCount &&
        set->m_ParameterMap[position] != -1)
        return kParameterCurveDriven;
    return typeFits((*parameter)->m_Type) ? kParameterDone : kParameterTypeMismatch;
}

template <class T>
int32_t AnimatorControllerPlayable::WriteParameter(uint32_t id, bool (*typeFits)(uint32_t), T value)
{
    const ValueConstant* parameter = nullptr;
    const int32_t result = CheckParameterWrite(id, typeFits, &parameter);
    // The slot is looked up only after the check has confirmed memory, parameter and type. An
    // index outside its column writes nothing, and the result is unchanged.
    if (result == kParameterDone)
        if (T* slot = ParameterSlot<T>(*m_Memory->m_Values.Get(), parameter->m_Index))
            *slot = value;
    return result;
}

template <class T>
int32_t AnimatorControllerPlayable::ReadParameter(uint32_t id, bool (*typeFits)(uint32_t), T* value) const
{
    const ValueConstant* parameter = nullptr;
    const int32_t result = CheckParameterRead(id, typeFits, &parameter);
    // A failed read hands back zero or false instead of leaving the caller's variable as it was.
    // The output pointer may be null when only the code matters.
    T found{};
    if (result == kParameterDone)
        if (const T* slot = ParameterSlot<T>(*m_Memory->m_Values.Get(), parameter->m_Index))
            found = *slot;
    if (value != nullptr)
        *value = found;
    return result;
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    return WriteParameter(id, IsFloatType, value);
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    return WriteParameter(id, IsIntType, value);
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    return WriteParameter(id, IsBoolType, value);
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float* value)
{
    return ReadParameter(id, IsFloatType, value);
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t* value)
{
    return ReadParameter(id, IsIntType, value);
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool* value)
{
    return ReadParameter(id, IsBoolType, value);
}

// Runs the write check without a type condition and returns its code: kParameterCurveDriven for a
// driven parameter, kParameterDone for a free one, or the code for missing memory or a missing
// parameter.
int32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    const ValueConstant* parameter = nullptr;
    return CheckParameterWrite(id, AnyType, &parameter);
}

// Lists the parameters in table order with the defaults from the constant, not the current values.
// The list is empty until the controller has memory.
std::vector<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    std::vector<AnimatorControllerParameter> parameters;
    if (m_Memory == nullptr || m_Constant == nullptr || m_Constant->m_Values.IsNull())
        return parameters;
    const ValueArrayConstant& table = *m_Constant->m_Values.Get();
    const ValueArray* defaults = m_Constant->m_DefaultValues.IsNull() ? nullptr : m_Constant->m_DefaultValues.Get();
    for (uint32_t p = 0; p < table.m_ValueArraySize; ++p)
    {
        const ValueConstant& entry = table.m_ValueArray.Get()[p];
        AnimatorControllerParameter parameter;
        parameter.m_Name = m_Controller != nullptr ? m_Controller->StringFromID(entry.m_ID) : std::string();
        parameter.m_Type = static_cast<int32_t>(entry.m_Type);
        if (defaults != nullptr)
        {
            // The index counts within the column of the entry's type, so each type is checked
            // against its own count. A trigger matches none of these branches and keeps the
            // initial default.
            if (entry.m_Type == kValueFloat && entry.m_Index < defaults->m_FloatCount)
                parameter.m_DefaultFloat = defaults->m_FloatValues.Get()[entry.m_Index];
            else if (entry.m_Type == kValueInt && entry.m_Index < defaults->m_IntCount)
                parameter.m_DefaultInt = defaults->m_IntValues.Get()[entry.m_Index];
            else if (entry.m_Type == kValueBool && entry.m_Index < defaults->m_BoolCount)
                parameter.m_DefaultBool = defaults->m_BoolValues.Get()[entry.m_Index];
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// The codes are tested as separate bits, so a combined code logs one message for each bit set and
// kParameterDone alone logs nothing. Long names are cut to fit the buffer.
void AnimatorControllerPlayable::ReportParameterError(int32_t code, const std::string& name) const
{
    char text[512];
    const int32_t context = ContextID();
    if ((code & kParameterTypeMismatch) != 0)
    {
        std::snprintf(text, sizeof(text), "Parameter type '%s' does not match.", name.c_str());
        LogWith(text, context);
    }
    if ((code & kParameterMissing) != 0)
    {
        std::snprintf(text, sizeof(text), "Parameter '%s' does not exist.", name.c_str());
        LogWith(text, context);
    }
    if ((code & kParameterNotInitialized) != 0)
        LogWith("Animator has not been initialized.", context);
    if ((code & kParameterCurveDriven) != 0)
    {
        std::snprintf(text, sizeof(text), "Parameter '%s' is controlled by a curve.", name.c_str());
        LogWith(text, context);
    }
}

// For callers that know only the hash: the ID takes the place of the name, as in "Parameter 'Hash
// 1234' does not exist."
void AnimatorControllerPlayable::ReportParameterError(int32_t code, int32_t id) const
{
    char name[32];
    std::snprintf(name, sizeof(name), "Hash %d", id);
    ReportParameterError(code, std::string(name));
}

// Layers

const LayerConstant* AnimatorControllerPlayable::Layer(int32_t layer) const
{
    if (m_Constant == nullptr || layer < 0)
        return nullptr;
    return RecordOf(m_Constant->m_LayerArray, m_Constant->m_LayerCount, static_cast<uint32_t>(layer));
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return m_Memory != nullptr && m_Constant != nullptr ? static_cast<int32_t>(m_Constant->m_LayerCount) : 0;
}

// Returns true only if memory and constant exist, so callers may use both without testing them
// again. An uninitialized controller gives a silent false; a bad index on an initialized one is
// logged.
bool AnimatorControllerPlayable::ValidateLayer(int32_t layer) const
{
    if (m_Memory == nullptr || m_Constant == nullptr)
        return false;
    if (layer >= 0 && static_cast<uint32_t>(layer) < m_Constant->m_LayerCount)
        return true;
    char text[64];
    std::snprintf(text, sizeof(text), "Invalid Layer Index '%d'", layer);
    LogWith(text, ContextID());
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerIndex(const std::string& name) const
{
    if (m_Memory == nullptr || m_Constant == nullptr)
        return -1;
    // Layers are identified by the hash of their name. Only the first 127 characters take part, so
    // a 200-character name is looked up by its first 127.
    const uint32_t hash = CRC32OfString(name.substr(0, 127).c_str());
    for (uint32_t l = 0; l < m_Constant->m_LayerCount; ++l)
        if (const LayerConstant* layer = RecordOf(m_Constant->m_LayerArray, m_Constant->m_LayerCount, l);
            layer != nullptr && layer->m_Binding == hash)
            return static_cast<int32_t>(l);
    return -1;
}

std::string AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    if (!ValidateLayer(layer) || Layer(layer) == nullptr || m_Controller == nullptr)
        return std::string();
    // The name comes from the controller's string table by hash, as the constant itself stores no
    // text.
    return m_Controller->StringFromID(Layer(layer)->m_Binding);
}

std::string AnimatorControllerPlayable::ResolveHash(int32_t hash) const
{
    return m_Controller != nullptr ? m_Controller->StringFromID(static_cast<uint32_t>(hash)) : std::string();
}

// If the layer is invalid or has no stored weight, layer 0 reports 1 and the others 0, in line
// with what UpdateController applies without stored weights.
float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    if (ValidateLayer(layer) && static_cast<uint32_t>(layer) < m_Memory->m_LayerCount)
        return m_Memory->m_LayerWeights.Get()[layer];
    return layer == 0 ? 1.0f : 0.0f;
}

// Stores the weight as given, without clamping. It reaches the layer mixer in the next
// UpdateController, which ignores the stored weight of layer 0.
void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (ValidateLayer(layer) && static_cast<uint32_t>(layer) < m_Memory->m_LayerCount)
        m_Memory->m_LayerWeights.Get()[layer] = weight;
}

// States

StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMachineMemory(int32_t layer) const
{
    // Synced layers have no memory of their own: a layer leads to its state machine, so layers on
    // the same machine get the same record.
    const LayerConstant* record = Layer(layer);
    if (m_Memory == nullptr || record == nullptr || record->m_StateMachineIndex >= m_Memory->m_StateMachineCount)
        return nullptr;
    const OffsetPtr<StateMachineMemory>& slot = m_Memory->m_StateMachineMemory.Get()[record->m_StateMachineIndex];
    return slot.IsNull() ? nullptr : const_cast<StateMachineMemory*>(slot.Get());
}

// Silent variant: a bad layer index gives false without a log message, unlike IsInTransition.
bool AnimatorControllerPlayable::IsLayerInTransition(int32_t layer) const
{
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    return ValidateLayer(layer) && IsLayerInTransition(layer);
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot which,
                                                      AnimatorStateInfo& info) const
{
    if (!ValidateLayer(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (memory == nullptr)
        return false;
    int32_t index = -1;
    if (which == kAnimatorCurrentState)
        index = memory->m_CurrentStateIndex;
    else if (which == kAnimatorNextState)
        index = memory->m_InTransition ? memory->m_NextStateIndex : -1;
    else if (which == kAnimatorExitState)
        index = memory->m_ExitStateIndex;
    return FillStateInfo(layer, index, info);
}

bool AnimatorControllerPlayable::FillStateInfo(int32_t layer, int32_t stateIndex, AnimatorStateInfo& info) const
{
    const LayerConstant* record = Layer(layer);
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (record == nullptr || memory == nullptr)
        return false;
    const StateMachineConstant* machine =
        RecordOf(m_Constant->m_StateMachineArray, m_Constant->m_StateMachineCount, record->m_StateMachineIndex);
    // The cast also catches -1, the mark for no state: it becomes 4294967295, which is past any
    // real count.
    if (machine == nullptr || static_cast<uint32_t>(stateIndex) >= machine->m_StateConstantCount)
        return false;
    const StateConstant* state =
        RecordOf(machine->m_StateConstantArray, machine->m_StateConstantCount, static_cast<uint32_t>(stateIndex));
    if (state == nullptr)
        return false;
    info.m_NameID = static_cast<int32_t>(state->m_NameID);
    info.m_PathID = static_cast<int32_t>(state->m_PathID);
    info.m_FullPathID = static_cast<int32_t>(state->m_FullPathID);
    if (stateIndex == memory->m_CurrentStateIndex)
    {
        info.m_NormalizedTime = memory->m_CurrentStatePreviousTime;
        info.m_Length = memory->m_CurrentStateDuration;
        info.m_SpeedMultiplier = memory->m_CurrentStateSpeedModifier;
    }
    else if (stateIndex == memory->m_NextStateIndex)
    {
        info.m_NormalizedTime = memory->m_NextStatePreviousTime;
        info.m_Length = memory->m_NextStateDuration;
        info.m_SpeedMultiplier = memory->m_NextStateSpeedModifier;
    }
    else
    {
        // Neither current nor next: the state is reported as fully played, with the length and
        // speed kept for the exit state.
        info.m_NormalizedTime = 1.0f;
        info.m_Length = memory->m_ExitStateDuration;
        info.m_SpeedMultiplier = memory->m_ExitStateSpeedModifier;
    }
    info.m_Speed = state->m_Speed;
    info.m_TagID = static_cast<int32_t>(state->m_TagID);
    info.m_Loop = state->m_Loop ? 1 : 0;
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    if (!ValidateLayer(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    // A non-null memory also means that the layer record exists, so it can be used below without
    // another test.
    if (memory == nullptr || !memory->m_InTransition)
        return false;
    const LayerConstant* record = Layer(layer);
    const StateMachineConstant* machine =
        RecordOf(m_Constant->m_StateMachineArray, m_Constant->m_StateMachineCount, record->m_StateMachineIndex);
    const TransitionConstant* transition =
        machine != nullptr && memory->m_TransitionIndex != -1 ? GetActiveTransitionConstant(*machine, *memory) : nullptr;
    // A transition without a constant reports zero hashes and counts as coming from any state,
    // while its progress is still taken from the memory.
    info.m_FullPathHash = transition != nullptr ? static_cast<int32_t>(transition->m_FullPathID) : 0;
    info.m_UserNameHash = transition != nullptr ? static_cast<int32_t>(transition->m_UserID) : 0;
    info.m_NameHash = transition != nullptr ? static_cast<int32_t>(transition->m_ID) : 0;
    info.m_NormalizedTime = memory->m_TransitionTime;
    info.m_AnyState = transition == nullptr || memory->m_TransitionSourceStateIndex == -1;
    info.m_TransitionType = transition != nullptr ? memory->m_TransitionType : 0;
    return true;
}

// Reads the clips from the mixers of the graph instead of the state memory, so the result reflects
// the last step. Returns false when the layer has no mixer or the wanted port is empty.
bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool current,
                                                     dynamic_array<AnimatorClipInfo>& clips) const
{
    if (!ValidateLayer(layer))
        return false;
    const LayerConstant* record = Layer(layer);
    AnimationMixerPlayable* mixer = GetMotionSetMixer(record->m_StateMachineIndex, record->m_StateMachineMotionSetIndex);
    if (mixer == nullptr || m_Workspace == nullptr || record->m_StateMachineIndex >= m_Workspace->m_StateMachineCount)
        return false;
    const StateMachineOutput* output = m_Workspace->m_StateMachineOutputs[record->m_StateMachineIndex];
    int32_t port = 1;
    // The current state normally plays on port 0; when this message bit is set it is read from
    // port 1, the port otherwise used for the next state.
    if (current)
        port = output != nullptr && (output->m_CurrentStateMessage & 2u) != 0 ? 1 : 0;
    if (port >= mixer->GetInputCount())
        return false;
    AnimationPlayable* stateMixer = mixer->GetAnimationInput(port);
    if (stateMixer == nullptr)
        return false;
    // The clip's weight in its state is scaled by the state's share of the blend, which is w0 for
    // port 0 and the remainder for port 1. At w0 of 0.75, a clip of weight 0.4 reports 0.3 on port
    // 0 or 0.1 on port 1.
    const float w0 = mixer->GetInputWeight(0);
    const float factor = port == 0 ? w0 : 1.0f - w0;
    clips.reserve(size_t(stateMixer->GetInputCount()));
    for (int32_t i = 0; i < stateMixer->GetInputCount(); ++i)
    {
        AnimationPlayable* source = stateMixer->GetAnimationInput(i);
        Object* played = source != nullptr ? source->GetPlayedAsset() : nullptr;
        const float weight = stateMixer->GetInputWeight(i);
        // Inputs without a clip and clips of zero weight are left out, so the list can be shorter
        // than the number of inputs.
        if (played == nullptr || !played->IsDerivedFrom(AnimationClip::GetClassIDStatic()) || weight == 0.0f)
            continue;
        clips.push_back(AnimatorClipInfo{played->GetInstanceID(), weight * factor});
    }
    return true;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, int32_t stateID) const
{
    if (!ValidateLayer(layer))
        return false;
    const LayerConstant* record = Layer(layer);
    const StateMachineConstant* machine =
        RecordOf(m_Constant->m_StateMachineArray, m_Constant->m_StateMachineCount, record->m_StateMachineIndex);
    if (machine == nullptr)
        return false;
    for (uint32_t s = 0; s < machine->m_StateConstantCount; ++s)
        if (const StateConstant* state = RecordOf(machine->m_StateConstantArray, machine->m_StateConstantCount, s))
        {
            const uint32_t id = static_cast<uint32_t>(stateID);
            // The ID may be the hash of the full path, the path or the plain name, so a caller can
            // use any of the three forms.
            if (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id)
                return true;
        }
    return false;
}

// Searches layers in order and takes the first state whose full path, path or name hash matches.
// If nothing matches, both outputs keep the values they had.
bool AnimatorControllerPlayable::FindLayerOfState(const ControllerConstant& constant, int32_t stateID,
                                                  int32_t& layer, int32_t& stateIndex)
{
    const uint32_t id = static_cast<uint32_t>(stateID);
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant* record = RecordOf(constant.m_LayerArray, constant.m_LayerCount, l);
        // Synced layers are passed over: they follow the machine of another layer and can't be
        // told to go to a state.
        if (record == nullptr || record->m_StateMachineMotionSetIndex != 0)
            continue;
        const StateMachineConstant* machine =
            RecordOf(constant.m_StateMachineArray, constant.m_StateMachineCount, record->m_StateMachineIndex);
        if (machine == nullptr)
            continue;
        for (uint32_t s = 0; s < machine->m_StateConstantCount; ++s)
            if (const StateConstant* state = RecordOf(machine->m_StateConstantArray, machine->m_StateConstantCount, s);
                state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            {
                layer = static_cast<int32_t>(l);
                stateIndex = static_cast<int32_t>(s);
                return true;
            }
    }
    return false;
}

// Resolves layer -1 to a real layer and checks that the layer can take a goto request. On success
// the index is valid, names an existing state machine and belongs to a layer with motion set 0.
bool AnimatorControllerPlayable::ValidateGotoState(int32_t& layer, int32_t& stateID) const
{
    if (m_Memory == nullptr || m_Constant == nullptr)
        return false;
    if (layer == -1)
    {
        // No layer and no state given means the base layer.
        if (stateID == 0)
            layer = 0;
        else
        {
            int32_t stateIndex = -1;
            // When the search fails the layer is still -1, so the layer check below rejects the
            // request.
            if (!FindLayerOfState(*m_Constant, stateID, layer, stateIndex))
                ZELVA_LOG_AT("Animator.GotoState: State could not be found", kParameterLogMode, 0);
        }
    }
    if (!ValidateLayer(layer))
        return false;
    const LayerConstant* record = Layer(layer);
    if (static_cast<int32_t>(record->m_StateMachineIndex) == -1)
        return false;
    if (record->m_StateMachineIndex >= m_Constant->m_StateMachineCount)
    {
        ZELVA_LOG_AT("Animator.GotoState: Cannot find statemachine", kParameterLogMode, 0);
        return false;
    }
    if (record->m_StateMachineMotionSetIndex != 0)
    {
        ZELVA_LOG_AT("Calling Animator.GotoState on Synchronize layer", kParameterLogMode, 0);
        return false;
    }
    return true;
}

// Only records a request; the transition starts when the next UpdateController evaluates the
// layer's machine. The start time is normalized, unlike in CrossFadeInFixedTime, where it is in
// seconds.
void AnimatorControllerPlayable::CrossFade(int32_t layer, int32_t stateID, float normalizedTime,
                                           float transitionDuration, float transitionTime)
{
    if (!ValidateGotoState(layer, stateID))
        return;
    // Without an explicit time, a request for the state that is already current is dropped so that
    // it doesn't restart. Given a time, even the current state is entered again at that point.
    if (normalizedTime == kGotoNoTime)
    {
        AnimatorStateInfo info;
        if (GetCurrentAnimatorStateInfo(layer, info) &&
            (stateID == info.m_FullPathID || stateID == info.m_PathID || stateID == info.m_NameID))
            return;
        normalizedTime = 0.0f;
    }
    StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (memory == nullptr || m_Input == nullptr || m_Input->m_GotoStateRequests == nullptr)
        return;
    // The mark in the memory and the request in the input belong together, so both are set only
    // once both records are known to exist. Each layer has one slot, so a later call before the
    // next step replaces the earlier one.
    memory->m_ActiveGotoState = true;
    GotoStateRequest& request = m_Input->m_GotoStateRequests[layer];
    request.m_StateID = stateID;
    request.m_NormalizedStartTime = normalizedTime;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
    request.m_StartTimeSeconds = 0.0f;
    request.m_FixedDuration = false;
}

void AnimatorControllerPlayable::CrossFadeInFixedTime(int32_t layer, int32_t stateID, float fixedTime,
                                                      float transitionDuration, float transitionTime)
{
    if (!ValidateGotoState(layer, stateID))
        return;
    // A missing time just means starting at 0 seconds. There is no early return for the current
    // state here, so requesting it again starts it over.
    if (fixedTime == kGotoNoTime)
        fixedTime = 0.0f;
    StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (memory == nullptr || m_Input == nullptr || m_Input->m_GotoStateRequests == nullptr)
        return;
    memory->m_ActiveGotoState = true;
    GotoStateRequest& request = m_Input->m_GotoStateRequests[layer];
    request.m_StateID = stateID;
    // The start is given in seconds, so the normalized field is zeroed and the fixed-duration mark
    // tells the two kinds of request apart. All fields are written because the slot may still hold
    // an earlier request.
    request.m_NormalizedStartTime = 0.0f;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
    request.m_StartTimeSeconds = fixedTime;
    request.m_FixedDuration = true;
}
