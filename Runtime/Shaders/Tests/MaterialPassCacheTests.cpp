// Material pass set-up on the recording client over the null device: four recordings per
// pass keyed by the combined keyword set, least recently used evicted, hits replayed and
// counted, property changes dropping every recording; and on a direct device, entries that
// stay empty.

#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using materialtest::MaterialHolder;
using materialtest::MaterialTestName;
using materialtest::MaterialTestShaderHolder;

// Runs material pass set-ups through SetPassFast and SetPassSlow and inspects what the material
// cached for each pass. The tests fetch an entry with GetCachedPass, MaterialCacheOrder turns its
// order bytes into keyword sets, and the client's frame counter tells how many set-ups reached the
// real device. The current device is global state, so a device is installed before the shader is
// parsed and outlives both shader and material. The shader text has two sub-shaders, the first
// with two passes, so that pass and sub-shader indices can be told apart.
const char* const kPassCacheShader = R"(
Shader "Test/MaterialPassCache" {
  Properties {
    _Color ("Color", Color) = (1, 1, 1, 1)
  }
  SubShader {
    Pass {
      Program "vp" { SubProgram "gles " { "vertex" } }
      Program "fp" { SubProgram "gles " { "fragment" } }
    }
    Pass {
      Program "vp" { SubProgram "gles " { "vertex-second" } }
      Program "fp" { SubProgram "gles " { "fragment-second" } }
    }
  }
  SubShader {
    Pass {
      Program "vp" { SubProgram "gles " { "vertex-other" } }
      Program "fp" { SubProgram "gles " { "fragment-other" } }
    }
  }
}
)";

// The threaded client over the null device, installed as the current device.
struct MaterialRecordingClient
{
    MaterialRecordingClient()
    {
        client.reset(
            static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded)));
        EXPECT_NE(client, nullptr);
        // The former device is kept because the current device is process-wide; the destructor
        // hands it back for the tests that follow.
        previous = SetGfxDevice(client.get());
    }
    // The order matters: queued work finishes while the client is still installed, and the former
    // device returns before the client is destroyed, so the global does not point at a dead
    // object. The threading mode goes back to direct last.
    ~MaterialRecordingClient()
    {
        client->FinishRendering();
        SetGfxDevice(previous);
        client.reset();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    // Pass set-ups the device thread has counted.
    int CountedPassSetups()
    {
        // Set-ups are queued for another thread, so the counter is read after that thread has
        // caught up; read earlier, it could miss some.
        client->FinishRendering();
        return client->GetRealDevice()->GetFrameStats().frameStatCounter;
    }
    std::unique_ptr<GfxDeviceClient> client;
    GfxDevice* previous = nullptr;
};

ShaderKeywordSet MaterialCacheKeywords(const char* keyword)
{
    ShaderKeywordSet set;
    set.Enable(FindOrCreateShaderKeyword(keyword));
    return set;
}

// The keyword sets of the filled slots, most recent first.
std::vector<ShaderKeywordSet> MaterialCacheOrder(const Zelva::MaterialCachedPass& entry)
{
    std::vector<ShaderKeywordSet> sets;
    // An order byte holds a slot index (0 to 3) in its low two bits and a flag telling whether
    // that slot is filled. Recency lives in the sequence of these bytes, so the slots are reached
    // through them; unfilled ones are skipped, and an emptied entry gives an empty vector.
    for (uint8_t byte : entry.order)
        if (byte & Zelva::MaterialCachedPass::kFilledBit)
        {
            const auto& slot = entry.slots[byte & 3];
            EXPECT_NE(slot.displayList, nullptr);
            sets.push_back(slot.keywords);
        }
    return sets;
}
} // namespace

TEST(MaterialPassCacheTest, FourRecordingsPerPassTheLeastRecentlyUsedIsEvicted)
{
    // Declared first so that it is destroyed last: the name table has to outlast the shader and
    // material that use names from it.
    materialtest::MaterialTestNames names;
    MaterialRecordingClient device;
    ASSERT_NE(device.client, nullptr);
    MaterialTestShaderHolder shader(kPassCacheShader, kGfxRendererNull);
    MaterialHolder material;
    material->SetShader(shader.object);
    ShaderLab::ShaderPassContext context;
    ShaderLab::Pass* pass = shader->parsed->GetSubShader(0).GetPass(0);

    // Five distinct keys against four slots: the first four fill the entry and the fifth forces an
    // eviction.
    const ShaderKeywordSet k[5] = {MaterialCacheKeywords("CACHE_K1"), MaterialCacheKeywords("CACHE_K2"),
                                   MaterialCacheKeywords("CACHE_K3"), MaterialCacheKeywords("CACHE_K4"),
                                   MaterialCacheKeywords("CACHE_K5")};
    // A baseline, so that the later check counts the set-ups of this test alone.
    const int before = device.CountedPassSetups();
    for (int i = 0; i < 4; ++i)
        material->SetPassFast(pass, context, k[i], shader.object, 0, true);
    const Zelva::MaterialCachedPass* entry = material->GetCachedPass(pass);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(MaterialCacheOrder(*entry), (std::vector<ShaderKeywordSet>{k[3], k[2], k[1], k[0]}));
    EXPECT_TRUE(material->IsInCachedMaterialsList());

    // A hit replays, counts one set-up and becomes the most recent.
    GfxDisplayList* recorded = entry->slots[entry->order[3] & 3].displayList;
    material->SetPassFast(pass, context, k[0], shader.object, 0, true);
    // k[0] was the oldest and moves from the back to the front; the other three keep their
    // relative order.
    EXPECT_EQ(MaterialCacheOrder(*entry), (std::vector<ShaderKeywordSet>{k[0], k[3], k[2], k[1]}));
    EXPECT_EQ(entry->slots[entry->order[0] & 3].displayList, recorded) << "replayed, not recorded again";
    // Four recordings plus one replay make 5, so a hit counts like a fresh set-up.
    EXPECT_EQ(device.CountedPassSetups() - before, 5);

    // A fifth set evicts the least recently used (k[1]).
    material->SetPassFast(pass, context, k[4], shader.object, 0, true);
    // Before this call the order was k[0], k[3], k[2], k[1]. Had the hit not refreshed k[0], that
    // set would have been dropped instead of k[1].
    EXPECT_EQ(MaterialCacheOrder(*entry), (std::vector<ShaderKeywordSet>{k[4], k[0], k[3], k[2]}));

    // The material's own keywords join the key.
    material->SetShaderKeywords("CACHE_K1");
    material->SetPassFast(pass, context, k[4], shader.object, 0, true);
    ShaderKeywordSet combined = k[4];
    combined.Enable(FindOrCreateShaderKeyword("CACHE_K1"));
    EXPECT_EQ(MaterialCacheOrder(*entry).front(), combined);
    // Without this the next set-up would be keyed by k[0] plus the material's own keyword, and the
    // order check below would not see plain k[0].
    material->SetShaderKeywords("");

    // Any property change drops every recording at the next set-up.
    material->SetColor(MaterialTestName("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    material->SetPassFast(pass, context, k[0], shader.object, 0, true);
    EXPECT_EQ(MaterialCacheOrder(*entry), (std::vector<ShaderKeywordSet>{k[0]}));
    EXPECT_FALSE(material->ArePropertiesDirty());

    // Resetting all materials empties the recordings and the list.
    Zelva::Material::ResetAllMaterialsCachedPasses();
    // The entry pointer is still valid here because the reset empties entries in place and does
    // not remove them from the material.
    EXPECT_TRUE(MaterialCacheOrder(*entry).empty());
    EXPECT_FALSE(material->IsInCachedMaterialsList());
    EXPECT_EQ(material->GetCachedPassCount(), 1u) << "entries stay, empty";
}

TEST(MaterialPassCacheTest, WithoutRecordingOrOnADirectDeviceNothingIsReplayed)
{
    materialtest::MaterialTestNames names;
    {
        // The inner scope ends the client, and with it the threaded mode, before the direct device
        // of the second half is created.
        MaterialRecordingClient device;
        MaterialTestShaderHolder shader(kPassCacheShader, kGfxRendererNull);
        MaterialHolder material;
        material->SetShader(shader.object);
        ShaderLab::ShaderPassContext context;
        const int before = device.CountedPassSetups();
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(material->SetPassSlow(0, context, ShaderKeywordSet(), 0, false), nullptr);
        EXPECT_EQ(material->GetCachedPassCount(), 0u) << "no entry without recording";
        EXPECT_FALSE(material->IsInCachedMaterialsList());
        // Skipping the recording does not skip the count: three plain set-ups still add 3.
        EXPECT_EQ(device.CountedPassSetups() - before, 3);

        // The sub-shader index is used as given.
        material->SetPassSlow(0, context, ShaderKeywordSet(), 1, true);
        // The entry is found under the pass of sub-shader 1, which shows that index 1 was not
        // replaced by a sub-shader the material chose itself.
        EXPECT_NE(material->GetCachedPass(shader->parsed->GetSubShader(1).GetPass(0)), nullptr);
    }
    {
        shaderlabtest::ShaderLabRecordingDevice direct(kGfxRendererNull);
        MaterialTestShaderHolder shader(kPassCacheShader, kGfxRendererNull);
        MaterialHolder material;
        material->SetShader(shader.object);
        ShaderLab::ShaderPassContext context;
        material->SetPassSlow(0, context, ShaderKeywordSet(), 0, true);
        material->SetPassSlow(1, context, ShaderKeywordSet(), 0, true);
        EXPECT_EQ(material->GetCachedPassCount(), 2u) << "an entry per pass";
        for (int passIndex : {0, 1})
        {
            const Zelva::MaterialCachedPass* entry =
                material->GetCachedPass(shader->parsed->GetSubShader(0).GetPass(size_t(passIndex)));
            // The entry exists although nothing was recorded, so code that finds an entry must
            // still check its slots for a recording.
            ASSERT_NE(entry, nullptr);
            EXPECT_TRUE(MaterialCacheOrder(*entry).empty()) << "a direct device records nothing";
        }
        EXPECT_FALSE(material->IsInCachedMaterialsList());
    }
}
