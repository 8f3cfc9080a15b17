// The processor: processor switches and memory budgets, budget raises, queue memory,
// integration per frame, and the worker thread's life.

#include "Runtime/TexturesProcedural/Tests/ProceduralTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using proctest::CountLines;
using proctest::ProceduralTest;

namespace
{
// Cuts the switch bytes out of the hardware record and widens them to int, so a failed comparison
// prints numbers and not characters.
std::vector<int> Switches(int usage, int processors)
{
    uint8_t record[kSubstanceKitHardResourcesSize];
    SubstanceSystem::FillHardResources(record, usage, processors, 0);
    return std::vector<int>(record + kSubstanceKitSwitchOffset,
                            record + kSubstanceKitSwitchOffset + kSubstanceKitSwitchCount);
}

// Reads the budget from the record the engine holds, not from the handle's own fields, so it shows
// what actually reached the engine. The copy through memcpy avoids relying on the alignment of the
// byte offset.
uint32_t Budget(SubstanceHandle* handle)
{
    uint32_t budget = 0;
    std::memcpy(&budget, substanceKitHandleGetHardResources(handle->engineHandle) + kSubstanceKitBudgetOffset,
                4);
    return budget;
}
} // namespace

TEST(SubstanceSystemRecordTest, ProcessorSwitchesFollowTheUsage)
{
    struct Case
    {
        int usage, processors, on;
    };
    // Usage 1 turns on one switch, usage 2 half the processors rounded down but at least one (8
    // gives 4, 3 gives 1, 0 gives 1), and usages 0 and 3 turn on 32.
    const Case cases[] = {{1, 8, 1}, {2, 8, 4}, {0, 8, 32}, {3, 8, 32}, {2, 1, 1}, {2, 0, 1}, {2, 3, 1}};
    for (const Case& c : cases)
    {
        const std::vector<int> switches = Switches(c.usage, c.processors);
        // A switch that is on holds 9, one that is off holds 1.
        for (int i = 0; i < kSubstanceKitSwitchCount; ++i)
            EXPECT_EQ(switches[size_t(i)], i < c.on ? 9 : 1)
                << "usage " << c.usage << " on " << c.processors << " processors, switch " << i;
    }
    // Levels 0 and 2 are 128 and 512 MiB. Level 3 yields 0, which means no limit, while level 4
    // yields the smallest budget, a single byte.
    EXPECT_EQ(MemoryBudgetForLevel(0), 134217728u);
    EXPECT_EQ(MemoryBudgetForLevel(2), 536870912u);
    EXPECT_EQ(MemoryBudgetForLevel(3), 0u);
    EXPECT_EQ(MemoryBudgetForLevel(4), 1u);
}

TEST_F(ProceduralTest, TheWorkerThreadRunsUnderItsName)
{
    SubstanceSystem* system = GetSubstanceSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->IsThreadRunning());
    EXPECT_EQ(system->GetProcessorUsage(), 1);
    // The thread names itself when it starts (the kernel keeps 15 characters).
    bool found = false;
    // The thread may not have named itself when the test begins, so the task list is read again
    // for up to 1000 rounds.
    for (int attempt = 0; attempt < 1000 && !found; ++attempt)
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            // The name is exactly 15 characters long, the most the kernel keeps.
            found |= name == "ZelvaSubstanceT";
        }
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(found);
}

TEST_F(ProceduralTest, BudgetsFollowTheCacheSizeAndRaisesStopAtNoLimit)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate);
    // The handle exists once the material has been processed, so the test settles before reading
    // it.
    Settle(material);
    SubstanceHandle* handle = material->GetData().handle;
    ASSERT_NE(handle, nullptr);
    SubstanceSystem* system = GetSubstanceSystem();
    struct Case
    {
        int cacheSize;
        uint32_t idle, working;
    };
    // Idle uses the cache size's own level and working the next one up: 4 idles at one byte and
    // works at level 0, 0 works at level 1 (256 MiB), and 3 stays without limit.
    const Case cases[] = {{4, 1u, 134217728u}, {0, 134217728u, 268435456u}, {3, 0u, 0u}};
    for (const Case& c : cases)
    {
        material->SetCacheSize(c.cacheSize);
        system->SetMemoryBudget(handle, false, false);
        EXPECT_EQ(Budget(handle), c.idle) << "cache size " << c.cacheSize;
        system->SetMemoryBudget(handle, true, false);
        EXPECT_EQ(Budget(handle), c.working) << "cache size " << c.cacheSize;
    }
    EXPECT_EQ(material->GetCacheSize(), 3) << "the script property reads the working level";

    handle->SetCacheSize(4);
    ASSERT_EQ(handle->workingLevel, 0);
    // The copy refers to the same handle, so raises made through the record show up in
    // handle->workingLevel.
    ProceduralMaterialData record(material->GetData());
    system->SetCurrentRecord(&record);
    // Three raises lead from level 0 through 1 and 2 to 3, where there is no limit left to raise.
    for (int i = 0; i < 3; ++i)
        system->OnBudgetExceeded();
    EXPECT_EQ(handle->workingLevel, 3);
    EXPECT_EQ(Budget(handle), 0u);
    system->OnBudgetExceeded();
    EXPECT_EQ(handle->workingLevel, 3) << "a fourth does nothing";
    // The record is a local variable, so the system must let go of it before the test returns.
    system->SetCurrentRecord(nullptr);
}

TEST_F(ProceduralTest, QueuesKeepTheirMemoryUpTo42Commands)
{
    SubstanceSystem* system = GetSubstanceSystem();
    // The two counts lie on either side of the limit: a queue of 42 is emptied but keeps its
    // allocation, one of 43 gives it back.
    for (size_t count : {size_t(42), size_t(43)})
    {
        dynamic_array<SubstanceCommand> queue;
        SubstanceCommand command;
        command.type = kSubstanceCmdEnableRebuilds;
        for (size_t i = 0; i < count; ++i)
            queue.push_back(command);
        system->ProcessCommands(queue);
        EXPECT_EQ(queue.size(), 0u);
        EXPECT_EQ(queue.capacity() != 0, count == 42) << count << " commands";
    }
}

TEST_F(ProceduralTest, OneUpdateIntegratesTheFortyLowestMaterialIDs)
{
    SubstanceSystem* system = GetSubstanceSystem();
    const int32_t base = 1 << 28; // no such objects: their buffers are freed on integration
    // The lock is held over the whole batch, so the hundred results become visible together.
    system->Lock();
    // Posted from the highest ID down, so taking the lowest first proves sorting and not arrival
    // order.
    for (int32_t i = 99; i >= 0; --i)
    {
        SubstanceCommand command;
        command.type = kSubstanceCmdResult;
        command.args[0] = uint64_t(base + i);
        command.args[1] = 7;
        command.args[2] = uint64_t(reinterpret_cast<uintptr_t>(SubstanceAllocate(64, 16)));
        system->PostResult(command);
    }
    system->Unlock();
    system->Update(false);
    const std::vector<int32_t> waiting = system->GetWaitingIntegrations();
    // 100 results less the 40 integrated leave 60, with IDs from base + 40 to base + 99.
    ASSERT_EQ(waiting.size(), 60u);
    EXPECT_EQ(waiting.front(), base + 40);
    EXPECT_EQ(waiting.back(), base + 99);
    EXPECT_EQ(system->GetOutstandingResults(), 60);
    EXPECT_EQ(m_Device.fences, 0u) << "a fence only once every result is integrated";
    // The second update leaves 20 and the third takes those, which brings the outstanding count to
    // zero and inserts the single fence.
    system->Update(false);
    system->Update(false);
    EXPECT_TRUE(system->GetWaitingIntegrations().empty());
    EXPECT_EQ(m_Device.fences, 1u);
    system->WaitForAll();
    EXPECT_EQ(m_Device.waits.load(), 1);
}

TEST_F(ProceduralTest, AnImageRequestAnsweredWithoutTextureIsOpaqueRed)
{
    SubstanceSystem* system = GetSubstanceSystem();
    std::atomic<bool> answered{false};
    Image holder(2, 2, kTexFormatRGBA32);
    // RequestTextureInput blocks until it is answered, so it needs a thread of its own while this
    // one plays the main thread.
    std::thread worker(
        [&]
        {
            system->RequestTextureInput(1, 2, &holder);
            answered = true;
        });
    // The request is answered once the worker has posted it, however long its thread takes
    // to start; an answer given before would find nothing to answer and leave it waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!system->HasPendingImageRequest() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool posted = system->HasPendingImageRequest();
    // Not a fatal assertion: returning early would destroy a thread that has not been joined,
    // which ends the process.
    EXPECT_TRUE(posted) << "the worker's image request was not seen within 10 seconds";
    EXPECT_FALSE(answered.load()) << "the request returned before it was answered";
    system->AnswerTextureInputRequestWithRed();
    EXPECT_FALSE(system->HasPendingImageRequest());
    // Should the request come late, keep answering it: the worker is never left waiting.
    while (!posted && !answered.load())
    {
        system->AnswerTextureInputRequestWithRed();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Joining first makes the worker's writes to the image visible here before the pixels are
    // read.
    worker.join();
    EXPECT_TRUE(answered.load());
    // The image is RGBA32, so bytes 0, 1 and 3 are the red, green and alpha of the first pixel.
    EXPECT_EQ(holder.GetImageData()[0], 255);
    EXPECT_EQ(holder.GetImageData()[1], 0);
    EXPECT_EQ(holder.GetImageData()[3], 255);
}
