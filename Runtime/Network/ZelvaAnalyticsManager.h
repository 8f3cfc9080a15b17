#pragma once
// The player's analytics settings from the game data: enabled, start at start-up, test mode
// and the two test addresses. A global game manager in context slot 20; scripts read and
// change the loaded values (nothing is written back). Main thread only.

#include "Runtime/Objects/GameManagers/GameManager.h"

#include <string>

class ZelvaAnalyticsManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(ZelvaAnalyticsManager, "ZelvaAnalyticsManager", GlobalGameManager, 303, false,
                               false)
public:
    ZelvaAnalyticsManager(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // The three switches to their defaults; the addresses stay.
    void Reset() override;

    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    std::string m_TestEventUrl;
    std::string m_TestConfigUrl;
};

// The manager of context slot 20, or null.
ZelvaAnalyticsManager* GetZelvaAnalyticsManager();
// Registers class 303 (after GlobalGameManager when that is not registered yet).
void RegisterZelvaAnalyticsManagerClass();
