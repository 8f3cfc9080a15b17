// A material whose stored texture left memory binds the texture read back from its file (a
// new texture ID under the same instance ID) at its next pass set-up, not the freed ID,
// whether a script loaded it again first or the material's own reference reads it back; what
// the sheet was given without a saved reference stays as it was.

#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
using materialtest::MaterialHolder;
using materialtest::MaterialTestName;
using materialtest::MaterialTestShaderHolder;

const char* const kTexturedShader = R"(
Shader "Test/MaterialTextureReload" {
  Properties {
    _MainTex ("Base", 2D) = "white" {}
    _Detail ("Detail", 2D) = "gray" {}
  }
  SubShader {
    Pass {
      Program "vp" { SubProgram "gles " { "vertex" } }
      Program "fp" { SubProgram "gles " { "fragment" } }
    }
  }
}
)";

Texture2D* NewTexture()
{
    materialtest::EnsureMaterialClasses();
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    return texture;
}

// A persistent manager over a temporary folder holding one file with a 4 x 4 texture.
struct StoredTextureFile
{
    StoredTextureFile()
    {
        char pattern[] = "/tmp/zelva-material-reload-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        folder = made != nullptr ? made : "";
        path = folder + "/textures.assets";
        manager->GetRemapper().SetHighestInstanceID(7100000);
        previous = SetPersistentManager(manager.get());

        Texture2D* source = NewTexture();
        EXPECT_TRUE(sfwriter::WriteSerializedFileToPath(path, sfwriter::DescribeSingleObject(*source, 1)));
        Object::DestroyObjectLocked(source);
        instanceID = manager->InstanceIDFromPathAndLocalID(path, 1);
    }
    ~StoredTextureFile()
    {
        Object::DestroyObjectByInstanceID(instanceID);
        SetPersistentManager(previous);
        manager.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Texture2D* Load() const
    {
        return dynamic_zelva_object_cast<Texture2D>(ReadObjectFromPersistentManager(instanceID));
    }

    std::string folder, path;
    std::unique_ptr<PersistentManager> manager = std::make_unique<PersistentManager>();
    PersistentManager* previous = nullptr;
    int32_t instanceID = 0;
};

TextureID GivenID(Zelva::Material& material, const char* name)
{
    const ShaderLab::PropertySheet* sheet = material.GetPropertiesIfBuilt();
    const ShaderLab::TexEnv* env =
        sheet != nullptr ? sheet->GetTexEnv(MaterialTestName(name).index) : nullptr;
    return env != nullptr ? env->GetGivenTextureID() : TextureID(-1);
}
} // namespace

TEST(MaterialTextureReloadTest, AStoredTextureReadBackAfterItsUnloadIsWhatTheNextPassBinds)
{
    struct Case
    {
        const char* name;
        bool loadedBeforeTheDraw; // a script loads it again, or the material's reference does
        bool copiedBeforeTheDraw; // a copy of the material's values is what draws next
    };
    const Case cases[] = {
        {"unloaded, read back by the material's reference", false, false},
        {"unloaded, loaded again before the next draw", true, false},
        {"unloaded, the material copied before its next draw", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        materialtest::MaterialTestNames names;
        shaderlabtest::ShaderLabRecordingDevice device(kGfxRendererNull);
        StoredTextureFile file;
        MaterialTestShaderHolder shader(kTexturedShader, kGfxRendererNull);
        MaterialHolder material;
        material->SetShader(shader.object);
        ShaderLab::ShaderPassContext context;
        ShaderLab::Pass* pass = shader->parsed->GetSubShader(0).GetPass(0);

        Texture2D* stored = file.Load();
        ASSERT_NE(stored, nullptr);
        const TextureID firstID = stored->GetTextureID();
        material->SetTexture(MaterialTestName("_MainTex"), stored);
        // A texture the sheet is given straight, with no saved reference behind it.
        Texture2D* direct = NewTexture();
        material->GetWritableProperties()->SetTexture(MaterialTestName("_Detail").index, direct);
        material->SetPassFast(pass, context, ShaderKeywordSet(), shader.object, 0, false);
        ASSERT_EQ(GivenID(*material, "_MainTex"), firstID);

        Object::DestroyObjectLocked(stored);
        ASSERT_EQ(Object::IDToPointer(file.instanceID), nullptr);
        Texture2D* loadedAgain = c.loadedBeforeTheDraw ? file.Load() : nullptr;
        MaterialHolder copy;
        if (c.copiedBeforeTheDraw)
        {
            copy->SetShader(shader.object);
            copy->CopyPropertiesFromMaterial(*material);
        }
        Zelva::Material& drawn = c.copiedBeforeTheDraw ? *copy : *material;
        drawn.SetPassFast(pass, context, ShaderKeywordSet(), shader.object, 0, false);

        Texture2D* now = dynamic_zelva_object_cast<Texture2D>(Object::IDToPointer(file.instanceID));
        ASSERT_NE(now, nullptr) << "the texture is in memory again";
        if (c.loadedBeforeTheDraw)
            EXPECT_EQ(now, loadedAgain);
        EXPECT_NE(now->GetTextureID(), firstID);
        EXPECT_EQ(GivenID(drawn, "_MainTex"), now->GetTextureID()) << "not the freed ID";
        EXPECT_EQ(drawn.GetTexture(MaterialTestName("_MainTex")), now);
        EXPECT_EQ(GivenID(drawn, "_Detail"), direct->GetTextureID());
        Object::DestroyObjectLocked(direct);
    }
}
