/*
 * Holds the behaviour of the baked navigation asset: settings comparison, byte order conversion of
 * tile blobs, serialization and notice of unloading. Streamed reads pass through ReadStreamed,
 * which empties the arrays after a read past the end, while the other transfers use the plain or
 * type-tree routes. On cleanup the asset reports itself through one callback shared by all
 * instances, so that its user can let go of the tile blobs first.
 */
#include "Runtime/Navigation/NavMeshData.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cmath>

namespace
{
// Null until a user of the data registers; MainThreadCleanup then does nothing.
NavMeshData::UnloadDataCallback s_UnloadData = nullptr;

void RegisterNavMeshDataClass()
{
    NavMeshData::RegisterClass();
}
} // namespace

void RegisterNavMeshDataClassCallback()
{
    RegisterInitializeClassCallback(NavMeshData::GetClassIDStatic(), &RegisterNavMeshDataClass, nullptr,
                                    nullptr, nullptr);
}

// Compares the four agent and tile settings with an absolute tolerance; cellSize is not part of
// the test. A radius of 0.5 matches 0.500005 but not 0.51.
bool NavMeshParams::IsCompatible(const NavMeshParams& other) const
{
    const float a[4] = {tileSize, walkableHeight, walkableRadius, walkableClimb};
    const float b[4] = {other.tileSize, other.walkableHeight, other.walkableRadius, other.walkableClimb};
    const float kTolerance = 1e-5f;
    for (int i = 0; i < 4; ++i)
    {
        const float diff = static_cast<float>(static_cast<double>(a[i]) - static_cast<double>(b[i]));
        if (std::fabs(diff) > kTolerance)
            return false;
    }
    return true;
}

void SwapNavMeshTileEndian(dynamic_array<uint8_t, 16>& data)
{
    if (data.empty())
        return;
    if (data.size() < sizeof(dtMeshHeader))
    {
        // Too short for a header: neither conversion may touch it.
        ErrorString("!dtNavMeshHeaderSwapEndian (&data[0])");
        return;
    }
    // The header goes first because the data conversion reads its counts and expects them in
    // native order. This order therefore suits foreign data being made native, not the reverse.
    if (!dtNavMeshHeaderSwapEndian(&data[0]))
        ErrorString("!dtNavMeshHeaderSwapEndian (&data[0])");
    if (!dtNavMeshDataSwapEndian(&data[0], static_cast<int>(data.size())))
        ErrorString("!dtNavMeshDataSwapEndian (&data[0], data.size ())");
}

NavMeshData::NavMeshData(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

NavMeshData::~NavMeshData() = default;

void NavMeshData::SetUnloadDataCallback(UnloadDataCallback callback)
{
    s_UnloadData = callback;
}

// Runs while the tile arrays still exist, since a live mesh may point straight into them.
void NavMeshData::MainThreadCleanup()
{
    if (s_UnloadData != nullptr)
        s_UnloadData(this);
}

// Leaves the bake settings as they are. With no tiles left, NavMeshManager::CreateNavMesh refuses
// the asset.
void NavMeshData::ClearArrays()
{
    m_NavMeshTiles.clear();
    m_Heightmaps.clear();
    m_HeightMeshes.clear();
    m_OffMeshLinks.clear();
}

// A count that runs past the end of the data is the reader's error; whatever the arrays hold
// then is a partial read, and none of it is kept.
template <class Reader> void NavMeshData::ReadStreamed(Reader& transfer)
{
    // The bounds can be tested only after the whole transfer, as the reader records an overrun
    // rather than stopping this function.
    Transfer(transfer);
    if (transfer.GetCachedReader().IsOutOfBounds())
        ClearArrays();
}

void NavMeshData::VirtualRedirectTransfer(StreamedBinaryWrite<1>& transfer)
{
    Transfer(transfer);
}
void NavMeshData::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    // This route matches the stored layout against the current one, so it does not go through
    // ReadStreamed and its bounds test.
    TransferObjectRootTolerant(transfer, *this);
}
void NavMeshData::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)
{
    ReadStreamed(transfer);
}
void NavMeshData::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferObjectRootTypeTree(transfer, *this);
}
void NavMeshData::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)
{
    Transfer(transfer);
}
void NavMeshData::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)
{
    ReadStreamed(transfer);
}
void NavMeshData::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)
{
    Transfer(transfer);
}
