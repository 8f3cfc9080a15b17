// The shader asset: parsing its source, the error fallback, shadow-caster passes, levels of
// detail and the pending removals; the shader map by name with its rename table; variant
// collections; the time constants; and streams of each that are cut short or lie.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Serialization/Tests/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// One vertex and one fragment program the null device takes, for every test pass.
#define SHADER_ASSET_TEST_PROGRAMS                                                                           \
    "Program \"vp\" { SubProgram \"null \" { \"v\" } } Program \"fp\" { SubProgram \"null \" { \"f\" } } "

namespace
{
// Prepares the class registry and the shader system for a test. The registration part runs once
// per process, guarded by the static flag, and StaticInitialize has to come before the class
// hooks. InitializeShaderSystem is called on every use, also after the classes are registered.
void EnsureShaderAssetClasses()
{
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        Object::StaticInitialize();
        // The classes' own registration hooks, then the derivation table.
        Object::InitializeAllClasses();
    }
    InitializeShaderSystem();
}

struct ShaderAssetDeleter
{
    // Engine objects aren't released with a plain delete. MainThreadCleanup comes first, while the
    // object is still complete, and DestroySingleObject then destroys it. The null test covers
    // direct calls, since unique_ptr itself skips its deleter for a null pointer.
    void operator()(Object* object) const
    {
        if (object != nullptr)
        {
            object->MainThreadCleanup();
            Object::DestroySingleObject(object);
        }
    }
};
template <class T> using ShaderAssetHolder = std::unique_ptr<T, ShaderAssetDeleter>;

// Creates an engine object in two steps: Produce makes it from its class id, and
// AllocateAndAssignInstanceID gives it the id that PPtr references need. The classes must be
// registered first because Produce looks the class up by number. The object comes back with
// default content, so a shader has no source yet.
template <class T> ShaderAssetHolder<T> NewShaderAssetObject()
{
    EnsureShaderAssetClasses();
    return ShaderAssetHolder<T>(static_cast<T*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault))));
}

// The result of ReplaceSource is dropped here, so a source that doesn't parse still returns a
// shader, one that uses the error form. Tests that depend on a usable shader have to check
// IsSupported themselves.
ShaderAssetHolder<Shader> NewShaderFromSource(const std::string& source)
{
    ShaderAssetHolder<Shader> shader = NewShaderAssetObject<Shader>();
    shader->ReplaceSource(source);
    return shader;
}

std::string CaptureShaderParse(Shader& shader, const std::string& source)
{
    ::testing::internal::CaptureStdout();
    // The parser's warnings reach standard output, which is captured around this one call. gtest
    // permits a single capture at a time, so nothing in between may start another.
    shader.ReplaceSource(source);
    return ::testing::internal::GetCapturedStdout();
}
// Reads an engine object through a stored type tree; whether the reader stayed in bounds.
bool ShaderAssetSafeRead(const TypeTree& tree, const std::vector<uint8_t>& bytes, Object& object)
{
    // The stored tree describes the layout of the bytes, and the object brings its own list of
    // fields. The reader matches the two and reports whether it had to leave the data.
    const bool inBounds = !streamtest::ReadSafeBinary(object, tree.Root(), bytes).outOfBounds;
    return inBounds;
}

// Stored shader data of another layout: no dependency list, and the baked flag as a text.
struct StoredShaderOfOtherLayout
{
    std::string name = "Stored";
    std::string script = "Shader \"Test/Stored\" { }";
    std::string path;
    // The asset keeps this field as a flag. Storing a text under the same name produces a type
    // mismatch that the reader has to skip over without losing its place.
    std::string baked = "yes";
    static const char* GetTypeString() { return "Shader"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(path, "m_PathName");
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
};

// Stored shader-map data without the map.
struct StoredScriptMapperWithoutMap
{
    bool preload = true;
    static const char* GetTypeString() { return "ScriptMapper"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preload, "m_PreloadShaders");
        // Pads the single byte of the flag up to the next 4-byte border, as the stored form of the
        // real class does.
        transfer.Align();
    }
};
} // namespace

TEST(ShaderAssetTest, AnUnusableSourceFallsBackToTheSharedErrorFormWithItsWarning)
{
    // The device is declared before the shader, so the shader is destroyed first, while the device
    // is still there.
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<Shader> shader = NewShaderAssetObject<Shader>();
    const std::string output = CaptureShaderParse(*shader, "");
    EXPECT_NE(output.find("WARNING: Shader Unsupported: '' - Setting to default shader."), std::string::npos)
        << output;
    EXPECT_FALSE(shader->IsSupported());
    // The error form is one object shared by the shaders that need it, which is why the pointers
    // are equal. It must not be treated as the property of one shader.
    EXPECT_EQ(shader->GetShaderLabShader(), Shader::GetSharedErrorShaderLab());

    // A usable source parses to a form of its own and records its declared name.
    EXPECT_TRUE(shader->ReplaceSource("Shader \"Test/Plain\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS
                                      " } } }"));
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_STREQ(shader->GetName(), "Test/Plain");
    EXPECT_EQ(shader->GetScriptClassName(), "Test/Plain");
    EXPECT_EQ(shader->GetPassCount(), 1);
    // The shader has one pass, so index 1 is just past the end and gives null.
    EXPECT_EQ(shader->GetPass(1), nullptr);
}

TEST(ShaderAssetTest, ShadowCasterPassesFollowTheSubShaderTags)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    // Three sub-shaders cover the cases: the first has its caster as second pass, with the tag
    // value in lower case; the second has a caster but forbids shadow casting; the third has no
    // caster at all.
    ShaderAssetHolder<Shader> shader = NewShaderFromSource(
        "Shader \"Test/Shadows\" {\n"
        " SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } " SHADER_ASSET_TEST_PROGRAMS
        " } Pass { Tags { "
        "\"LightMode\" = \"shadowcaster\" } " SHADER_ASSET_TEST_PROGRAMS " } }\n"
        " SubShader { Tags { \"FORCENOSHADOWCASTING\" = \"true\" } Pass { Tags { "
        "\"LightMode\" = \"ShadowCaster\" } " SHADER_ASSET_TEST_PROGRAMS " } }\n"
        " SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS " } }\n"
        "}\n");
    ASSERT_TRUE(shader->IsSupported());
    ASSERT_NE(shader->GetShadowCasterPass(), nullptr) << "matched without regard to case";
    EXPECT_EQ(shader->GetShadowCasterPassIndex(), 1);

    struct Case
    {
        int subShader;
        bool expectPass;
        int expectIndex;
    };
    // Sub-shader 0 uses its own caster at index 1. Sub-shader 1 forbids casting, so it gets null
    // and index 0 although it contains a matching pass. Sub-shader 2 has none and borrows the
    // caster of the shader, also index 1. Number 7 doesn't exist and is answered like a refusal.
    const Case cases[] = {{0, true, 1}, {1, false, 0}, {2, true, 1}, {7, false, 0}};
    for (const Case& c : cases)
    {
        // Starts at a value that no row expects, so a row with no pass also proves that the index
        // was written.
        int passIndex = -5;
        ShaderLab::Pass* pass = shader->GetShadowCasterPassToUse(c.subShader, passIndex);
        EXPECT_EQ(pass != nullptr, c.expectPass) << "sub-shader " << c.subShader;
        EXPECT_EQ(passIndex, c.expectIndex) << "sub-shader " << c.subShader;
    }
}

TEST(ShaderAssetTest, TagsBatchingDefaultsAndDependenciesComeFromTheParsedForm)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<ScriptMapper> mapper = NewShaderAssetObject<ScriptMapper>();
    // Dependencies are searched by name through the mapper in the manager context, so it must be
    // registered, and the helper added to it, before a shader asks for HelperShader.
    StoreManagerInContext(ManagerContext::kScriptMapper, mapper.get());
    ShaderAssetHolder<Shader> helper = NewShaderFromSource(
        "Shader \"Test/Helper\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS " } } }");
    mapper->AddShader(*helper);

    struct Case
    {
        const char* batching;
        bool withoutFade;
        bool withFade;
    };
    // The argument says whether level-of-detail fading is in use. "True" disables batching in both
    // cases, "LodFading" only when fading is in use, and "False" in neither.
    const Case cases[] = {{"True", true, true}, {"LodFading", false, true}, {"False", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.batching);
        ShaderAssetHolder<Shader> shader = NewShaderFromSource(
            std::string("Shader \"Test/Tags\" {\n Properties { _Level (\"Level\", Float) = 0.25 }\n"
                        " Dependency \"HelperShader\" = \"Test/Helper\"\n"
                        " SubShader { Tags { \"RenderType\" = \"Opaque\" \"DisableBatching\" = \"") +
            c.batching +
            "\" } Pass { " SHADER_ASSET_TEST_PROGRAMS " } }\n"
            " SubShader { Tags { \"RenderType\" = \"Transparent\" } Pass { " SHADER_ASSET_TEST_PROGRAMS
            " } }\n}\n");
        ASSERT_TRUE(shader->IsSupported()) << c.batching;
        EXPECT_EQ(shader->IsBatchingDisabled(false), c.withoutFade) << c.batching;
        EXPECT_EQ(shader->IsBatchingDisabled(true), c.withFade) << c.batching;
        const int renderType = GetShaderTagID("RenderType");
        // The search returns the index of a sub-shader with that tag value. Transparent is on the
        // second, so 1; Cutout occurs nowhere, so -1.
        EXPECT_EQ(shader->FindSubShaderWithTag(renderType, GetShaderTagID("Transparent")), 1);
        EXPECT_EQ(shader->FindSubShaderWithTag(renderType, GetShaderTagID("Opaque")), 0);
        EXPECT_EQ(shader->FindSubShaderWithTag(renderType, GetShaderTagID("Cutout")), -1);

        // The caller owns the returned sheet. It has to be a separate object, because writing to
        // the shader's default sheet would change the defaults for everything that uses the
        // shader.
        std::unique_ptr<ShaderLab::PropertySheet> sheet(shader->CreatePropertySheet(kMemShader));
        ASSERT_NE(sheet, nullptr);
        const ShaderLab::PropertySheet& defaults = shader->GetShaderLabShader()->GetDefaultProperties();
        EXPECT_NE(sheet.get(), &defaults) << "a copy the caller owns";
        EXPECT_EQ(sheet->GetPropertyCount(), defaults.GetPropertyCount());
        EXPECT_GE(sheet->GetPropertyCount(), 1) << "_Level";
        // The lookup goes from the alias HelperShader to the declared name Test/Helper and then to
        // the shader in the mapper. As the shader isn't baked, the shader found is also added to
        // its dependency list, which the checks below read.
        EXPECT_EQ(shader->GetDependency("HelperShader"), helper.get());
        EXPECT_EQ(shader->GetDependency("Missing"), nullptr);
        ASSERT_FALSE(shader->GetDependencies().empty()) << "the unbaked list records what was found";
        EXPECT_EQ(shader->GetDependencies().back().GetInstanceID(), helper->GetInstanceID());
    }
    // The context holds a plain pointer, so it is cleared before the holder destroys the mapper.
    StoreManagerInContext(ManagerContext::kScriptMapper, nullptr);
}

TEST(ShaderAssetTest, GlobalLevelOfDetailRecomputesOnlyOnAChange)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<Shader> shader =
        NewShaderFromSource("Shader \"Test/Lod\" { SubShader { LOD 300 Pass { " SHADER_ASSET_TEST_PROGRAMS
                            " } } SubShader { LOD 100 Pass { " SHADER_ASSET_TEST_PROGRAMS " } } }");
    ASSERT_TRUE(shader->IsSupported());
    // The limit is shared by the whole process. It is remembered here and put back at the end of
    // the test.
    const int previous = Shader::GetGlobalMaximumLOD();
    Shader::SetGlobalMaximumLOD(200);
    // With the limit at 200 the first sub-shader, LOD 300, is too detailed, so the second one with
    // 100 is chosen.
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    // The limit changes underneath without a recompute; setting the same value again must
    // not recompute either, so the stale choice stays visible.
    ShaderLab::SetGlobalMaximumShaderLOD(1000);
    Shader::SetGlobalMaximumLOD(1000);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    // A different value triggers the recompute. The limit of 500 admits LOD 300, so the first
    // sub-shader becomes active.
    Shader::SetGlobalMaximumLOD(500);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);

    // The shader's own limit applies on top of the global one. The global 500 would admit the
    // first sub-shader, but 150 excludes LOD 300 and leaves LOD 100.
    shader->SetMaximumLOD(150);
    EXPECT_EQ(shader->GetMaximumLOD(), 150);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    Shader::SetGlobalMaximumLOD(previous);
}

TEST(ShaderAssetTest, QueuedPassRemovalsAndReplacementsSkipMissingShaders)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<Shader> shader = NewShaderFromSource(
        "Shader \"Test/Queued\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS " } } }");
    ASSERT_TRUE(shader->IsSupported());
    // Null entries are accepted and counted in both queues, hence the counts of 2. They have to be
    // skipped during processing, at the start of one queue and at the end of the other.
    Shader::QueueForPassRemoval(nullptr);
    Shader::QueueForPassRemoval(shader.get());
    Shader::QueueForReplacement(shader.get());
    Shader::QueueForReplacement(nullptr);
    EXPECT_EQ(Shader::GetPendingPassRemovalCount(), 2u);
    EXPECT_EQ(Shader::GetPendingReplacementCount(), 2u);
    // One call empties both queues. The shader was in both, and the replacement decides the
    // outcome: it ends up with the error form and without a shadow-caster pass.
    Shader::ProcessPendingShaderPassRemovals();
    EXPECT_EQ(Shader::GetPendingPassRemovalCount(), 0u);
    EXPECT_EQ(Shader::GetPendingReplacementCount(), 0u);
    EXPECT_FALSE(shader->IsSupported()) << "the replaced shader uses the error form";
    EXPECT_EQ(shader->GetShadowCasterPass(), nullptr);

    // A failed pass goes with its sub-shader; the shadow-caster pass is looked up again so no
    // pointer of the shader refers to the removed one.
    ShaderAssetHolder<Shader> twoTechniques = NewShaderFromSource(
        "Shader \"Test/TwoTechniques\" {\n"
        " SubShader { Pass { Tags { \"LightMode\" = \"ShadowCaster\" } " SHADER_ASSET_TEST_PROGRAMS " } }\n"
        " SubShader { Pass { Tags { \"LightMode\" = \"ShadowCaster\" } " SHADER_ASSET_TEST_PROGRAMS
        " } }\n}\n");
    ShaderLab::ParsedShader* parsed = twoTechniques->GetShaderLabShader();
    ASSERT_EQ(parsed->GetSubShaderCount(), 2u);
    // Keeps the pass itself rather than its position, because the second sub-shader moves to index
    // 0 once the first is removed.
    ShaderLab::Pass* survivor = parsed->GetSubShader(1).GetPass(0);
    ASSERT_EQ(twoTechniques->GetShadowCasterPass(), parsed->GetSubShader(0).GetPass(0));
    // Marks the pass as failed. The removal works on this mark, so queuing the shader alone would
    // not take the pass away.
    parsed->GetSubShader(0).GetPass(0)->SetFailedStage();
    Shader::QueueForPassRemoval(twoTechniques.get());
    Shader::ProcessPendingShaderPassRemovals();
    ASSERT_TRUE(twoTechniques->IsSupported());
    // The form is changed in place, which is why the pointer taken earlier still serves here. The
    // cached caster must now be the surviving pass, since the one it pointed to went with its
    // sub-shader.
    ASSERT_EQ(parsed->GetSubShaderCount(), 1u);
    EXPECT_EQ(twoTechniques->GetShadowCasterPass(), survivor);
    EXPECT_EQ(twoTechniques->GetActiveSubShaderIndex(), 0);
}

TEST(ShaderAssetTest, ShaderStreamsRoundTripAndShortStreamsStopAtTheirEnd)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<Shader> shader = NewShaderAssetObject<Shader>();
    shader->AssignScript("Shader \"Test/Stream\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS " } } }");
    shader->SetShaderIsBaked(true);
    // The shader lists itself as a dependency, so the stream contains exactly one reference whose
    // id can be compared after reading.
    shader->GetDependencies().push_back(PPtr<Shader>::FromInstanceID(shader->GetInstanceID()));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *shader, 0);

    ShaderAssetHolder<Shader> copy = NewShaderAssetObject<Shader>();
    ReadObjectFromBytes(*copy, bytes, 0);
    EXPECT_EQ(copy->GetScript(), shader->GetScript());
    EXPECT_TRUE(copy->GetShaderIsBaked());
    ASSERT_EQ(copy->GetDependencies().size(), 1u);
    EXPECT_EQ(copy->GetDependencies()[0].GetInstanceID(), shader->GetInstanceID());

    // Every shorter prefix, and a dependency count far beyond the bytes, read without going
    // past the data.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        dynamic_array<uint8_t> prefix(kMemTempAlloc);
        prefix.assign(bytes.begin(), bytes.begin() + length);
        ShaderAssetHolder<Shader> partial = NewShaderAssetObject<Shader>();
        ReadObjectFromBytes(*partial, prefix, 0);
        // A shortened stream holds at most the one reference that was written. A larger list would
        // mean that a count was believed without data behind it.
        EXPECT_LE(partial->GetDependencies().size(), 1u) << "prefix " << length;
    }
    dynamic_array<uint8_t> lying(kMemTempAlloc);
    lying.assign(bytes.begin(), bytes.end());
    // The count follows the name, the script and the path, each with its length and padding.
    const size_t countOffset = bytes.size() - 4 - 12 - 4;
    // The count is about two billion. With 12 bytes per reference the total doesn't fit in 32
    // bits, so a length check has to survive the overflow as well as the plain excess.
    const int32_t hugeCount = 0x7ffffff0;
    std::memcpy(&lying[countOffset], &hugeCount, 4);
    ShaderAssetHolder<Shader> liar = NewShaderAssetObject<Shader>();
    ReadObjectFromBytes(*liar, lying, 0);
    EXPECT_LE(liar->GetDependencies().size(), 1u);
}

TEST(ShaderAssetTest, TypeTreeReadsSkipMissingFieldsAndFieldsOfTheWrongType)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    StoredShaderOfOtherLayout stored;
    // Tree and bytes come from the same stand-alone struct, so they agree with each other but
    // differ from the fields of the asset that reads them.
    const TypeTree tree = typetreetest::BuildTree(stored);
    const std::vector<uint8_t> bytes = typetreetest::WriteStreamed(stored);
    ShaderAssetHolder<Shader> shader = NewShaderAssetObject<Shader>();
    // Puts a recognisable entry into the list before reading. The stored layout has no dependency
    // list, so the entry must still be there afterwards.
    shader->GetDependencies().push_back(PPtr<Shader>::FromInstanceID(-7));
    EXPECT_TRUE(ShaderAssetSafeRead(tree, bytes, *shader));
    EXPECT_EQ(shader->GetScript(), stored.script);
    EXPECT_EQ(shader->GetDependencies().size(), 1u) << "a field the data lacks keeps its value";
    EXPECT_FALSE(shader->GetShaderIsBaked()) << "a text is no flag";
    // Every cut of the data stays inside it.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
        ShaderAssetHolder<Shader> partial = NewShaderAssetObject<Shader>();
        ShaderAssetSafeRead(tree, prefix, *partial);
        // A cut may leave the script empty or partly read, but it can't be longer than the stored
        // text.
        EXPECT_LE(partial->GetScript().size(), stored.script.size()) << length;
    }

    StoredScriptMapperWithoutMap storedMapper;
    const TypeTree mapperTree = typetreetest::BuildTree(storedMapper);
    const std::vector<uint8_t> mapperBytes = typetreetest::WriteStreamed(storedMapper);
    ShaderAssetHolder<ScriptMapper> mapper = NewShaderAssetObject<ScriptMapper>();
    ShaderAssetHolder<Shader> mapped = NewShaderAssetObject<Shader>();
    // An entry is added before reading for the same purpose: the stored data has no map, so both
    // the map and the lookup by name have to keep it while the preload flag is still taken over.
    mapper->AddBuiltinShader("Kept", PPtr<Shader>(mapped.get()));
    EXPECT_TRUE(ShaderAssetSafeRead(mapperTree, mapperBytes, *mapper));
    EXPECT_TRUE(mapper->GetPreloadShaders());
    EXPECT_EQ(mapper->FindShader("Kept"), mapped.get()) << "no stored map: the map stays";
}

TEST(ScriptMapperTest, FindShaderUsesExactNamesThenOneRename)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<ScriptMapper> mapper = NewShaderAssetObject<ScriptMapper>();
    ShaderAssetHolder<Shader> diffuse = NewShaderFromSource(
        "Shader \"Legacy Shaders/Diffuse\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS " } } }");
    ShaderAssetHolder<Shader> specular = NewShaderFromSource(
        "Shader \"Legacy Shaders/Specular\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS " } } }");
    mapper->AddShader(*diffuse);
    mapper->AddShader(*specular);

    struct Case
    {
        const char* name;
        Shader* expected;
    };
    // An exact match is tried first, then one rename. Both "Diffuse" and " Diffuse" are renamed to
    // the legacy name, but for Glossy just the form with the leading space is in the table, and it
    // leads to Specular. Case matters, so "diffuse" finds nothing.
    const Case cases[] = {{"Diffuse", diffuse.get()},
                          {" Diffuse", diffuse.get()},
                          {"Legacy Shaders/Diffuse", diffuse.get()},
                          {" Glossy", specular.get()},
                          {"Glossy", nullptr},
                          {"diffuse", nullptr},
                          {"", nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(mapper->FindShader(c.name), c.expected) << "'" << c.name << "'";

    // Re-adding under another name moves the shader.
    mapper->AddBuiltinShader("Moved", PPtr<Shader>(diffuse.get()));
    EXPECT_EQ(mapper->FindShader("Legacy Shaders/Diffuse"), nullptr);
    EXPECT_EQ(mapper->FindShader("Moved"), diffuse.get());
    EXPECT_EQ(mapper->GetShaders().objectToName.size(), 2u);
}

TEST(ScriptMapperTest, IdentityFactoryAndTeardown)
{
    EnsureShaderAssetClasses();
    EXPECT_EQ(ScriptMapper::GetClassIDStatic(), 94);
    EXPECT_STREQ(ScriptMapper::GetClassStringStatic(), "ScriptMapper");
    EXPECT_STREQ(ScriptMapper::GetPPtrTypeString(), "PPtr<ScriptMapper>");
    EXPECT_EQ(Object::ClassIDToRTTI(94)->factory, &ScriptMapper::PRODUCE);

    // The factory keeps the label, aligns to 16 bytes and answers 94 from the instance.
    Object* produced = ScriptMapper::PRODUCE(kMemShader, kCreateObjectDefault);
    ASSERT_NE(produced, nullptr);
    ShaderAssetHolder<ScriptMapper> mapper(static_cast<ScriptMapper*>(
        Object::AllocateAndAssignInstanceID(Object::CalculateCachedClassID(produced))));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mapper.get()) % 16, 0u);
    EXPECT_EQ(mapper->GetMemoryLabel(), MemLabelId(kMemShader));
    EXPECT_EQ(mapper->GetClassIDVirtualInternal(), 94);
    EXPECT_EQ(mapper->GetClassID(), 94);
    EXPECT_STREQ(mapper->GetClassName(), "ScriptMapper");

    // Tearing down a mapper with entries leaves the referenced shader alive.
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<Shader> shader =
        NewShaderFromSource("Shader \"Test/Kept\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS " } } }");
    mapper->AddShader(*shader);
    // The same shader is added under a second name, so the teardown below has to deal with a map
    // that was changed after its first entry.
    mapper->AddBuiltinShader("Other", PPtr<Shader>(shader.get()));
    const int32_t id = shader->GetInstanceID();
    // The mapper was declared before the device and would outlive it, so it is destroyed here by
    // hand. Its entries are references without ownership, which is why the id still leads to the
    // shader.
    mapper.reset();
    EXPECT_EQ(Object::IDToPointer(id), shader.get());
}

TEST(ScriptMapperTest, OfTwoSameNamedShadersTheOneWithoutHideFlags61Wins)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    // Runs both orders. With the first shader hidden the later one has to replace it, and with the
    // second one hidden the later addition must not replace the earlier. A rule of last or first
    // wins would fail one of the rounds.
    for (bool hideFirst : {false, true})
    {
        ShaderAssetHolder<ScriptMapper> mapper = NewShaderAssetObject<ScriptMapper>();
        ShaderAssetHolder<Shader> first = NewShaderAssetObject<Shader>();
        ShaderAssetHolder<Shader> second = NewShaderAssetObject<Shader>();
        (hideFirst ? first : second)->SetHideFlags(61);
        mapper->AddBuiltinShader("Same", PPtr<Shader>(first.get()));
        mapper->AddBuiltinShader("Same", PPtr<Shader>(second.get()));
        EXPECT_EQ(mapper->FindShader("Same"), hideFirst ? second.get() : first.get()) << hideFirst;
    }
}

TEST(ScriptMapperTest, DependenciesSearchTheListOrAppendWhatTheMapperFinds)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<Shader> target = NewShaderFromSource(
        "Shader \"Legacy Shaders/Decal\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS " } } }");
    std::vector<PPtr<Shader>> list;
    // The shader exists and is loaded, but the search is limited to the given list, so an empty
    // list gives null.
    EXPECT_EQ(FindShaderDependency("Legacy Shaders/Decal", &list, true), nullptr) << "empty list";
    // An empty reference at the front must be passed over; stopping there would hide the entry
    // behind it.
    list.push_back(PPtr<Shader>());
    list.push_back(PPtr<Shader>(target.get()));
    EXPECT_EQ(FindShaderDependency("Legacy Shaders/Decal", &list, true), target.get());
    EXPECT_EQ(FindShaderDependency(" Decal", &list, true), target.get()) << "through the rename";
    EXPECT_EQ(FindShaderDependency("Decal2", &list, true), nullptr);
}

TEST(ScriptMapperTest, TheShaderMapIsOptionalUnderTheFlagButThePreloadFieldIsNot)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<ScriptMapper> mapper = NewShaderAssetObject<ScriptMapper>();
    ShaderAssetHolder<Shader> shader = NewShaderAssetObject<Shader>();
    mapper->AddBuiltinShader("Mapped", PPtr<Shader>(shader.get()));
    dynamic_array<uint8_t> full(kMemTempAlloc), skipped(kMemTempAlloc);
    WriteObjectToBytes(full, *mapper, 0);
    // With this flag the map is left out as long as preloading is off, so 4 bytes remain: one for
    // the field and three of padding.
    WriteObjectToBytes(skipped, *mapper, 0x2000000);
    EXPECT_EQ(skipped.size(), 4u) << "only m_PreloadShaders and its padding";
    EXPECT_GT(full.size(), 4u);
    // Turning preloading on makes the map part of the stream again even under the flag. The size
    // then equals that of the full stream, as the flag takes the same space whether true or false.
    mapper->SetPreloadShaders(true);
    dynamic_array<uint8_t> preloaded(kMemTempAlloc);
    WriteObjectToBytes(preloaded, *mapper, 0x2000000);
    EXPECT_EQ(preloaded.size(), full.size());

    ShaderAssetHolder<ScriptMapper> copy = NewShaderAssetObject<ScriptMapper>();
    ReadObjectFromBytes(*copy, full, 0);
    EXPECT_EQ(copy->FindShader("Mapped"), shader.get()) << "the index is rebuilt after the read";

    // Cut short or with a count beyond the bytes: no read past the data.
    for (size_t length = 0; length < full.size(); ++length)
    {
        dynamic_array<uint8_t> prefix(kMemTempAlloc);
        prefix.assign(full.begin(), full.begin() + length);
        ShaderAssetHolder<ScriptMapper> partial = NewShaderAssetObject<ScriptMapper>();
        ReadObjectFromBytes(*partial, prefix, 0);
        EXPECT_LE(partial->GetShaders().objectToName.size(), 1u);
    }
    dynamic_array<uint8_t> lying(kMemTempAlloc);
    lying.assign(full.begin(), full.end());
    const int32_t hugeCount = 0x40000000;
    // The map is the first thing in the stream, so its entry count is at offset 0. A count of
    // 0x40000000 times as little as 4 bytes per entry already wraps to 0 in 32 bits, so the check
    // against the remaining data must not be made on such a product.
    std::memcpy(&lying[0], &hugeCount, 4);
    ShaderAssetHolder<ScriptMapper> liar = NewShaderAssetObject<ScriptMapper>();
    ReadObjectFromBytes(*liar, lying, 0);
    EXPECT_LE(liar->GetShaders().objectToName.size(), 1u);
}

TEST(ShaderVariantCollectionTest, VariantsAreKeptSortedOnceAndPassTypesAreLimited)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<ShaderVariantCollection> collection = NewShaderAssetObject<ShaderVariantCollection>();
    ShaderAssetHolder<Shader> shader = NewShaderAssetObject<Shader>();
    // Blanks and tabs around a keyword are removed, and entries that consist of nothing else are
    // dropped. Three inputs therefore give one keyword, equal to the one enabled by its plain
    // name.
    const ShaderKeywordSet fog = KeywordArrayToKeywordSet({" ", "FOG_EXP2\t", "\t"});
    ShaderKeywordSet expected;
    expected.Enable(FindOrCreateShaderKeyword("FOG_EXP2"));
    EXPECT_EQ(fog, expected);
    EXPECT_EQ(fog.Count(), 1);

    EXPECT_TRUE(collection->Add(shader.get(), 4, fog));
    // The combination of shader, pass type and keywords already exists, so it is refused. The next
    // two additions differ in the pass type or in the keywords and are accepted, which makes
    // three.
    EXPECT_FALSE(collection->Add(shader.get(), 4, fog));
    EXPECT_TRUE(collection->Add(shader.get(), 1, fog));
    EXPECT_TRUE(collection->Add(shader.get(), 4, ShaderKeywordSet()));
    EXPECT_EQ(collection->GetVariantCount(), 3);
    // One value on each side of the permitted range. Adding, looking up and removing all have to
    // refuse it, so that it can't be used as an index.
    for (int passType : {12, -1})
    {
        EXPECT_FALSE(collection->Add(shader.get(), passType, fog));
        EXPECT_FALSE(collection->Contains(shader.get(), passType, fog));
        EXPECT_FALSE(collection->Remove(shader.get(), passType, fog));
    }
    EXPECT_FALSE(collection->Add(nullptr, 0, fog));
    // Refers to the vector inside the collection, so it is valid until the collection changes. The
    // comparison with the copy is therefore made before the Remove further down.
    const std::vector<ShaderVariantInfo>& variants = collection->GetShaders().begin()->second.variants;
    ASSERT_EQ(variants.size(), 3u);
    // The order doesn't follow the additions: pass type 1 was added after 4 but comes first, and
    // within type 4 the empty keyword set precedes fog.
    EXPECT_EQ(variants[0].passType, 1);
    EXPECT_TRUE(variants[1].keywords.IsEmpty()) << "pass type, then keywords";
    EXPECT_EQ(variants[2].keywords, fog);

    // Written and read back: the identical array, and a collection that is not warmed up.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(bytes, *collection, 0);
    ShaderAssetHolder<ShaderVariantCollection> copy = NewShaderAssetObject<ShaderVariantCollection>();
    ReadObjectFromBytes(*copy, bytes, 0);
    ASSERT_EQ(copy->GetVariantCount(), 3);
    EXPECT_TRUE(copy->GetShaders().begin()->second.variants == variants);
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        dynamic_array<uint8_t> prefix(kMemTempAlloc);
        prefix.assign(bytes.begin(), bytes.begin() + length);
        ShaderAssetHolder<ShaderVariantCollection> partial = NewShaderAssetObject<ShaderVariantCollection>();
        ReadObjectFromBytes(*partial, prefix, 0);
        EXPECT_LE(partial->GetVariantCount(), 3);
    }

    EXPECT_TRUE(collection->Remove(shader.get(), 1, fog));
    EXPECT_FALSE(collection->Contains(shader.get(), 1, fog));
    EXPECT_TRUE(collection->Contains(shader.get(), 4, fog));
}

TEST(ShaderVariantCollectionTest, WarmUpOfUnloadedShadersSetsTheFlagAndWarmupAllCountsSharedProgramsOnce)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<ShaderVariantCollection> collection = NewShaderAssetObject<ShaderVariantCollection>();
    {
        // The inner scope destroys the shader while the collection still lists it. Warming up then
        // meets a reference that leads nowhere, and it must skip it and still count as finished.
        ShaderAssetHolder<Shader> gone = NewShaderAssetObject<Shader>();
        collection->Add(gone.get(), 0, ShaderKeywordSet());
    }
    collection->WarmUp();
    EXPECT_TRUE(collection->IsWarmedUp());

    // A pass with two variants, and a second shader reusing that pass (and its program).
    ShaderAssetHolder<ScriptMapper> mapper = NewShaderAssetObject<ScriptMapper>();
    // UsePass names a pass of another shader, which is found through the mapper. The mapper has to
    // be registered and has to contain the base shader before the second source is parsed.
    StoreManagerInContext(ManagerContext::kScriptMapper, mapper.get());
    ShaderAssetHolder<Shader> base =
        NewShaderFromSource("Shader \"Test/WarmBase\" { SubShader {\n"
                            " Pass { Name \"BASE\" Program \"vp\" { SubProgram \"null \" { \"a\" } "
                            "SubProgram \"null \" { Keywords { "
                            "\"WARM_K1\" } \"b\" } } Program \"fp\" { SubProgram \"null \" { \"f\" } } }\n"
                            "} }\n");
    mapper->AddShader(*base);
    ShaderAssetHolder<Shader> user =
        NewShaderFromSource("Shader \"Test/WarmUser\" { SubShader { UsePass \"Test/WarmBase/BASE\" } }\n");
    ASSERT_TRUE(base->IsSupported());
    ASSERT_TRUE(user->IsSupported());
    ASSERT_EQ(user->GetPass(0), base->GetPass(0)) << "the pass is shared";
    ::testing::internal::CaptureStdout();
    const int combinations = WarmupAllShaders();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Shader warmup: "), std::string::npos) << output;
    EXPECT_NE(output.find(" combinations "), std::string::npos) << output;
    // The vertex program has two variants, without a keyword and with WARM_K1, and the fragment
    // program has one that serves both. That gives two combinations. The second shader uses the
    // same pass and adds none.
    EXPECT_EQ(combinations, 2) << "the two variants of the shared pass's program, once";
    EXPECT_NE(output.find(" 2 combinations "), std::string::npos) << output;
    ASSERT_EQ(device.boundPrograms.size(), 2u) << "each variant applied once";
    EXPECT_EQ(device.boundPrograms[0][kShaderVertex], "a");
    EXPECT_EQ(device.boundPrograms[1][kShaderVertex], "b");

    // A collection warms up exactly its variants, once per change.
    ShaderKeywordSet warmKeyword;
    warmKeyword.Enable(FindOrCreateShaderKeyword("WARM_K1"));
    ShaderAssetHolder<ShaderVariantCollection> listed = NewShaderAssetObject<ShaderVariantCollection>();
    // The shared pass has no LightMode tag and is found under the type Always. The addition below
    // names a type the shader has no pass for; the collection accepts it, and the warm-up passes
    // over it.
    ASSERT_TRUE(listed->Add(user.get(), ShaderLab::kLightModeAlways, warmKeyword));
    ASSERT_TRUE(listed->Add(user.get(), ShaderLab::kLightModeForwardBase, warmKeyword)) << "no such pass";
    // Drops what the full warm-up recorded, so the count of 1 below belongs to the collection
    // alone.
    device.boundPrograms.clear();
    listed->WarmUp();
    EXPECT_TRUE(listed->IsWarmedUp());
    ASSERT_EQ(device.boundPrograms.size(), 1u);
    EXPECT_EQ(device.boundPrograms[0][kShaderVertex], "b") << "the keyword's variant";
    listed->WarmUp();
    EXPECT_EQ(device.boundPrograms.size(), 1u) << "warmed up already";
    // Changing the collection clears the flag, even though the removed variant never had a pass to
    // warm up.
    listed->Remove(user.get(), ShaderLab::kLightModeForwardBase, warmKeyword);
    EXPECT_FALSE(listed->IsWarmedUp());
    StoreManagerInContext(ManagerContext::kScriptMapper, nullptr);
}

namespace
{
// A dynamic geometry buffer that hands out one chunk and records what the warm-up does with it.
class WarmupRecordingVBO : public DynamicVBO
{
public:
    // Hands out memory filled with 0xAB, so zeros found there later must have been written by the
    // warm-up. The storage holds stride * vertexCount bytes, 60 * 3 = 180 in the test, and another
    // request may move it and invalidate the earlier pointer. A chunk object is created only if
    // the handle has none.
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType,
                  DynamicVBOChunkHandle& handle) override
    {
        requests.push_back({stride, vertexCount, indexCount});
        storage.assign(stride * vertexCount, 0xAB);
        handle.vbPtr = storage.data();
        if (handle.chunk == nullptr)
            handle.chunk = new DynamicVBOChunk;
        return true;
    }
    // Records the vertex and index counts that were really used. The stride isn't passed on
    // release, so it is entered as 0.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t vertices, uint32_t indices) override
    {
        released.push_back({0, vertices, indices});
    }
    // Keeps just the declaration of each draw, so the length of the list is the number of draws
    // and its content shows what they were drawn with.
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration* declaration,
                   uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        drawnWith.push_back(declaration);
    }
    struct Counts
    {
        uint32_t stride, vertices, indices;
    };
    std::vector<Counts> requests;
    std::vector<Counts> released;
    std::vector<uint8_t> storage;
    std::vector<VertexDeclaration*> drawnWith;
};

// Reports itself as a Direct3D 11 device, because the warm-up draws nothing on the null renderer.
// The pointer to the created buffer is kept for the test's checks and stays null if no buffer was
// ever requested.
class WarmupDrawDevice : public shaderlabtest::ShaderLabRecordingDevice
{
public:
    WarmupDrawDevice() : ShaderLabRecordingDevice(kGfxRendererD3D11) {}
    DynamicVBO* CreateDynamicVBO() override { return vbo = new WarmupRecordingVBO; }
    WarmupRecordingVBO* vbo = nullptr;
};

// The counters are at file level because the hook lambdas capture nothing. The test resets them
// before it starts, and the address of the first one also serves as the saved matrix state.
int s_WarmupMatrixSaves = 0;
int s_WarmupMatrixRestores = 0;
// A made-up address that is compared but not followed in this test. It must not be dereferenced by
// anything the hooks feed it to.
VertexDeclaration* const kWarmupDeclaration = reinterpret_cast<VertexDeclaration*>(0x40);
} // namespace

TEST(ShaderVariantCollectionTest, WarmUpsDrawTheZeroedTriangleAfterEachAppliedVariantUnderSavedMatrices)
{
    ShaderWarmupHooks hooks;
    hooks.declarationForChannels = [](const ChannelAssigns&) { return kWarmupDeclaration; };
    hooks.saveMatricesAndLoadOrtho = [](GfxDevice&) -> void*
    {
        ++s_WarmupMatrixSaves;
        // Returns a known address as the saved state. The restoring hook checks that it receives
        // the same pointer, so the state has to be handed through unchanged.
        return &s_WarmupMatrixSaves;
    };
    hooks.restoreMatrices = [](void* state)
    {
        EXPECT_EQ(state, &s_WarmupMatrixSaves);
        ++s_WarmupMatrixRestores;
    };
    SetShaderWarmupHooks(hooks);
    s_WarmupMatrixSaves = s_WarmupMatrixRestores = 0;
    const int savedLevel = GetGraphicsCaps().d3d11FeatureLevel;
    // The level must be set before the source is parsed, because it decides which sub-programs are
    // accepted.
    GetGraphicsCaps().d3d11FeatureLevel = 5; // takes the "d3d11 " sub-programs
    {
        // The block ends the life of this device and its shader before the null device is created
        // below.
        WarmupDrawDevice device;
        ShaderAssetHolder<Shader> shader =
            NewShaderFromSource("Shader \"Test/WarmDraw\" { SubShader {\n"
                                " Pass { Program \"vp\" { SubProgram \"d3d11 \" { \"a\" } "
                                "SubProgram \"d3d11 \" { Keywords { \"WARM_DRAW\" } \"b\" } } "
                                "Program \"fp\" { SubProgram \"d3d11 \" { \"f\" } } }\n"
                                "} }\n");
        ASSERT_TRUE(shader->IsSupported());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(WarmupAllShaders(), 2);
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(device.vbo, nullptr);
        // The triangle is filled once and reused for both variants; a request per variant would
        // give 2 here.
        ASSERT_EQ(device.vbo->requests.size(), 1u) << "one triangle for the whole warm-up";
        EXPECT_EQ(device.vbo->requests[0].stride, 60u);
        EXPECT_EQ(device.vbo->requests[0].vertices, 3u);
        EXPECT_EQ(device.vbo->requests[0].indices, 0u);
        // 3 vertices of 60 bytes make 180. All of them must be zero although the buffer was handed
        // out full of 0xAB.
        EXPECT_EQ(device.vbo->storage, std::vector<uint8_t>(180, 0)) << "zeroed vertices";
        ASSERT_EQ(device.vbo->released.size(), 1u);
        EXPECT_EQ(device.vbo->released[0].vertices, 3u);
        // Two entries for the two variants, with and without WARM_DRAW, both with the declaration
        // that the hook supplied.
        EXPECT_EQ(device.vbo->drawnWith,
                  (std::vector<VertexDeclaration*>{kWarmupDeclaration, kWarmupDeclaration}))
            << "one draw per applied variant, with the cache's declaration";
        EXPECT_EQ(s_WarmupMatrixSaves, 1);
        EXPECT_EQ(s_WarmupMatrixRestores, 1);
    }
    // The null device makes no triangle and leaves the matrices alone.
    {
        shaderlabtest::ShaderLabRecordingDevice nullDevice(kGfxRendererNull);
        ::testing::internal::CaptureStdout();
        WarmupAllShaders();
        ::testing::internal::GetCapturedStdout();
        // Still 1 from the first block: the warm-up on the null renderer did not call the hook
        // again.
        EXPECT_EQ(s_WarmupMatrixSaves, 1);
    }
    GetGraphicsCaps().d3d11FeatureLevel = savedLevel;
    // Hooks and feature level are global, so both are put back; the default-constructed hooks
    // remove the lambdas of this test.
    SetShaderWarmupHooks(ShaderWarmupHooks());
}

TEST(ShaderTimeConstantsTest, DeltaTimesAreClampedAndColourSpaceVectorsWritten)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    SetBuiltinShaderTimeAndColorParams(0.0f);
    // A reference into the device's table, so the later calls are visible through it without
    // fetching it again.
    const BuiltinShaderParamValues& table = GetGfxDevice().GetBuiltinParamValues();
    EXPECT_EQ(table.GetVectorParam(70).x, 0.0f);
    EXPECT_EQ(table.GetVectorParam(72).w, 1.0f);
    // No time manager in this program: the delta is 0, clamped to 0.005.
    EXPECT_FLOAT_EQ(table.GetVectorParam(74).x, 0.005f);
    EXPECT_FLOAT_EQ(table.GetVectorParam(74).y, 200.0f);
    // No player settings: the gamma values, and the light constants unconverted.
    EXPECT_FLOAT_EQ(table.GetVectorParam(84).x, 0.5f);
    EXPECT_FLOAT_EQ(table.GetVectorParam(85).w, 2.0f);
    EXPECT_FLOAT_EQ(table.GetVectorParam(86).w, 0.0f);
    EXPECT_FLOAT_EQ(table.GetVectorParam(87).z, 8.0f);
    EXPECT_GT(table.GetVectorParam(98).x, 0.04f) << "0.04 taken to gamma space";
    // Deltas are clamped to 0.005 .. 0.2 before their reciprocals are taken.
    struct DeltaCase
    {
        float delta;
        float stored;
        float inverse;
    };
    // The clamp comes before the division, which is what keeps a delta of 0 from dividing by zero:
    // it becomes 0.005 and its reciprocal 200. A delta of 1 is cut to 0.2 and gives 5, 0.05 passes
    // unchanged and gives 20, and a negative delta is raised to 0.005 too.
    const DeltaCase deltaCases[] = {
        {0.0f, 0.005f, 200.0f}, {1.0f, 0.2f, 5.0f}, {0.05f, 0.05f, 20.0f}, {-3.0f, 0.005f, 200.0f}};
    for (const DeltaCase& c : deltaCases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - deltaCases));
        SetBuiltinShaderTimeAndColorParams(1.0f, c.delta, 0.1f);
        const Vector4f& stored = table.GetVectorParam(74);
        EXPECT_FLOAT_EQ(stored.x, c.stored) << c.delta;
        EXPECT_FLOAT_EQ(stored.y, c.inverse) << c.delta;
        // The third argument is stored the same way, as a value and its reciprocal. It is 0.1 in
        // all rows and within the limits, so it gives 10.
        EXPECT_FLOAT_EQ(stored.z, 0.1f);
        EXPECT_FLOAT_EQ(stored.w, 10.0f);
    }
    SetBuiltinShaderTimeAndColorParams(2.0f);
    // The last component is three times the time, 3 * 2 = 6. The check below has 4 wrapped by pi,
    // which leaves about 0.8584.
    EXPECT_FLOAT_EQ(table.GetVectorParam(70).w, 6.0f);
    EXPECT_NEAR(table.GetVectorParam(73).y, std::fmod(4.0f, 3.1415927f), 1e-6);
}

TEST(ShaderAssetTest, ReloadRebuildsEveryFormButTheErrorShadersAndThreadedLoadsParseOnLookup)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    ShaderAssetHolder<Shader> shader = NewShaderFromSource(
        "Shader \"Test/Reloaded\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS " } } }");
    ASSERT_TRUE(shader->IsSupported());
    // The immediate drawing state forgets a channel assignment when its shader's form goes,
    // and only then.
    ChannelAssigns assigns;
    assigns.Bind(0, 0);
    // The assignment is remembered under an id other than this shader's. Replacing the source
    // destroys the shader's old form, and the remembered assignment must survive that.
    Shader::RememberImmediateChannels(shader->GetInstanceID() + 2, &assigns);
    shader->ReplaceSource(shader->GetScript());
    EXPECT_NE(Shader::GetRememberedImmediateChannels(), nullptr) << "another shader's assignment";
    Shader::RememberImmediateChannels(shader->GetInstanceID(), &assigns);
    ASSERT_NE(Shader::GetRememberedImmediateChannels(), nullptr);
    std::vector<Shader*> deleted;
    // Reloading has two steps. This one removes the parsed forms and collects the shaders
    // concerned; until ReparseShaders gets that list, the shader has no form and reports a pending
    // parse. The remembered assignment now belongs to this shader and goes with the form.
    Shader::DeleteAllParsedShaders(deleted);
    EXPECT_EQ(Shader::GetRememberedImmediateChannels(), nullptr);
    EXPECT_EQ(shader->GetShaderLabShader(), nullptr);
    EXPECT_TRUE(shader->IsParsePending());
    Shader::ReparseShaders(deleted);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_FALSE(shader->IsParsePending());
    EXPECT_NE(shader->GetShaderLabShader(), nullptr);

    // A shader loaded on a worker thread is parsed when it is first looked up by name.
    ShaderAssetHolder<Shader> threaded = NewShaderAssetObject<Shader>();
    threaded->AssignScript("Shader \"Test/Threaded\" { SubShader { Pass { " SHADER_ASSET_TEST_PROGRAMS
                           " } } }");
    // Loading off the main thread leaves the source unparsed and marks it as pending instead.
    threaded->AwakeFromLoadThreaded();
    EXPECT_TRUE(threaded->IsParsePending());
    std::vector<PPtr<Shader>> list{PPtr<Shader>(threaded.get())};
    // Its declared name is not known before the parse, so a search by name parses it first.
    EXPECT_EQ(FindShaderDependency("Test/Threaded", &list, true), threaded.get());
    EXPECT_FALSE(threaded->IsParsePending());
    EXPECT_TRUE(threaded->IsSupported());
}

TEST(ShaderVariantCollectionTest, EachVariantFindsTheFirstPassOfItsTypeWithinTheGlobalLevelOfDetail)
{
    shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
    // Both sub-shaders have a ForwardBase pass, but at different positions: index 0 in the first
    // and index 1 in the second. The pass pointer therefore shows which sub-shader was chosen and
    // that the untagged pass was passed over.
    ShaderAssetHolder<Shader> shader = NewShaderFromSource(
        "Shader \"Test/Variants\" {\n"
        " SubShader { LOD 500 Pass { Tags { \"LightMode\" = \"ForwardBase\" } " SHADER_ASSET_TEST_PROGRAMS
        " } }\n"
        " SubShader { LOD 100 Pass { " SHADER_ASSET_TEST_PROGRAMS " } Pass { Tags { \"LightMode\" = "
        "\"ForwardBase\" } " SHADER_ASSET_TEST_PROGRAMS " } }\n}\n");
    ASSERT_TRUE(shader->IsSupported());
    ShaderAssetHolder<ShaderVariantCollection> collection = NewShaderAssetObject<ShaderVariantCollection>();
    ASSERT_TRUE(collection->Add(shader.get(), ShaderLab::kLightModeForwardBase, ShaderKeywordSet()));
    ASSERT_TRUE(collection->Add(shader.get(), ShaderLab::kLightModeMeta, ShaderKeywordSet()));

    struct Visit
    {
        int subShader;
        ShaderLab::Pass* pass;
    };
    std::vector<Visit> visits;
    // The visitor captures nothing and receives its list through the user pointer. The cast has to
    // name exactly the type whose address is given to ForEachVariant.
    auto record = [](Shader&, int subShaderIndex, ShaderLab::Pass& pass, const ShaderKeywordSet&, void* user)
    {
        static_cast<std::vector<Visit>*>(user)->push_back({subShaderIndex, &pass});
    };

    const int previous = Shader::GetGlobalMaximumLOD();
    struct Case
    {
        int globalLOD;
        int subShader;
        int pass;
    };
    // A limit of 1000 admits LOD 500, so the first sub-shader answers with its pass 0. A limit of
    // 200 excludes it, and the second one with LOD 100 answers with pass 1.
    const Case cases[] = {{1000, 0, 0}, {200, 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Shader::SetGlobalMaximumLOD(c.globalLOD);
        // The visitor appends, so the list is emptied before each run. One visit is expected from
        // two variants, since the Meta variant has no pass in either sub-shader.
        visits.clear();
        collection->ForEachVariant(record, &visits);
        ASSERT_EQ(visits.size(), 1u) << "no meta pass anywhere; lod " << c.globalLOD;
        EXPECT_EQ(visits[0].subShader, c.subShader) << c.globalLOD;
        EXPECT_EQ(visits[0].pass,
                  shader->GetShaderLabShader()->GetSubShader(size_t(c.subShader)).GetPass(size_t(c.pass)));
    }
    // The limit of 50 is below both 500 and 100, so no sub-shader is left to search, and even the
    // ForwardBase variant gets no visit.
    Shader::SetGlobalMaximumLOD(50);
    visits.clear();
    collection->ForEachVariant(record, &visits);
    EXPECT_TRUE(visits.empty()) << "every sub-shader above the limit";
    Shader::SetGlobalMaximumLOD(previous);
}

#undef SHADER_ASSET_TEST_PROGRAMS
