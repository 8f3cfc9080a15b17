// Generation end to end on the worker: load-time generation by behaviour, rebuild requests
// and their accounting, deferred and never-generated materials, destroyed materials, and the
// generated pixels reaching the device.

#include "Runtime/TexturesProcedural/Tests/ProceduralTestSupport.h"

#include <gtest/gtest.h>

using proctest::CountLines;
using proctest::ProceduralTest;

TEST_F(ProceduralTest, LoadTimeMaterialIsLinkedGeneratedAndUploadedWithItsInputColour)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate);
    // The request is counted as soon as the material is loaded, before any frame has given the
    // worker something to do.
    EXPECT_EQ(material->GetPendingBuildCount(), 1);
    Settle(material);
    EXPECT_EQ(material->GetPendingBuildCount(), 0);
    ASSERT_NE(material->GetData().handle, nullptr);
    EXPECT_EQ(material->GetFlags() & (kProceduralBroken | kProceduralCountedInHandle), 0u);
    ProceduralTexture* texture = TextureOf(material);
    EXPECT_TRUE(texture->HasBeenGenerated());
    const auto uploads = GeneratedUploads(texture);
    // One load must give exactly one upload; a second would mean that the load-time request had
    // been served twice.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]->width, 4);
    EXPECT_EQ(uploads[0]->format, kTexFormatRGBA32);
    EXPECT_EQ(uploads[0]->flags, 2u) << "a new size recreates the device texture";
    // The four bytes are the first pixel, opaque green, which is the colour the fixture's material
    // starts with. Blue is used further down so that both channels have to change.
    EXPECT_EQ(uploads[0]->bytes[0], 0);
    EXPECT_EQ(uploads[0]->bytes[1], 255);
    EXPECT_EQ(uploads[0]->bytes[2], 0);
    EXPECT_EQ(uploads[0]->bytes[3], 255);
    // The search text leaves out the first letter so that it matches both "Error" and "error". The
    // message tests for an empty list before it takes the front line.
    EXPECT_EQ(CountLines("rror"), 0) << (logcapture::Lines().empty() ? "" : logcapture::Lines().front());

    // A second generation of the same size replaces the contents in place.
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    material->SetProceduralColor("color", blue);
    material->RebuildTexturesImmediately();
    const auto again = GeneratedUploads(texture);
    // The list covers the texture's whole life, so the load-time upload stays at index 0 and the
    // new one follows it.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1]->flags, 0u);
    EXPECT_EQ(again[1]->bytes[2], 255);
    EXPECT_EQ(again[1]->bytes[1], 0);
    EXPECT_TRUE(material->GetData().outputs[0].hasData) << "adopted from the uploaded texture";
}

TEST_F(ProceduralTest, DeferredMaterialWaitsForAScriptAndThenLinksAndGenerates)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceDoNothing);
    EXPECT_EQ(material->GetPendingBuildCount(), 0);
    // With no request pending these frames have nothing to serve, which shows that time alone
    // doesn't start a deferred material.
    Settle(material);
    EXPECT_EQ(material->GetData().handle, nullptr) << "behaviour 0 is not linked at load";
    EXPECT_TRUE(GeneratedUploads(TextureOf(material)).empty());
    // The request does two jobs here: as no link exists yet, the frames that follow must link the
    // material before they can generate it.
    material->RebuildTextures();
    EXPECT_NE(material->GetFlags() & kProceduralGenerateRequested, 0u);
    Settle(material);
    EXPECT_NE(material->GetData().handle, nullptr);
    EXPECT_EQ(GeneratedUploads(TextureOf(material)).size(), 1u);
    EXPECT_EQ(material->GetPendingBuildCount(), 0);
}

TEST_F(ProceduralTest, TwoRebuildsBeforeTheWorkerRunsGiveOneGeneration)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate);
    Settle(material);
    // The load-time generation is already in this number, so the test measures what the two
    // requests add to it.
    const size_t before = GeneratedUploads(TextureOf(material)).size();
    material->RebuildTextures();
    material->RebuildTextures();
    // Counting both requests while one generation serves them would leave the count at 1 for good,
    // and whoever waits for zero would never be released.
    EXPECT_EQ(material->GetPendingBuildCount(), 1) << "the second request is served by the first";
    Settle(material);
    EXPECT_EQ(GeneratedUploads(TextureOf(material)).size(), before + 1);
    EXPECT_EQ(material->GetPendingBuildCount(), 0);
}

TEST_F(ProceduralTest, NeverGeneratedMaterialReturnsAtOnceAndKeepsItsTextures)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceBakeAndDiscard);
    const auto start = std::chrono::steady_clock::now();
    // This call normally waits for the result. A material that is never generated gives none, so
    // it has to return without queueing anything; the 500 ms limit tells that apart from a wait
    // that runs into some timeout.
    material->RebuildTexturesImmediately();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(material->GetPendingBuildCount(), 0);
    Settle(material);
    EXPECT_EQ(material->GetData().handle, nullptr);
    EXPECT_TRUE(GeneratedUploads(TextureOf(material)).empty());
}

TEST_F(ProceduralTest, MaterialDestroyedAfterQueueingUploadsNothingAndLogsNothing)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate);
    Settle(material);
    ProceduralTexture* texture = TextureOf(material);
    // The position in the device's full upload list is kept, so that the loop below looks at what
    // arrives after the request and skips the load-time upload.
    const size_t before = m_Device.uploads.size();
    material->RebuildTextures();
    GetSubstanceSystem()->Update(false); // hands the generation to the worker
    // The order matters: the generation is already with the worker when the material is cleaned up
    // and destroyed. WaitForAll then lets the worker finish, and its result must be dropped
    // because its owner is gone.
    material->MainThreadCleanup();
    Object::DestroySingleObject(material);
    GetSubstanceSystem()->WaitForAll();
    size_t generated = 0;
    for (size_t i = before; i < m_Device.uploads.size(); ++i)
        generated += m_Device.uploads[i].texture == texture->GetTextureID();
    // The texture is an object of its own and outlives the material, so its device ID can still be
    // compared here.
    EXPECT_EQ(generated, 0u);
    // The streamed message is evaluated when the expectation fails, and then the list has at least
    // one line, so taking its front is valid.
    EXPECT_TRUE(logcapture::Lines().empty()) << logcapture::Lines().front();
}

TEST_F(ProceduralTest, MissingPackageOrTexturesBreakTheMaterial)
{
    // The last argument holds back AwakeFromLoad, so the package can be taken away before the
    // material first looks for it.
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate, 0, nullptr, 1, false);
    material->GetSubstancePackage() = PPtr<SubstanceArchive>();
    material->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_NE(material->GetFlags() & kProceduralBroken, 0u);
    EXPECT_EQ(material->GetPendingBuildCount(), 0) << "the load-time request ended";
    // This one has neither package nor textures, and it must end up broken without any frame being
    // run.
    ProceduralMaterial* empty = Make<ProceduralMaterial>();
    empty->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_NE(empty->GetFlags() & kProceduralBroken, 0u);

    // A package in another format fails its push: broken, with the linker's message.
    ProceduralMaterial* foreign = MakeMaterial(kSubstanceGenerate, 0, MakeArchive({'P', 'K', 3, 4, 0, 0}));
    Settle(foreign);
    EXPECT_NE(foreign->GetFlags() & kProceduralBroken, 0u);
    // A failure on the way to the link has to end the request as well, or a caller waiting for the
    // count to reach zero would wait for ever.
    EXPECT_EQ(foreign->GetPendingBuildCount(), 0);
    EXPECT_EQ(CountLines("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"), 1);
}

TEST_F(ProceduralTest, PerRendererCopyGetsItsOwnTexturesAtItsFirstRebuild)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate);
    Settle(material);
    ProceduralMaterial* clone = material->CloneForInstance();
    // The copy isn't made by the fixture's own helpers, so its ID is added to the fixture's list
    // by hand. The same goes for the texture it gets later.
    m_Objects.push_back(clone->GetInstanceID());
    Settle(clone);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    clone->SetProceduralColor("color", red);
    clone->RebuildTexturesImmediately();
    Settle(clone);
    ProceduralTexture* own = TextureOf(clone);
    m_Objects.push_back(own->GetInstanceID());
    // Until its first rebuild the copy shows the source's textures. The rebuild gives it new ones
    // and clears the sharing flag; otherwise its red would overwrite the green that the source
    // still displays.
    EXPECT_NE(own, TextureOf(material));
    EXPECT_EQ(clone->GetFlags() & kProceduralSharesTextures, 0u);
    const auto uploads = GeneratedUploads(own);
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(uploads.back()->bytes[0], 255);
    EXPECT_EQ(GeneratedUploads(TextureOf(material)).size(), 1u) << "the source's texture is left alone";
    EXPECT_TRUE(material->GetData().packageData->HasLinkedData("Fill"))
        << "the copy's link is kept in the package";
}

TEST_F(ProceduralTest, StopRebuildsDropsTheGenerationsQueuedBeforeIt)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate);
    Settle(material);
    const size_t before = GeneratedUploads(TextureOf(material)).size();
    material->RebuildTextures();
    // Called before any frame has run, so the request is still waiting in the queue when it is
    // dropped.
    GetSubstanceSystem()->StopRebuilds();
    Settle(material);
    EXPECT_EQ(GeneratedUploads(TextureOf(material)).size(), before);
    // A dropped generation still gives back its count, so nobody is left waiting for it.
    EXPECT_EQ(material->GetPendingBuildCount(), 0);
    // The stop applies to what was queued before it and isn't a lasting state: a later request is
    // served as usual.
    material->RebuildTexturesImmediately();
    EXPECT_EQ(GeneratedUploads(TextureOf(material)).size(), before + 1);
}

TEST_F(ProceduralTest, ReadableRawOutputKeepsItsPixelsForScripts)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate, kProceduralReadable);
    Settle(material);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(TextureOf(material)->GetPixels32(pixels));
    // 4 x 4 pixels of 4 bytes. Byte 1 is the green channel of the first pixel.
    ASSERT_EQ(pixels.size(), 64u);
    EXPECT_EQ(pixels[1], 255);
    ProceduralMaterial* closed = MakeMaterial(kSubstanceGenerate);
    Settle(closed);
    // Without the readable flag the call fails and logs a single line that names the material,
    // although the texture has been generated and uploaded.
    EXPECT_FALSE(TextureOf(closed)->GetPixels32(pixels));
    EXPECT_EQ(CountLines("The isReadable property of Substance FillMaterial should be set to true"), 1);
}

TEST_F(ProceduralTest, TextureReloadUnloadsAndRegeneratesProceduralTextures)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceGenerate);
    Settle(material);
    ProceduralTexture* texture = TextureOf(material);
    ASSERT_TRUE(texture->HasBeenGenerated());
    // Taken just before the reload, so that deletions made while the material was set up don't
    // count as the unload.
    const size_t deleted = m_Device.deleted.size();
    // Through the texture module's reload, as a device reset or a new texture limit does.
    Texture::ReloadAll(true, true, false);
    EXPECT_GT(m_Device.deleted.size(), deleted);
    EXPECT_EQ(m_Device.deleted.back(), texture->GetTextureID());
    EXPECT_EQ(material->GetPendingBuildCount(), 0) << "the reload waits for the regeneration";
    EXPECT_TRUE(texture->HasBeenGenerated());
    const auto uploads = GeneratedUploads(texture);
    // One upload from the load and one from the reload. The second has flags 2 although the size
    // is the same, because the device texture it would have updated in place was deleted.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads.back()->flags, 2u) << "uploaded anew after the unload";
}
