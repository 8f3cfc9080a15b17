// The mixer's own unit processes on blocks of samples: the fader's ramp and its pass-through
// near unity, the level measure, the send's ramped contribution, the receive, and "Duck Volume"
// on its own input or on the side-chain.

#include "Runtime/Audio/AudioMixerInternalEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST(AudioMixerInternalEffects, FadersRampToTheirTargetOrPassNearUnity)
{
    MixerFaderState fader;
    fader.flags = MixerFaderState::kAppliesGain;
    fader.currentGain = 1.0f;
    fader.targetGain = 0.5f;
    std::vector<float> block(8, 1.0f); // 4 stereo frames
    ProcessMixerFader(fader, block.data(), block.data(), 4, 2);
    EXPECT_EQ(block, (std::vector<float>{1.0f, 1.0f, 0.875f, 0.875f, 0.75f, 0.75f, 0.625f, 0.625f}));
    EXPECT_EQ(fader.currentGain, 0.5f);

    // Within 0.001 of 1 the block passes unchanged and the current gain stays for the next ramp.
    fader.targetGain = 0.9995f;
    std::vector<float> in(8, 0.3f), out(8, 0.0f);
    ProcessMixerFader(fader, in.data(), out.data(), 4, 2);
    EXPECT_EQ(out, in);
    EXPECT_EQ(fader.currentGain, 0.5f);

    // A level unit without the gain flag only measures.
    MixerFaderState meter;
    meter.flags = MixerFaderState::kMeasuresLevel;
    meter.levelCoefficient = 1.0f;
    meter.suspendCountdown = 3;
    std::vector<float> loud = {0.5f, -0.25f, 0.1f, 0.2f};
    ProcessMixerFader(meter, loud.data(), loud.data(), 2, 2);
    EXPECT_NEAR(meter.suspendLevel.load(), 0.04f, 1e-7);
    EXPECT_EQ(meter.suspendCountdown.load(), 1);
    ProcessMixerFader(meter, loud.data(), loud.data(), 2, 2);
    EXPECT_EQ(meter.suspendCountdown.load(), 0);
}

TEST(AudioMixerInternalEffects, SendsAddTheirRampedLevelAndReceivesMixItIn)
{
    MixerSendState send;
    std::vector<float> input(4, 1.0f), output(4, 0.0f), target(4, 0.0f);
    ProcessMixerSend(send, input.data(), output.data(), target.data(), 2, 2);
    EXPECT_EQ(target, std::vector<float>(4, 0.0f)); // level 0 adds nothing
    EXPECT_EQ(output, input);
    send.wetLevel = 1.0f;
    ProcessMixerSend(send, input.data(), output.data(), target.data(), 2, 2);
    EXPECT_EQ(target, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(send.currentLevel, 1.0f);
    std::vector<float> received(4, 0.0f);
    ProcessMixerReceive(target.data(), input.data(), received.data(), 2, 2);
    EXPECT_EQ(received, (std::vector<float>{1.0f, 1.25f, 1.5f, 1.75f}));
}

TEST(AudioMixerInternalEffects, DuckVolumeCompressesOnTheChosenSignal)
{
    DuckVolumeState duck;
    duck.SetParameter(DuckVolumeState::kAttackTime, 0.0f);
    duck.SetParameter(DuckVolumeState::kReleaseTime, 0.0f);
    duck.SetParameter(99, 5.0f); // ignored
    const std::vector<float> loud(4, 1.0f), silent(4, 0.0f);
    std::vector<float> out(4, 0.0f);

    // On the side-chain only (mix 1): a silent side-chain leaves the input at the make-up gain.
    ProcessDuckVolume(duck, loud.data(), silent.data(), out.data(), 2, 2, 48000);
    EXPECT_EQ(out, loud);
    // A loud side-chain above the threshold and past the knee: gain = w^((1/ratio - 1) / 2).
    ProcessDuckVolume(duck, loud.data(), loud.data(), out.data(), 2, 2, 48000);
    const float w = (1.0f + 1e-11f + 1e-16f) * 10.0f;
    EXPECT_NEAR(out[3], std::pow(w, -0.25f), 1e-5);
    float levelDB = 0.0f, gainDB = 0.0f;
    duck.GetMeters(levelDB, gainDB);
    EXPECT_NEAR(levelDB, 0.0f, 1e-4);
    EXPECT_NEAR(gainDB, 20.0f * std::log10(std::pow(w, -0.25f)), 1e-3);
    // Mix 0: it detects its own input, whatever the side-chain holds.
    duck.SetParameter(DuckVolumeState::kSidechainMix, 0.0f);
    ProcessDuckVolume(duck, loud.data(), silent.data(), out.data(), 2, 2, 48000);
    EXPECT_NEAR(out[3], std::pow(w, -0.25f), 1e-5);
}
} // namespace

TEST(AudioMixerInternalEffects, FastPowerOfTwoIsExactAtWholeNumbersAndSaturates)
{
    EXPECT_EQ(FastPow2(0.0f), 1.0f);
    EXPECT_EQ(FastPow2(3.0f), 8.0f);
    EXPECT_EQ(FastPow2(-2.0f), 0.25f);
    EXPECT_NEAR(FastPow2(0.5f), 1.41421f, 0.01f);
    EXPECT_EQ(FastPow2(-1e30f), 0.0f);
    EXPECT_TRUE(std::isinf(FastPow2(1e30f)));
    EXPECT_TRUE(std::isnan(FastPow2(std::nanf(""))));
    EXPECT_NEAR(FastLog2(8.0f), 3.0f, 1e-6f);
    EXPECT_NEAR(FastLog2(3.0f), 1.585f, 0.01f);
}
