#pragma once
// The mixer's own units, as the processes they run once per block on the kit's mixing thread:
// the group fader and the level unit of a group without one, the send, the receive and the
// side-chain compressor "Duck Volume". Values the main thread writes and the process reads
// (and back) are single 32-bit atomics.

#include <atomic>
#include <cstdint>

// A group's gain stage: the target and current linear gain, the level smoothing, and the
// suspension measure.
struct MixerFaderState
{
    enum
    {
        kAppliesGain = 1,
        kMeasuresLevel = 4
    };
    std::atomic<float> targetGain{0.0f};
    float currentGain = 0.0f;
    float levelCoefficient = 0.0f;
    std::atomic<float> suspendLevel{0.0f};
    std::atomic<int32_t> suspendCountdown{0};
    uint32_t flags = 0;
};

// The part of a mixer effect record a send reads: the wet level and the level reached.
struct MixerSendState
{
    std::atomic<float> wetLevel{0.0f};
    float currentLevel = 0.0f;
};

// "Duck Volume": the detected level (power), the current gain and the seven parameters.
struct DuckVolumeState
{
    enum Parameter
    {
        kThreshold,
        kRatio,
        kAttackTime,
        kReleaseTime,
        kMakeUpGain,
        kKnee,
        kSidechainMix,
        kParameterCount
    };
    float level = 0.0f;
    float currentGain = 0.0f;
    std::atomic<float> parameters[kParameterCount] = {{-10.0f}, {2.0f},  {0.1f}, {0.3f},
                                                      {0.0f},   {10.0f}, {1.0f}};

    // Stores parameters 0-6; other indices are ignored.
    void SetParameter(int index, float value);
    // 10 log10(level) and 20 log10(current gain).
    void GetMeters(float& levelDB, float& gainDB) const;
};

// Processes of n frames x c channels (interleaved); `in` and `out` may be the same buffer.
void ProcessMixerFader(MixerFaderState& state, const float* in, float* out, unsigned int frames,
                       int channels);
void ProcessMixerSend(MixerSendState& state, const float* in, float* out, float* targetSidechain,
                      unsigned int frames, int channels);
void ProcessMixerReceive(const float* sidechain, const float* in, float* out, unsigned int frames,
                         int channels);
void ProcessDuckVolume(DuckVolumeState& state, const float* in, const float* sidechain, float* out,
                       unsigned int frames, int channels, int sampleRate);

// Fast base-2 logarithm (exponent bits less 127 plus a quadratic in the mantissa) and power of
// two (2 to the floor times a quadratic in the fraction; exact at whole numbers).
float FastLog2(float x);
float FastPow2(float x);
// 1 when count <= 0; otherwise 1 - (1 - fraction)^(1/count) through the two above, the
// exponent clamped below at -127.
float CalculateSmoothingCoefficient(float fraction, float count);
