/*
 * Stands in for a real display by using the address of a small heap record as each texture handle
 * and keeping the live addresses in one set. Creation adds to the set, destruction removes from
 * it, and uploads and draws look the handle up first. Draw calls render nothing; they only check
 * the geometry they are given.
 */
#pragma once
// A display for the drawing fuzz targets: it keeps nothing but counts, checks that every texture
// it is handed was created by it and not yet destroyed, and that uploads hold whole textures.
#include <cstdint>
#include <set>

#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/kernel/Host/IDisplay.h"

class CountingDisplay : public nbx::IDisplay
{
public:
    nbx::Rect GetViewport() override { return nbx::Rect{0, 0, 1366, 768}; }
    const uint8_t* GetCapabilities() override { return m_Caps; }
    void SetDrawMode(int32_t) override {}
    nbx::TextureHandle CreateTexture(int32_t width, int32_t height, int32_t format, const void*,
                                     int32_t) override
    {
        Check(width > 0 && height > 0 && width <= 2048 && height <= 2048);
        Texture* t = new Texture{width, height, format};
        m_Live.insert(t);
        return t;
    }
    bool UpdateTexture(nbx::TextureHandle texture, const nbx::Rect* rect, const void* pixels,
                       int32_t byteCount) override
    {
        Texture* t = Known(texture);
        Check(rect != nullptr && pixels != nullptr);
        // The count covers the whole texture even when the rect is smaller: 16x8 takes 128 bytes
        // in format 1 and 512 in any other.
        Check(int64_t(byteCount) == int64_t(t->width) * t->height * (t->format == 1 ? 1 : 4));
        Check(rect->x >= 0 && rect->y >= 0 && rect->x + rect->width <= t->width &&
              rect->y + rect->height <= t->height);
        return true;
    }
    void DestroyTexture(nbx::TextureHandle texture) override
    {
        Texture* t = Known(texture);
        // Leaves the set before the memory goes, so a second destroy of the handle fails the
        // lookup.
        m_Live.erase(t);
        delete t;
    }
    void DrawTexturedRect(nbx::TextureHandle texture, const float*, const nbx::RectF*, uint32_t) override
    {
        Known(texture);
    }
    void DrawIndexedTriangles(nbx::TextureHandle texture, const float*, const float*, const float*,
                              const uint32_t*, int32_t vertexCount, const int32_t* indices,
                              int32_t indexCount) override
    {
        Known(texture);
        for (int32_t i = 0; i < indexCount; ++i)
            Check(indices[i] >= 0 && indices[i] < vertexCount);
    }
    void DrawTriangles(nbx::TextureHandle texture, const float*, const float* positions,
                       const float* texCoords, const uint32_t*, int32_t vertexCount) override
    {
        Known(texture);
        Check(vertexCount % 3 == 0);
        // Two floats per vertex. NaN differs from itself, so the last comparison rejects NaN
        // positions; a NaN coordinate already fails its range test.
        for (int32_t i = 0; i < vertexCount * 2; ++i)
            Check(texCoords[i] >= 0.0f && texCoords[i] <= 1.0f && positions[i] == positions[i]);
        triangles += vertexCount / 3;
    }
    float GetScale() override { return 1.0f; }

    size_t LiveTextures() const { return m_Live.size(); }
    // Grows only in DrawTriangles; indexed draws are checked but not counted.
    int64_t triangles = 0;

private:
    struct Texture
    {
        int32_t width, height, format;
    };
    Texture* Known(nbx::TextureHandle texture)
    {
        Texture* t = static_cast<Texture*>(texture);
        // Compares the address without reading through it, so null or a destroyed handle is caught
        // before its fields are used.
        Check(m_Live.count(t) == 1);
        return t;
    }
    uint8_t m_Caps[kTextureFormatCount] = {kCanCreate, 0, 0, 0, 0, 0, 0};
    std::set<Texture*> m_Live;
};
