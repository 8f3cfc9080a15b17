#include "Runtime/Serialization/RemapPPtrTransfer.h"

#include "Runtime/Serialization/PPtr.h"

RemapPPtrTransfer::RemapPPtrTransfer(uint32_t flags, bool readPPtrs)
    : m_GenerateIDFunctor(nullptr), m_MetaFlags(1, 0u), m_ReadPPtrs(readPPtrs)
{
    m_Flags = flags;
}

void RemapPPtrTransfer::PushMetaFlag(uint32_t metaFlags)
{
    m_MetaFlags.push_back(m_MetaFlags.back() | metaFlags);
}

void RemapPPtrTransfer::PopMetaFlag()
{
    // The bottom entry stays: it belongs to the transfer, not to a field.
    if (m_MetaFlags.size() > 1)
        m_MetaFlags.pop_back();
}

int32_t RemapPPtrTransfer::GetNewInstanceIDforOldInstanceID(int32_t oldInstanceID)
{
    if (m_GenerateIDFunctor == nullptr)
        return oldInstanceID;
    return m_GenerateIDFunctor->GenerateInstanceID(oldInstanceID, GetCurrentMetaFlags());
}

namespace
{
class CollectStrongDependenciesFunctor : public GenerateIDFunctor
{
public:
    explicit CollectStrongDependenciesFunctor(std::set<int32_t>& instanceIDs) : m_InstanceIDs(instanceIDs) {}

    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override
    {
        if ((metaFlags & kStrongPPtrMask) == 0)
            return oldInstanceID;
        Object* object = PPtr<Object>::FromInstanceID(oldInstanceID);
        if (object == nullptr)
            return oldInstanceID;
        if (!m_InstanceIDs.insert(oldInstanceID).second)
            return oldInstanceID;
        RemapPPtrTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(this);
        object->VirtualRedirectTransfer(transfer);
        return oldInstanceID;
    }

private:
    std::set<int32_t>& m_InstanceIDs;
};
} // namespace

void CollectStrongDependencies(Object* object, std::set<int32_t>& instanceIDs)
{
    if (object == nullptr)
        return;
    CollectStrongDependenciesFunctor functor(instanceIDs);
    functor.GenerateInstanceID(object->GetInstanceID(), kStrongPPtrMask);
}
