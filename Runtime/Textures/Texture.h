#pragma once
// Texture (class 27): the abstract base of every texture asset. It holds what all textures
// share: the device texture ID drawn at construction, the texel size and mip count, and the
// process-wide map from texture IDs back to textures. Subclasses add their pixel data and
// their upload paths.

#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class Texture : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(Texture, "Texture", NamedObject, 27, true, false)
public:
    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;

    virtual TextureDimension GetDimension() const = 0;
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual bool IsNPOTAllowed() const { return false; }
    // Size of the device texture.
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int CountMipmaps() const { return m_MipCount; }
    // Frees the device copy / recreates it.
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;

    // Leaves the texture-ID map, returns the ID to the device and sets it to 0.
    void MainThreadCleanup() override;
    // Textures are tracked by their users, not by the garbage-dependency walk.
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    TextureID GetTextureID() const { return m_TexID; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    TextureUsageMode GetUsageMode() const { return m_UsageMode; }
    TextureColorSpace GetStoredColorSpace() const { return m_ColorSpace; }

    // The texture registered under the ID, or null. Valid between InitializeClass and
    // CleanupClass.
    static Texture* FindTextureByID(TextureID textureID);
    // Enters a texture whose data reached the device; an ID already present keeps its entry.
    static void RegisterTextureID(TextureID textureID, Texture* texture);
    static void InitializeClass();
    static void CleanupClass();

protected:
    TextureID m_TexID;
    TextureUsageMode m_UsageMode = 0;
    TextureColorSpace m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
};

// Whether the device takes a texture whose sides are not powers of two: full support for a
// mipmapped one, at least restricted support for one without mips.
bool IsNPOTTextureAllowed(bool mipmapped);
