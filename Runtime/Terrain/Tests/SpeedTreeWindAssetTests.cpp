// The tree wind asset's stored form: the defaults, 1376 stream bytes for "m_Wind" that read
// back bit for bit, and the byte-swapped reader's floats and flags.

#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Checks that a tree wind asset survives being stored and loaded. Each test makes a live asset,
// changes its wind in place through GetWind, streams it to a byte buffer and reads the buffer into
// a second asset. The buffer holds a four-byte name length, zero for these unnamed assets,
// followed by the wind, so wind offsets start at byte 4. Reading is done in native or swapped byte
// order, chosen at compile time.
struct AssetDeleter
{
    void operator()(SpeedTreeWindAsset* asset) const { Object::DestroySingleObject(asset); }
};
using AssetHolder = std::unique_ptr<SpeedTreeWindAsset, AssetDeleter>;

AssetHolder NewAsset()
{
    terraintest::EnsureTerrain();
    // The class is registered only if no earlier test in the process has done so. This must come
    // before Produce, which creates the object by class ID.
    if (Object::ClassIDToRTTI(SpeedTreeWindAsset::GetClassIDStatic()) == nullptr)
        RegisterSpeedTreeWindAssetClass();
    terraintest::UseRealFactory<SpeedTreeWindAsset>();
    return AssetHolder(static_cast<SpeedTreeWindAsset*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(SpeedTreeWindAsset::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault))));
}

dynamic_array<uint8_t> Write(SpeedTreeWindAsset& asset)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A non-fatal check, because the fatal gtest macros cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(streamtest::WriteStreamed(asset, bytes));
    return bytes;
}

template <bool kSwap> void Read(SpeedTreeWindAsset& asset, const dynamic_array<uint8_t>& bytes)
{
    streamtest::ReadStreamed<kSwap>(asset, bytes);
}

const size_t kFloats = 337;

TEST(SpeedTreeWindAssetTest, DefaultsOfANewWind)
{
    AssetHolder asset = NewAsset();
    const SpeedTreeWind& wind = asset->GetWind();
    EXPECT_EQ(wind.m_sParams.m_fStrengthResponse, 5.0f);
    EXPECT_EQ(wind.m_sParams.m_fDirectionResponse, 2.5f);
    EXPECT_EQ(wind.m_sParams.m_fGlobalHeight, 50.0f);
    EXPECT_EQ(wind.m_sParams.m_fGustDurationMax, 4.0f);
    EXPECT_EQ(wind.m_sParams.m_sLeaves[1].m_fTwitchSharpness, 20.0f);
    EXPECT_EQ(wind.m_sParams.m_sBranches[0].m_fTwitch, 0.75f);
    EXPECT_EQ(wind.m_sParams.m_afOscillation[9][9], 0.0f);
    for (bool option : wind.m_abOptions)
        EXPECT_FALSE(option);
}

TEST(SpeedTreeWindAssetTest, TheWindRoundTripsBitForBitIn1376Bytes)
{
    AssetHolder source = NewAsset();
    SpeedTreeWind& wind = source->GetWind();
    // Every float a distinct bit pattern (negative zero and a NaN payload among them).
    float* floats = reinterpret_cast<float*>(&wind);
    for (size_t i = 0; i < kFloats; ++i)
    {
        // Gives 1.0 for i = 0 and 0x3F996230, about 1.2, for i = 336. The patterns are distinct
        // and finite, so a swapped or dropped float shows up.
        const uint32_t bits = 0x3F800000u + uint32_t(i) * 0x1357u;
        std::memcpy(&floats[i], &bits, 4);
    }
    const uint32_t negativeZero = 0x80000000u, nan = 0x7FC01234u;
    // Copied as bytes so that no float conversion can alter the NaN payload. The comparisons below
    // use memcmp for a like reason: NaN differs from itself and -0 equals +0.
    std::memcpy(&floats[7], &negativeZero, 4);
    std::memcpy(&floats[300], &nan, 4);
    for (int i = 0; i < NUM_WIND_OPTIONS; ++i)
        wind.m_abOptions[i] = (i % 3) == 0;
    const dynamic_array<uint8_t> bytes = Write(*source);
    ASSERT_EQ(bytes.size(), 4u + 1376u) << "an empty name, then the wind";
    EXPECT_EQ(std::memcmp(bytes.data() + 4, &wind, 1376), 0) << "the stream is the packed memory";

    AssetHolder copy = NewAsset();
    Read<false>(*copy, bytes);
    EXPECT_EQ(std::memcmp(&copy->GetWind(), &wind, 1376), 0);
}

TEST(SpeedTreeWindAssetTest, TheSwappedReaderTurnsFloatsAndKeepsFlags)
{
    AssetHolder source = NewAsset();
    source->GetWind().m_abOptions[BRANCH_DIRECTIONAL_1] = true;
    dynamic_array<uint8_t> bytes = Write(*source);
    // Big-endian 1.0 as the first float, the name length swapped too.
    const uint8_t one[4] = {0x3F, 0x80, 0x00, 0x00};
    std::memcpy(bytes.data() + 4, one, 4);
    AssetHolder copy = NewAsset();
    // The name length is zero, which reads the same in either byte order, so a natively written
    // stream can be fed to the swapping reader. Flags are single bytes and have no order to turn.
    Read<true>(*copy, bytes);
    EXPECT_EQ(copy->GetWind().m_sParams.m_fStrengthResponse, 1.0f);
    EXPECT_TRUE(copy->GetWind().m_abOptions[BRANCH_DIRECTIONAL_1]);
    EXPECT_FALSE(copy->GetWind().m_abOptions[GLOBAL_WIND]);
}
} // namespace
