#pragma once
// The reference-visiting back end: walks an object's Transfer and hands the instance ID of
// every object reference it meets to a GenerateIDFunctor, together with the meta flags in
// force at that field (each field's flags ORed onto those of the fields that contain it).
// When constructed to read references back, each reference takes the functor's answer.
// Plain values are not visited.

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <set>
#include <vector>

class Object;

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() = default;
    // The ID the reference holding oldInstanceID should hold.
    virtual int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) = 0;
};

class RemapPPtrTransfer : public TransferBase
{
public:
    RemapPPtrTransfer(uint32_t flags, bool readPPtrs);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_GenerateIDFunctor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_GenerateIDFunctor; }

    // Pushes the current flags ORed with these; PopMetaFlag drops the top entry again.
    void PushMetaFlag(uint32_t metaFlags);
    void PopMetaFlag();
    // ORs into the top entry (the field being visited).
    void AddMetaFlag(uint32_t metaFlags) { m_MetaFlags.back() |= metaFlags; }
    TransferMetaFlags GetCurrentMetaFlags() const
    {
        return static_cast<TransferMetaFlags>(m_MetaFlags.back());
    }

    // The functor's answer for the ID under the current meta flags (the ID itself without
    // a functor).
    int32_t GetNewInstanceIDforOldInstanceID(int32_t oldInstanceID);

    bool IsRemapPPtrTransfer() const { return true; }
    bool IsWritingPPtr() const { return true; }
    bool IsReadingPPtr() const { return m_ReadPPtrs; }
    bool DidReadLastPPtrProperty() const { return true; }

    template <typename T> void Transfer(T& data, const char*, uint32_t metaFlags = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<T>::IsBasicType())
        {
            PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlag();
        }
    }
    template <typename T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    template <typename T> void TransferBasicData(T&) {}

    // Every element is visited, the container's meta flags pushed around each one.
    template <typename Container> void TransferArray(Container& data, uint32_t metaFlags = kNoTransferFlags)
    {
        typedef typename ContainerTraits<Container>::value_type Element;
        if constexpr (!SerializeTraits<Element>::IsBasicType())
        {
            for (auto& element : data)
            {
                PushMetaFlag(metaFlags);
                SerializeTraits<Element>::Transfer(element, *this);
                PopMetaFlag();
            }
        }
    }

    void TransferTypeless(uint32_t*, const char*, uint32_t = kNoTransferFlags) {}
    void TransferTypelessData(uint32_t, void*, uint32_t = kNoTransferFlags) {}
    void Align() {}

private:
    GenerateIDFunctor* m_GenerateIDFunctor;
    std::vector<uint32_t> m_MetaFlags;
    bool m_ReadPPtrs;
};

// Adds the object's instance ID and, recursively, that of every object it reaches through
// references with the strong meta flag (0x40), loading unloaded ones; each object is visited
// once, so cycles end.
void CollectStrongDependencies(Object* object, std::set<int32_t>& instanceIDs);
