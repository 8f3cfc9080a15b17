// The audio kit's decoders on outside data (sound files in resources and downloads): the
// first byte picks how the data is described (found by content, said to be WAV, said to be
// Ogg Vorbis, or raw PCM whose shape the next three bytes give); a sound that opens is
// measured, locked whole and mixed for a few blocks.

#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>

using namespace AudioKit;

namespace
{
System* KitSystem()
{
    static System* system = []
    {
        System* made = nullptr;
        System_Create(&made);
        made->setOutput(kOutputNoSound);
        made->setDSPBufferSize(64, 2);
        made->init(4, 0, nullptr);
        return made;
    }();
    return system;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    System* system = KitSystem();
    CreateSoundExInfo info = {};
    uint32_t mode = kModeOpenMemory;
    const uint8_t selector = data[0] % 4;
    if (selector == 1)
        info.suggestedsoundtype = kSoundTypeWAV;
    else if (selector == 2)
        info.suggestedsoundtype = kSoundTypeOggVorbis;
    else if (selector == 3)
    {
        mode |= kModeOpenRaw;
        info.numchannels = data[1] % 10;
        info.format = data[2] % 7;
        info.defaultfrequency = data[3] * 400;
    }
    const uint8_t* body = data + 4;
    info.length = static_cast<unsigned int>(size - 4);
    if (info.length == 0)
        return 0;
    Sound* sound = nullptr;
    if (system->createSound(reinterpret_cast<const char*>(body), mode, &info, &sound) != kResultOK ||
        sound == nullptr)
        return 0;
    unsigned int bytes = 0, frames = 0;
    sound->getLength(&bytes, kTimeUnitPCMBytes);
    sound->getLength(&frames, kTimeUnitPCM);
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0, secondLength = 0;
    if (bytes > 0 && sound->lock(0, bytes, &first, &second, &firstLength, &secondLength) == kResultOK)
    {
        volatile uint8_t sum = 0;
        for (unsigned int i = 0; i < firstLength; ++i)
            sum = sum + static_cast<const uint8_t*>(first)[i];
        sound->unlock(first, second, firstLength, secondLength);
    }
    Channel* channel = nullptr;
    if (system->playSound(sound, false, &channel) == kResultOK)
    {
        channel->setFrequency(float(data[1]) * 1000.0f);
        for (int i = 0; i < 3; ++i)
            system->update();
    }
    sound->release();
    return 0;
}
