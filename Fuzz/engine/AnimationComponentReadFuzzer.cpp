// Reads arbitrary bytes as a serialized legacy Animation component (its default clip, clip
// list, wrap mode, flags and culling type) through the streamed reader in both byte orders and
// through the tolerant reader with the current layout, natively and byte-swapped. Whatever the
// data says, the culling type reads as 0 or 1 for the stored culling types 0 to 3, the states
// are built from the clip references (none of which resolves), the component updates and
// samples, and it writes itself again (the sanitizer watches every access).
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/LegacyAnimationModule.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void Prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Object::StaticInitialize();
    CreateLogOnceSet();
    RegisterAnimationClasses();
    Motion::RegisterClass();
    AnimationClip::RegisterClass();
    RegisterAnimationComponentClass();
    Object::InitializeAllClasses();
    AnimationClip::InitializeClass();
    InitializeAnimationComponentClass();
    ignoredlog::Install();
}

Animation* NewAnimation()
{
    Prepare();
    return ProduceFuzzedObject<Animation>();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const TypeTree& tree = CurrentLayoutTree(&NewAnimation);
    Animation* animation = NewAnimation();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(*animation, mode, data + 1, size - 1, tree, mode == 3);
    if (animation->GetCullingType() == 2 || animation->GetCullingType() == 3)
        abort();
    // The stored game object reference names nothing here; the states build without it.
    animation->SetGameObjectInternal(nullptr);
    if (animation->GetStateCount() != 0)
        abort(); // no clip reference resolves
    animation->PlayDefaultAnimation(Animation::kStopAll);
    animation->UpdateAnimation(0.5);
    animation->Sample();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *animation, 0);
    Object::DestroySingleObject(animation);
    return 0;
}
