// A call once a download is done: polled in the frame passes of the delayed calls from the
// next frame on, called exactly once, then the poll ends, the download's reference is
// released and the caller's clean-up runs; cancelling or losing the object runs only the
// clean-up.

#include "Runtime/Web/WWW.h"

#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives WWW::CallWhenDone with a clock moved by hand and a download whose end is a plain flag, so
// no test waits on real time or a real transfer. The fixture registers its own time and
// delayed-call managers in the context, and each Frame() advances the clock before running a pass
// of the delayed calls. The two callbacks append to one shared journal, so comparing it checks
// which of them ran, how often and in what order. Reference counts and a destructor counter show
// who still holds the download.
double g_Now = 0.0;
double FakeClock()
{
    return g_Now;
}

// A download whose end the test decides.
class HeldDownload : public WWWCurl
{
public:
    // The counter is kept by reference and written in the destructor, so it must outlive the last
    // Release().
    HeldDownload(int& destroyed)
        : WWWCurl("file:///dev/null", nullptr, 0, WWWHeaders(), false, Hash128(), 0), m_Destroyed(destroyed)
    {
    }
    // Hides the real transfer's state: polling sees the download as running until a test sets the
    // flag.
    bool IsDone() override { return done; }
    bool done = false;

protected:
    ~HeldDownload() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};

// Global because the callbacks are plain functions; it has to be emptied before each scenario.
std::vector<std::string> g_Journal;

void RecordCall(Object* object, void* userData)
{
    // A null object adds a suffix, so a match with "call:a" also proves that the object was
    // passed.
    g_Journal.push_back("call:" + std::string(static_cast<const char*>(userData)) +
                        (object != nullptr ? "" : ":no-object"));
}

void RecordCleanup(void* userData)
{
    g_Journal.push_back("cleanup:" + std::string(static_cast<const char*>(userData)));
}

class CallWhenDoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objtest::EnsureClassTable();
        g_Journal.clear();
        g_Now = 10.0;
        TimeManager::SetRealtimeSource(&FakeClock);
        m_Time = static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Time->SetMaximumDeltaTime(100.0f);
        m_Time->ResetTime(true);
        m_Calls = static_cast<DelayedCallManager*>(
            DelayedCallManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(m_Calls);
        StoreManagerInContext(ManagerContext::kTimeManager, m_Time);
        StoreManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
        m_Owner =
            Object::Produce(objtest::TestThing::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        Frame();
        Frame();
    }

    // Pending calls are dropped first, while the owner and both managers still exist. The owner
    // may already be null, as a test that destroys it clears the pointer.
    void TearDown() override
    {
        m_Calls->ClearAll();
        if (m_Owner != nullptr)
            Object::DestroySingleObject(m_Owner);
        StoreManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
        StoreManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Calls);
        Object::DestroySingleObject(m_Time);
        TimeManager::SetRealtimeSource(nullptr);
    }

    // The clock must move before the time manager updates, and that before the calls run, or the
    // pass would still see the previous frame's time.
    void Frame()
    {
        g_Now += 0.1;
        m_Time->Update();
        m_Calls->Update(2);
    }
    bool Polling() const { return m_Calls->HasDelayedCall(PPtr<Object>(m_Owner), &WWW::PollCallWhenDone); }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    Object* m_Owner = nullptr;
};

TEST_F(CallWhenDoneTest, CallsOnceWhenDoneThenReleasesTheDownloadAndCleansUp)
{
    int destroyed = 0;
    HeldDownload* download = new HeldDownload(destroyed);
    char name[] = "a";
    WWW::CallWhenDone(download, &RecordCall, m_Owner, name, &RecordCleanup);
    // One reference is the test's own, the other is held for the poll.
    EXPECT_EQ(download->GetRefCount(), 2);
    // Not in a pass of the frame it was asked in, nor while the download runs.
    m_Calls->Update(2);
    Frame();
    Frame();
    EXPECT_TRUE(g_Journal.empty());
    EXPECT_TRUE(Polling());

    download->done = true;
    Frame();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"call:a", "cleanup:a"}));
    EXPECT_FALSE(Polling());
    EXPECT_EQ(download->GetRefCount(), 1);
    // A further frame with the download still done would add a third entry if the poll had
    // survived.
    Frame();
    EXPECT_EQ(g_Journal.size(), 2u);
    download->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(CallWhenDoneTest, WithoutADownloadTheCallComesAtTheNextFrame)
{
    char name[] = "none";
    WWW::CallWhenDone(nullptr, &RecordCall, m_Owner, name, &RecordCleanup);
    Frame();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"call:none", "cleanup:none"}));
}

TEST_F(CallWhenDoneTest, CancellingOrLosingTheObjectOnlyCleansUp)
{
    struct Case
    {
        const char* what;
        bool destroyOwner;
    };
    for (const Case& c : {Case{"cancelled", false}, Case{"object gone", true}})
    {
        SCOPED_TRACE(c.what);
        g_Journal.clear();
        int destroyed = 0;
        HeldDownload* download = new HeldDownload(destroyed);
        char name[] = "b";
        WWW::CallWhenDone(download, &RecordCall, m_Owner, name, &RecordCleanup);
        // Already done, so a poll that still ran would journal "call:b" and fail the comparison.
        download->done = true;
        if (c.destroyOwner)
        {
            Object::DestroySingleObject(m_Owner);
            // Keeps TearDown from destroying the owner a second time. This case comes last because
            // the other one needs a live owner.
            m_Owner = nullptr;
            Frame();
        }
        else
        {
            // No frame follows here: the clean-up is expected from within the cancelling itself.
            m_Calls->CancelCallDelayed(PPtr<Object>(m_Owner), &WWW::PollCallWhenDone);
        }
        EXPECT_EQ(g_Journal, (std::vector<std::string>{"cleanup:b"}));
        EXPECT_EQ(download->GetRefCount(), 1);
        download->Release();
        EXPECT_EQ(destroyed, 1);
    }
}
} // namespace
