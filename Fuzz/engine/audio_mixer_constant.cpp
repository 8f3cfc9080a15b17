// Reads an audio mixer from arbitrary bytes, as a scene's data file would hand it over: the
// first byte picks the native (even) or byte-swapping (odd) streamed reader, the rest is the
// object. A constant the mixer keeps must pass its check; it is then built into a graph over a
// silent kit system, evaluated, blended, searched by path, mixed for a block and destroyed.
// Nothing may read outside the data or the constant's arrays, and nothing may hang.
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerRuntime.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
AudioMixer* NewFuzzedMixer()
{
    static bool ready = []
    {
        Object::StaticInitialize();
        CreateLogOnceSet();
        AudioMixer::RegisterClass();
        AudioMixerGroup::RegisterClass();
        AudioMixerSnapshot::RegisterClass();
        Object::InitializeAllClasses();
        if (Object::RTTI* record = Object::ClassIDToRTTI(AudioMixer::GetClassIDStatic());
            record != nullptr && record->factory == nullptr)
            record->factory = &AudioMixer::PRODUCE;
        ignoredlog::Install();
        return true;
    }();
    (void)ready;
    return static_cast<AudioMixer*>(
        Object::Produce(AudioMixer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

AudioKit::System* SilentSystem()
{
    static AudioKit::System* system = []
    {
        AudioKit::System* made = nullptr;
        AudioKit::System_Create(&made);
        made->setOutput(AudioKit::kOutputNoSound);
        made->setDSPBufferSize(256, 4);
        made->init(32, 0, nullptr);
        return made;
    }();
    return system;
}

template <bool kSwap> void Read(AudioMixer& mixer, const uint8_t* body, size_t size)
{
    MemoryCacheReader cacher(body, size);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).StartReading(cacher, 0, size);
    mixer.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    AudioMixer* mixer = NewFuzzedMixer();
    if ((bytes[0] & 1) == 0)
        Read<false>(*mixer, bytes + 1, size - 1);
    else
        Read<true>(*mixer, bytes + 1, size - 1);
    if (const AudioMixerConstant* constant = mixer->GetConstant())
    {
        if (!CheckAudioMixerConstant(*constant).empty())
            std::abort(); // a kept constant must be sound
        AudioKit::System* system = SilentSystem();
        AudioMixerRuntime* runtime =
            AudioMixerRuntimeOps::Create(*constant, system, int(bytes[0] >> 1) - 8, (bytes[0] & 2) != 0);
        if (runtime != nullptr)
        {
            const int indices[3] = {0, int(constant->snapshotCount) - 1, int(bytes[0] >> 4)};
            const float weights[3] = {1.0f, -1.0f, 2.0f};
            AudioMixerRuntimeOps::SetWeightedTarget(*constant, *runtime, indices, weights, 3, 0.5f);
            AudioMixerRuntimeOps::Update(*constant, *runtime, 0.25f, system, 1.0f);
            AudioMixerRuntimeOps::SetTargetSnapshot(*runtime, int(constant->snapshotCount) - 1, 0.0f);
            AudioMixerRuntimeOps::SetExposedOverride(*runtime, 0, -6.0f);
            AudioMixerRuntimeOps::Update(*constant, *runtime, 0.25f, system, 1.0f);
            AudioMixerRuntimeOps::FindMatchingGroupGUIDs(*constant, "/");
            AudioMixerRuntimeOps::AttachToOutput(*runtime, nullptr);
            system->update();
            AudioMixerRuntimeOps::Destroy(runtime, system);
        }
    }
    Object::DestroySingleObject(mixer);
    return 0;
}
