/*
 * Runs MonoManager against a live Mono runtime and checks result codes, console text, logged
 * errors and the state that is left behind. Most tests build a manager from a list of assembly
 * names, pass it to the local Reload helper and compare the ReloadOutcome it returns; the others
 * call the mask, path and name functions directly. An assembly's index in the name list is its
 * slot everywhere, so an empty name still takes a slot. The runtime, log, data folder and preload
 * manager are shared by the whole process, so the order of set-up, reload and restore matters. Two
 * tests also put background operations on the preload manager to see how its loading thread and
 * the runtime get along.
 */
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ClassLibraryInitializer.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/Loading/AsyncOperation.h"

#include <string>
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

using namespace monotest;

namespace
{
// What one reload produced. It holds its own copies, so the outcome of a first reload can still be
// compared after a second one has cleared the shared log.
struct ReloadOutcome
{
    int result;
    std::string console;
    std::vector<LoggedEntry> log;
};

// Clears the shared log before the reload, so the outcome holds only the entries of this run.
// Standard output is captured around the call alone; gtest allows one such capture at a time, so a
// caller must not have one open.
ReloadOutcome Reload(MonoManager& manager)
{
    LoggedEntries().clear();
    testing::internal::CaptureStdout();
    ReloadOutcome outcome;
    outcome.result = manager.ReloadAssembly();
    outcome.console = testing::internal::GetCapturedStdout();
    outcome.log = LoggedEntries();
    return outcome;
}

// Keeps the log's order. Tests compare the whole vector, so an additional error or a changed order
// fails them as surely as a missing message.
std::vector<std::string> Errors(const ReloadOutcome& outcome)
{
    std::vector<std::string> errors;
    for (const LoggedEntry& entry : outcome.log)
        if (entry.type == LogType_Error)
            errors.push_back(entry.message);
    return errors;
}

// Reads the managed static field straight from the current domain instead of calling managed code,
// so asking does not itself trigger the pending set-up. False means either that the class was not
// found or that its flag is still clear.
bool ClassLibraryInitialized(MonoManager& manager)
{
    MonoFunctionTable& mono = gMonoFunctions;
    // Passing true keeps a failed look-up out of the log, so this helper does not disturb tests
    // that count messages.
    MonoClass* klass = manager.GetBuiltinMonoClass("ClassLibraryInitializer", true);
    if (klass == nullptr)
        return false;
    MonoClassField* field = mono.mono_class_get_field_from_name(klass, "Initialized");
    // The runtime copies the field's raw value into this buffer, which must therefore be as large
    // as the field; a managed bool takes one byte.
    uint8_t value = 0;
    mono.mono_field_static_get_value(mono.mono_class_vtable(mono.mono_domain_get(), klass), field, &value);
    return value != 0;
}

// The runtime's count of its collections of a generation (1: the old generation's, full
// collections); -1 when the runtime gives none.
int CollectionCount(int generation)
{
    using CountFunction = int (*)(int);
    // The function is looked up by name in the loaded runtime module, so a runtime that does not
    // export it gives a null pointer here and not a link error.
    const auto count =
        reinterpret_cast<CountFunction>(dlsym(gMonoFunctions.module, "mono_gc_collection_count"));
    return count != nullptr ? count(generation) : -1;
}

// Fixture for the tests that need a running runtime. A failed assertion in SetUp makes gtest skip
// the test body, so the bodies can use gMonoFunctions without checking it. TearDown also runs
// after a failed test, which keeps a data folder set by one test from reaching the next.
class MonoManagerTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(StartRuntime()); }
    void TearDown() override { SetMonoManagerDataFolder(DataFolder()); }
};
} // namespace

TEST_F(MonoManagerTest, ReloadLoadsTheEngineAndScriptAssembliesAndReportsEachStep)
{
    // The empty name fills slot 1, so the script assembly sits in slot 2; the index checks below
    // depend on that.
    MonoManager* manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
    EXPECT_EQ(GetMonoManager(), manager);
    const ReloadOutcome outcome = Reload(*manager);
    EXPECT_EQ(outcome.result, MonoManager::kAssembliesLoaded) << outcome.console;
    // Position 0 means that the console text starts with this line, not merely that it contains
    // it.
    EXPECT_EQ(outcome.console.find("Begin MonoManager ReloadAssembly\n"), 0u) << outcome.console;
    for (const char* name : {"ZelvaEngine.dll", "Assembly-CSharp.dll"})
    {
        const std::string line =
            "Loading " + DataFolder() + "/Managed/" + name + " into Zelva Child Domain\n";
        EXPECT_NE(outcome.console.find(line), std::string::npos) << outcome.console;
    }
    EXPECT_NE(outcome.console.find("- Completed reload, in "), std::string::npos);
    // The class library's set-up waits for the first call into managed code.
    EXPECT_TRUE(IsClassLibraryInitializerPending());
    // The flag is read only after the pending initializer has been run by hand, because the reload
    // itself just leaves it pending.
    RunPendingClassLibraryInitializer();
    EXPECT_TRUE(ClassLibraryInitialized(*manager));

    ASSERT_NE(manager->GetAssembly(0), nullptr);
    // Slot 1 has an empty name and slot 3 lies past the end of the list; both give null.
    EXPECT_EQ(manager->GetAssembly(1), nullptr);
    ASSERT_NE(manager->GetAssembly(2), nullptr);
    EXPECT_EQ(manager->GetAssembly(3), nullptr);
    MonoImage* scripts = gMonoFunctions.mono_assembly_get_image(manager->GetAssembly(2));
    EXPECT_EQ(manager->GetAssemblyIndexFromImage(scripts), 2);
    EXPECT_EQ(manager->GetAssemblyIdentifierFromImage(scripts), "Assembly-CSharp.dll");
    EXPECT_EQ(manager->GetAssemblyName(1), "");
    EXPECT_EQ(manager->GetAssemblyPath(2), "Managed/Assembly-CSharp.dll");
    EXPECT_EQ(manager->GetAssemblyIndexFromAssemblyName("Assembly-CSharp.dll"), 2);
    // Unlike the case-insensitive class look-ups below, assembly names must match in case; no
    // match gives -1.
    EXPECT_EQ(manager->GetAssemblyIndexFromAssemblyName("assembly-csharp.dll"), -1);
    EXPECT_TRUE(manager->IsThisFileAnAssemblyThatCouldChange(DataFolder() + "/Managed/Assembly-CSharp.dll"));
    // The engine assembly in slot 0 is loaded and listed, yet it does not count as one that could
    // change.
    EXPECT_FALSE(manager->IsThisFileAnAssemblyThatCouldChange(DataFolder() + "/Managed/ZelvaEngine.dll"));

    // Class look-ups: the core library first, then the images in order.
    EXPECT_NE(manager->GetMonoClass("String", "System"), nullptr);
    EXPECT_NE(manager->GetMonoClass("PlayerScript", ""), nullptr);
    // The look-up that ignores case does not reach the core library: String is found by its exact
    // name above but not here.
    EXPECT_EQ(manager->GetMonoClassCaseInsensitive("string", "system"), nullptr);
    EXPECT_NE(manager->GetMonoClassCaseInsensitive("playerscript", ""), nullptr);
    EXPECT_EQ(manager->GetMonoClassesCaseInsensitive("CAMERA").size(), 1u);
    EXPECT_NE(manager->GetMonoClassWithAssemblyName("String", "System", "mscorlib.dll"), nullptr);
    EXPECT_NE(manager->GetMonoClassWithAssemblyName("PlayerScript", "", "Assembly-CSharp.dll"), nullptr);
    // A loaded assembly that is not listed is found through its parsed name.
    MonoImageOpenStatus status = 0;
    // Opening the file loads System.dll into the runtime without adding it to the manager's name
    // list, which is the situation the next look-up needs.
    ASSERT_NE(gMonoFunctions.mono_assembly_open("/usr/lib/mono/4.5/System.dll", &status), nullptr);
    EXPECT_NE(manager->GetMonoClassWithAssemblyName("Uri", "System", "System.dll"), nullptr);
    EXPECT_EQ(manager->GetMonoClassWithAssemblyName("PlayerScript", "", "NotLoaded.dll"), nullptr);

    // Starts the counts below from an empty log. The look-up with false logs one message; the one
    // with true logs nothing, so the count stays at 1.
    LoggedEntries().clear();
    EXPECT_EQ(manager->GetBuiltinMonoClass("NoSuchClass", false), nullptr);
    EXPECT_EQ(
        CountLogged("Mono Class NoSuchClass couldn't be found! This might lead to random crashes later on!"),
        1);
    EXPECT_EQ(manager->GetBuiltinMonoClass("NoSuchClass", true), nullptr);
    EXPECT_EQ(CountLogged("NoSuchClass"), 1);

    // A second reload in the same run says so and proceeds; it detaches every wrapper.
    Object* object =
        Object::Produce(objtest::TestThing::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    // Creates the managed wrapper, so that the reload has a link to cut. Afterwards both
    // directions are checked: the object no longer knows its wrapper, and the wrapper no longer
    // points to the object.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    ASSERT_NE(wrapper, nullptr);
    const ReloadOutcome again = Reload(*manager);
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    EXPECT_EQ(Scripting::GetCachedPtrFromScriptingWrapper(wrapper), nullptr);
    Object::DestroySingleObject(object);
    // The repeated call logs an error but still returns success, so the result code alone does not
    // tell a first reload from a second.
    EXPECT_EQ(again.result, MonoManager::kAssembliesLoaded);
    EXPECT_EQ(Errors(again),
              std::vector<std::string>{"Reload Assembly may not be called multiple times in the player"});
}

// The reload's full collection takes what the previous domain left. The process's first domain
// follows none, so its reload does not stop the runtime's threads for a collection; every later
// reload collects in full. (Run alone, as ctest runs each test, the first reload here is the
// process's first.)
TEST_F(MonoManagerTest, OnlyAReloadThatFollowsAnEarlierDomainCollectsInFull)
{
    // Stops the test here if the count is unavailable: the helper would return -1 each time, and
    // the differences below would mean nothing.
    ASSERT_GE(CollectionCount(1), 0) << "the runtime gives no count of its collections";
    // Must be read before the reload, which turns the answer to true.
    const bool earlierDomain = MonoManager::HasLoadedScriptDomain();
    MonoManager* manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
    const int beforeFirst = CollectionCount(1);
    ASSERT_EQ(Reload(*manager).result, MonoManager::kAssembliesLoaded);
    EXPECT_TRUE(MonoManager::HasLoadedScriptDomain());
    // With no earlier domain a count of 3 must stay 3; with one it must become exactly 4. The
    // second form occurs when other tests ran earlier in the same process.
    EXPECT_EQ(CollectionCount(1), beforeFirst + (earlierDomain ? 1 : 0))
        << "an earlier domain: " << earlierDomain;

    // The domain's wrappers are what the next reload lets go of and collects.
    Object* object =
        Object::Produce(objtest::TestThing::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(Scripting::ScriptingWrapperFor(object), nullptr);
    const int beforeSecond = CollectionCount(1);
    Reload(*manager);
    // Exactly one more, so a reload that collected twice would fail as well.
    EXPECT_EQ(CollectionCount(1), beforeSecond + 1);
    EXPECT_EQ(object->GetCachedScriptingObject(), nullptr);
    Object::DestroySingleObject(object);
}

TEST_F(MonoManagerTest, InvalidScriptImageFailsTheReloadWithOneAndMissingScriptIsSkipped)
{
    // Broken.dll in slot 2 exists but is no valid image, and Missing.dll in slot 3 has no file.
    // Only the first makes the reload return a failure. Neither stops the loop, so
    // Assembly-CSharp.dll in slot 4 is still loaded.
    MonoManager* manager =
        MakeMonoManager({"ZelvaEngine.dll", "", "Broken.dll", "Missing.dll", "Assembly-CSharp.dll"});
    const ReloadOutcome outcome = Reload(*manager);
    // The expected errors below are not in slot order: the missing file of slot 3 is reported
    // before the failed load of slot 2.
    EXPECT_EQ(outcome.result, MonoManager::kScriptAssemblyFailed);
    EXPECT_NE(outcome.console.find("Failed loading assembly Managed/Broken.dll\n"), std::string::npos)
        << outcome.console;
    // The missing one is not loaded, and named once: the game was built with it.
    EXPECT_EQ(Errors(outcome),
              (std::vector<std::string>{
                  "Loading script assembly \"Managed/Missing.dll\" failed! The file is missing or "
                  "not a regular file: the copy of the game is damaged, copy the game again.",
                  "Loading script assembly \"Managed/Broken.dll\" failed!"}));
    EXPECT_EQ(manager->GetAssembly(2), nullptr);
    EXPECT_EQ(manager->GetAssembly(3), nullptr);
    EXPECT_NE(manager->GetAssembly(4), nullptr);
}

TEST_F(MonoManagerTest, MissingEngineAssemblyFailsWithTwoBeforeTheScripts)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelva_mono_no_engine-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Managed");
    std::filesystem::copy_file(DataFolder() + "/Managed/Assembly-CSharp.dll",
                               folder / "Managed/Assembly-CSharp.dll",
                               std::filesystem::copy_options::overwrite_existing);
    MonoManager* manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
    // Set before the reload, so that names are resolved against the folder that holds the script
    // assembly but no engine assembly.
    SetMonoManagerDataFolder(folder.string());
    const ReloadOutcome outcome = Reload(*manager);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(outcome.result, MonoManager::kSystemAssemblyFailed);
    EXPECT_EQ(Errors(outcome),
              std::vector<std::string>{"Loading script assembly \"Managed/ZelvaEngine.dll\" failed!"});
    EXPECT_EQ(outcome.console.find("Completed reload"), std::string::npos);
    EXPECT_EQ(manager->GetAssembly(0), nullptr);
    // The script file is present in the folder, so a null slot here shows that the reload stopped
    // at the engine assembly and never went on to the scripts.
    EXPECT_EQ(manager->GetAssembly(2), nullptr);
    EXPECT_EQ(manager->GetClassTableSize(), 0);
}

// Assembly names are joined into a path under "Managed": a name that could leave it is
// refused with the load error instead of being opened.
TEST_F(MonoManagerTest, AssemblyNamesThatCouldLeaveTheManagedFolderAreRefused)
{
    // One name list with a single bad name. The result is 1 when that name is a script's and 2
    // when it is the engine's.
    struct Case
    {
        std::vector<std::string> names;
        int result;
        std::string refused;
    };
    // The first row would lead back to a file that exists, since Managed/../Managed is the same
    // folder. Its failure therefore comes from the form of the name and not from a missing file.
    const Case cases[] = {
        {{"ZelvaEngine.dll", "", "../Managed/Assembly-CSharp.dll"}, 1, "../Managed/Assembly-CSharp.dll"},
        {{"ZelvaEngine.dll", "", "sub/Assembly-CSharp.dll"}, 1, "sub/Assembly-CSharp.dll"},
        {{"ZelvaEngine.dll", "", "..\\Managed\\Assembly-CSharp.dll"}, 1, "..\\Managed\\Assembly-CSharp.dll"},
        {{"ZelvaEngine.dll", "", DataFolder() + "/Managed/Assembly-CSharp.dll"},
         1,
         DataFolder() + "/Managed/Assembly-CSharp.dll"},
        {{"../Managed/ZelvaEngine.dll", "", "Assembly-CSharp.dll"}, 2, "../Managed/ZelvaEngine.dll"},
    };
    for (const Case& test : cases)
    {
        // The row number is the distance of test from the start of the array, so the loop variable
        // has to stay a reference; a copy would have an unrelated address.
        SCOPED_TRACE(testing::Message() << "row " << (&test - cases));
        MonoManager* manager = MakeMonoManager(test.names);
        const ReloadOutcome outcome = Reload(*manager);
        EXPECT_EQ(outcome.result, test.result) << test.refused;
        const std::string error = "Loading script assembly \"Managed/" + test.refused + "\" failed!";
        EXPECT_EQ(Errors(outcome), std::vector<std::string>{error}) << test.refused;
        // Holds for the last row too, where the script's name is fine: the refused engine name
        // ends the reload before scripts are loaded.
        EXPECT_EQ(outcome.console.find("Loading " + DataFolder() + "/Managed/Assembly-CSharp.dll"),
                  std::string::npos);
        // Picks the slot of the refused name: result 2 means the engine in slot 0, otherwise the
        // script in slot 2.
        const int slot = test.result == 2 ? 0 : 2;
        EXPECT_EQ(manager->GetAssembly(slot), nullptr);
    }
}

TEST_F(MonoManagerTest, EmptyNameListLoadsNothingAndSucceeds)
{
    MonoManager* manager = MakeMonoManager({});
    const ReloadOutcome outcome = Reload(*manager);
    EXPECT_EQ(outcome.result, MonoManager::kAssembliesLoaded);
    // The per-assembly loading line ends in this text, so its absence shows that no load was
    // attempted.
    EXPECT_EQ(outcome.console.find("into Zelva Child Domain"), std::string::npos);
    EXPECT_EQ(manager->GetAssembly(0), nullptr);
    EXPECT_FALSE(ClassLibraryInitialized(*manager));
}

TEST_F(MonoManagerTest, AssemblyMasksFollowTheNameListAndTheFiles)
{
    MonoManager* manager =
        MakeMonoManager({"ZelvaEngine.dll", "Assembly-CSharp.dll", "Missing.dll", "Broken.dll"});
    // A bit is set when the slot's file is there, not when it would load: Broken.dll in slot 3
    // counts as available, Missing.dll in slot 2 does not.
    const dynamic_bitset available = manager->GetAvailableDllAssemblyMask();
    ASSERT_EQ(available.size(), 4u);
    // Slot 1 is never loaded from the list, even when its file exists.
    const bool expected[] = {true, false, false, true};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(available.test(i), expected[i]) << i;

    // This mask has two bits although the list has four names. The argument decides bit 0, and bit
    // 1 is clear.
    const dynamic_bitset system = manager->GetSystemAssemblyMask(true);
    EXPECT_EQ(system.size(), 2u);
    EXPECT_TRUE(system.test(0));
    EXPECT_FALSE(system.test(1));
    EXPECT_FALSE(manager->GetSystemAssemblyMask(false).test(0));

    // The second argument fills the lowest 32 bits: 0x80000001 sets bits 0 and 31. Bits 32 to 39
    // lie beyond that word and must start as zero.
    const dynamic_bitset wide(40, 0x80000001u);
    EXPECT_TRUE(wide.test(0));
    EXPECT_TRUE(wide.test(31));
    EXPECT_FALSE(wide.test(32));
    EXPECT_FALSE(wide.test(39));
}

TEST_F(MonoManagerTest, PlatformAssembliesAreThoseInTheAssemblyFolders)
{
    // The folder that directly holds the file decides, with either slash as separator. None of
    // these files needs to exist, and a bare file name without a folder is not a platform
    // assembly.
    const struct
    {
        std::string path;
        bool platform;
    } cases[] = {
        {DataFolder() + "/Mono/Some.dll", true},
        {DataFolder() + "/Managed/Some.dll", true},
        {DataFolder() + "/Managed\\Some.dll", true},
        {DataFolder() + "/Other/Some.dll", false},
        {"Some.dll", false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - cases) << ": " << test.path);
        testing::internal::CaptureStdout();
        EXPECT_EQ(IsPlatformAssembly(test.path.c_str()), test.platform) << test.path;
        const std::string console = testing::internal::GetCapturedStdout();
        // The call prints its verdict as well as returning it, and the captured text must be this
        // one line and nothing more.
        const std::string line = std::string(test.platform ? "Platform" : "Non platform") +
                                 " assembly: " + test.path + " (this message is harmless)\n";
        EXPECT_EQ(console, line);
    }
}

TEST(MonoManagerData, Version1NamesBecomeTheEngineAssemblyASystemSlotAndTheCustomDlls)
{
    std::vector<std::string> names = {"A.dll", "B.dll", "C.dll"};
    // Slot 0 becomes the engine assembly and slot 1 is emptied, so A.dll and B.dll disappear.
    // C.dll keeps slot 2 and is not added again from the custom list; only D.dll is appended.
    MonoManager::UpgradeVersion1AssemblyNames(names, {"D.dll", "C.dll"});
    EXPECT_EQ(names, (std::vector<std::string>{"ZelvaEngine.dll", "", "C.dll", "D.dll"}));
    std::vector<std::string> single = {"Only.dll"};
    // With one name and no custom DLLs the list comes back as it was, without the engine name
    // being put in.
    MonoManager::UpgradeVersion1AssemblyNames(single, {});
    EXPECT_EQ(single, std::vector<std::string>{"Only.dll"});
}

TEST(MonoManagerData, NativeLibraryFallbackLeavesAbsolutePathsToTheRuntime)
{
    char* error = nullptr;
    testing::internal::CaptureStdout();
    // An absolute path returns null without printing, which shows that the handler made no attempt
    // of its own.
    EXPECT_EQ(NativeLibraryFallbackLoad("/usr/lib/nothing.so", 0, &error, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    // A null error pointer also makes the handler return quietly, even for a relative name. The
    // same name with a valid pointer, below, is tried and reported.
    EXPECT_EQ(NativeLibraryFallbackLoad("nothing_here.so", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(NativeLibraryFallbackLoad("nothing_here.so", 0, &error, nullptr), nullptr);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("Fallback handler could not load library "), 0u) << console;
    // The handler prints a path that ends in the requested name, so the bare name was joined to a
    // folder before the attempt.
    EXPECT_NE(console.find("/nothing_here.so\n"), std::string::npos);
    EXPECT_TRUE(IsUnsafeAssemblyName("a/b.dll"));
    EXPECT_TRUE(IsUnsafeAssemblyName("a\\b.dll"));
    // Two leading dots are enough for a refusal, even with no separator in the name.
    EXPECT_TRUE(IsUnsafeAssemblyName("..dll"));
    EXPECT_FALSE(IsUnsafeAssemblyName("Assembly-CSharp.dll"));
}

namespace
{
// A background operation that records on which thread it was performed and whether it was
// attached to the managed runtime there.
class RecordingOperation : public PreloadOperation
{
public:
    void Perform() override
    {
        // Stored before performed is set, so a thread that sees performed as true also sees the
        // final value of this flag.
        performedAttached = gMonoFunctions.mono_thread_current() != nullptr;
        performed = true;
    }
    void IntegrateMainThread() override { integrated = true; }
    // These two flags are atomic because the loading thread writes them and the test reads them
    // from the main thread; integrated is written in the main-thread step and can be a plain bool.
    std::atomic<bool> performed{false};
    std::atomic<bool> performedAttached{false};
    bool integrated = false;
};
} // namespace

TEST_F(MonoManagerTest, ReloadFinishesQueuedLoadsAndStopsTheLoadingThreadFirst)
{
    MonoManager* manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
    RecordingOperation* operation = new RecordingOperation();
    // The test runs no integration step of its own, so the operation can be performed and
    // integrated only by the reload below.
    GetPreloadManager().AddToQueue(operation);
    const ReloadOutcome outcome = Reload(*manager);
    EXPECT_EQ(outcome.result, MonoManager::kAssembliesLoaded) << outcome.console;
    EXPECT_TRUE(operation->performed);
    EXPECT_TRUE(operation->performedAttached) << "the loading thread works attached to the domain";
    EXPECT_TRUE(operation->integrated);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    // Comes after the last read of the operation, since letting go of it may free it.
    operation->Release();
    ReleasePreloadManager();
}

namespace
{
// A background operation that keeps taking the runtime's domain lock (each current-thread
// look-up does) until the main thread has made its own calls.
class LockTakingOperation : public PreloadOperation
{
public:
    void Perform() override
    {
        started = true;
        // Only mainThreadDone ends this loop. Waiting for the operation or stopping the thread
        // before setting the flag would block forever.
        while (!mainThreadDone.load())
            if (gMonoFunctions.mono_thread_current() != nullptr)
                lookUps.fetch_add(1);
    }
    void IntegrateMainThread() override {}
    std::atomic<bool> started{false};
    std::atomic<bool> mainThreadDone{false};
    std::atomic<int> lookUps{0};
};
} // namespace

// The main thread calls runtime functions that take the runtime's locks without switching its
// own state; while the loading thread holds those locks, such a call waits for them instead
// of aborting the process.
TEST_F(MonoManagerTest, MainThreadCallsTheRuntimeWhileTheLoadingThreadHoldsItsLocks)
{
    MonoManager* manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
    LockTakingOperation* operation = new LockTakingOperation();
    GetPreloadManager().AddToQueue(operation);
    // The first integration step starts the loading thread.
    GetPreloadManager().UpdatePreloadingSingleStep(0, 0);
    // Holds the main thread back until the operation is running, so that the calls below compete
    // with the loading thread for the locks.
    while (!operation->started.load())
        Thread::Sleep(0.001);
    int mainLookUps = 0;
    // Many short calls make it likely that some arrive while the other thread holds a lock. Each
    // must still return the current thread, so the count has to reach the full 100000.
    for (int i = 0; i < 100000; ++i)
        if (gMonoFunctions.mono_thread_current() != nullptr)
            ++mainLookUps;
    const int mainClasses = manager->GetMonoClass("String", "System") != nullptr ? 1 : 0;
    // Has to come before the wait on the next line. No fatal assertion stands between queueing the
    // operation and this store, so the test cannot return early and leave the loading thread
    // spinning.
    operation->mainThreadDone = true;
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    StopPreloadManager();
    EXPECT_EQ(mainLookUps, 100000);
    EXPECT_EQ(mainClasses, 1);
    EXPECT_GT(operation->lookUps.load(), 0);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    operation->Release();
    ReleasePreloadManager();
}

TEST_F(MonoManagerTest, AssemblyPathsAreTakenAgainstTheFileLayersCurrentFolder)
{
    MonoManager* manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
    EXPECT_EQ(GetFileSystem().GetCurrentDirectory(), DataFolder()) << "the data folder is the current folder";
    EXPECT_EQ(manager->GetAssemblyPath(2), "Managed/Assembly-CSharp.dll");
    // Relative, absolute and backslashed forms of the same file; links are resolved.
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("zelva_mono_data_link-" + std::to_string(getpid()));
    // Clears a link left under the same name, because creating the symlink throws if the path
    // already exists. Removing a path that is not there is no error.
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(DataFolder(), link);
    for (const std::string& path :
         {std::string("Managed/Assembly-CSharp.dll"), std::string("Managed\\Assembly-CSharp.dll"),
          DataFolder() + "/Managed/Assembly-CSharp.dll", link.string() + "/Managed/Assembly-CSharp.dll"})
        EXPECT_TRUE(manager->IsThisFileAnAssemblyThatCouldChange(path)) << path;
    // Removes only the link; the data folder it points to stays.
    std::filesystem::remove(link);
    EXPECT_FALSE(manager->IsThisFileAnAssemblyThatCouldChange("Managed/Other.dll"));

    // A loaded assembly is read through the file layer from the current folder.
    const dynamic_bitset mask = manager->GetAvailableDllAssemblyMask();
    EXPECT_TRUE(mask.test(2));
    // Setting the data folder also moves the file layer's current folder, even to a path that does
    // not exist. The same relative name then leads nowhere: bit 2 of the mask goes from set to
    // clear without a change to the manager, and a direct load returns null. TearDown puts the
    // folder back.
    SetMonoManagerDataFolder("/nonexistent-zelva-folder");
    EXPECT_EQ(GetFileSystem().GetCurrentDirectory(), "/nonexistent-zelva-folder");
    EXPECT_FALSE(manager->GetAvailableDllAssemblyMask().test(2));
    EXPECT_EQ(LoadAssemblyFromFile("Managed/Assembly-CSharp.dll"), nullptr);
}
