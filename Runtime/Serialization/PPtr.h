#pragma once
// A reference to an engine object held as its instance ID. Dereferencing finds the live
// object in the instance-ID table or, for a positive (file) ID, loads it through the
// persistent manager; an object of another class than T reads as null.

#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

template <class T> class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    static PPtr FromInstanceID(int32_t instanceID)
    {
        PPtr reference;
        reference.m_InstanceID = instanceID;
        return reference;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    operator T*() const
    {
        if (m_InstanceID == 0)
            return nullptr;
        Object* object = Object::IDToPointer(m_InstanceID);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(m_InstanceID);
        return dynamic_zelva_object_cast<T>(object);
    }
    T* operator->() const { return static_cast<T*>(*this); }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }

    // Streamed form: with kReadWriteFromSerializedFile the file-local pair (m_FileID as
    // int32, m_PathID as SInt64) converted through the persistent manager; otherwise the
    // instance ID in the m_FileID slot and 8 bytes that are written as zero and ignored.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        const bool fileLocal = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
        PersistentManager* manager = GetPersistentManagerPtr();
        LocalSerializedObjectIdentifier identifier;
        if (transfer.IsWriting())
        {
            if (fileLocal && manager != nullptr)
                manager->InstanceIDToLocalSerializedObjectIdentifier(m_InstanceID, identifier);
            else
                identifier.localSerializedFileIndex = fileLocal ? 0 : m_InstanceID;
        }
        transfer.Transfer(identifier.localSerializedFileIndex, "m_FileID");
        transfer.Transfer(identifier.localIdentifierInFile, "m_PathID");
        if (transfer.IsReading())
        {
            if (!fileLocal)
                m_InstanceID = identifier.localSerializedFileIndex;
            else if (manager != nullptr)
                manager->LocalSerializedObjectIdentifierToInstanceID(identifier, m_InstanceID);
            else
                m_InstanceID = 0;
        }
    }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

private:
    int32_t m_InstanceID;
};
