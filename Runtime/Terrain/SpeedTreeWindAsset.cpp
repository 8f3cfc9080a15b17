#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

static_assert(sizeof(SBranchWindLevel) == 33 * 4, "a branch level is 33 packed floats");
static_assert(sizeof(SWindGroup) == 56 * 4, "a leaf group is 56 packed floats");
static_assert(sizeof(SParams) == 333 * 4, "the parameter set is 333 packed floats");
static_assert(sizeof(SpeedTreeWind) == 337 * 4 + NUM_WIND_OPTIONS, "the wind is 1376 packed bytes");

void SpeedTreeWind::CopyParameters(const SpeedTreeWind& source)
{
    m_sParams = source.m_sParams;
    for (int i = 0; i < 3; ++i)
        m_afBranchWindAnchor[i] = source.m_afBranchWindAnchor[i];
    m_fMaxBranchLevel1Length = source.m_fMaxBranchLevel1Length;
    for (int i = 0; i < NUM_WIND_OPTIONS; ++i)
        m_abOptions[i] = source.m_abOptions[i];
}

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

SpeedTreeWindAsset::~SpeedTreeWindAsset() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SpeedTreeWindAsset)

void RegisterSpeedTreeWindAssetClass()
{
    if (Object::ClassIDToRTTI(NamedObject::GetClassIDStatic()) == nullptr)
        NamedObject::RegisterClass();
    SpeedTreeWindAsset::RegisterClass();
}
