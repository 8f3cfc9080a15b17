#pragma once
// A reference to an engine object held as its instance ID. Dereferencing finds the live
// object in the instance-ID table or, for a positive (file) ID, loads it through the
// persistent manager; an object of another class than T reads as null.

#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <type_traits>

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
    // Under the reference-visiting back end the ID goes to its functor and, when the visit
    // reads references back, the reference takes the answer.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        {
            const int32_t newInstanceID = transfer.GetNewInstanceIDforOldInstanceID(m_InstanceID);
            if (transfer.IsReadingPPtr())
                m_InstanceID = newInstanceID;
        }
        else
            TransferFields(transfer);
    }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }

private:
    template <class TransferFunction> void TransferFields(TransferFunction& transfer)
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
        transfer.Transfer(identifier.localSerializedFileIndex, "m_FileID", kHideInEditorMask);
        transfer.Transfer(identifier.localIdentifierInFile, "m_PathID", kHideInEditorMask);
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

    int32_t m_InstanceID;
};

// A reference that holds the object's address instead of its ID, for links the engine
// follows constantly; serialized exactly like PPtr<T>. Read back, the reference resolves
// at once: under threaded loading (kThreadedSerialization) through the look-up that also
// finds objects the loading thread has produced but not finished, otherwise as a PPtr
// dereference. Under the reference-visiting back end it is visited through the object's
// instance ID (0 for null) and, when references are read back, takes the object of the
// functor's ID.
template <class T> class ImmediatePtr
{
public:
    ImmediatePtr() : m_Target(nullptr) {}
    ImmediatePtr(T* object) : m_Target(object) {}

    T* GetTarget() const { return m_Target; }
    void SetTarget(T* object) { m_Target = object; }
    int32_t GetInstanceID() const { return m_Target != nullptr ? m_Target->GetInstanceID() : 0; }
    bool IsNull() const { return m_Target == nullptr; }
    operator T*() const { return m_Target; }
    T* operator->() const { return m_Target; }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }

    // The object of a reference read from data; null for 0 or another class than T.
    static T* Resolve(int32_t instanceID, uint32_t transferFlags)
    {
        if (instanceID == 0)
            return nullptr;
        if ((transferFlags & kThreadedSerialization) != 0)
            return dynamic_zelva_object_cast<T>(
                InstanceIDToObjectPartiallyLoadedThreadSafe(instanceID, true));
        return PPtr<T>::FromInstanceID(instanceID);
    }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        const int32_t before = GetInstanceID();
        if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        {
            const int32_t after = transfer.GetNewInstanceIDforOldInstanceID(before);
            if (transfer.IsReadingPPtr())
                m_Target = PPtr<T>::FromInstanceID(after);
        }
        else
        {
            PPtr<T> reference = PPtr<T>::FromInstanceID(before);
            reference.Transfer(transfer);
            // A reader that did not find the field leaves the ID, and so the address, as it is.
            if (transfer.IsReading() && reference.GetInstanceID() != before)
                m_Target = Resolve(reference.GetInstanceID(), transfer.GetFlags());
        }
    }

    bool operator==(const ImmediatePtr& other) const { return m_Target == other.m_Target; }
    bool operator!=(const ImmediatePtr& other) const { return m_Target != other.m_Target; }

private:
    T* m_Target;
};
