#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
bool s_LoadingFirstScene = false;

struct RuntimeInitializeOnLoadManagerClassHooks
{
    static void Register() { RuntimeInitializeOnLoadManager::RegisterClass(); }
    RuntimeInitializeOnLoadManagerClassHooks()
    {
        RegisterInitializeClassCallback(RuntimeInitializeOnLoadManager::GetClassIDStatic(), &Register,
                                        nullptr, nullptr, nullptr);
    }
} s_Hooks;

template <typename T> const T* At(const std::vector<T>& list, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[index] : nullptr;
}
} // namespace

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    transfer.Transfer(m_IsZelvaClass, "m_IsZelvaClass");
    transfer.Align();
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

template <class TransferFunction> void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_BeforeZelvaMethodExecutionOrders, "m_BeforeZelvaMethodExecutionOrders");
    transfer.Transfer(m_AfterZelvaMethodExecutionOrders, "m_AfterZelvaMethodExecutionOrders");
    transfer.Transfer(m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders");
    transfer.Transfer(m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders");
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(int phase)
{
    if (phase == 1)
    {
        ExecuteMethods(m_BeforeZelvaMethodExecutionOrders);
        ExecuteMethods(m_BeforeMethodExecutionOrders);
    }
    else
    {
        ExecuteMethods(m_AfterZelvaMethodExecutionOrders);
        ExecuteMethods(m_AfterMethodExecutionOrders);
    }
}

void RuntimeInitializeOnLoadManager::ExecuteMethods(std::vector<int32_t> indices)
{
    for (int32_t index : indices)
    {
        const ClassMethodInfo* method = At(m_ClassMethodInfos, index);
        if (method == nullptr)
            continue;
        const ClassInfo* info = At(m_ClassInfos, method->m_ClassIndex);
        if (info == nullptr)
            continue;
        const std::string* assembly = At(m_AssemblyNames, info->m_AssemblyNameIndex);
        const std::string* space = At(m_NamespaceNames, info->m_NamespaceIndex);
        if (assembly == nullptr || space == nullptr)
            continue;
        MonoClass* klass = scripting_class_find(assembly->c_str(), space->c_str(), info->m_ClassName.c_str());
        if (klass == nullptr)
            continue;
        // Any parameter count, static or instance, in the class or its bases.
        ScriptingMethodMono found =
            scripting_class_find_method(klass, method->m_MethodName.c_str(), kScriptingMethodAny);
        if (found.IsEmpty())
            continue;
        // The call passes no target and no arguments: a method that needs either would read
        // values that are not there, so it is refused instead.
        if (scripting_method_is_instance(found) || scripting_method_get_param_count(found.method) != 0)
        {
            const std::string message = "Method " + info->m_ClassName + "." + method->m_MethodName +
                                        " runs on load only when it is static and takes no parameters; it is "
                                        "skipped.";
            ErrorString(message.c_str());
            continue;
        }
        ScriptingInvocation invocation(found);
        invocation.Invoke();
    }
}

void RuntimeInitializeOnLoadManager::SetIsLoadingFirstScene(bool loading)
{
    s_LoadingFirstScene = loading;
}

bool RuntimeInitializeOnLoadManager::IsLoadingFirstScene()
{
    return s_LoadingFirstScene;
}
