#include "Platform/WebCamKit/WebCamKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(WebCamKit, MemoryKitOpensFeedsAndStopsCameras)
{
    webcamkit::MemoryWebCamKit kit;
    kit.SetCameras({"Front", "Back"});
    ASSERT_EQ(kit.ListDevices(), 2);
    std::string name;
    EXPECT_TRUE(kit.GetDeviceName(1, name));
    EXPECT_EQ(name, "Back");
    EXPECT_FALSE(kit.GetDeviceName(2, name));
    EXPECT_FALSE(kit.GetDeviceName(-1, name));

    kit.SetIdealFramerate(0, 30.0f);
    EXPECT_EQ(kit.GetWidth(0), 0);
    ASSERT_TRUE(kit.SetupDevice(0, 4, 2));
    EXPECT_FALSE(kit.SetupDevice(0, 4, 2)); // set up already
    kit.SetIdealFramerate(0, 60.0f);        // too late: the camera is set up
    EXPECT_EQ(kit.GetRequestedFramerate(0), 30.0f);
    EXPECT_EQ(kit.GetWidth(0), 4);
    EXPECT_EQ(kit.GetHeight(0), 2);
    EXPECT_EQ(kit.IsFrameNew(0), 0);

    std::vector<std::uint8_t> frame(4 * 2 * 4);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = std::uint8_t(i);
    kit.PushFrame(0, frame);
    EXPECT_EQ(kit.IsFrameNew(0), 1);
    // Rows wider than the frame: each row lands at its row start; shorter rows are refused.
    std::vector<std::uint8_t> rows(2 * 20, 0xEE);
    EXPECT_FALSE(kit.GetPixels(0, rows.data(), 15));
    ASSERT_TRUE(kit.GetPixels(0, rows.data(), 20));
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[15], 15);
    EXPECT_EQ(rows[16], 0xEE);
    EXPECT_EQ(rows[20], 16);
    EXPECT_EQ(kit.IsFrameNew(0), 0);

    kit.Disconnect(0);
    EXPECT_EQ(kit.IsFrameNew(0), -1);
    kit.StopDevice(0);
    EXPECT_EQ(kit.GetWidth(0), 0);
    EXPECT_EQ(kit.IsFrameNew(0), 0);
}

TEST(WebCamKit, MemoryKitListsAtMostTwentyCameras)
{
    webcamkit::MemoryWebCamKit kit;
    kit.SetCameras(std::vector<std::string>(25, "Cam"));
    EXPECT_EQ(kit.ListDevices(), webcamkit::kMaxWebCams);
    std::string name;
    EXPECT_FALSE(kit.GetDeviceName(webcamkit::kMaxWebCams, name));
}

// The machine's kit lists what the machine has (build machines usually have no camera) and
// refuses indices beyond the listing.
TEST(WebCamKit, MachineKitListsCaptureDevices)
{
    std::unique_ptr<webcamkit::WebCamKit> kit = webcamkit::CreateVideo4LinuxKit();
    const int count = kit->ListDevices();
    EXPECT_GE(count, 0);
    EXPECT_LE(count, webcamkit::kMaxWebCams);
    std::string name;
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(kit->GetDeviceName(i, name));
    EXPECT_FALSE(kit->GetDeviceName(count, name));
    EXPECT_FALSE(kit->SetupDevice(count, 0, 0));
    EXPECT_EQ(kit->GetWidth(count), 0);
    EXPECT_EQ(kit->IsFrameNew(count), 0);
    std::uint8_t pixel[4];
    EXPECT_FALSE(kit->GetPixels(count, pixel, 4));
}
