// Inputs at run time: normalisation, change tracking, the relink that "$outputsize" forces,
// animation, image inputs answered by the main thread, and the by-name accessors.

#include "Runtime/TexturesProcedural/Tests/ProceduralTestSupport.h"

#include <gtest/gtest.h>

using proctest::CountLines;
using proctest::ProceduralTest;

namespace
{
// The default flags leave out the ranged bit, and the default limits span all finite floats, so a
// case is clamped when it asks for it and otherwise shows rounding by itself.
SubstanceInput NumericInput(int internalType, uint32_t flags = kSubstanceInputMustPush,
                            float minimum = -FLT_MAX, float maximum = FLT_MAX)
{
    SubstanceInput input;
    input.name = "n";
    input.internalType = internalType;
    input.flags = flags;
    input.minimum = minimum;
    input.maximum = maximum;
    return input;
}

// "Fill" with a fixed-size input as well: "$outputsize" (UID 13, two integers, 2 and 2).
std::vector<uint8_t> SizedPackage()
{
    // The graph's output is number 21. Its own input "color" comes first, so the size added below
    // becomes input 1, which is the index the relink test gives its record.
    SubstanceKitGraph fill = SubstanceKitMakeFillGraph("Fill", 11, "color", 21, 2);
    SubstanceKitGraphInput size;
    size.uid = 13;
    size.type = 8;
    size.name = "$outputsize";
    // Sizes are exponents of two: 2 stands for 4 pixels, 3 for 8 and 4 for 16.
    size.defaults[0] = size.defaults[1] = 2;
    fill.inputs.push_back(size);
    return SubstanceKitWritePackage({fill});
}
} // namespace

TEST(ProceduralInputNormalizeTest, IntegersRoundRangesClampAndEnumerationsSnap)
{
    struct Case
    {
        const char* what;
        SubstanceInput input;
        float given, expected;
    };
    SubstanceInput enumeration = NumericInput(4);
    // Type 7 marks an enumeration. It takes its own path, in which the list of values decides
    // instead of the integer rounding.
    enumeration.type = 7;
    enumeration.enumValues = {{1, "one"}, {4, "four"}, {9, "nine"}};
    // Halves round upwards, so 2.5 gives 3 and -2.5 gives -2. For a ranged integer the limit loses
    // its fraction: -3 with a minimum of 0.5 ends at 0, not 1. An enumeration is matched by its
    // whole part: 4.9 finds 4 and is stored as given, while 5 matches nothing and becomes the
    // first value, 1, not the nearest, 4.
    const Case cases[] = {
        {"integer 2.5", NumericInput(4), 2.5f, 3.0f},
        {"integer -2.5", NumericInput(4), -2.5f, -2.0f},
        {"float untouched", NumericInput(0), 2.5f, 2.5f},
        {"ranged integer", NumericInput(8, kSubstanceInputRanged, 0.0f, 10.0f), 12.7f, 10.0f},
        {"ranged integer below", NumericInput(4, kSubstanceInputRanged, 0.5f, 10.0f), -3.0f, 0.0f},
        {"ranged float", NumericInput(1, kSubstanceInputRanged, 0.0f, 1.0f), 1.5f, 1.0f},
        {"ranged float below", NumericInput(0, kSubstanceInputRanged, 0.25f, 1.0f), -1.0f, 0.25f},
        {"enumeration miss", enumeration, 5.0f, 1.0f},
        {"enumeration 4.9", enumeration, 4.9f, 4.9f},
    };
    for (const Case& c : cases)
    {
        SubstanceInputValue value;
        value.scalar[0] = c.given;
        // A marker in the last component, with a fraction so that any rounding of it would show.
        value.scalar[3] = 7.5f;
        NormalizeInputValue(c.input, value);
        EXPECT_EQ(value.scalar[0], c.expected) << c.what;
        // Limited to integers of one component: they have no use for the fourth scalar, so
        // normalisation must leave it alone. Enumerations are left out because they don't go
        // through the rounding.
        if (IsIntegerInputType(c.input.internalType) && InputComponentCount(c.input.internalType) == 1 &&
            c.input.type != 7)
            EXPECT_EQ(value.scalar[3], 7.5f) << c.what << ": components the type lacks stay";
    }
}

TEST_F(ProceduralTest, SettingValuesTracksChangesAndNeverReadsPastTheFourScalars)
{
    ProceduralMaterial* material = MakeMaterial(kSubstanceCache, 0, nullptr, 1, false);
    SubstanceInput& color = material->GetData().inputs[0];
    // Starts from no flags at all, so that a changed bit found later was set by this test's own
    // calls.
    color.flags = 0;
    SubstanceInputValue same;
    std::memcpy(same.scalar, color.value.scalar, sizeof(same.scalar));
    // Setting the value already stored must set neither the input's flag nor the material's. The
    // material's flag matters most, since it makes the saved cache stale.
    material->SetInputValue(color, same);
    EXPECT_EQ(color.flags & kSubstanceInputChanged, 0u);
    EXPECT_EQ(material->GetFlags() & kProceduralInputsChanged, 0u);
    const float other[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    material->SetProceduralColor("color", other);
    EXPECT_NE(color.flags & kSubstanceInputChanged, 0u);
    EXPECT_NE(material->GetFlags() & kProceduralInputsChanged, 0u);

    SubstanceInput image;
    image.name = "img";
    image.type = 8;
    image.internalType = 5;
    image.flags = 0;
    // Growing the vector may move its elements, so the reference `color` must not be used from
    // here on; the new input is reached through back() instead.
    material->GetData().inputs.push_back(image);
    // The value passed equals the stored one, an empty texture in both. It is marked as changed
    // all the same, because equal references say nothing about whether the pixels are still the
    // same.
    material->SetInputValue(material->GetData().inputs.back(), SubstanceInputValue());
    EXPECT_NE(material->GetData().inputs.back().flags & kSubstanceInputChanged, 0u)
        << "a texture always changes";

    // This input isn't in the material's list; SetInputValue works on the record it is given. Type
    // 6 has no scalar components, so there is nothing to copy and the 3 stays.
    SubstanceInput odd = NumericInput(6);
    odd.value.scalar[0] = 3.0f;
    SubstanceInputValue changed;
    changed.scalar[0] = 8.0f;
    material->SetInputValue(odd, changed);
    EXPECT_EQ(odd.value.scalar[0], 3.0f) << "a type without components stores nothing";
}

TEST_F(ProceduralTest, ByNameAccessorsFindExactNamesOnly)
{
    // The material is never awakened, so the accessors are tested on the stored records alone,
    // with no link or generation involved.
    ProceduralMaterial* material = MakeMaterial(kSubstanceDoNothing, 0, nullptr, 1, false);
    SubstanceInput flag = NumericInput(0);
    flag.name = "Flag";
    SubstanceInput choice = NumericInput(4);
    choice.name = "Choice";
    choice.type = 7;
    // The values differ from their positions on purpose: 2 is the value of the first entry and
    // also the index of the third, so mixing up the two would show.
    choice.enumValues = {{2, "a"}, {5, "b"}, {7, "c"}};
    material->GetData().inputs.push_back(flag);
    material->GetData().inputs.push_back(choice);
    EXPECT_TRUE(material->HasProceduralProperty("Flag"));
    EXPECT_FALSE(material->HasProceduralProperty("flag"));
    // A boolean is kept in the first scalar of a float input, where true is 1, so the float
    // accessor sees the same value.
    material->SetProceduralBoolean("Flag", true);
    EXPECT_EQ(material->GetProceduralFloat("Flag"), 1.0f);
    EXPECT_TRUE(material->GetProceduralBoolean("Flag"));
    material->SetProceduralEnum("Choice", 2);
    EXPECT_EQ(material->GetProceduralEnum("Choice"), 2);
    // With three entries the valid indices are 0 to 2, so 3 is one past the end and -1 lies before
    // the start. Neither may disturb the earlier choice.
    material->SetProceduralEnum("Choice", 3);
    material->SetProceduralEnum("Choice", -1);
    EXPECT_EQ(material->GetProceduralEnum("Choice"), 2) << "indices out of range do nothing";
    EXPECT_EQ(material->GetProceduralEnum("Missing"), -1);
    // Left uninitialised, so the accessor has to write the zero itself when the name is unknown; a
    // caller may rely on the array being filled.
    float vector[4];
    material->GetProceduralVector("Missing", vector);
    EXPECT_EQ(vector[0], 0.0f);
    // The name exists but belongs to a float, so the texture accessors must check the type as well
    // as the name.
    EXPECT_EQ(material->GetProceduralTexture("Flag"), nullptr);
    material->SetProceduralTexture("Flag", nullptr); // a float input: nothing happens
    EXPECT_EQ(material->GetProceduralFloat("Flag"), 1.0f);
}

TEST_F(ProceduralTest, OutputSizeFixedInTheLinkRelinksEvenWhenUnchanged)
{
    ProceduralMaterial* material =
        MakeMaterial(kSubstanceGenerate, kProceduralFixedOutputSize, MakeArchive(SizedPackage()), 1, false);
    SubstanceInput size = NumericInput(8);
    size.name = "$outputsize";
    // The identifier ties this record to the graph's input 13. The index is its place among the
    // graph's inputs, after "color".
    size.internalIdentifier = 13;
    size.internalIndex = 1;
    // Differs from the 2 that the package holds as its default, so a width of 8 and not 4 proves
    // that the material's value was the one fixed at link time.
    size.value.scalar[0] = size.value.scalar[1] = 3;
    size.alteredTexturesUID.insert(21);
    material->GetData().inputs.push_back(size);
    material->AwakeFromLoad(kDidLoadFromDisk);
    Settle(material);
    ASSERT_NE(material->GetData().handle, nullptr);
    EXPECT_EQ(GeneratedUploads(TextureOf(material)).back()->width, 8) << "the size fixed at link time";

    // The old link is held here until the new one is made, so that the new one cannot take
    // the old one's freed memory and look like the same link.
    SubstanceHandle* before = material->GetData().handle;
    before->Retain();
    // Equal to the stored value, which for another input would count as no change. Here the size
    // is part of the link, so the call must still drop the link and clear the fixed flag before
    // the size can vary.
    const float same[4] = {3, 3, 0, 0};
    material->SetProceduralVector("$outputsize", same);
    EXPECT_EQ(material->GetFlags() & kProceduralFixedOutputSize, 0u);
    EXPECT_EQ(material->GetData().handle, nullptr) << "released for the relink";
    Settle(material);
    EXPECT_NE(material->GetData().handle, nullptr);
    EXPECT_NE(material->GetData().handle, before);
    // Gives back the reference taken above, once the two addresses have been compared.
    before->Release();
    // After the relink a new size travels with the other inputs: 4 gives 16 pixels.
    const float larger[4] = {4, 4, 0, 0};
    material->SetProceduralVector("$outputsize", larger);
    material->RebuildTexturesImmediately();
    EXPECT_EQ(GeneratedUploads(TextureOf(material)).back()->width, 16) << "now an ordinary input";
    EXPECT_EQ(CountLines("rror"), 0);
}

TEST_F(ProceduralTest, AnimatedMaterialFollowsTimeAtItsUpdateRate)
{
    SubstanceKitGraph graph = SubstanceKitMakeFillGraph("Fill", 11, "color", 21, 2);
    SubstanceKitGraphInput timeInput;
    // The same number is given to the material's record below; that is how the two are matched.
    timeInput.uid = 14;
    timeInput.type = 0;
    timeInput.name = "$time";
    graph.inputs.push_back(timeInput);
    ProceduralMaterial* material = MakeMaterial(kSubstanceDoNothing, kProceduralAnimated,
                                                MakeArchive(SubstanceKitWritePackage({graph})), 1, false);
    SubstanceInput time = NumericInput(0);
    time.name = "$time";
    time.internalIdentifier = 14;
    material->GetData().inputs.push_back(time);
    material->AwakeFromLoad(kDidLoadFromDisk);
    // Loading an animated material registers it with the system, although its behaviour asks for
    // no generation at load.
    EXPECT_EQ(GetSubstanceSystem()->GetAnimated(), std::vector<int32_t>{material->GetInstanceID()});
    EXPECT_TRUE(material->IsLoadTimeGenerated());
    EXPECT_EQ(material->GetPendingBuildCount(), 0) << "behaviour 0 still waits for a request";
    // The time is in seconds and the rate in milliseconds. 0.01 is 10 ms after the start and too
    // early; 0.05 is 50 ms after it and is taken; 0.06 is 10 ms after that and is skipped. 0.02
    // lies before the last update, so the interval doesn't apply and it is taken at once.
    material->UpdateAnimation(0.01f);
    EXPECT_EQ(material->GetProceduralFloat("$time"), 0.0f) << "within 42 ms of the last update";
    material->UpdateAnimation(0.05f);
    EXPECT_EQ(material->GetProceduralFloat("$time"), 0.05f);
    material->UpdateAnimation(0.06f);
    EXPECT_EQ(material->GetProceduralFloat("$time"), 0.05f);
    material->UpdateAnimation(0.02f);
    EXPECT_EQ(material->GetProceduralFloat("$time"), 0.02f) << "time went back";
    // A rate of 0 stops the animation: even a step of nearly five seconds leaves the time as it
    // was.
    material->SetAnimationUpdateRate(0);
    material->UpdateAnimation(5.0f);
    EXPECT_EQ(material->GetProceduralFloat("$time"), 0.02f);
    // Both rebuilds were asked before any frame: one link and one generation serve them.
    EXPECT_EQ(material->GetPendingBuildCount(), 1);
    Settle(material);
    EXPECT_EQ(material->GetPendingBuildCount(), 0);
    EXPECT_EQ(GeneratedUploads(TextureOf(material)).size(), 1u);
    EXPECT_EQ(CountLines("rror"), 0);
}

// Builds its material by hand, because it needs the package's other graph, with a picture in place
// of a colour. A null source is allowed and leaves the input empty.
class ProceduralImageTest : public ProceduralTest
{
protected:
    // A material of graph "Image" whose input shows `source`.
    ProceduralMaterial* MakeImageMaterial(Texture2D* source)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName("ImageMaterial");
        // The prototype name selects the graph within the package.
        material->SetPrototypeName("Image");
        material->GetSubstancePackage() = PPtr<SubstanceArchive>(MakeArchive(proctest::FillPackage()));
        ProceduralTexture* texture = MakeTexture(22, 1, "Image_out");
        texture->SetSubstanceMaterialPPtr(material->GetInstanceID());
        texture->AwakeFromLoad(kDidLoadFromDisk);
        // The texture has to be in the list before the material awakes, since a material without
        // textures is marked as broken at that point.
        material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
        SubstanceInput picture;
        picture.name = "picture";
        picture.type = 8;
        picture.internalType = 5;
        // Must be the number of the graph's image input, just as 22 below must be the number of
        // the texture made above; the material's records and the package are joined by these
        // numbers.
        picture.internalIdentifier = 12;
        picture.value.texture = PPtr<Texture2D>(source);
        picture.alteredTexturesUID.insert(22);
        material->GetData().inputs.push_back(picture);
        material->SetLoadingBehavior(kSubstanceGenerate);
        material->AwakeFromLoad(kDidLoadFromDisk);
        return material;
    }
};

TEST_F(ProceduralImageTest, ReadableImageInputReachesTheOutput)
{
    Texture2D* source = Make<Texture2D>();
    ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, 0));
    const ColorRGBA32 blue[4] = {ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255),
                                 ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255)};
    source->SetPixels32(0, blue, 4);
    ProceduralMaterial* material = MakeImageMaterial(source);
    // The worker asks for the pixels while it generates, and the main thread answers during these
    // frames, so both sides have to keep running until the output is uploaded.
    Settle(material);
    const auto uploads = GeneratedUploads(TextureOf(material));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]->bytes[0], 0);
    EXPECT_EQ(uploads[0]->bytes[2], 255);
    // One material uses this engine handle, so one user is registered for it.
    EXPECT_EQ(GetSubstanceSystem()->GetHandleUserCount(material->GetData().handle->engineHandle), 1u);
    EXPECT_EQ(CountLines("rror"), 0);
}

TEST_F(ProceduralImageTest, UnreadableImageInputGetsOpaqueRedAndOneErrorNamingTheMaterial)
{
    Texture2D* source = Make<Texture2D>(); // no pixels in memory
    ProceduralMaterial* material = MakeImageMaterial(source);
    Settle(material);
    const auto uploads = GeneratedUploads(TextureOf(material));
    ASSERT_EQ(uploads.size(), 1u);
    // Sixteen bytes, thus 2 x 2 pixels of opaque red. The worker needs an answer even if there are
    // no pixels to give, so the generation completes with this substitute and doesn't stop.
    EXPECT_EQ(uploads[0]->bytes,
              std::vector<uint8_t>({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(CountLines("ProceduralMaterial(ImageMaterial): Unexpected error (Texture input is not in RAM)"),
              1);
    // Together with the count above, this shows that the line naming the material is the sole
    // error.
    EXPECT_EQ(CountLines("rror"), 1);
}

TEST_F(ProceduralImageTest, UnsupportedRequestFormatIsRefusedNamingTheInput)
{
    ProceduralMaterial* material = MakeImageMaterial(nullptr);
    Settle(material);
    // Drops whatever the setup logged for its empty picture, so that the count below sees this
    // request alone.
    logcapture::Lines().clear();
    ProceduralMaterialData record(material->GetData());
    // ApplyTextureInput finds its input through the current record, which stands in here for a
    // running generation. The record is a local, so the pointer must be reset before the test
    // returns.
    GetSubstanceSystem()->SetCurrentRecord(&record);
    SubstanceKitImageRequest request{};
    request.width = request.height = 2;
    request.format = 4;
    ApplyTextureInput(record.inputs[0].internalIndex, request);
    GetSubstanceSystem()->SetCurrentRecord(nullptr);
    EXPECT_EQ(CountLines("Failed to push Substance texture input : unsupported format 4 for input picture"),
              1);
}

TEST_F(ProceduralImageTest, WideAndGreyConversionsScaleTheChannels)
{
    SubstanceTextureInput input;
    input.imageHolder = new (kMemSubstance, false, 16, __FILE__, __LINE__) Image(1, 1, kTexFormatRGB24);
    uint8_t* p = input.imageHolder->GetImageData();
    p[0] = p[1] = p[2] = 255;
    // Eight bytes hold one pixel of four 16-bit channels, the largest result written here.
    input.ownedBuffer = static_cast<uint8_t*>(SubstanceAllocate(8, 16));
    // Widening differs by format. Format 2 shifts the byte up, 255 x 256 = 0xFF00, while format 6
    // repeats it in both halves, 255 x 257 = 0xFFFF, and so reaches full scale.
    ConvertTextureInputPixels(input, true, true, 2);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(input.ownedBuffer)[0], 0xFF00);
    ConvertTextureInputPixels(input, false, true, 6);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(input.ownedBuffer)[0], 0xFFFF);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(input.ownedBuffer)[2], 0xFFFF);
    // The 8-bit grey case converts the image itself and not the buffer, so the pixels are fetched
    // again below: `p` may point to the storage from before the conversion.
    ConvertTextureInputPixels(input, true, false, 1);
    EXPECT_EQ(input.imageHolder->GetFormat(), kTexFormatAlpha8);
    EXPECT_EQ(input.imageHolder->GetImageData()[0], 255);
}

TEST_F(ProceduralImageTest, ShutdownAnswersAWorkerWaitingForImagePixels)
{
    Texture2D* source = Make<Texture2D>();
    SubstanceSystem* system = GetSubstanceSystem();
    // The frame step hands work to the idle worker; it is not run while the worker is busy,
    // since it would answer the worker's image request itself. A request that appears while
    // the frame step runs is answered at once and the generation ends without waiting: a new
    // material is generated then, until one worker is seen waiting.
    for (int attempt = 0; attempt < 8 && !system->HasPendingImageRequest(); ++attempt)
    {
        MakeImageMaterial(source);
        // Each of the at most eight attempts gets four seconds, so the search ends after about 32
        // seconds even if no worker is ever seen waiting.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!system->HasPendingImageRequest() && std::chrono::steady_clock::now() < deadline)
        {
            if (!system->IsWorkerBusy())
                system->Update(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(system->HasPendingImageRequest());
    // The clock covers the shutdown alone. A worker blocked on its image request can't end by
    // itself, so the shutdown has to answer it first; otherwise waiting for the worker would never
    // finish.
    const auto start = std::chrono::steady_clock::now();
    DestroySubstanceSystem();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(GetSubstanceSystem(), nullptr);
}
