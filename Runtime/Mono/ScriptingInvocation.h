#pragma once
// Managed calls: up to ten typed arguments in the form the runtime's invoke expects, the
// invocation that checks a method against its target and arguments and keeps (and logs) a
// managed exception instead of letting it reach engine code, and the small managed-value
// helpers the scripting object layer uses.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>
#include <string>

class Object;
struct Collision;

struct ScriptingArguments
{
    enum
    {
        kMaxArgs = 10
    };
    enum Type
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kObject = 4,
        kStruct = 5,
        kArray = 6,
        kEnum = 7,
        kInt64 = 8,
        kIntPtr = 9
    };

    // Values of by-value arguments; pointer-sized IntPtr values fit the 8-byte slots.
    union Slot
    {
        uint8_t boolean;
        int32_t integer;
        float floating;
        int64_t integer64;
        void* pointer;
    };

    Slot slots[kMaxArgs];
    void* arguments[kMaxArgs];
    int32_t types[kMaxArgs];
    int32_t count;

    ScriptingArguments();

    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddString(const char* text);
    void AddString(const std::string& text);
    void AddObject(MonoObject* object);
    void AddStruct(void* data);
    void AddArray(MonoArray* array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(void* value);

    bool GetBooleanAt(int index) const { return slots[index].boolean == 1; }
    int32_t GetIntAt(int index) const { return slots[index].integer; }
    void* GetIntPtrAt(int index) const { return slots[index].pointer; }
    int64_t GetInt64At(int index) const { return slots[index].integer64; }
    float GetFloatAt(int index) const { return slots[index].floating; }
    MonoObject* GetObjectAt(int index) const { return static_cast<MonoObject*>(arguments[index]); }
    MonoString* GetStringAt(int index) const { return static_cast<MonoString*>(arguments[index]); }
    int32_t GetTypeAt(int index) const { return types[index]; }

    void** InMonoFormat() { return arguments; }
    void AdjustArgumentsToMatchMethod(const ScriptingMethodMono& method);
    bool CheckArgumentsAgainstMethod(const ScriptingMethodMono& method) const;
};

class ScriptingInvocationBase
{
public:
    ScriptingInvocationBase();
    explicit ScriptingInvocationBase(const ScriptingMethodMono& method);
    virtual ~ScriptingInvocationBase() = default;

    virtual MonoObject* Invoke(MonoObject** exception);
    virtual bool Check();

    MonoObject* Invoke();
    MonoObject* InvokeChecked();

    ScriptingMethodMono method;
    MonoObject* object = nullptr;
    int32_t objectInstanceIDContextForException = 0;
    MonoClass* classContextForProfiler = nullptr;
    bool secondFlag = true;
    bool logException = true;
    MonoObject* lastException = nullptr;

protected:
    MonoObject* InvokeWith(void** arguments, MonoObject** exception);
};

class ScriptingInvocation : public ScriptingInvocationBase
{
public:
    ScriptingInvocation();
    explicit ScriptingInvocation(const ScriptingMethodMono& method);
    ScriptingInvocation(const char* assemblyFileName, const char* nameSpace, const char* className,
                        const char* methodName);
    ScriptingInvocation(MonoObject* target, const char* methodName);

    MonoObject* Invoke(MonoObject** exception) override;
    bool Check() override;
    using ScriptingInvocationBase::Invoke;

    bool InvokeBool(MonoObject** exception);
    void AdjustArgumentsToMatchMethod() { arguments.AdjustArgumentsToMatchMethod(method); }

    ScriptingArguments arguments;
};

// Invokes a static camera callback with the camera's wrapper (nothing for an empty method).
void InvokeCameraCallback(const ScriptingMethodMono& method, Object* camera);

// 0 for null, else the array's length.
uint32_t mono_array_length_safe_wrapper(MonoArray* array);
std::string scripting_cpp_string_for(MonoString* string);

namespace Scripting
{
void PostprocessStacktrace(const char* stackTrace, std::string& processed);
} // namespace Scripting
bool ExtractFileAndLineFromStackTrace(const char* stackTrace, int32_t& line, std::string& file);
// The current folder of the project that stack-trace paths inside it begin with, and
// whether the file layer is up (the parse answers false until then).
void SetStackTraceProjectFolder(const std::string& folder, bool fileSystemAvailable);

// The managed "Collision" of a 3D physics collision record, seen from the side its flipped
// byte names: the other side's rigid body and collider, the contacts, and the relative
// velocity (negated for side 0). Null without the managed classes.
MonoObject* ConvertContactToManagedCollision(const Collision& collision);

bool IsASCIIText(const char16_t* units, int count);
bool CopyASCIIText(char* destination, const char16_t* units, int count);
