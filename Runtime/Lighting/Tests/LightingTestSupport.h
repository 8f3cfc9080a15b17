#pragma once
// Set-up shared by the light and render-settings tests: classes 108, 104, 28 and 89 with
// their real factories and class hooks, a null graphics device for the built-in values,
// lights on game objects with transforms, textures of a chosen size, and the tolerant
// reader over bytes described by a type tree.

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace lighttest
{
template <class T> void UseRealFactory()
{
    classtest::UseOwnFactories<T>();
}

// Classes and class hooks once per process: the light's transform handler and name
// conversion, the render settings' conversions, light manager and reflection probes.
inline void EnsureLightingClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    gotest::EnsureGameObjectClasses();
    UseRealFactory<Light>();
    UseRealFactory<RenderSettings>();
    UseRealFactory<Texture2D>();
    UseRealFactory<Cubemap>();
    // The shared class table registers every engine class without a factory; the folder's
    // lightmap-settings test produces class 157 after these tests have built the table.
    UseRealFactory<LightmapSettings>();
    gotest::RegisterMessageHandlersWith(+[]
                                        {
                                            Light::InitializeClass();
                                            RenderSettings::InitializeClass();
                                        });
    InitializeBuiltinParamNames();
    // Lights keep halo entries only while the halo manager exists.
    CreateHaloManager();
}

// The colour space the tests choose (0 gamma, 1 linear).
inline int& ChosenColorSpace()
{
    static int space = 0;
    return space;
}
inline int AnswerChosenColorSpace()
{
    return ChosenColorSpace();
}

template <class T> T* NewObjectOf()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Tracks what a test made and destroys it at the end.
class LightingFixtureBase
{
public:
    LightingFixtureBase()
    {
        EnsureLightingClasses();
        ChosenColorSpace() = 0;
        SetActiveColorSpaceQuery(&AnswerChosenColorSpace);
        InitializeGfxDevice(true);
        objtest::LoggedMessages().clear();
    }
    ~LightingFixtureBase()
    {
        for (Zelva::GameObject* go : m_Owners)
            gotest::DestroyWithComponents(go);
        for (Object* object : m_Loose)
            Object::DestroySingleObject(object);
        DestroyGfxDevice();
    }
    Light* LooseLight()
    {
        Light* light = NewObjectOf<Light>();
        light->Reset();
        m_Loose.push_back(light);
        return light;
    }
    // A light on an active game object with a transform, enabled and registered.
    Light* SceneLight(LightType type = kLightPoint, const char* name = "light")
    {
        Zelva::GameObject* owner = gotest::NewSceneObject(name);
        m_Owners.push_back(owner);
        Light* light = NewObjectOf<Light>();
        light->Reset();
        light->SetType(type);
        owner->AddComponentInternal(light);
        owner->Activate();
        return light;
    }
    Texture2D* NewTexture2D(int width, int height)
    {
        Texture2D* texture = NewObjectOf<Texture2D>();
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0);
        m_Loose.push_back(texture);
        return texture;
    }
    Cubemap* NewCube(int size)
    {
        Cubemap* cube = NewObjectOf<Cubemap>();
        cube->Reset();
        cube->InitTexture(size, size, kTexFormatRGBA32, 0, 6, -1, 0);
        m_Loose.push_back(cube);
        return cube;
    }
    void Keep(Object* object) { m_Loose.push_back(object); }

private:
    std::vector<Zelva::GameObject*> m_Owners;
    std::vector<Object*> m_Loose;
};

inline TypeTreeIterator LightingTreeChild(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

// Reads the bytes described by `tree` into the object with the tolerant reader; true when
// the reader stayed inside the data.
inline bool ReadTolerant(Object& object, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
{
    const bool inside = !streamtest::ReadSafeBinary(object, tree.Root(), bytes).outOfBounds;
    return inside;
}

// An object's stored form through the streamed writer, and read back through the streamed
// reader, in native (false) or swapped byte order.
template <bool kSwap> std::vector<uint8_t> WriteStreamed(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(streamtest::WriteStreamed<kSwap>(object, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template <bool kSwap> void ReadStreamed(Object& object, const std::vector<uint8_t>& bytes)
{
    streamtest::ReadStreamed<kSwap>(object, bytes);
}

// A resource image read back whole from a temporary file holding the bytes.
inline std::unique_ptr<ResourceImage> ResourceImageOf(const std::vector<uint8_t>& bytes)
{
    const std::string path =
        std::string(::testing::TempDir()) + "zelva_lighting_image_" + std::to_string(::getpid());
    EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
    std::unique_ptr<ResourceImage> image(new ResourceImage(path, true));
    DeleteFileOrDirectory(path.c_str());
    EXPECT_EQ(image->GetSize(), bytes.size());
    return image;
}

// Runs `read` (given the native streamed reader) over the stream with the reader's
// resource-image mode armed over `image` for the first array read.
template <class Read>
void ReadWithResourceImage(const void* stream, size_t size, ResourceImage& image, Read read)
{
    MemoryCacheReader cacher(static_cast<const uint8_t*>(stream), size);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(cacher, 0, size);
    ResourceImageGroup group;
    group.resourceImages[kStreamingResourceImage] = &image;
    reader.GetCachedReader().SetResourceImageGroup(group);
    reader.EnableResourceImage(kStreamingResourceImage);
    read(reader);
    reader.GetCachedReader().End();
}

inline void RenameTreeField(TypeTree& tree, const char* oldName, const char* newName)
{
    TypeTreeIterator node = LightingTreeChild(tree.Root(), oldName);
    if (!node.IsNull())
        tree.GetNodes()[node.GetNodeIndex()].m_NameStrOffset = tree.InternString(newName);
}

inline void SetTreeVersion(TypeTree& tree, int version)
{
    tree.GetNodes()[tree.Root().GetNodeIndex()].m_Version = static_cast<int16_t>(version);
}
} // namespace lighttest
