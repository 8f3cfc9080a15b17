/*
 * Ties the animation code into the engine: its classes, its script call tables, the interface
 * other modules use and the function that computes skin matrices. RegisterModule_Animation is the
 * entry point; it brings up the shared tables and the interface, queues the class callbacks and
 * leaves the module manager hooks for bindings and cleanup. s_Interface records whether the
 * interface is up, and both setup and cleanup test it. The curve binding registry is shared state
 * too, and has to exist before other modules register handlers.
 */
#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AnimatorSkeletonMapping.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Animation/LegacyAnimationModule.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/MuscleCurveNames.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

#include <new>

namespace
{
// The module's answer to the other modules. The bone mapping and the job fence reach the
// animator through the accessors its class installs.
class AnimationInterface : public IAnimation
{
public:
    bool MapBonesToSkeletonIndices(Object& animator, const uint32_t* hashes, int count,
                                   int16_t* indices) override
    {
        return MapAnimatorBonesToSkeletonIndices(animator, hashes, count, indices);
    }
    void RegisterCustomBindingHandler(int classID, int bindingKind, IAnimationBinding* binding) override
    {
        // Without a registry the handler is dropped silently, so registration only works between
        // InitializeAnimationModuleInterface and the matching cleanup.
        if (CurveBindingRegistry* registry = GetCurveBindingRegistry())
            registry->RegisterCustomBindingHandler(classID, bindingKind, binding);
    }
    // The leading :: selects the free function. Without it the name would find this member again
    // and the call would recurse.
    JobFence* GetAnimatorJobFence(Object& animator) override { return ::GetAnimatorJobFence(animator); }
};

// Owned by this file and non-null from initialisation to cleanup.
AnimationInterface* s_Interface = nullptr;

// A domain reload replaces the script classes, so tables built for the old ones must not be used
// afterwards.
void DiscardScriptTablesAfterReload()
{
    if (CurveBindingRegistry* registry = GetCurveBindingRegistry())
        registry->DiscardScriptTables();
}

// A class may already be registered as the base of one whose hook ran first.
template <class T> void RegisterWithBase()
{
    // When the base was brought in early by a derived class, the base's own hook later stops here
    // and does not register it twice.
    if (Object::ClassIDToRTTI(T::GetClassIDStatic()) != nullptr)
        return;
    // Only the direct base is brought in here.
    if (Object::ClassIDToRTTI(T::Super::GetClassIDStatic()) == nullptr)
        T::Super::RegisterClass();
    T::RegisterClass();
}

void RegisterClassesCallback(ClassRegistrationContext&)
{
    // RegisterModule_Animation has already made this call, so by the time the manager runs the
    // callback the flag inside turns it into a no-op.
    RegisterAnimationClasses();
}

void RegisterBindingsCallback()
{
    RegisterBindingTable(GetAnimationClipBindingTable());
    RegisterBindingTable(GetAnimatorOverrideControllerBindingTable());
    RegisterBindingTable(GetAnimationCurveBindingTable());
    RegisterBindingTable(GetLegacyAnimationBindingTable());
    RegisterBindingTable(GetAvatarBindingTable());
    RegisterBindingTable(GetDirectorAnimationBindingTable());
    RegisterBindingTable(GetAnimatorBindingTable());
}

void CleanupCallback()
{
    CleanupAnimationModuleInterface();
    // The call above already resets the function when the interface was up. This covers the case
    // where it was not, and leaves a function installed by someone else alone.
    if (GetCalculateSkinMatricesFunction() == &CalculateAnimatorSkinMatrices)
        SetCalculateSkinMatricesFunction(nullptr);
}
} // namespace

void RegisterAnimationClasses()
{
    // The flag is never reset, so the hooks are queued once per process, even if the module
    // interface is cleaned up and initialised again.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // The hooks are given in the order register, initialise, one slot left null throughout this
    // function, and clean up. Null means that the class has no such step.
    RegisterInitializeClassCallback(111, &RegisterAnimationComponentClass, &InitializeAnimationComponentClass,
                                    nullptr, &CleanupAnimationComponentClass);
    RegisterInitializeClassCallback(Motion::GetClassIDStatic(), &RegisterWithBase<Motion>, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(AnimationClip::GetClassIDStatic(), &RegisterWithBase<AnimationClip>,
                                    &AnimationClip::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(AnimatorController::GetClassIDStatic(),
                                    &RegisterWithBase<AnimatorController>,
                                    &AnimatorController::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(RuntimeAnimatorController::GetClassIDStatic(),
                                    &RegisterWithBase<RuntimeAnimatorController>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(Avatar::GetClassIDStatic(), &RegisterWithBase<Avatar>, nullptr, nullptr,
                                    nullptr);
    RegisterInitializeClassCallback(AnimatorOverrideController::GetClassIDStatic(),
                                    &RegisterWithBase<AnimatorOverrideController>,
                                    &AnimatorOverrideController::InitializeClass, nullptr, nullptr);
    // Animator has a registration function of its own instead of the shared template, and a
    // cleanup hook as well.
    RegisterInitializeClassCallback(Animator::GetClassIDStatic(), &RegisterAnimatorClass, &Animator::InitializeClass,
                                    nullptr, &Animator::CleanupClass);
}

void InitializeAnimationModuleInterface()
{
    InitializeMuscleCurveTables();
    GetGraphNameTable();
    BuildHumanTraitNames();
    RegisterAvatarConstantNameConversions();
    // The registry comes before SetIAnimation publishes the interface, since a handler registered
    // through the interface would be lost without it.
    CreateCurveBindingRegistry();
    if (s_Interface == nullptr)
    {
        // The label must match the one given to delete_internal in the cleanup.
        s_Interface = new (kMemAnimation, false, 16, __FILE__, __LINE__) AnimationInterface();
        SetIAnimation(s_Interface);
        // Registering inside the guarded block keeps a repeated initialisation from adding the
        // reload callback twice.
        GlobalCallbacks::Get().didReloadMonoDomain.Register(&DiscardScriptTablesAfterReload);
    }
}

void CleanupAnimationModuleInterface()
{
    if (s_Interface != nullptr)
    {
        GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&DiscardScriptTablesAfterReload);
        SetCalculateSkinMatricesFunction(nullptr);
        // Withdrawn only if it is still the installed one, and before the delete, so that
        // GetIAnimation doesn't hand out a freed object.
        if (GetIAnimation() == s_Interface)
            SetIAnimation(nullptr);
        delete_internal(s_Interface, kMemAnimation);
        s_Interface = nullptr;
    }
    // These two run even when the interface was never created, as the tables are built outside the
    // guarded block.
    DestroyCurveBindingRegistry();
    FreeHumanTraitNames();
}

extern "C" void RegisterModule_Animation()
{
    // The interface exists before any class is initialised: the renderer and script classes
    // register their custom bindings from their class initialisation.
    InitializeAnimationModuleInterface();
    // The interface is up by now, and the hooks queued here may rely on it.
    RegisterAnimationClasses();
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterClassesCallback);
    modules.AddRegisterICallsCallback(&RegisterBindingsCallback);
    modules.AddCleanupAllModulesCallback(&CleanupCallback);
    // Skinned renderers without bone transforms take their matrices from the animator's pose.
    SetCalculateSkinMatricesFunction(&CalculateAnimatorSkinMatrices);
}
