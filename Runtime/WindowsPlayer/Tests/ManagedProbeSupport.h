#pragma once
// Calls of static methods of a managed probe class from the script-API tests: a managed
// exception fails the test with its message; string results come back as engine strings.

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace probetest
{
inline MonoObject* InvokeProbe(MonoClass* probe, const char* method, std::vector<void*> arguments = {})
{
    MonoMethod* found = probe != nullptr ? gMonoFunctions.mono_class_get_method_from_name(
                                               probe, method, static_cast<int>(arguments.size()))
                                         : nullptr;
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    MonoException* exception = nullptr;
    MonoObject* result = gMonoFunctions.mono_runtime_invoke(
        found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
    if (exception != nullptr)
    {
        ScriptingExceptionInfo info;
        Scripting::ExtractExceptionInfo(reinterpret_cast<MonoObject*>(exception), info);
        ADD_FAILURE() << method << " raised " << info.message << "\n" << info.stackTrace;
    }
    return result;
}

inline std::string CallProbe(MonoClass* probe, const char* method, std::vector<void*> arguments = {})
{
    return scripting_cpp_string_for(
        reinterpret_cast<MonoString*>(InvokeProbe(probe, method, std::move(arguments))));
}
} // namespace probetest
