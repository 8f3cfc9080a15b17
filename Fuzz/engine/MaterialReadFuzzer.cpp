// Reads a material from arbitrary bytes as asset files hold it: the streamed form in both
// byte orders and the tolerant reader over the material's own type tree. Missing fields,
// wrong counts and dangling shader or texture references must give defaults or an error,
// never a read past the bytes; the loaded material is then awakened, queried and written
// again.
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void MaterialFuzzSetUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    InitializePropertyNameTable(nullptr);
    Object::StaticInitialize();
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    Zelva::Material::RegisterClass();
    Object::InitializeAllClasses();
    Zelva::Material::InitializeClass();
    // No shader asset resolves here: every material falls back to having no shader.
    MaterialShaderAccess access;
    access.getDefaultShader = []() -> Object* { return nullptr; };
    SetMaterialShaderAccess(access);
}

void MaterialFuzzExercise(Zelva::Material& material)
{
    material.AwakeFromLoad(kDidLoadFromDisk);
    material.GetPassCount();
    material.GetStateKeyHash();
    material.GetColor(ShaderLab::FastPropertyName("_Color"));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    material.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MaterialFuzzSetUp();
    for (int mode = 0; mode < 3; ++mode)
    {
        Zelva::Material* material = static_cast<Zelva::Material*>(
            Object::Produce(Zelva::Material::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (material == nullptr)
            abort();
        MemoryCacheReader cacher(data, size);
        size_t end = 0;
        if (mode == 0)
        {
            StreamedBinaryRead<false> reader;
            reader.Init(0).StartReading(cacher, 0, size);
            material->VirtualRedirectTransfer(reader);
            end = reader.GetCachedReader().End();
        }
        else if (mode == 1)
        {
            StreamedBinaryRead<true> reader;
            reader.Init(0).StartReading(cacher, 0, size);
            material->VirtualRedirectTransfer(reader);
            end = reader.GetCachedReader().End();
        }
        else
        {
            static TypeTree* tree = nullptr;
            if (tree == nullptr)
            {
                tree = new TypeTree();
                ProxyTransfer proxy(*tree, 0, nullptr, 0);
                material->VirtualRedirectTransfer(proxy);
            }
            SafeBinaryRead reader;
            reader.Init(tree->Root(), 0, size, 0).StartReading(cacher, 0, size);
            material->VirtualRedirectTransfer(reader);
            end = reader.GetCachedReader().End();
        }
        (void)end;
        MaterialFuzzExercise(*material);
        material->MainThreadCleanup();
        Object::DestroySingleObject(material);
    }
    return 0;
}
