/*
 * Does the per-block signal work of the mixer's own units on interleaved samples. Each process
 * loads its atomic inputs, runs over the block and leaves its smoothing state in the struct, so
 * the next block carries on without a jump. Faders and sends ramp towards a target, the receive
 * adds the side-chain buffer that sends have filled, and the ducking compressor follows a level
 * and derives a gain from it. The fast logarithm and power at the end serve level conversion and
 * smoothing.
 */
#include "Runtime/Audio/AudioMixerInternalEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void DuckVolumeState::SetParameter(int index, float value)
{
    if (index >= 0 && index < kParameterCount)
        parameters[index].store(value, std::memory_order_relaxed);
}

void DuckVolumeState::GetMeters(float& levelDB, float& gainDB) const
{
    // `level` is a power and `currentGain` an amplitude, hence the factors 10 and 20. A value of 0
    // gives minus infinity.
    levelDB = 10.0f * std::log10(level);
    gainDB = 20.0f * std::log10(currentGain);
}

void ProcessMixerFader(MixerFaderState& state, const float* in, float* out, unsigned int frames, int channels)
{
    const size_t count = size_t(frames) * size_t(channels);
    const float target = state.targetGain.load(std::memory_order_relaxed);
    // A target within 0.001 of 1 counts as unity, and the block is then copied, or left alone when
    // it is processed in place.
    if ((state.flags & MixerFaderState::kAppliesGain) && std::fabs(target - 1.0f) >= 0.001f && frames > 0)
    {
        float current = state.currentGain;
        // The ramp moves once per frame, so the channels of a frame share one gain. From 0 to 0.5
        // over 4 frames the gains are 0, 0.125, 0.25 and 0.375, and 0.5 is kept for the next
        // block.
        const float step = (target - current) / float(frames);
        for (unsigned int f = 0; f < frames; ++f)
        {
            for (int c = 0; c < channels; ++c)
                out[size_t(f) * channels + c] = in[size_t(f) * channels + c] * current;
            current += step;
        }
        state.currentGain = current;
    }
    else if (out != in)
        std::memcpy(out, in, count * sizeof(float));
    if (state.flags & MixerFaderState::kMeasuresLevel)
    {
        float level = state.suspendLevel.load(std::memory_order_relaxed);
        for (unsigned int f = 0; f < frames; ++f)
        {
            float peak = 0.0f;
            for (int c = 0; c < channels; ++c)
                peak = std::max(peak, std::fabs(out[size_t(f) * channels + c]));
            // Follows the squared peak of the frame, so the result is a power. The tiny constant
            // keeps it above zero in silence.
            level += (peak * peak - level) * state.levelCoefficient + 1e-16f;
        }
        state.suspendLevel.store(level, std::memory_order_relaxed);
        // Counted in frames and stopped at 0. The value -1, which the runtime sets when it
        // suspends the mixer, is left as it is.
        const int32_t countdown = state.suspendCountdown.load(std::memory_order_relaxed);
        if (countdown > 0)
            state.suspendCountdown.store(std::max<int32_t>(countdown - int32_t(frames), 0),
                                         std::memory_order_relaxed);
    }
}

void ProcessMixerSend(MixerSendState& state, const float* in, float* out, float* targetSidechain,
                      unsigned int frames, int channels)
{
    const size_t count = size_t(frames) * size_t(channels);
    const float wet = state.wetLevel.load(std::memory_order_relaxed);
    if (targetSidechain != nullptr && count > 0)
    {
        float level = state.currentLevel;
        const float step = (wet - level) / float(count);
        for (size_t i = 0; i < count; ++i)
        {
            targetSidechain[i] += in[i] * level;
            level += step;
        }
    }
    // Stored exactly, so rounding in the ramp does not build up, and kept in step even when there
    // is no target.
    state.currentLevel = wet;
    if (out != in)
        std::memcpy(out, in, count * sizeof(float));
}

void ProcessMixerReceive(const float* sidechain, const float* in, float* out, unsigned int frames,
                         int channels)
{
    const size_t count = size_t(frames) * size_t(channels);
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] + (sidechain != nullptr ? sidechain[i] : 0.0f);
}

void ProcessDuckVolume(DuckVolumeState& state, const float* in, const float* sidechain, float* out,
                       unsigned int frames, int channels, int sampleRate)
{
    auto parameter = [&state](int index) { return state.parameters[index].load(std::memory_order_relaxed); };
    const double rate = double(sampleRate), c = double(channels);
    auto coefficient = [&](float seconds)
    {
        // Number of interleaved samples in the given time, after which 1% of a level difference is
        // left. With 0.1 s, 48000 Hz and 2 channels it is 9600. A time of 0 gives coefficient 1,
        // an immediate jump.
        const double product = double(seconds) * rate * c;
        return product <= 0.0 ? 1.0f : float(1.0 - std::pow(0.01, 1.0 / product));
    };
    const float attack = coefficient(parameter(DuckVolumeState::kAttackTime));
    const float release = coefficient(parameter(DuckVolumeState::kReleaseTime));
    const float makeUp = std::pow(10.0f, parameter(DuckVolumeState::kMakeUpGain) / 20.0f);
    // Scales the level so that 1 means "at the threshold": -10 dB gives a factor of 10.
    const float r = std::pow(10.0f, -parameter(DuckVolumeState::kThreshold) / 10.0f);
    float knee = parameter(DuckVolumeState::kKnee);
    const float t = std::pow(10.0f, -knee / 10.0f);
    // Avoids a division by zero below. With a knee of 0, `t` is 1 and the knee branch cannot be
    // reached.
    if (knee <= 0.0f)
        knee = 1.0f;
    // Exponent on power above the knee. Ratio 2 gives -0.25, so 20 dB over the threshold (w = 100)
    // is turned down by 10 dB.
    const float m = (1.0f / parameter(DuckVolumeState::kRatio) - 1.0f) / 2.0f;
    // Scales the parabola to meet the straight part: with knee 10 and ratio 2, both give 10^-0.25
    // at the knee's upper edge.
    const float o = m * 0.025f / knee;
    const float mix = parameter(DuckVolumeState::kSidechainMix);
    const float kneeDB = parameter(DuckVolumeState::kKnee);
    const size_t count = size_t(frames) * size_t(channels);
    float level = state.level;
    for (size_t i = 0; i < count; ++i)
    {
        const float x = in[i];
        const float y = sidechain != nullptr ? sidechain[i] : 0.0f;
        const float s = (y - x) * mix + x;
        const float d = s * s + 1e-11f;
        level += (d - level) * (level < d ? attack : release) + 1e-16f;
        const float w = level * r;
        float gain = makeUp;
        if (w >= t)
        {
            if (w < 1.0f / t)
            {
                const float k = 10.0f * std::log10(w) + kneeDB;
                gain *= std::pow(10.0f, k * k * o);
            }
            else
                gain *= std::pow(w, m);
        }
        state.currentGain = gain;
        out[i] = x * gain;
    }
    state.level = level;
}

float FastLog2(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const float exponent = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof(m));
    m -= 1.0f;
    // The polynomial is 0 at m = 0 and about 1 at m = 1, so neighbouring octaves join.
    return exponent + 1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m;
}

float FastPow2(float x)
{
    if (std::isnan(x))
        return x;
    // Beyond +-256 the result is 0 or infinity anyway; the exponent must fit an int.
    x = std::min(std::max(x, -256.0f), 256.0f);
    const float whole = std::floor(x);
    const float f = x - whole;
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(whole));
}

float CalculateSmoothingCoefficient(float fraction, float count)
{
    if (count <= 0.0f)
        return 1.0f;
    const float exponent = std::max(FastLog2(1.0f - fraction) * (1.0f / count), -127.0f);
    return 1.0f - FastPow2(exponent);
}
