#pragma once
// Message identifiers and the argument record of one send. Every identifier is a global
// whose fields are fixed except the message ID, which start-up numbering assigns in the
// byte-wise order of the names; -1 until then and for messages that are not numbered.

#include "Runtime/Objects/BaseClasses/ClassIDType.h"

#include <cstdint>
#include <vector>

struct MonoObject;

// Argument types beyond the class IDs.
enum MessageParameterType
{
    kMessageParamInt = 100000,
    kMessageParamBool = 100001,
    kMessageParamFloat = 100002,
    kMessageParamScriptObject = 100003,
    kMessageParamCollision = 100004,
    kMessageParamVelocity = 100005,
    kMessageParamRootMotion = 100006,
    kMessageParamCollision2D = 100007,
    kMessageParamAudioMixerValue = 100008,
    kMessageParamAudioMixerSwitch = 100009
};

struct MessageIdentifier
{
    enum Options
    {
        kNoOptions = 0,
        // Delivered to script components through the script handler.
        kSendToScripts = 1,
        // Not numbered: keeps message ID -1 and takes no part in dispatch.
        kDontNumber = 2,
        // Not delivered to script components that are disabled.
        kDontSendToDisabled = 4,
        kSendToScriptsAndDontSendToDisabled = kSendToScripts | kDontSendToDisabled
    };

    MessageIdentifier(const char* name, int32_t parameterClass, int32_t messageOptions,
                      const char* scriptParameterName = nullptr)
        : messageName(name), scriptParamName(scriptParameterName), messageID(-1),
          parameterClassId(parameterClass), options(messageOptions)
    {
    }

    bool HasOption(int32_t option) const { return (options & option) != 0; }

    const char* messageName;
    const char* scriptParamName;
    int32_t messageID;
    int32_t parameterClassId;
    int32_t options;

    // The registration list, in registration order; created on the first registration.
    static void RegisterMessage(MessageIdentifier& identifier);
    static std::vector<MessageIdentifier*>& GetRegisteredMessages();
    // Frees the list (the start-up callback's clean-up).
    static void CleanupRegisteredMessages();
    // Registers the engine's own identifiers in their fixed order (idempotent; the start-up
    // callback of order 0 runs it).
    static void RegisterBuiltinMessages();
};

// The argument of one send. The value is pointer-sized so it can hold an engine object, a
// record or a vector pointer as well as an integer, a bool or the bits of a float.
struct MessageData
{
    int32_t type = 0;
    intptr_t data = 0;
    MonoObject* scriptParameter = nullptr;

    MessageData() = default;
    MessageData(int32_t parameterType, intptr_t value) : type(parameterType), data(value) {}

    template <typename T> void SetData(T* pointer, int32_t classID)
    {
        type = classID;
        data = reinterpret_cast<intptr_t>(pointer);
    }
    template <typename T> T* GetDataPtr() const { return reinterpret_cast<T*>(data); }
    void SetInt(int32_t value)
    {
        type = kMessageParamInt;
        data = value;
    }
    int32_t GetInt() const { return static_cast<int32_t>(data); }
    void SetBool(bool value)
    {
        type = kMessageParamBool;
        data = value ? 1 : 0;
    }
    bool GetBool() const { return data != 0; }
    void SetFloat(float value);
    float GetFloat() const;
    void SetScriptingObject(MonoObject* object)
    {
        type = kMessageParamScriptObject;
        scriptParameter = object;
    }
};

// The engine's messages, in registration order.
extern MessageIdentifier kEnterTrigger;
extern MessageIdentifier kExitTrigger;
extern MessageIdentifier kStayTrigger;
extern MessageIdentifier kEnterContact;
extern MessageIdentifier kExitContact;
extern MessageIdentifier kStayContact;
extern MessageIdentifier kCollisionEnter2D;
extern MessageIdentifier kCollisionExit2D;
extern MessageIdentifier kCollisionStay2D;
extern MessageIdentifier kTriggerEnter2D;
extern MessageIdentifier kTriggerExit2D;
extern MessageIdentifier kTriggerStay2D;
extern MessageIdentifier kJointBreak;
extern MessageIdentifier kTransformChanged;
extern MessageIdentifier kBeforeTransformParentChanged;
extern MessageIdentifier kTransformParentChanged;
extern MessageIdentifier kTransformChildrenChanged;
extern MessageIdentifier kParticleCollisionEvent;
extern MessageIdentifier kDidModifyValidity;
extern MessageIdentifier kDidDeleteMesh;
extern MessageIdentifier kDidModifyBounds;
extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kLayerChanged;
extern MessageIdentifier kDestroyedComponentNotification;
extern MessageIdentifier kDidAddComponent;
extern MessageIdentifier kDidRemoveComponent;
extern MessageIdentifier kBecameVisible;
extern MessageIdentifier kBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kPreCull;
extern MessageIdentifier kPostRender;
extern MessageIdentifier kPreRender;
extern MessageIdentifier kControllerColliderHit;
extern MessageIdentifier kAnimatorMove;
extern MessageIdentifier kAnimatorMoveBuiltin;
extern MessageIdentifier kAnimatorIK;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kServerInitialized;
extern MessageIdentifier kPlayerConnected;
extern MessageIdentifier kConnectedToServer;
extern MessageIdentifier kPlayerDisconnected;
extern MessageIdentifier kDisconnectedFromServer;
extern MessageIdentifier kConnectionAttemptFailed;
extern MessageIdentifier kMasterServerConnectionAttemptFailed;
extern MessageIdentifier kDisconnectedFromMasterServer;
extern MessageIdentifier kMasterServerEvent;
extern MessageIdentifier kSceneWasLoaded;
extern MessageIdentifier kPlayerPause;
extern MessageIdentifier kPlayerFocus;
extern MessageIdentifier kPlayerQuit;
extern MessageIdentifier kTerrainChanged;
extern MessageIdentifier kDidModifyAnimatorController;
extern MessageIdentifier kDidModifyMotion;
extern MessageIdentifier kDidDeleteMotion;
extern MessageIdentifier kDidVelocityChange;
extern MessageIdentifier kDidModifyAvatar;
extern MessageIdentifier kOnRectTransformRemoved;
extern MessageIdentifier kDidModifyAudioMixer;
extern MessageIdentifier kChangeAudioMixerFloat;
extern MessageIdentifier kChangeAudioMixerMute;
extern MessageIdentifier kChangeAudioMixerSolo;
extern MessageIdentifier kChangeAudioMixerBypassGroupEffects;
extern MessageIdentifier kChangeAudioMixerBypassSingleEffect;
extern MessageIdentifier kOnRectTransformDimensionsChange;
extern MessageIdentifier kMovieEvent;
extern MessageIdentifier kCanvasGroupChanged;
extern MessageIdentifier kCanvasHierarchyChanged;
extern MessageIdentifier kDidDeleteBillboard;
extern MessageIdentifier kDidModifyBillboardBounds;

// Bits of a game object's supported-messages mask.
enum SupportedMessagesBits
{
    kHasCollisionStay = 0x001,
    kHasCollisionEnterExit = 0x002,
    kTransformChangedMask = 0x008,
    kHasOnWillRenderObject = 0x010,
    kWantsVelocityChanged = 0x020,
    kHasOnAnimatorMove = 0x040,
    kHasOnAnimatorIK = 0x080,
    kHasCollision2D = 0x100,
    kHasOnTriggerStay = 0x200
};
