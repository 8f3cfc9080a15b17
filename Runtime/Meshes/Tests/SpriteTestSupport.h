#pragma once
// Set-up shared by the sprite tests: the sprite and texture classes with their factories, a
// null graphics device, and objects destroyed with the fixture.

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <vector>

namespace spritetest
{
template <class T> void UseRealFactory()
{
    classtest::EnsureRegistered<T>();
    classtest::UseOwnFactories<T>();
}

inline void EnsureSpriteClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    gotest::EnsureGameObjectClasses();
    UseRealFactory<Texture2D>();
    UseRealFactory<Sprite>();
    // The property name table (sprite property blocks) is made by the start-up callbacks.
    StartupCallbackRegistry::ExecuteInitializations();
    InitializeBuiltinParamNames();
}

template <class T> T* NewObjectOf()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The object's stored form (streamed, native byte order).
inline dynamic_array<uint8_t> WriteObject(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(streamtest::WriteStreamed(object, bytes));
    return bytes;
}

// Reads the stored form into the object; whether the reader stayed inside the data.
inline bool ReadObject(Object& object, const dynamic_array<uint8_t>& bytes)
{
    const bool inside = !streamtest::ReadStreamed(object, bytes).outOfBounds;
    return inside;
}

class SpriteFixture : public ::testing::Test
{
protected:
    SpriteFixture()
    {
        EnsureSpriteClasses();
        InitializeGfxDevice(true);
        objtest::LoggedMessages().clear();
    }
    ~SpriteFixture() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroySingleObject(*it);
        DestroyGfxDevice();
    }
    // An RGBA32 texture, every pixel `fill`.
    Texture2D* NewTexture(int width, int height, ColorRGBA32 fill = ColorRGBA32(255, 255, 255, 255))
    {
        Texture2D* texture = NewObjectOf<Texture2D>();
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0);
        std::vector<ColorRGBA32> pixels(size_t(width) * height, fill);
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        m_Objects.push_back(texture);
        return texture;
    }
    Sprite* NewSprite()
    {
        Sprite* sprite = NewObjectOf<Sprite>();
        sprite->Reset();
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Objects.push_back(sprite);
        return sprite;
    }
    Sprite* NewSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float ppu = 100.0f,
                      int meshType = 0)
    {
        Sprite* sprite = NewSprite();
        sprite->Initialize(texture, rect, pivot, ppu, 0, meshType, Vector4f(0, 0, 0, 0));
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        return sprite;
    }

    std::vector<Object*> m_Objects;
};
} // namespace spritetest
