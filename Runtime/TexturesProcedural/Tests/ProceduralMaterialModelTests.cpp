// What a procedural material stores: defaults, the serialized layout in every direction, the
// old one-size layout, the input flags after reading, and the per-renderer copy.

#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/TexturesProcedural/Tests/ProceduralTestSupport.h"

#include <gtest/gtest.h>

using proctest::CountLines;
using proctest::ProceduralTest;

namespace
{
// An old file: object version 2, one size for both sides, the old generate-at-load bit.
struct StoredOldProceduralMaterial
{
    std::string name = "Old";
    int maximumSize = 10;
    // Both bits must disappear on reading: the first is turned into the loading behaviour and the
    // second describes a state at run time.
    uint32_t flags = kProceduralGenerateAtLoadOld | kProceduralInputsChanged;
    // Left empty so that the reader has to fall back to the material's name.
    std::string prototype;
    const char* GetClassName() const { return "ProceduralMaterial"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version is announced before the fields, so that a reader knows which layout follows.
        transfer.SetVersion(2);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(maximumSize, "m_MaximumSize");
        transfer.Transfer(flags, "m_Flags");
        transfer.Transfer(prototype, "m_PrototypeName");
    }
};
} // namespace

TEST_F(ProceduralTest, NewRecordsHaveTheirDefaults)
{
    SubstanceInput input;
    EXPECT_EQ(input.type, 1);
    // 8 is the must-push bit: a new input has to be sent to the engine once, even if nobody
    // changes it.
    EXPECT_EQ(input.flags, 8u);
    // The limits are the largest finite floats, so a new input isn't restricted by them.
    EXPECT_EQ(input.minimum, -3.40282347e38f);
    EXPECT_EQ(input.maximum, 3.40282347e38f);
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    EXPECT_EQ(material->GetClassID(), 185);
    EXPECT_EQ(material->GetWidth(), 9);
    EXPECT_EQ(material->GetHeight(), 9);
    EXPECT_TRUE(material->GetGenerateMipmaps());
    EXPECT_EQ(material->GetAnimationUpdateRate(), 42);
    EXPECT_EQ(material->GetLoadingBehavior(), 1);
    EXPECT_TRUE(material->IsLoadTimeGenerated());
    // Behaviour 5 isn't generated at load. It stays in place for the next check, so the animated
    // flag alone is what turns the answer to true.
    material->SetLoadingBehavior(5);
    EXPECT_FALSE(material->IsLoadTimeGenerated());
    material->SetFlags(kProceduralAnimated);
    EXPECT_TRUE(material->IsLoadTimeGenerated()) << "an animated material counts as generated at load";
    TextureOutputDescription description;
    EXPECT_TRUE(description.alphaSourceIsGrayscale);
    EXPECT_EQ(InputComponentCount(10), 4);
    // -1 marks the types that have no scalar components, such as the image type 5.
    EXPECT_EQ(InputComponentCount(5), -1);
    EXPECT_EQ(InputComponentCount(7), -1);
}

TEST_F(ProceduralTest, OldLayoutReadsOneSizeIntoBothSidesAndTheGenerateBitIntoTheBehaviour)
{
    materialtest::MaterialTestNames names;
    StoredOldProceduralMaterial stored;
    TypeTree tree;
    {
        // The tree is built from the same struct that writes the bytes, so it describes the old
        // layout exactly and the reader can match the fields by name.
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        TransferObjectRootTypeTree(proxy, stored);
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(stored, bytes));
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    // Set to something other than the expected 1, and other than what the file could supply
    // directly, so the result below can only have come from the old flag bit.
    material->SetLoadingBehavior(4);
    streamtest::ReadSafeBinary(*material, tree.Root(), bytes);
    EXPECT_EQ(material->GetWidth(), 10);
    EXPECT_EQ(material->GetHeight(), 10);
    EXPECT_TRUE(material->GetGenerateMipmaps()) << "absent: stays true";
    EXPECT_EQ(material->GetLoadingBehavior(), 1) << "absent behaviour: taken from bit 0x1";
    EXPECT_EQ(material->GetFlags(), 0u) << "bits 0x1 and 0x20000 are gone";
    EXPECT_EQ(material->GetPrototypeName(), "Old") << "an empty prototype name reads as the material's name";
}

TEST_F(ProceduralTest, StreamsKeepFieldsAndNormaliseInputAndMaterialFlagsInEveryDirection)
{
    ProceduralMaterial* source = Make<ProceduralMaterial>();
    source->SetName("Source");
    source->SetPrototypeName("Graph");
    source->SetFlags(kProceduralInputsChanged | kProceduralReadable);
    // This and the other values differ from the defaults (behaviour 1, rate 42, hash bytes of
    // zero), so a field lost on the way would show in the copy.
    source->SetLoadingBehavior(4);
    SubstanceInput input = proctest::ColorInput(0.25f, 0.5f, 0.75f, 1.0f);
    // Holds the cached bit and lacks must-push, the reverse of what a freshly read input needs:
    // the engine hasn't seen it yet, so it has to be pushed, and nothing is cached for it. The
    // ranged bit describes the input itself and survives.
    input.flags = kSubstanceInputCached | kSubstanceInputRanged;
    input.enumValues.push_back({3, "three"});
    input.alteredTexturesUID = {5, 9};
    source->GetData().inputs.push_back(input);
    source->GetData().hash.bytes[3] = 42;
    source->SetAnimationUpdateRate(7);

    const std::vector<uint8_t> bytes = proctest::WriteObject(*source);
    EXPECT_EQ(source->GetFlags() & kProceduralInputsChanged, 0u) << "cleared by writing too";
    ProceduralMaterial* copy = Make<ProceduralMaterial>();
    proctest::ReadObject(*copy, bytes);
    EXPECT_EQ(copy->GetPrototypeName(), "Graph");
    EXPECT_EQ(copy->GetFlags(), uint32_t(kProceduralReadable));
    EXPECT_EQ(copy->GetLoadingBehavior(), 4);
    EXPECT_EQ(copy->GetAnimationUpdateRate(), 7);
    EXPECT_EQ(copy->GetData().hash.bytes[3], 42);
    ASSERT_EQ(copy->GetData().inputs.size(), 1u);
    const SubstanceInput& read = copy->GetData().inputs[0];
    EXPECT_EQ(read.flags, uint32_t(kSubstanceInputMustPush | kSubstanceInputRanged))
        << "0x8 gained, 0x4 lost";
    EXPECT_EQ(read.value.scalar[2], 0.75f);
    EXPECT_EQ(read.alteredTexturesUID, (std::set<uint32_t>{5, 9}));
    ASSERT_EQ(read.enumValues.size(), 1u);
    EXPECT_EQ(read.enumValues[0].text, "three");

    ProceduralMaterial* unnamed = Make<ProceduralMaterial>();
    unnamed->SetName("Named");
    // The target has a name of its own, "Named", to show that the fallback uses the name just read
    // and not the one held before. The name therefore has to be read before the prototype is
    // filled in.
    source->SetPrototypeName("");
    proctest::ReadObject(*unnamed, proctest::WriteObject(*source));
    EXPECT_EQ(unnamed->GetPrototypeName(), "Source") << "empty: the stored material's name";
}

TEST_F(ProceduralTest, PerRendererCopySharesTexturesAndMarksOwnTexturesNeeded)
{
    ProceduralMaterial* material =
        MakeMaterial(kSubstanceDoNothing, kProceduralFixedOutputSize | kProceduralReadable);
    ProceduralMaterial* clone = material->CloneForInstance();
    ASSERT_NE(clone, nullptr);
    m_Objects.push_back(clone->GetInstanceID());
    // Compared with the whole mask, since a test for non-zero would pass with just one of the two
    // bits set.
    EXPECT_EQ(clone->GetFlags() & 0x88u, 0x88u);
    // The copy isn't bound to a size fixed in the source's link, while flags such as readable
    // carry over.
    EXPECT_EQ(clone->GetFlags() & kProceduralFixedOutputSize, 0u);
    EXPECT_NE(clone->GetFlags() & kProceduralReadable, 0u);
    EXPECT_EQ(clone->GetTextures(), material->GetTextures());
    EXPECT_EQ(clone->GetData().packageData, material->GetData().packageData);
    // Checked before the second copy is made below, which could add a reference of its own.
    EXPECT_EQ(clone->GetData().packageData->GetReferenceCount(), 3) << "archive, material and copy";

    // Through the material's own per-renderer path.
    Zelva::Material* instance = Zelva::Material::GetInstantiatedMaterial(material, clone, true);
    ASSERT_NE(instance, nullptr);
    m_Objects.push_back(instance->GetInstanceID());
    // The base material's path must give back the derived class, or the copy would lose its inputs
    // and textures.
    EXPECT_EQ(instance->GetClassID(), 185);
    EXPECT_STREQ(instance->GetName(), "FillMaterial (Instance)");
}
