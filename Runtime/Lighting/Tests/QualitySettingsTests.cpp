// Quality settings: the six default levels, the current index kept inside the list and taken
// from the user's preference, the level switch and what it applies, the range checks of
// loaded levels and of the setters, and the serialized record in both byte orders.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Stand-ins for the player preferences, the screen manager and the LOD group manager.
struct QualityServicesRecorder
{
    // A key that is missing here stands for a user without a stored preference, which is a
    // different case from a stored 0.
    std::map<std::string, int> preferences;
    int displayRequests = 0;
    int lodCalls = 0;
    float lodBias = 0.0f;
    // Starts at -1 so that a recorder nobody called cannot pass for one that was given the valid
    // level 0.
    int maximumLOD = -1;
};
// The service callbacks capture nothing, so they reach the recorder of the running test through
// this pointer. It is non-null only while a QualityServicesScope is alive.
QualityServicesRecorder* s_QualityRecorder = nullptr;

// Installs the recording services for the lifetime of the object. Keep one scope at a time: the
// destructor sets the shared pointer to null and does not bring back an outer scope's recorder.
// Declare it before the code that switches levels or awakens the settings, so that their service
// calls land in the recorder.
class QualityServicesScope
{
public:
    QualityServicesScope()
    {
        s_QualityRecorder = &recorder;
        QualitySettingsServices services;
        services.getPreferenceInt = [](const char* key, int defaultValue)
        {
            // Looks up with find, because operator[] would insert a 0 for a missing key and turn
            // "no preference" into "preference 0" for later reads.
            auto found = s_QualityRecorder->preferences.find(key);
            return found != s_QualityRecorder->preferences.end() ? found->second : defaultValue;
        };
        services.setPreferenceInt = [](const char* key, int value)
        { s_QualityRecorder->preferences[key] = value; };
        services.reapplyDisplay = [] { ++s_QualityRecorder->displayRequests; };
        services.setLODSettings = [](float bias, int maximum)
        {
            ++s_QualityRecorder->lodCalls;
            s_QualityRecorder->lodBias = bias;
            s_QualityRecorder->maximumLOD = maximum;
        };
        SetQualitySettingsServices(services);
    }
    ~QualityServicesScope()
    {
        // The default services go in before the pointer is cleared. In the other order the
        // recording callbacks would still be installed with a null recorder behind them.
        SetQualitySettingsServices(QualitySettingsServices());
        s_QualityRecorder = nullptr;
    }
    QualityServicesRecorder recorder;
};

// Creates a manager of class T from its class ID. The result has not been Reset, so a test that
// needs the default levels calls Reset itself. The caller owns the object and ends it with
// Object::DestroySingleObject.
template <typename T> T* NewLightingManager()
{
    // Produce gets nothing but a class ID, so the class table and the entry for T have to be in
    // place first.
    objtest::EnsureClassTable();
    classtest::MakeProducible<T>();
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Writes source and reads the bytes into target, both in the byte order chosen by kSwap. Comparing
// the reader's end position with the size catches a field that is written but not read, even when
// the compared values happen to match. The function must return void because ASSERT_TRUE leaves it
// with a plain return.
template <bool kSwap> void RoundTripLightingObject(Object& source, Object& target)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed<kSwap>(source, bytes));
    EXPECT_EQ(bytes.size(), streamtest::ReadStreamed<kSwap>(target, bytes).end);
}
} // namespace

TEST(QualitySettingsTest, ResetMakesTheSixDefaultLevelsWithFantasticCurrent)
{
    QualitySettings* settings = NewLightingManager<QualitySettings>();
    settings->Reset();
    // This has to be a fatal check, since the loop below indexes six levels.
    ASSERT_EQ(settings->GetQualityLevelCount(), 6);
    const std::vector<std::string> names = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    EXPECT_EQ(settings->GetLevelNames(), names);
    // Each table is indexed by the level's position in the list, so column 3 is "Good": vsync 1,
    // no anti-aliasing, budget 256, two cascades, distance 40.
    const int vSync[] = {0, 0, 0, 1, 1, 1};
    const int antiAliasing[] = {0, 0, 0, 0, 2, 2};
    const int budgets[] = {4, 16, 64, 256, 1024, 4096};
    const int cascades[] = {1, 1, 1, 2, 2, 4};
    const float distances[] = {15, 20, 20, 40, 70, 150};
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& level = settings->m_QualitySettings[i];
        EXPECT_EQ(level.vSyncCount, vSync[i]) << names[i];
        EXPECT_EQ(level.antiAliasing, antiAliasing[i]) << names[i];
        EXPECT_EQ(level.particleRaycastBudget, budgets[i]) << names[i];
        EXPECT_EQ(level.shadowCascades, cascades[i]) << names[i];
        EXPECT_EQ(level.shadowDistance, distances[i]) << names[i];
        EXPECT_EQ(level.shadowProjection, 1) << names[i];
    }
    EXPECT_EQ(settings->GetCurrentIndex(), 5);
    EXPECT_EQ(settings->GetCurrent().name, "Fantastic");
    // The getter on the manager reads the current level: index 5, whose distance in the table
    // above is 150.
    EXPECT_EQ(settings->GetShadowDistance(), 150.0f);
    Object::DestroySingleObject(settings);
}

TEST(QualitySettingsTest, TheStoredPreferenceAndTheLevelSwitchAreClampedToTheList)
{
    QualityServicesScope scope;
    QualitySettings* settings = NewLightingManager<QualitySettings>();
    settings->Reset();
    // Loading takes the preference, clamped; without one it keeps the loaded index.
    const int loads[][2] = {{9, 5}, {-2, 0}, {3, 3}};
    for (const auto& c : loads)
    {
        scope.recorder.preferences[kQualityPreferenceKey] = c[0];
        // None of the expected results is 1, so a load that ignored the preference would leave
        // this value and fail every case.
        settings->m_CurrentQuality = 1;
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(settings->GetCurrentIndex(), c[1]) << "preference " << c[0];
    }
    // With no key stored, the preference callback returns the default it is handed, and the loaded
    // index 2 must come through unchanged.
    scope.recorder.preferences.clear();
    settings->m_CurrentQuality = 2;
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(settings->GetCurrentIndex(), 2);
    EXPECT_EQ(scope.recorder.displayRequests, 0) << "loading never touches the display";

    const int switches[][2] = {{-1, 0}, {42, 5}, {4, 4}};
    for (const auto& c : switches)
    {
        settings->SetCurrentIndex(c[0], false);
        EXPECT_EQ(settings->GetCurrentIndex(), c[1]) << "index " << c[0];
        // The clamped index is what gets stored, not the argument: SetCurrentIndex(42) leaves 5 in
        // the preferences, so the next load starts from a valid level.
        EXPECT_EQ(scope.recorder.preferences[kQualityPreferenceKey], c[1]) << "index " << c[0];
    }
    // The level's texture and LOD values are applied at once.
    EXPECT_EQ(scope.recorder.lodBias, 1.5f);
    // The last switch ended on index 4, so these are the values of "Beautiful". The texture limits
    // are static and hold whatever was applied last, whichever settings object applied it.
    EXPECT_EQ(Texture::GetAnisoLimit(), 2);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
    // Going down to "Fastest" moves all three values: the anisotropic limit from 2 to 0, the
    // texture limit from 0 to 1 and the LOD bias from 1.5 to 0.3.
    settings->SetCurrentIndex(0, false);
    EXPECT_EQ(Texture::GetAnisoLimit(), 0);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
    EXPECT_EQ(scope.recorder.lodBias, 0.3f);
    Object::DestroySingleObject(settings);
}

TEST(QualitySettingsTest, TheDisplayIsRequestedAgainOnlyForExpensiveChangesOfAntiAliasingOrVSync)
{
    QualityServicesScope scope;
    QualitySettings* settings = NewLightingManager<QualitySettings>();
    settings->Reset();
    struct SwitchCase
    {
        int from, to;
        // Passed as the second argument of SetCurrentIndex. A display request needs both this flag
        // and a difference in anti-aliasing or vsync between the two levels.
        bool expensive;
        int requests;
    } cases[] = {
        {3, 4, true, 1},  // "Good" to "Beautiful": anti-aliasing 0 -> 2
        {3, 4, false, 0}, // the same without expensive changes
        {4, 5, true, 0},  // same anti-aliasing and vsync
        {2, 3, true, 1},  // vsync 0 -> 1
    };
    for (const SwitchCase& c : cases)
    {
        // The cheap switch only reaches the starting level. The counter is cleared after it, so
        // the expected number covers the second switch alone.
        settings->SetCurrentIndex(c.from, false);
        scope.recorder.displayRequests = 0;
        settings->SetCurrentIndex(c.to, c.expensive);
        EXPECT_EQ(scope.recorder.displayRequests, c.requests) << c.from << " -> " << c.to;
    }
    // Start-up and scene loads apply with -1 and no expensive changes: textures and LOD only.
    scope.recorder.displayRequests = 0;
    // The switches above have already raised this counter, so the check below compares with its
    // value from just before the call.
    const int lodCalls = scope.recorder.lodCalls;
    settings->ApplySettings(-1, false);
    EXPECT_EQ(scope.recorder.displayRequests, 0);
    EXPECT_EQ(scope.recorder.lodCalls, lodCalls + 1);

    // While playing, the stripped maximum LOD level is the floor.
    settings->m_StrippedMaximumLODLevel = 2;
    // Writing the field directly applies nothing, so the explicit call on the next line is what
    // passes the value on.
    settings->m_QualitySettings[settings->GetCurrentIndex()].maximumLODLevel = 0;
    settings->ApplyTextureAndLODSettings();
    // The level asks for 0 and the floor is 2, so the larger value 2 arrives while playing.
    // Outside play the level's own 0 is passed, and the expectation follows whichever state the
    // test runs in.
    EXPECT_EQ(scope.recorder.maximumLOD, IsWorldPlaying() ? 2 : 0);

    // Display setters re-apply only on a change; texture setters re-apply textures and LOD.
    scope.recorder.displayRequests = 0;
    // The current level is still 3, "Good", from the last case above. Storing its own
    // anti-aliasing and vsync values is no change, so no request may follow.
    settings->SetAntiAliasing(settings->GetCurrent().antiAliasing);
    settings->SetVSyncCount(settings->GetCurrent().vSyncCount);
    EXPECT_EQ(scope.recorder.displayRequests, 0);
    // The level goes from 0 to 3, which the check rounds down to 2. That is a real change and asks
    // for the display once.
    settings->SetAntiAliasing(3);
    EXPECT_EQ(scope.recorder.displayRequests, 1);
    EXPECT_EQ(settings->GetCurrent().antiAliasing, 2) << "the levels are re-checked after a store";
    settings->SetLODBias(0.75f);
    EXPECT_EQ(scope.recorder.lodBias, 0.75f);
    settings->SetMasterTextureLimit(14);
    EXPECT_EQ(settings->GetCurrent().textureQuality, 10);
    // The stored value and the applied limit are both 10, so the texture code receives the checked
    // value and not the 14 passed in.
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 10);
    // The texture limit is static and outlives this settings object. Without this call it would
    // stay at 10 for the tests that run later.
    settings->SetMasterTextureLimit(0);
    Object::DestroySingleObject(settings);
}

TEST(QualitySettingsTest, CheckConsistencyBringsLoadedLevelsIntoRange)
{
    QualitySettings* settings = NewLightingManager<QualitySettings>();
    // {cascades, antiAliasing, blendWeights} in and out.
    const int cases[][6] = {
        {3, 3, 3, 2, 2, 2}, {0, 1, 0, 1, 0, 1}, {9, 16, 7, 4, 8, 4}, {4, 5, 2, 4, 4, 2}, {2, 8, 1, 2, 8, 1},
    };
    settings->m_QualitySettings.resize(1);
    for (const auto& c : cases)
    {
        QualitySetting& level = settings->m_QualitySettings[0];
        level.shadowCascades = c[0];
        level.antiAliasing = c[1];
        level.blendWeights = c[2];
        settings->CheckConsistency();
        EXPECT_EQ(level.shadowCascades, c[3]) << "cascades " << c[0];
        EXPECT_EQ(level.antiAliasing, c[4]) << "anti-aliasing " << c[1];
        EXPECT_EQ(level.blendWeights, c[5]) << "blend weights " << c[2];
    }
    // This reference points into the level list. It stays usable while the list keeps its one
    // element and must not be used after the clear() further down.
    QualitySetting& level = settings->m_QualitySettings[0];
    // Each field is set just outside its range or further, so the check has to pull it to the
    // nearest end: texture quality 11 to 10, maximum LOD level 8 to 7, negative counts and
    // distances to 0.
    level.pixelLightCount = -3;
    level.shadows = 7;
    level.shadowResolution = -1;
    level.shadowProjection = 4;
    level.shadowDistance = -5.0f;
    level.shadowNearPlaneOffset = -1.0f;
    level.textureQuality = 11;
    level.anisotropicTextures = 9;
    level.vSyncCount = -1;
    level.lodBias = -1.0f;
    level.maximumLODLevel = 8;
    level.shadowCascade2Split = 3.0f;
    // With a single level the only valid index is 0, so 7 has to come down to it.
    settings->m_CurrentQuality = 7;
    settings->CheckConsistency();
    EXPECT_EQ(level.pixelLightCount, 0);
    EXPECT_EQ(level.shadows, 2);
    EXPECT_EQ(level.shadowResolution, 0);
    EXPECT_EQ(level.shadowProjection, 1);
    EXPECT_EQ(level.shadowDistance, 0.0f);
    EXPECT_EQ(level.shadowNearPlaneOffset, 0.0f);
    EXPECT_EQ(level.textureQuality, 10);
    EXPECT_EQ(level.anisotropicTextures, 3);
    EXPECT_EQ(level.vSyncCount, 0);
    EXPECT_EQ(level.lodBias, 0.0f);
    EXPECT_EQ(level.maximumLODLevel, 7);
    EXPECT_EQ(level.shadowCascade2Split, 3.0f) << "the splits are left to their setters";
    EXPECT_EQ(settings->GetCurrentIndex(), 0);

    // An empty list is not left empty: the check puts in one level named "Good" with two pixel
    // lights and moves the index from 4 to 0. GetCurrent therefore has a level to return after any
    // check.
    settings->m_QualitySettings.clear();
    settings->m_CurrentQuality = 4;
    settings->CheckConsistency();
    ASSERT_EQ(settings->GetQualityLevelCount(), 1);
    EXPECT_EQ(settings->GetCurrent().name, "Good");
    EXPECT_EQ(settings->GetCurrent().pixelLightCount, 2);
    EXPECT_EQ(settings->GetCurrentIndex(), 0);
    Object::DestroySingleObject(settings);
}

TEST(QualitySettingsTest, ShadowSettersClampTheirValues)
{
    QualitySettings* settings = NewLightingManager<QualitySettings>();
    settings->Reset();
    // The setter follows the same steps as the check of loaded levels: anything below 1 becomes 1,
    // 3 goes down to 2 and 9 stops at 4.
    const int cascades[][2] = {{0, 1}, {-2, 1}, {3, 2}, {9, 4}, {2, 2}};
    for (const auto& c : cascades)
    {
        settings->SetShadowCascades(c[0]);
        EXPECT_EQ(settings->GetCurrent().shadowCascades, c[1]) << c[0];
    }
    settings->SetShadowProjection(5);
    EXPECT_EQ(settings->GetCurrent().shadowProjection, 1);
    settings->SetShadowDistance(-1.0f);
    EXPECT_EQ(settings->GetCurrent().shadowDistance, 0.0f);
    settings->SetShadowNearPlaneOffset(-0.5f);
    EXPECT_EQ(settings->GetCurrent().shadowNearPlaneOffset, 0.0f);
    // The setter limits the split to 0 to 1, while CheckConsistency leaves a split of 3 alone. The
    // limit therefore holds for values stored through the setter, not for those written to the
    // field.
    settings->SetShadowCascade2Split(1.5f);
    EXPECT_EQ(settings->GetCurrent().shadowCascade2Split, 1.0f);
    // Each component is clamped by itself: -1 becomes 0, 0.5 stays and 2 becomes 1.
    settings->SetShadowCascade4Split(Vector3f(-1.0f, 0.5f, 2.0f));
    EXPECT_EQ(settings->GetCurrent().shadowCascade4Split, Vector3f(0.0f, 0.5f, 1.0f));
    // This setter does not run the range check that SetAntiAliasing runs. A negative count stays
    // in the level until CheckConsistency turns it into 0.
    settings->SetPixelLightCount(-4);
    EXPECT_EQ(settings->GetCurrent().pixelLightCount, -4) << "stored as given";
    Object::DestroySingleObject(settings);
}

TEST(QualitySettingsTest, RecordRoundTripsWithTheStoredFieldOrder)
{
    for (bool swapped : {false, true})
    {
        QualitySettings* source = NewLightingManager<QualitySettings>();
        source->Reset();
        // The edited values differ from what Reset gives: index 4 instead of 5, and for
        // "Beautiful" vsync 2 instead of 1 and LOD bias 1.25 instead of 1.5. A target that merely
        // held the defaults would fail.
        source->m_CurrentQuality = 4;
        source->m_QualitySettings[4].vSyncCount = 2;
        source->m_QualitySettings[4].lodBias = 1.25f;
        source->m_StrippedMaximumLODLevel = 1;
        QualitySettings* target = NewLightingManager<QualitySettings>();
        // The byte order is a template argument and must be known at compile time, so the loop
        // variable selects between two instantiations.
        if (swapped)
            RoundTripLightingObject<true>(*source, *target);
        else
            RoundTripLightingObject<false>(*source, *target);
        ASSERT_EQ(target->GetQualityLevelCount(), 6);
        EXPECT_EQ(target->GetCurrentIndex(), 4);
        EXPECT_EQ(target->GetCurrent().name, "Beautiful");
        EXPECT_EQ(target->GetCurrent().vSyncCount, 2);
        EXPECT_EQ(target->GetCurrent().lodBias, 1.25f);
        EXPECT_EQ(target->m_StrippedMaximumLODLevel, 1);
        Object::DestroySingleObject(source);
        Object::DestroySingleObject(target);
    }

    QualitySettings* settings = NewLightingManager<QualitySettings>();
    TypeTree tree;
    BuildTypeTreeForObject(*settings, tree, 0);
    std::vector<std::string> names;
    // Walks only the direct children of the root, in stored order. Adding, renaming or moving a
    // top-level field of the record makes the comparison below fail.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"m_CurrentQuality", "m_QualitySettings",
                                               "m_StrippedMaximumLODLevel"}));
    Object::DestroySingleObject(settings);
}

namespace
{
// Writes the settings, then reads them back tolerantly under a tree whose root claims the given
// class version (old data lacks the fields the upgrade reads: they keep their defaults).
void ReadQualityAsVersion(QualitySettings& source, QualitySettings& target, int version, size_t keepBytes,
                          void (*editTree)(TypeTree&) = nullptr)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(source, bytes));
    TypeTree tree;
    BuildTypeTreeForObject(source, tree, 0);
    // Node 0 is the root. Only the claimed version changes here. The bytes keep the layout they
    // were written with, so the reader takes its upgrade path over data whose content is known.
    tree.GetNodes()[0].m_Version = int16_t(version);
    // The edit runs after the tree is built and before the read. It changes how the bytes are
    // described, not the bytes.
    if (editTree != nullptr)
        editTree(tree);
    // The data can only get shorter here, so the resize never exposes uninitialized bytes. A
    // keepBytes of size_t(-1) keeps everything.
    if (keepBytes < bytes.size())
        bytes.resize_uninitialized(keepBytes);
    streamtest::ReadSafeBinary(target, tree.Root(), bytes);
}
} // namespace

TEST(QualitySettingsTest, OldDataIsUpgradedToTheSixNamedLevels)
{
    QualitySettings* source = NewLightingManager<QualitySettings>();
    source->Reset();
    for (QualitySetting& level : source->m_QualitySettings)
        level.name = "renamed";
    // The upgrade from version 4 must end on index 3, so a stored 1 shows up at once if it is used
    // instead. The names are overwritten above for the same reason.
    source->m_CurrentQuality = 1;
    // A marker that tells the two upgrades apart: version 4 keeps the stored levels and returns 7,
    // while version 2 puts the defaults in their place and returns 1.
    source->m_QualitySettings[2].pixelLightCount = 7;

    // Version 4: the standalone default (3 when absent) becomes current; six levels get the
    // standard names and keep their values.
    QualitySettings* target = NewLightingManager<QualitySettings>();
    ReadQualityAsVersion(*source, *target, 4, size_t(-1));
    ASSERT_EQ(target->GetQualityLevelCount(), 6);
    EXPECT_EQ(target->GetCurrentIndex(), 3);
    EXPECT_EQ(target->GetLevelNames(),
              (std::vector<std::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
    EXPECT_EQ(target->m_QualitySettings[2].pixelLightCount, 7);

    // Version 2: the named records (absent here) are read over the six defaults, which replace
    // the list; every shadow projection becomes 0.
    QualitySettings* older = NewLightingManager<QualitySettings>();
    ReadQualityAsVersion(*source, *older, 2, size_t(-1));
    ASSERT_EQ(older->GetQualityLevelCount(), 6);
    EXPECT_EQ(older->m_QualitySettings[2].pixelLightCount, 1) << "the default Simple level";
    EXPECT_EQ(older->m_QualitySettings[5].name, "Fantastic");
    // Reset gives every level projection 1, so the zeros can only come from the upgrade.
    for (const QualitySetting& level : older->m_QualitySettings)
        EXPECT_EQ(level.shadowProjection, 0) << level.name;

    // Version 1 levels kept a vertical-sync flag: here the stored flag sits where the last bool
    // of a level is, under the old name.
    source->m_QualitySettings[0].billboardsFaceCameraPosition = true;
    // Flag and count contradict each other on purpose in both levels. The first has the flag set
    // with count 0 and must read as 1, the second has it clear with count 2 and must read as 0, so
    // the result follows the flag.
    source->m_QualitySettings[0].vSyncCount = 0;
    source->m_QualitySettings[1].billboardsFaceCameraPosition = false;
    source->m_QualitySettings[1].vSyncCount = 2;
    QualitySettings* flagged = NewLightingManager<QualitySettings>();
    ReadQualityAsVersion(*source, *flagged, 5, size_t(-1),
                         [](TypeTree& tree)
                         {
                             // One node describes the element type of the whole array, so a single
                             // edit of its version and field name applies to all six levels.
                             TypeTreeIterator level = FindByPath(tree.Root(), "m_QualitySettings.Array.data");
                             ASSERT_FALSE(level.IsNull());
                             tree.GetNodes()[level.GetNodeIndex()].m_Version = 1;
                             TypeTreeIterator flag = FindByPath(level, "billboardsFaceCameraPosition");
                             ASSERT_FALSE(flag.IsNull());
                             // Only the name changes. The node keeps its place and type, so the
                             // bool written for billboardsFaceCameraPosition is now read as the
                             // old flag.
                             tree.GetNodes()[flag.GetNodeIndex()].m_NameStrOffset =
                                 tree.InternString("syncToVBL");
                         });
    ASSERT_EQ(flagged->GetQualityLevelCount(), 6);
    EXPECT_EQ(flagged->m_QualitySettings[0].vSyncCount, 1);
    EXPECT_EQ(flagged->m_QualitySettings[1].vSyncCount, 0);
    Object::DestroySingleObject(flagged);

    // Cut data: the reader stops at the end and the checked settings stay usable.
    QualitySettings* cut = NewLightingManager<QualitySettings>();
    // Far fewer bytes than six levels need, so the data ends in the middle of the record.
    ReadQualityAsVersion(*source, *cut, 5, 30);
    // The bounds below are promised by this check and not by the read, which may leave a partial
    // list and an index that does not fit it.
    cut->CheckConsistency();
    EXPECT_GE(cut->GetQualityLevelCount(), 1);
    EXPECT_GE(cut->GetCurrentIndex(), 0);
    EXPECT_LT(cut->GetCurrentIndex(), cut->GetQualityLevelCount());
    for (QualitySettings* settings : {source, target, older, cut})
        Object::DestroySingleObject(settings);
}

TEST(GraphicsSettingsTest, RecordKeepsTheDeferredShadersAndBothShaderLists)
{
    GraphicsSettings* source = NewLightingManager<GraphicsSettings>();
    // Two of the three modes are moved away from 1 and the reflections mode is left alone, so the
    // target must show 2, 1 and 0. A mix-up between the three blocks would change that pattern.
    source->m_Deferred.m_Mode = 2;
    source->m_LegacyDeferred.m_Mode = 0;
    GraphicsSettings* target = NewLightingManager<GraphicsSettings>();
    RoundTripLightingObject<false>(*source, *target);
    EXPECT_EQ(target->m_Deferred.m_Mode, 2);
    EXPECT_EQ(target->m_DeferredReflections.m_Mode, 1);
    EXPECT_EQ(target->m_LegacyDeferred.m_Mode, 0);
    EXPECT_EQ(target->WarmUpPreloadedShaders(), 0) << "no collection to warm up";
    // The reset has to replace the 0 that was just read, which shows that it overwrites loaded
    // data.
    target->SmartReset();
    EXPECT_EQ(target->m_LegacyDeferred.m_Mode, 1);

    TypeTree tree;
    BuildTypeTreeForObject(*source, tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"m_Deferred", "m_DeferredReflections", "m_LegacyDeferred",
                                               "m_AlwaysIncludedShaders", "m_PreloadedShaders"}));
    Object::DestroySingleObject(source);
    Object::DestroySingleObject(target);
}

namespace
{
// Counts the reloads the quality settings ask of the VR device.
class ReloadCountingVRDevice : public IVRDevice
{
public:
    void SetPause(bool) override {}
    bool PacesFrames() const override { return false; }
    void RequestReload() override { ++reloads; }
    int reloads = 0;
};
} // namespace

TEST(QualitySettingsTest, ADisplayChangeReloadsTheVRDeviceOnlyInAVRProject)
{
    QualityServicesScope scope;
    QualitySettings* settings = NewLightingManager<QualitySettings>();
    settings->Reset();
    PlayerSettings* player = NewLightingManager<PlayerSettings>();
    player->Reset();
    // The player settings and the VR device are shared by the whole process. Both are remembered
    // here and put back at the end, so that later tests find what was there before.
    PlayerSettings* previousPlayer = GetPlayerSettings();
    StoreManagerInContext(ManagerContext::kPlayerSettings, player);
    IVRDevice* previousVR = GetIVRDevice();

    struct VRCase
    {
        const char* what;
        // A switch reloads the device only when all three are true. Each of the last three cases
        // turns off exactly one of them.
        bool device, vrSupported, expensive;
        int reloads;
    } cases[] = {
        {"VR project, expensive switch", true, true, true, 1},
        {"VR project, cheap switch", true, true, false, 0},
        {"project without VR", true, false, true, 0},
        {"no device installed", false, true, true, 0},
    };
    for (const VRCase& c : cases)
    {
        // A fresh device for each case, so its count needs no clearing. It lives on the stack, so
        // it has to be uninstalled at the end of the pass, before it is destroyed.
        ReloadCountingVRDevice vr;
        SetIVRDevice(c.device ? &vr : nullptr);
        player->virtualRealitySupported = c.vrSupported;
        settings->SetCurrentIndex(3, false);
        scope.recorder.displayRequests = 0;
        settings->SetCurrentIndex(4, c.expensive); // anti-aliasing 0 -> 2
        // The display request depends on the switch alone. It is made without a VR project and
        // without a device too.
        EXPECT_EQ(scope.recorder.displayRequests, c.expensive ? 1 : 0) << c.what;
        EXPECT_EQ(vr.reloads, c.reloads) << c.what;
        // The display setters take the same path.
        settings->SetVSyncCount(settings->GetCurrent().vSyncCount == 2 ? 0 : 2);
        EXPECT_EQ(vr.reloads, c.reloads + (c.device && c.vrSupported ? 1 : 0)) << c.what;
        SetIVRDevice(nullptr);
    }

    // Without player settings there is no VR project.
    ReloadCountingVRDevice vr;
    SetIVRDevice(&vr);
    StoreManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    // Called directly, so the display path runs without any level change. The device is installed
    // and only the missing player settings hold back the reload.
    settings->ApplyDisplayQuality();
    EXPECT_EQ(vr.reloads, 0);

    // Both globals are restored before the objects go away: the device is a local of this test,
    // and the player settings are destroyed just below.
    SetIVRDevice(previousVR);
    StoreManagerInContext(ManagerContext::kPlayerSettings, previousPlayer);
    Object::DestroySingleObject(player);
    Object::DestroySingleObject(settings);
}
