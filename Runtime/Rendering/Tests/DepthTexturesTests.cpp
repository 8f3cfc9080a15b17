// Depth and replacement drawing: which material slots enter the depth texture and the
// depth-normals render, the entry keys, and what is drawn.

#include "Runtime/Rendering/DepthTextures.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Rendering/Tests/PipelineTestSupport.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A renderer whose draw does nothing but append its name to the shared log, so a test reads from
// the log which records were drawn. It reports one material, looked up by instance id, and layer
// 0. The log is held by reference and has to outlive the draws.
class DepthTestRenderer : public BaseRenderer
{
public:
    DepthTestRenderer(int material, ShadowCastingMode mode, std::vector<std::string>& log, std::string name)
        : BaseRenderer(kRendererMesh), m_Material(material), m_Log(log), m_Name(std::move(name))
    {
        m_ShadowCastingMode = mode;
    }
    void Render(int, const ChannelAssigns&) override { m_Log.push_back(m_Name); }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>::FromInstanceID(m_Material); }
    void UpdateTransformInfo() override {}

private:
    int m_Material;
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

// Builds one pass whose fragment program carries `name` and whose vertex program carries the same
// name after a "v". The light mode decides what the pass counts for: "ShadowCaster" is what makes
// a shader eligible for the depth texture.
std::string DepthPass(const char* lightMode, const char* name)
{
    return std::string("Pass { Tags { \"LightMode\" = \"") + lightMode +
           "\" } Program \"vp\" { SubProgram \"null \" { \"v" + name +
           "\" } } Program \"fp\" { SubProgram \"null \" "
           "{ \"" +
           name + "\" } } }";
}

class DepthTexturesTest : public ::testing::Test
{
protected:
    Shader& MakeShader(const std::string& body)
    {
        m_Shaders.push_back(pipetest::ProduceHeld<Shader>());
        EXPECT_TRUE(m_Shaders.back()->ReplaceSource("Shader \"Test/Depth\" { " + body + " }")) << body;
        return *m_Shaders.back();
    }
    Zelva::Material& MakeMaterial(Shader& shader, int queue)
    {
        m_Materials.push_back(pipetest::ProduceHeld<Zelva::Material>());
        m_Materials.back()->SetShader(&shader);
        m_Materials.back()->SetCustomRenderQueue(queue);
        return *m_Materials.back();
    }
    // The renderers have their own allocations, so the pointer stored in a record stays valid when
    // m_Renderers grows. The records lie in their vector and move when it grows, so a test may
    // take `&m_Records[i]` only after its last AddRecord.
    void AddRecord(Zelva::Material& material, ShadowCastingMode mode, const char* name)
    {
        m_Renderers.push_back(
            std::make_unique<DepthTestRenderer>(material.GetInstanceID(), mode, m_Log, name));
        VisibleRendererRecord record;
        record.renderer = m_Renderers.back().get();
        record.transformInfo.worldAABB = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
        m_Records.push_back(record);
    }

    shaderlabtest::ShaderLabRecordingDevice m_Device{kGfxRendererNull};
    std::vector<pipetest::Held<Shader>> m_Shaders;
    std::vector<pipetest::Held<Zelva::Material>> m_Materials;
    std::vector<std::unique_ptr<DepthTestRenderer>> m_Renderers;
    std::vector<VisibleRendererRecord> m_Records;
    std::vector<std::string> m_Log;
};
} // namespace

// Three of the four records miss one condition of the depth texture each: queue 3000 is
// transparent, the shadows-only renderer is not visible itself, and the last shader has no
// "ShadowCaster" pass. The record at queue 2450 meets them all. The replacement render takes the
// same records by their "RenderType" value, so the queue and the casting mode do not matter there.
TEST_F(DepthTexturesTest, OnlyOpaqueCastersEnterTheDepthTextureAndShadowsOnlyRenderersOnlyTheReplacement)
{
    Shader& shader =
        MakeShader("SubShader { Tags { \"RenderType\" = \"Opaque\" } " + DepthPass("ForwardBase", "base") +
                   DepthPass("ShadowCaster", "caster") + " }");
    Shader& replacement = MakeShader("SubShader { Tags { \"RenderType\" = \"Opaque\" } " +
                                     DepthPass("Always", "normals") + " }");
    Shader& noCaster = MakeShader("SubShader { " + DepthPass("ForwardBase", "plain") + " }");
    AddRecord(MakeMaterial(shader, 3000), kShadowCastingOn, "transparent");
    AddRecord(MakeMaterial(shader, 2450), kShadowCastingOn, "alpha tested");
    AddRecord(MakeMaterial(shader, 2000), kShadowCastingShadowsOnly, "shadows only");
    AddRecord(MakeMaterial(noCaster, 2000), kShadowCastingOn, "no caster pass");

    std::vector<DepthDrawEntry> depth;
    BuildDepthEntriesFromNodes(m_Records.data(), m_Records.size(), nullptr, -1, Matrix4x4f(), depth);
    ASSERT_EQ(depth.size(), 1u);
    EXPECT_EQ(depth[0].node, &m_Records[1]);
    EXPECT_EQ(depth[0].shader, &shader);

    std::vector<DepthDrawEntry> normals;
    BuildReplacementEntriesFromNodes(m_Records.data(), m_Records.size(), &replacement, "RenderType", normals);
    // The shadows-only renderer is there; the shader without a "RenderType" value is not.
    std::vector<const VisibleRendererRecord*> nodes;
    for (const DepthDrawEntry& entry : normals)
        nodes.push_back(entry.node);
    EXPECT_EQ(nodes,
              (std::vector<const VisibleRendererRecord*>{&m_Records[0], &m_Records[1], &m_Records[2]}));
    // An empty tag name takes sub-shader 0 for everything.
    normals.clear();
    BuildReplacementEntriesFromNodes(m_Records.data(), m_Records.size(), &replacement, "", normals);
    EXPECT_EQ(normals.size(), 4u);

    // Drawing: the depth texture draws the one caster, the replacement its three objects.
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    RenderDepthFromNodes(m_Records.data(), m_Records.size(), nullptr, -1, false, nullptr, context);
    EXPECT_EQ(m_Log, std::vector<std::string>{"alpha tested"});
    // The log adds up over draws: without this the replacement's three names would follow the
    // depth texture's one and the count would be 4.
    m_Log.clear();
    RenderReplacementFromNodes(m_Records.data(), m_Records.size(), &replacement, "RenderType", nullptr,
                               context);
    EXPECT_EQ(m_Log.size(), 3u);
}

// From the top the key holds 5 bits of sub-shader, 8 of batch index, 10 of distance, 5 of material
// and 4 zero bits. Values too wide for their field are cut, not spilled into the next: batch 0x1FF
// becomes 0xFF and leaves the sub-shader at 3. The distance gives the top ten bits of its float
// pattern, so -2.0f (0xC0000000) becomes 0x300. The material loses its lowest bit: 0x2A becomes
// 0x15.
TEST(DepthTextures, EntryKeysPackSubShaderBatchDistanceAndMaterial)
{
    const uint32_t key = MakeDepthEntryKey(3, 0x1FF, -2.0f, 0x2A);
    EXPECT_EQ(key >> 27, 3u);
    EXPECT_EQ((key >> 19) & 0xFF, 0xFFu);
    uint32_t bits = 0;
    const float distance = -2.0f;
    std::memcpy(&bits, &distance, 4);
    EXPECT_EQ((key >> 9) & 0x3FF, (bits >> 22) & 0x3FF);
    EXPECT_EQ((key >> 4) & 0x1F, (0x2Au >> 1) & 0x1F);
    EXPECT_EQ(key & 0xF, 0u);
}
