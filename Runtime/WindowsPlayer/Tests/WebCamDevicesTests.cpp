/*
 * Checks the camera device list against an in-memory kit whose camera names each test sets. The
 * fixture installs its kit before a test and removes it afterwards. WebCamTestNames lists the
 * devices, with or without a refresh, and FindWebCamDeviceIndex then looks a name up among them.
 * The tests cover the numbering of duplicate names, the messages logged when a lookup fails, and
 * the refresh needed before a camera added later can be found.
 */
#include "Runtime/WindowsPlayer/Platform/WebCamDevices.h"

#include "Platform/WebCamKit/WebCamKit.h"
#include "Runtime/Serialization/Tests/SerializationLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> WebCamTestNames(bool refresh)
{
    std::vector<WebCamDeviceEntry> devices;
    GetWebCamDevices(devices, refresh);
    std::vector<std::string> names;
    for (const WebCamDeviceEntry& entry : devices)
    {
        EXPECT_EQ(entry.flags, 1);
        names.push_back(entry.name);
    }
    return names;
}

class WebCamDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override { SetWebCamKit(&m_Kit); }
    // Cleared because the kit is a member and goes away with the fixture.
    void TearDown() override { SetWebCamKit(nullptr); }
    webcamkit::MemoryWebCamKit m_Kit;
};
} // namespace

TEST_F(WebCamDevicesTest, NamesAreMadeUnique)
{
    // A repeated name takes the lowest number still free: in row 1 the third camera cannot become
    // "X 1", which the second already holds, so it becomes "X 2".
    const struct
    {
        std::vector<std::string> cameras;
        std::vector<std::string> listed;
    } cases[] = {
        {{"X", "X", "X"}, {"X", "X 1", "X 2"}},
        {{"X", "X 1", "X"}, {"X", "X 1", "X 2"}},
        {{"Cam", "Other", "Cam"}, {"Cam", "Other", "Cam 1"}},
        {{"x", "X"}, {"x", "X"}}, // names compare exactly
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        m_Kit.SetCameras(c.cameras);
        EXPECT_EQ(WebCamTestNames(true), c.listed);
    }
    // Listed as "A", "A 1", "B"; the empty name stands for the first device.
    m_Kit.SetCameras({"A", "A", "B"});
    WebCamTestNames(true);
    EXPECT_EQ(FindWebCamDeviceIndex("A 1"), 1);
    EXPECT_EQ(FindWebCamDeviceIndex("B"), 2);
    EXPECT_EQ(FindWebCamDeviceIndex(""), 0);
}

TEST_F(WebCamDevicesTest, MissingCamerasAreLogged)
{
    m_Kit.SetCameras({});
    {
        serialtest::LogCapture log;
        EXPECT_EQ(FindWebCamDeviceIndex(""), -1);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(
            log.Messages()[0].find("No available webcams are found. Either there is no webcam connected, or "
                                   "they are all in use by other applications (like Skype)."),
            std::string::npos);
    }
    m_Kit.SetCameras({"Front"});
    // A new capture, so the count of one covers this lookup alone.
    serialtest::LogCapture log;
    EXPECT_EQ(FindWebCamDeviceIndex("Back"), -1);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("Cannot find webcam device Back."), std::string::npos);
}

TEST_F(WebCamDevicesTest, ACameraPluggedInLaterNeedsARefresh)
{
    m_Kit.SetCameras({"First"});
    EXPECT_EQ(WebCamTestNames(false), std::vector<std::string>{"First"});
    // Read after the first listing, so a listing made by the lookup below would show as a higher
    // count.
    const int listings = m_Kit.GetListCount();
    m_Kit.SetCameras({"First", "Second"});
    serialtest::LogCapture log;
    EXPECT_EQ(FindWebCamDeviceIndex("Second"), -1);
    EXPECT_EQ(m_Kit.GetListCount(), listings); // finding does not list again
    EXPECT_EQ(WebCamTestNames(true), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(FindWebCamDeviceIndex("Second"), 1);
}
