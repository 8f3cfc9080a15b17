#pragma once
// The texture allocator the GI kit's update manager is given: it makes dynamic cubemaps
// (RGBA32 with mipmaps) whose faces the kit writes in place; other requests give nothing.

#include "Platform/GIKit/GIUpdateManager.h"

#include <cstdint>

class Cubemap;

// A new "Zelva GI cubemap" of size x size x 6 faces, trilinear, all texels zero and uploaded;
// null when it cannot be made.
Cubemap* CreateGICubemapTexture(int size, int format, int usageMode, bool mipmaps);

class GICubemapTexture : public Enlighten::ICubemapTexture
{
public:
    GICubemapTexture(Cubemap& cubemap, std::uint64_t tag);
    void Release() override;
    // Destroys the cubemap object.
    ~GICubemapTexture() override;
    void* GetFaceAddress(int face) override;
    int GetRowSize() const override { return m_RowSize; }
    int GetFormatIndex() const override { return -1; }
    int GetMipCount() const override { return m_MipCount; }
    void Reserved0() override {}
    void Upload() override;
    void Reserved1() override {}
    void Reserved2() override {}
    bool HasTag(std::uint64_t tag) const override { return tag == m_Tag; }

    int GetCubemapInstanceID() const { return m_InstanceID; }

private:
    int m_InstanceID;
    void* m_Faces[6];
    int m_RowSize;
    int m_MipCount;
    std::uint64_t m_Tag;
};

class GICubemapHandle : public Enlighten::ICubemapHandle
{
public:
    explicit GICubemapHandle(GICubemapTexture* texture) : m_Texture(texture) {}
    void Release() override { delete this; }
    ~GICubemapHandle() override;
    Enlighten::ICubemapTexture* GetTexture() override { return m_Texture; }

private:
    GICubemapTexture* m_Texture;
};

class GITextureAllocator : public Enlighten::ITextureAllocator
{
public:
    Enlighten::ICubemapHandle* CreateCubemap(int size, std::uint64_t tag) override;
};
