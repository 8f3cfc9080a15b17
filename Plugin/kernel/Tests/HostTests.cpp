/*
 * Checks the host registry, the answers a BaseHost gives when nothing overrides them, and the
 * vtable layout of IHost. The host is one pointer shared by the whole process, so the test of the
 * never-set state and the test of Exit run their statements in a child process and report through
 * its exit code. The other tests work on a local TestHost, and the one that registers it sets null
 * again before the host goes out of scope. The layout test turns member pointers into slot numbers
 * with SlotOf and compares them with fixed values.
 */
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"

namespace
{
// The slot of a virtual member function in the Itanium C++ ABI: the pointer holds 1 + the byte
// offset into the vtable, whose first two entries are the destructors (slot 0).
template <class TMember> std::ptrdiff_t SlotOf(TMember member)
{
    // Mirrors the two words of a member pointer in that ABI. On a 64-bit build, slot 1 lies behind
    // the two destructor entries at byte offset 16, so the pointer word holds 17 and (17 - 1) / 8
    // - 1 gives 1. The result has a meaning for virtual functions only; nothing here checks that.
    struct
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(member) == sizeof(raw));
    std::memcpy(&raw, &member, sizeof(raw));
    return static_cast<std::ptrdiff_t>((raw.pointer - 1) / sizeof(void*)) - 1;
}

// Expectations that fail in the child would not reach the parent's results, so every check is
// folded into one bool and the exit code carries it. The size test comes first in the chain
// because the indexing after it needs both records.
TEST(HostInterfaceTest, GetHostBeforeSetHostLogsOnEveryCallAndReturnsNull)
{
    // Runs in a fresh process so that no earlier SetHost of this test program interferes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            nbtest::LogCapture log;
            const bool firstNull = nbprv::HostInterface::GetHost() == nullptr;
            const bool secondNull = nbprv::HostInterface::GetHost() == nullptr;
            const std::vector<nbtest::LogRecord> records = log.Records();
            const bool logged =
                records.size() == 2 && records[0].kind == 'e' &&
                records[0].function == "nbprv::HostInterface::GetHost" &&
                records[0].message == "Trying to get IHost but it was not set yet. Call SetHost() first." &&
                records[1].message == records[0].message;
            std::exit(firstNull && secondNull && logged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A null that was set differs from a host that was never set: GetHost then returns null without
// writing an error. Registering null also keeps the registry from pointing at the local host after
// the test.
TEST(HostInterfaceTest, SetHostThenNullReturnsTheHostThenNullSilently)
{
    nbtest::LogCapture log;
    nbtest::TestHost host;
    nbprv::HostInterface::SetHost(&host);
    EXPECT_EQ(nbprv::HostInterface::GetHost(), &host);
    nbprv::HostInterface::SetHost(nullptr);
    EXPECT_EQ(nbprv::HostInterface::GetHost(), nullptr);
    EXPECT_TRUE(log.Records().empty());
}

// Each text gets its own value, so a setter that wrote into another one's field would show up in
// the getters below.
TEST(BaseHostTest, StoresTheSixTextsSeparately)
{
    nbtest::TestHost host;
    EXPECT_TRUE(host.GetApplication().empty());
    EXPECT_TRUE(host.GetCacheFolder().empty());
    host.SetApplicationName("client-7");
    host.SetProductName("NimboPromo");
    host.SetCompanyName("Hollowbranch");
    host.SetDataFolder("/d");
    host.SetCacheFolder("/c");
    host.SetApplicationFolder("/a");
    EXPECT_EQ(host.GetApplication(), "client-7");
    EXPECT_EQ(host.GetProduct(), "NimboPromo");
    EXPECT_EQ(host.GetCompany(), "Hollowbranch");
    EXPECT_EQ(host.GetDataFolder(), "/d");
    EXPECT_EQ(host.GetCacheFolder(), "/c");
    EXPECT_EQ(host.GetApplicationFolder(), "/a");
}

TEST(BaseHostTest, DefaultAnswersLeaveEveryServiceToTheKernel)
{
    nbtest::TestHost host;
    // Calling through the interface goes by virtual dispatch. UseLocalFolders answers from
    // TestHost's own field, which starts as false; the other answers checked here come from
    // BaseHost.
    nbprv::IHost& iface = host;
    EXPECT_FALSE(iface.UseLocalFolders());
    EXPECT_EQ(iface.CreateNetworkStatus(), nullptr);
    EXPECT_EQ(iface.CreateAlertDialog(), nullptr);
    EXPECT_EQ(iface.CreateHttpRequest(), nullptr);
    EXPECT_FALSE(iface.OpenUrl("https://example.com/", true));
    EXPECT_FALSE(iface.CanComposeEmail());
    EXPECT_FALSE(iface.ComposeEmail(nullptr, "subject", "body"));
    EXPECT_TRUE(iface.IsNetworkAvailable());
    EXPECT_TRUE(iface.GetUniqueDeviceId().empty());
    EXPECT_TRUE(iface.GetDeviceString2().empty());
    EXPECT_TRUE(iface.GetDeviceString3().empty());
    EXPECT_FALSE(iface.Reserved25());
    EXPECT_EQ(iface.Reserved26("x"), nullptr);
    EXPECT_EQ(iface.Reserved29(), 0);
    EXPECT_EQ(iface.Reserved35(), 0);

    auto object = std::make_shared<int>(1);
    iface.Reserved27(object);
    EXPECT_EQ(object.use_count(), 1); // released
}

TEST(BaseHostTest, ShowAlertDestroysTheCallbackWithoutCallingIt)
{
    nbtest::TestHost host;
    auto token = std::make_shared<int>(0);
    bool called = false;
    const char* buttons[] = {"Yes", "No"};
    // The lambda holds a second reference to token, so the count is 2 until the callback is
    // destroyed. A count of 1 after ShowAlert proves that no copy of the callback was kept for
    // later.
    std::function<void(int)> callback = [token, &called](int) { called = true; };
    EXPECT_FALSE(host.ShowAlert(std::move(callback), "title", "message", 2, buttons));
    EXPECT_FALSE(called);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(BaseHostTest, ExitEndsTheProcessWithTheCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            nbtest::TestHost host;
            host.Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

// Callers built against the interface reach a function by its slot, so the order is part of the
// contract. Inserting a virtual function before GetScreenWidth, for example, would move that one
// from 9 to 10 and shift all that follow.
TEST(IHostTest, SlotsKeepTheirPublishedOrder)
{
    using nbprv::IHost;
    EXPECT_EQ(SlotOf(&IHost::SetApplicationName), 1);
    EXPECT_EQ(SlotOf(&IHost::SetProductName), 2);
    EXPECT_EQ(SlotOf(&IHost::SetCompanyName), 3);
    EXPECT_EQ(SlotOf(&IHost::GetApplication), 4);
    EXPECT_EQ(SlotOf(&IHost::GetProduct), 5);
    EXPECT_EQ(SlotOf(&IHost::GetCompany), 6);
    EXPECT_EQ(SlotOf(&IHost::UseLocalFolders), 7);
    EXPECT_EQ(SlotOf(&IHost::GetWindowHandle), 8);
    EXPECT_EQ(SlotOf(&IHost::GetScreenWidth), 9);
    EXPECT_EQ(SlotOf(&IHost::GetScreenHeight), 10);
    EXPECT_EQ(SlotOf(&IHost::SetDataFolder), 11);
    EXPECT_EQ(SlotOf(&IHost::GetDataFolder), 12);
    EXPECT_EQ(SlotOf(&IHost::SetCacheFolder), 13);
    EXPECT_EQ(SlotOf(&IHost::GetCacheFolder), 14);
    EXPECT_EQ(SlotOf(&IHost::SetApplicationFolder), 15);
    EXPECT_EQ(SlotOf(&IHost::GetApplicationFolder), 16);
    EXPECT_EQ(SlotOf(&IHost::CreateNetworkStatus), 17);
    EXPECT_EQ(SlotOf(&IHost::CreateAlertDialog), 18);
    EXPECT_EQ(SlotOf(&IHost::CreateHttpRequest), 19);
    EXPECT_EQ(SlotOf(&IHost::OpenUrl), 20);
    EXPECT_EQ(SlotOf(&IHost::CanComposeEmail), 21);
    EXPECT_EQ(SlotOf(&IHost::ComposeEmail), 22);
    EXPECT_EQ(SlotOf(&IHost::IsNetworkAvailable), 23);
    EXPECT_EQ(SlotOf(&IHost::ShowAlert), 24);
    EXPECT_EQ(SlotOf(&IHost::Reserved25), 25);
    EXPECT_EQ(SlotOf(&IHost::Reserved26), 26);
    EXPECT_EQ(SlotOf(&IHost::Reserved27), 27);
    EXPECT_EQ(SlotOf(&IHost::Reserved28), 28);
    EXPECT_EQ(SlotOf(&IHost::Reserved29), 29);
    EXPECT_EQ(SlotOf(&IHost::GetUniqueDeviceId), 30);
    EXPECT_EQ(SlotOf(&IHost::GetDeviceString2), 31);
    EXPECT_EQ(SlotOf(&IHost::GetDeviceString3), 32);
    EXPECT_EQ(SlotOf(&IHost::Reserved33), 33);
    EXPECT_EQ(SlotOf(&IHost::Reserved34), 34);
    EXPECT_EQ(SlotOf(&IHost::Reserved35), 35);
    EXPECT_EQ(SlotOf(&IHost::Exit), 36);
}
} // namespace
