/*
 * Runs the worker thread group and the GI update manager on small hand-built radiosity cores and
 * compares the results with values that can be worked out by hand. Systems write RGBM texels into
 * one shared test atlas through installed output functions, while probe sets write into an array
 * the test supplies. The usual path is to create and add a system or probe set, post its input
 * buffers, set and apply an environment, then call Update and read the output. Input buffers are
 * passed as raw addresses and must live until that Update is over. The fixture owns the cores and
 * frees them after the test body.
 */
#include "Runtime/Lighting/GIUpdateManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A radiosity core of our kit: header with tag, output size and the system's identifier.
Enlighten::KitObject* MakeCore(std::int32_t width, std::int32_t height, std::uint64_t id, bool ourTag = true)
{
    // Builds the 48-byte header by hand: tag at byte 0, width at 4, height at 8, identifier at 16,
    // and zeros elsewhere. The caller owns the core and has to release it with FreeKitObject,
    // which the tests do by passing it to Keep.
    Enlighten::KitObject* core = new Enlighten::KitObject();
    core->headerSize = 48;
    core->header = Geo::GeoAlignedAlloc(48, 16, __FILE__, __LINE__, "test");
    std::memset(core->header, 0, 48);
    unsigned char* h = static_cast<unsigned char*>(core->header);
    // The tag alone decides whether the core counts as ours; size and identifier are filled in
    // either way.
    const std::uint32_t tag = ourTag ? Enlighten::kKitHeaderTag : 0x12345678u;
    std::memcpy(h, &tag, 4);
    std::memcpy(h + 4, &width, 4);
    std::memcpy(h + 8, &height, 4);
    std::memcpy(h + 16, &id, 8);
    return core;
}

// Same tag and identifier offsets as in MakeCore, but byte 4 holds the probe count instead of a
// width, and the header is 128 bytes long.
Enlighten::KitObject* MakeProbeSetCore(std::uint32_t count, std::uint64_t id)
{
    Enlighten::KitObject* core = new Enlighten::KitObject();
    core->headerSize = 128;
    core->header = Geo::GeoAlignedAlloc(128, 16, __FILE__, __LINE__, "test");
    std::memset(core->header, 0, 128);
    unsigned char* h = static_cast<unsigned char*>(core->header);
    std::memcpy(h, &Enlighten::kKitHeaderTag, 4);
    std::memcpy(h + 4, &count, 4);
    std::memcpy(h + 16, &id, 8);
    return core;
}

// Puts the identifier in the first 64 bits of the GUID, where TestOutput reads it back and where
// it matches the one in the core's header.
Hash128 IdHash(std::uint64_t id)
{
    Enlighten::GeoGuid guid;
    guid.u64[0] = id;
    return GeoGuidToHash(guid);
}

// One atlas texture of 64 x 64 RGBA32 texels; system n writes at row 8 n.
struct TestAtlas
{
    enum
    {
        kSize = 64
    };
    std::vector<std::uint8_t> texels = std::vector<std::uint8_t>(kSize * kSize * 4, 0);
    GIAtlasTextures record;
};
// The output functions are plain function pointers without a context argument, so they reach the
// current test's atlas through this global. It is null between tests.
TestAtlas* gAtlas = nullptr;

void* TestOutput(const Hash128& id, GIAtlasTextures** atlas, int)
{
    // Eight rows per system and 64 rows in all leave room for identifiers 0 to 7; larger ones get
    // no output. System 1 starts at byte 1 * 8 * 64 * 4 = 2048. A system may be at most 8 texels
    // high, or it would run into the next one's rows.
    const std::uint64_t n = HashToGeoGuid(id).u64[0];
    if (gAtlas == nullptr || n >= 8)
        return nullptr;
    *atlas = &gAtlas->record;
    return gAtlas->texels.data() + n * 8 * TestAtlas::kSize * 4;
}

int TestAtlasSize(const Hash128&)
{
    // The atlas edge in texels, the same for each system; a row of the atlas is therefore 64 * 4 =
    // 256 bytes.
    return TestAtlas::kSize;
}

class GIUpdateManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The atlas is set before the functions that read it are installed, and TearDown undoes
        // this in the opposite order.
        gAtlas = &m_Atlas;
        SetGISystemOutputFunctions(&TestOutput, &TestAtlasSize);
    }
    void TearDown() override
    {
        SetGISystemOutputFunctions(nullptr, nullptr);
        gAtlas = nullptr;
        // The cores go last: systems and probe sets are built on them, and each test destroys its
        // manager before it ends.
        for (Enlighten::KitObject* core : m_Cores)
            Enlighten::FreeKitObject(core);
    }
    Enlighten::KitObject* Keep(Enlighten::KitObject* core)
    {
        m_Cores.push_back(core);
        return core;
    }
    void SetUniformEnvironment(HLRTManager& manager, float value, int resolution = 2)
    {
        // Six faces of resolution x resolution texels with four floats each, so resolution 2 takes
        // 96 floats. The vector dies when this function returns, so the manager must have finished
        // with it once ApplyEnvironment is done.
        std::vector<float> cube(std::size_t(resolution) * resolution * 6 * 4, value);
        manager.SetEnvironment(Enlighten::GeoGuid(), resolution, cube.data());
        manager.ApplyEnvironment();
    }

    TestAtlas m_Atlas;
    std::vector<Enlighten::KitObject*> m_Cores;
};

struct CountingWorker : Enlighten::ThreadGroupWorker
{
    // Atomic because all threads of a group share one worker object. The countdown behind
    // parameter belongs to a single task, so a plain int is enough for it.
    std::atomic<int> steps{0};
    int stepsPerTask = 3;
    bool Step(void* parameter) override
    {
        ++steps;
        int& left = *static_cast<int*>(parameter);
        // True asks for another step. A countdown of 4 gives four steps and ends at 0; a countdown
        // of 1 gives just one.
        return --left > 0;
    }
};

struct StopAtOnce : Enlighten::TaskCancel
{
    bool ShouldStop() override { return true; }
};
} // namespace

TEST(EnlightenWorkerThreadGroup, StartsNamedThreadsLogsAndJoinsIdleThreadsOnStop)
{
    EnlightenWorkerThreadGroup* group = EnlightenWorkerThreadGroup::Create(1);
    // Capturing starts before Start so that the lines logged while the threads come up are caught.
    testing::internal::CaptureStdout();
    group->Start();
    // Each worker logs its priority line as it starts; Execute waits for the thread to be up.
    CountingWorker worker;
    int left = 1;
    Enlighten::ThreadGroupTask task = {&worker, nullptr, &left};
    // Returns once the task has run, so the task and its countdown can live on this stack.
    EXPECT_EQ(group->Execute(&task), 1);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Setting up 1 worker threads for Enlighten.\n"), std::string::npos);
    EXPECT_NE(output.find("  Thread -> id: "), std::string::npos);
    EXPECT_NE(output.find(" -> priority: 1 \n"), std::string::npos);
    EXPECT_EQ(group->GetRunningThreadCount(), 1);
    group->Stop();
    EXPECT_EQ(group->GetRunningThreadCount(), 0);
    group->Delete();
}

TEST(EnlightenWorkerThreadGroup, EveryThreadRunsItsTaskUntilDoneOrCancelled)
{
    EnlightenWorkerThreadGroup* group = EnlightenWorkerThreadGroup::Create(3);
    testing::internal::CaptureStdout();
    group->Start();
    CountingWorker worker;
    StopAtOnce stop;
    // Every round reuses the same three threads, so a thread that failed to go back to waiting
    // would show up in a later round.
    for (int round = 0; round < 20; ++round)
    {
        // Resetting is free of races because Execute has already waited for the previous round's
        // tasks.
        worker.steps = 0;
        int left[3] = {4, 4, 4};
        // The second thread's cancel object stops it after its first step.
        Enlighten::ThreadGroupTask tasks[3] = {
            {&worker, nullptr, &left[0]}, {&worker, &stop, &left[1]}, {&worker, nullptr, &left[2]}};
        EXPECT_EQ(group->Execute(tasks), 3);
        EXPECT_EQ(worker.steps.load(), 4 + 1 + 4);
        EXPECT_EQ(left[0], 0);
        // The step comes before the question whether to stop, so the cancelled task still counts
        // down once, from 4 to 3.
        EXPECT_EQ(left[1], 3);
    }
    group->Delete(); // stops the threads
    testing::internal::GetCapturedStdout();
}

TEST_F(GIUpdateManagerTest, ASystemOfAlbedoHalfUnderAUnitEnvironmentGetsIrradianceHalf)
{
    testing::internal::CaptureStdout();
    HLRTManager* manager = CreateGIUpdateManager(2, nullptr);
    ASSERT_NE(manager, nullptr);
    // Identifier 1 places the output at row 8 of the atlas, away from row 0, so an ignored offset
    // would be noticed.
    Enlighten::CpuSystem* system = manager->CreateSystem(Keep(MakeCore(4, 4, 1)), nullptr, nullptr, 1);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(dynamic_cast<AtlasedSystem*>(system), nullptr);
    ASSERT_TRUE(manager->AddSystem(system));
    EXPECT_FALSE(manager->AddSystem(system)); // an identifier is added once

    // Albedo 128 / 255 is about 0.502; times an environment of 1 and without emission, that lands
    // within 0.01 of the expected 0.5.
    std::vector<std::uint8_t> albedo(4 * 4 * 4, 128), emission(4 * 4 * 4, 0);
    // The command names its system by hash and carries a member function with two 64-bit
    // arguments, here the buffer addresses. The vectors must stay alive and must not be resized
    // before Update has run.
    GISystemCommand upload(IdHash(1), &Enlighten::CpuSystem::SetInputBuffers,
                           std::uint64_t(uintptr_t(albedo.data())),
                           std::uint64_t(uintptr_t(emission.data())));
    manager->PostCommand(upload);
    SetUniformEnvironment(*manager, 1.0f);
    manager->Update();

    float rgb[3];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Row 8 is where system 1 starts; y moves by a whole atlas row of 256 bytes, not by
            // the system's own width of 4 texels.
            Enlighten::DecodeRgbm(m_Atlas.texels.data() + 8 * 64 * 4 + y * 64 * 4 + x * 4, rgb);
            EXPECT_NEAR(rgb[0], 0.5f, 0.01f);
            EXPECT_NEAR(rgb[2], 0.5f, 0.01f);
        }
    // Outside the 4 x 4 rectangle nothing is written.
    EXPECT_EQ(m_Atlas.texels[8 * 64 * 4 + 4 * 4 + 3], 0);
    // Byte 3 of a texel is its RGBM multiplier, which lit texels need above zero. This is the
    // first texel below the rectangle, in row 12.
    EXPECT_EQ(m_Atlas.texels[(8 + 4) * 64 * 4 + 3], 0);
    EXPECT_TRUE(m_Atlas.record.dirty[0]);
    EXPECT_FALSE(m_Atlas.record.dirty[1]);
    // The system holds one reference on the atlas record for as long as it is in the manager;
    // RemoveSystem below must give it back.
    EXPECT_EQ(m_Atlas.record.referenceCount.load(), 1);

    // Nothing changed: the next update writes nothing, so there is no second upload.
    m_Atlas.record.dirty[0] = false;
    manager->Update();
    EXPECT_FALSE(m_Atlas.record.dirty[0]);

    manager->RemoveSystem(HashToGeoGuid(IdHash(1)), 0);
    EXPECT_EQ(m_Atlas.record.referenceCount.load(), 0);
    // A command for the removed system does nothing.
    GISystemCommand late(IdHash(1), &Enlighten::CpuSystem::MarkChanged, 0, 0);
    // No Update follows, so destroying the manager has to cope with a command that may still be
    // queued.
    manager->PostCommand(late);
    DestroyGIUpdateManager(manager);
    testing::internal::GetCapturedStdout();
}

TEST_F(GIUpdateManagerTest, DataOfAnotherKitCreatesNoSystemOrProbeSet)
{
    testing::internal::CaptureStdout();
    HLRTManager* manager = CreateGIUpdateManager(1, nullptr);
    EXPECT_EQ(manager->CreateSystem(Keep(MakeCore(4, 4, 1, false)), nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(manager->CreateSystem(nullptr, nullptr, nullptr, 1), nullptr);
    Enlighten::KitObject* foreign = Keep(MakeProbeSetCore(3, 2));
    // Wipes only the four tag bytes. Count and identifier remain valid, so the tag is the reason
    // for the refusal.
    std::memset(foreign->header, 0, 4);
    Enlighten::ProbeOutputL1 probes[3];
    EXPECT_EQ(manager->CreateProbeSet(foreign, 0, 0, 4, probes), nullptr);
    DestroyGIUpdateManager(manager);
    testing::internal::GetCapturedStdout();
}

TEST_F(GIUpdateManagerTest, AUniformEnvironmentGivesEachProbeItsValueInL0Only)
{
    testing::internal::CaptureStdout();
    HLRTManager* manager = CreateGIUpdateManager(1, nullptr);
    // One entry per probe in the core. The manager writes into this array directly, so it has to
    // outlive the probe set.
    Enlighten::ProbeOutputL1 probes[3] = {};
    Enlighten::CpuProbeSet* set = manager->CreateProbeSet(Keep(MakeProbeSetCore(3, 5)), 0, 0, 4, probes);
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(manager->AddProbeSet(set));
    SetUniformEnvironment(*manager, 0.75f, 4);
    manager->Update();
    for (const Enlighten::ProbeOutputL1& probe : probes)
        for (int c = 0; c < 3; ++c)
        {
            // The first index is the colour channel, the second the band. Index 0 is the constant
            // term, and light that is equal from all sides leaves the three directional terms at
            // zero.
            EXPECT_NEAR(probe.coefficients[c][0], 0.75f, 1e-5f);
            for (int k = 1; k < 4; ++k)
                EXPECT_NEAR(probe.coefficients[c][k], 0.0f, 1e-5f);
        }
    // A brighter +Y face tilts the L1 band towards +Y (band order y, z, x).
    std::vector<float> cube(4 * 4 * 6 * 4, 0.0f);
    // A face has 4 x 4 = 16 texels, so +Y, face 2, starts at texel 32. Only the first float of
    // each texel is set, which lights red alone; that is why the checks below read channel 0.
    for (int i = 0; i < 16; ++i)
        cube[std::size_t(2 * 16 + i) * 4] = 1.0f;
    manager->SetEnvironment(Enlighten::GeoGuid(), 4, cube.data());
    manager->ApplyEnvironment();
    manager->Update();
    EXPECT_GT(probes[0].coefficients[0][1], 0.1f);
    // The lit face is symmetric about the y axis, so its z and x contributions cancel out.
    EXPECT_NEAR(probes[0].coefficients[0][2], 0.0f, 1e-5f);
    EXPECT_NEAR(probes[0].coefficients[0][3], 0.0f, 1e-5f);
    DestroyGIUpdateManager(manager);
    testing::internal::GetCapturedStdout();
}

TEST_F(GIUpdateManagerTest, ManyWorkersWriteWhatOneWorkerWrites)
{
    testing::internal::CaptureStdout();
    std::vector<std::uint8_t> results[2];
    const int workers[2] = {1, 4};
    // Declared outside the run loop because the posted commands hold raw addresses into these
    // buffers.
    std::vector<std::vector<std::uint8_t>> albedo(8), emission(8);
    for (int run = 0; run < 2; ++run)
    {
        // Without this wipe, a second run that wrote nothing would still pass on the texels of the
        // first.
        std::fill(m_Atlas.texels.begin(), m_Atlas.texels.end(), 0);
        HLRTManager* manager = CreateGIUpdateManager(workers[run], nullptr);
        for (std::uint64_t n = 0; n < 8; ++n)
        {
            Enlighten::CpuSystem* system =
                manager->CreateSystem(Keep(MakeCore(8, 8, n)), nullptr, nullptr, 1);
            ASSERT_TRUE(manager->AddSystem(system));
            // Albedo goes from 10 for system 0 to 150 for system 7, so output that landed in
            // another system's rows would change the result.
            albedo[n].assign(8 * 8 * 4, std::uint8_t(20 * n + 10));
            emission[n].assign(8 * 8 * 4, 0);
            // Green emission of n x 8 / 255 (RGBM: full green, multiplier n).
            for (std::size_t i = 0; i < emission[n].size(); i += 4)
                emission[n][i + 1] = 255, emission[n][i + 3] = std::uint8_t(n);
            GISystemCommand upload(IdHash(n), &Enlighten::CpuSystem::SetInputBuffers,
                                   std::uint64_t(uintptr_t(albedo[n].data())),
                                   std::uint64_t(uintptr_t(emission[n].data())));
            manager->PostCommand(upload);
        }
        SetUniformEnvironment(*manager, 0.8f);
        manager->Update();
        // Copies the whole atlas, including the texels no system covers, so a stray write by one
        // run also breaks the equality below.
        results[run] = m_Atlas.texels;
        DestroyGIUpdateManager(manager);
    }
    EXPECT_EQ(results[0], results[1]);
    float rgb[3];
    Enlighten::DecodeRgbm(results[1].data() + 7 * 8 * 64 * 4, rgb);
    // System 7 has albedo 150 / 255, so red is 0.588 * 0.8 = 0.471. Green adds the emission of 7 *
    // 8 / 255 = 0.220 and comes to about 0.690. This check keeps two equally wrong runs from
    // passing.
    EXPECT_NEAR(rgb[0], 150.0f / 255.0f * 0.8f, 0.01f);
    EXPECT_NEAR(rgb[1], 150.0f / 255.0f * 0.8f + 56.0f / 255.0f, 0.01f);
    testing::internal::GetCapturedStdout();
}
