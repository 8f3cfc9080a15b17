#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Channels: a channel's block resampled from its sound (or read from the unit it plays), and the
// channel's calls.

namespace AudioKit
{
unsigned int ToFrames(const SoundData& data, unsigned int value, uint32_t unit)
{
    switch (unit)
    {
    case kTimeUnitMS:
        return data.frequency > 0 ? static_cast<unsigned int>(uint64_t(value) * data.frequency / 1000u) : 0;
    case kTimeUnitPCMBytes:
    {
        const unsigned int frameBytes = static_cast<unsigned int>(data.channels * FormatBytes(data.format));
        return frameBytes > 0 ? value / frameBytes : 0;
    }
    default:
        return value;
    }
}

unsigned int FromFrames(const SoundData& data, uint64_t frames, uint32_t unit)
{
    switch (unit)
    {
    case kTimeUnitMS:
        return data.frequency > 0 ? static_cast<unsigned int>(frames * 1000u / uint64_t(data.frequency)) : 0;
    case kTimeUnitPCMBytes:
        return static_cast<unsigned int>(frames * uint64_t(data.channels * FormatBytes(data.format)));
    default:
        return static_cast<unsigned int>(frames);
    }
}

bool ValidTimeUnit(uint32_t unit)
{
    return unit == kTimeUnitMS || unit == kTimeUnitPCM || unit == kTimeUnitPCMBytes;
}

namespace
{
// Gains of a channel's left and right outputs: volume x roll-off, then the pan law.
void ChannelGains(const Channel::Impl& c, float& left, float& right)
{
    float gain = c.mute ? 0.0f : c.volume * (1.0f + c.panLevel * (c.rolloff - 1.0f));
    const float p = std::clamp((1.0f - c.panLevel) * c.pan + c.panLevel * c.pan3D, -1.0f, 1.0f);
    left = gain * std::min(1.0f, 1.0f - p);
    right = gain * std::min(1.0f, 1.0f + p);
}

// Whether the channel's group or any group above it is paused, and the product of their pitches.
bool GroupState(ChannelGroup* group, float& pitch)
{
    pitch = 1.0f;
    bool paused = false;
    for (ChannelGroup* g = group; g != nullptr; g = g->m_Impl->parent)
    {
        pitch *= g->m_Impl->pitch;
        paused = paused || g->m_Impl->paused;
    }
    return paused;
}

// What a channel's block resamples: the output frames [first, last), the step through the
// sound a frame, the gains and the loop.
struct ResampledBlock
{
    double step = 0.0;
    unsigned int first = 0, last = 0;
    int outChannels = 0;
    float left = 0.0f, right = 0.0f;
    bool streamed = false, endless = false, loopMode = false;
    size_t loopStart = 0, loopEnd = 0;
    unsigned int stopped = 0; // the frame the sound ended at (last when it plays on)
};
// How a sound's channels reach the output's: all summed into one, one spread to left and
// right, or each to the left or right by its parity.
enum ResampleLayout : int
{
    kMonoOut,
    kMonoToMany,
    kManyToMany,
    kStereoToMany // kManyToMany for a sound of two channels, the count known when compiled
};

// One frame of the channel's sound, interpolated between the samples at index and next,
// mixed into the output frame by the layout: added, or (Assign, for a layout that reaches
// each of the frame's samples once) written as x + 0, which is 0 + x bit for bit.
template <int Format, int Layout, bool Assign>
inline void MixFrame(const uint8_t* bytes, int sourceChannels, size_t index, size_t next, float fraction,
                     float left, float right, float* frame)
{
    const auto mix = [](float& target, float x)
    {
        if constexpr (Assign)
            target = x + 0.0f;
        else
            target += x;
    };
    const int count = Layout == kMonoToMany ? 1 : Layout == kStereoToMany ? 2 : sourceChannels;
    for (int s = 0; s < count; ++s)
    {
        const float a = ReadSampleOf<Format>(bytes, index * count + s);
        const float value =
            fraction == 0.0f ? a : a + (ReadSampleOf<Format>(bytes, next * count + s) - a) * fraction;
        if constexpr (Layout == kMonoOut)
            mix(frame[0], value * (left + right) * 0.5f / float(count));
        else if constexpr (Layout == kMonoToMany)
        {
            mix(frame[0], value * left);
            mix(frame[1], value * right);
        }
        else
            mix(frame[s % 2], value * (s % 2 == 0 ? left : right));
    }
}

// Mixes the channel's sound, linearly interpolated at its position, into out over the block's
// frames, for one sample format and layout; false once the sound has ended (the channel must
// end). The position moves in double precision frame by frame and the loop's end is checked
// after each frame, exactly as a frame-by-frame mix does, so the samples are those of one;
// only runs of frames that cannot come near the loop's end or the sound's last frame skip
// the checks. The position and the loop count are kept in locals while mixing (the output's
// stores could otherwise alias them).
template <int Format, int Layout, bool Assign>
bool Resample(Channel::Impl& c, Sound::Impl& sound, float* out, ResampledBlock& b)
{
    const SoundData& data = sound.data;
    const int sourceChannels = data.channels;
    const int outChannels = b.outChannels;
    const float left = b.left, right = b.right;
    const double step = b.step;
    const size_t frames = data.frames;
    double position = c.position;
    int loopCount = c.loopCount;
    const auto keep = [&]
    {
        c.position = position;
        c.loopCount = loopCount;
    };
    for (unsigned int i = b.first; i < b.last;)
    {
        // A loop count that reaches 0 plays the last pass to the end of the sound.
        const bool looping = b.loopMode && loopCount != 0;
        if (!b.endless && !b.streamed && step > 0.01)
        {
            // Frames that start and end below the bound take their next sample at index + 1
            // and meet no end. Two steps (0.02 frames at least) are kept in hand for the
            // rounding of a block's additions (2,048 of them lose less than 0.002 frames even
            // 2^32 frames into a sound).
            const double bound = double(looping ? b.loopEnd : frames - 1);
            const double room = (bound - position) / step;
            if (room >= 3.0)
            {
                const unsigned int run = unsigned(std::min(room - 2.0, double(b.last - i)));
                const uint8_t* bytes = data.bytes;
                for (const unsigned int end = i + run; i < end; ++i)
                {
                    // Through a signed integer, which is one instruction each way: the
                    // position here is at least 0 and below the sound's length.
                    const int64_t whole = static_cast<int64_t>(position);
                    const size_t index = size_t(whole);
                    const float fraction = static_cast<float>(position - double(whole));
                    MixFrame<Format, Layout, Assign>(bytes, sourceChannels, index, index + 1, fraction, left,
                                                     right, out + size_t(i) * outChannels);
                    position += step;
                }
                if (i == b.last)
                    break;
            }
        }
        size_t index = static_cast<size_t>(position);
        const float fraction = static_cast<float>(position - double(index));
        size_t next = index + 1;
        if (b.endless)
        {
            next = next % frames;
            index = index % frames;
        }
        else if (looping && index == b.loopEnd)
            next = b.loopStart;
        else if (next >= frames)
            next = index;
        MixFrame<Format, Layout, Assign>(data.bytes, sourceChannels, index, next, fraction, left, right,
                                         out + size_t(i) * outChannels);
        position += step;
        ++i;
        if (b.endless)
            continue;
        if (looping && position >= double(b.loopEnd) + 1.0)
        {
            position = std::max(double(b.loopStart), position - double(b.loopEnd - b.loopStart + 1));
            if (loopCount > 0)
                --loopCount;
            if (b.streamed)
            {
                // The stream reads the next pass from the loop's start.
                keep();
                SeekStream(sound, size_t(position));
                FillStream(sound, size_t(position + step * double(b.last - (i - 1))) + 2);
            }
        }
        else if (position >= double(frames))
        {
            keep();
            b.stopped = i;
            return false;
        }
    }
    keep();
    b.stopped = b.last;
    return true;
}

template <int Layout, bool Assign>
bool ResampleIn(int format, Channel::Impl& c, Sound::Impl& sound, float* out, ResampledBlock& b)
{
    switch (format)
    {
    case kFormatPCM8:
        return Resample<kFormatPCM8, Layout, Assign>(c, sound, out, b);
    case kFormatPCM16:
        return Resample<kFormatPCM16, Layout, Assign>(c, sound, out, b);
    case kFormatPCM24:
        return Resample<kFormatPCM24, Layout, Assign>(c, sound, out, b);
    case kFormatPCM32:
        return Resample<kFormatPCM32, Layout, Assign>(c, sound, out, b);
    case kFormatPCMFloat:
        return Resample<kFormatPCMFloat, Layout, Assign>(c, sound, out, b);
    default:
        return Resample<kFormatNone, Layout, Assign>(c, sound, out, b);
    }
}
} // namespace

// Whether each output sample of the channel's block takes one value of the channel's (mono
// to mono, mono or stereo to stereo): its frames can then be written, or added one value a
// sample to a sum, with nothing cleared.
bool ReachesEachSampleOnce(int sourceChannels, int outChannels)
{
    return outChannels == 2 ? sourceChannels <= 2 : outChannels == 1 && sourceChannels == 1;
}

// Mixes the channel's block into out. Without `add`, out's samples are undefined on entry and
// the whole block is written, with silence where the channel does not play. With `add` (only
// for a sound, not a unit, whose layout reaches each sample once), out holds a sum the
// channel's frames are added to, and the frames it does not play are left as they are. False,
// with out untouched, when the channel plays nothing in the block.
bool RenderChannel(Channel::Impl& c, float* out, unsigned int frames, int outChannels, bool add)
{
    System::Impl& system = *c.system;
    float groupPitch = 1.0f;
    if (!c.inUse || c.paused || GroupState(c.group, groupPitch))
        return false;
    const uint64_t blockStart = system.dspClock;
    // The DSP-clock end (0: none) is the first output frame the channel no longer plays; it
    // holds in the block it falls in, even one that also holds the start, and an end at or
    // before the start plays nothing at all.
    unsigned int last = frames;
    bool endsInBlock = false;
    if (c.endClock != 0)
    {
        if (c.endClock <= blockStart || c.endClock <= c.startClock)
        {
            system.EndChannel(c);
            return false;
        }
        if (c.endClock - blockStart <= frames)
        {
            last = static_cast<unsigned int>(c.endClock - blockStart);
            endsInBlock = true;
        }
    }
    // An end clock inside this block ends the channel once its frames are mixed, whichever
    // way the mixing below returns (ending twice does nothing).
    struct EndAtClock
    {
        System::Impl& system;
        Channel::Impl& channel;
        bool due;
        ~EndAtClock()
        {
            if (due)
                system.EndChannel(channel);
        }
    } endAtClock{system, c, endsInBlock};
    // A unit played as a voice has no time line to keep while it is virtual.
    if (c.virtualVoice && c.source != nullptr)
        return false;
    float left, right;
    ChannelGains(c, left, right);
    unsigned int first = 0;
    if (c.startClock > blockStart)
    {
        if (c.startClock - blockStart >= frames)
            return false;
        first = static_cast<unsigned int>(c.startClock - blockStart);
    }
    const size_t count = size_t(frames) * outChannels;
    if (c.source != nullptr)
    {
        std::fill(out, out + count, 0.0f);
        const float* in = ReadDSP(c.source, frames);
        for (unsigned int i = first; i < last; ++i)
            for (int ch = 0; ch < outChannels; ++ch)
            {
                const float g = outChannels == 1 ? (left + right) * 0.5f
                                : ch == 0        ? left
                                : ch == 1        ? right
                                                 : 0.0f;
                out[i * outChannels + ch] += in[i * outChannels + ch] * g;
            }
        return true;
    }
    const SoundData& data = c.sound->m_Impl->data;
    if (data.frames == 0 || data.channels <= 0)
    {
        system.EndChannel(c);
        return false;
    }
    const double step = double(c.frequency) * groupPitch * c.doppler / double(system.sampleRate);
    const int sourceChannels = data.channels;
    // A stream is read ahead for this block; an endless one is played from its ring and never
    // ends.
    Sound::Impl& sound = *c.sound->m_Impl;
    const bool streamed = sound.streamRead != nullptr;
    const bool endless = streamed && !sound.streamSeekable;
    if (streamed)
        FillStream(sound, size_t(c.position + step * double(last - first)) + 2);
    ResampledBlock block;
    block.step = step;
    block.first = first;
    block.last = last;
    block.outChannels = outChannels;
    block.left = left;
    block.right = right;
    block.streamed = streamed;
    block.endless = endless;
    block.loopMode = (c.mode & (kModeLoopNormal | kModeLoopBidi)) != 0;
    block.loopStart = std::min<size_t>(c.loopStart, data.frames - 1);
    block.loopEnd = std::clamp<size_t>(c.loopEnd, block.loopStart, data.frames - 1);
    // The sample format and the channel layout are chosen once for the block. Where each
    // output sample gets one value of the channel's (mono to mono, mono or stereo to
    // stereo), the frames it plays are written rather than cleared and added to, and only
    // the frames around them are cleared.
    const bool writes = ReachesEachSampleOnce(sourceChannels, outChannels);
    bool playing;
    if (c.virtualVoice)
    {
        // A voice beyond the real-voice count is not heard but keeps its time line: it moves
        // through its sound, loops, reads its stream and ends exactly as a heard one would,
        // mixed as silence into a buffer of its own.
        block.outChannels = 1;
        block.left = block.right = 0.0f;
        system.virtualScratch.resize(frames);
        if (!ResampleIn<kMonoOut, true>(kFormatNone, c, sound, system.virtualScratch.data(), block))
            system.EndChannel(c);
        return false;
    }
    if (add && writes)
        playing = outChannels == 1      ? ResampleIn<kMonoOut, false>(data.format, c, sound, out, block)
                  : sourceChannels == 1 ? ResampleIn<kMonoToMany, false>(data.format, c, sound, out, block)
                  : sourceChannels == 2 ? ResampleIn<kStereoToMany, false>(data.format, c, sound, out, block)
                                        : ResampleIn<kManyToMany, false>(data.format, c, sound, out, block);
    else if (writes)
    {
        std::fill(out, out + size_t(first) * outChannels, 0.0f);
        playing = outChannels == 1      ? ResampleIn<kMonoOut, true>(data.format, c, sound, out, block)
                  : sourceChannels == 1 ? ResampleIn<kMonoToMany, true>(data.format, c, sound, out, block)
                  : sourceChannels == 2 ? ResampleIn<kStereoToMany, true>(data.format, c, sound, out, block)
                                        : ResampleIn<kManyToMany, true>(data.format, c, sound, out, block);
        std::fill(out + size_t(block.stopped) * outChannels, out + count, 0.0f);
    }
    else
    {
        std::fill(out, out + count, 0.0f);
        playing = outChannels == 1      ? ResampleIn<kMonoOut, false>(data.format, c, sound, out, block)
                  : sourceChannels == 1 ? ResampleIn<kMonoToMany, false>(data.format, c, sound, out, block)
                  : sourceChannels == 2 ? ResampleIn<kStereoToMany, false>(data.format, c, sound, out, block)
                                        : ResampleIn<kManyToMany, false>(data.format, c, sound, out, block);
    }
    if (!playing)
        system.EndChannel(c);
    return true;
}

// ---- Channel ----

namespace
{
std::atomic<bool> s_CallLogEnabled{false};
std::mutex s_CallLogMutex;
std::vector<std::string> s_CallLog;
void WriteCallLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteCallLog(const char* format, ...)
{
    char line[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    std::lock_guard<std::mutex> lock(s_CallLogMutex);
    s_CallLog.emplace_back(line);
}
// The log is off but in tests: the setters, called for every playing channel every frame, test
// the switch before any formatting.
#define LogCall(...)                                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        if (s_CallLogEnabled.load(std::memory_order_relaxed))                                                \
            WriteCallLog(__VA_ARGS__);                                                                       \
    } while (false)
} // namespace

void SetCallLogEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(s_CallLogMutex);
    s_CallLogEnabled = enabled;
    s_CallLog.clear();
}
std::vector<std::string> TakeCallLog()
{
    std::lock_guard<std::mutex> lock(s_CallLogMutex);
    std::vector<std::string> taken;
    taken.swap(s_CallLog);
    return taken;
}

// `this` is a handle (see ChannelHandle): the calls take it apart and never read through it.
#define CHANNEL_SYSTEM()                                                                                     \
    System::Impl* handleSystem = HandleSystem(this);                                                         \
    if (handleSystem == nullptr)                                                                             \
        return kResultInvalidHandle;                                                                         \
    KIT_LOCK(handleSystem);

#define CHANNEL_LIVE()                                                                                       \
    CHANNEL_SYSTEM();                                                                                        \
    Channel::Impl* liveVoice = HandleVoice(*handleSystem, this);                                             \
    if (liveVoice == nullptr)                                                                                \
        return kResultInvalidHandle;                                                                         \
    Channel::Impl& c = *liveVoice;

Result Channel::stop()
{
    CHANNEL_LIVE();
    c.system->EndChannel(c);
    return kResultOK;
}

Result Channel::isPlaying(bool* playing)
{
    if (playing == nullptr)
        return kResultInvalidParameter;
    *playing = false;
    CHANNEL_LIVE();
    *playing = c.inUse;
    return kResultOK;
}

Result Channel::setPaused(bool paused)
{
    CHANNEL_LIVE();
    LogCall("setPaused %d", int(paused));
    c.paused = paused;
    return kResultOK;
}
Result Channel::getPaused(bool* paused)
{
    CHANNEL_LIVE();
    if (paused == nullptr)
        return kResultInvalidParameter;
    *paused = c.paused;
    return kResultOK;
}
Result Channel::setVolume(float volume)
{
    CHANNEL_LIVE();
    LogCall("setVolume %g", volume);
    if (!(volume >= 0.0f))
        return kResultInvalidParameter;
    c.volume = std::min(volume, 1.0f);
    return kResultOK;
}
Result Channel::getVolume(float* volume)
{
    CHANNEL_LIVE();
    if (volume == nullptr)
        return kResultInvalidParameter;
    *volume = c.volume;
    return kResultOK;
}
Result Channel::setFrequency(float frequency)
{
    CHANNEL_LIVE();
    LogCall("setFrequency %g", frequency);
    if (!(frequency >= 0.0f) || frequency > 1.0e6f)
        return kResultInvalidParameter;
    c.frequency = frequency;
    return kResultOK;
}
Result Channel::getFrequency(float* frequency)
{
    CHANNEL_LIVE();
    if (frequency == nullptr)
        return kResultInvalidParameter;
    *frequency = c.frequency;
    return kResultOK;
}
Result Channel::setPan(float pan)
{
    CHANNEL_LIVE();
    LogCall("setPan %g", pan);
    if (!(pan >= -1.0f && pan <= 1.0f))
        return kResultInvalidParameter;
    c.pan = pan;
    return kResultOK;
}
Result Channel::getPan(float* pan)
{
    CHANNEL_LIVE();
    if (pan == nullptr)
        return kResultInvalidParameter;
    *pan = c.pan;
    return kResultOK;
}
Result Channel::setMute(bool mute)
{
    CHANNEL_LIVE();
    LogCall("setMute %d", int(mute));
    c.mute = mute;
    return kResultOK;
}
Result Channel::getMute(bool* mute)
{
    CHANNEL_LIVE();
    if (mute == nullptr)
        return kResultInvalidParameter;
    *mute = c.mute;
    return kResultOK;
}
Result Channel::setPriority(int priority)
{
    CHANNEL_LIVE();
    LogCall("setPriority %d", priority);
    if (priority < 0 || priority > 256)
        return kResultInvalidParameter;
    c.priority = priority;
    return kResultOK;
}
Result Channel::getPriority(int* priority)
{
    CHANNEL_LIVE();
    if (priority == nullptr)
        return kResultInvalidParameter;
    *priority = c.priority;
    return kResultOK;
}
Result Channel::setMode(uint32_t mode)
{
    CHANNEL_LIVE();
    LogCall("setMode 0x%x", mode);
    const uint32_t loopBits = kModeLoopOff | kModeLoopNormal | kModeLoopBidi;
    if ((mode & loopBits) != 0)
        c.mode = (c.mode & ~loopBits) | (mode & loopBits);
    if ((mode & kMode3D) != 0)
    {
        c.mode = (c.mode & ~kMode2D) | kMode3D;
        c.panLevel = 1.0f;
        Need3DWork(*c.system, c);
    }
    else if ((mode & kMode2D) != 0)
    {
        c.mode = (c.mode & ~kMode3D) | kMode2D;
        c.panLevel = 0.0f;
    }
    return kResultOK;
}
Result Channel::getMode(uint32_t* mode)
{
    CHANNEL_LIVE();
    if (mode == nullptr)
        return kResultInvalidParameter;
    *mode = c.mode;
    return kResultOK;
}
Result Channel::setLoopCount(int count)
{
    CHANNEL_LIVE();
    if (count < -1)
        return kResultInvalidParameter;
    c.loopCount = count;
    return kResultOK;
}
Result Channel::getLoopCount(int* count)
{
    CHANNEL_LIVE();
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = c.loopCount;
    return kResultOK;
}
Result Channel::setLoopPoints(unsigned int start, uint32_t startUnit, unsigned int end, uint32_t endUnit)
{
    CHANNEL_LIVE();
    if (c.sound == nullptr || !ValidTimeUnit(startUnit) || !ValidTimeUnit(endUnit))
        return kResultInvalidParameter;
    const SoundData& data = c.sound->m_Impl->data;
    const unsigned int first = ToFrames(data, start, startUnit);
    const unsigned int last = ToFrames(data, end, endUnit);
    if (first > last || last >= data.frames)
        return kResultInvalidParameter;
    c.loopStart = first;
    c.loopEnd = last;
    return kResultOK;
}
Result Channel::setDelay(uint64_t dspClockStart)
{
    CHANNEL_LIVE();
    c.startClock = dspClockStart;
    return kResultOK;
}
Result Channel::getDelay(uint64_t* dspClockStart)
{
    CHANNEL_LIVE();
    if (dspClockStart == nullptr)
        return kResultInvalidParameter;
    *dspClockStart = c.startClock;
    return kResultOK;
}
Result Channel::setPosition(unsigned int position, uint32_t timeUnit)
{
    CHANNEL_LIVE();
    LogCall("setPosition %u %u", position, timeUnit);
    if (c.sound == nullptr || !ValidTimeUnit(timeUnit))
        return kResultInvalidParameter;
    const unsigned int frame = ToFrames(c.sound->m_Impl->data, position, timeUnit);
    if (frame >= c.sound->m_Impl->data.frames)
        return kResultInvalidParameter;
    c.position = frame;
    SeekStream(*c.sound->m_Impl, frame);
    return kResultOK;
}
Result Channel::getPosition(unsigned int* position, uint32_t timeUnit)
{
    CHANNEL_LIVE();
    if (position == nullptr || c.sound == nullptr || !ValidTimeUnit(timeUnit))
        return kResultInvalidParameter;
    *position = FromFrames(c.sound->m_Impl->data, static_cast<uint64_t>(c.position), timeUnit);
    return kResultOK;
}
Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    CHANNEL_LIVE();
    LogCall("set3DAttributes %s%s", position ? "p" : "-", velocity ? "v" : "-");
    if (position != nullptr)
        c.position3D = *position;
    if (velocity != nullptr)
        c.velocity3D = *velocity;
    return kResultOK;
}
Result Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    CHANNEL_LIVE();
    if (position != nullptr)
        *position = c.position3D;
    if (velocity != nullptr)
        *velocity = c.velocity3D;
    return kResultOK;
}
Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CHANNEL_LIVE();
    LogCall("set3DMinMaxDistance %g %g", minDistance, maxDistance);
    if (!(minDistance >= 0.0f) || !(maxDistance >= minDistance))
        return kResultInvalidParameter;
    c.minDistance = minDistance;
    c.maxDistance = maxDistance;
    return kResultOK;
}
Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    CHANNEL_LIVE();
    if (minDistance != nullptr)
        *minDistance = c.minDistance;
    if (maxDistance != nullptr)
        *maxDistance = c.maxDistance;
    return kResultOK;
}
Result Channel::set3DPanLevel(float level)
{
    CHANNEL_LIVE();
    LogCall("set3DPanLevel %g", level);
    if (!(level >= 0.0f && level <= 1.0f))
        return kResultInvalidParameter;
    c.panLevel = level;
    Need3DWork(*c.system, c);
    return kResultOK;
}
Result Channel::get3DPanLevel(float* level)
{
    CHANNEL_LIVE();
    if (level == nullptr)
        return kResultInvalidParameter;
    *level = c.panLevel;
    return kResultOK;
}
Result Channel::set3DSpread(float angle)
{
    CHANNEL_LIVE();
    LogCall("set3DSpread %g", angle);
    if (!(angle >= 0.0f && angle <= 360.0f))
        return kResultInvalidParameter;
    c.spread = angle;
    return kResultOK;
}
Result Channel::get3DSpread(float* angle)
{
    CHANNEL_LIVE();
    if (angle == nullptr)
        return kResultInvalidParameter;
    *angle = c.spread;
    return kResultOK;
}
Result Channel::set3DDopplerLevel(float level)
{
    CHANNEL_LIVE();
    LogCall("set3DDopplerLevel %g", level);
    if (!(level >= 0.0f && level <= 5.0f))
        return kResultInvalidParameter;
    c.dopplerLevel = level;
    return kResultOK;
}
Result Channel::get3DDopplerLevel(float* level)
{
    CHANNEL_LIVE();
    if (level == nullptr)
        return kResultInvalidParameter;
    *level = c.dopplerLevel;
    return kResultOK;
}
Result Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    CHANNEL_LIVE();
    if (!(insideAngle >= 0.0f) || !(outsideAngle >= insideAngle) || outsideAngle > 360.0f ||
        !(outsideVolume >= 0.0f && outsideVolume <= 1.0f))
        return kResultInvalidParameter;
    c.coneInside = insideAngle;
    c.coneOutside = outsideAngle;
    c.coneOutsideVolume = outsideVolume;
    return kResultOK;
}
Result Channel::set3DConeOrientation(const Vector* orientation)
{
    CHANNEL_LIVE();
    LogCall("set3DConeOrientation");
    if (orientation == nullptr)
        return kResultInvalidParameter;
    c.coneOrientation = *orientation;
    return kResultOK;
}
Result Channel::get3DConeOrientation(Vector* orientation)
{
    CHANNEL_LIVE();
    if (orientation == nullptr)
        return kResultInvalidParameter;
    *orientation = c.coneOrientation;
    return kResultOK;
}
Result Channel::setDelay(int delayType, unsigned int high, unsigned int low)
{
    CHANNEL_LIVE();
    LogCall("setDelay %d %u %u", delayType, high, low);
    const uint64_t value = (uint64_t(high) << 32) | low;
    switch (delayType)
    {
    case kDelayTypeEndMS:
        c.endMS = value;
        break;
    case kDelayTypeDSPClockStart:
        c.startClock = value;
        break;
    case kDelayTypeDSPClockEnd:
        c.endClock = value;
        break;
    case kDelayTypeDSPClockPause:
        c.pauseClock = value;
        break;
    default:
        return kResultInvalidParameter;
    }
    return kResultOK;
}
Result Channel::getDelay(int delayType, unsigned int* high, unsigned int* low)
{
    CHANNEL_LIVE();
    uint64_t value = 0;
    switch (delayType)
    {
    case kDelayTypeEndMS:
        value = c.endMS;
        break;
    case kDelayTypeDSPClockStart:
        value = c.startClock;
        break;
    case kDelayTypeDSPClockEnd:
        value = c.endClock;
        break;
    case kDelayTypeDSPClockPause:
        value = c.pauseClock;
        break;
    default:
        return kResultInvalidParameter;
    }
    if (high != nullptr)
        *high = unsigned(value >> 32);
    if (low != nullptr)
        *low = unsigned(value & 0xFFFFFFFFu);
    return kResultOK;
}
Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
{
    CHANNEL_LIVE();
    if (properties == nullptr)
        return kResultInvalidParameter;
    LogCall("setReverbProperties %d %d", properties->direct, properties->room);
    c.reverb = *properties;
    c.reverbWet = float(std::pow(10.0, double(properties->room) / 2000.0));
    c.reverbSend = MillibelsToGain(properties->room, 1000.0);
    return kResultOK;
}
Result Channel::getReverbProperties(ReverbChannelProperties* properties)
{
    CHANNEL_LIVE();
    if (properties == nullptr)
        return kResultInvalidParameter;
    *properties = c.reverb;
    return kResultOK;
}
Result Channel::setReverbProperties(float wetLevel)
{
    CHANNEL_LIVE();
    c.reverbWet = wetLevel;
    return kResultOK;
}
Result Channel::getReverbProperties(float* wetLevel)
{
    CHANNEL_LIVE();
    if (wetLevel == nullptr)
        return kResultInvalidParameter;
    *wetLevel = c.reverbWet;
    return kResultOK;
}
Result Channel::setChannelGroup(ChannelGroup* group)
{
    CHANNEL_LIVE();
    LogCall("setChannelGroup");
    System::Impl& system = *c.system;
    if (group == nullptr)
        group = system.master;
    if (std::find(system.groups.begin(), system.groups.end(), group) == system.groups.end())
        return kResultInvalidHandle;
    ConnectChannel(c, group);
    return kResultOK;
}
Result Channel::getChannelGroup(ChannelGroup** group)
{
    CHANNEL_LIVE();
    if (group == nullptr)
        return kResultInvalidParameter;
    *group = c.group;
    return kResultOK;
}
Result Channel::setCallback(ChannelCallback callback)
{
    CHANNEL_LIVE();
    c.callback = callback;
    return kResultOK;
}
// The voice whose end is being delivered keeps its user data for the end callback.
Result Channel::setUserData(void* data)
{
    CHANNEL_SYSTEM();
    if (handleSystem->delivering != nullptr && handleSystem->delivering->handle == this)
    {
        handleSystem->delivering->userData = data;
        return kResultOK;
    }
    Channel::Impl* voice = HandleVoice(*handleSystem, this);
    if (voice == nullptr)
        return kResultInvalidHandle;
    voice->userData = data;
    return kResultOK;
}
Result Channel::getUserData(void** data)
{
    if (data == nullptr)
        return kResultInvalidParameter;
    *data = nullptr;
    CHANNEL_SYSTEM();
    if (handleSystem->delivering != nullptr && handleSystem->delivering->handle == this)
    {
        *data = handleSystem->delivering->userData;
        return kResultOK;
    }
    Channel::Impl* voice = HandleVoice(*handleSystem, this);
    if (voice == nullptr)
        return kResultInvalidHandle;
    *data = voice->userData;
    return kResultOK;
}
Result Channel::getCurrentSound(Sound** sound)
{
    CHANNEL_LIVE();
    if (sound == nullptr)
        return kResultInvalidParameter;
    *sound = c.sound;
    return kResultOK;
}
Result Channel::getDSPHead(DSP** dsp)
{
    CHANNEL_LIVE();
    if (dsp == nullptr)
        return kResultInvalidParameter;
    *dsp = c.unit;
    return kResultOK;
}
Result Channel::getAudibility(float* left, float* right)
{
    CHANNEL_LIVE();
    float l, r;
    ChannelGains(c, l, r);
    for (ChannelGroup* g = c.group; g != nullptr; g = g->m_Impl->parent)
    {
        const float gain = g->m_Impl->mute ? 0.0f : g->m_Impl->volume;
        l *= gain;
        r *= gain;
    }
    if (left != nullptr)
        *left = l;
    if (right != nullptr)
        *right = r;
    return kResultOK;
}
} // namespace AudioKit
