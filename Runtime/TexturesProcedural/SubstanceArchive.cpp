/*
 * Loads and saves the bytes of a procedural-texture package and ties the package's lifetime to a
 * count. The archive creates the package data when constructed, fills it in Transfer, stamps it
 * with its own instance ID on waking and gives up its count when destroyed.
 */
#include "Runtime/TexturesProcedural/SubstanceArchive.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

SubstanceArchive::SubstanceArchive(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_PackageData(new (kMemSubstance, false, 16, __FILE__, __LINE__) SubstancePackageData())
{
}

SubstanceArchive::~SubstanceArchive()
{
    // Released, not deleted, because materials may still be using the package.
    if (m_PackageData != nullptr)
        m_PackageData->Release();
}

void SubstanceArchive::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_PackageData != nullptr)
        m_PackageData->m_Owner = GetInstanceID();
}

template <class TransferFunction> void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Keeps the stream layout the same without a package: a write stores an empty array, and a
    // read has somewhere to put the bytes before they are dropped.
    std::vector<uint8_t> empty;
    transfer.TransferWithTypeString(m_PackageData != nullptr ? m_PackageData->m_PackageBytes : empty,
                                    "m_PackageData", "vector");
    transfer.Align();
}

template void SubstanceArchive::Transfer(StreamedBinaryWrite<1>&);
template void SubstanceArchive::Transfer(StreamedBinaryWrite<0>&);
template void SubstanceArchive::Transfer(StreamedBinaryRead<1>&);
template void SubstanceArchive::Transfer(StreamedBinaryRead<0>&);
template void SubstanceArchive::Transfer(SafeBinaryRead&);
template void SubstanceArchive::Transfer(ProxyTransfer&);
template void SubstanceArchive::Transfer(RemapPPtrTransfer&);

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)
