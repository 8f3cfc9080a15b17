// Material keywords (text and set kept in step), tag overrides, the render queue, the content
// CRC, and materials made from code: copies, private instances per owner and the defaults.

#include "Runtime/Shaders/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

namespace
{
using materialtest::MaterialHolder;
using materialtest::MaterialTestName;
using materialtest::MaterialTestShaderHolder;

// The tests rely on these values: "Geometry+5" is queue 2005, "Opaque" is what the RenderType tag
// falls back to, and 0.5 is the _Gloss a new material starts with.
const char* const kMaterialTagShader = R"(
Shader "Test/MaterialTags" {
  Properties {
    _Color ("Color", Color) = (1, 1, 1, 1)
    _Gloss ("Gloss", Float) = 0.5
  }
  SubShader {
    Tags { "Queue" = "Geometry+5" "RenderType" = "Opaque" }
    Pass {
      Program "vp" { SubProgram "gles " { "vertex" } }
      Program "fp" { SubProgram "gles " { "fragment" } }
    }
  }
}
)";

// Destroys materials made from code at the end of a test.
struct MaterialMadeList
{
    std::vector<Zelva::Material*> made;
    // Hands its argument back, so a creating call can be wrapped in place. Each material may be
    // kept only once, since every entry is destroyed.
    Zelva::Material* Keep(Zelva::Material* material)
    {
        made.push_back(material);
        return material;
    }
    ~MaterialMadeList()
    {
        for (Zelva::Material* material : made)
        {
            // Cleanup is called through the object, so it has to come before the object is
            // destroyed.
            material->MainThreadCleanup();
            Object::DestroySingleObject(material);
        }
    }
};
} // namespace

TEST(MaterialKeywordsTest, TextIsSortedAndSingleSpacedAndEqualSetsChangeNothing)
{
    materialtest::MaterialTestNames names;
    MaterialHolder material;
    const int a = FindOrCreateShaderKeyword("MATKW_A");
    const int b = FindOrCreateShaderKeyword("MATKW_B");
    // Reverse order and a double blank, so the text read back shows both the sorting and the
    // single spacing.
    material->SetShaderKeywords(std::string("MATKW_B  MATKW_A"));
    EXPECT_EQ(material->GetShaderKeywords(), "MATKW_A MATKW_B");
    EXPECT_TRUE(material->GetShaderKeywordSet().IsEnabled(a));
    EXPECT_TRUE(material->GetShaderKeywordSet().IsEnabled(b));
    EXPECT_TRUE(material->AreHashesDirty());

    // The same keywords in another spelling: nothing changes, not even the dirty flag.
    material->GetStateKeyHash();
    // Asking for the hash has cleared the dirty flag. Without this the check further down could
    // not tell an unchanged material from one that was dirty all along.
    ASSERT_FALSE(material->AreHashesDirty());
    material->SetShaderKeywords(std::string(" MATKW_A MATKW_B "));
    material->EnableKeyword("MATKW_A");
    // Turning off a keyword that isn't on counts as no change.
    material->DisableKeyword("MATKW_NEVER_ON");
    EXPECT_FALSE(material->AreHashesDirty());
    EXPECT_EQ(material->GetShaderKeywords(), "MATKW_A MATKW_B");

    // A real change: the keyword leaves the text, and the hashes are dirty again.
    material->DisableKeyword("MATKW_A");
    EXPECT_EQ(material->GetShaderKeywords(), "MATKW_B");
    EXPECT_TRUE(material->AreHashesDirty());
    // The list replaces the whole set, so MATKW_B is gone, and the names come back sorted, not in
    // the order given.
    material->SetShaderKeywordNames({"MATKW_C", "MATKW_A"});
    std::vector<std::string> got;
    material->GetShaderKeywordNames(got);
    EXPECT_EQ(got, (std::vector<std::string>{"MATKW_A", "MATKW_C"}));

    // Only blanks separate: a tab stays inside one name. A query registers a new name.
    material->SetShaderKeywords(std::string("MATKW_T1\tMATKW_T2"));
    EXPECT_EQ(material->GetShaderKeywords(), "MATKW_T1\tMATKW_T2");
    // The half before the tab was never a keyword of its own, so it reads as off.
    EXPECT_FALSE(material->IsKeywordEnabled("MATKW_T1"));
    EXPECT_FALSE(material->IsKeywordEnabled("MATKW_QUERIED_ONLY"));
    std::vector<std::string> registered;
    ShaderKeywordSet queried;
    queried.Enable(FindOrCreateShaderKeyword("MATKW_QUERIED_ONLY"));
    ShaderKeywordSetToNames(queried, registered);
    EXPECT_EQ(registered, std::vector<std::string>{"MATKW_QUERIED_ONLY"});
    // Empty text switches every keyword off.
    material->SetShaderKeywords(std::string());
    EXPECT_EQ(material->GetShaderKeywords(), "");
}

TEST(MaterialKeywordsTest, TagOverridesFallBackToTheShaderAndQueueToTheShaders)
{
    materialtest::MaterialTestNames names;
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    MaterialTestShaderHolder shader(kMaterialTagShader, kGfxRendererNull);
    MaterialHolder material;
    material->SetShader(shader.object);
    // With no override set yet, the value comes from the shader's SubShader tags.
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "Opaque");
    material->SetOverrideTag("RenderType", "Transparent");
    EXPECT_EQ(material->GetTag("RenderType", true, "none"), "Transparent");
    // An empty value takes the override away instead of storing empty text, so the next lookup
    // reaches the shader's "Opaque" again.
    material->SetOverrideTag("RenderType", "");
    EXPECT_EQ(material->GetOverrideTag(GetShaderTagID("RenderType")), -1) << "an empty value removes it";
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "Opaque");
    // Neither the material nor the shader has this tag, so the caller's default text comes back.
    EXPECT_EQ(material->GetTag("MaterialNoSuchTag", false, "fallback text"), "fallback text");

    // A custom queue of -1 means none is set, and the shader's tag decides: 2000 for Geometry plus
    // 5 gives 2005.
    material->SetCustomRenderQueue(-1);
    EXPECT_EQ(material->GetActualRenderQueue(), 2005);
    // Zero is a queue like any other and overrides the shader. Only a negative value was seen
    // above to defer to it.
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(material->GetActualRenderQueue(), 0);
}

TEST(MaterialKeywordsTest, EqualContentGivesEqualCRCWhateverNameTagsOrQueue)
{
    materialtest::MaterialTestNames names;
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    MaterialTestShaderHolder shader(kMaterialTagShader, kGfxRendererNull);
    MaterialHolder first;
    MaterialHolder second;
    // Both materials get the same shader, keyword and colour first, so each later difference in
    // the CRC has a single cause.
    for (Zelva::Material* material : {first.object, second.object})
    {
        material->SetShader(shader.object);
        material->SetShaderKeywords(std::string("MATKW_CRC"));
        material->SetColor(MaterialTestName("_Color"), ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f));
    }
    // Name, tag override and queue now differ between the two, and the CRC must take no notice of
    // them.
    first->SetName("One");
    second->SetName("Two");
    second->SetOverrideTag("RenderType", "Transparent");
    second->SetCustomRenderQueue(3100);
    EXPECT_EQ(first->ComputeCRC(), second->ComputeCRC());

    second->SetFloat(MaterialTestName("_Gloss"), 0.75f);
    EXPECT_NE(first->ComputeCRC(), second->ComputeCRC()) << "a saved value differs";
    // 0.5 is the shader's default, and the first material never set _Gloss here. The CRCs agree
    // again, so it is the value that counts and not whether it was set by hand.
    second->SetFloat(MaterialTestName("_Gloss"), 0.5f);
    EXPECT_EQ(first->ComputeCRC(), second->ComputeCRC());
    // The values match again at this point, so the keywords alone account for the difference.
    second->SetShaderKeywords(std::string());
    EXPECT_NE(first->ComputeCRC(), second->ComputeCRC()) << "keywords differ";
}

TEST(MaterialInstancesTest, OneCopyPerOwnerAndACopyOfACopyIsNamedTwice)
{
    materialtest::MaterialTestNames names;
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    MaterialTestShaderHolder shader(kMaterialTagShader, kGfxRendererNull);
    // Declared after the device and the shader, so it is destroyed before them and the copies go
    // away while both still exist.
    MaterialMadeList made;
    MaterialHolder shared;
    shared->SetName("X");
    shared->SetShader(shader.object);
    shared->SetColor(MaterialTestName("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    shared->SetShaderKeywords(std::string("MATKW_INST"));
    // The owners are materials only for convenience: they supply an object with an instance ID of
    // its own.
    MaterialHolder ownerA;
    MaterialHolder ownerB;

    EXPECT_EQ(Zelva::Material::GetInstantiatedMaterial(shared.object, nullptr, true), shared.object)
        << "without an owner a shared material is its own";
    // The shared material does not belong to ownerA, so this first request makes a copy.
    Zelva::Material* copy =
        made.Keep(Zelva::Material::GetInstantiatedMaterial(shared.object, ownerA.object, true));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, shared.object);
    // The copy is passed in this time, and it already belongs to ownerA, so it comes straight
    // back. It isn't kept again, as that would destroy it twice.
    EXPECT_EQ(Zelva::Material::GetInstantiatedMaterial(copy, ownerA.object, true), copy)
        << "asked again: the same";
    EXPECT_STREQ(copy->GetName(), "X (Instance)");
    EXPECT_EQ(copy->GetOwner().GetInstanceID(), ownerA->GetInstanceID());
    EXPECT_EQ(copy->GetShaderPPtr(), shared->GetShaderPPtr());
    EXPECT_EQ(copy->GetColor(MaterialTestName("_Color")).g, 0.5f) << "the runtime sheet is copied";
    EXPECT_EQ(copy->GetShaderKeywords(), "MATKW_INST");
    EXPECT_NE(copy->GetPropertiesIfBuilt(), shared->GetPropertiesIfBuilt()) << "a sheet of its own";

    // The copy belongs to ownerA, so ownerB gets a new one. The suffix is added to the name of the
    // material copied, which already ends in "(Instance)".
    Zelva::Material* copyOfCopy =
        made.Keep(Zelva::Material::GetInstantiatedMaterial(copy, ownerB.object, true));
    EXPECT_STREQ(copyOfCopy->GetName(), "X (Instance) (Instance)");
}

TEST(MaterialInstancesTest, CreatedCopiesTakeSettingsAndCopiedPropertiesKeepTheShader)
{
    materialtest::MaterialTestNames names;
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    MaterialTestShaderHolder shader(kMaterialTagShader, kGfxRendererNull);
    // Made from the same text but a separate object, so comparing instance IDs shows whether
    // copying properties also replaced the shader.
    MaterialTestShaderHolder otherShader(kMaterialTagShader, kGfxRendererNull);
    MaterialMadeList made;
    MaterialHolder source;
    source->SetName("Source");
    source->SetShader(shader.object);
    source->SetFloat(MaterialTestName("_Gloss"), 0.25f);
    source->SetShaderKeywords(std::string("MATKW_COPY"));
    source->SetCustomRenderQueue(2450);
    source->SetOverrideTag("RenderType", "Cutout");
    source->SetGlobalIlluminationFlags(2);

    // The second argument becomes the hide flags of the new material. Unlike an instance made for
    // an owner, it takes the source's name without a suffix.
    Zelva::Material* created = made.Keep(Zelva::Material::CreateMaterial(*source, 4));
    EXPECT_STREQ(created->GetName(), "Source");
    EXPECT_EQ(created->GetHideFlags(), 4);
    EXPECT_EQ(created->GetFloat(MaterialTestName("_Gloss")), 0.25f);
    EXPECT_EQ(created->GetShaderKeywords(), "MATKW_COPY");
    EXPECT_EQ(created->GetCustomRenderQueue(), 2450);
    EXPECT_EQ(created->GetTag("RenderType", false, ""), "Cutout");
    EXPECT_EQ(created->GetGlobalIlluminationFlags(), 2u);
    EXPECT_EQ(created->ComputeCRC(), source->ComputeCRC());

    MaterialHolder target;
    target->SetShader(otherShader.object);
    // Brings over the source's 0.25 in place of the default 0.5, and leaves both the properties
    // and the hashes marked dirty.
    target->CopyPropertiesFromMaterial(*source);
    EXPECT_EQ(target->GetShaderPPtr().GetInstanceID(), otherShader->GetInstanceID()) << "keeps its shader";
    EXPECT_EQ(target->GetFloat(MaterialTestName("_Gloss")), 0.25f);
    EXPECT_TRUE(target->ArePropertiesDirty());
    EXPECT_TRUE(target->AreHashesDirty());

    Zelva::Material* fromShader = made.Keep(Zelva::Material::CreateMaterial(shader.object, 0));
    EXPECT_EQ(fromShader->GetFloat(MaterialTestName("_Gloss")), 0.5f) << "the shader's default";
    // The shader's queue of 2005 is not copied into the material, whose custom queue stays unset.
    EXPECT_EQ(fromShader->GetCustomRenderQueue(), -1);

    // Without a factory for the class no material can be made: both forms give none.
    Object::RTTI* record = Object::ClassIDToRTTI(Zelva::Material::GetClassIDStatic());
    ASSERT_NE(record, nullptr);
    // The class record is shared by the whole process, so the factory is saved here and put back
    // below.
    const auto factory = record->factory;
    record->factory = nullptr;
    // These checks must not end the test early, or the factory would stay null for every later
    // test. That rules out ASSERT before it is restored.
    EXPECT_EQ(Zelva::Material::CreateMaterial(shader.object, 0), nullptr);
    EXPECT_EQ(Zelva::Material::CreateMaterial(*source, 0), nullptr);
    record->factory = factory;

    // One shared object, the same on each call. It isn't put on the list of made materials,
    // because the test must not destroy it.
    Zelva::Material* defaults = Zelva::Material::GetDefault();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(Zelva::Material::GetDefault(), defaults);
    EXPECT_EQ(defaults->GetHideFlags(), 61);
    EXPECT_TRUE(defaults->GetShaderPPtr().IsNull());
}
