#pragma once
// The module manager: five callback lists that the modules' registration functions fill
// (set-up, class registration, script bindings, clean-up, module init) and the loading of
// the modules. One instance, created on the first ModuleManager::Get.

#include "Runtime/Objects/Modules/CallbackArray.h"

// Handed to the class-registration callbacks; carries nothing the player reads.
struct ClassRegistrationContext
{
};

class ModuleManager;

// The modules' registration functions, called by ModuleManager::Load in this order. Each
// is defined by its module; a module left out of the build leaves its function undefined
// (weak reference, null here) and Load skips it.
#define ZELVA_MODULE_REGISTRATION_LIST(X)                                                                    \
    X(UI)                                                                                                    \
    X(ZNET)                                                                                                  \
    X(NScreen)                                                                                               \
    X(ZelvaWebRequest)                                                                                       \
    X(Animation)                                                                                             \
    X(ParticleSystem)                                                                                        \
    X(ParticlesLegacy)                                                                                       \
    X(Terrain)                                                                                               \
    X(AI)                                                                                                    \
    X(TerrainPhysics)                                                                                        \
    X(Physics)                                                                                               \
    X(Physics2D)                                                                                             \
    X(ZelvaAds)                                                                                              \
    X(CloudWebServices)                                                                                      \
    X(ZelvaAnalytics)                                                                                        \
    X(Audio)                                                                                                 \
    X(TextRendering)                                                                                         \
    X(Umbra)                                                                                                 \
    X(VR)                                                                                                    \
    X(IMGUI)

#define ZELVA_DECLARE_MODULE_REGISTRATION(name) extern "C" void RegisterModule_##name() __attribute__((weak));
ZELVA_MODULE_REGISTRATION_LIST(ZELVA_DECLARE_MODULE_REGISTRATION)
#undef ZELVA_DECLARE_MODULE_REGISTRATION

// The programs that keep every module name the same modules, each with the target that defines
// it, in Runtime/WindowsPlayer/CMakeLists.txt (zelva_player_modules); the configuration fails
// when that list and this one differ.

class ModuleManager
{
public:
    typedef void (*SetupCallback)();
    typedef void (*RegisterClassesCallback)(ClassRegistrationContext&);
    typedef void (*RegisterICallsCallback)();
    typedef void (*CleanupCallback)();
    typedef void (*InitCallback)(ModuleManager&);

    // Counted from the list: one "+ 1" per entry.
#define ZELVA_COUNT_MODULE_REGISTRATION(name) +1
    enum
    {
        kModuleCount = 0 ZELVA_MODULE_REGISTRATION_LIST(ZELVA_COUNT_MODULE_REGISTRATION)
    };
#undef ZELVA_COUNT_MODULE_REGISTRATION

    ModuleManager();

    // The single manager, created on first call under kMemManager (alignment 16) and freed
    // at the run-time clean-up.
    static ModuleManager& Get();

    void AddSetupCallback(SetupCallback callback) { m_Setup.Register(callback); }
    void AddRegisterClassesCallback(RegisterClassesCallback callback)
    {
        m_RegisterClasses.Register(callback);
    }
    void AddRegisterICallsCallback(RegisterICallsCallback callback) { m_RegisterICalls.Register(callback); }
    void AddCleanupAllModulesCallback(CleanupCallback callback) { m_Cleanup.Register(callback); }
    void AddInitCallback(InitCallback callback) { m_Init.Register(callback); }

    // Once: calls the modules' registration functions, runs the start-up list's pending
    // initialisations, calls the module-init callbacks and marks the manager loaded.
    void Load();
    bool IsLoaded() const { return m_Loaded; }

    // Each loads the modules first, then invokes its list in registration order.
    void InvokeSetup();
    void InvokeRegisterClasses(ClassRegistrationContext& context);
    void InvokeRegisterICalls();
    void InvokeCleanupAllModules();

    const CallbackArrayBase<SetupCallback>& GetSetupCallbacks() const { return m_Setup; }
    const CallbackArrayBase<RegisterClassesCallback>& GetRegisterClassesCallbacks() const
    {
        return m_RegisterClasses;
    }
    const CallbackArrayBase<RegisterICallsCallback>& GetRegisterICallsCallbacks() const
    {
        return m_RegisterICalls;
    }
    const CallbackArrayBase<CleanupCallback>& GetCleanupCallbacks() const { return m_Cleanup; }
    const CallbackArrayBase<InitCallback>& GetInitCallbacks() const { return m_Init; }

private:
    CallbackArray m_Setup;
    CallbackArray1<ClassRegistrationContext&> m_RegisterClasses;
    CallbackArray m_RegisterICalls;
    CallbackArray m_Cleanup;
    CallbackArray1<ModuleManager&> m_Init;
    bool m_Loaded;
};
