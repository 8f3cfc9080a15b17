#include "Runtime/Lighting/QualitySettings.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

namespace
{
const uint32_t kSimpleEditorFlag = 0x800;

struct QualitySettingsClassHooks
{
    static void Register() { QualitySettings::RegisterClass(); }
    QualitySettingsClassHooks()
    {
        RegisterInitializeClassCallback(QualitySettings::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_QualitySettingsClassHooks;

QualitySetting MakeLevel(const char* name, int pixelLights, int shadows, int resolution, int cascades,
                         float distance, int blendWeights, int textureQuality, int aniso, int antiAliasing,
                         int vSync, bool softParticles, bool softVegetation, float lodBias, int raycastBudget)
{
    QualitySetting level;
    level.name = name;
    level.pixelLightCount = pixelLights;
    level.shadows = shadows;
    level.shadowResolution = resolution;
    level.shadowCascades = cascades;
    level.shadowDistance = distance;
    level.blendWeights = blendWeights;
    level.textureQuality = textureQuality;
    level.anisotropicTextures = aniso;
    level.antiAliasing = antiAliasing;
    level.vSyncCount = vSync;
    level.softParticles = softParticles;
    level.softVegetation = softVegetation;
    level.realtimeReflectionProbes = softVegetation;
    level.billboardsFaceCameraPosition = softVegetation;
    level.lodBias = lodBias;
    level.particleRaycastBudget = raycastBudget;
    return level;
}

int ClampInt(int value, int minimum, int maximum)
{
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}
} // namespace

template <class TransferFunction> void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(QualitySettings::kQualitySettingVersion);
    transfer.Transfer(name, "name", kSimpleEditorFlag);
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount", kSimpleEditorFlag);
    transfer.Transfer(shadows, "shadows", kSimpleEditorFlag);
    transfer.Transfer(shadowResolution, "shadowResolution", kSimpleEditorFlag);
    transfer.Transfer(shadowProjection, "shadowProjection", kSimpleEditorFlag);
    transfer.Transfer(shadowCascades, "shadowCascades", kSimpleEditorFlag);
    transfer.Transfer(shadowDistance, "shadowDistance", kSimpleEditorFlag);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kSimpleEditorFlag);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kSimpleEditorFlag);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kSimpleEditorFlag);
    transfer.Transfer(blendWeights, "blendWeights", kSimpleEditorFlag);
    transfer.Transfer(textureQuality, "textureQuality", kSimpleEditorFlag);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kSimpleEditorFlag);
    transfer.Transfer(antiAliasing, "antiAliasing", kSimpleEditorFlag);
    transfer.Transfer(softParticles, "softParticles", kSimpleEditorFlag);
    transfer.Transfer(softVegetation, "softVegetation", kSimpleEditorFlag | 1u);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kSimpleEditorFlag);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kSimpleEditorFlag);
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kSimpleEditorFlag);
    transfer.Transfer(lodBias, "lodBias", kSimpleEditorFlag);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kSimpleEditorFlag);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kSimpleEditorFlag);
    transfer.Align();
}

QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0), m_ApplyCount(0)
{
}

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kSimpleEditorFlag);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kSimpleEditorFlag);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

// The reference-remapping pass has nothing to visit.
void QualitySettings::VirtualRedirectTransfer(StreamedBinaryWrite<1>& transfer)
{
    Transfer(transfer);
}
void QualitySettings::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferObjectRootTolerant(transfer, *this);
}
void QualitySettings::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)
{
    Transfer(transfer);
}
void QualitySettings::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferObjectRootTypeTree(transfer, *this);
}
void QualitySettings::VirtualRedirectTransfer(RemapPPtrTransfer&) {}
void QualitySettings::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)
{
    Transfer(transfer);
}
void QualitySettings::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)
{
    Transfer(transfer);
}

void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    m_QualitySettings.clear();
    m_QualitySettings.push_back(MakeLevel("Fastest", 0, 0, 0, 1, 15, 1, 1, 0, 0, 0, false, false, 0.3f, 4));
    m_QualitySettings.push_back(MakeLevel("Fast", 0, 0, 0, 1, 20, 2, 0, 0, 0, 0, false, false, 0.4f, 16));
    m_QualitySettings.push_back(MakeLevel("Simple", 1, 1, 0, 1, 20, 2, 0, 1, 0, 0, false, false, 0.7f, 64));
    m_QualitySettings.push_back(MakeLevel("Good", 2, 2, 1, 2, 40, 2, 0, 1, 0, 1, false, true, 1.0f, 256));
    m_QualitySettings.push_back(
        MakeLevel("Beautiful", 3, 2, 2, 2, 70, 4, 0, 2, 2, 1, true, true, 1.5f, 1024));
    m_QualitySettings.push_back(
        MakeLevel("Fantastic", 4, 2, 2, 4, 150, 4, 0, 2, 2, 1, true, true, 2.0f, 4096));
    m_CurrentQuality = 3;
}

void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    const int count = GetQualityLevelCount();
    m_CurrentQuality = count == 0 ? 0 : ClampInt(m_CurrentQuality, 0, count - 1);
}

const QualitySetting& QualitySettings::GetCurrent() const
{
    static const QualitySetting kDefault;
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetQualityLevelCount())
        return kDefault;
    return m_QualitySettings[m_CurrentQuality];
}

int QualitySettings::ApplySettings(int level, bool)
{
    const int count = GetQualityLevelCount();
    if (level >= 0 && count > 0)
        m_CurrentQuality = ClampInt(level, 0, count - 1);
    ++m_ApplyCount;
    return m_CurrentQuality;
}

void ApplyCurrentQualitySettings()
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->ApplySettings(-1, false);
}
