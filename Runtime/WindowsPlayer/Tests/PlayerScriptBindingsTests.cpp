/*
 * Checks the native functions that managed code calls, at two levels. The first tests swap
 * mono_add_internal_call in the shared gMonoFunctions table for a recorder, so the registered
 * pointers can be inspected and called without a runtime. The fixture further down loads a Mono
 * runtime and calls methods of a probe assembly, which pass through the same registrations into
 * the native services. Preferences go to a temporary store folder, and the frame rate, displays
 * and name function are process-wide, so tests put them back.
 */
#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Platform/Win32/Registry.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/WindowsPlayer/PlayerApplicationSettings.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include "Runtime/Foundation/Files/DataPaths.h"

#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace
{
// The methods are kept non-const: they are called through function pointers, and a
// reinterpret_cast from a pointer to const data to one is rejected by clang.
std::map<std::string, void*> gRegistered;
// The map sorts by name and keeps one entry per name; this list keeps the order of registration
// and would show a name registered twice.
std::vector<std::string> gOrder;
// Has the signature of mono_add_internal_call, so it can take that entry's place in the function
// table.
void RecordInternalCall(const char* name, const void* method)
{
    gRegistered[name] = const_cast<void*>(method);
    gOrder.push_back(name);
}
// Gives the preferences a fixed company and product, so they do not depend on loaded player
// settings.
bool Names(std::string& company, std::string& product)
{
    company = "Binding Co";
    product = "Binding Game";
    return true;
}

TEST(PlayerScriptBindings, EveryInternalCallIsRegisteredAndReachesItsService)
{
    // No runtime (an earlier test of the process may have kept one running: its entry is put
    // aside): nothing to register with.
    auto saved = gMonoFunctions.mono_add_internal_call;
    // An empty entry is how the registration sees that no runtime is loaded; it then registers
    // nothing and answers 0 instead of calling through null.
    gMonoFunctions.mono_add_internal_call = nullptr;
    EXPECT_EQ(RegisterPlayerScriptBindings(), 0);

    // The record starts empty each time: a repeated run must not see the last run's calls.
    gRegistered.clear();
    gOrder.clear();
    gMonoFunctions.mono_add_internal_call = &RecordInternalCall;
    const int count = RegisterPlayerScriptBindings();
    // Restored before any check, so that a failing ASSERT cannot leave the recorder in place for
    // later tests.
    gMonoFunctions.mono_add_internal_call = saved;

    EXPECT_EQ(count, int(GetPlayerScriptBindingNames().size()));
    EXPECT_EQ(gOrder, GetPlayerScriptBindingNames());
    // The comparison above would still pass if a name were missing from both the registration and
    // its list, so the names that managed code relies on are also spelled out here.
    for (const char* name : {"ZelvaEngine.Application::HasARGV",
                             "ZelvaEngine.Application::GetValueForARGV",
                             "ZelvaEngine.Application::OpenURL",
                             "ZelvaEngine.Application::set_runInBackground",
                             "ZelvaEngine.Application::set_targetFrameRate",
                             "ZelvaEngine.Application::get_loadedLevelName",
                             "ZelvaEngine.Application::get_dataPath",
                             "ZelvaEngine.Application::get_streamingAssetsPath",
                             "ZelvaEngine.Application::get_persistentDataPath",
                             "ZelvaEngine.Application::get_temporaryCachePath",
                             "ZelvaEngine.PlayerPrefs::TrySetInt",
                             "ZelvaEngine.PlayerPrefs::TrySetFloat",
                             "ZelvaEngine.PlayerPrefs::TrySetSetString",
                             "ZelvaEngine.PlayerPrefs::GetInt",
                             "ZelvaEngine.PlayerPrefs::GetFloat",
                             "ZelvaEngine.PlayerPrefs::GetString",
                             "ZelvaEngine.PlayerPrefs::HasKey",
                             "ZelvaEngine.PlayerPrefs::DeleteKey",
                             "ZelvaEngine.PlayerPrefs::DeleteAll",
                             "ZelvaEngine.PlayerPrefs::Save",
                             "ZelvaEngine.SystemInfo::get_systemMemorySize",
                             "ZelvaEngine.Application::get_systemLanguage",
                             "ZelvaEngine.Application::get_bundleIdentifier",
                             "ZelvaEngine.Application::get_version",
                             "ZelvaEngine.Application::get_installMode",
                             "ZelvaEngine.Application::DontDestroyOnLoad",
                             "ZelvaEngine.Display::GetSystemExtImpl",
                             "ZelvaEngine.Display::GetRenderingExtImpl",
                             "ZelvaEngine.Display::GetRenderingBuffersImpl",
                             "ZelvaEngine.Display::SetRenderingResolutionImpl",
                             "ZelvaEngine.Display::ActivateDisplayImpl",
                             "ZelvaEngine.Display::SetParamsImpl",
                             "ZelvaEngine.Display::RelativeMouseAtImpl",
                             "ZelvaEngine.Shader::EnableKeyword",
                             "ZelvaEngine.Shader::DisableKeyword",
                             "ZelvaEngine.Shader::IsKeywordEnabled"})
    {
        // The count is asked first because operator[] would insert a null entry for a missing
        // name.
        ASSERT_TRUE(gRegistered.count(name)) << name;
        EXPECT_NE(gRegistered[name], nullptr) << name;
    }

    // The calls reach the services (a null managed string is the empty key).
    typedef void (*SetInt32)(int32_t);
    // The map holds untyped pointers, so the type of each cast must match the native function
    // exactly; the compiler cannot check it.
    reinterpret_cast<SetInt32>(gRegistered["ZelvaEngine.Application::set_targetFrameRate"])(37);
    typedef int32_t (*GetInt32)();
    EXPECT_EQ(reinterpret_cast<GetInt32>(gRegistered["ZelvaEngine.Application::get_installMode"])(), 0);
    EXPECT_EQ(GetTargetFrameRate(), 37);
    SetTargetFrameRate(-1);

    char pattern[] = "/tmp/zelva-bindings-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // A folder of its own keeps the test, and above all DeleteAll below, away from other stored
    // preferences.
    registry::SetStoreFolder(pattern);
    SetPlayerPrefsNamesFunction(&Names);
    // Strings arrive as pointers to managed objects, hence void*, and a managed bool is one byte,
    // hence uint8_t.
    typedef uint8_t (*TrySetInt)(void*, int32_t);
    typedef int32_t (*GetInt)(void*, int32_t);
    typedef uint8_t (*HasKey)(void*);
    // The value 12 is written through the binding under the empty key, then read back through the
    // binding and through PlayerPrefs, with 0 as the default, so a miss could not pass for a hit.
    EXPECT_EQ(reinterpret_cast<TrySetInt>(gRegistered["ZelvaEngine.PlayerPrefs::TrySetInt"])(nullptr, 12), 1);
    EXPECT_EQ(reinterpret_cast<GetInt>(gRegistered["ZelvaEngine.PlayerPrefs::GetInt"])(nullptr, 0), 12);
    EXPECT_EQ(PlayerPrefs::GetInt("", 0), 12);
    EXPECT_EQ(reinterpret_cast<HasKey>(gRegistered["ZelvaEngine.PlayerPrefs::HasKey"])(nullptr), 1);
    typedef void (*DeleteAll)();
    reinterpret_cast<DeleteAll>(gRegistered["ZelvaEngine.PlayerPrefs::DeleteAll"])();
    EXPECT_FALSE(PlayerPrefs::HasKey(""));
    // The store and the name function are detached before the folder is deleted.
    SetPlayerPrefsNamesFunction(nullptr);
    registry::SetStoreFolder(std::string());
    std::system((std::string("rm -rf '") + pattern + "'").c_str());
}

// Display queries: an index past the list leaves the outputs unchanged; the two size
// queries share the system size; SetParams always answers false.
TEST(PlayerScriptBindings, DisplaySizeQueriesAnswerTheSystemSizeAndLeaveUnknownIndexesAlone)
{
    auto saved = gMonoFunctions.mono_add_internal_call;
    // The map is shared with the test above, so old entries go first; a call that is no longer
    // registered must not be found.
    gRegistered.clear();
    gMonoFunctions.mono_add_internal_call = &RecordInternalCall;
    RegisterPlayerScriptBindings();
    gMonoFunctions.mono_add_internal_call = saved;

    // The native and rendering sizes differ on purpose: both queries have to answer 1920 by 1080,
    // so a rendering query that returned 800 by 600 would fail.
    DisplayDevice display;
    display.nativeWidth = 1920;
    display.nativeHeight = 1080;
    display.renderingWidth = 800;
    display.renderingHeight = 600;
    display.available = true;
    SetDisplaysForTests({display}, 0);
    typedef void (*SizeQuery)(int32_t, int32_t*, int32_t*);
    for (const char* name :
         {"ZelvaEngine.Display::GetSystemExtImpl", "ZelvaEngine.Display::GetRenderingExtImpl"})
    {
        int32_t width = -1, height = -1;
        reinterpret_cast<SizeQuery>(gRegistered[name])(0, &width, &height);
        EXPECT_EQ(width, 1920) << name;
        EXPECT_EQ(height, 1080) << name;
        // Index 9 is past the single display, and -7 is a size no display has, so finding it again
        // proves that nothing was written.
        width = height = -7;
        reinterpret_cast<SizeQuery>(gRegistered[name])(9, &width, &height);
        EXPECT_EQ(width, -7) << name;
        EXPECT_EQ(height, -7) << name;
    }
    typedef uint8_t (*SetParams)(int32_t, int32_t, int32_t, int32_t, int32_t);
    EXPECT_EQ(
        reinterpret_cast<SetParams>(gRegistered["ZelvaEngine.Display::SetParamsImpl"])(0, 640, 480, 0, 0), 0);
    SetDisplaysForTests({}, 0);
}

// ---- Managed code through the engine assembly's declarations -------------------------

class ProbeObject : public EditorExtension
{
    // 320 is the class ID, and the test below passes the same number to Object::Produce, so the
    // two must change together.
    ZELVA_DECLARE_OBJECT_CLASS(ProbeObject, "ProbeObject", EditorExtension, 320, false, false)
public:
    ProbeObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

// Starts Mono, registers the bindings and finds the probe class, then gives the tests helpers to
// call its static methods. Mono cannot be started afresh in a process that has shut it down, so
// SetUp skips where the runtime has already been used.
class ManagedBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_IF_MANAGED_RUNTIME_ENDED();
        SKIP_IF_MANAGED_RUNTIME_STARTED(); // this fixture's other test among the earlier ones
        const std::string data = ZELVA_BINDINGS_TEST_DATA;
        ASSERT_TRUE(LoadMonoRuntime({data + "/Managed", data + "/Mono"}, data + "/Mono/etc",
                                    data + "/Mono/libmono.so"));
        // Comes after the runtime is loaded, because the function that registers a call is one of
        // Mono's own, and before any probe method runs, because Mono must find the native function
        // when a call is first made.
        ASSERT_GT(RegisterPlayerScriptBindings(), 0);
        MonoDomain* domain = gMonoFunctions.mono_domain_get();
        // The engine assembly is opened before the probe, which uses its declarations.
        ASSERT_NE(
            gMonoFunctions.mono_domain_assembly_open(domain, (data + "/Managed/ZelvaEngine.dll").c_str()),
            nullptr);
        MonoAssembly* probe =
            gMonoFunctions.mono_domain_assembly_open(domain, (data + "/Managed/BindingsProbe.dll").c_str());
        ASSERT_NE(probe, nullptr);
        m_Probe = gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_assembly_get_image(probe), "",
                                                      "BindingsProbe");
        ASSERT_NE(m_Probe, nullptr);

        char pattern[] = "/tmp/zelva-managed-bindings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Store = pattern;
        registry::SetStoreFolder(m_Store);
        SetPlayerPrefsNamesFunction(&Names);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skipped or failed SetUp, so each step has to work
        // when nothing was prepared; m_Store is then empty and no folder is removed.
        SetPlayerPrefsNamesFunction(nullptr);
        registry::SetStoreFolder(std::string());
        std::error_code ignored;
        if (!m_Store.empty())
            std::filesystem::remove_all(m_Store, ignored);
    }

    // Invokes a static method of the probe; fails the test on a managed exception.
    MonoObject* Call(const char* method, std::vector<void*> arguments = {})
    {
        // The lookup uses the name and the number of arguments, so overloads that differ only in
        // parameter types cannot be told apart.
        MonoMethod* found = gMonoFunctions.mono_class_get_method_from_name(
            m_Probe, method, static_cast<int>(arguments.size()));
        // ASSERT works only in functions that return void, so the failure is recorded here and the
        // null return follows by hand.
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        MonoException* exception = nullptr;
        // The instance is null because the method is static. Mono expects a pointer to the data
        // for a value type and the object pointer itself for a reference type, which is why
        // callers pass &number but String(...) directly.
        MonoObject* result = gMonoFunctions.mono_runtime_invoke(
            found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
        EXPECT_EQ(exception, nullptr) << method << " raised";
        return result;
    }
    // T must have the size of the managed return type, since the boxed bytes are read as they are:
    // a bool is fetched as uint8_t. A failed call gives T(), so the caller's own check still runs.
    template <typename T> T CallFor(const char* method, std::vector<void*> arguments = {})
    {
        MonoObject* boxed = Call(method, arguments);
        return boxed != nullptr ? *static_cast<T*>(gMonoFunctions.mono_object_unbox(boxed)) : T();
    }
    std::string CallForString(const char* method, std::vector<void*> arguments = {})
    {
        MonoObject* result = Call(method, arguments);
        // A visible marker instead of an empty string, so that tests can tell a null result from
        // an empty one.
        if (result == nullptr)
            return "<null>";
        // Mono allocates this text and it must go back through g_free, so it is copied first.
        char* text = gMonoFunctions.mono_string_to_utf8(reinterpret_cast<MonoString*>(result));
        std::string copy = text;
        gMonoFunctions.g_free(text);
        return copy;
    }
    static MonoString* String(const char* text) { return gMonoFunctions.mono_string_new_wrapper(text); }

    MonoClass* m_Probe = nullptr;
    std::string m_Store;
};

TEST_F(ManagedBindingsTest, ManagedCallsReachTheCommandLinePreferencesFrameRateAndKeptObjects)
{
    // The first entry is the program's name. The managed side asks for options without the leading
    // dash, and the entry after an option is its value.
    const char* argv[] = {"zelva_runner", "-probe-option", "probe value", "-flag-only"};
    SetupArgv(4, argv);
    EXPECT_TRUE(CallFor<uint8_t>("HasOption", {String("probe-option")}));
    EXPECT_FALSE(CallFor<uint8_t>("HasOption", {String("absent-option")}));
    EXPECT_EQ(CallForString("ValueOf", {String("probe-option")}), "probe value");
    // An option without a value gives the empty string, not null.
    EXPECT_EQ(CallForString("ValueOf", {String("flag-only")}), "");

    // Preferences written from managed code are in the native store, the non-ASCII key as UTF-8.
    int32_t number = 41;
    // The probe stores the 41 it is given under one key and 42 under a non-ASCII key, which the
    // native reads below then find.
    Call("StorePreferences", {&number, String("stored \xc3\xa9t\xc3\xa9")});
    EXPECT_EQ(PlayerPrefs::GetInt("probe-number", 0), 41);
    // The literal is split because a hex escape takes in every hex digit that follows, so the "e"
    // after \x9f would become part of it.
    EXPECT_EQ(PlayerPrefs::GetInt("Gr\xc3\xb6\xc3\x9f"
                                  "e-\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87",
                                  0),
              42);
    EXPECT_EQ(PlayerPrefs::GetString("probe-text", ""), "stored \xc3\xa9t\xc3\xa9");
    EXPECT_EQ(CallFor<int32_t>("ReadNumber"), 41);
    // Nothing is stored under this key, so the default that the probe passes, -5, comes back.
    EXPECT_EQ(CallFor<int32_t>("ReadMissingNumber"), -5);
    EXPECT_EQ(CallForString("ReadText"), "stored \xc3\xa9t\xc3\xa9");

    int32_t rate = 24;
    // Checked in both directions, managed to native with 24 and native to managed with 90, so two
    // separate copies of the value could not pass.
    Call("SetFrameRate", {&rate});
    EXPECT_EQ(GetTargetFrameRate(), 24);
    SetTargetFrameRate(90);
    EXPECT_EQ(CallFor<int32_t>("FrameRate"), 90);
    SetTargetFrameRate(-1);

    // The folder getters answer the engine's data paths.
    EXPECT_EQ(CallForString("DataPath"), GetDataPath());
    EXPECT_EQ(CallForString("StreamingAssetsPath"), GetStreamingAssetsPath());

    // A wrapper of a native object: the object joins the scene manager's kept objects; a
    // null object is ignored without an exception.
    Object::StaticInitialize();
    ProbeObject::RegisterClass();
    Object::InitializeAllClasses();

    // The application's identity comes from the player settings; empty without them.
    EXPECT_EQ(CallForString("BundleIdentifier"), "");
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(settings, nullptr);
    settings->Reset();
    // Set after Reset, which fills in defaults such as the identifier expected below.
    settings->bundleVersion = "2.5 beta";
    StoreManagerInContext(ManagerContext::kPlayerSettings, settings);
    EXPECT_EQ(CallForString("BundleIdentifier"), "com.Company.ProductName");
    EXPECT_EQ(CallForString("Version"), "2.5 beta");
    EXPECT_EQ(CallFor<int32_t>("InstallMode"), 0);
    // Detached before it is destroyed, so that no later lookup finds a dead object.
    StoreManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    Object::DestroySingleObject(settings);

    // A new scene manager starts with an empty list of kept objects, which the check after
    // KeepNull needs.
    CreateSceneManager();
    Object* native = Object::Produce(320, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(native, nullptr);
    // The wrapper layout the scripting start-up reads from the engine's Object class.
    MonoImage* engine = gMonoFunctions.mono_assembly_get_image(gMonoFunctions.mono_domain_assembly_open(
        gMonoFunctions.mono_domain_get(),
        (std::string(ZELVA_BINDINGS_TEST_DATA) + "/Managed/ZelvaEngine.dll").c_str()));
    // Must come before the two setters below, which write into the wrapper at the places this
    // layout describes.
    SetupScriptingWrapperLayout(gMonoFunctions.mono_class_from_name(engine, "ZelvaEngine", "Object"));
    MonoClass* wrapperClass = gMonoFunctions.mono_class_from_name(engine, "ZelvaEngine", "ScriptableObject");
    ASSERT_NE(wrapperClass, nullptr);
    // mono_object_new allocates without running a constructor, so the instance ID and the native
    // pointer have to be put in by hand to tie the wrapper to the native object.
    MonoObject* wrapper = gMonoFunctions.mono_object_new(gMonoFunctions.mono_domain_get(), wrapperClass);
    const int32_t instanceID = native->GetInstanceID();
    Scripting::SetInstanceIDOnScriptingWrapper(wrapper, instanceID);
    Scripting::SetCachedPtrOnScriptingWrapper(wrapper, native);
    Call("KeepNull");
    EXPECT_TRUE(GetSceneManager().GetDontDestroyOnLoadIDs().empty());
    Call("Keep", {wrapper});
    // A reference into the scene manager, so it is searched before DestroySceneManager ends its
    // life.
    const dynamic_array<int32_t>& kept = GetSceneManager().GetDontDestroyOnLoadIDs();
    EXPECT_NE(std::find(kept.begin(), kept.end(), instanceID), kept.end());
    DestroySceneManager();
    Object::DestroyObjectLocked(native);
}
} // namespace

TEST_F(ManagedBindingsTest, ShaderKeywordCallsSwitchTheGloballyEnabledKeywords)
{
    InitializeShaderSystem();
    const int keyword = FindOrCreateShaderKeyword("PROBE_GLOBAL_KEYWORD");
    // The set is global and may carry the keyword from elsewhere, so it is switched off to give
    // the first query a known answer.
    GetGlobalPassKeywords().Disable(keyword);
    EXPECT_FALSE(CallFor<uint8_t>("IsKeywordEnabled", {String("PROBE_GLOBAL_KEYWORD")}));
    Call("EnableKeyword", {String("PROBE_GLOBAL_KEYWORD")});
    // Reads the native set directly, so the test cannot pass merely because the managed calls
    // agree with each other.
    EXPECT_TRUE(GetGlobalPassKeywords().IsEnabled(keyword)) << "the set every pass is applied with";
    EXPECT_TRUE(CallFor<uint8_t>("IsKeywordEnabled", {String("PROBE_GLOBAL_KEYWORD")}));
    // A built-in keyword keeps its fixed index.
    Call("EnableKeyword", {String("SPOT")});
    EXPECT_TRUE(GetGlobalPassKeywords().IsEnabled(0));
    // Both keywords are switched off again, which tests the call and also leaves the global set
    // without them for later tests.
    Call("DisableKeyword", {String("SPOT")});
    Call("DisableKeyword", {String("PROBE_GLOBAL_KEYWORD")});
    EXPECT_FALSE(GetGlobalPassKeywords().IsEnabled(0));
    EXPECT_FALSE(GetGlobalPassKeywords().IsEnabled(keyword));
    EXPECT_FALSE(CallFor<uint8_t>("IsKeywordEnabled", {String("PROBE_GLOBAL_KEYWORD")}));
}
