// The ads settings manager: its defaults, the game identifiers of the two mobile platforms and
// the refusals of the others, the platform mask, and the stored form in field order.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Network/ZelvaAdsSettings.h"
#include "Runtime/Network/ZelvaAnalyticsManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Registers the class when no test did yet. Other tests of this program fill the class table
// with records that have no factory (the engine's classes as the object tests know them), so
// a record that exists may still lack one: the class's own is set then.
template <class T> void EnsureClass(void (*registerClass)())
{
    if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
    {
        registerClass();
        Object::InitializeAllClasses();
    }
    classtest::FillFactories<T>();
}

ZelvaAdsSettings* NewSettings()
{
    EnsureClass<ZelvaAdsSettings>(&RegisterZelvaAdsSettingsClass);
    ZelvaAdsSettings* settings = static_cast<ZelvaAdsSettings*>(
        Object::Produce(ZelvaAdsSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (settings != nullptr)
        settings->Reset();
    return settings;
}
} // namespace

TEST(ZelvaAdsSettingsTest, GameIdsPlatformsAndTheirRefusals)
{
    ZelvaAdsSettings* settings = NewSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->m_Enabled);
    EXPECT_TRUE(settings->m_InitializeOnStartup);
    EXPECT_FALSE(settings->m_TestMode);
    // After Reset every platform reads as enabled.
    for (int platform : {0, 5, 8, 11, 31, 40})
        EXPECT_TRUE(settings->IsPlatformEnabled(platform)) << platform;

    settings->SetGameId(ZelvaAdsSettings::kIosPlatform, "ios-1");
    settings->SetGameId(ZelvaAdsSettings::kAndroidPlatform, "android-2");
    EXPECT_EQ(settings->GetGameId(8), "ios-1");
    EXPECT_EQ(settings->GetGameId(11), "android-2");
    logcapture::Lines().clear();
    EXPECT_EQ(settings->GetGameId(0), "");
    settings->SetGameId(3, "x");
    EXPECT_EQ(logcapture::Lines(),
              (std::vector<std::string>{"Error: Trying to get gameId on unsupported platform",
                                        "Error: Trying to set gameId on unsupported platform"}));

    // Only the two mobile platforms change their bit; 40 reads bit 8.
    settings->SetPlatformEnabled(5, false);
    EXPECT_TRUE(settings->IsPlatformEnabled(5));
    settings->SetPlatformEnabled(8, false);
    EXPECT_FALSE(settings->IsPlatformEnabled(8));
    EXPECT_FALSE(settings->IsPlatformEnabled(40));
    EXPECT_EQ(settings->m_EnabledPlatforms, ~(1u << 8));
    settings->SetPlatformEnabled(8, true);
    EXPECT_EQ(settings->m_EnabledPlatforms, 0xFFFFFFFFu);
    Object::DestroySingleObject(settings);
}

TEST(ZelvaAdsSettingsTest, TheStoredFormKeepsItsFieldOrder)
{
    ZelvaAdsSettings* source = NewSettings();
    source->m_Enabled = true;
    source->m_TestMode = true;
    source->m_InitializeOnStartup = false;
    source->SetPlatformEnabled(11, false);
    source->SetGameId(8, "abc");
    source->SetGameId(11, "de");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(*source, bytes);
    // Three bools, alignment, the mask, then each string (length, bytes) aligned to 4.
    const uint8_t expected[] = {1,   0,   1,   0, 0xFF, 0xF7, 0xFF, 0xFF, 3,   0,   0, 0,
                                'a', 'b', 'c', 0, 2,    0,    0,    0,    'd', 'e', 0, 0};
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof(expected)), 0);

    ZelvaAdsSettings* target = NewSettings();
    streamtest::ReadStreamed(*target, bytes);
    EXPECT_TRUE(target->m_Enabled);
    EXPECT_FALSE(target->m_InitializeOnStartup);
    EXPECT_TRUE(target->m_TestMode);
    EXPECT_FALSE(target->IsPlatformEnabled(11));
    EXPECT_EQ(target->GetGameId(8), "abc");
    EXPECT_EQ(target->GetGameId(11), "de");
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(target);
}

TEST(ZelvaAnalyticsManagerTest, DefaultsResetAndTheStoredForm)
{
    EnsureClass<ZelvaAnalyticsManager>(&RegisterZelvaAnalyticsManagerClass);
    ZelvaAnalyticsManager* manager = static_cast<ZelvaAnalyticsManager*>(
        Object::Produce(ZelvaAnalyticsManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->m_Enabled);
    EXPECT_TRUE(manager->m_InitializeOnStartup);
    EXPECT_FALSE(manager->m_TestMode);
    manager->m_Enabled = manager->m_TestMode = true;
    manager->m_InitializeOnStartup = false;
    manager->m_TestEventUrl = "http://127.0.0.1/e";
    manager->Reset();
    EXPECT_FALSE(manager->m_Enabled);
    EXPECT_TRUE(manager->m_InitializeOnStartup);
    EXPECT_FALSE(manager->m_TestMode);
    EXPECT_EQ(manager->m_TestEventUrl, "http://127.0.0.1/e"); // the addresses stay

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(*manager, bytes);
    // Three bools and alignment, then the two strings, each aligned.
    ASSERT_EQ(bytes.size(), 4u + 4u + 20u + 4u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0);
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 4, 4);
    EXPECT_EQ(length, 18u);
    Object::DestroySingleObject(manager);
}
