// The quality settings through the services the player installs at start-up: the user's level
// kept in the player preferences, a display request that keeps the pending resolution, and the
// level's display values that the device back ends get in their display record.

#include "Platform/Win32/Registry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
bool QualityPrefsTestNames(std::string& company, std::string& product)
{
    company = "Quality Company";
    product = "Quality Game";
    return true;
}

// Records every resolution request; 640 x 480 windowed at 60 Hz otherwise.
class QualityRecordingScreen : public ScreenManager
{
public:
    void RequestResolution(int width, int height, bool fullscreen, int refreshRate) override
    {
        requests.push_back({width, height, fullscreen ? 1 : 0, refreshRate});
        ScreenManager::RequestResolution(width, height, fullscreen, refreshRate);
    }
    bool SetResolutionImmediate(int, int, bool, int) override { return true; }
    Resolution GetCurrentResolution() override { return {640, 480, 60}; }
    int GetWidth() override { return 640; }
    int GetHeight() override { return 480; }
    std::vector<std::vector<int>> requests;
};

class QualityPlayerServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelva-quality-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        const char* config = std::getenv("XDG_CONFIG_HOME");
        m_HadConfig = config != nullptr;
        m_SavedConfig = m_HadConfig ? config : "";
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        registry::SetStoreFolder(std::string());
        SetPlayerPrefsNamesFunction(&QualityPrefsTestNames);
        RuntimeInitialize();
        QualitySettings::RegisterClass();
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Quality, nullptr);
        m_Quality->Reset();
    }
    void TearDown() override
    {
        StoreManagerInContext(ManagerContext::kQualitySettings, nullptr);
        if (m_Quality != nullptr)
            Object::DestroySingleObject(m_Quality);
        if (GetScreenManagerPtr() != nullptr)
            ReleaseScreenManager();
        delete SetGfxDevice(nullptr);
        RuntimeCleanup();
        SetPlayerPrefsNamesFunction(nullptr);
        registry::SetStoreFolder(std::string());
        if (m_HadConfig)
            setenv("XDG_CONFIG_HOME", m_SavedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    QualitySettings* m_Quality = nullptr;
    std::string m_Folder;
    bool m_HadConfig = false;
    std::string m_SavedConfig;
};
} // namespace

TEST_F(QualityPlayerServicesTest, TheChosenLevelIsKeptInThePlayerPreferencesAndClampedWhenRead)
{
    m_Quality->SetCurrentIndex(-1, false);
    EXPECT_EQ(PlayerPrefs::GetInt(kQualityPreferenceKey, -7), 0);
    m_Quality->SetCurrentIndex(2, false);
    EXPECT_EQ(PlayerPrefs::GetInt(kQualityPreferenceKey, -7), 2);

    const int stored[][2] = {{9, 5}, {-2, 0}, {4, 4}};
    for (const auto& c : stored)
    {
        ASSERT_TRUE(PlayerPrefs::SetInt(kQualityPreferenceKey, c[0]));
        m_Quality->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(m_Quality->GetCurrentIndex(), c[1]) << "stored " << c[0];
    }
}

TEST_F(QualityPlayerServicesTest, ADisplayChangeRequestsThePendingOrCurrentResolutionAgain)
{
    QualityRecordingScreen* screen = new QualityRecordingScreen();
    SetScreenManager(screen);
    m_Quality->SetCurrentIndex(3, false);

    // "Good" to "Beautiful" changes anti-aliasing: with nothing pending, the current values.
    m_Quality->SetCurrentIndex(4, true);
    ASSERT_EQ(screen->requests.size(), 1u);
    EXPECT_EQ(screen->requests[0], (std::vector<int>{640, 480, 0, 60}));

    // A pending request wins over the current values; without expensive changes nothing.
    screen->ApplyPendingResolution();
    screen->ScreenManager::RequestResolution(1024, 768, true, 75);
    m_Quality->SetCurrentIndex(3, false);
    EXPECT_EQ(screen->requests.size(), 1u);
    m_Quality->SetCurrentIndex(4, true);
    ASSERT_EQ(screen->requests.size(), 2u);
    EXPECT_EQ(screen->requests[1], (std::vector<int>{1024, 768, 1, 75}));
}

TEST_F(QualityPlayerServicesTest, TheDeviceHoldsTheDisplayValuesOfTheLevelInEffect)
{
    QualityRecordingScreen* screen = new QualityRecordingScreen();
    SetScreenManager(screen);
    SetGfxDevice(CreateNullGfxDevice());
    // The player reads the level of the quality settings in the manager context.
    StoreManagerInContext(ManagerContext::kQualitySettings, m_Quality);
    // Each step in turn, with the anti-aliasing and vertical sync then held and whether a
    // resolution request brought them. The default levels: "Fast" 0/0, "Beautiful" 2/1.
    struct Step
    {
        const char* name;
        void (*change)(QualitySettings&);
        int antiAliasing, vSyncCount;
        bool requested;
    };
    const Step steps[] = {
        {"the stored level loaded",
         [](QualitySettings& q)
         {
             PlayerPrefs::SetInt(kQualityPreferenceKey, 4);
             q.AwakeFromLoad(kDefaultAwakeFromLoad);
         },
         2, 1, false},
        {"a level chosen without expensive changes", [](QualitySettings& q) { q.SetCurrentIndex(1, false); },
         0, 0, false},
        {"a level chosen with expensive changes", [](QualitySettings& q) { q.SetCurrentIndex(4, true); }, 2,
         1, true},
        {"the anti-aliasing set", [](QualitySettings& q) { q.SetAntiAliasing(8); }, 8, 1, true},
        {"the vertical sync set", [](QualitySettings& q) { q.SetVSyncCount(0); }, 8, 0, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const size_t requestsBefore = screen->requests.size();
        step.change(*m_Quality);
        // The device gets the level's values in its display record.
        EXPECT_EQ(GetGfxDevice().GetDisplaySettings().samples, step.antiAliasing);
        EXPECT_EQ(GetGfxDevice().GetDisplaySettings().vSyncCount, step.vSyncCount);
        if (step.requested)
            EXPECT_EQ(screen->requests.size(), requestsBefore + 1);
        else
            EXPECT_EQ(screen->requests.size(), requestsBefore);
    }
}
