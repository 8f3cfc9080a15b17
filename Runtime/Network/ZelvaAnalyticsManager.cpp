/*
 * Loads the analytics switches and the two test addresses through one Transfer body shared by each
 * kind of transfer, and finds the loaded manager again through its context slot.
 */
#include "Runtime/Network/ZelvaAnalyticsManager.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

ZelvaAnalyticsManager::ZelvaAnalyticsManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

void ZelvaAnalyticsManager::Reset()
{
    Super::Reset();
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
}

template <class TransferFunction> void ZelvaAnalyticsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    // Realigns the stream after the three bools, before the strings; the position of this call is
    // part of the stored layout.
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ZelvaAnalyticsManager)

ZelvaAnalyticsManager* GetZelvaAnalyticsManager()
{
    // An empty slot and an object of another type both come out as null.
    return dynamic_cast<ZelvaAnalyticsManager*>(
        GetManagerPtrFromContext(ManagerContext::kZelvaAnalyticsManager));
}

void RegisterZelvaAnalyticsManagerClass()
{
    // Registers the shared base only if no other manager has done so before.
    if (Object::ClassIDToRTTI(GlobalGameManager::GetClassIDStatic()) == nullptr)
        GlobalGameManager::RegisterClass();
    ZelvaAnalyticsManager::RegisterClass();
}
