/*
 * Keeps the table of area names and costs, answers lookups by index or name, and passes cost
 * changes on to the navigation manager if one exists. Loading and saving go through one Transfer
 * template, which the redirect overloads at the end reach for each kind of stream.
 */
#include "Runtime/Navigation/NavMeshAreas.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
void RegisterNavMeshAreasClass()
{
    NavMeshAreas::RegisterClass();
}
} // namespace

void RegisterNavMeshAreasClassCallback()
{
    RegisterInitializeClassCallback(NavMeshAreas::GetClassIDStatic(), &RegisterNavMeshAreasClass, nullptr,
                                    nullptr, nullptr);
}

NavMeshAreas::NavMeshAreas(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

NavMeshAreas::~NavMeshAreas() = default;

// The loop has to run before the cost of area 2 is set, or it would put that cost back to 1.
void NavMeshAreas::Reset()
{
    Super::Reset();
    for (NavMeshAreaData& area : m_Areas)
        area.cost = 1.0f;
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0f;
}

float NavMeshAreas::GetAreaCost(unsigned index) const
{
    if (index >= static_cast<unsigned>(kAreaCount))
    {
        ErrorString("Index out of bounds");
        return 0.0f;
    }
    return m_Areas[index].cost;
}

// The table is updated first and keeps the value even when no manager exists to receive it.
void NavMeshAreas::SetAreaCost(unsigned index, float cost)
{
    if (index >= static_cast<unsigned>(kAreaCount))
    {
        ErrorString("Index out of bounds");
        return;
    }
    m_Areas[index].cost = cost;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAreaCost(static_cast<int>(index), cost);
}

// Returns the lowest index with that name, or -1. The old name "Default" is tried only after the
// table, so an area really called that wins over the alias.
int NavMeshAreas::GetAreaFromName(const std::string& name) const
{
    for (int i = 0; i < kAreaCount; ++i)
        if (m_Areas[i].name == name)
            return i;
    if (name == "Default")
    {
        WarningString("The area name 'Default' is obsolete, please use 'Walkable' instead.");
        return 0;
    }
    return -1;
}

template <class TransferFunction> void NavMeshAreas::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Goes through a vector because the stored number of records may differ from kAreaCount. Extra
    // records are ignored.
    std::vector<NavMeshAreaData> areas(m_Areas, m_Areas + kAreaCount);
    transfer.Transfer(areas, "areas", 0x800);
    if (transfer.IsReading())
    {
        // The tolerant reader can find no "areas" property at all; the table then keeps its
        // present contents.
        bool stored = true;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            stored = transfer.DidReadLastProperty();
        // A stored table of fewer records sets only those.
        if (stored)
            for (size_t i = 0; i < areas.size() && i < static_cast<size_t>(kAreaCount); ++i)
                m_Areas[i] = areas[i];
    }
    // Renames area 0 from older data, in line with the alias in GetAreaFromName.
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
}

void NavMeshAreas::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferObjectRootTolerant(transfer, *this);
}
void NavMeshAreas::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)
{
    Transfer(transfer);
}
void NavMeshAreas::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferObjectRootTypeTree(transfer, *this);
}
void NavMeshAreas::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)
{
    Transfer(transfer);
}
void NavMeshAreas::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)
{
    Transfer(transfer);
}
