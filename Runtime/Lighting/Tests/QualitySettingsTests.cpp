// Quality settings: the six default levels, the current index kept inside the list, applying
// the current level again, and the serialized record in both byte orders.

#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
template <typename T> T* NewManager()
{
    objtest::EnsureClassTable();
    Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic());
    if (record == nullptr || record->factory == nullptr)
    {
        T::RegisterClass();
        if ((record = Object::ClassIDToRTTI(T::GetClassIDStatic())) != nullptr)
            record->factory = &T::PRODUCE;
        Object::InitializeAllClasses();
    }
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

template <bool kSwap> void RoundTrip(Object& source, Object& target)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        StreamedBinaryWrite<kSwap> writer;
        writer.Init(0).StartWriting(cacher);
        source.VirtualRedirectTransfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }
    MemoryCacheReader cacher(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).StartReading(cacher, 0, bytes.size());
    target.VirtualRedirectTransfer(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
}
} // namespace

TEST(QualitySettingsTest, ResetMakesTheSixDefaultLevelsWithGoodCurrent)
{
    QualitySettings* settings = NewManager<QualitySettings>();
    settings->Reset();
    ASSERT_EQ(settings->GetQualityLevelCount(), 6);
    const char* names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    const int vSync[] = {0, 0, 0, 1, 1, 1};
    const int antiAliasing[] = {0, 0, 0, 0, 2, 2};
    const int budgets[] = {4, 16, 64, 256, 1024, 4096};
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& level = settings->m_QualitySettings[i];
        EXPECT_EQ(level.name, names[i]);
        EXPECT_EQ(level.vSyncCount, vSync[i]) << names[i];
        EXPECT_EQ(level.antiAliasing, antiAliasing[i]) << names[i];
        EXPECT_EQ(level.particleRaycastBudget, budgets[i]) << names[i];
    }
    EXPECT_EQ(settings->GetCurrentIndex(), 3);
    EXPECT_EQ(settings->GetCurrent().name, "Good");
    Object::DestroySingleObject(settings);
}

TEST(QualitySettingsTest, TheCurrentIndexStaysInsideTheListAndApplyingAgainKeepsIt)
{
    QualitySettings* settings = NewManager<QualitySettings>();
    settings->Reset();
    const int cases[][2] = {{9, 5}, {-4, 0}, {2, 2}};
    for (const auto& c : cases)
    {
        settings->m_CurrentQuality = c[0];
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetCurrentIndex(), c[1]);
    }
    EXPECT_EQ(settings->ApplySettings(-1, false), 2);
    EXPECT_EQ(settings->ApplySettings(99, true), 5);
    EXPECT_EQ(settings->GetApplyCount(), 2);

    settings->m_QualitySettings.clear();
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetCurrentIndex(), 0);
    EXPECT_EQ(settings->GetCurrent().vSyncCount, 0) << "an empty list answers a default level";
    Object::DestroySingleObject(settings);
}

TEST(QualitySettingsTest, RecordRoundTripsWithTheStoredFieldOrder)
{
    for (bool swapped : {false, true})
    {
        QualitySettings* source = NewManager<QualitySettings>();
        source->Reset();
        source->m_CurrentQuality = 4;
        source->m_QualitySettings[4].vSyncCount = 2;
        source->m_QualitySettings[4].lodBias = 1.25f;
        source->m_StrippedMaximumLODLevel = 1;
        QualitySettings* target = NewManager<QualitySettings>();
        if (swapped)
            RoundTrip<true>(*source, *target);
        else
            RoundTrip<false>(*source, *target);
        ASSERT_EQ(target->GetQualityLevelCount(), 6);
        EXPECT_EQ(target->GetCurrentIndex(), 4);
        EXPECT_EQ(target->GetCurrent().name, "Beautiful");
        EXPECT_EQ(target->GetCurrent().vSyncCount, 2);
        EXPECT_EQ(target->GetCurrent().lodBias, 1.25f);
        EXPECT_EQ(target->m_StrippedMaximumLODLevel, 1);
        Object::DestroySingleObject(source);
        Object::DestroySingleObject(target);
    }

    QualitySettings* settings = NewManager<QualitySettings>();
    TypeTree tree;
    BuildTypeTreeForObject(*settings, tree, 0);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"m_CurrentQuality", "m_QualitySettings",
                                               "m_StrippedMaximumLODLevel"}));
    Object::DestroySingleObject(settings);
}

TEST(GraphicsSettingsTest, RecordKeepsTheDeferredShadersAndBothShaderLists)
{
    GraphicsSettings* source = NewManager<GraphicsSettings>();
    source->m_Deferred.m_Mode = 2;
    source->m_LegacyDeferred.m_Mode = 0;
    GraphicsSettings* target = NewManager<GraphicsSettings>();
    RoundTrip<false>(*source, *target);
    EXPECT_EQ(target->m_Deferred.m_Mode, 2);
    EXPECT_EQ(target->m_DeferredReflections.m_Mode, 1);
    EXPECT_EQ(target->m_LegacyDeferred.m_Mode, 0);
    EXPECT_EQ(target->StartGraphics(), 0) << "no collection to warm up";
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
