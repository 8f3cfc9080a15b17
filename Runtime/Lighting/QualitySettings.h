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

    // The six default levels ("Fastest" ... "Fantastic"), current level 5.
    void Reset() override;
    // Brings every level's fields into range (an empty list gets the one level "Good") and
    // the current index inside the list.
    void CheckConsistency() override;
    // Takes the stored user choice ("ZelvaGraphicsQuality", clamped to the list), then
    // applies the texture and LOD settings. The display is left alone.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    int GetQualityLevelCount() const { return static_cast<int>(m_QualitySettings.size()); }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    // The current level; a default level when the list is empty.
    const QualitySetting& GetCurrent() const;
    QualitySetting* GetCurrentMutable();
    // Selects a level (clamped to the list), stores it as the user's choice and applies it.
    void SetCurrentIndex(int index, bool applyExpensiveChanges);
    // Applies the current level: textures and LOD at once; the display again only when
    // expensive changes are allowed and the previous level's anti-aliasing or vertical sync
    // differ (the previous index is not read otherwise, so -1 is allowed).
    void ApplySettings(int previousIndex, bool applyExpensiveChanges);
    // Asks for the current resolution again so the display picks up anti-aliasing and vsync;
    // then, in a project with VR support, has the installed VR device (GetIVRDevice) reload.
    void ApplyDisplayQuality();
    void ApplyTextureAndLODSettings();
    int GetApplyCount() const { return m_ApplyCount; }

    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    std::vector<std::string> GetLevelNames() const;

    // Current-level setters. The first four store as given; the shadow ones clamp as noted.
    void SetPixelLightCount(int value);
    void SetSoftVegetation(bool value);
    void SetRealtimeReflectionProbes(bool value);
    void SetBillboardsFaceCameraPosition(bool value);
    void SetShadowProjection(int value);                // [0, 1]
    void SetShadowCascades(int value);                  // 1, 2 or 4
    void SetShadowDistance(float value);                // >= 0
    void SetShadowNearPlaneOffset(float value);         // >= 0
    void SetShadowCascade2Split(float value);           // [0, 1]
    void SetShadowCascade4Split(const Vector3f& value); // each [0, 1]
    // These store a changed value, re-check the levels and re-apply the display.
    void SetVSyncCount(int value);
    void SetAntiAliasing(int value);
    // These store a changed value, re-check the levels and re-apply textures and LOD.
    void SetAnisotropicTextures(int value);
    void SetLODBias(float value);
    void SetMaximumLODLevel(int value);
    void SetParticleRaycastBudget(int value);
    void SetBlendWeights(int value);
    void SetMasterTextureLimit(int value);

    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;

private:
    int m_ApplyCount;
};

// What applying a level needs from the layers above this one: the player preferences, the
// screen manager (and VR device) and the LOD group manager. The player installs them at
// start-up; a null entry skips its step (reads then give their default).
struct QualitySettingsServices
{
    int (*getPreferenceInt)(const char* key, int defaultValue) = nullptr;
    void (*setPreferenceInt)(const char* key, int value) = nullptr;
    // Requests the resolution again: width, height, full screen and refresh rate each the
    // pending request when one is set, else the current value. (The VR device's reload that
    // follows it is the quality settings' own step.)
    void (*reapplyDisplay)() = nullptr;
    // Runs each time a level is loaded or applied: the display keeps the current level's
    // anti-aliasing and vertical-sync count for its next swap chain or context, also when the
    // display itself is not re-applied (a level chosen without expensive changes).
    void (*storeDisplayQuality)() = nullptr;
    // Null when there is no LOD group manager.
    void (*setLODSettings)(float lodBias, int maximumLODLevel) = nullptr;
};
void SetQualitySettingsServices(const QualitySettingsServices& services);
const QualitySettingsServices& GetQualitySettingsServices();

// The preference key holding the user's quality level.
extern const char* const kQualityPreferenceKey;

// The current quality level of the loaded settings applied again (scene loads pass -1,
// false); nothing without quality settings.
void ApplyCurrentQualitySettings();
