/*
 * Processes audio blocks in place with a set of built-in effects and manages the graph of units
 * that the audio runs through. ProcessBuiltin picks an effect by the unit's type. The effect reads
 * its parameters by index and keeps its history in the unit, so sound carries over from one block
 * to the next. The reverb network has to be configured before it processes, since that sizes its
 * delay lines. The graph calls link and unlink units under the system's lock, and removing a unit
 * joins its neighbours to each other.
 */
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// DSP units: the kit's own effects, the reverb network, and the unit and connection calls.

namespace AudioKit
{
namespace
{
float BuiltinParameter(const DSP::Impl& dsp, size_t index)
{
    // A parameter the unit does not have reads as 0, so the effects can ask for an index without
    // knowing how many values were set.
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
    // The upper limit keeps the cutoff below half the sample rate, where the filter design breaks
    // down: 23520 Hz at 48000. The lower limit on Q keeps the division for alpha away from 0.
    const double cutoff = BuiltinParameterIn(dsp, 0, 1.0, rate * 0.49);
    const double q = BuiltinParameterIn(dsp, 1, 0.01, 1000.0);
    const double w = 2.0 * 3.14159265358979323846 * cutoff / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const bool low = dsp.builtinType == kDSPTypeLowPass;
    // In both filter kinds the third input coefficient equals the first, so b0 also stands in for
    // it below. For a low-pass at a quarter of the rate, c is 0, which gives b0 = 0.5 and b1 = 1.
    const double b0 = low ? (1.0 - c) / 2.0 : (1.0 + c) / 2.0;
    const double b1 = low ? 1.0 - c : -(1.0 + c);
    const double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
    // Resizing keeps the values already there, so the filter continues across blocks without a
    // click, and added channels start from silence.
    dsp.filterState.resize(size_t(channels) * 4, 0.0);
    for (int ch = 0; ch < channels; ++ch)
    {
        double* z = dsp.filterState.data() + size_t(ch) * 4; // x1, x2, y1, y2
        for (unsigned int f = 0; f < frames; ++f)
        {
            float& sample = buffer[size_t(f) * channels + ch];
            const double x = sample;
            const double y = (b0 * x + b1 * z[0] + b0 * z[1] - a1 * z[2] - a2 * z[3]) / a0;
            // The older value has to move before the newer one overwrites it, for inputs and
            // outputs alike.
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
    // 500 ms at 48000 Hz makes 24000 frames. The minimum of one frame keeps the line from being
    // empty and the remainder below from dividing by 0.
    const size_t delay =
        std::max<size_t>(1, size_t(std::lround(BuiltinParameterIn(dsp, 0, 0.0, 10000.0) * rate / 1000.0)));
    const float decay = BuiltinParameter(dsp, 1), dry = BuiltinParameter(dsp, 3),
                wet = BuiltinParameter(dsp, 4);
    // A new delay or channel count starts a silent line, which cuts off the running echo. The
    // position goes back to 0 because the old one could lie outside the new line.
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
            // A copy is needed: `sample` refers to the buffer and is overwritten before the line
            // takes in the input.
            const float x = sample;
            // The line holds x + decay d of D frames ago, which is d now.
            const float d = line[ch];
            sample = dry * x + wet * d;
            line[ch] = x + decay * d;
        }
        // The position returns to the same slot after `delay` frames, which is what makes the
        // value read there that old.
        dsp.delayPosition = (dsp.delayPosition + 1) % delay;
    }
}

// Distortion (8): y = (1 + k) x / (1 + k |x|), k = 2L / (1 - L); level 1 gives sign(x).
void ProcessDistortion(DSP::Impl& dsp, float* buffer, unsigned int frames, int channels)
{
    const float level = float(BuiltinParameterIn(dsp, 0, 0.0, 1.0));
    const size_t count = size_t(frames) * channels;
    // At level 1 the formula for k would divide by 0, so its limit, the sign of the sample, is
    // computed directly.
    if (level >= 1.0f)
    {
        for (size_t i = 0; i < count; ++i)
            buffer[i] = buffer[i] > 0.0f ? 1.0f : (buffer[i] < 0.0f ? -1.0f : 0.0f);
        return;
    }
    // Level 0.5 gives k = 2, and a sample of 0.5 becomes 3 * 0.5 / (1 + 2 * 0.5) = 0.75. Full
    // scale stays at 1 for every level, so the curve lifts quiet samples without raising the peak.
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
    // Room for the longest swing of the delay, plus 1 ms and two frames for the interpolation. 40
    // ms with depth 0.03 at 48000 Hz needs 42.2 ms, or 2026 frames after rounding up, so the line
    // has 2028.
    const size_t length = size_t(std::ceil((delayMs * (1.0 + std::fabs(depth)) + 1.0) * rate / 1000.0)) + 2;
    if (dsp.delayLine.size() != length * size_t(channels))
    {
        dsp.delayLine.assign(length * size_t(channels), 0.0f);
        dsp.delayPosition = 0;
    }
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (unsigned int f = 0; f < frames; ++f)
    {
        // The present frame is stored before any tap reads, so a tap with no delay finds the
        // current input and not the oldest frame.
        float* slot = dsp.delayLine.data() + dsp.delayPosition * size_t(channels);
        for (int ch = 0; ch < channels; ++ch)
            slot[ch] = buffer[size_t(f) * channels + ch];
        for (int ch = 0; ch < channels; ++ch)
        {
            double sum = dry * double(slot[ch]);
            for (int tap = 0; tap < 3; ++tap)
            {
                // The phase counts cycles from 0 to 1, and the three taps are a third of a cycle
                // apart.
                const double back =
                    delayMs * (1.0 + depth * std::sin(twoPi * dsp.phase + tap * twoPi / 3.0)) * rate / 1000.0;
                // The limit of length - 2 leaves one older frame for the interpolation: its second
                // point lies at most length - 1 frames back, still inside the line.
                const double clamped = std::min(std::max(back, 0.0), double(length - 2));
                const size_t whole = size_t(clamped);
                const double fraction = clamped - double(whole);
                // Adding the length first keeps the unsigned subtraction from wrapping. At
                // position 2 of 10 with 5 whole frames back, the two points are slots 7 and 6.
                const size_t a = (dsp.delayPosition + length - whole) % length;
                const size_t b = (dsp.delayPosition + length - whole - 1) % length;
                const double value = dsp.delayLine[a * size_t(channels) + ch] * (1.0 - fraction) +
                                     dsp.delayLine[b * size_t(channels) + ch] * fraction;
                sum += wet[tap] * value;
            }
            buffer[size_t(f) * channels + ch] = float(sum);
        }
        dsp.delayPosition = (dsp.delayPosition + 1) % length;
        // Advances once per frame, after all channels, so the channels sweep together. Dropping
        // the whole part keeps the phase from growing and losing precision.
        dsp.phase += lfoRate / rate;
        dsp.phase -= std::floor(dsp.phase);
    }
}
} // namespace

void ProcessBuiltin(DSP::Impl& dsp, float* buffer, unsigned int frames, int channels)
{
    // The rate is a divisor in the effects, so it is raised to at least 1.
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
        // The dry gain is capped at 1, so this parameter can lower the direct sound but not raise
        // it.
        const float dry = MillibelsToGain(BuiltinParameter(dsp, 0), 0.0);
        // The mono feed is mixed before the dry gain is applied to the buffer. In the other order,
        // turning down the dry level would turn down the reverb as well.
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
        // Process adds to the buffer, which already holds the scaled dry sound.
        dsp.reverb.Process(dsp.scratch.data(), 1, buffer, frames, channels, 1.0f);
        break;
    }
    // A unit of another type passes its audio through unchanged.
    default:
        break;
    }
}

float MillibelsToGain(double millibels, double max)
{
    // -10000 and below count as full silence, and the negated test sends NaN the same way. Above
    // that, 2000 millibels are a factor of ten: -2000 gives 0.1, and 0 gives 1.
    if (!(millibels > -10000.0))
        return 0.0f;
    return float(std::pow(10.0, std::min(millibels, max) / 2000.0));
}

// Derives the line lengths, feedback, input gain and high-frequency damping from the reverb
// parameters. ProcessBuiltin calls it for each block, so changed parameters take effect at the
// next one.
void ReverbNetwork::Configure(int rate, double room, double roomHF, double decayTime, double hfReference)
{
    static const double kLineMs[kLines] = {29.7, 37.1, 41.1, 43.7};
    rate = std::max(rate, 1);
    // The decay is kept within 0.1 to 20 seconds, and NaN falls to 0.1, so the exponent below
    // never divides by 0.
    const double decay = decayTime >= 0.1 ? std::min(decayTime, 20.0) : 0.1;
    for (int i = 0; i < kLines; ++i)
    {
        const size_t length = std::max<size_t>(1, size_t(std::lround(kLineMs[i] * rate / 1000.0)));
        // Lines of unchanged length keep their contents. Without this test the repeated calls
        // would erase the tail at each block.
        if (lines[i].size() != length)
        {
            lines[i].assign(length, 0.0f);
            positions[i] = 0;
        }
        // Each line loses what a 60 dB fall over the decay time requires for its own length, so
        // all four fade at the same rate. The first line has 1426 frames at 48000 Hz, and with a
        // decay of 1 second its feedback is about 0.81.
        feedback[i] = float(std::pow(10.0, -3.0 * double(length) / (double(rate) * decay)));
    }
    roomGain = MillibelsToGain(room, 0.0);
    // The one-pole low-pass y = (1 - a) x + a y' whose gain at the reference is g.
    const double g = std::max(double(MillibelsToGain(roomHF, 0.0)), 1e-5);
    // A reference below 20 Hz, or NaN, is replaced by 5000 Hz. That can still be too high for a
    // low sample rate, hence the second limit in the next line.
    const double reference = hfReference >= 20.0 ? std::min(hfReference, rate * 0.49) : 5000.0;
    const double c = std::cos(2.0 * 3.14159265358979323846 * std::min(reference, rate * 0.49) / rate);
    // With a gain this close to 1, the divisor 1 - g * g would vanish, and no damping is needed.
    if (g >= 0.99999)
        highCut = 0.0f;
    else
    {
        // Setting the filter's gain at the reference to g gives a quadratic in a whose two roots
        // multiply to 1. The smaller is taken, as it stays below 1 and keeps the filter stable.
        // With g = 0.5 and c = 0 it is about 0.45.
        const double a2 = 1.0 - g * g, b = 1.0 - g * g * c;
        highCut = float((b - std::sqrt(std::max(b * b - a2 * a2, 0.0))) / a2);
    }
}

// Feeds one input channel, read with the given stride, through the four lines and adds the result
// to `out`. Configure must have run before, because the positions wrap by the length of each line.
void ReverbNetwork::Process(const float* input, size_t inputStride, float* out, unsigned int frames,
                            int channels, float gain)
{
    // The lines are searched for leftover sound when the room gain and the filter state are both
    // 0, so the scan is not paid for while the reverb is being fed.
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
        // All four outputs are read before any line is written, since each line's new input mixes
        // all of them.
        float o[kLines];
        for (int i = 0; i < kLines; ++i)
            o[i] = lines[i][positions[i]];
        // The 4 x 4 Hadamard matrix over 2: orthogonal, so the decay is the feedback's alone.
        const float y[kLines] = {0.5f * (o[0] + o[1] + o[2] + o[3]), 0.5f * (o[0] - o[1] + o[2] - o[3]),
                                 0.5f * (o[0] + o[1] - o[2] - o[3]), 0.5f * (o[0] - o[1] - o[2] + o[3])};
        for (int i = 0; i < kLines; ++i)
        {
            // The new value replaces the one just read, so it comes back after exactly one line
            // length.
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

// ---- DSPConnection ----

Result DSPConnection::setMix(float volume)
{
    // The negated test refuses NaN as well as negative volumes.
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
    // Just the user and built-in kinds can be released by the program; any other kind is refused
    // before anything is changed.
    if (m_Impl->kind != Impl::kUser && m_Impl->kind != Impl::kBuiltin)
        return kResultBadCall;
    for (Channel* channel : system.channels)
        if (channel->m_Impl->inUse && channel->m_Impl->source == this)
            system.EndChannel(*channel->m_Impl);
    // Takes the unit out of the graph and joins its neighbours, so the signal path stays
    // connected. remove takes the lock again, so the lock must be one that its holder can take
    // twice.
    remove();
    // The program's release callback runs after the unit is out of the graph and before it is
    // deleted, while its state can still be read.
    if (m_Impl->kind == Impl::kUser && m_Impl->description.release != nullptr)
        m_Impl->description.release(&m_Impl->state);
    DeleteDSP(system, this);
    return kResultOK;
}

Result DSP::addInput(DSP* input, DSPConnection** connection)
{
    KIT_LOCK(m_Impl->system);
    // The handle is checked before it is dereferenced below, so a unit that is already gone is
    // answered with an error.
    if (!IsLiveDSP(*m_Impl->system, input))
        return kResultInvalidHandle;
    if (Reaches(this, input) || input->m_Impl->kind == Impl::kRoot)
        return kResultDSPConnection;
    // Two units share at most one connection in this direction, so adding the same input again is
    // an error, not a second copy of its sound.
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
    // Walks a copy of the list, because Disconnect changes the original. A null `other` matches
    // every connection, on the input side and then on the output side.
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
    // The neighbours are noted before disconnecting, since the unit's own lists are empty
    // afterwards.
    std::vector<DSP*> ins, outs;
    for (DSPConnection* connection : m_Impl->inputs)
        ins.push_back(connection->m_Impl->input);
    for (DSPConnection* connection : m_Impl->outputs)
        outs.push_back(connection->m_Impl->output);
    DisconnectAllOf(this, true, true);
    // Joins each former output to each former input: two inputs and one output make two new
    // connections. The mix volumes of the old connections are not passed on.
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
    // The address of the caller's counter is kept, so the counter has to outlive this setting.
    // Turning skipping off drops the address.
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
    // User units have declared ranges, and a value outside them, or NaN, is refused. Other units
    // take any float here, and their effects limit the values where they are used.
    if (m_Impl->kind == Impl::kUser)
    {
        const DSPParameterDesc& desc = m_Impl->parameterDescs[size_t(index)];
        if (!(value >= desc.min && value <= desc.max))
            return kResultInvalidParameter;
        if (m_Impl->description.setparameter != nullptr)
        {
            // The program's callback can refuse the value. It is stored after the callback has
            // agreed, so a refusal leaves the old one in place.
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
    // The stored value goes in as the default, and a user unit's callback may replace both number
    // and text. Without a callback the number is printed as text.
    if (m_Impl->kind == Impl::kUser && m_Impl->description.getparameter != nullptr)
    {
        const Result result = m_Impl->description.getparameter(&m_Impl->state, index, &current, text);
        if (result != kResultOK)
            return result;
        // The callback may have filled all 32 bytes, so the last one is forced to end the string
        // before it is copied.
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
    // Calls the user unit's reset callback if it has one. For other units nothing changes, and
    // their delay lines and filter history remain.
    if (m_Impl->kind == Impl::kUser && m_Impl->description.reset != nullptr)
        return m_Impl->description.reset(&m_Impl->state);
    return kResultOK;
}
Result DSP::setUserData(void* data)
{
    m_Impl->userData = data;
    // The pointer is kept in the state too, because that is the structure the unit's callbacks
    // receive.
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
