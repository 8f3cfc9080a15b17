#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Every callback appends "i<tag>" or "c<tag>" to this journal; the tag is the user data.
std::vector<std::string> g_Journal;

struct Tag
{
    std::string name;
};

void JournalInit(void* userData)
{
    g_Journal.push_back("i" + static_cast<Tag*>(userData)->name);
}

void JournalCleanup(void* userData)
{
    g_Journal.push_back("c" + static_cast<Tag*>(userData)->name);
}

class StartupCallbackRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { g_Journal.clear(); }

    void Add(const char* name, int order, bool withInit = true, bool withCleanup = true)
    {
        m_Tags.push_back(std::make_unique<Tag>(Tag{name}));
        m_List.Add(withInit ? JournalInit : nullptr, withCleanup ? JournalCleanup : nullptr, order,
                   m_Tags.back().get());
    }

    std::vector<std::unique_ptr<Tag>> m_Tags;
    StartupCallbackRegistry m_List;
};

TEST_F(StartupCallbackRegistryTest, RunsByOrderAndCleansUpInReverse)
{
    // Registered out of order: a -1 after entries of order 0, and 2 before 1.
    Add("a0", 0);
    Add("b0", 0);
    Add("two", 2);
    Add("minus", -1);
    Add("one", 1);
    Add("c0", 0);

    m_List.RunInitializations();
    ASSERT_EQ(g_Journal.size(), 6u);
    EXPECT_EQ(g_Journal[0], "iminus");
    // Equal orders have no fixed relative order: only the group is checked.
    std::vector<std::string> zeros(g_Journal.begin() + 1, g_Journal.begin() + 4);
    std::sort(zeros.begin(), zeros.end());
    EXPECT_EQ(zeros, (std::vector<std::string>{"ia0", "ib0", "ic0"}));
    EXPECT_EQ(g_Journal[4], "ione");
    EXPECT_EQ(g_Journal[5], "itwo");

    std::vector<std::string> initOrder = g_Journal;
    g_Journal.clear();
    m_List.RunCleanup();
    ASSERT_EQ(g_Journal.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(g_Journal[i], "c" + initOrder[5 - i].substr(1)) << i;

    // The list is sorted in place, so the entries themselves are in ascending order.
    for (int i = 1; i < m_List.GetCount(); ++i)
        EXPECT_LE(m_List.GetEntry(i - 1).order, m_List.GetEntry(i).order);
}

TEST_F(StartupCallbackRegistryTest, OrdersCompareAsSignedIntegers)
{
    Add("max", 0x7fffffff);
    Add("min", int(0x80000000));
    Add("zero", 0);
    m_List.RunInitializations();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"imin", "izero", "imax"}));
}

TEST_F(StartupCallbackRegistryTest, SecondRunSkipsDoneEntriesAndRunsNewOnes)
{
    Add("first", 0);
    m_List.RunInitializations();
    EXPECT_TRUE(m_List.GetEntry(0).done);

    // Registered between the two runs, with an order that sorts it first.
    Add("late", -5);
    m_List.RunInitializations();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"ifirst", "ilate"}));

    g_Journal.clear();
    m_List.RunInitializations();
    EXPECT_TRUE(g_Journal.empty());
}

TEST_F(StartupCallbackRegistryTest, OneSidedEntries)
{
    // Clean-up only: skipped at initialisation, still cleaned up; initialise only: never
    // cleaned up.
    Add("cleanupOnly", 0, false, true);
    Add("initOnly", 1, true, false);
    EXPECT_FALSE(m_List.GetEntry(0).done);

    m_List.RunInitializations();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"iinitOnly"}));
    EXPECT_FALSE(m_List.GetEntry(0).done);

    g_Journal.clear();
    m_List.RunCleanup();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"ccleanupOnly"}));
}

// A callback that registers two more entries into the list it is run from, one of them
// with a lower order than its own: both are still visited in the same walk.
StartupCallbackRegistry* g_ReentrantList = nullptr;
Tag g_ChildA{"childA"};
Tag g_ChildB{"childB"};

void RegisterMore(void*)
{
    g_Journal.push_back("iparent");
    g_ReentrantList->Add(JournalInit, nullptr, -10, &g_ChildA);
    g_ReentrantList->Add(JournalInit, nullptr, 10, &g_ChildB);
}

TEST_F(StartupCallbackRegistryTest, EntriesRegisteredDuringTheWalkRunInIt)
{
    g_ReentrantList = &m_List;
    m_List.Add(RegisterMore, nullptr, 0, nullptr);
    Add("last", 1);
    m_List.RunInitializations();
    EXPECT_EQ(g_Journal, (std::vector<std::string>{"iparent", "ilast", "ichildA", "ichildB"}));
    EXPECT_EQ(m_List.GetCount(), 4);
    for (int i = 0; i < m_List.GetCount(); ++i)
        EXPECT_TRUE(m_List.GetEntry(i).done) << i;
}

void Noop(void*) {}

TEST(StartupCallbackRegistryLimit, HoldsExactly350Entries)
{
    auto list = std::make_unique<StartupCallbackRegistry>();
    for (int i = 0; i < StartupCallbackRegistry::kMaxCallbacks; ++i)
        list->Add(Noop, Noop, i % 7 - 3, nullptr);
    EXPECT_EQ(list->GetCount(), 350);
    list->RunInitializations();
    for (int i = 0; i < list->GetCount(); ++i)
        ASSERT_TRUE(list->GetEntry(i).done);
}

TEST(StartupCallbackRegistryLimitDeathTest, The351stRegistrationEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static StartupCallbackRegistry list;
            for (int i = 0; i < StartupCallbackRegistry::kMaxCallbacks; ++i)
                list.Add(Noop, nullptr, 0, nullptr);
            list.Add(Noop, nullptr, 0, nullptr);
            ::_exit(0); // not reached when the limit holds
        },
        ::testing::ExitedWithCode(255), "Too many start-up callbacks");
}

// The process-wide list as the player uses it. The registrars below ran during this
// program's static initialisation; the list is executed in a fresh child process so the
// other entries of the program run there and not in this test process.
Tag g_GlobalEarly{"globalEarly"};
Tag g_GlobalLate{"globalLate"};
StartupCallbackRegistrar g_LateRegistrar(JournalInit, JournalCleanup, 2, &g_GlobalLate);
StartupCallbackRegistrar g_EarlyRegistrar(JournalInit, JournalCleanup, -1, &g_GlobalEarly);

int FindJournal(const std::string& text)
{
    for (size_t i = 0; i < g_Journal.size(); ++i)
        if (g_Journal[i] == text)
            return int(i);
    return -1;
}

TEST(StartupCallbackRegistryDeathTest, ProcessWideListRunsRegistrarsOfStaticInitialisation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartupCallbackRegistry::ExecuteInitializations();
            int early = FindJournal("iglobalEarly");
            int late = FindJournal("iglobalLate");
            g_Journal.clear();
            StartupCallbackRegistry::ExecuteCleanup();
            int lateCleanup = FindJournal("cglobalLate");
            int earlyCleanup = FindJournal("cglobalEarly");
            std::fprintf(stderr, "init %d<%d cleanup %d<%d\n", early, late, lateCleanup, earlyCleanup);
            bool ok = early >= 0 && late > early && lateCleanup >= 0 && earlyCleanup > lateCleanup;
            ::_exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StartupCallbackRegistryGlobal, RegistrarsFillTheProcessWideList)
{
    // Each registrar made exactly one entry with its arguments.
    StartupCallbackRegistry& list = StartupCallbackRegistry::Get();
    int found = 0;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const StartupCallbackRegistry::Entry& entry = list.GetEntry(i);
        if (entry.userData == &g_GlobalEarly)
        {
            EXPECT_EQ(entry.order, -1);
            EXPECT_EQ(entry.initialize, &JournalInit);
            EXPECT_EQ(entry.cleanup, &JournalCleanup);
            ++found;
        }
    }
    EXPECT_EQ(found, 1);
}
} // namespace
