#pragma once
// Set-up of the legacy animation tests: the Animation class with its class hooks (update
// lists, clip-changed callback, network provider, stored renamings), a scene root with an
// Animation component, and legacy clips whose curves move the local position x, hold a
// rotation or key the x position linearly. Clips and hierarchies are destroyed by the test.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/LegacyAnimationModule.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"

#include <string>
#include <vector>

namespace legacytest
{
inline void EnsureLegacyAnimationClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    animtest::EnsureAnimationClasses();
    RegisterAnimationComponentClass();
    Object::InitializeAllClasses();
    classtest::FillFactories<Animation>();
    InitializeAnimationComponentClass();
}

inline Animation* AddAnimation(Zelva::GameObject* go)
{
    EnsureLegacyAnimationClasses();
    auto* animation = static_cast<Animation*>(
        Object::AllocateAndAssignInstanceID(Animation::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    go->AddComponentInternal(animation);
    return animation;
}

// Linear keys of the local position x (y and z 0) at the given path.
inline AnimationClip* PositionClip(const char* name, std::vector<std::pair<float, float>> keys,
                                   const char* path = "", int wrapMode = 0)
{
    AnimationClip* clip = animtest::NewClip(true, name);
    clip->SetWrapMode(wrapMode);
    Vector3Curve curve;
    curve.path = path;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        KeyframeTpl<Vector3f> key(keys[i].first, Vector3f(keys[i].second, 0.0f, 0.0f));
        const size_t next = i + 1 < keys.size() ? i + 1 : i;
        const size_t before = i > 0 ? i - 1 : i;
        const float slope = next != before ? (keys[next].second - keys[before].second) /
                                                 (keys[next].first - keys[before].first)
                                           : 0.0f;
        key.inSlope = key.outSlope = Vector3f(slope, 0.0f, 0.0f);
        curve.curve.AddKey(key);
    }
    clip->GetPositionCurves().push_back(curve);
    clip->ClipWasModified();
    return clip;
}

// A constant local position x over [0, 1].
inline AnimationClip* ConstantClip(const char* name, float x, const char* path = "")
{
    return PositionClip(name, {{0.0f, x}, {1.0f, x}}, path);
}

// A constant local rotation over [0, 1].
inline AnimationClip* RotationClip(const char* name, const Quaternionf& q)
{
    AnimationClip* clip = animtest::NewClip(true, name);
    QuaternionCurve curve;
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, q));
    clip->GetRotationCurves().push_back(curve);
    clip->ClipWasModified();
    return clip;
}

inline float LocalX(Zelva::GameObject* go)
{
    return go->QueryComponentTransform()->GetLocalPosition().x;
}

// An active scene root with an Animation holding the clips (the first is the default clip).
struct AnimatedRoot
{
    Zelva::GameObject* root = nullptr;
    Animation* animation = nullptr;
    std::vector<AnimationClip*> clips;

    explicit AnimatedRoot(std::vector<AnimationClip*> withClips) : clips(std::move(withClips))
    {
        EnsureLegacyAnimationClasses();
        root = gotest::NewSceneObject("Root");
        root->Activate();
        animation = AddAnimation(root);
        Animation::Clips references;
        for (AnimationClip* clip : clips)
            references.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(references);
        if (!clips.empty())
            animation->SetClip(clips[0]);
    }
    ~AnimatedRoot()
    {
        gotest::DestroyTree(root);
        for (AnimationClip* clip : clips)
            animtest::DestroyClip(clip);
    }
    AnimatedRoot(const AnimatedRoot&) = delete;
    AnimatedRoot& operator=(const AnimatedRoot&) = delete;

    AnimationState& State(const char* name) { return *animation->GetState(name); }
    float X() const { return LocalX(root); }
};
} // namespace legacytest
