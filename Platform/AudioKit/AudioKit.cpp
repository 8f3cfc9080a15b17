#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace AudioKit
{
namespace
{
MemoryAllocCallback s_Alloc = nullptr;
MemoryReallocCallback s_Realloc = nullptr;
MemoryFreeCallback s_Free = nullptr;
bool s_SystemMade = false;
unsigned int s_DebugLevel = 0;
OutputFactory s_OutputFactory = nullptr;

const float kSpeedOfSound = 340.0f;

typedef std::lock_guard<std::recursive_mutex> Guard;

void CopyName(char* destination, int length, const char* source)
{
    if (destination == nullptr || length <= 0)
        return;
    std::snprintf(destination, static_cast<size_t>(length), "%s", source);
}

float Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector Sub(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Connects input -> output; false when the input already feeds the output or when the link
// would close a loop.
bool Reaches(DSP* from, DSP* to)
{
    if (from == to)
        return true;
    for (DSPConnection* connection : from->m_Impl->outputs)
        if (Reaches(connection->m_Impl->output, to))
            return true;
    return false;
}

DSPConnection* Connect(DSP* output, DSP* input)
{
    DSPConnection* connection = new DSPConnection;
    connection->m_Impl = new DSPConnection::Impl;
    connection->m_Impl->face = connection;
    connection->m_Impl->input = input;
    connection->m_Impl->output = output;
    output->m_Impl->inputs.push_back(connection);
    input->m_Impl->outputs.push_back(connection);
    return connection;
}

// The block a unit gave when last mixed: its own buffer, or the one a group head passed through.
const std::vector<float>& ForwardedBlock(const DSP::Impl& dsp)
{
    const DSP::Impl* unit = &dsp;
    while (unit->forwarded != nullptr)
        unit = unit->forwarded->m_Impl;
    return unit->buffer;
}

// A group head that passed its input's block through keeps that block as its own once the
// input stops being its input or is about to mix another block.
void TakeForwardedBlock(DSP::Impl& head)
{
    if (head.forwarded == nullptr)
        return;
    const std::vector<float>& block = ForwardedBlock(head);
    head.buffer.resize(block.size());
    for (size_t k = 0; k < block.size(); ++k)
        head.buffer[k] = block[k] + 0.0f; // what mixing it at 1 writes: in * 1 + 0
    head.forwarded = nullptr;
}

void Disconnect(DSPConnection* connection)
{
    DSPConnection::Impl& c = *connection->m_Impl;
    if (c.output->m_Impl->forwarded == c.input)
        TakeForwardedBlock(*c.output->m_Impl);
    std::vector<DSPConnection*>& ins = c.output->m_Impl->inputs;
    ins.erase(std::remove(ins.begin(), ins.end(), connection), ins.end());
    std::vector<DSPConnection*>& outs = c.input->m_Impl->outputs;
    outs.erase(std::remove(outs.begin(), outs.end(), connection), outs.end());
    delete connection->m_Impl;
    delete connection;
}

void DisconnectAllOf(DSP* dsp, bool inputs, bool outputs)
{
    while (inputs && !dsp->m_Impl->inputs.empty())
        Disconnect(dsp->m_Impl->inputs.back());
    while (outputs && !dsp->m_Impl->outputs.empty())
        Disconnect(dsp->m_Impl->outputs.back());
}

DSP* NewDSP(System::Impl& system, DSP::Impl::Kind kind, const char* name)
{
    DSP* dsp = new DSP;
    dsp->m_Impl = new DSP::Impl;
    dsp->m_Impl->system = &system;
    dsp->m_Impl->face = dsp;
    dsp->m_Impl->kind = kind;
    CopyName(dsp->m_Impl->name, sizeof(dsp->m_Impl->name), name);
    system.dsps.push_back(dsp);
    return dsp;
}

void DeleteDSP(System::Impl& system, DSP* dsp)
{
    DisconnectAllOf(dsp, true, true);
    system.dsps.erase(std::remove(system.dsps.begin(), system.dsps.end(), dsp), system.dsps.end());
    delete dsp->m_Impl;
    delete dsp;
}

bool IsLiveDSP(System::Impl& system, DSP* dsp)
{
    return dsp != nullptr && std::find(system.dsps.begin(), system.dsps.end(), dsp) != system.dsps.end();
}

ChannelGroup* NewGroup(System::Impl& system, const char* name)
{
    ChannelGroup* group = new ChannelGroup;
    group->m_Impl = new ChannelGroup::Impl;
    group->m_Impl->system = &system;
    group->m_Impl->face = group;
    group->m_Impl->name = name != nullptr ? name : "";
    group->m_Impl->head = NewDSP(system, DSP::Impl::kGroupHead, group->m_Impl->name.c_str());
    group->m_Impl->head->m_Impl->group = group;
    group->m_Impl->tail = group->m_Impl->head;
    system.groups.push_back(group);
    return group;
}

void Attach(ChannelGroup* parent, ChannelGroup* child)
{
    ChannelGroup::Impl& c = *child->m_Impl;
    if (c.parent != nullptr)
    {
        std::vector<ChannelGroup*>& siblings = c.parent->m_Impl->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    DisconnectAllOf(c.head, false, true);
    c.parent = parent;
    parent->m_Impl->children.push_back(child);
    Connect(parent->m_Impl->tail, c.head);
}

void ConnectChannel(Channel::Impl& channel, ChannelGroup* group)
{
    DisconnectAllOf(channel.unit, false, true);
    channel.group = group;
    Connect(group->m_Impl->tail, channel.unit);
}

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

float* ReadDSP(DSP* dsp, unsigned int frames);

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
    if (c.virtualVoice)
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

float BuiltinParameter(const DSP::Impl& dsp, size_t index)
{
    return index < dsp.parameters.size() ? dsp.parameters[index] : 0.0f;
}

// A parameter that sizes a delay line or a filter, kept within [lo, hi] (lo for NaN): the
// kit's units take any float, and such values must not reach an allocation or an index.
double BuiltinParameterIn(const DSP::Impl& dsp, size_t index, double lo, double hi)
{
    const double value = BuiltinParameter(dsp, index);
    return value >= lo ? std::min(value, hi) : lo;
}

// Low-pass (3) and high-pass (5): the bilinear-transform second-order section of the cutoff
// (index 0, Hz) and resonance Q (index 1), per channel, in double precision.
void ProcessBiquad(DSP::Impl& dsp, float* buffer, unsigned int frames, int channels, int rate)
{
    const double cutoff = BuiltinParameterIn(dsp, 0, 1.0, rate * 0.49);
    const double q = BuiltinParameterIn(dsp, 1, 0.01, 1000.0);
    const double w = 2.0 * 3.14159265358979323846 * cutoff / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const bool low = dsp.builtinType == kDSPTypeLowPass;
    const double b0 = low ? (1.0 - c) / 2.0 : (1.0 + c) / 2.0;
    const double b1 = low ? 1.0 - c : -(1.0 + c);
    const double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
    dsp.filterState.resize(size_t(channels) * 4, 0.0);
    for (int ch = 0; ch < channels; ++ch)
    {
        double* z = dsp.filterState.data() + size_t(ch) * 4; // x1, x2, y1, y2
        for (unsigned int f = 0; f < frames; ++f)
        {
            float& sample = buffer[size_t(f) * channels + ch];
            const double x = sample;
            const double y = (b0 * x + b1 * z[0] + b0 * z[1] - a1 * z[2] - a2 * z[3]) / a0;
            z[1] = z[0];
            z[0] = x;
            z[3] = z[2];
            z[2] = y;
            sample = float(y);
        }
    }
}

// Echo (6): y = dry x + wet d, d[n] = x[n - D] + decay d[n - D], D the delay (index 0, ms) in
// frames; indices 1 decay, 3 dry, 4 wet.
void ProcessEcho(DSP::Impl& dsp, float* buffer, unsigned int frames, int channels, int rate)
{
    const size_t delay =
        std::max<size_t>(1, size_t(std::lround(BuiltinParameterIn(dsp, 0, 0.0, 10000.0) * rate / 1000.0)));
    const float decay = BuiltinParameter(dsp, 1), dry = BuiltinParameter(dsp, 3),
                wet = BuiltinParameter(dsp, 4);
    if (dsp.delayLine.size() != delay * size_t(channels))
    {
        dsp.delayLine.assign(delay * size_t(channels), 0.0f);
        dsp.delayPosition = 0;
    }
    for (unsigned int f = 0; f < frames; ++f)
    {
        float* line = dsp.delayLine.data() + dsp.delayPosition * size_t(channels);
        for (int ch = 0; ch < channels; ++ch)
        {
            float& sample = buffer[size_t(f) * channels + ch];
            const float x = sample;
            // The line holds x + decay d of D frames ago, which is d now.
            const float d = line[ch];
            sample = dry * x + wet * d;
            line[ch] = x + decay * d;
        }
        dsp.delayPosition = (dsp.delayPosition + 1) % delay;
    }
}

// Distortion (8): y = (1 + k) x / (1 + k |x|), k = 2L / (1 - L); level 1 gives sign(x).
void ProcessDistortion(DSP::Impl& dsp, float* buffer, unsigned int frames, int channels)
{
    const float level = float(BuiltinParameterIn(dsp, 0, 0.0, 1.0));
    const size_t count = size_t(frames) * channels;
    if (level >= 1.0f)
    {
        for (size_t i = 0; i < count; ++i)
            buffer[i] = buffer[i] > 0.0f ? 1.0f : (buffer[i] < 0.0f ? -1.0f : 0.0f);
        return;
    }
    const float k = 2.0f * level / (1.0f - level);
    for (size_t i = 0; i < count; ++i)
        buffer[i] = (1.0f + k) * buffer[i] / (1.0f + k * std::fabs(buffer[i]));
}

// Chorus (12): dry x plus three taps (wet 1-3) delayed by delay x (1 + depth x sin(2 pi rate t
// + i 2 pi / 3)) ms, read with linear interpolation.
void ProcessChorus(DSP::Impl& dsp, float* buffer, unsigned int frames, int channels, int rate)
{
    const float dry = BuiltinParameter(dsp, 0);
    const float wet[3] = {BuiltinParameter(dsp, 1), BuiltinParameter(dsp, 2), BuiltinParameter(dsp, 3)};
    const double delayMs = BuiltinParameterIn(dsp, 4, 0.0, 1000.0);
    const double lfoRate = BuiltinParameterIn(dsp, 5, 0.0, 1000.0);
    const double depth = BuiltinParameterIn(dsp, 6, 0.0, 1.0);
    const size_t length = size_t(std::ceil((delayMs * (1.0 + std::fabs(depth)) + 1.0) * rate / 1000.0)) + 2;
    if (dsp.delayLine.size() != length * size_t(channels))
    {
        dsp.delayLine.assign(length * size_t(channels), 0.0f);
        dsp.delayPosition = 0;
    }
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (unsigned int f = 0; f < frames; ++f)
    {
        float* slot = dsp.delayLine.data() + dsp.delayPosition * size_t(channels);
        for (int ch = 0; ch < channels; ++ch)
            slot[ch] = buffer[size_t(f) * channels + ch];
        for (int ch = 0; ch < channels; ++ch)
        {
            double sum = dry * double(slot[ch]);
            for (int tap = 0; tap < 3; ++tap)
            {
                const double back =
                    delayMs * (1.0 + depth * std::sin(twoPi * dsp.phase + tap * twoPi / 3.0)) * rate / 1000.0;
                const double clamped = std::min(std::max(back, 0.0), double(length - 2));
                const size_t whole = size_t(clamped);
                const double fraction = clamped - double(whole);
                const size_t a = (dsp.delayPosition + length - whole) % length;
                const size_t b = (dsp.delayPosition + length - whole - 1) % length;
                const double value = dsp.delayLine[a * size_t(channels) + ch] * (1.0 - fraction) +
                                     dsp.delayLine[b * size_t(channels) + ch] * fraction;
                sum += wet[tap] * value;
            }
            buffer[size_t(f) * channels + ch] = float(sum);
        }
        dsp.delayPosition = (dsp.delayPosition + 1) % length;
        dsp.phase += lfoRate / rate;
        dsp.phase -= std::floor(dsp.phase);
    }
}

void ProcessBuiltin(DSP::Impl& dsp, float* buffer, unsigned int frames, int channels)
{
    const int rate = std::max(dsp.system->sampleRate, 1);
    switch (dsp.builtinType)
    {
    case kDSPTypeLowPass:
    case kDSPTypeHighPass:
        ProcessBiquad(dsp, buffer, frames, channels, rate);
        break;
    case kDSPTypeEcho:
        ProcessEcho(dsp, buffer, frames, channels, rate);
        break;
    case kDSPTypeDistortion:
        ProcessDistortion(dsp, buffer, frames, channels);
        break;
    case kDSPTypeChorus:
        ProcessChorus(dsp, buffer, frames, channels, rate);
        break;
    case kDSPTypeSFXReverb:
    {
        // Indices 0 dry level, 1 room, 2 room HF, 3 decay time, 11 HF reference.
        dsp.reverb.Configure(rate, BuiltinParameter(dsp, 1), BuiltinParameter(dsp, 2),
                             BuiltinParameter(dsp, 3), BuiltinParameter(dsp, 11));
        const float dry = MillibelsToGain(BuiltinParameter(dsp, 0), 0.0);
        dsp.scratch.assign(frames, 0.0f);
        for (unsigned int f = 0; f < frames; ++f)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                sum += buffer[size_t(f) * channels + ch];
            dsp.scratch[f] = sum / float(std::max(channels, 1));
        }
        for (size_t i = 0; i < size_t(frames) * channels; ++i)
            buffer[i] *= dry;
        dsp.reverb.Process(dsp.scratch.data(), 1, buffer, frames, channels, 1.0f);
        break;
    }
    default:
        break;
    }
}

// out[k] = in[k] * mix + 0 (or out[k] += in[k] * mix when adding) over count floats, four at a
// time in vector registers: each lane computes what the scalar expression computes (products
// are never fused with the sums here), so the result is the scalar loop's bit for bit. The
// two buffers never overlap (a unit never reads itself).
void MixInto(float* __restrict out, const float* __restrict in, size_t count, float mix, bool add)
{
    typedef float Four __attribute__((vector_size(16)));
    const Four m = {mix, mix, mix, mix};
    const Four zero = {0.0f, 0.0f, 0.0f, 0.0f};
    size_t k = 0;
    if (add)
    {
        for (; k + 4 <= count; k += 4)
        {
            Four a, b;
            std::memcpy(&a, in + k, sizeof a);
            std::memcpy(&b, out + k, sizeof b);
            b = b + a * m;
            std::memcpy(out + k, &b, sizeof b);
        }
        for (; k < count; ++k)
            out[k] += in[k] * mix;
        return;
    }
    for (; k + 4 <= count; k += 4)
    {
        Four a;
        std::memcpy(&a, in + k, sizeof a);
        a = a * m + zero;
        std::memcpy(out + k, &a, sizeof a);
    }
    for (; k < count; ++k)
        out[k] = in[k] * mix + 0.0f;
}

// Whether a channel's unit can be mixed straight into the one unit it feeds, instead of into
// its own buffer that is then added: it feeds nothing else, at a mix of exactly 1, and sends
// nothing to the 3D reverbs, and (when adding to a sum) it plays a sound whose layout reaches
// each output sample once. A sum of the kit's is never -0: its first input is written as
// x * mix + 0 or x + 0, and adding to a value that is not -0 never gives -0. The unit's own
// buffer then does not hold the block (nothing else reads it).
bool MixesStraight(const DSP::Impl& unit, const DSPConnection::Impl& connection, bool adding)
{
    if (unit.kind != DSP::Impl::kChannelUnit || !unit.active || unit.outputs.size() != 1 ||
        connection.mix != 1.0f || unit.mixedBlock == unit.system->block)
        return false;
    const Channel::Impl& c = *unit.channel->m_Impl;
    if (c.system->reverbSendActive && c.reverbSend > 0.0f)
        return false;
    if (!adding)
        return c.source == nullptr;
    return c.source == nullptr && c.sound != nullptr &&
           ReachesEachSampleOnce(c.sound->m_Impl->data.channels, unit.system->OutputChannels());
}

// Whether a unit is a group head that would only copy its one input: gain 1, that input at a
// mix of exactly 1 and read by nothing else (so its block stays the head's until the head
// mixes again).
bool ForwardsItsInput(const DSP::Impl& d)
{
    if (d.kind != DSP::Impl::kGroupHead || d.inputs.size() != 1)
        return false;
    const ChannelGroup::Impl& group = *d.group->m_Impl;
    const DSPConnection::Impl& connection = *d.inputs[0]->m_Impl;
    return !group.mute && group.volume == 1.0f && connection.mix == 1.0f &&
           connection.input->m_Impl->outputs.size() == 1;
}

float* ReadDSP(DSP* dsp, unsigned int frames)
{
    DSP::Impl& d = *dsp->m_Impl;
    System::Impl& system = *d.system;
    const int channels = system.OutputChannels();
    const size_t count = size_t(frames) * channels;
    if (d.mixedBlock == system.block)
    {
        const std::vector<float>& block = ForwardedBlock(d);
        if (block.size() == count)
            return const_cast<float*>(block.data());
    }
    // A head that passed this unit's last block through and is not mixing now keeps it.
    for (DSPConnection* connection : d.outputs)
    {
        DSP::Impl& output = *connection->m_Impl->output->m_Impl;
        if (output.forwarded == dsp && output.mixedBlock != system.block)
            TakeForwardedBlock(output);
    }
    d.mixedBlock = system.block;
    d.silentBlock = true;
    d.forwarded = nullptr;
    if (!d.active)
    {
        d.buffer.assign(count, 0.0f);
        return d.buffer.data();
    }
    if (d.kind == DSP::Impl::kChannelUnit)
    {
        d.buffer.resize(count);
        d.silentBlock = !RenderChannel(*d.channel->m_Impl, d.buffer.data(), frames, channels, false);
        if (d.silentBlock)
            std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
        // The channel's send to the 3D reverbs: its mono mix at its room level.
        const float send = d.channel->m_Impl->reverbSend;
        if (system.reverbSendActive && send > 0.0f && system.reverbSend.size() == frames)
            for (unsigned int f = 0; f < frames; ++f)
            {
                float sum = 0.0f;
                for (int ch = 0; ch < channels; ++ch)
                    sum += d.buffer[size_t(f) * channels + ch];
                system.reverbSend[f] += sum / float(channels) * send;
            }
    }
    else if (ForwardsItsInput(d))
    {
        // A group head of gain 1 with one input at a mix of 1 passes that input's block on
        // instead of copying it: the units it feeds read in where they would read in * 1 + 0,
        // which differs only in a -0 for +0, and a unit adding it to a sum (never -0) or
        // writing it at a mix gets the same bits either way.
        DSP* input = d.inputs[0]->m_Impl->input;
        const float* in = ReadDSP(input, frames);
        d.forwarded = input;
        d.silentBlock = input->m_Impl->silentBlock;
        return const_cast<float*>(in);
    }
    else
    {
        // The inputs' sum, each at its mix. By index: the list does not change while mixing
        // (changes wait for the lock). The first input that sounds is written over the buffer
        // rather than added to a cleared one: in[k] * mix + 0 is the sum 0 + in[k] * mix, bit
        // for bit (a -0 included). An input left silent (all +0: nothing played or reached
        // it) is not added: at a finite mix that adds +0 or -0, which changes no sum.
        d.buffer.resize(count);
        float* out = d.buffer.data();
        bool written = false;
        for (size_t i = 0; i < d.inputs.size(); ++i)
        {
            DSPConnection::Impl& connection = *d.inputs[i]->m_Impl;
            if (MixesStraight(*connection.input->m_Impl, connection, written))
            {
                // The channel's block goes straight into the sum: (x + 0) * 1 + 0 is x + 0,
                // and a sum that is never -0 plus x + 0 is the sum plus x, bit for bit.
                DSP::Impl& unit = *connection.input->m_Impl;
                unit.mixedBlock = system.block;
                unit.silentBlock = !RenderChannel(*unit.channel->m_Impl, out, frames, channels, written);
                written = written || !unit.silentBlock;
                continue;
            }
            const float* in = ReadDSP(connection.input, frames);
            const float mix = connection.mix;
            if (connection.input->m_Impl->silentBlock && std::isfinite(mix))
                continue;
            MixInto(out, in, count, mix, written);
            written = true;
        }
        if (!written)
            std::fill(out, out + count, 0.0f);
        d.silentBlock = !written;
    }
    if (d.bypass)
        return d.buffer.data();
    // An effect may make sound out of silence (a tail, a user unit's own): only the output
    // and a group's head, which only scales, keep a silent block silent.
    if (d.kind != DSP::Impl::kGroupHead && d.kind != DSP::Impl::kChannelUnit && d.kind != DSP::Impl::kRoot)
        d.silentBlock = false;
    switch (d.kind)
    {
    case DSP::Impl::kUser:
        if (d.description.read != nullptr)
        {
            d.scratch.assign(d.buffer.begin(), d.buffer.end());
            d.state.instance = dsp;
            d.description.read(&d.state, d.scratch.data(), d.buffer.data(), frames, channels, channels);
        }
        break;
    case DSP::Impl::kBuiltin:
        ProcessBuiltin(d, d.buffer.data(), frames, channels);
        break;
    case DSP::Impl::kGroupHead:
    {
        const ChannelGroup::Impl& group = *d.group->m_Impl;
        const float gain = group.mute ? 0.0f : group.volume;
        if (!std::isfinite(gain))
            d.silentBlock = false; // 0 x an infinite gain is no silence
        if (gain != 1.0f)
            for (float& value : d.buffer)
                value *= gain;
        break;
    }
    default:
        break;
    }
    return d.buffer.data();
}

// Whether reading the unit this block could give anything but silence, or leave something a
// later block would hear: a playing channel, an effect of the kit's own (its memory rings on)
// or a user unit not declared skippable, at the unit or anywhere below it. Each unit is
// looked at once a block; the counters of the declared units that would be read are gathered.
bool MaySound(DSP* dsp, System::Impl& system)
{
    DSP::Impl& d = *dsp->m_Impl;
    if (d.silenceCheckedBlock == system.block)
        return false;
    d.silenceCheckedBlock = system.block;
    if (!d.active)
        return false; // silence, without reading its inputs
    if (d.kind == DSP::Impl::kChannelUnit)
        return d.channel->m_Impl->inUse; // a channel's unit reads its sound, not its inputs
    if (!d.bypass)
    {
        if (d.kind == DSP::Impl::kBuiltin)
            return true;
        if (d.kind == DSP::Impl::kUser && d.description.read != nullptr)
        {
            if (!d.skippableWhenSilent)
                return true;
            if (d.skippedFrames != nullptr)
                system.skippedFrameCounters.push_back(d.skippedFrames);
        }
    }
    for (DSPConnection* connection : d.inputs)
        if (MaySound(connection->m_Impl->input, system))
            return true;
    return false;
}

// The real voices: the playing channels of lowest priority value, up to the software count.
void ChooseRealVoices(System::Impl& system)
{
    std::vector<Channel::Impl*>& playing = system.playingScratch;
    playing.clear();
    for (Channel* channel : system.channels)
        if (channel->m_Impl->inUse)
            playing.push_back(channel->m_Impl);
    if (int(playing.size()) <= system.softwareChannels)
    {
        for (Channel::Impl* c : playing)
            c->virtualVoice = false;
        return;
    }
    std::stable_sort(playing.begin(), playing.end(),
                     [](const Channel::Impl* a, const Channel::Impl* b)
                     { return a->priority < b->priority; });
    for (size_t i = 0; i < playing.size(); ++i)
        playing[i]->virtualVoice = int(i) >= system.softwareChannels;
}

// The free channel that ended longest ago (a stale handle meets a reused channel late); null
// when every channel plays.
Channel* FreeChannel(System::Impl& system)
{
    Channel* chosen = nullptr;
    for (Channel* candidate : system.channels)
        if (!candidate->m_Impl->inUse &&
            (chosen == nullptr || candidate->m_Impl->endOrder < chosen->m_Impl->endOrder))
            chosen = candidate;
    return chosen;
}

void Work3D(System::Impl& system, Channel::Impl& c)
{
    c.rolloff = 1.0f;
    c.pan3D = 0.0f;
    c.doppler = 1.0f;
    if (c.panLevel <= 0.0f)
        return;
    const Vector toSource = Sub(c.position3D, system.listenerPosition);
    const float distance = std::sqrt(Dot(toSource, toSource));
    if (system.rolloffCallback != nullptr)
        c.rolloff = system.rolloffCallback(c.face, distance);
    if (distance > 1e-6f)
    {
        const Vector right = Cross(system.listenerUp, system.listenerForward);
        const float rightLength = std::sqrt(Dot(right, right));
        if (rightLength > 1e-6f)
            c.pan3D = std::clamp(Dot(toSource, right) / (rightLength * distance), -1.0f, 1.0f);
        // Velocities along the line from the source to the listener.
        const float scale = system.dopplerScale * c.dopplerLevel;
        const Vector toListener = {-toSource.x / distance, -toSource.y / distance, -toSource.z / distance};
        const float sourceSpeed = Dot(c.velocity3D, toListener) * scale;
        const float listenerSpeed = Dot(system.listenerVelocity, toListener) * scale;
        const float denominator = std::max(kSpeedOfSound - sourceSpeed, 1.0f);
        c.doppler = std::max(0.0f, (kSpeedOfSound - listenerSpeed) / denominator);
    }
}
} // namespace

float MillibelsToGain(double millibels, double max)
{
    if (!(millibels > -10000.0))
        return 0.0f;
    return float(std::pow(10.0, std::min(millibels, max) / 2000.0));
}

void ReverbNetwork::Configure(int rate, double room, double roomHF, double decayTime, double hfReference)
{
    static const double kLineMs[kLines] = {29.7, 37.1, 41.1, 43.7};
    rate = std::max(rate, 1);
    const double decay = decayTime >= 0.1 ? std::min(decayTime, 20.0) : 0.1;
    for (int i = 0; i < kLines; ++i)
    {
        const size_t length = std::max<size_t>(1, size_t(std::lround(kLineMs[i] * rate / 1000.0)));
        if (lines[i].size() != length)
        {
            lines[i].assign(length, 0.0f);
            positions[i] = 0;
        }
        feedback[i] = float(std::pow(10.0, -3.0 * double(length) / (double(rate) * decay)));
    }
    roomGain = MillibelsToGain(room, 0.0);
    // The one-pole low-pass y = (1 - a) x + a y' whose gain at the reference is g.
    const double g = std::max(double(MillibelsToGain(roomHF, 0.0)), 1e-5);
    const double reference = hfReference >= 20.0 ? std::min(hfReference, rate * 0.49) : 5000.0;
    const double c = std::cos(2.0 * 3.14159265358979323846 * std::min(reference, rate * 0.49) / rate);
    if (g >= 0.99999)
        highCut = 0.0f;
    else
    {
        const double a2 = 1.0 - g * g, b = 1.0 - g * g * c;
        highCut = float((b - std::sqrt(std::max(b * b - a2 * a2, 0.0))) / a2);
    }
}

void ReverbNetwork::Process(const float* input, size_t inputStride, float* out, unsigned int frames,
                            int channels, float gain)
{
    if (roomGain == 0.0f && highCutState == 0.0f)
    {
        // Nothing fed: the lines still ring out what they hold.
        bool silent = true;
        for (const std::vector<float>& line : lines)
            for (float v : line)
                silent = silent && v == 0.0f;
        if (silent)
            return;
    }
    for (unsigned int f = 0; f < frames; ++f)
    {
        const float x = input[size_t(f) * inputStride] * roomGain;
        highCutState = (1.0f - highCut) * x + highCut * highCutState;
        float o[kLines];
        for (int i = 0; i < kLines; ++i)
            o[i] = lines[i][positions[i]];
        // The 4 x 4 Hadamard matrix over 2: orthogonal, so the decay is the feedback's alone.
        const float y[kLines] = {0.5f * (o[0] + o[1] + o[2] + o[3]), 0.5f * (o[0] - o[1] + o[2] - o[3]),
                                 0.5f * (o[0] + o[1] - o[2] - o[3]), 0.5f * (o[0] - o[1] - o[2] + o[3])};
        for (int i = 0; i < kLines; ++i)
        {
            lines[i][positions[i]] = highCutState + feedback[i] * y[i];
            positions[i] = (positions[i] + 1) % lines[i].size();
        }
        const float left = 0.5f * (o[0] + o[2]) * gain, right = 0.5f * (o[1] + o[3]) * gain;
        float* frame = out + size_t(f) * channels;
        if (channels == 1)
            frame[0] += 0.5f * (left + right);
        else
        {
            frame[0] += left;
            frame[1] += right;
        }
    }
}

void* KitAlloc(size_t size, uint32_t type)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return nullptr;
    return s_Alloc != nullptr ? s_Alloc(static_cast<unsigned int>(size), type) : std::malloc(size);
}

void KitFree(void* pointer, uint32_t type)
{
    if (pointer == nullptr)
        return;
    if (s_Free != nullptr)
        s_Free(pointer, type);
    else
        std::free(pointer);
}

const char* ResultText(Result result)
{
    switch (result)
    {
    case kResultOK:
        return "No errors.";
    case kResultAlreadyInitialised:
        return "The audio system is already initialised; this setting must come before init.";
    case kResultBadCall:
        return "This call is not allowed in the current state.";
    case kResultDSPConnection:
        return "The DSP units cannot be connected this way (the link exists or would make a loop).";
    case kResultNoDriver:
        return "There is no output driver with this index.";
    case kResultOutputInit:
        return "The output could not be started.";
    case kResultUnsupported:
        return "This operation is not supported by the audio kit.";
    case kResultNoFreeChannel:
        return "Every channel is in use.";
    case kResultFileBad:
        return "Error reading or seeking in a file.";
    case kResultFileCouldNotSeek:
        return "The file cannot be seeked to that position.";
    case kResultFileEndOfData:
        return "End of file reached.";
    case kResultFileNotFound:
        return "File not found.";
    case kResultFormat:
        return "Unsupported file or audio format.";
    case kResultFileNullHandle:
        return "A file operation was given no file.";
    case kResultInvalidHandle:
        return "An invalid object handle was used.";
    case kResultInvalidParameter:
        return "An invalid parameter was passed to this function.";
    case kResultOutOfMemory:
        return "Not enough memory or resources.";
    case kResultNotReady:
        return "The sound is not ready yet.";
    case kResultOutputFormat:
        return "The output device refused the format asked for.";
    case kResultNotInitialised:
        return "The audio system has not been initialised.";
    default:
        return "Unknown error.";
    }
}

int SpeakerModeChannels(int speakerMode)
{
    switch (speakerMode)
    {
    case kSpeakerModeMono:
        return 1;
    case kSpeakerModeQuad:
        return 4;
    case kSpeakerModeSurround:
        return 5;
    case kSpeakerMode5Point1:
        return 6;
    case kSpeakerMode7Point1:
        return 8;
    default:
        return 2;
    }
}

int FormatBytes(int format)
{
    switch (format)
    {
    case kFormatPCM8:
        return 1;
    case kFormatPCM16:
        return 2;
    case kFormatPCM24:
        return 3;
    case kFormatPCM32:
    case kFormatPCMFloat:
        return 4;
    default:
        return 0;
    }
}

Result Memory_Initialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free)
{
    if (s_SystemMade)
        return kResultBadCall;
    s_Alloc = alloc;
    s_Realloc = realloc;
    s_Free = free;
    return kResultOK;
}

Result Debug_SetLevel(unsigned int level)
{
    s_DebugLevel = level;
    return kResultOK;
}

void SetOutputFactory(OutputFactory factory)
{
    s_OutputFactory = factory;
}

Output* System::Impl::EnsureOutput()
{
    if (output == nullptr)
    {
        output = s_OutputFactory != nullptr ? s_OutputFactory(outputType) : nullptr;
        if (output == nullptr)
            output = CreateBuiltinOutput(outputType);
    }
    return output;
}

void System::Impl::EndChannel(Channel::Impl& channel)
{
    if (!channel.inUse)
        return;
    channel.inUse = false;
    --channelsInUse;
    channel.sound = nullptr;
    channel.source = nullptr;
    channel.endOrder = ++endCounter;
    // While mixing, the unit's connection is being walked: it is cut once the block is done.
    if (mixing)
        unlinkAfterMix.push_back(channel.face);
    else if (channel.unit != nullptr)
        DisconnectAllOf(channel.unit, false, true);
    if (channel.callback != nullptr)
        endedChannels.push_back(channel.face);
}

void System::Impl::MixBlock(float* out, unsigned int frames)
{
    // A real-time output may ask for more than one DSP buffer at a time; units (and the
    // side-chain buffers they share) never see more than one buffer per block.
    const unsigned int most = std::max(bufferLength, 1u);
    const size_t step = size_t(most) * size_t(OutputChannels());
    for (; frames > most; frames -= most, out += step)
        MixOneBlock(out, most);
    MixOneBlock(out, frames);
}

void System::Impl::MixOneBlock(float* out, unsigned int frames)
{
    const int channels = OutputChannels();
    ++block;
    reverbSendActive = false;
    for (Reverb* reverb : reverbs)
    {
        reverb->m_Impl->weight = ReverbWeightAt(*reverb->m_Impl, listenerPosition);
        reverbSendActive = reverbSendActive || reverb->m_Impl->weight > 0.0f;
    }
    // A block in which nothing can sound, after one mixed silent, would leave every unit as it
    // is (each last block silence): it is not mixed. An idle game's audio then costs nothing.
    skippedFrameCounters.clear();
    const bool silent = !reverbSendActive && !MaySound(root, *this);
    if (silent && lastBlockSilent)
    {
        std::memset(out, 0, sizeof(float) * size_t(frames) * channels);
        for (uint64_t* counter : skippedFrameCounters)
            *counter += frames;
        dspClock += frames;
        return;
    }
    lastBlockSilent = silent;
    ChooseRealVoices(*this);
    if (reverbSendActive)
        reverbSend.assign(frames, 0.0f);
    mixing = true;
    const float* mixed = ReadDSP(root, frames);
    std::memcpy(out, mixed, sizeof(float) * size_t(frames) * channels);
    MixReverbs(out, frames);
    mixing = false;
    for (Channel* channel : unlinkAfterMix)
        if (!channel->m_Impl->inUse)
            DisconnectAllOf(channel->m_Impl->unit, false, true);
    unlinkAfterMix.clear();
    dspClock += frames;
}

Result System_Create(System** system)
{
    if (system == nullptr)
        return kResultInvalidParameter;
    System* made = new System;
    made->m_Impl = new System::Impl;
    made->m_Impl->face = made;
    s_SystemMade = true;
    *system = made;
    return kResultOK;
}

#define KIT_LOCK(impl) Guard guard((impl)->lock)

Result System::release()
{
    StopAllRecordings(*m_Impl);
    close();
    delete m_Impl->output;
    for (Sound* sound : std::vector<Sound*>(m_Impl->sounds))
        sound->release();
    while (!m_Impl->dsps.empty())
        DeleteDSP(*m_Impl, m_Impl->dsps.back());
    delete m_Impl;
    delete this;
    return kResultOK;
}

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek, int)
{
    KIT_LOCK(m_Impl);
    if ((open == nullptr) != (read == nullptr))
        return kResultInvalidParameter;
    m_Impl->fileOpen = open;
    m_Impl->fileClose = close;
    m_Impl->fileRead = read;
    m_Impl->fileSeek = seek;
    return kResultOK;
}

Result System::setOutput(int outputType)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    if (outputType != kOutputAutoDetect && outputType != kOutputNoSound && outputType != kOutputWavWriter &&
        outputType != kOutputSDL)
        return kResultInvalidParameter;
    delete m_Impl->output;
    m_Impl->output = nullptr;
    m_Impl->outputType = outputType;
    m_Impl->driver = 0;
    return kResultOK;
}

Result System::getOutput(int* outputType)
{
    KIT_LOCK(m_Impl);
    if (outputType == nullptr)
        return kResultInvalidParameter;
    *outputType = m_Impl->outputType;
    return kResultOK;
}

Result System::getNumDrivers(int* count)
{
    KIT_LOCK(m_Impl);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = m_Impl->EnsureOutput()->GetNumDrivers();
    return kResultOK;
}

Result System::getDriverInfo(int driver, char* name, int nameLength)
{
    KIT_LOCK(m_Impl);
    Output* output = m_Impl->EnsureOutput();
    if (driver < 0 || driver >= output->GetNumDrivers())
        return kResultNoDriver;
    CopyName(name, nameLength, output->GetDriverName(driver).c_str());
    return kResultOK;
}

Result System::getNoDriverReason(char* text, int length)
{
    KIT_LOCK(m_Impl);
    Output* output = m_Impl->EnsureOutput();
    CopyName(text, length, output->GetNumDrivers() > 0 ? "" : output->NoDriverReason().c_str());
    return kResultOK;
}

Result System::getDriver(int* driver)
{
    KIT_LOCK(m_Impl);
    if (driver == nullptr)
        return kResultInvalidParameter;
    *driver = m_Impl->driver;
    return kResultOK;
}

Result System::setDriver(int driver)
{
    Output* reopen = nullptr;
    {
        KIT_LOCK(m_Impl);
        Output* output = m_Impl->EnsureOutput();
        if (driver < 0 || driver >= output->GetNumDrivers())
            return kResultNoDriver;
        m_Impl->driver = driver;
        if (!m_Impl->outputOpen)
            return kResultOK;
        m_Impl->outputOpen = false;
        reopen = output;
    }
    // A real-time output's thread takes the lock: it is closed without holding it.
    reopen->Close();
    KIT_LOCK(m_Impl);
    const Result result = reopen->Open(
        driver, m_Impl->sampleRate, m_Impl->OutputChannels(), m_Impl->bufferLength,
        [](void* context, float* buffer, unsigned int frames)
        {
            System::Impl* impl = static_cast<System::Impl*>(context);
            Guard inner(impl->lock);
            impl->MixBlock(buffer, frames);
        },
        m_Impl);
    m_Impl->outputOpen = result == kResultOK;
    return result;
}

Result System::getDriverCaps(int driver, uint32_t* caps, int* minFrequency, int* maxFrequency,
                             int* controlPanelSpeakerMode)
{
    KIT_LOCK(m_Impl);
    Output* output = m_Impl->EnsureOutput();
    if (driver < 0 || driver >= output->GetNumDrivers())
        return kResultNoDriver;
    uint32_t flags = 0;
    int mode = kSpeakerModeStereo;
    const Result result = output->GetDriverCaps(driver, flags, mode);
    if (result != kResultOK)
        return result;
    if (caps != nullptr)
        *caps = flags;
    if (minFrequency != nullptr)
        *minFrequency = 8000;
    if (maxFrequency != nullptr)
        *maxFrequency = 192000;
    if (controlPanelSpeakerMode != nullptr)
        *controlPanelSpeakerMode = mode;
    return kResultOK;
}

Result System::setSpeakerMode(int speakerMode)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    if (speakerMode < kSpeakerModeMono || speakerMode > kSpeakerModePrologic)
        return kResultInvalidParameter;
    Output* output = m_Impl->EnsureOutput();
    if (output->GetNumDrivers() > 0 && !output->AcceptsSpeakerMode(m_Impl->driver, speakerMode))
        return kResultOutputFormat;
    m_Impl->speakerMode = speakerMode;
    return kResultOK;
}

Result System::getSpeakerMode(int* speakerMode)
{
    KIT_LOCK(m_Impl);
    if (speakerMode == nullptr)
        return kResultInvalidParameter;
    *speakerMode = m_Impl->speakerMode;
    return kResultOK;
}

Result System::setDSPBufferSize(unsigned int bufferLength, int bufferCount)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    if (bufferLength < 16 || bufferLength > 16384 || bufferCount < 2 || bufferCount > 64)
        return kResultInvalidParameter;
    m_Impl->bufferLength = bufferLength;
    m_Impl->bufferCount = bufferCount;
    return kResultOK;
}

Result System::getDSPBufferSize(unsigned int* bufferLength, int* bufferCount)
{
    KIT_LOCK(m_Impl);
    if (bufferLength != nullptr)
        *bufferLength = m_Impl->bufferLength;
    if (bufferCount != nullptr)
        *bufferCount = m_Impl->bufferCount;
    return kResultOK;
}

Result System::setSoftwareFormat(int sampleRate, int format, int numOutputChannels, int maxInputChannels,
                                 int resampler)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    if (sampleRate < 8000 || sampleRate > 192000 || (format != kFormatPCMFloat && format != kFormatNone) ||
        numOutputChannels < 0 || numOutputChannels > 8 || maxInputChannels < 0 || maxInputChannels > 8)
        return kResultInvalidParameter;
    Output* output = m_Impl->EnsureOutput();
    if (output->GetNumDrivers() > 0 && !output->AcceptsRate(m_Impl->driver, sampleRate))
        return kResultInvalidParameter;
    m_Impl->sampleRate = sampleRate;
    if (maxInputChannels > 0)
        m_Impl->maxInputChannels = maxInputChannels;
    m_Impl->resampler = resampler;
    return kResultOK;
}

Result System::getSoftwareFormat(int* sampleRate, int* format, int* numOutputChannels, int* maxInputChannels,
                                 int* resampler, int* bits)
{
    KIT_LOCK(m_Impl);
    if (sampleRate != nullptr)
        *sampleRate = m_Impl->sampleRate;
    if (format != nullptr)
        *format = kFormatPCMFloat;
    if (numOutputChannels != nullptr)
        *numOutputChannels = m_Impl->OutputChannels();
    if (maxInputChannels != nullptr)
        *maxInputChannels = m_Impl->maxInputChannels;
    if (resampler != nullptr)
        *resampler = m_Impl->resampler;
    if (bits != nullptr)
        *bits = 32;
    return kResultOK;
}

Result System::setSoftwareChannels(int count)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    if (count < 0 || count > 4095)
        return kResultInvalidParameter;
    m_Impl->softwareChannels = count;
    return kResultOK;
}

Result System::getSoftwareChannels(int* count)
{
    KIT_LOCK(m_Impl);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = m_Impl->softwareChannels;
    return kResultOK;
}

Result System::setStreamBufferSize(unsigned int size, uint32_t timeUnit)
{
    KIT_LOCK(m_Impl);
    if (size == 0 || !ValidTimeUnit(timeUnit))
        return kResultInvalidParameter;
    m_Impl->streamBufferSize = size;
    return kResultOK;
}

Result System::init(int maxChannels, uint32_t, void*)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    if (maxChannels < 1 || maxChannels > 4095)
        return kResultInvalidParameter;
    Output* output = m_Impl->EnsureOutput();
    if (output->GetNumDrivers() <= 0)
        return kResultOutputInit;
    const Result opened = output->Open(
        m_Impl->driver, m_Impl->sampleRate, m_Impl->OutputChannels(), m_Impl->bufferLength,
        [](void* context, float* buffer, unsigned int frames)
        {
            System::Impl* impl = static_cast<System::Impl*>(context);
            Guard inner(impl->lock);
            impl->MixBlock(buffer, frames);
        },
        m_Impl);
    if (opened != kResultOK)
        return opened;
    m_Impl->outputOpen = true;
    m_Impl->root = NewDSP(*m_Impl, DSP::Impl::kRoot, "Output");
    m_Impl->master = NewGroup(*m_Impl, "ChannelGroup");
    m_Impl->master->m_Impl->isMaster = true;
    Connect(m_Impl->root, m_Impl->master->m_Impl->head);
    m_Impl->channels.reserve(size_t(maxChannels));
    for (int i = 0; i < maxChannels; ++i)
    {
        Channel* channel = new Channel;
        channel->m_Impl = new Channel::Impl;
        channel->m_Impl->system = m_Impl;
        channel->m_Impl->face = channel;
        channel->m_Impl->index = i;
        channel->m_Impl->unit = NewDSP(*m_Impl, DSP::Impl::kChannelUnit, "Channel");
        channel->m_Impl->unit->m_Impl->channel = channel;
        m_Impl->channels.push_back(channel);
    }
    m_Impl->dspClock = 0;
    m_Impl->lastBlockSilent = false;
    m_Impl->initialised = true;
    return kResultOK;
}

Result System::close()
{
    Output* output = nullptr;
    {
        KIT_LOCK(m_Impl);
        if (!m_Impl->initialised)
            return kResultOK;
        if (m_Impl->outputOpen)
            output = m_Impl->output;
        m_Impl->outputOpen = false;
    }
    if (output != nullptr)
        output->Close();
    KIT_LOCK(m_Impl);
    for (Channel* channel : m_Impl->channels)
    {
        delete channel->m_Impl;
        delete channel;
    }
    m_Impl->channels.clear();
    m_Impl->channelsInUse = 0;
    m_Impl->unlinkAfterMix.clear();
    m_Impl->endedChannels.clear();
    for (ChannelGroup* group : m_Impl->groups)
    {
        delete group->m_Impl;
        delete group;
    }
    m_Impl->groups.clear();
    m_Impl->master = nullptr;
    // The kit's own units go; units the program made stay until it releases them.
    for (DSP* dsp : std::vector<DSP*>(m_Impl->dsps))
    {
        DSP::Impl::Kind kind = dsp->m_Impl->kind;
        if (kind == DSP::Impl::kGroupHead || kind == DSP::Impl::kChannelUnit || kind == DSP::Impl::kRoot)
            DeleteDSP(*m_Impl, dsp);
        else
            DisconnectAllOf(dsp, true, true);
    }
    m_Impl->root = nullptr;
    m_Impl->initialised = false;
    return kResultOK;
}

Result System::update()
{
    std::vector<Channel*> ended;
    SystemCallback deviceCallback = nullptr;
    {
        KIT_LOCK(m_Impl);
        if (!m_Impl->initialised)
            return kResultNotInitialised;
        if (m_Impl->channelsInUse > 0)
            for (Channel* channel : m_Impl->channels)
                if (channel->m_Impl->inUse)
                    Work3D(*m_Impl, *channel->m_Impl);
        Output* output = m_Impl->output;
        if (output != nullptr && m_Impl->outputOpen && output->IsManualClock())
        {
            const int channels = m_Impl->OutputChannels();
            m_Impl->mixBuffer.resize(size_t(m_Impl->bufferLength) * channels);
            for (unsigned int due = output->BuffersDue(m_Impl->bufferLength); due > 0; --due)
            {
                m_Impl->MixBlock(m_Impl->mixBuffer.data(), m_Impl->bufferLength);
                output->Write(m_Impl->mixBuffer.data(), m_Impl->bufferLength, channels);
            }
        }
        ended.swap(m_Impl->endedChannels);
        if (output != nullptr && output->DeviceListChanged())
            deviceCallback = m_Impl->callback;
    }
    // Callbacks run without the lock: they may call back into the kit, and the real-time
    // output's thread must not wait for them.
    for (Channel* channel : ended)
    {
        ChannelCallback callback = channel->m_Impl->callback;
        if (callback != nullptr)
            callback(channel, kChannelCallbackEnd, nullptr, nullptr);
    }
    if (deviceCallback != nullptr)
        deviceCallback(this, kSystemCallbackDeviceListChanged, nullptr, nullptr);
    return kResultOK;
}

Result System::setCallback(SystemCallback callback)
{
    KIT_LOCK(m_Impl);
    m_Impl->callback = callback;
    return kResultOK;
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    KIT_LOCK(m_Impl);
    m_Impl->rolloffCallback = callback;
    return kResultOK;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    KIT_LOCK(m_Impl);
    if (!(dopplerScale >= 0.0f) || !(distanceFactor > 0.0f) || !(rolloffScale >= 0.0f))
        return kResultInvalidParameter;
    m_Impl->dopplerScale = dopplerScale;
    m_Impl->distanceFactor = distanceFactor;
    m_Impl->rolloffScale = rolloffScale;
    return kResultOK;
}

Result System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    KIT_LOCK(m_Impl);
    if (dopplerScale != nullptr)
        *dopplerScale = m_Impl->dopplerScale;
    if (distanceFactor != nullptr)
        *distanceFactor = m_Impl->distanceFactor;
    if (rolloffScale != nullptr)
        *rolloffScale = m_Impl->rolloffScale;
    return kResultOK;
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    KIT_LOCK(m_Impl);
    if (listener != 0)
        return kResultInvalidParameter;
    if (position != nullptr)
        m_Impl->listenerPosition = *position;
    if (velocity != nullptr)
        m_Impl->listenerVelocity = *velocity;
    if (forward != nullptr)
        m_Impl->listenerForward = *forward;
    if (up != nullptr)
        m_Impl->listenerUp = *up;
    return kResultOK;
}

Result System::getDSPClock(uint64_t* clock)
{
    KIT_LOCK(m_Impl);
    if (clock == nullptr)
        return kResultInvalidParameter;
    *clock = m_Impl->dspClock;
    return kResultOK;
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    KIT_LOCK(m_Impl);
    if (group == nullptr)
        return kResultInvalidParameter;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    *group = m_Impl->master;
    return kResultOK;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    KIT_LOCK(m_Impl);
    if (group == nullptr)
        return kResultInvalidParameter;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    *group = NewGroup(*m_Impl, name);
    Attach(m_Impl->master, *group);
    return kResultOK;
}

// Full inside the reverb's near distance, nothing beyond its far one, linear between.
float ReverbWeightAt(const Reverb::Impl& reverb, const Vector& listener)
{
    if (!reverb.active)
        return 0.0f;
    const Vector offset = Sub(listener, reverb.position);
    const float distance = std::sqrt(Dot(offset, offset));
    if (distance <= reverb.minDistance)
        return 1.0f;
    if (!(distance < reverb.maxDistance) || reverb.maxDistance <= reverb.minDistance)
        return 0.0f;
    return (reverb.maxDistance - distance) / (reverb.maxDistance - reverb.minDistance);
}

void System::Impl::MixReverbs(float* out, unsigned int frames)
{
    if (!reverbSendActive)
        return;
    const int channels = OutputChannels();
    for (Reverb* reverb : reverbs)
    {
        Reverb::Impl& r = *reverb->m_Impl;
        if (r.weight <= 0.0f)
            continue;
        const ReverbProperties& p = r.properties;
        r.network.Configure(sampleRate, p.room, p.roomHF, p.decayTime, p.hfReference);
        r.network.Process(reverbSend.data(), 1, out, frames, channels, r.weight);
    }
}

Result System::createReverb(Reverb** reverb)
{
    KIT_LOCK(m_Impl);
    if (reverb == nullptr)
        return kResultInvalidParameter;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    Reverb* made = new Reverb();
    made->m_Impl = new Reverb::Impl();
    made->m_Impl->system = m_Impl;
    m_Impl->reverbs.push_back(made);
    *reverb = made;
    return kResultOK;
}

Result Reverb::release()
{
    if (System::Impl* system = m_Impl->system)
    {
        KIT_LOCK(system);
        system->reverbs.erase(std::remove(system->reverbs.begin(), system->reverbs.end(), this),
                              system->reverbs.end());
    }
    delete m_Impl;
    delete this;
    return kResultOK;
}
Result Reverb::setActive(bool active)
{
    KIT_LOCK(m_Impl->system);
    m_Impl->active = active;
    return kResultOK;
}
Result Reverb::getActive(bool* active)
{
    if (active == nullptr)
        return kResultInvalidParameter;
    *active = m_Impl->active;
    return kResultOK;
}
Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
{
    KIT_LOCK(m_Impl->system);
    if (position != nullptr)
        m_Impl->position = *position;
    m_Impl->minDistance = minDistance;
    m_Impl->maxDistance = maxDistance;
    return kResultOK;
}
Result Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance)
{
    if (position != nullptr)
        *position = m_Impl->position;
    if (minDistance != nullptr)
        *minDistance = m_Impl->minDistance;
    if (maxDistance != nullptr)
        *maxDistance = m_Impl->maxDistance;
    return kResultOK;
}
Result Reverb::setProperties(const ReverbProperties* properties)
{
    KIT_LOCK(m_Impl->system);
    if (properties == nullptr)
        return kResultInvalidParameter;
    m_Impl->properties = *properties;
    return kResultOK;
}
Result Reverb::getProperties(ReverbProperties* properties)
{
    if (properties == nullptr)
        return kResultInvalidParameter;
    *properties = m_Impl->properties;
    return kResultOK;
}

Result System::createStream(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exinfo, Sound** sound)
{
    return createSound(nameOrData, mode | kModeCreateStream, exinfo, sound);
}

Result System::playSound(Sound* sound, bool paused, Channel** channel)
{
    KIT_LOCK(m_Impl);
    if (channel != nullptr)
        *channel = nullptr;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    if (sound == nullptr ||
        std::find(m_Impl->sounds.begin(), m_Impl->sounds.end(), sound) == m_Impl->sounds.end())
        return kResultInvalidHandle;
    Channel* chosen = FreeChannel(*m_Impl);
    if (chosen == nullptr)
        return kResultNoFreeChannel;
    Channel::Impl& c = *chosen->m_Impl;
    Sound::Impl& s = *sound->m_Impl;
    DSP* unit = c.unit;
    const int index = c.index;
    const uint64_t endOrder = c.endOrder;
    c = Channel::Impl();
    c.system = m_Impl;
    c.face = chosen;
    c.unit = unit;
    c.index = index;
    c.endOrder = endOrder;
    c.inUse = true;
    ++m_Impl->channelsInUse;
    c.paused = paused;
    c.sound = sound;
    c.volume = s.volume;
    c.frequency = s.frequency;
    c.pan = s.pan;
    c.priority = s.priority;
    c.mode = s.mode;
    c.loopCount = s.loopCount;
    c.loopStart = s.loopStart;
    c.loopEnd = s.loopEnd;
    c.panLevel = (s.mode & kMode3D) != 0 ? 1.0f : 0.0f;
    SeekStream(s, 0); // a stream played again reads from its start
    ConnectChannel(c, m_Impl->master);
    if (channel != nullptr)
        *channel = chosen;
    return kResultOK;
}

Result System::playDSP(DSP* dsp, bool paused, Channel** channel)
{
    KIT_LOCK(m_Impl);
    if (channel != nullptr)
        *channel = nullptr;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    if (!IsLiveDSP(*m_Impl, dsp) || dsp->m_Impl->kind == DSP::Impl::kChannelUnit ||
        dsp->m_Impl->kind == DSP::Impl::kRoot || dsp->m_Impl->kind == DSP::Impl::kGroupHead)
        return kResultInvalidHandle;
    Channel* chosen = FreeChannel(*m_Impl);
    if (chosen == nullptr)
        return kResultNoFreeChannel;
    Channel::Impl& c = *chosen->m_Impl;
    c.inUse = true;
    ++m_Impl->channelsInUse;
    c.paused = paused;
    c.mute = false;
    c.sound = nullptr;
    c.source = dsp;
    c.volume = 1.0f;
    c.pan = 0.0f;
    c.panLevel = 0.0f;
    c.startClock = 0;
    c.endClock = c.pauseClock = c.endMS = 0;
    c.reverb = ReverbChannelProperties();
    c.reverbSend = 0.0f;
    c.callback = nullptr;
    c.userData = nullptr;
    ConnectChannel(c, m_Impl->master);
    if (channel != nullptr)
        *channel = chosen;
    return kResultOK;
}

Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    KIT_LOCK(m_Impl);
    if (description == nullptr || dsp == nullptr || description->numparameters < 0 ||
        (description->numparameters > 0 && description->paramdesc == nullptr))
        return kResultInvalidParameter;
    char name[32];
    std::memcpy(name, description->name, sizeof(name));
    name[31] = '\0';
    DSP* made = NewDSP(*m_Impl, DSP::Impl::kUser, name);
    DSP::Impl& d = *made->m_Impl;
    d.description = *description;
    d.state.instance = made;
    d.state.plugindata = description->userdata;
    d.userData = description->userdata;
    for (int i = 0; i < description->numparameters; ++i)
    {
        d.parameterDescs.push_back(description->paramdesc[i]);
        d.parameters.push_back(description->paramdesc[i].defaultval);
    }
    if (description->create != nullptr)
    {
        const Result result = description->create(&d.state);
        if (result != kResultOK)
        {
            DeleteDSP(*m_Impl, made);
            return result;
        }
    }
    *dsp = made;
    return kResultOK;
}

Result System::createDSPByType(int type, DSP** dsp)
{
    KIT_LOCK(m_Impl);
    if (dsp == nullptr)
        return kResultInvalidParameter;
    struct Builtin
    {
        int type;
        const char* name;
        std::vector<float> defaults;
    };
    static const Builtin kBuiltins[] = {
        {kDSPTypeMixer, "Mixer", {}},
        {kDSPTypeLowPass, "Lowpass", {5000.0f, 1.0f}},
        {kDSPTypeHighPass, "Highpass", {5000.0f, 1.0f}},
        {kDSPTypeEcho, "Echo", {500.0f, 0.5f, 0.0f, 1.0f, 1.0f}},
        {kDSPTypeDistortion, "Distortion", {0.5f}},
        {kDSPTypeChorus, "Chorus", {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f, 0.0f}},
        // Dry 0 mB, room -10000 mB (silent), decay 1 s, HF reference 5000 Hz, the rest 0.
        {kDSPTypeSFXReverb, "SFX Reverb", {0, -10000, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5000, 0, 0}}};
    for (const Builtin& builtin : kBuiltins)
        if (builtin.type == type)
        {
            DSP* made = NewDSP(*m_Impl, DSP::Impl::kBuiltin, builtin.name);
            made->m_Impl->builtinType = type;
            made->m_Impl->parameters = builtin.defaults;
            *dsp = made;
            return kResultOK;
        }
    return kResultUnsupported;
}

Result System::getChannelsPlaying(int* count)
{
    KIT_LOCK(m_Impl);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = m_Impl->channelsInUse;
    return kResultOK;
}

Result System::setUserData(void* data)
{
    m_Impl->userData = data;
    return kResultOK;
}
Result System::getUserData(void** data)
{
    if (data == nullptr)
        return kResultInvalidParameter;
    *data = m_Impl->userData;
    return kResultOK;
}

// ---- Sound ----

Result Sound::release()
{
    System::Impl* system = m_Impl->system;
    KIT_LOCK(system);
    for (Channel* channel : system->channels)
        if (channel->m_Impl->inUse && channel->m_Impl->sound == this)
            system->EndChannel(*channel->m_Impl);
    // A recording into this sound writes nothing more (its driver is stopped by recordStop).
    for (std::pair<int, Recording>& recording : system->recordings)
        if (recording.second.sound == this)
        {
            recording.second.sound = nullptr;
            recording.second.active = false;
        }
    system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), this),
                         system->sounds.end());
    FreeSoundData(m_Impl->data);
    delete m_Impl;
    delete this;
    return kResultOK;
}

Result Sound::getOpenState(int* state, unsigned int* percentBuffered, bool* starving)
{
    if (state != nullptr)
        *state = kOpenStateReady;
    if (percentBuffered != nullptr)
        *percentBuffered = 100;
    if (starving != nullptr)
        *starving = false;
    return kResultOK;
}

Result Sound::getNumSubSounds(int* count)
{
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = 0;
    return kResultOK;
}

Result Sound::getSubSound(int, Sound** sound)
{
    if (sound != nullptr)
        *sound = nullptr;
    return kResultInvalidParameter;
}

Result Sound::getLength(unsigned int* length, uint32_t timeUnit)
{
    if (length == nullptr || !ValidTimeUnit(timeUnit))
        return kResultInvalidParameter;
    *length = FromFrames(m_Impl->data, m_Impl->data.frames, timeUnit);
    return kResultOK;
}

Result Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    if (type != nullptr)
        *type = m_Impl->data.type;
    if (format != nullptr)
        *format = m_Impl->data.format;
    if (channels != nullptr)
        *channels = m_Impl->data.channels;
    if (bits != nullptr)
        *bits = FormatBytes(m_Impl->data.format) * 8;
    return kResultOK;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    if (frequency != nullptr)
        *frequency = m_Impl->frequency;
    if (volume != nullptr)
        *volume = m_Impl->volume;
    if (pan != nullptr)
        *pan = m_Impl->pan;
    if (priority != nullptr)
        *priority = m_Impl->priority;
    return kResultOK;
}

Result Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    if (!(frequency > 0.0f) || !(volume >= 0.0f) || !(pan >= -1.0f && pan <= 1.0f) || priority < 0 ||
        priority > 256)
        return kResultInvalidParameter;
    KIT_LOCK(m_Impl->system);
    m_Impl->frequency = frequency;
    m_Impl->volume = volume;
    m_Impl->pan = pan;
    m_Impl->priority = priority;
    return kResultOK;
}

Result Sound::setMode(uint32_t mode)
{
    KIT_LOCK(m_Impl->system);
    const uint32_t loopBits = kModeLoopOff | kModeLoopNormal | kModeLoopBidi;
    const uint32_t spaceBits = kMode2D | kMode3D;
    if ((mode & loopBits) != 0)
        m_Impl->mode = (m_Impl->mode & ~loopBits) | (mode & loopBits);
    if ((mode & spaceBits) != 0)
        m_Impl->mode = (m_Impl->mode & ~spaceBits) | (mode & spaceBits);
    return kResultOK;
}

Result Sound::getMode(uint32_t* mode)
{
    if (mode == nullptr)
        return kResultInvalidParameter;
    *mode = m_Impl->mode;
    return kResultOK;
}

Result Sound::setLoopPoints(unsigned int start, uint32_t startUnit, unsigned int end, uint32_t endUnit)
{
    if (!ValidTimeUnit(startUnit) || !ValidTimeUnit(endUnit))
        return kResultInvalidParameter;
    const unsigned int first = ToFrames(m_Impl->data, start, startUnit);
    const unsigned int last = ToFrames(m_Impl->data, end, endUnit);
    if (first > last || last >= m_Impl->data.frames)
        return kResultInvalidParameter;
    KIT_LOCK(m_Impl->system);
    m_Impl->loopStart = first;
    m_Impl->loopEnd = last;
    return kResultOK;
}

Result Sound::getLoopPoints(unsigned int* start, uint32_t startUnit, unsigned int* end, uint32_t endUnit)
{
    if (!ValidTimeUnit(startUnit) || !ValidTimeUnit(endUnit))
        return kResultInvalidParameter;
    if (start != nullptr)
        *start = FromFrames(m_Impl->data, m_Impl->loopStart, startUnit);
    if (end != nullptr)
        *end = FromFrames(m_Impl->data, m_Impl->loopEnd, endUnit);
    return kResultOK;
}

Result Sound::setLoopCount(int count)
{
    if (count < -1)
        return kResultInvalidParameter;
    m_Impl->loopCount = count;
    return kResultOK;
}

Result Sound::getLoopCount(int* count)
{
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = m_Impl->loopCount;
    return kResultOK;
}

Result Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                   unsigned int* len2)
{
    if (ptr1 == nullptr || len1 == nullptr)
        return kResultInvalidParameter;
    const size_t total = m_Impl->data.byteCount;
    if (offset >= total || length == 0)
        return kResultInvalidParameter;
    const size_t first = std::min<size_t>(length, total - offset);
    *ptr1 = m_Impl->data.bytes + offset;
    *len1 = static_cast<unsigned int>(first);
    const size_t rest = std::min<size_t>(length - first, total);
    if (ptr2 != nullptr)
        *ptr2 = rest > 0 ? m_Impl->data.bytes : nullptr;
    if (len2 != nullptr)
        *len2 = static_cast<unsigned int>(rest);
    return kResultOK;
}

Result Sound::unlock(void*, void*, unsigned int, unsigned int)
{
    return kResultOK;
}

Result Sound::setUserData(void* data)
{
    m_Impl->userData = data;
    return kResultOK;
}
Result Sound::getUserData(void** data)
{
    if (data == nullptr)
        return kResultInvalidParameter;
    *data = m_Impl->userData;
    return kResultOK;
}
Result Sound::getSystemObject(System** system)
{
    if (system == nullptr)
        return kResultInvalidParameter;
    *system = m_Impl->system->face;
    return kResultOK;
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

#define CHANNEL_LIVE()                                                                                       \
    KIT_LOCK(m_Impl->system);                                                                                \
    if (!m_Impl->inUse)                                                                                      \
        return kResultInvalidHandle;                                                                         \
    Channel::Impl& c = *m_Impl;

Result Channel::stop()
{
    CHANNEL_LIVE();
    c.system->EndChannel(c);
    return kResultOK;
}

Result Channel::isPlaying(bool* playing)
{
    KIT_LOCK(m_Impl->system);
    if (playing == nullptr)
        return kResultInvalidParameter;
    *playing = m_Impl->inUse;
    return m_Impl->inUse ? kResultOK : kResultInvalidHandle;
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
Result Channel::setUserData(void* data)
{
    CHANNEL_LIVE();
    c.userData = data;
    return kResultOK;
}
Result Channel::getUserData(void** data)
{
    KIT_LOCK(m_Impl->system);
    if (data == nullptr)
        return kResultInvalidParameter;
    *data = m_Impl->userData;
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

// ---- ChannelGroup ----

Result ChannelGroup::release()
{
    System::Impl& system = *m_Impl->system;
    KIT_LOCK(&system);
    if (m_Impl->isMaster)
        return kResultBadCall;
    // Its subgroups and channels move to the master group.
    for (ChannelGroup* child : std::vector<ChannelGroup*>(m_Impl->children))
        Attach(system.master, child);
    for (Channel* channel : system.channels)
        if (channel->m_Impl->inUse && channel->m_Impl->group == this)
            ConnectChannel(*channel->m_Impl, system.master);
    if (m_Impl->parent != nullptr)
    {
        std::vector<ChannelGroup*>& siblings = m_Impl->parent->m_Impl->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Units added to the group stay with the program; the group's own head goes.
    for (DSP* dsp : std::vector<DSP*>(system.dsps))
        if (dsp != m_Impl->head && dsp->m_Impl->kind != DSP::Impl::kChannelUnit &&
            Reaches(dsp, m_Impl->head) && dsp->m_Impl->kind != DSP::Impl::kGroupHead)
            DisconnectAllOf(dsp, true, true);
    DeleteDSP(system, m_Impl->head);
    system.groups.erase(std::remove(system.groups.begin(), system.groups.end(), this), system.groups.end());
    delete m_Impl;
    delete this;
    return kResultOK;
}

Result ChannelGroup::addGroup(ChannelGroup* group)
{
    KIT_LOCK(m_Impl->system);
    System::Impl& system = *m_Impl->system;
    if (group == nullptr ||
        std::find(system.groups.begin(), system.groups.end(), group) == system.groups.end())
        return kResultInvalidHandle;
    if (group == this || group->m_Impl->isMaster)
        return kResultInvalidParameter;
    for (ChannelGroup* g = this; g != nullptr; g = g->m_Impl->parent)
        if (g == group)
            return kResultDSPConnection;
    Attach(this, group);
    return kResultOK;
}

Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    KIT_LOCK(m_Impl->system);
    System::Impl& system = *m_Impl->system;
    if (!IsLiveDSP(system, dsp))
        return kResultInvalidHandle;
    DSP::Impl& d = *dsp->m_Impl;
    if (d.kind != DSP::Impl::kUser && d.kind != DSP::Impl::kBuiltin)
        return kResultInvalidParameter;
    if (!d.inputs.empty() || !d.outputs.empty())
        return kResultDSPConnection;
    // The unit goes between the head and what fed it: units run in the order added.
    DSP* head = m_Impl->head;
    std::vector<DSP*> feeding;
    for (DSPConnection* input : head->m_Impl->inputs)
        feeding.push_back(input->m_Impl->input);
    DisconnectAllOf(head, true, false);
    for (DSP* input : feeding)
        Connect(dsp, input);
    DSPConnection* made = Connect(head, dsp);
    if (m_Impl->tail == head)
        m_Impl->tail = dsp;
    if (connection != nullptr)
        *connection = made;
    return kResultOK;
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParameter;
    *dsp = m_Impl->head;
    return kResultOK;
}

Result ChannelGroup::setVolume(float volume)
{
    KIT_LOCK(m_Impl->system);
    if (!(volume >= 0.0f))
        return kResultInvalidParameter;
    m_Impl->volume = volume;
    return kResultOK;
}
Result ChannelGroup::getVolume(float* volume)
{
    if (volume == nullptr)
        return kResultInvalidParameter;
    *volume = m_Impl->volume;
    return kResultOK;
}
Result ChannelGroup::setPitch(float pitch)
{
    KIT_LOCK(m_Impl->system);
    if (!(pitch >= 0.0f) || pitch > 100.0f)
        return kResultInvalidParameter;
    m_Impl->pitch = pitch;
    return kResultOK;
}
Result ChannelGroup::getPitch(float* pitch)
{
    if (pitch == nullptr)
        return kResultInvalidParameter;
    *pitch = m_Impl->pitch;
    return kResultOK;
}
Result ChannelGroup::setMute(bool mute)
{
    KIT_LOCK(m_Impl->system);
    m_Impl->mute = mute;
    return kResultOK;
}
Result ChannelGroup::getMute(bool* mute)
{
    if (mute == nullptr)
        return kResultInvalidParameter;
    *mute = m_Impl->mute;
    return kResultOK;
}
Result ChannelGroup::setPaused(bool paused)
{
    KIT_LOCK(m_Impl->system);
    m_Impl->paused = paused;
    return kResultOK;
}
Result ChannelGroup::getPaused(bool* paused)
{
    if (paused == nullptr)
        return kResultInvalidParameter;
    *paused = m_Impl->paused;
    return kResultOK;
}
Result ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return kResultInvalidParameter;
    *group = m_Impl->parent;
    return kResultOK;
}
Result ChannelGroup::getName(char* name, int nameLength)
{
    CopyName(name, nameLength, m_Impl->name.c_str());
    return kResultOK;
}
Result ChannelGroup::getNumGroups(int* count)
{
    KIT_LOCK(m_Impl->system);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = static_cast<int>(m_Impl->children.size());
    return kResultOK;
}
Result ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    KIT_LOCK(m_Impl->system);
    if (group == nullptr || index < 0 || index >= static_cast<int>(m_Impl->children.size()))
        return kResultInvalidParameter;
    *group = m_Impl->children[size_t(index)];
    return kResultOK;
}
Result ChannelGroup::getNumChannels(int* count)
{
    KIT_LOCK(m_Impl->system);
    if (count == nullptr)
        return kResultInvalidParameter;
    int found = 0;
    for (Channel* channel : m_Impl->system->channels)
        found += channel->m_Impl->inUse && channel->m_Impl->group == this ? 1 : 0;
    *count = found;
    return kResultOK;
}
Result ChannelGroup::getChannel(int index, Channel** channel)
{
    KIT_LOCK(m_Impl->system);
    if (channel == nullptr || index < 0)
        return kResultInvalidParameter;
    for (Channel* candidate : m_Impl->system->channels)
        if (candidate->m_Impl->inUse && candidate->m_Impl->group == this && index-- == 0)
        {
            *channel = candidate;
            return kResultOK;
        }
    return kResultInvalidParameter;
}
Result ChannelGroup::getWaveData(float* values, int count, int channelOffset)
{
    KIT_LOCK(m_Impl->system);
    const int channels = m_Impl->system->OutputChannels();
    if (values == nullptr || count <= 0 || count > 16384 || channelOffset < 0 || channelOffset >= channels)
        return kResultInvalidParameter;
    // A head that passed its input's block through reads it there, as it would have copied it.
    const bool forwarded = m_Impl->head->m_Impl->forwarded != nullptr;
    const std::vector<float>& last = ForwardedBlock(*m_Impl->head->m_Impl);
    const int frames = static_cast<int>(last.size() / size_t(channels));
    // The newest `count` frames, the oldest first; zeros before the first block.
    for (int i = 0; i < count; ++i)
    {
        const int frame = frames - count + i;
        const float value = frame >= 0 ? last[size_t(frame) * channels + channelOffset] : 0.0f;
        values[i] = forwarded ? value + 0.0f : value;
    }
    return kResultOK;
}
Result ChannelGroup::getSpectrum(float* values, int count, int channelOffset)
{
    if (values == nullptr || count < 64 || count > 8192 || (count & (count - 1)) != 0)
        return kResultInvalidParameter;
    const int samples = count * 2;
    std::vector<float> wave(size_t(samples), 0.0f);
    const Result result = getWaveData(wave.data(), samples, channelOffset);
    if (result != kResultOK)
        return result;
    // A Hann window, then the magnitude of each bin (a plain transform: meters ask rarely).
    const double pi = 3.14159265358979323846;
    for (int n = 0; n < samples; ++n)
        wave[size_t(n)] *= static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * n / (samples - 1)));
    for (int k = 0; k < count; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < samples; ++n)
        {
            const double angle = 2.0 * pi * double(k) * n / samples;
            re += wave[size_t(n)] * std::cos(angle);
            im -= wave[size_t(n)] * std::sin(angle);
        }
        values[k] = static_cast<float>(std::sqrt(re * re + im * im) * 2.0 / samples);
    }
    return kResultOK;
}
Result ChannelGroup::setUserData(void* data)
{
    m_Impl->userData = data;
    return kResultOK;
}
Result ChannelGroup::getUserData(void** data)
{
    if (data == nullptr)
        return kResultInvalidParameter;
    *data = m_Impl->userData;
    return kResultOK;
}

// ---- DSPConnection ----

Result DSPConnection::setMix(float volume)
{
    if (!(volume >= 0.0f))
        return kResultInvalidParameter;
    KIT_LOCK(m_Impl->input->m_Impl->system);
    m_Impl->mix = volume;
    return kResultOK;
}
Result DSPConnection::getMix(float* volume)
{
    if (volume == nullptr)
        return kResultInvalidParameter;
    *volume = m_Impl->mix;
    return kResultOK;
}
Result DSPConnection::getInput(DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParameter;
    *dsp = m_Impl->input;
    return kResultOK;
}
Result DSPConnection::getOutput(DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParameter;
    *dsp = m_Impl->output;
    return kResultOK;
}

// ---- DSP ----

Result DSP::release()
{
    System::Impl& system = *m_Impl->system;
    KIT_LOCK(&system);
    if (m_Impl->kind != Impl::kUser && m_Impl->kind != Impl::kBuiltin)
        return kResultBadCall;
    for (Channel* channel : system.channels)
        if (channel->m_Impl->inUse && channel->m_Impl->source == this)
            system.EndChannel(*channel->m_Impl);
    remove();
    if (m_Impl->kind == Impl::kUser && m_Impl->description.release != nullptr)
        m_Impl->description.release(&m_Impl->state);
    DeleteDSP(system, this);
    return kResultOK;
}

Result DSP::addInput(DSP* input, DSPConnection** connection)
{
    KIT_LOCK(m_Impl->system);
    if (!IsLiveDSP(*m_Impl->system, input))
        return kResultInvalidHandle;
    if (Reaches(this, input) || input->m_Impl->kind == Impl::kRoot)
        return kResultDSPConnection;
    for (DSPConnection* existing : m_Impl->inputs)
        if (existing->m_Impl->input == input)
            return kResultDSPConnection;
    DSPConnection* made = Connect(this, input);
    if (connection != nullptr)
        *connection = made;
    return kResultOK;
}

Result DSP::disconnectFrom(DSP* other)
{
    KIT_LOCK(m_Impl->system);
    for (DSPConnection* connection : std::vector<DSPConnection*>(m_Impl->inputs))
        if (other == nullptr || connection->m_Impl->input == other)
            Disconnect(connection);
    for (DSPConnection* connection : std::vector<DSPConnection*>(m_Impl->outputs))
        if (other == nullptr || connection->m_Impl->output == other)
            Disconnect(connection);
    return kResultOK;
}

Result DSP::disconnectAll(bool inputs, bool outputs)
{
    KIT_LOCK(m_Impl->system);
    DisconnectAllOf(this, inputs, outputs);
    return kResultOK;
}

Result DSP::remove()
{
    KIT_LOCK(m_Impl->system);
    System::Impl& system = *m_Impl->system;
    std::vector<DSP*> ins, outs;
    for (DSPConnection* connection : m_Impl->inputs)
        ins.push_back(connection->m_Impl->input);
    for (DSPConnection* connection : m_Impl->outputs)
        outs.push_back(connection->m_Impl->output);
    DisconnectAllOf(this, true, true);
    for (DSP* out : outs)
        for (DSP* in : ins)
            Connect(out, in);
    // A group whose lowest unit this was takes the next one up.
    for (ChannelGroup* group : system.groups)
        if (group->m_Impl->tail == this)
            group->m_Impl->tail = outs.empty() ? group->m_Impl->head : outs.front();
    return kResultOK;
}

Result DSP::getNumInputs(int* count)
{
    KIT_LOCK(m_Impl->system);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = static_cast<int>(m_Impl->inputs.size());
    return kResultOK;
}
Result DSP::getNumOutputs(int* count)
{
    KIT_LOCK(m_Impl->system);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = static_cast<int>(m_Impl->outputs.size());
    return kResultOK;
}
Result DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    KIT_LOCK(m_Impl->system);
    if (index < 0 || index >= static_cast<int>(m_Impl->inputs.size()))
        return kResultInvalidParameter;
    DSPConnection* found = m_Impl->inputs[size_t(index)];
    if (input != nullptr)
        *input = found->m_Impl->input;
    if (connection != nullptr)
        *connection = found;
    return kResultOK;
}
Result DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    KIT_LOCK(m_Impl->system);
    if (index < 0 || index >= static_cast<int>(m_Impl->outputs.size()))
        return kResultInvalidParameter;
    DSPConnection* found = m_Impl->outputs[size_t(index)];
    if (output != nullptr)
        *output = found->m_Impl->output;
    if (connection != nullptr)
        *connection = found;
    return kResultOK;
}
Result DSP::setActive(bool active)
{
    KIT_LOCK(m_Impl->system);
    m_Impl->active = active;
    return kResultOK;
}
Result DSP::getActive(bool* active)
{
    if (active == nullptr)
        return kResultInvalidParameter;
    *active = m_Impl->active;
    return kResultOK;
}
Result DSP::setBypass(bool bypass)
{
    KIT_LOCK(m_Impl->system);
    m_Impl->bypass = bypass;
    return kResultOK;
}
Result DSP::setSkippableWhenSilent(bool skippable, uint64_t* skippedFrames)
{
    KIT_LOCK(m_Impl->system);
    m_Impl->skippableWhenSilent = skippable;
    m_Impl->skippedFrames = skippable ? skippedFrames : nullptr;
    return kResultOK;
}
Result DSP::getBypass(bool* bypass)
{
    if (bypass == nullptr)
        return kResultInvalidParameter;
    *bypass = m_Impl->bypass;
    return kResultOK;
}
Result DSP::setParameter(int index, float value)
{
    KIT_LOCK(m_Impl->system);
    if (index < 0 || index >= static_cast<int>(m_Impl->parameters.size()))
        return kResultInvalidParameter;
    if (m_Impl->kind == Impl::kUser)
    {
        const DSPParameterDesc& desc = m_Impl->parameterDescs[size_t(index)];
        if (!(value >= desc.min && value <= desc.max))
            return kResultInvalidParameter;
        if (m_Impl->description.setparameter != nullptr)
        {
            const Result result = m_Impl->description.setparameter(&m_Impl->state, index, value);
            if (result != kResultOK)
                return result;
        }
    }
    m_Impl->parameters[size_t(index)] = value;
    return kResultOK;
}
Result DSP::getParameter(int index, float* value, char* valueText, int valueTextLength)
{
    KIT_LOCK(m_Impl->system);
    if (index < 0 || index >= static_cast<int>(m_Impl->parameters.size()))
        return kResultInvalidParameter;
    float current = m_Impl->parameters[size_t(index)];
    char text[32] = {};
    if (m_Impl->kind == Impl::kUser && m_Impl->description.getparameter != nullptr)
    {
        const Result result = m_Impl->description.getparameter(&m_Impl->state, index, &current, text);
        if (result != kResultOK)
            return result;
        text[sizeof(text) - 1] = '\0';
    }
    else
        std::snprintf(text, sizeof(text), "%g", current);
    if (value != nullptr)
        *value = current;
    CopyName(valueText, valueTextLength, text);
    return kResultOK;
}
Result DSP::getNumParameters(int* count)
{
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = static_cast<int>(m_Impl->parameters.size());
    return kResultOK;
}
Result DSP::getInfo(char* name, int nameLength, int* channels)
{
    CopyName(name, nameLength, m_Impl->name);
    if (channels != nullptr)
        *channels = m_Impl->kind == Impl::kUser ? m_Impl->description.channels : 0;
    return kResultOK;
}
Result DSP::reset()
{
    KIT_LOCK(m_Impl->system);
    if (m_Impl->kind == Impl::kUser && m_Impl->description.reset != nullptr)
        return m_Impl->description.reset(&m_Impl->state);
    return kResultOK;
}
Result DSP::setUserData(void* data)
{
    m_Impl->userData = data;
    m_Impl->state.plugindata = data;
    return kResultOK;
}
Result DSP::getUserData(void** data)
{
    if (data == nullptr)
        return kResultInvalidParameter;
    *data = m_Impl->userData;
    return kResultOK;
}
Result DSP::getSystemObject(System** system)
{
    if (system == nullptr)
        return kResultInvalidParameter;
    *system = m_Impl->system->face;
    return kResultOK;
}
} // namespace AudioKit
