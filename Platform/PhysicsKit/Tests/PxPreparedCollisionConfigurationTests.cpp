// A scene's collision configuration built ahead on the kit's thread: the next scene takes it
// (its pools then cost the creating thread no allocation), a scene that comes while the build
// is queued or under way ends with exactly one configuration, and a release drops or waits for
// the build and frees what it made.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Tests/KitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <csignal>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace
{
using namespace physx;
using kittest::Allocator;
using kittest::Stage;

// Blocks a configuration holds: one is built with nothing spare, on whichever thread.
int64_t ConfigurationBlocks()
{
    kittest::TheKit();
    PxReleaseSpareCollisionConfiguration();
    const int64_t live = Allocator::LiveBlocks().load();
    PxPrepareCollisionConfiguration(kittest::TheKit().allocator);
    EXPECT_TRUE(PxWaitForPreparedCollisionConfiguration());
    const int64_t blocks = Allocator::LiveBlocks().load() - live;
    PxReleaseSpareCollisionConfiguration();
    EXPECT_EQ(live, Allocator::LiveBlocks().load());
    return blocks;
}

// The blocks the calling thread takes to create a scene and release it.
uint64_t SceneAllocationsOnThisThread()
{
    const uint64_t before = Allocator::ThreadAllocations();
    {
        Stage stage(0);
    }
    return Allocator::ThreadAllocations() - before;
}

TEST(PhysicsKitPreparedConfiguration, IsBuiltOffTheCallingThreadAndTakenByTheNextScene)
{
    const int64_t blocks = ConfigurationBlocks();
    ASSERT_GT(blocks, 0);
    // With nothing spare, the scene builds its configuration on this thread.
    PxReleaseSpareCollisionConfiguration();
    const uint64_t withOwnBuild = SceneAllocationsOnThisThread();

    PxReleaseSpareCollisionConfiguration();
    const int64_t live = Allocator::LiveBlocks().load();
    const uint64_t before = Allocator::ThreadAllocations();
    PxPrepareCollisionConfiguration(kittest::TheKit().allocator);
    ASSERT_TRUE(PxWaitForPreparedCollisionConfiguration());
    EXPECT_EQ(0u, Allocator::ThreadAllocations() - before) << "the build ran on the calling thread";
    EXPECT_EQ(blocks, Allocator::LiveBlocks().load() - live);

    const uint64_t beforeScene = Allocator::ThreadAllocations();
    {
        Stage stage(0);
        EXPECT_FALSE(PxWaitForPreparedCollisionConfiguration()) << "the scene left the configuration spare";
    }
    EXPECT_EQ(withOwnBuild - uint64_t(blocks), Allocator::ThreadAllocations() - beforeScene);
    // The released scene gives it back for the next one.
    EXPECT_TRUE(PxWaitForPreparedCollisionConfiguration());
    EXPECT_EQ(blocks, Allocator::LiveBlocks().load() - live);
    PxReleaseSpareCollisionConfiguration();
    EXPECT_EQ(live, Allocator::LiveBlocks().load());
}

TEST(PhysicsKitPreparedConfiguration, AsksWhileOneIsSpareOrBeingBuiltBuildNoMore)
{
    const int64_t blocks = ConfigurationBlocks();
    struct Case
    {
        const char* name;
        int asksAtOnce;       // calls before the first build can have ended
        int asksAfterTheWait; // calls once a configuration is spare
    } cases[] = {
        {"one ask", 1, 0},
        {"three asks at once", 3, 0},
        {"asks while one is spare", 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PxReleaseSpareCollisionConfiguration();
        const int64_t live = Allocator::LiveBlocks().load();
        for (int i = 0; i < c.asksAtOnce; ++i)
            PxPrepareCollisionConfiguration(kittest::TheKit().allocator);
        ASSERT_TRUE(PxWaitForPreparedCollisionConfiguration());
        for (int i = 0; i < c.asksAfterTheWait; ++i)
            PxPrepareCollisionConfiguration(kittest::TheKit().allocator);
        EXPECT_TRUE(PxWaitForPreparedCollisionConfiguration());
        EXPECT_EQ(blocks, Allocator::LiveBlocks().load() - live);
        PxReleaseSpareCollisionConfiguration();
        EXPECT_EQ(live, Allocator::LiveBlocks().load());
    }
}

// The scene and the release race the kit's thread: each round asks for a build and at once
// either creates a scene (which takes the build over, waits for it, or takes its result) or
// releases the spare (which drops or waits for it). Either way nothing is built afterwards.
TEST(PhysicsKitPreparedConfiguration, ASceneOrAReleaseRacingTheBuildEndsWithOneConfigurationOrNone)
{
    const int64_t blocks = ConfigurationBlocks();
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        PxReleaseSpareCollisionConfiguration();
        const int64_t live = Allocator::LiveBlocks().load();
        PxPrepareCollisionConfiguration(kittest::TheKit().allocator);
        if (round % 2 == 0)
        {
            PxReleaseSpareCollisionConfiguration();
            EXPECT_EQ(live, Allocator::LiveBlocks().load()) << "the release left blocks of the build";
            EXPECT_FALSE(PxWaitForPreparedCollisionConfiguration()) << "a build ran after the release";
            EXPECT_EQ(live, Allocator::LiveBlocks().load());
            continue;
        }
        {
            Stage stage(0);
            stage.Box(PxVec3(0.0f, -0.5f, 0.0f), PxVec3(10.0f, 0.5f, 10.0f), false);
            auto* box = static_cast<PxRigidDynamic*>(
                stage.Box(PxVec3(0.0f, 2.0f, 0.0f), PxVec3(0.5f, 0.5f, 0.5f), true));
            ASSERT_TRUE(stage.StepUntilAsleep(*box));
            EXPECT_NEAR(0.5f, box->getGlobalPose().p.y, 0.05f);
            EXPECT_FALSE(PxWaitForPreparedCollisionConfiguration()) << "a second configuration was built";
        }
        EXPECT_TRUE(PxWaitForPreparedCollisionConfiguration());
        EXPECT_EQ(blocks, Allocator::LiveBlocks().load() - live);
    }
    PxReleaseSpareCollisionConfiguration();
}
// A child forked while the kit's thread builds has no such thread: its release (and its exit)
// must not wait for a build that will never end there.
TEST(PhysicsKitPreparedConfiguration, AChildForkedDuringTheBuildReleasesWithoutWaitingForIt)
{
    ConfigurationBlocks();
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE(round);
        PxReleaseSpareCollisionConfiguration();
        PxPrepareCollisionConfiguration(kittest::TheKit().allocator);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            alarm(10); // ends a child that would wait for ever
            PxReleaseSpareCollisionConfiguration();
            _exit(PxWaitForPreparedCollisionConfiguration() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            << "the child waited for a build that does not run in it";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        PxWaitForPreparedCollisionConfiguration();
    }
    PxReleaseSpareCollisionConfiguration();
}

// The signal mask the kit's thread had at its first allocation (`seen` once it was recorded).
std::atomic<bool> s_BuilderMaskSeen{false};
sigset_t s_BuilderMask;
void RecordBuilderMask()
{
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0 ||
        std::strcmp(name, "PhysicsPools") != 0 || s_BuilderMaskSeen.load())
        return;
    pthread_sigmask(SIG_BLOCK, nullptr, &s_BuilderMask);
    s_BuilderMaskSeen.store(true);
}

// The process's signals stay with the threads that expect them (the player's crash and stop
// handlers, a terminal's interrupt): the kit's thread, like its other threads, takes none,
// whatever the mask of the thread that asked for the build.
TEST(PhysicsKitPreparedConfiguration, TheBuildingThreadTakesItsOwnFaultsButNoProcessSignals)
{
    ConfigurationBlocks();
    PxReleaseSpareCollisionConfiguration();
    sigset_t none, callers;
    sigemptyset(&none);
    ASSERT_EQ(0, pthread_sigmask(SIG_SETMASK, &none, &callers));
    s_BuilderMaskSeen.store(false);
    Allocator::OnAllocate().store(&RecordBuilderMask);
    PxPrepareCollisionConfiguration(kittest::TheKit().allocator);
    const bool built = PxWaitForPreparedCollisionConfiguration();
    Allocator::OnAllocate().store(nullptr);
    pthread_sigmask(SIG_SETMASK, &callers, nullptr);
    PxReleaseSpareCollisionConfiguration();
    ASSERT_TRUE(built);
    ASSERT_TRUE(s_BuilderMaskSeen.load()) << "no allocation was made on the kit's thread";
    const struct
    {
        const char* name;
        int signal;
        bool blocked;
    } cases[] = {
        {"interrupt", SIGINT, true},
        {"terminate", SIGTERM, true},
        {"hang-up", SIGHUP, true},
        {"quit", SIGQUIT, true},
        {"terminal stop", SIGTSTP, true},
        {"child", SIGCHLD, true},
        {"user 1", SIGUSR1, true},
        {"broken pipe", SIGPIPE, true},
        {"thread stop", SIGRTMAX - 1, true},
        {"lowest real-time", SIGRTMIN + 3, true},
        // Its own faults reach the crash handler.
        {"segmentation fault", SIGSEGV, false},
        {"bus error", SIGBUS, false},
        {"floating-point error", SIGFPE, false},
        {"illegal instruction", SIGILL, false},
        {"abort", SIGABRT, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.blocked ? 1 : 0, sigismember(&s_BuilderMask, c.signal));
    }
}

// Makes every later sched_setaffinity of the process fail with EPERM, as a sandbox or a
// container's policy may.
bool RefuseAffinityChanges()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sched_setaffinity, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Keeping the thread off its creator's processor is a preference: where the process may not
// change a thread's processors the build still runs on the kit's thread.
TEST(PhysicsKitPreparedConfiguration, IsBuiltOffTheCallingThreadWhereProcessorsCannotBeChosen)
{
    cpu_set_t processors;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(processors), &processors));
    if (CPU_COUNT(&processors) < 2)
        GTEST_SKIP() << "the process may use one processor only: no processor is chosen";
    ConfigurationBlocks();
    PxReleaseSpareCollisionConfiguration();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        alarm(10);
        if (!RefuseAffinityChanges())
            _exit(2);
        const uint64_t before = Allocator::ThreadAllocations();
        PxPrepareCollisionConfiguration(kittest::TheKit().allocator);
        const bool built = PxWaitForPreparedCollisionConfiguration();
        _exit(!built ? 3 : Allocator::ThreadAllocations() != before ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_NE(2, WEXITSTATUS(status)) << "the filter could not be installed";
    EXPECT_NE(3, WEXITSTATUS(status)) << "nothing was built ahead";
    EXPECT_NE(4, WEXITSTATUS(status)) << "the build ran on the calling thread";
    EXPECT_EQ(0, WEXITSTATUS(status));
}
} // namespace
