// Reads arbitrary bytes as a serialized animator override controller (name, base controller
// reference, override pairs) through the streamed reader in both byte orders and through the
// tolerant reader with the current layout, natively and byte-swapped. Whatever the data says,
// the controller is loaded, asked for its base, its three clip lists, its constant, name table
// and clip binding set, and writes itself again (the sanitizer watches every access). The
// stored base may name the controller itself: a loop of bases must end.
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstddef>
#include <cstdint>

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
    AnimatorController::RegisterClass();
    AnimatorOverrideController::RegisterClass();
    Object::InitializeAllClasses();
    ignoredlog::Install();
}

AnimatorOverrideController* NewOverrideController()
{
    Prepare();
    return ProduceFuzzedObject<AnimatorOverrideController>();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const TypeTree& tree = CurrentLayoutTree(&NewOverrideController);
    AnimatorOverrideController* controller = NewOverrideController();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(*controller, mode, data + 1, size - 1, tree, mode == 3);
    controller->AwakeFromLoad(kDidLoadFromDisk);
    volatile size_t sink = controller->GetAnimationClips().size() + controller->GetOverrideClips().size() +
                           controller->GetOriginalClips().size() + controller->StringFromID(0).size();
    (void)sink;
    AnimatorOverrideController::FindBaseController(controller);
    controller->GetAsset();
    controller->GetAnimationSetBindings();
    for (const AnimationClipOverride& pair : controller->GetClipPairs())
        controller->GetClip(pair.m_OriginalClip, true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *controller, 0);
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
    return 0;
}
