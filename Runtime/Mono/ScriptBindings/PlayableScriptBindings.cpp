// Internal calls of ZelvaEngine.Experimental.Director.Playable and DirectorPlayer over the
// native playable graph. A managed playable holds its native playable in "m_Ptr" (null after
// release); bindings on a null or released playable raise the null-reference exception
// "GetRef" unless said otherwise.

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/Director/Playable.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"

#include <cstdint>
#include <vector>

namespace
{
Playable* NativePlayable(MonoObject* wrapper)
{
    return static_cast<Playable*>(GetNativePointerOfManaged(wrapper));
}

Playable& SelfPlayable(MonoObject* self)
{
    Playable* playable = NativePlayable(self);
    if (playable == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *playable;
}

MonoObject* ManagedOf(Playable* playable)
{
    return Playable::ManagedObjectOf(playable);
}

MonoClass* PlayableClass()
{
    const CommonScriptingClasses* common = GetScriptApiCommonClasses();
    return common != nullptr ? common->playable : nullptr;
}

MonoArray* PlayableArray(const std::vector<Playable*>& playables)
{
    MonoArray* array =
        scripting_array_new(PlayableClass(), sizeof(MonoObject*), static_cast<uint32_t>(playables.size()));
    for (size_t i = 0; array != nullptr && i < playables.size(); ++i)
        scripting_array_set_object(array, static_cast<uint32_t>(i), ManagedOf(playables[i]));
    return array;
}

std::vector<Playable*> OutputPlayables(const Playable& playable)
{
    std::vector<Playable*> outputs;
    for (int32_t i = 0; i < playable.GetOutputCount(); ++i)
        outputs.push_back(playable.GetOutputPort(i).target);
    return outputs;
}

std::vector<Playable*> InputPlayables(const Playable& playable)
{
    std::vector<Playable*> inputs;
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        inputs.push_back(playable.GetInputPort(i).playable);
    return inputs;
}

// Empties the managed list and adds every element in order through its own methods.
void FillList(MonoObject* list, const std::vector<Playable*>& playables)
{
    MonoClass* klass = scripting_object_get_class(list);
    const ScriptingMethodMono clear = scripting_class_get_method_from_name(klass, "Clear", 0);
    const ScriptingMethodMono add = scripting_class_get_method_from_name(klass, "Add", 1);
    if (clear.IsEmpty() || add.IsEmpty())
        Scripting::RaiseArgumentException("The results list must be a list of playables");
    MonoObject* exception = nullptr;
    scripting_method_invoke(clear.method, list, nullptr, &exception);
    for (size_t i = 0; exception == nullptr && i < playables.size(); ++i)
    {
        void* arguments[] = {ManagedOf(playables[i])};
        scripting_method_invoke(add.method, list, arguments, &exception);
    }
}

// Identifies the native playable while it lives: the low 32 bits of its address.
int32_t Playable_GetUniqueIDInternal(MonoObject* self)
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(&SelfPlayable(self)));
}
// The field is cleared first; a null or released playable does nothing.
void Playable_ReleaseEnginePlayable(MonoObject* self)
{
    Playable* playable = NativePlayable(self);
    if (self == nullptr || playable == nullptr)
        return;
    SetNativePointerOfManaged(self, nullptr);
    Playable::Release(playable);
}
void Playable_InstantiateEnginePlayable(MonoObject* self)
{
    Playable* playable = new (kMemDirector, false, alignof(Playable), __FILE__, __LINE__) Playable(self);
    SetNativePointerOfManaged(self, playable);
}
int32_t Playable_GenerateUniqueId()
{
    return GetDirectorManager().GenerateUniqueId();
}
ManagedBool Playable_SetInputWeightInternal(MonoObject* self, int32_t index, float weight)
{
    SelfPlayable(self).SetInputWeight(index, weight);
    return 1;
}
float Playable_GetInputWeightInternal(MonoObject* self, int32_t index)
{
    return SelfPlayable(self).GetInputWeight(index);
}
double Playable_get_time(MonoObject* self)
{
    return SelfPlayable(self).GetTime();
}
void Playable_set_time(MonoObject* self, double time)
{
    SelfPlayable(self).SetTime(time);
}
int32_t Playable_get_state(MonoObject* self)
{
    return SelfPlayable(self).GetPlayState();
}
void Playable_set_state(MonoObject* self, int32_t state)
{
    SelfPlayable(self).SetPlayState(state);
}
ManagedBool Playable_ConnectInternal(MonoObject* source, MonoObject* target, int32_t sourceOutputPort,
                                     int32_t targetInputPort)
{
    return Playable::Connect(NativePlayable(source), NativePlayable(target), sourceOutputPort,
                             targetInputPort)
               ? 1
               : 0;
}
void Playable_DisconnectInternal(MonoObject* self, int32_t index)
{
    Playable::Disconnect(NativePlayable(self), index);
}
MonoObject* Playable_GetInput(MonoObject* self, int32_t index)
{
    const Playable& playable = SelfPlayable(self);
    if (index < 0 || index >= playable.GetInputCount())
        return nullptr;
    return ManagedOf(playable.GetInputPort(index).playable);
}
MonoArray* Playable_GetInputs(MonoObject* self)
{
    return PlayableArray(InputPlayables(SelfPlayable(self)));
}
int32_t Playable_get_inputCount(MonoObject* self)
{
    return SelfPlayable(self).GetInputCount();
}
int32_t Playable_get_outputCount(MonoObject* self)
{
    return SelfPlayable(self).GetOutputCount();
}
void Playable_ClearInputs(MonoObject* self)
{
    SelfPlayable(self).ClearInputs();
}
MonoObject* Playable_GetOutput(MonoObject* self, int32_t index)
{
    const Playable& playable = SelfPlayable(self);
    if (index < 0 || index >= playable.GetOutputCount())
        return nullptr;
    return ManagedOf(playable.GetOutputPort(index).target);
}
MonoArray* Playable_GetOutputs(MonoObject* self)
{
    return PlayableArray(OutputPlayables(SelfPlayable(self)));
}
// The list is tested before self.
void Playable_GetInputsInternal(MonoObject* self, MonoObject* list)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    FillList(list, InputPlayables(SelfPlayable(self)));
}
void Playable_GetOutputsInternal(MonoObject* self, MonoObject* list)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    FillList(list, OutputPlayables(SelfPlayable(self)));
}

void DirectorPlayer_PlayInternal(MonoObject* self, MonoObject* playable, MonoObject* customData)
{
    ScriptingSelf<DirectorPlayer>(self).Play(NativePlayable(playable), customData);
}
void DirectorPlayer_Stop(MonoObject* self)
{
    ScriptingSelf<DirectorPlayer>(self).Stop();
}
void DirectorPlayer_SetTime(MonoObject* self, double time)
{
    ScriptingSelf<DirectorPlayer>(self).SetTime(time);
}
double DirectorPlayer_GetTime(MonoObject* self)
{
    return ScriptingSelf<DirectorPlayer>(self).GetTime();
}
void DirectorPlayer_SetTimeUpdateMode(MonoObject* self, int32_t mode)
{
    ScriptingSelf<DirectorPlayer>(self).SetTimeUpdateMode(mode);
}
int32_t DirectorPlayer_GetTimeUpdateMode(MonoObject* self)
{
    return ScriptingSelf<DirectorPlayer>(self).GetTimeUpdateMode();
}

#define PLAYABLE(name) "ZelvaEngine.Experimental.Director.Playable::" name
#define PLAYABLE_BINDINGS(X)                                                                                 \
    X(PLAYABLE("GetUniqueIDInternal"), Playable_GetUniqueIDInternal)                                         \
    X(PLAYABLE("ReleaseEnginePlayable"), Playable_ReleaseEnginePlayable)                                     \
    X(PLAYABLE("InstantiateEnginePlayable"), Playable_InstantiateEnginePlayable)                             \
    X(PLAYABLE("GenerateUniqueId"), Playable_GenerateUniqueId)                                               \
    X(PLAYABLE("SetInputWeightInternal"), Playable_SetInputWeightInternal)                                   \
    X(PLAYABLE("GetInputWeightInternal"), Playable_GetInputWeightInternal)                                   \
    X(PLAYABLE("get_time"), Playable_get_time)                                                               \
    X(PLAYABLE("set_time"), Playable_set_time)                                                               \
    X(PLAYABLE("get_state"), Playable_get_state)                                                             \
    X(PLAYABLE("set_state"), Playable_set_state)                                                             \
    X(PLAYABLE("ConnectInternal"), Playable_ConnectInternal)                                                 \
    X(PLAYABLE("DisconnectInternal"), Playable_DisconnectInternal)                                           \
    X(PLAYABLE("GetInput"), Playable_GetInput)                                                               \
    X(PLAYABLE("GetInputs"), Playable_GetInputs)                                                             \
    X(PLAYABLE("get_inputCount"), Playable_get_inputCount)                                                   \
    X(PLAYABLE("get_outputCount"), Playable_get_outputCount)                                                 \
    X(PLAYABLE("ClearInputs"), Playable_ClearInputs)                                                         \
    X(PLAYABLE("GetOutput"), Playable_GetOutput)                                                             \
    X(PLAYABLE("GetOutputs"), Playable_GetOutputs)                                                           \
    X(PLAYABLE("GetInputsInternal"), Playable_GetInputsInternal)                                             \
    X(PLAYABLE("GetOutputsInternal"), Playable_GetOutputsInternal)

#define DIRECTOR_PLAYER(name) "ZelvaEngine.Experimental.Director.DirectorPlayer::" name
#define DIRECTOR_PLAYER_BINDINGS(X)                                                                          \
    X(DIRECTOR_PLAYER("PlayInternal"), DirectorPlayer_PlayInternal)                                          \
    X(DIRECTOR_PLAYER("Stop"), DirectorPlayer_Stop)                                                          \
    X(DIRECTOR_PLAYER("SetTime"), DirectorPlayer_SetTime)                                                    \
    X(DIRECTOR_PLAYER("GetTime"), DirectorPlayer_GetTime)                                                    \
    X(DIRECTOR_PLAYER("SetTimeUpdateMode"), DirectorPlayer_SetTimeUpdateMode)                                \
    X(DIRECTOR_PLAYER("GetTimeUpdateMode"), DirectorPlayer_GetTimeUpdateMode)

ZELVA_DEFINE_BINDING_TABLE(kPlayableBindings, PLAYABLE_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kDirectorPlayerBindings, DIRECTOR_PLAYER_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetPlayableBindingTable, kPlayableBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetDirectorPlayerBindingTable, kDirectorPlayerBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddPlayableBindingTables,
                                 {kCoreTableDirectorPlayer, 0, &GetDirectorPlayerBindingTable},
                                 {kCoreTablePlayable, 0, &GetPlayableBindingTable})
