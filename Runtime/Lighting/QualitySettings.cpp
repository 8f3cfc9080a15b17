/*
 * Holds the list of quality levels and the current index, and pushes the current level's values to
 * the textures, the LOD system and the display. Transfer reads and writes the levels and converts
 * older layouts, CheckConsistency brings fields into range, and AwakeFromLoad lets the stored
 * preference override the index before applying it. A change of level runs from SetCurrentIndex to
 * ApplySettings, which compares the old level with the new one before touching the display.
 * Single-field setters either just store a value or store it, re-check the levels and run one
 * apply step. Preferences, LOD and display work go through a shared set of function pointers, each
 * tested for null before use.
 */
#include "Runtime/Lighting/QualitySettings.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>

namespace
{
const uint32_t kQualityEditorFlag = 0x800;

// The one static instance passes Register to the class system while static objects are being
// built; RegisterClass runs when that callback is called.
struct QualitySettingsClassHooks
{
    static void Register() { QualitySettings::RegisterClass(); }
    QualitySettingsClassHooks()
    {
        RegisterInitializeClassCallback(QualitySettings::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_QualitySettingsClassHooks;

// Fields without a parameter, such as shadowProjection, the cascade splits and maximumLODLevel,
// keep the defaults of QualitySetting. The arguments are positional and many share a type, so a
// swapped pair would still compile.
QualitySetting MakeQualityLevel(const char* name, int pixelLights, int shadows, int resolution, int cascades,
                                float distance, int blendWeights, int textureQuality, int aniso,
                                int antiAliasing, int vSync, bool softParticles, bool softVegetation,
                                float lodBias, int raycastBudget)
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
    // The vegetation argument drives three switches: reflection probes and camera-facing
    // billboards are on in exactly the default levels that have soft vegetation.
    level.realtimeReflectionProbes = softVegetation;
    level.billboardsFaceCameraPosition = softVegetation;
    level.lodBias = lodBias;
    level.particleRaycastBudget = raycastBudget;
    return level;
}

int QualityClampInt(int value, int minimum, int maximum)
{
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

float ClampQualityUnit(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// 1, 2 or 4: out-of-range values go to the nearest end, 3 goes down to 2.
int QualityPowerOfTwoUpTo4(int value)
{
    value = QualityClampInt(value, 1, 4);
    // After the clamp, 3 is the only value left that is not a power of two.
    return value == 3 ? 2 : value;
}

// Rounds down to a supported count: negative values, 0 and 1 give 0, 3 gives 2, 7 gives 4, and
// everything from 8 up gives 8.
int QualityAntiAliasingSamples(int value)
{
    if (value < 2)
        return 0;
    if (value < 4)
        return 2;
    if (value < 8)
        return 4;
    return 8;
}

// These strings are also the field names under which old data kept its six levels, so renaming one
// would stop Transfer from finding that level. The order must match FillDefaultQualityLevels.
const char* const kQualityLevelNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

// Replaces whatever the list held. Positions matter: Reset selects index 5 and CheckConsistency
// copies index 3, so inserting or moving a level means changing those numbers too. As an example
// of the argument order, "Good" has 2 pixel lights, 2 cascades, a shadow distance of 40, no
// anti-aliasing, a vertical-sync count of 1 and an LOD bias of 1.
void FillDefaultQualityLevels(std::vector<QualitySetting>& levels)
{
    levels.clear();
    levels.push_back(MakeQualityLevel("Fastest", 0, 0, 0, 1, 15, 1, 1, 0, 0, 0, false, false, 0.3f, 4));
    levels.push_back(MakeQualityLevel("Fast", 0, 0, 0, 1, 20, 2, 0, 0, 0, 0, false, false, 0.4f, 16));
    levels.push_back(MakeQualityLevel("Simple", 1, 1, 0, 1, 20, 2, 0, 1, 0, 0, false, false, 0.7f, 64));
    levels.push_back(MakeQualityLevel("Good", 2, 2, 1, 2, 40, 2, 0, 1, 0, 1, false, true, 1.0f, 256));
    levels.push_back(MakeQualityLevel("Beautiful", 3, 2, 2, 2, 70, 4, 0, 2, 2, 1, true, true, 1.5f, 1024));
    levels.push_back(MakeQualityLevel("Fantastic", 4, 2, 2, 4, 150, 4, 0, 2, 2, 1, true, true, 2.0f, 4096));
}

// Shared by all the code in this file. Since every hook is tested before its call, settings can
// load and change level with none installed; those steps are then skipped.
QualitySettingsServices s_QualitySettingsServices;

void StoreDisplayQuality()
{
    if (s_QualitySettingsServices.storeDisplayQuality != nullptr)
        s_QualitySettingsServices.storeDisplayQuality();
}
} // namespace

const char* const kQualityPreferenceKey = "ZelvaGraphicsQuality";

// Replaces the whole set, so a caller that wants to change one hook should start from a copy of
// the current set. Nothing is re-applied here; ApplyCurrentQualitySettings can do that afterwards.
void SetQualitySettingsServices(const QualitySettingsServices& services)
{
    s_QualitySettingsServices = services;
}

const QualitySettingsServices& GetQualitySettingsServices()
{
    return s_QualitySettingsServices;
}

// The same body serves reading, writing and type description, so the order of these calls is the
// stored layout. Adding, moving or removing a field changes the format and has to go with a
// version step.
template <class TransferFunction> void QualitySetting::Transfer(TransferFunction& transfer)
{
    // Each level carries its own version, separate from the kSerializedVersion of the settings
    // that hold it.
    transfer.SetVersion(QualitySettings::kQualitySettingVersion);
    transfer.Transfer(name, "name", kQualityEditorFlag);
    // The name has a variable length, so the stream is aligned again before the numbers.
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount", kQualityEditorFlag);
    transfer.Transfer(shadows, "shadows", kQualityEditorFlag);
    transfer.Transfer(shadowResolution, "shadowResolution", kQualityEditorFlag);
    transfer.Transfer(shadowProjection, "shadowProjection", kQualityEditorFlag);
    transfer.Transfer(shadowCascades, "shadowCascades", kQualityEditorFlag);
    transfer.Transfer(shadowDistance, "shadowDistance", kQualityEditorFlag);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kQualityEditorFlag);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kQualityEditorFlag);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kQualityEditorFlag);
    transfer.Transfer(blendWeights, "blendWeights", kQualityEditorFlag);
    transfer.Transfer(textureQuality, "textureQuality", kQualityEditorFlag);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kQualityEditorFlag);
    transfer.Transfer(antiAliasing, "antiAliasing", kQualityEditorFlag);
    transfer.Transfer(softParticles, "softParticles", kQualityEditorFlag);
    transfer.Transfer(softVegetation, "softVegetation", kQualityEditorFlag | 1u);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kQualityEditorFlag);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kQualityEditorFlag);
    // Realigns after the run of four boolean fields, before the next integer.
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kQualityEditorFlag);
    transfer.Transfer(lodBias, "lodBias", kQualityEditorFlag);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kQualityEditorFlag);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kQualityEditorFlag);
    transfer.Align();
    // Levels of version 1 kept a vertical-sync flag; absent, the count read above stays.
    if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(1))
    {
        // The flag starts from the count already read, so when the data has no such field, 0 stays
        // 0 and 1 stays 1.
        bool syncToVBL = vSyncCount != 0;
        transfer.Transfer(syncToVBL, "syncToVBL");
        vSyncCount = syncToVBL ? 1 : 0;
    }
}

// The list starts empty with index 0, so until levels are filled in or loaded GetCurrent returns
// its default and the setters change nothing.
QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0), m_ApplyCount(0)
{
}

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kQualityEditorFlag);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kQualityEditorFlag);
    // The upgrades below are cumulative, newest first: version 4 data takes only the first block,
    // version 3 takes two, and version 2 or older also has its shadow projection reset.
    if (transfer.IsReadingBackwardsCompatible())
    {
        if (transfer.IsVersionSmallerOrEqual(4))
        {
            // The initial values stand in for fields the data lacks.
            int32_t standalone = 3, webPlayer = 3, mobile = 2, editor = m_CurrentQuality;
            transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
            transfer.Transfer(webPlayer, "m_DefaultVorArozazQuality");
            transfer.Transfer(mobile, "m_DefaultMobileQuality");
            transfer.Transfer(editor, "m_EditorQuality");
            // The separate defaults per platform give way to one index, taken from the standalone
            // entry, or 3 when there is none.
            m_CurrentQuality = standalone;
            // The name table has exactly six entries; a list of any other size keeps the names it
            // was read with.
            if (m_QualitySettings.size() == 6)
                for (int i = 0; i < 6; ++i)
                    m_QualitySettings[i].name = kQualityLevelNames[i];
        }
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            // Up to version 3 the levels were six separately named fields rather than an array.
            // Starting from the defaults means that whatever the old data lacks keeps a usable
            // value.
            std::vector<QualitySetting> levels;
            FillDefaultQualityLevels(levels);
            for (int i = 0; i < 6; ++i)
            {
                transfer.Transfer(levels[i], kQualityLevelNames[i]);
                // The nested transfer also covers the name field, so the name is set again after
                // it.
                levels[i].name = kQualityLevelNames[i];
            }
            if (transfer.IsVersionSmallerOrEqual(2))
                for (QualitySetting& level : levels)
                    level.shadowProjection = 0;
            // Discards the list read at the top, including the names given to it above.
            m_QualitySettings.swap(levels);
        }
    }
    // Read and written last, after the upgrade blocks, so its place at the end of the layout is
    // part of the format.
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

// The reference-remapping pass has nothing to visit.
void QualitySettings::VirtualRedirectTransfer(StreamedBinaryWrite<1>& transfer)
{
    Transfer(transfer);
}
// This overload and the ProxyTransfer one enter through root helpers, while the plain stream
// readers and writers call Transfer directly. The template is defined in this file, so a new
// transfer type needs its overload here too.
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
    FillDefaultQualityLevels(m_QualitySettings);
    // Selects "Fantastic", the last of the six levels just filled in.
    m_CurrentQuality = 5;
}

// Works on all the levels, not just the current one, and the setters that apply call it after each
// change. For example, a level with 3 cascades, 6 anti-aliasing samples and a vertical-sync count
// of 5 comes out with 2, 4 and 2.
void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    if (m_QualitySettings.empty())
    {
        std::vector<QualitySetting> defaults;
        FillDefaultQualityLevels(defaults);
        // An empty list gets the single level "Good", so from here on there is at least one level.
        m_QualitySettings.push_back(defaults[3]);
    }
    for (QualitySetting& level : m_QualitySettings)
    {
        level.pixelLightCount = std::max(level.pixelLightCount, 0);
        level.shadows = QualityClampInt(level.shadows, 0, 2);
        level.shadowResolution = QualityClampInt(level.shadowResolution, 0, 3);
        level.shadowProjection = QualityClampInt(level.shadowProjection, 0, 1);
        level.shadowCascades = QualityPowerOfTwoUpTo4(level.shadowCascades);
        level.antiAliasing = QualityAntiAliasingSamples(level.antiAliasing);
        // Negative and NaN distances are 0.
        level.shadowDistance = level.shadowDistance >= 0.0f ? level.shadowDistance : 0.0f;
        // Follows the same rule as the distance: the comparison is false for NaN, so NaN becomes 0
        // as well.
        level.shadowNearPlaneOffset =
            level.shadowNearPlaneOffset >= 0.0f ? level.shadowNearPlaneOffset : 0.0f;
        level.blendWeights = QualityPowerOfTwoUpTo4(level.blendWeights);
        level.textureQuality = QualityClampInt(level.textureQuality, 0, 10);
        level.anisotropicTextures = QualityClampInt(level.anisotropicTextures, 0, 3);
        level.vSyncCount = QualityClampInt(level.vSyncCount, 0, 2);
        // Also catches NaN.
        if (!(level.lodBias > 0.0f))
            level.lodBias = 0.0f;
        level.maximumLODLevel = QualityClampInt(level.maximumLODLevel, 0, 7);
    }
    // Needs the non-empty list ensured above; with no levels the upper bound would be -1.
    m_CurrentQuality = QualityClampInt(m_CurrentQuality, 0, GetQualityLevelCount() - 1);
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    int index = m_CurrentQuality;
    // The stored preference wins over the serialized index, which is passed along as the fallback
    // value.
    if (s_QualitySettingsServices.getPreferenceInt != nullptr)
        index = s_QualitySettingsServices.getPreferenceInt(kQualityPreferenceKey, m_CurrentQuality);
    // The preference may come from a longer list: 5 with three levels becomes 2. The inner max
    // keeps the bound at 0 for an empty list. The clamped index is not written back to the
    // preferences here.
    m_CurrentQuality = index < 0 ? 0 : std::min(index, std::max(GetQualityLevelCount() - 1, 0));
    // Unlike ApplySettings, loading neither counts as an apply nor asks for a display re-apply.
    ApplyTextureAndLODSettings();
    StoreDisplayQuality();
}

const QualitySetting& QualitySettings::GetCurrent() const
{
    // Static because it is returned by reference and has to outlive the call.
    static const QualitySetting kDefault;
    // Also covers the empty list, where index 0 is already past the end.
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetQualityLevelCount())
        return kDefault;
    return m_QualitySettings[m_CurrentQuality];
}

// Gives null where GetCurrent gives its default, so a setter can never write into that shared
// object.
QualitySetting* QualitySettings::GetCurrentMutable()
{
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetQualityLevelCount())
        return nullptr;
    return &m_QualitySettings[m_CurrentQuality];
}

std::vector<std::string> QualitySettings::GetLevelNames() const
{
    std::vector<std::string> names;
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SetCurrentIndex(int index, bool applyExpensiveChanges)
{
    // The inner max keeps the result at 0 when there are no levels.
    const int newIndex = index < 0 ? 0 : std::min(index, std::max(GetQualityLevelCount() - 1, 0));
    // Saved before the overwrite, because ApplySettings needs the old index to see what changed.
    const int previous = m_CurrentQuality;
    m_CurrentQuality = newIndex;
    // Written even when the index stays the same, and with the clamped value rather than the
    // requested one.
    if (s_QualitySettingsServices.setPreferenceInt != nullptr)
        s_QualitySettingsServices.setPreferenceInt(kQualityPreferenceKey, newIndex);
    ApplySettings(previous, applyExpensiveChanges);
}

// Textures, LOD and the stored display quality are refreshed on each call; only the display
// re-apply depends on the flag and on a difference between the levels.
void QualitySettings::ApplySettings(int previousIndex, bool applyExpensiveChanges)
{
    ++m_ApplyCount;
    ApplyTextureAndLODSettings();
    StoreDisplayQuality();
    if (!applyExpensiveChanges)
        return;
    const QualitySetting& current = GetCurrent();
    // A previous index outside the list has nothing to compare with: re-apply.
    const bool previousKnown = previousIndex >= 0 && previousIndex < GetQualityLevelCount();
    // The range test must come first, as it stops the list from being indexed with a bad position.
    // Among the defaults, going from "Simple" to "Good" re-applies the display because vertical
    // sync goes from 0 to 1, while "Beautiful" to "Fantastic" does not, as both have 2 samples and
    // a count of 1.
    if (!previousKnown || m_QualitySettings[previousIndex].antiAliasing != current.antiAliasing ||
        m_QualitySettings[previousIndex].vSyncCount != current.vSyncCount)
        ApplyDisplayQuality();
}

void QualitySettings::ApplyDisplayQuality()
{
    if (s_QualitySettingsServices.reapplyDisplay != nullptr)
        s_QualitySettingsServices.reapplyDisplay();
    // A head-set renders into its own targets, sized and multi-sampled when its device is
    // made: the device of the current type is made again to pick up the new level.
    IVRDevice* vr = GetIVRDevice();
    // The head-set device and the player settings can each be absent; in that case no reload is
    // requested.
    const PlayerSettings* playerSettings = GetPlayerSettings();
    if (vr != nullptr && playerSettings != nullptr && playerSettings->virtualRealitySupported)
        vr->RequestReload();
}

void QualitySettings::ApplyTextureAndLODSettings()
{
    const QualitySetting& level = GetCurrent();
    Texture::SetAnisoLimit(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    if (s_QualitySettingsServices.setLODSettings != nullptr)
    {
        // While the world is playing, m_StrippedMaximumLODLevel is a floor: with a floor of 2, a
        // level's 0 becomes 2 and its 3 stays 3. Otherwise the level's own value is used.
        const int maximumLOD = IsWorldPlaying() ? std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel)
                                                : level.maximumLODLevel;
        s_QualitySettingsServices.setLODSettings(level.lodBias, maximumLOD);
    }
}

// Does nothing when there is no current level, and then the value isn't evaluated either. The
// expansion brings its own semicolon and a local called level, so a value expression must not use
// that name for something else.
#define ZELVA_QUALITY_STORE(field, value)                                                                    \
    if (QualitySetting* level = GetCurrentMutable())                                                         \
        level->field = (value);

// The setters in this group take effect when their field is next read through GetCurrent; they
// neither re-check the levels nor apply anything.
void QualitySettings::SetPixelLightCount(int value)
{
    ZELVA_QUALITY_STORE(pixelLightCount, value)
}
void QualitySettings::SetSoftVegetation(bool value)
{
    ZELVA_QUALITY_STORE(softVegetation, value)
}
void QualitySettings::SetRealtimeReflectionProbes(bool value)
{
    ZELVA_QUALITY_STORE(realtimeReflectionProbes, value)
}
void QualitySettings::SetBillboardsFaceCameraPosition(bool value)
{
    ZELVA_QUALITY_STORE(billboardsFaceCameraPosition, value)
}
void QualitySettings::SetShadowProjection(int value)
{
    // Clamped here because no CheckConsistency call follows the store.
    ZELVA_QUALITY_STORE(shadowProjection, QualityClampInt(value, 0, 1))
}
void QualitySettings::SetShadowCascades(int value)
{
    ZELVA_QUALITY_STORE(shadowCascades, QualityPowerOfTwoUpTo4(value))
}
void QualitySettings::SetShadowDistance(float value)
{
    // Negative distances are stored as 0; there is no upper limit.
    ZELVA_QUALITY_STORE(shadowDistance, std::max(value, 0.0f))
}
void QualitySettings::SetShadowNearPlaneOffset(float value)
{
    ZELVA_QUALITY_STORE(shadowNearPlaneOffset, std::max(value, 0.0f))
}
void QualitySettings::SetShadowCascade2Split(float value)
{
    ZELVA_QUALITY_STORE(shadowCascade2Split, ClampQualityUnit(value))
}
void QualitySettings::SetShadowCascade4Split(const Vector3f& value)
{
    ZELVA_QUALITY_STORE(shadowCascade4Split, Vector3f(ClampQualityUnit(value.x), ClampQualityUnit(value.y),
                                                      ClampQualityUnit(value.z)))
}
#undef ZELVA_QUALITY_STORE

// A changed value is stored, the levels re-checked, then the given apply step runs.
#define ZELVA_QUALITY_STORE_AND_APPLY(field, value, apply)                                                   \
    QualitySetting* level = GetCurrentMutable();                                                             \
    if (level == nullptr || level->field == (value))                                                         \
        return;                                                                                              \
    level->field = (value);                                                                                  \
    CheckConsistency();                                                                                      \
    apply();

// The macro declares a local and returns early, so it can stand only once in a function, and that
// function must return void. The comparison sees the raw value: 5 with 2 stored counts as a
// change, is clamped back to 2 and still re-applies the display.
void QualitySettings::SetVSyncCount(int value)
{
    ZELVA_QUALITY_STORE_AND_APPLY(vSyncCount, value, ApplyDisplayQuality)
}
void QualitySettings::SetAntiAliasing(int value)
{
    ZELVA_QUALITY_STORE_AND_APPLY(antiAliasing, value, ApplyDisplayQuality)
}
void QualitySettings::SetAnisotropicTextures(int value)
{
    ZELVA_QUALITY_STORE_AND_APPLY(anisotropicTextures, value, ApplyTextureAndLODSettings)
}
void QualitySettings::SetLODBias(float value)
{
    // NaN never equals the stored bias, so it passes the test for a change and CheckConsistency
    // then turns it into 0.
    ZELVA_QUALITY_STORE_AND_APPLY(lodBias, value, ApplyTextureAndLODSettings)
}
void QualitySettings::SetMaximumLODLevel(int value)
{
    ZELVA_QUALITY_STORE_AND_APPLY(maximumLODLevel, value, ApplyTextureAndLODSettings)
}
void QualitySettings::SetParticleRaycastBudget(int value)
{
    ZELVA_QUALITY_STORE_AND_APPLY(particleRaycastBudget, value, ApplyTextureAndLODSettings)
}
void QualitySettings::SetBlendWeights(int value)
{
    ZELVA_QUALITY_STORE_AND_APPLY(blendWeights, value, ApplyTextureAndLODSettings)
}
void QualitySettings::SetMasterTextureLimit(int value)
{
    // A limit of 12 is cut to 10 by the re-check before the apply step passes it to the textures.
    ZELVA_QUALITY_STORE_AND_APPLY(textureQuality, value, ApplyTextureAndLODSettings)
}
#undef ZELVA_QUALITY_STORE_AND_APPLY

// With the flag false, ApplySettings returns before it looks at the previous index, so -1 is just
// a placeholder. Textures, LOD and the stored display quality are refreshed, the display itself is
// not re-applied, and without a settings manager nothing happens.
void ApplyCurrentQualitySettings()
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->ApplySettings(-1, false);
}
