#pragma once
// Set-up shared by the animation tests: the game-object classes of the object tests, the
// clip classes with their real factories and their class hooks, the curve-binding registry,
// new clips, keyed curves, and a clip's stored form through the streamed writer and the
// streamed and tolerant readers (the latter over a type tree a test may edit).

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/CachedWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstring>
#include <vector>

namespace animtest
{
inline void EnsureAnimationClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    gotest::EnsureGameObjectClasses();
    classtest::RegisterAbsent<Motion, AnimationClip>();
    classtest::FillFactories<AnimationClip>();
    Object::InitializeAllClasses();
    AnimationClip::InitializeClass();
    InitializeAnimationModuleInterface();
}

// A new clip (legacy unless asked otherwise); the test destroys it.
inline AnimationClip* NewClip(bool legacy = true, const char* name = "clip")
{
    EnsureAnimationClasses();
    auto* clip = static_cast<AnimationClip*>(
        Object::AllocateAndAssignInstanceID(AnimationClip::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    clip->SetName(name);
    clip->SetLegacy(legacy);
    return clip;
}

inline void DestroyClip(AnimationClip* clip)
{
    clip->MainThreadCleanup();
    Object::DestroySingleObject(clip);
}

inline AnimationCurve FloatCurveOf(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& [time, value] : keys)
        curve.AddKey(KeyframeFloat(time, value));
    return curve;
}

inline std::vector<uint8_t> WriteStreamed(Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(object, bytes, flags);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// True when the reader stayed inside the data.
inline bool ReadStreamed(Object& object, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
{
    const bool inside = !streamtest::ReadStreamed(object, bytes, flags).outOfBounds;
    return inside;
}

inline void BuildTree(Object& object, TypeTree& tree)
{
    BuildTypeTreeForObject(object, tree, 0);
}

inline bool ReadTolerant(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    const bool inside = !streamtest::ReadSafeBinary(object, tree.Root(), bytes).outOfBounds;
    return inside;
}

inline TypeTreeIterator Child(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

// The stored version of a node of the tree.
inline void SetVersion(TypeTree& tree, TypeTreeIterator node, int version)
{
    tree.GetNodes()[node.GetNodeIndex()].m_Version = int16_t(version);
}
} // namespace animtest
