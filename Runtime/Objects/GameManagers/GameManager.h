#pragma once
// The engine's settings and service singletons: the three manager base classes and the
// manager context, the fixed table of 25 slots through which the engine finds them.
// Global managers are loaded once from the main data and live until shutdown; level
// managers belong to the loaded scene. Main thread only.

#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GameManager : public Object
{
    ZELVA_DECLARE_OBJECT_CLASS(GameManager, "GameManager", Object, 9, true, false)
public:
    GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

    virtual bool ShouldWriteForBuild() const { return true; }
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}

    // Empties every context slot that points at this manager.
    void MainThreadCleanup() override;
};

// Managers are named after their class.
class GlobalGameManager : public GameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(GlobalGameManager, "GlobalGameManager", GameManager, 6, true, false)
public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassName(); }
    static const char* GetTypeString() { return GetClassStringStatic(); }
    static bool MightContainPPtr() { return true; }
    static bool IsAnimationChannel() { return false; }

    // No field of its own: concrete managers call this from their Transfer and add theirs.
    template <class TransferFunction> void Transfer(TransferFunction&) {}
    // The type-tree builder and the safe reader see an empty root "Base" of type
    // "GlobalGameManager"; the streamed back ends read and write nothing.
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;
};

class LevelGameManager : public GameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(LevelGameManager, "LevelGameManager", GameManager, 3, true, false)
public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassName(); }
    static const char* GetTypeString() { return GetClassStringStatic(); }
    static bool MightContainPPtr() { return true; }
    static bool IsAnimationChannel() { return false; }

    template <class TransferFunction> void Transfer(TransferFunction&) {}
    // An empty root "Base" of type "LevelGameManager" for the type-tree builder and the safe
    // reader; nothing for the streamed back ends.
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;
};

struct ManagerContext
{
    enum Managers
    {
        kPlayerSettings = 0,
        kInputManager,
        kTagManager,
        kAudioManager,
        kScriptMapper,
        kMonoManager,
        kGraphicsSettings,
        kTimeManager,
        kDelayedCallManager,
        kPhysicsManager,
        kBuildSettings,
        kQualitySettings,
        kResourceManager,
        kNetworkManager,
        kMasterServerInterface,
        kNavMeshAreas,
        kPhysics2DSettings,
        kZelvaAdsSettings,
        kRuntimeInitializeOnLoadManager,
        kCloudWebServicesManager,
        kZelvaAnalyticsManager,
        kGlobalManagerCount, // slots 0-20 hold global managers
        kSceneSettings = kGlobalManagerCount,
        kRenderSettings,
        kLightmapSettings,
        kNavMeshSettings,
        kManagerCount
    };

    Object* m_Managers[kManagerCount];
    ClassIDType m_ManagerClassIDs[kManagerCount];
};

// The class name of each slot.
const char* GetManagerClassName(int slot);

// Sets every slot's class ID from its class name (-1 for a class no module registered).
// Runs once, after Object::InitializeAllClasses.
void InitializeManagerContext();
ManagerContext& GetManagerContext();
// The slot must be 0 to 24.
Object& GetManagerFromContext(int slot);
Object* GetManagerPtrFromContext(int slot);
Object& GetManagerFromContextForward(int slot);
bool IsManagerContextAvailable(int slot);
void StoreManagerInContext(int slot, Object* manager);

// True from the start; never changes in the player.
bool IsWorldPlaying();

// Appends, in slot order, the instance ID of every level manager in the context (only those
// that should be written for a build when the flag is set).
void CollectLevelGameManagerIDs(std::vector<int32_t>& instanceIDs, bool onlyWrittenForBuild);

// Destroys the level managers of the context (DestroyObjectHighLevel on each one still
// alive); a scene load calls it before the next scene's objects are read.
void DestroyLevelGameManagers();

// The global managers of a file as (class ID, instance ID), sorted by class ID.
typedef std::vector<std::pair<ClassIDType, int32_t>> GlobalManagerList;
// A file's object list: (local ID in the file, class ID) of each object.
typedef std::vector<std::pair<int64_t, ClassIDType>> FileObjectList;
// Maps a local ID of the file to its instance ID (created when new).
typedef int32_t (*LocalIDToInstanceIDFunction)(int64_t localID, void* userData);
// Builds the list from a file's object list: every object whose class derives from
// GlobalGameManager (class IDs that are not valid are skipped), sorted by class ID.
void CollectGlobalManagersInObjectList(const FileObjectList& objects,
                                       LocalIDToInstanceIDFunction instanceIDOf, void* userData,
                                       GlobalManagerList& list);
// The global managers stored in the serialized file of the path, under the persistent
// manager's main lock: every object whose class derives from GlobalGameManager with the
// instance ID of (path, local ID), created when new; sorted by class ID. Empty without a
// persistent manager or when the file cannot be read.
void CollectGlobalManagersInFile(const std::string& path, GlobalManagerList& list);
// The list entry of a class (bisection), or 0 when the class is not in the list.
int32_t FindGlobalManagerInstanceID(const GlobalManagerList& list, ClassIDType classID);

// Fills the six slots the engine needs before graphics (PlayerSettings, InputManager,
// BuildSettings, GraphicsSettings, QualitySettings, RuntimeInitializeOnLoadManager) from the
// list; "" on success, else "Could..... not preload global game manager #%i   i=%i".
std::string PreloadGlobalManagers(const GlobalManagerList& list);
// The same for the global managers of the file at the path (the main data).
std::string PreloadGlobalManagers(const std::string& path);

// Loads the global managers of the slots in the mask from the list, creating a missing one
// from code, then checks every masked slot; "" on success, else
// "PlayerLoadGlobalManagers: %s\n" with the problems found.
std::string PlayerLoadGlobalManagers(const GlobalManagerList& list, uint32_t slotMask);
// The same for the global managers of the file at the path; the player passes "mainData"
// and every bit of the mask.
std::string PlayerLoadGlobalManagers(const std::string& path, uint32_t slotMask);

// Checks the masked slots against the live managers: exactly one live object of the slot's
// class fills it; otherwise the slot is emptied and, for global slots, " Too many instances
// of " or " Missing " plus the class name is appended to the message.
void ValidateGlobalManagers(uint32_t slotMask, std::string& message);

class AwakeFromLoadQueue;
// After a scene's objects were read: awakens the queue's manager bucket (mode 3) and clears
// it, then fills every slot from the live managers (AssignLoadedGameManagers).
void ResolveLoadedGameManagers(AwakeFromLoadQueue& queue);

// Fills every slot from the live managers after a scene's objects were read and awakened:
// one object of the slot's exact class fills it, none creates one from code, several log
// "Multiple managers are loaded of type: %s" and the first found wins.
void AssignLoadedGameManagers();

// Creates a manager from code with default values, named after its class.
Object* CreateGameManager(ClassIDType classID);

// Typed accessors: the slot's object (null when empty). Every manager class derives from
// GameManager along a single-inheritance chain, so the Object pointer is the manager's.
class PlayerSettings;
class InputManager;
class TagManager;
class ScriptMapper;
class MonoManager;
class GraphicsSettings;
class TimeManager;
class DelayedCallManager;
class PhysicsManager;
class BuildSettings;
class QualitySettings;
class ResourceManager;
class NetworkManager;
class MasterServerInterface;
class NavMeshAreas;
class Physics2DSettings;
class RenderSettings;
class LightmapSettings;
class NavMeshSettings;

template <typename T> inline T* GetManagerOfSlot(int slot)
{
    return reinterpret_cast<T*>(GetManagerPtrFromContext(slot));
}

inline PlayerSettings* GetPlayerSettings()
{
    return GetManagerOfSlot<PlayerSettings>(ManagerContext::kPlayerSettings);
}
inline InputManager* GetInputManager()
{
    return GetManagerOfSlot<InputManager>(ManagerContext::kInputManager);
}
inline TagManager* GetTagManager()
{
    return GetManagerOfSlot<TagManager>(ManagerContext::kTagManager);
}
inline ScriptMapper* GetScriptMapper()
{
    return GetManagerOfSlot<ScriptMapper>(ManagerContext::kScriptMapper);
}
inline MonoManager* GetMonoManager()
{
    return GetManagerOfSlot<MonoManager>(ManagerContext::kMonoManager);
}
inline MonoManager* GetScriptingManager()
{
    return GetMonoManager();
}
inline GraphicsSettings* GetGraphicsSettings()
{
    return GetManagerOfSlot<GraphicsSettings>(ManagerContext::kGraphicsSettings);
}
inline TimeManager* GetTimeManager()
{
    return GetManagerOfSlot<TimeManager>(ManagerContext::kTimeManager);
}
inline DelayedCallManager* GetDelayedCallManager()
{
    return GetManagerOfSlot<DelayedCallManager>(ManagerContext::kDelayedCallManager);
}
inline PhysicsManager* GetPhysicsManager()
{
    return GetManagerOfSlot<PhysicsManager>(ManagerContext::kPhysicsManager);
}
inline BuildSettings* GetBuildSettings()
{
    return GetManagerOfSlot<BuildSettings>(ManagerContext::kBuildSettings);
}
inline QualitySettings* GetQualitySettings()
{
    return GetManagerOfSlot<QualitySettings>(ManagerContext::kQualitySettings);
}
inline ResourceManager* GetResourceManager()
{
    return GetManagerOfSlot<ResourceManager>(ManagerContext::kResourceManager);
}
inline NetworkManager* GetNetworkManager()
{
    return GetManagerOfSlot<NetworkManager>(ManagerContext::kNetworkManager);
}
inline MasterServerInterface* GetMasterServerInterface()
{
    return GetManagerOfSlot<MasterServerInterface>(ManagerContext::kMasterServerInterface);
}
inline NavMeshAreas* GetNavMeshAreas()
{
    return GetManagerOfSlot<NavMeshAreas>(ManagerContext::kNavMeshAreas);
}
inline Physics2DSettings* GetPhysics2DSettings()
{
    return GetManagerOfSlot<Physics2DSettings>(ManagerContext::kPhysics2DSettings);
}
inline RenderSettings* GetRenderSettings()
{
    return GetManagerOfSlot<RenderSettings>(ManagerContext::kRenderSettings);
}
inline LightmapSettings* GetLightmapSettings()
{
    return GetManagerOfSlot<LightmapSettings>(ManagerContext::kLightmapSettings);
}
inline NavMeshSettings* GetNavMeshSettings()
{
    return GetManagerOfSlot<NavMeshSettings>(ManagerContext::kNavMeshSettings);
}
