#include "Runtime/Serialization/PersistentManager.h"

#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"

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

PersistentManager::PersistentManager()
    : m_Remapper(new (MemLabelId(kMemSerializationId), false, 16, __FILE__, __LINE__) Remapper())
{
}

PersistentManager::~PersistentManager()
{
    delete_internal(m_Remapper, MemLabelId(kMemSerializationId));
}

int32_t PersistentManager::GetHighestInstanceID() const
{
    return m_Remapper->GetHighestInstanceID();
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
    if (m_Remapper->GetHighestInstanceID() < kMinInstanceIDAfterManagers)
        m_Remapper->SetHighestInstanceID(kMinInstanceIDAfterManagers);
    Object::DoneLoadingManagers();
}
