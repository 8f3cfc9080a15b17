/*
 * Ties a controller to the clips it plays by resolving the instance IDs its derived class collects
 * and pairing its clip links with each clip's user list, and undoes those ties at clean-up after
 * one last change message.
 */
#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Animation/Motion.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(this), m_ClipLinks(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::LinkClipUsers()
{
    dynamic_array<int32_t> clips(kMemTempAlloc);
    CollectClipsToWatch(clips);
    // Old links go before new ones are made, so a clip that left the list no longer reaches this
    // controller and a repeated call starts from nothing.
    m_ClipLinks.Clear();
    m_ClipLinks.Reserve(static_cast<int>(clips.size()));
    for (int32_t instanceID : clips)
    {
        if (instanceID == 0)
            continue;
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(instanceID);
        if (Motion* motion = dynamic_zelva_object_cast<Motion>(object))
            motion->GetUserList().AddUser(m_ClipLinks);
    }
}

void RuntimeAnimatorController::MainThreadCleanup()
{
    // The message has to precede m_Users.Clear(), which would leave it without receivers.
    m_Users.SendMessage(kDidModifyAnimatorController);
    m_ClipLinks.Clear();
    m_Users.Clear();
    NamedObject::MainThreadCleanup();
}

// Controllers are never written in swapped byte order.
ZELVA_IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(RuntimeAnimatorController)
