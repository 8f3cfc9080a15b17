#pragma once
// The global game manager that lists the static script methods to run once when the game
// starts, before and after the first scene loads, in execution order. Context slot 18.

#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdint>
#include <string>
#include <vector>

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager",
                               GlobalGameManager, 300, false, false)
public:
    enum
    {
        kSerializedVersion = 1
    };

    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        std::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsZelvaClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        static bool MightContainPPtr() { return false; }
        static bool IsAnimationChannel() { return false; }
        static bool AllowTransferOptimization() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        std::string m_MethodName;
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        static bool MightContainPPtr() { return false; }
        static bool IsAnimationChannel() { return false; }
        static bool AllowTransferOptimization() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Phase 1: the "before the first scene" lists; any other phase the "after" lists.
    void ExecuteInitializeOnLoad(int phase);
    // Runs the listed methods in list order, each without a target and arguments. An index
    // outside its table, or a class or method that cannot be found in the loaded assemblies,
    // skips the entry without a message; a managed exception is logged and the next entry
    // runs.
    void ExecuteMethods(std::vector<int32_t> indices);

    // Marked while the player loads its first scene.
    static void SetIsLoadingFirstScene(bool loading);
    static bool IsLoadingFirstScene();

    std::vector<std::string> m_AssemblyNames;
    std::vector<std::string> m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    std::vector<int32_t> m_BeforeZelvaMethodExecutionOrders;
    std::vector<int32_t> m_AfterZelvaMethodExecutionOrders;
    std::vector<int32_t> m_BeforeMethodExecutionOrders;
    std::vector<int32_t> m_AfterMethodExecutionOrders;
};

inline RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    return GetManagerOfSlot<RuntimeInitializeOnLoadManager>(ManagerContext::kRuntimeInitializeOnLoadManager);
}
