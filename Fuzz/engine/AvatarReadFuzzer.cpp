// Reads arbitrary bytes as a serialized avatar (name, stored size, avatar constant, path table)
// through the streamed reader in both byte orders and through the tolerant reader with the
// current layout, natively and byte-swapped. A kept constant passed its check, so its
// queries, its consistency repair and the writing of the avatar run over whatever it holds
// (the sanitizer watches every access).
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Avatar.h"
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
    if (Object::ClassIDToRTTI(Avatar::GetClassIDStatic()) == nullptr)
        Avatar::RegisterClass();
    Object::InitializeAllClasses();
    InitializeAnimationModuleInterface();
    ignoredlog::Install();
}

Avatar* NewAvatar()
{
    Prepare();
    return static_cast<Avatar*>(
        Object::Produce(Avatar::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

const TypeTree& CurrentTree()
{
    static TypeTree tree;
    static bool built = false;
    if (!built)
    {
        built = true;
        Avatar* avatar = NewAvatar();
        BuildTypeTreeForObject(*avatar, tree, 0);
        Object::DestroySingleObject(avatar);
    }
    return tree;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const TypeTree& tree = CurrentTree();
    Avatar* avatar = NewAvatar();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(*avatar, mode, data + 1, size - 1, tree, mode == 3);
    avatar->CheckConsistency();
    volatile float sink = 0.0f;
    for (int bone = -1; bone <= 54; ++bone)
    {
        sink = sink + avatar->GetAxisLength(bone) + avatar->GetPreRotation(bone).w +
               avatar->GetLimitSign(bone).x + avatar->GetZYRoll(bone, float4(0.1f, 0.2f, 0.3f, 0)).w +
               avatar->GetZYPostQ(bone, float4(0, 0, 0, 1), float4(0, 0, 0, 1)).w;
        sink = sink + float(avatar->HasCollider(bone));
    }
    for (int muscle = -1; muscle <= 92; muscle += 7)
        avatar->SetMuscleMinMax(muscle, -10.0f, 10.0f);
    for (int which = -1; which <= 7; ++which)
        avatar->SetParameter(which, 0.5f);
    sink = sink + avatar->GetHumanScale() + avatar->GetLeftFootBottomHeight() +
           avatar->GetRightFootBottomHeight();
    (void)sink;
    volatile size_t name = avatar->StringFromID(0).size();
    (void)name;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *avatar, 0);
    avatar->MainThreadCleanup();
    Object::DestroySingleObject(avatar);
    return 0;
}
