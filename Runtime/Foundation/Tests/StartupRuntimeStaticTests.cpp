/*
 * Tests a holder that is a global object but creates its content later, from the start-up callback
 * list. The holders below register themselves during static initialisation; the tests then look up
 * their entries, drive one holder by hand, and run the whole list in a child process. Two global
 * counters record constructions and destructions, so a test that checks them has to destroy any
 * existing object first and then set them to zero.
 */
#include "Runtime/Foundation/Startup/RuntimeStatic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
int g_Constructed = 0;
int g_Destructed = 0;

struct Counted
{
    Counted() : value(42) { ++g_Constructed; }
    ~Counted() { ++g_Destructed; }
    int value;
};

// Needs more than the 16 bytes of alignment that the holders use at least, so it shows whether the
// type's own requirement reaches the allocation.
struct alignas(64) OverAligned
{
    char bytes[64];
};

// Holders as the engine declares them: globals, constructed by static initialisers (before
// anything else in this program has touched the memory manager).
RuntimeStatic<Counted> g_Named(kMemManager, "Managers", "MeshVertexFormatManager");
// Both names exceed the limit of 31 characters, and the last argument gives an order other than
// the default 0.
RuntimeStatic<Counted> g_LongNames(kMemUtility, "An area name that is far longer than thirty-one",
                                   "0123456789012345678901234567890123456789", 1);
// Null names are stored as empty strings. The flag leaves out the initialise callback, so start-up
// skips this holder while clean-up still covers it.
RuntimeStatic<Counted> g_OnFirstUse(kMemRenderer, nullptr, nullptr, 0, kRuntimeStaticCreateOnFirstUse);
RuntimeStatic<OverAligned> g_OverAligned(kMemDefault);

// Finds the entry whose user data is the holder's address. Null means either no entry or more than
// one, so a non-null result also proves that the holder registered exactly once.
const StartupCallbackRegistry::Entry* FindEntry(const void* holder)
{
    StartupCallbackRegistry& list = StartupCallbackRegistry::Get();
    const StartupCallbackRegistry::Entry* found = nullptr;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetEntry(i).userData == holder)
        {
            if (found != nullptr)
                return nullptr; // registered twice
            found = &list.GetEntry(i);
        }
    return found;
}

TEST(StartupRuntimeStatic, StaticInitialiserCopiesLabelNamesAndRegisters)
{
    EXPECT_EQ(g_Named.GetLabel().identifier, kMemManagerId);
    EXPECT_STREQ(g_Named.GetAreaName(), "Managers");
    EXPECT_STREQ(g_Named.GetObjectName(), "MeshVertexFormatManager");
    // Counted holds one int and would need less; 16 is the lower bound. The 64 of OverAligned is
    // kept as it is.
    EXPECT_EQ(g_Named.GetAlignment(), 16u);

    // Names are cut to 31 characters and terminated.
    EXPECT_STREQ(g_LongNames.GetAreaName(), "An area name that is far longer");
    // 31 of the 40 digits remain: three full runs of ten and one more 0.
    EXPECT_STREQ(g_LongNames.GetObjectName(), "0123456789012345678901234567890");
    EXPECT_EQ(std::strlen(g_LongNames.GetObjectName()), 31u);
    EXPECT_EQ(g_LongNames.GetLabel().identifier, kMemUtilityId);
    EXPECT_STREQ(g_OnFirstUse.GetAreaName(), "");
    EXPECT_STREQ(g_OnFirstUse.GetObjectName(), "");
    EXPECT_EQ(g_OverAligned.GetAlignment(), 64u);

    struct Expected
    {
        const void* holder;
        StartupCallbackRegistry::CallbackFunction initialize;
        StartupCallbackRegistry::CallbackFunction cleanup;
        int order;
    };
    // The callbacks are static functions of each RuntimeStatic type, so the two types have
    // different pairs; the user data tells holders of the same type apart.
    const Expected expected[] = {
        {&g_Named, &RuntimeStatic<Counted>::StaticInitialize, &RuntimeStatic<Counted>::StaticDestroy, 0},
        {&g_LongNames, &RuntimeStatic<Counted>::StaticInitialize, &RuntimeStatic<Counted>::StaticDestroy, 1},
        {&g_OnFirstUse, nullptr, &RuntimeStatic<Counted>::StaticDestroy, 0},
        {&g_OverAligned, &RuntimeStatic<OverAligned>::StaticInitialize,
         &RuntimeStatic<OverAligned>::StaticDestroy, 0},
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&e - expected));
        const StartupCallbackRegistry::Entry* entry = FindEntry(e.holder);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->initialize, e.initialize);
        EXPECT_EQ(entry->cleanup, e.cleanup);
        EXPECT_EQ(entry->order, e.order);
    }
}

TEST(StartupRuntimeStatic, CreateOnceDestroyOnce)
{
    RuntimeStatic<Counted>& holder = g_OnFirstUse;
    // Puts the holder into a known empty state, whatever ran before. The counters are cleared
    // afterwards, so this destruction is not counted.
    holder.Destroy();
    g_Constructed = g_Destructed = 0;
    ASSERT_TRUE(holder.IsNull());

    holder.Initialize();
    ASSERT_FALSE(holder.IsNull());
    Counted* first = holder.Get();
    EXPECT_EQ(holder->value, 42);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    holder.Initialize(); // already there: nothing happens
    // Both the unchanged address and the construction count of 1 show that the second call kept
    // the existing object.
    EXPECT_EQ(holder.Get(), first);
    EXPECT_EQ(g_Constructed, 1);

    holder.Destroy();
    EXPECT_TRUE(holder.IsNull());
    EXPECT_EQ(g_Destructed, 1);
    holder.Destroy(); // nothing to destroy
    EXPECT_EQ(g_Destructed, 1);
}

TEST(StartupRuntimeStatic, OverAlignedObjectKeepsItsAlignment)
{
    // Initialised by hand, since the start-up list is not run in the test process itself.
    g_OverAligned.Initialize();
    ASSERT_NE(g_OverAligned.Get(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_OverAligned.Get()) % 64, 0u);
    g_OverAligned.Destroy();
    EXPECT_EQ(g_OverAligned.Get(), nullptr);
}

TEST(StartupRuntimeStaticDeathTest, StartUpCreatesAndCleanUpDestroys)
{
    // The threadsafe style starts the test program again for the child, so static initialisers
    // register the holders anew and callbacks run there leave this process untouched. The expected
    // count is 2: g_Named and g_LongNames are created, g_OnFirstUse stays empty, and OverAligned
    // does not touch the counters.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process: the whole program's list runs, as at player start and exit.
    EXPECT_EXIT(
        {
            g_Named.Destroy();
            g_Constructed = g_Destructed = 0;
            StartupCallbackRegistry::ExecuteInitializations();
            bool created = !g_Named.IsNull() && !g_LongNames.IsNull() && g_OnFirstUse.IsNull();
            int constructed = g_Constructed;
            StartupCallbackRegistry::ExecuteCleanup();
            bool destroyed = g_Named.IsNull() && g_LongNames.IsNull();
            std::fprintf(stderr, "created %d destroyed %d constructed %d destructed %d\n", created, destroyed,
                         constructed, g_Destructed);
            ::_exit(created && destroyed && constructed == 2 && g_Destructed == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
