/*
 * Checks how the video memory size and the display driver's version are found. Fake DXGI adapters
 * and a registry store in a temporary folder take the place of the machine's own, so each test
 * decides which source can answer. GetVideoMemoryMB tries the monitor's adapter, then the
 * registry, then a fixed fallback, and names the source it used. The driver test also writes a
 * small version image to disk, for the registry entry to lead to.
 */
#include "Runtime/WindowsPlayer/Platform/VideoMemory.h"

#include "Platform/D3D/DXGI.h"
#include "Platform/Win32/Registry.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/PlayerShell/Tests/VersionResourceImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Held in 64 bits, because 4096 of these is 2^32 and would wrap to zero in 32.
constexpr std::uint64_t kVideoTestMB = std::uint64_t(1) << 20;

class VideoMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelva-video-memory-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        registry::SetStoreFolder(m_Folder);
        d3d::RegisterDXGIModule();
    }
    void TearDown() override
    {
        // The adapter list is global, so it is emptied to keep the fakes out of later tests.
        d3d::SetAdaptersForTests({});
        registry::SetStoreFolder(std::string());
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }

    // Each inner list needs three sizes in bytes: dedicated video, dedicated system and shared
    // system memory. Each adapter gets one monitor, so GetMonitorHandle(n, 0) belongs to adapter
    // n.
    static void InstallAdapters(const std::vector<std::vector<std::uint64_t>>& memories)
    {
        std::vector<d3d::AdapterDesc> adapters;
        for (const std::vector<std::uint64_t>& memory : memories)
        {
            d3d::AdapterDesc adapter;
            adapter.description = "test adapter";
            adapter.dedicatedVideoMemory = memory[0];
            adapter.dedicatedSystemMemory = memory[1];
            adapter.sharedSystemMemory = memory[2];
            adapter.monitors.push_back(d3d::MonitorDesc());
            // The list is still empty while the first adapter is being built, so that one alone
            // gets the primary monitor.
            adapter.monitors.back().primary = adapters.empty();
            adapters.push_back(adapter);
        }
        d3d::SetAdaptersForTests(adapters);
    }

    // Video device `index` of the device map with its settings key.
    static void AddVideoDevice(int index, std::uint32_t memoryBytes, const std::string& driver)
    {
        // A single digit after the 000 makes the usual four-digit subkey, so index should stay
        // between 0 and 9.
        const std::string key =
            "SYSTEM\\CurrentControlSet\\Control\\Video\\{device}\\000" + std::to_string(index);
        ASSERT_TRUE(SetRegistryString("HARDWARE\\DEVICEMAP\\VIDEO", "\\Device\\Video" + std::to_string(index),
                                      "\\Registry\\Machine\\" + key, false));
        // The lowest byte goes first, as in a DWORD: 768 MB is 0x30000000 and becomes 00 00 00 30.
        const std::uint8_t bytes[4] = {std::uint8_t(memoryBytes), std::uint8_t(memoryBytes >> 8),
                                       std::uint8_t(memoryBytes >> 16), std::uint8_t(memoryBytes >> 24)};
        ASSERT_TRUE(registry::SetValue(registry::kLocalMachine, key, "HardwareInformation.MemorySize",
                                       registry::kRegDword, bytes, 4));
        ASSERT_TRUE(SetRegistryString(key, "InstalledDisplayDrivers", driver, false));
    }

    std::string m_Folder;
};
} // namespace

TEST_F(VideoMemoryTest, DXGIAnswersForTheMonitorsAdapter)
{
    const struct
    {
        std::uint64_t dedicatedVideo, dedicatedSystem, shared;
        int expected;
    } cases[] = {
        {128 * kVideoTestMB, 0, 1024 * kVideoTestMB, 640}, // integrated: half the shared memory added
        {2048 * kVideoTestMB, 0, 1024 * kVideoTestMB, 2048},
        {512 * kVideoTestMB, 0, 1024 * kVideoTestMB, 512},
        {0, 256 * kVideoTestMB, 1024 * kVideoTestMB, 256},
        {0, 0, 1024 * kVideoTestMB, 1024},
    };
    // Row 0 gives 128 + 1024 / 2 = 640, while 512 MB of dedicated memory is enough to get nothing
    // added. Without dedicated video memory the dedicated system memory answers, and only when
    // both are zero does the shared memory count, then in full.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // The monitor is the second adapter's: the first one's sizes must not answer.
        InstallAdapters({{4096 * kVideoTestMB, 0, 0}, {c.dedicatedVideo, c.dedicatedSystem, c.shared}});
        const char* source = nullptr;
        EXPECT_EQ(GetVideoMemoryMB(d3d::GetMonitorHandle(1, 0), &source), c.expected) << c.expected;
        EXPECT_STREQ(source, "DXGI");
    }
    // Starting from 1 shows that a failed query sets the outputs to zero and does not just leave
    // them alone.
    std::uint64_t video = 1, system = 1, shared = 1;
    EXPECT_EQ(QueryDXGIAdapterMemory(nullptr, video, system, shared), d3d::E_FAIL);
    EXPECT_EQ(video + system + shared, 0u);
}

TEST_F(VideoMemoryTest, RegistryThenFallback)
{
    // An adapter whose sizes are all zero gives no answer, and the registry store is still empty,
    // so the fixed 64 MB remains.
    InstallAdapters({{0, 0, 0}});
    const char* source = nullptr;
    EXPECT_EQ(GetVideoMemoryMB(d3d::GetMonitorHandle(0, 0), &source), 64);
    EXPECT_STREQ(source, "fallback");

    // The standard VGA driver and a device without a memory size are passed over.
    AddVideoDevice(0, 256u << 20, "vga");
    AddVideoDevice(1, 0, "vendor");
    AddVideoDevice(2, 768u << 20, "vendor");
    EXPECT_EQ(QueryRegistryVideoMemoryMB(), 768);
    // Without a monitor no adapter can be matched, so the registry answers.
    EXPECT_EQ(GetVideoMemoryMB(nullptr, &source), 768);
    EXPECT_STREQ(source, "registry");
    // The source is optional; a null pointer must not change the result.
    EXPECT_EQ(GetVideoMemoryMB(nullptr, nullptr), 768);
}

TEST_F(VideoMemoryTest, DisplayDriverVersion)
{
    // The store holds no video device yet, and all three outputs may be null.
    EXPECT_FALSE(GetDisplayDriverInfo(nullptr, nullptr, nullptr));
    const struct
    {
        std::uint32_t most, least;
        // Each value packs two 16-bit parts: 0x00060001 and 0x00070002 make 6.1.7.2. A zero in
        // either of the first two parts means the version is not accepted.
        bool expected;
    } cases[] = {
        {0x00060001, 0x00070002, true},
        {0x00000001, 0x00070002, false}, // 0.x.y.z
        {0x00060000, 0x00070002, false}, // x.0.y.z
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        const std::string driver = m_Folder + "/driver";
        versiontest::VersionTestNode tree = versiontest::FullVersionTree("Vendor");
        tree.value = versiontest::FixedVersionRecord(c.most, c.least, c.most, c.least);
        const std::string written = versiontest::VersionTestTempFile(
            versiontest::BuildVersionImage(versiontest::WriteVersionNode(tree)));
        // The registry names the driver without an extension, so the file needs .dll added to be
        // found. The rename replaces the file of the previous row and works only within one file
        // system.
        ASSERT_EQ(std::rename(written.c_str(), (driver + ".dll").c_str()), 0);
        AddVideoDevice(0, 512u << 20, driver);

        std::string keyPath;
        std::string name;
        std::uint32_t version[2] = {};
        EXPECT_EQ(GetDisplayDriverInfo(&keyPath, &name, version), c.expected) << c.most;
        EXPECT_EQ(keyPath, "SYSTEM\\CurrentControlSet\\Control\\Video\\{device}\\0000");
        EXPECT_EQ(name, driver);
        if (c.expected)
        {
            EXPECT_EQ(version[0], c.most);
            EXPECT_EQ(version[1], c.least);
        }
    }
}
