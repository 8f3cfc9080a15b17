// Reads arbitrary bytes as a serialized animator controller (name, stored size, constant tree,
// name table, clip and behaviour lists) through the streamed reader in both byte orders and
// through the tolerant reader with the current layout, natively and byte-swapped. Whatever the
// data says, the controller is loaded (the tree check decides whether its constant is kept),
// a kept tree has its states and parameters looked up, the name table is asked for a name,
// and the controller writes itself again (the sanitizer watches every access).
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorController.h"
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
    Object::InitializeAllClasses();
    ignoredlog::Install();
}

AnimatorController* NewController()
{
    Prepare();
    return ProduceFuzzedObject<AnimatorController>();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const TypeTree& tree = CurrentLayoutTree(&NewController);
    AnimatorController* controller = NewController();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(*controller, mode, data + 1, size - 1, tree, mode == 3);
    controller->AwakeFromLoad(kDidLoadFromDisk);
    if (const ControllerConstant* constant = controller->GetAsset())
    {
        for (uint32_t i = 0; i < constant->m_StateMachineCount; ++i)
            FindStateIndex(BlobRecordAt(constant->m_StateMachineArray, i), 0x12345678u);
        FindParameterIndex(constant->m_Values.Get(), 1u);
    }
    volatile size_t sink = controller->StringFromID(0).size();
    (void)sink;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *controller, 0);
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
    return 0;
}
