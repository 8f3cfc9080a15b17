// Internal calls of the animation playables scripts make (ZelvaEngine.Experimental.Director):
// AnimationPlayable, AnimationMixerPlayable and AnimationClipPlayable. Each managed playable
// owns one native node in its "m_Ptr"; a call on a null playable or one whose node is gone
// raises the null-reference exception "GetRef". Main thread only.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <new>

namespace
{
// A node of class T for the managed object, under the director's label; null (and no failure)
// when there is no memory.
template <class T> T* NewScriptNode(MonoObject* self)
{
    void* memory = malloc_internal(sizeof(T), 16, kMemDirector, kAllocateOptionReturnNullIfOutOfMemory,
                                   __FILE__, __LINE__);
    return memory != nullptr ? new (memory) T(self) : nullptr;
}

template <class T> T* NodeOf(MonoObject* self)
{
    return self != nullptr ? static_cast<T*>(static_cast<Playable*>(GetNativePointerOfManaged(self)))
                           : nullptr;
}

template <class T> T& SelfNode(MonoObject* self)
{
    T* node = NodeOf<T>(self);
    if (node == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *node;
}

template <class T> T* InstantiateNode(MonoObject* self)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    T* node = NewScriptNode<T>(self);
    SetNativePointerOfManaged(self, static_cast<Playable*>(node));
    return node;
}

void AnimationMixerPlayable_InstantiateEnginePlayable(MonoObject* self)
{
    InstantiateNode<AnimationMixerPlayable>(self);
}

void AnimationPlayable_InstantiateEnginePlayable(MonoObject* self)
{
    InstantiateNode<AnimationPlayable>(self);
}

void AnimationClipPlayable_InstantiateEnginePlayable(MonoObject* self, MonoObject* clip)
{
    InstantiateNode<AnimationClipPlayable>(self);
    AnimationClip* native = ScriptingObjectOf<AnimationClip>(clip);
    SelfNode<AnimationClipPlayable>(self).m_Clip = native;
}

MonoObject* AnimationClipPlayable_get_clip(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfNode<AnimationClipPlayable>(self).m_Clip);
}

float AnimationClipPlayable_get_speed(MonoObject* self)
{
    return SelfNode<AnimationClipPlayable>(self).m_Speed;
}

void AnimationClipPlayable_set_speed(MonoObject* self, float speed)
{
    SelfNode<AnimationClipPlayable>(self).m_Speed = speed;
}

#define MIXER_PLAYABLE(name) "ZelvaEngine.Experimental.Director.AnimationMixerPlayable::" name
#define CLIP_PLAYABLE(name) "ZelvaEngine.Experimental.Director.AnimationClipPlayable::" name
#define ANIMATION_PLAYABLE(name) "ZelvaEngine.Experimental.Director.AnimationPlayable::" name
#define DIRECTOR_ANIMATION_BINDINGS(X)                                                                       \
    X(MIXER_PLAYABLE("InstantiateEnginePlayable"), AnimationMixerPlayable_InstantiateEnginePlayable)         \
    X(CLIP_PLAYABLE("InstantiateEnginePlayable"), AnimationClipPlayable_InstantiateEnginePlayable)           \
    X(CLIP_PLAYABLE("get_clip"), AnimationClipPlayable_get_clip)                                             \
    X(CLIP_PLAYABLE("get_speed"), AnimationClipPlayable_get_speed)                                           \
    X(CLIP_PLAYABLE("set_speed"), AnimationClipPlayable_set_speed)                                           \
    X(ANIMATION_PLAYABLE("InstantiateEnginePlayable"), AnimationPlayable_InstantiateEnginePlayable)

ZELVA_DEFINE_BINDING_TABLE(kDirectorAnimationBindings, DIRECTOR_ANIMATION_BINDINGS)
} // namespace

const BindingTable& GetDirectorAnimationBindingTable()
{
    return kDirectorAnimationBindings;
}
