#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"

namespace
{
PersistentManager* s_PersistentManager = nullptr;
}

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager;
}

PersistentManager* SetPersistentManager(PersistentManager* manager)
{
    PersistentManager* previous = s_PersistentManager;
    s_PersistentManager = manager;
    return previous;
}

Object* PersistentManager::LoadObjectByInstanceID(int32_t)
{
    return nullptr;
}

Object* PersistentManager::ReadObject(int32_t)
{
    return nullptr;
}

Object* PersistentManager::FindPartiallyLoadedObject(int32_t)
{
    return nullptr;
}

bool PersistentManager::IsObjectAvailable(int32_t)
{
    return false;
}

void PersistentManager::RemoveObjectFromFileMapping(int32_t, bool) {}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(
    int32_t, LocalSerializedObjectIdentifier& identifier)
{
    identifier = LocalSerializedObjectIdentifier();
}

void PersistentManager::LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier&,
                                                                    int32_t& instanceID)
{
    instanceID = 0;
}

void PersistentManager::DoneLoadingManagers()
{
    if (m_HighestInstanceID < kMinInstanceIDAfterManagers)
        m_HighestInstanceID = kMinInstanceIDAfterManagers;
    Object::DoneLoadingManagers();
}
