#pragma once
// A started runtime with the engine's class table and a MonoManager that has loaded the test
// data folder's assemblies: the fixture of the scripting layer's tests.

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace monotest
{
// The class table of the object-model tests has records without factories for the script
// classes: their real factories and sizes are put in (the type-tree builder finds a field's
// byte offset only within the recorded size).
inline void EnsureScriptClasses()
{
    objtest::EnsureClassTable();
    struct Entry
    {
        ClassIDType classID;
        Object::FactoryFunction factory;
        int32_t size;
    };
    const Entry entries[] = {
        {TextAsset::GetClassIDStatic(), &TextAsset::PRODUCE, static_cast<int32_t>(sizeof(TextAsset))},
        {MonoScript::GetClassIDStatic(), &MonoScript::PRODUCE, static_cast<int32_t>(sizeof(MonoScript))},
        {MonoBehaviour::GetClassIDStatic(), &MonoBehaviour::PRODUCE,
         static_cast<int32_t>(sizeof(MonoBehaviour))},
        {MonoManager::GetClassIDStatic(), &MonoManager::PRODUCE, static_cast<int32_t>(sizeof(MonoManager))}};
    for (const Entry& entry : entries)
        if (Object::RTTI* record = Object::ClassIDToRTTI(entry.classID);
            record != nullptr && record->factory == nullptr)
        {
            record->factory = entry.factory;
            record->size = entry.size;
        }
}

template <typename T> T* NewObject()
{
    EnsureScriptClasses();
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

inline MonoManager* MakeMonoManager(const std::vector<std::string>& names)
{
    EnsureScriptClasses();
    SetMonoManagerDataFolder(DataFolder());
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = names;
    return manager;
}

// Invokes a static method of the class that answers a string; a managed exception fails the
// test with its message and stack trace (and gives "<exception>"), a null result gives "<null>".
inline std::string CallForString(MonoClass* klass, const char* method, std::vector<void*> arguments)
{
    MonoMethod* found =
        gMonoFunctions.mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size()));
    if (found == nullptr)
    {
        ADD_FAILURE() << "no method " << method;
        return "<no method>";
    }
    MonoException* exception = nullptr;
    MonoObject* result = gMonoFunctions.mono_runtime_invoke(found, nullptr, arguments.data(), &exception);
    if (exception != nullptr)
    {
        ScriptingExceptionInfo info;
        Scripting::ExtractExceptionInfo(reinterpret_cast<MonoObject*>(exception), info);
        ADD_FAILURE() << method << " raised " << info.message << "\n" << info.stackTrace;
        return "<exception>";
    }
    if (result == nullptr)
        return "<null>";
    char* text = gMonoFunctions.mono_string_to_utf8(reinterpret_cast<MonoString*>(result));
    std::string copy = text;
    gMonoFunctions.g_free(text);
    return copy;
}

class ScriptingFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartRuntime());
        LoggedEntries().clear();
        if (s_Manager == nullptr)
        {
            s_Manager = MakeMonoManager({"ZelvaEngine.dll", "", "Assembly-CSharp.dll"});
            testing::internal::CaptureStdout();
            s_ReloadResult = s_Manager->ReloadAssembly();
            s_ReloadConsole = testing::internal::GetCapturedStdout();
            s_ReloadLog = LoggedEntries();
            LoggedEntries().clear();
        }
        else if (GetMonoManager() != s_Manager)
        {
            // A test of the manager itself (MonoManagerTest) makes managers of its own, which
            // take the manager slot and reload the domain: this fixture's manager takes both back.
            StoreManagerInContext(ManagerContext::kMonoManager, s_Manager);
            testing::internal::CaptureStdout();
            s_ReloadResult = s_Manager->ReloadAssembly();
            s_ReloadConsole = testing::internal::GetCapturedStdout();
            LoggedEntries().clear();
        }
        ASSERT_EQ(s_ReloadResult, MonoManager::kAssembliesLoaded) << s_ReloadConsole;
    }

    MonoManager& Manager() { return *s_Manager; }
    const CommonScriptingClasses& Common() { return s_Manager->GetCommonClasses(); }
    MonoClass* ScriptClass(const char* name) { return s_Manager->GetMonoClass(name, ""); }
    MonoClass* EngineClass(const char* name)
    {
        return s_Manager->GetBuiltinMonoClass(name, "ZelvaEngine", true);
    }

    static MonoManager* s_Manager;
    static int s_ReloadResult;
    static std::string s_ReloadConsole;
    static std::vector<LoggedEntry> s_ReloadLog;
};

inline MonoManager* ScriptingFixture::s_Manager = nullptr;
inline int ScriptingFixture::s_ReloadResult = -1;
inline std::string ScriptingFixture::s_ReloadConsole;
inline std::vector<LoggedEntry> ScriptingFixture::s_ReloadLog;
} // namespace monotest
