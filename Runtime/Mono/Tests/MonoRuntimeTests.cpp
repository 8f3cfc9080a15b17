#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace monotest;

namespace
{
// The leak checker names the runtime's own allocations by its library, which must still be
// mapped when the process ends: the test keeps one reference of its own.
void KeepSystemRuntimeMappedUnderLeakChecker()
{
#if defined(__SANITIZE_ADDRESS__)
    dlopen("libmonosgen-2.0.so.1", RTLD_LAZY | RTLD_NOLOAD);
#endif
}

bool TableIsEmpty()
{
    for (int i = 0; i < kMonoFunctionCount; ++i)
        if (*GetMonoFunctionSlot(i) != nullptr)
            return false;
    return gMonoFunctions.module == nullptr;
}

std::vector<std::string> DetailLines()
{
    std::vector<std::string> lines;
    std::stringstream details(GetErrorDetails());
    std::string line;
    while (std::getline(details, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
} // namespace

// The tests below that load or unload the runtime themselves would tear down the one the
// fixtures started in this process (a runtime starts once per process): they run where ctest
// runs them, each in a process of its own, and are skipped in a run of the whole program.
#define ZELVA_SKIP_WHEN_THE_FIXTURES_STARTED_THE_RUNTIME()                                                   \
    if (RuntimeStartedForTheFixtures())                                                                      \
    GTEST_SKIP() << "the runtime was started earlier in this process"

TEST(MonoRuntime, TableHoldsTheFunctionsInResolutionOrder)
{
    const char* const* names = GetMonoFunctionNames();
    EXPECT_STREQ(names[0], "mono_thread_suspend_all_other_threads");
    EXPECT_STREQ(names[12], "mono_jit_init");
    EXPECT_STREQ(names[208], "g_free");
    EXPECT_STREQ(names[210], "mono_trace_set_mask_string");
    // The slot of an entry is the named member of the table.
    EXPECT_EQ(GetMonoFunctionSlot(12), reinterpret_cast<void**>(&gMonoFunctions.mono_jit_init));
    EXPECT_EQ(GetMonoFunctionSlot(210), reinterpret_cast<void**>(&gMonoFunctions.mono_trace_set_mask_string));
}

TEST(MonoRuntime, MissingLibraryIsReportedWithItsPathAndErrno)
{
    ZELVA_SKIP_WHEN_THE_FIXTURES_STARTED_THE_RUNTIME();
    ClearErrorDetails();
    const std::string path = DataFolder() + "/NoSuchFolder/libmono.so";
    EXPECT_FALSE(LoadMonoRuntime(AssemblyFolders(), ConfigFolder(), path));
    const std::vector<std::string> lines = DetailLines();
    ASSERT_EQ(lines.size(), 1u);
    // The error number is errno after dlopen (0 when it sets none); dlerror's text goes to
    // the console.
    const std::string prefix = "Unable to load mono library from \"" + path + "\" (error = ";
    EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
    const std::string rest = lines[0].substr(prefix.size());
    ASSERT_GE(rest.size(), 3u);
    EXPECT_EQ(rest.substr(rest.size() - 2), ").");
    EXPECT_EQ(rest.find_first_not_of("0123456789"), rest.size() - 2) << rest;
    UnloadMonoRuntime();
    EXPECT_TRUE(TableIsEmpty());
}

// The runtime's search list joins folders with ':', so a game installed under a folder with a
// ':' has its assembly folders searched by a preload hook instead: the runtime comes up, and an
// assembly that lies in another of those folders than the one asking for it is found there.
TEST(MonoRuntime, AssemblyFoldersWithAColonAreSearchedThroughThePreloadHook)
{
    ZELVA_SKIP_WHEN_THE_FIXTURES_STARTED_THE_RUNTIME();
    // "<temporary>/game:copy/Managed" holds the scripts (the class libraries are the package's),
    // "<temporary>/game:copy/Engine" the engine assembly they refer to; the runtime library
    // stays where it is.
    char base[] = "/tmp/zelva-colon-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string install = std::string(base) + "/game:copy";
    const std::string managed = install + "/Managed";
    const std::string engine = install + "/Engine";
    for (const std::string& folder : {install, managed, engine})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    const std::pair<const char*, std::string> copies[] = {{"Assembly-CSharp.dll", managed},
                                                          {"ZelvaEngine.dll", engine}};
    for (const auto& [file, folder] : copies)
    {
        std::ifstream source(DataFolder() + "/Managed/" + file, std::ios::binary);
        std::ofstream copy(folder + "/" + file, std::ios::binary);
        copy << source.rdbuf();
        ASSERT_TRUE(source.good() && copy.good()) << file;
    }

    ClearErrorDetails();
    testing::internal::CaptureStdout();
    const bool loaded =
        LoadMonoRuntime({managed, engine, DataFolder() + "/Mono"}, ConfigFolder(), LibraryPath());
    KeepSystemRuntimeMappedUnderLeakChecker();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded) << GetErrorDetails();
    if (loaded)
    {
        MonoFunctionTable& mono = gMonoFunctions;
        MonoImageOpenStatus status = 0;
        MonoAssembly* scripts = mono.mono_assembly_open((managed + "/Assembly-CSharp.dll").c_str(), &status);
        ASSERT_NE(scripts, nullptr);
        MonoClass* klass = mono.mono_class_from_name(mono.mono_assembly_get_image(scripts), "", "CallTarget");
        ASSERT_NE(klass, nullptr);
        MonoString* name = mono.mono_string_new_wrapper("ZelvaEngine");
        void* arguments[] = {name};
        MonoObject* exception = nullptr;
        MonoObject* location = mono.mono_runtime_invoke(
            mono.mono_class_get_method_from_name(klass, "LoadedFrom", 1), nullptr, arguments, &exception);
        ASSERT_EQ(exception, nullptr) << "the engine assembly was not found by name";
        char* text = mono.mono_string_to_utf8(reinterpret_cast<MonoString*>(location));
        EXPECT_EQ(std::string(text), engine + "/ZelvaEngine.dll");
        mono.g_free(text);
        CleanupMono();
    }
    UnloadMonoRuntime();
    EXPECT_TRUE(TableIsEmpty());
    unlink((managed + "/Assembly-CSharp.dll").c_str());
    unlink((engine + "/ZelvaEngine.dll").c_str());
    for (const std::string& folder : {managed, engine, install, std::string(base)})
        rmdir(folder.c_str());
}

// Core binding tables register in their numbers' order (parts of one table by place), before
// the modules' bindings.
namespace
{
std::vector<std::string> g_RegistrationOrder;
void RecordRegistration(const char* name, const void*)
{
    g_RegistrationOrder.push_back(name);
}
void RegisterModuleBindings()
{
    g_RegistrationOrder.push_back("module");
}
void Unused() {}
#define LATE_TABLE(X) X("Late::First", Unused) X("Late::Second", Unused)
#define EARLY_TABLE(X) X("Early::Only", Unused)
#define EARLY_SECOND_PART(X) X("Early::SecondPart", Unused)
ZELVA_DEFINE_BINDING_TABLE(kLateTable, LATE_TABLE)
ZELVA_DEFINE_BINDING_TABLE(kEarlyTable, EARLY_TABLE)
ZELVA_DEFINE_BINDING_TABLE(kEarlySecondPart, EARLY_SECOND_PART)
} // namespace

TEST(MonoRuntime, CoreBindingTablesRegisterInNumberOrderBeforeTheModules)
{
    // (The module callback stays registered for the rest of the program: the module list has
    // no removal; later registrations only add to the record, which this test clears.)
    g_RegistrationOrder.clear();
    ModuleManager::Get().AddRegisterICallsCallback(&RegisterModuleBindings);
    AddCoreBindingTable(kCoreBindingTableCount, 0, &kLateTable);
    AddCoreBindingTable(kCoreTableLayerMask, 1, &kEarlySecondPart);
    AddCoreBindingTable(kCoreTableLayerMask, 0, &kEarlyTable);
    AddCoreBindingTable(kCoreTableLayerMask, 0, &kEarlyTable);              // once only
    AddCoreBindingTable(static_cast<CoreBindingTable>(0), 0, &kEarlyTable); // no table 0: refused
    auto saved = gMonoFunctions.mono_add_internal_call;
    gMonoFunctions.mono_add_internal_call = &RecordRegistration;
    RegisterAllScriptBindings();
    gMonoFunctions.mono_add_internal_call = saved;
    for (const BindingTable* table : {&kLateTable, &kEarlyTable, &kEarlySecondPart})
        RemoveCoreBindingTable(table);

    auto at = [](const char* name)
    {
        return std::find(g_RegistrationOrder.begin(), g_RegistrationOrder.end(), name) -
               g_RegistrationOrder.begin();
    };
    EXPECT_EQ(std::count(g_RegistrationOrder.begin(), g_RegistrationOrder.end(), "Early::Only"), 1);
    EXPECT_LT(at("Early::Only"), at("Early::SecondPart"));
    EXPECT_LT(at("Early::SecondPart"), at("ZelvaEngine.Object::Destroy")); // table 17
    EXPECT_LT(at("ZelvaEngine.Time::get_time"), at("Late::First"));        // table 26
    EXPECT_EQ(at("Late::First") + 1, at("Late::Second"));
    EXPECT_LT(at("Late::Second"), at("module"));
    EXPECT_LT(static_cast<size_t>(at("module")), g_RegistrationOrder.size());
}

TEST(MonoRuntime, RuntimeLackingThreeFunctionsIsRefusedNamingEachInTableOrder)
{
    ZELVA_SKIP_WHEN_THE_FIXTURES_STARTED_THE_RUNTIME();
    ClearErrorDetails();
    EXPECT_FALSE(LoadMonoRuntime(AssemblyFolders(), ConfigFolder(), ZELVA_MONO_INCOMPLETE_RUNTIME));
    const std::vector<std::string> expected = {"mono: function mono_verifier_set_mode not found",
                                               "mono: function mono_security_set_mode not found",
                                               "mono: function mono_zelva_set_embeddinghostname not found"};
    EXPECT_EQ(DetailLines(), expected);
    EXPECT_EQ(GetErrorDetails().find("initialization failed"), std::string::npos);
    // The library was freed again; the entries that resolved stay until the unload.
    EXPECT_EQ(gMonoFunctions.module, nullptr);
    UnloadMonoRuntime();
    EXPECT_TRUE(TableIsEmpty());
}

TEST(MonoRuntime, StartsTheRootDomainAndUnloadsToAnEmptyTable)
{
    ZELVA_SKIP_WHEN_THE_FIXTURES_STARTED_THE_RUNTIME();
    const char* argv[] = {"/opt/game/zelva_runner", "-batchmode", "-name", "Zo\xc3\xab"};
    SetupArgv(4, argv);
    testing::internal::CaptureStdout();
    const bool loaded = LoadMonoRuntime(AssemblyFolders(), ConfigFolder(), LibraryPath());
    KeepSystemRuntimeMappedUnderLeakChecker();
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << GetErrorDetails();

    EXPECT_NE(console.find("Mono path[0] = '" + DataFolder() + "/Managed'\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Mono path[1] = '" + DataFolder() + "/Mono'\n"), std::string::npos);
    EXPECT_NE(console.find("Mono config path = '" + DataFolder() + "/Mono/etc'\n"), std::string::npos);

    MonoFunctionTable& mono = gMonoFunctions;
    MonoDomain* root = mono.mono_get_root_domain();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(mono.mono_domain_get(), root);
    EXPECT_NE(mono.mono_thread_current(), nullptr);

    // The root domain's name and the command line, as managed code sees them.
    MonoImageOpenStatus status = 0;
    MonoAssembly* scripts =
        mono.mono_assembly_open((DataFolder() + "/Managed/Assembly-CSharp.dll").c_str(), &status);
    ASSERT_NE(scripts, nullptr);
    MonoClass* klass = mono.mono_class_from_name(mono.mono_assembly_get_image(scripts), "", "CallTarget");
    ASSERT_NE(klass, nullptr);
    MonoMethod* domainName = mono.mono_class_get_method_from_name(klass, "DomainName", 0);
    MonoObject* exception = nullptr;
    MonoObject* name = mono.mono_runtime_invoke(domainName, nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    char* text = mono.mono_string_to_utf8(reinterpret_cast<MonoString*>(name));
    EXPECT_STREQ(text, "Zelva Root Domain");
    mono.g_free(text);
    // The whole command line, the program path first, each argument as UTF-8.
    MonoObject* commandLine = mono.mono_runtime_invoke(
        mono.mono_class_get_method_from_name(klass, "CommandLine", 0), nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    text = mono.mono_string_to_utf8(reinterpret_cast<MonoString*>(commandLine));
    EXPECT_STREQ(text, "/opt/game/zelva_runner|-batchmode|-name|Zo\xc3\xab");
    mono.g_free(text);

    // The platform assembly folders are the absolute folders.
    ASSERT_EQ(GetPlatformAssemblyFolders().size(), 2u);
    EXPECT_EQ(GetPlatformAssemblyFolders()[1].substr(GetPlatformAssemblyFolders()[1].size() - 5), "/Mono");

    CleanupMono();
    EXPECT_TRUE(GetPlatformAssemblyFolders().empty());
    UnloadMonoRuntime();
    EXPECT_TRUE(TableIsEmpty());
}

namespace
{
// What the runtime-started callback found when it ran.
struct StartedCallbackRecord
{
    int calls = 0;
    bool onStartingThread = false;
    bool runtimeStarted = false;
    bool collectorParametersSet = false;
    std::string collectorParameters;
    std::string debugOptions;
};
StartedCallbackRecord g_StartedCallback;
pthread_t g_StartingThread;

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

void RecordRuntimeStarted()
{
    ++g_StartedCallback.calls;
    g_StartedCallback.onStartingThread = pthread_equal(pthread_self(), g_StartingThread) != 0;
    g_StartedCallback.runtimeStarted = HasMonoRuntimeStarted();
    g_StartedCallback.collectorParametersSet = std::getenv("MONO_GC_PARAMS") != nullptr;
    g_StartedCallback.collectorParameters = EnvironmentValue("MONO_GC_PARAMS");
    g_StartedCallback.debugOptions = EnvironmentValue("MONO_DEBUG");
}
} // namespace

// The player starts SDL's audio on another thread from this callback, and the sound libraries
// read the environment there: it runs once, on the starting thread, after every variable the
// start sets (the collector's parameters, the runtime's debug options) and with the environment
// as the start leaves it.
TEST(MonoRuntime, TheStartedCallbackRunsOnceWithTheEnvironmentTheStartLeaves)
{
    ZELVA_SKIP_WHEN_THE_FIXTURES_STARTED_THE_RUNTIME();
    g_StartedCallback = {};
    g_StartingThread = pthread_self();
    SetMonoRuntimeStartedCallback(&RecordRuntimeStarted);
    testing::internal::CaptureStdout();
    const bool loaded = LoadMonoRuntime(AssemblyFolders(), ConfigFolder(), LibraryPath());
    KeepSystemRuntimeMappedUnderLeakChecker();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << GetErrorDetails();

    EXPECT_EQ(g_StartedCallback.calls, 1);
    EXPECT_TRUE(g_StartedCallback.onStartingThread);
    EXPECT_TRUE(g_StartedCallback.runtimeStarted);
    EXPECT_TRUE(g_StartedCallback.collectorParametersSet);
    EXPECT_EQ(g_StartedCallback.collectorParameters, EnvironmentValue("MONO_GC_PARAMS"));
    EXPECT_EQ(g_StartedCallback.debugOptions, EnvironmentValue("MONO_DEBUG"));
    EXPECT_NE(g_StartedCallback.debugOptions.find("no-gdb-backtrace"), std::string::npos)
        << g_StartedCallback.debugOptions;

    CleanupMono();
    UnloadMonoRuntime();
    EXPECT_EQ(g_StartedCallback.calls, 1) << "the callback is the next start's only";
}

// A start that fails before the runtime itself has started calls no callback (the player's
// would start SDL's audio for a process about to end); the callback stays for the next start.
TEST(MonoRuntime, AFailedStartCallsNoStartedCallback)
{
    ZELVA_SKIP_WHEN_THE_FIXTURES_STARTED_THE_RUNTIME();
    struct Case
    {
        const char* name;
        std::string libraryPath;
    };
    const Case cases[] = {
        {"a missing runtime library", DataFolder() + "/NoSuchFolder/libmono.so"},
        {"a runtime lacking functions", ZELVA_MONO_INCOMPLETE_RUNTIME},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_StartedCallback = {};
        g_StartingThread = pthread_self();
        SetMonoRuntimeStartedCallback(&RecordRuntimeStarted);
        ClearErrorDetails();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(LoadMonoRuntime(AssemblyFolders(), ConfigFolder(), c.libraryPath));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_StartedCallback.calls, 0);
        UnloadMonoRuntime();
    }
    SetMonoRuntimeStartedCallback(nullptr);
}

TEST(PlayerMonoServices, ErrorDetailsAndTheMonoLibraryFolder)
{
    ClearErrorDetails();
    testing::internal::CaptureStdout();
    AddErrorDetails("first %d", 1);
    AddErrorDetails("second");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "first 1\nsecond\n");
    EXPECT_EQ(GetErrorDetails(), "first 1\r\nsecond");
    ClearErrorDetails();

    const std::string root = testing::TempDir() + "zelva_mono_library_folder_" + std::to_string(getpid());
    std::string command = "rm -rf '" + root + "' && mkdir -p '" + root + "/Mono'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(GetMonoLibraryFolderFor(root), root + "/Mono");
    ASSERT_EQ(std::system(("mkdir '" + root + "/Mono/x86'").c_str()), 0);
    EXPECT_EQ(GetMonoLibraryFolderFor(root), root + "/Mono/x86");
    ASSERT_EQ(std::system(("mkdir '" + root + "/Mono/x86_64'").c_str()), 0);
    EXPECT_EQ(GetMonoLibraryFolderFor(root), root + "/Mono/x86_64");
    std::system(("rm -rf '" + root + "'").c_str());
}
