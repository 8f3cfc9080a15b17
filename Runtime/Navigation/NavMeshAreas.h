#pragma once
// NavMeshAreas (class 126): the project-wide table of the 32 navigation areas, each with a
// name and a traversal cost. A global manager (slot 15) loaded with the project settings.

#include "Runtime/Objects/GameManagers/GameManager.h"

#include <string>
#include <type_traits>
#include <vector>

struct NavMeshAreaData
{
    std::string name;
    float cost = 1.0f;

    static const char* GetTypeString() { return "NavMeshAreaData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cost, "cost");
    }
};

class NavMeshAreas : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(NavMeshAreas, "NavMeshAreas", GlobalGameManager, 126, false, false)
public:
    static const int kAreaCount = 32;

    NavMeshAreas(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshAreas() override;

    // "Walkable" 1, "Not Walkable" 1, "Jump" 2, every other cost 1; names of 3 to 31 kept.
    void Reset() override;

    float GetAreaCost(unsigned index) const;
    void SetAreaCost(unsigned index, float cost);
    int GetAreaFromName(const std::string& name) const;
    const std::string& GetAreaName(int index) const { return m_Areas[index].name; }
    void SetAreaName(int index, const std::string& name) { m_Areas[index].name = name; }

    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer) override;
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    NavMeshAreaData m_Areas[kAreaCount];
};

// Installs class 126's registration (the navigation module calls it).
void RegisterNavMeshAreasClassCallback();
