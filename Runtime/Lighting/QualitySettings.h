#pragma once
// The quality settings: the project's list of quality levels and the index of the current
// one. A global game manager in context slot 11. Applying a level is what scene loads and the
// start-up do with it here; the readers of the single fields are the subsystems that use them.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdint>
#include <string>
#include <vector>

struct QualitySetting
{
    std::string name;
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 2.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(0.0666667f, 0.2f, 0.4666667f);
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    int32_t vSyncCount = 0;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    static bool MightContainPPtr() { return false; }
    static bool IsAnimationChannel() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class QualitySettings : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(QualitySettings, "QualitySettings", GlobalGameManager, 47, false, false)
public:
    enum
    {
        kSerializedVersion = 5,
        kQualitySettingVersion = 2
    };

    QualitySettings(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The six default levels ("Fastest" ... "Fantastic"), current level 3.
    void Reset() override;
    // Keeps the current index inside the list.
    void CheckConsistency() override;

    int GetQualityLevelCount() const { return static_cast<int>(m_QualitySettings.size()); }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // The current level; a default level when the list is empty.
    const QualitySetting& GetCurrent() const;
    // Applies a level (-1: the current one again); `expensiveChanges` allows display changes.
    // Answers the level applied.
    int ApplySettings(int level, bool expensiveChanges);
    int GetApplyCount() const { return m_ApplyCount; }

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;

private:
    int m_ApplyCount;
};

// The current quality level of the loaded settings applied again (scene loads pass -1,
// false); nothing without quality settings.
void ApplyCurrentQualitySettings();
