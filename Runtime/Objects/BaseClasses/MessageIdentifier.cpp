#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"

#include <cstring>

typedef MessageIdentifier MI;

MessageIdentifier kEnterTrigger("OnTriggerEnter", 56, MI::kSendToScripts);
MessageIdentifier kExitTrigger("OnTriggerExit", 56, MI::kSendToScripts);
MessageIdentifier kStayTrigger("OnTriggerStay", 56, MI::kSendToScripts);
MessageIdentifier kEnterContact("OnCollisionEnter", kMessageParamCollision, MI::kSendToScripts);
MessageIdentifier kExitContact("OnCollisionExit", kMessageParamCollision, MI::kSendToScripts);
MessageIdentifier kStayContact("OnCollisionStay", kMessageParamCollision, MI::kSendToScripts);
MessageIdentifier kCollisionEnter2D("OnCollisionEnter2D", kMessageParamCollision2D, MI::kSendToScripts);
MessageIdentifier kCollisionExit2D("OnCollisionExit2D", kMessageParamCollision2D, MI::kSendToScripts);
MessageIdentifier kCollisionStay2D("OnCollisionStay2D", kMessageParamCollision2D, MI::kSendToScripts);
MessageIdentifier kTriggerEnter2D("OnTriggerEnter2D", 53, MI::kSendToScripts);
MessageIdentifier kTriggerExit2D("OnTriggerExit2D", 53, MI::kSendToScripts);
MessageIdentifier kTriggerStay2D("OnTriggerStay2D", 53, MI::kSendToScripts);
MessageIdentifier kJointBreak("OnJointBreak", kMessageParamFloat, MI::kSendToScripts);
MessageIdentifier kTransformChanged("OnTransformChanged", kMessageParamInt, MI::kNoOptions);
MessageIdentifier kBeforeTransformParentChanged("OnBeforeTransformParentChanged", 0, MI::kSendToScripts);
MessageIdentifier kTransformParentChanged("OnTransformParentChanged", 0, MI::kSendToScripts);
MessageIdentifier kTransformChildrenChanged("OnTransformChildrenChanged", 0, MI::kSendToScripts);
MessageIdentifier kParticleCollisionEvent("OnParticleCollision", 1, MI::kSendToScripts);
MessageIdentifier kDidModifyValidity("OnDidModifyMeshValidity", 0, MI::kNoOptions);
MessageIdentifier kDidDeleteMesh("OnDidModifyMeshDelete", 43, MI::kNoOptions);
MessageIdentifier kDidModifyBounds("OnDidModifyMeshBounds", 0, MI::kNoOptions);
MessageIdentifier kDidModifyMesh("OnDidModifyMesh", 0, MI::kNoOptions);
MessageIdentifier kLayerChanged("OnLayersChanged", 0, MI::kNoOptions);
MessageIdentifier kDestroyedComponentNotification("OnDestroyedComponent", 0, MI::kDontNumber);
MessageIdentifier kDidAddComponent("OnDidAddComponent", 2, MI::kNoOptions);
MessageIdentifier kDidRemoveComponent("OnDidRemoveComponent", 2, MI::kNoOptions);
MessageIdentifier kBecameVisible("OnBecameVisible", 0, MI::kSendToScripts);
MessageIdentifier kBecameInvisible("OnBecameInvisible", 0, MI::kSendToScripts);
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", 0, MI::kSendToScriptsAndDontSendToDisabled);
MessageIdentifier kPreCull("OnPreCull", 0, MI::kSendToScriptsAndDontSendToDisabled);
MessageIdentifier kPostRender("OnPostRender", 0, MI::kSendToScriptsAndDontSendToDisabled);
MessageIdentifier kPreRender("OnPreRender", 0, MI::kSendToScriptsAndDontSendToDisabled);
MessageIdentifier kControllerColliderHit("OnControllerColliderHit", kMessageParamScriptObject,
                                         MI::kSendToScripts);
MessageIdentifier kAnimatorMove("OnAnimatorMove", 0, MI::kSendToScriptsAndDontSendToDisabled);
MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", kMessageParamRootMotion, MI::kNoOptions);
MessageIdentifier kAnimatorIK("OnAnimatorIK", kMessageParamInt, MI::kSendToScriptsAndDontSendToDisabled);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", 0, MI::kNoOptions);
MessageIdentifier kServerInitialized("OnServerInitialized", kMessageParamInt, MI::kSendToScripts,
                                     "NetworkPlayer");
MessageIdentifier kPlayerConnected("OnPlayerConnected", kMessageParamInt, MI::kSendToScripts,
                                   "NetworkPlayer");
MessageIdentifier kConnectedToServer("OnConnectedToServer", 0, MI::kSendToScripts);
MessageIdentifier kPlayerDisconnected("OnPlayerDisconnected", kMessageParamInt, MI::kSendToScripts,
                                      "NetworkPlayer");
MessageIdentifier kDisconnectedFromServer("OnDisconnectedFromServer", kMessageParamInt, MI::kSendToScripts,
                                          "NetworkDisconnection");
MessageIdentifier kConnectionAttemptFailed("OnFailedToConnect", kMessageParamInt, MI::kSendToScripts,
                                           "NetworkConnectionError");
MessageIdentifier kMasterServerConnectionAttemptFailed("OnFailedToConnectToMasterServer", kMessageParamInt,
                                                       MI::kSendToScripts, "NetworkConnectionError");
MessageIdentifier kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kMessageParamInt,
                                                MI::kSendToScripts, "NetworkDisconnection");
MessageIdentifier kMasterServerEvent("OnMasterServerEvent", kMessageParamInt, MI::kSendToScripts,
                                     "MasterServerEvent");
MessageIdentifier kSceneWasLoaded("OnLevelWasLoaded", kMessageParamInt, MI::kSendToScripts);
MessageIdentifier kPlayerPause("OnApplicationPause", kMessageParamBool, MI::kSendToScripts);
MessageIdentifier kPlayerFocus("OnApplicationFocus", kMessageParamBool, MI::kSendToScripts);
MessageIdentifier kPlayerQuit("OnApplicationQuit", 0, MI::kSendToScripts);
MessageIdentifier kTerrainChanged("OnTerrainChanged", kMessageParamInt, MI::kSendToScripts,
                                  "TerrainChangedFlags");
MessageIdentifier kDidModifyAnimatorController("OnDidModifyAnimatorController", 0, MI::kNoOptions);
MessageIdentifier kDidModifyMotion("OnDidModifyMotion", 0, MI::kNoOptions);
MessageIdentifier kDidDeleteMotion("OnDidDeleteMotion", 0, MI::kNoOptions);
MessageIdentifier kDidVelocityChange("OnDidVelocityChange", kMessageParamVelocity, MI::kDontSendToDisabled);
MessageIdentifier kDidModifyAvatar("OnDidModifyAvatar", 0, MI::kNoOptions);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", 0, MI::kSendToScripts);
MessageIdentifier kDidModifyAudioMixer("OnDidModifyAudioMixer", 0, MI::kNoOptions);
MessageIdentifier kChangeAudioMixerFloat("OnChangeAudioMixerFloat", kMessageParamAudioMixerValue,
                                         MI::kNoOptions);
MessageIdentifier kChangeAudioMixerMute("OnChangeAudioMixerMute", kMessageParamAudioMixerSwitch,
                                        MI::kNoOptions);
MessageIdentifier kChangeAudioMixerSolo("OnChangeAudioMixerSolo", kMessageParamAudioMixerSwitch,
                                        MI::kNoOptions);
MessageIdentifier kChangeAudioMixerBypassGroupEffects("OnChangeAudioMixerBypassGroupEffects",
                                                      kMessageParamAudioMixerSwitch, MI::kNoOptions);
MessageIdentifier kChangeAudioMixerBypassSingleEffect("OnChangeAudioMixerBypassSingleEffect",
                                                      kMessageParamAudioMixerSwitch, MI::kNoOptions);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", 0, MI::kSendToScripts);
MessageIdentifier kMovieEvent("OnMovieEvent", kMessageParamInt, MI::kSendToScripts);
MessageIdentifier kCanvasGroupChanged("OnCanvasGroupChanged", 0, MI::kSendToScripts);
MessageIdentifier kCanvasHierarchyChanged("OnCanvasHierarchyChanged", 0, MI::kSendToScripts);
MessageIdentifier kDidDeleteBillboard("OnDidDeleteBillboard", 226, MI::kNoOptions);
MessageIdentifier kDidModifyBillboardBounds("OnDidModifyBillboardBounds", 226, MI::kNoOptions);

namespace
{
std::vector<MessageIdentifier*>* s_RegisteredMessages = nullptr;
bool s_BuiltinsRegistered = false;

MessageIdentifier* const kBuiltinMessages[] = {
    &kEnterTrigger,
    &kExitTrigger,
    &kStayTrigger,
    &kEnterContact,
    &kExitContact,
    &kStayContact,
    &kCollisionEnter2D,
    &kCollisionExit2D,
    &kCollisionStay2D,
    &kTriggerEnter2D,
    &kTriggerExit2D,
    &kTriggerStay2D,
    &kJointBreak,
    &kTransformChanged,
    &kBeforeTransformParentChanged,
    &kTransformParentChanged,
    &kTransformChildrenChanged,
    &kParticleCollisionEvent,
    &kDidModifyValidity,
    &kDidDeleteMesh,
    &kDidModifyBounds,
    &kDidModifyMesh,
    &kLayerChanged,
    &kDestroyedComponentNotification,
    &kDidAddComponent,
    &kDidRemoveComponent,
    &kBecameVisible,
    &kBecameInvisible,
    &kOnWillRenderObject,
    &kPreCull,
    &kPostRender,
    &kPreRender,
    &kControllerColliderHit,
    &kAnimatorMove,
    &kAnimatorMoveBuiltin,
    &kAnimatorIK,
    &kForceRecreateCollider,
    &kServerInitialized,
    &kPlayerConnected,
    &kConnectedToServer,
    &kPlayerDisconnected,
    &kDisconnectedFromServer,
    &kConnectionAttemptFailed,
    &kMasterServerConnectionAttemptFailed,
    &kDisconnectedFromMasterServer,
    &kMasterServerEvent,
    &kSceneWasLoaded,
    &kPlayerPause,
    &kPlayerFocus,
    &kPlayerQuit,
    &kTerrainChanged,
    &kDidModifyAnimatorController,
    &kDidModifyMotion,
    &kDidDeleteMotion,
    &kDidVelocityChange,
    &kDidModifyAvatar,
    &kOnRectTransformRemoved,
    &kDidModifyAudioMixer,
    &kChangeAudioMixerFloat,
    &kChangeAudioMixerMute,
    &kChangeAudioMixerSolo,
    &kChangeAudioMixerBypassGroupEffects,
    &kChangeAudioMixerBypassSingleEffect,
    &kOnRectTransformDimensionsChange,
    &kMovieEvent,
    &kCanvasGroupChanged,
    &kCanvasHierarchyChanged,
    &kDidDeleteBillboard,
    &kDidModifyBillboardBounds,
};

void RegisterBuiltinMessagesCallback(void*)
{
    MessageIdentifier::RegisterBuiltinMessages();
}

void CleanupMessagesCallback(void*)
{
    MessageIdentifier::CleanupRegisteredMessages();
}

StartupCallbackRegistrar s_RegisterMessages(&RegisterBuiltinMessagesCallback, &CleanupMessagesCallback, 0);
} // namespace

void MessageData::SetFloat(float value)
{
    type = kMessageParamFloat;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    data = static_cast<intptr_t>(bits);
}

float MessageData::GetFloat() const
{
    const uint32_t bits = static_cast<uint32_t>(data);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void MessageIdentifier::RegisterMessage(MessageIdentifier& identifier)
{
    GetRegisteredMessages().push_back(&identifier);
}

std::vector<MessageIdentifier*>& MessageIdentifier::GetRegisteredMessages()
{
    if (s_RegisteredMessages == nullptr)
        s_RegisteredMessages = new std::vector<MessageIdentifier*>();
    return *s_RegisteredMessages;
}

void MessageIdentifier::CleanupRegisteredMessages()
{
    delete s_RegisteredMessages;
    s_RegisteredMessages = nullptr;
    s_BuiltinsRegistered = false;
}

void MessageIdentifier::RegisterBuiltinMessages()
{
    if (s_BuiltinsRegistered)
        return;
    s_BuiltinsRegistered = true;
    for (MessageIdentifier* identifier : kBuiltinMessages)
        RegisterMessage(*identifier);
}
