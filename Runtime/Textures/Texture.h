#pragma once
// Texture (class 27): the abstract base of every texture asset. It holds what all textures
// share: the device texture ID drawn at construction, the texel size and mip count, and the
// process-wide map from texture IDs back to textures. Subclasses add their pixel data and
// their upload paths.

#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class ImageReference;

// The sampler settings every texture carries; serialized as "GLTextureSettings" (four plain
// 4-byte fields, in this order).
struct TextureSettings
{
    int m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int m_Aniso = 1;      // requested anisotropy; 0 none
    float m_MipBias = 0.0f;
    int m_WrapMode = 0; // 0 repeat, 1 clamp

    static const char* GetTypeString() { return "GLTextureSettings"; }
    void Reset() { *this = TextureSettings(); }
    // Clamps the filter mode into 0..2 and the wrap mode into 0..1.
    void CheckConsistency();
    // The anisotropy the device gets: 1 for no anisotropy or point filtering, else m_Aniso
    // within the user limits.
    int GetEffectiveAniso() const;
    // Sends the settings to the device for the texture.
    void Apply(TextureID texture, TextureDimension dimension, bool hasMipMap, TextureColorSpace colorSpace,
               bool npot) const;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};
static_assert(sizeof(TextureSettings) == 16, "the serialized sampler settings are four 4-byte fields");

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
    // Copies the top mip level of one image into `destination`; the base has no pixels.
    virtual bool ExtractImage(ImageReference* destination, int imageIndex) const { return false; }
    // Pushes the sampler settings to the device.
    virtual void ApplySettings();

    void CheckConsistency() override;
    void Reset() override;

    // Setters apply the settings only when the value changes.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetMipMapBiasNoDirty(float bias) { SetMipMapBias(bias); }
    void SetUsageMode(TextureUsageMode mode);
    void SetStoredColorSpace(TextureColorSpace colorSpace);
    void SetUsageModeNoDirtyNoApply(TextureUsageMode mode) { m_UsageMode = mode; }
    void SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace colorSpace) { m_ColorSpace = colorSpace; }
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    // The stored colour space in linear rendering; 0 (linear) in gamma rendering.
    TextureColorSpace GetActiveTextureColorSpace() const;
    // The back end's own texture object, for native plug-ins.
    void* GetNativeTexturePtr() const;

    // Reference count (starts at 0); the Release that takes it from 1 to 0 destroys the
    // texture at once.
    void Retain() { ++m_RefCount; }
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // Leaves the texture-ID map, returns the ID to the device and sets it to 0. A stored
    // texture going away also advances the unload count.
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
    // How many stored textures (read from a file) have left memory so far. Such a texture is
    // read back under its instance ID with a new texture ID, so whoever keeps texture IDs of
    // stored textures compares this count and looks its references up again when it moved.
    static uint32_t GetStoredTextureUnloadCount();
    // Removes an entry (a texture's second device texture going away).
    static void UnregisterTextureID(TextureID textureID);
    static void InitializeClass();
    static void CleanupClass();

    // Top mip levels skipped on upload; a new limit with reloadTextures re-uploads every
    // live texture that is not procedural.
    static int GetMasterTextureLimit();
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    // Anisotropic filtering: 0 disabled, 1 per texture, 2 forced on with the global minimum.
    static int GetAnisoLimit();
    static void SetAnisoLimit(int mode);
    // -1 stands for the defaults (9 and 16).
    static void SetGlobalAnisoLimits(int minimum, int maximum);
    static void SetUserAnisoLimits(int minimum, int maximum);
    static void GetUserAnisoLimits(int& minimum, int& maximum);
    // After a device reset: unloads and/or uploads every live texture that is not procedural.
    static void ReloadAll(bool unload, bool load, bool forceUnloadAll);

protected:
    TextureSettings m_TextureSettings;
    TextureID m_TexID;
    void* m_TexData = nullptr; // the pixel block of subclasses that keep one
    TextureUsageMode m_UsageMode = 0;
    TextureColorSpace m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int m_MipCount = 1;
    int m_RefCount = 0;

private:
    // Re-applies the settings of every live texture after a change of the aniso limits.
    static void ApplyAnisoLimit(bool force);
};

// The procedural-material reload that texture reloads trigger; nothing until the
// procedural-material classes install theirs.
void ReloadAllProceduralMaterials(bool unload, bool load);
void SetReloadAllProceduralMaterialsFunction(void (*function)(bool unload, bool load));
// Marks every live sprite dirty after its texture was reloaded (sprites are not in this
// player yet: nothing to mark).
void MarkAllSpritesDirty();

// Whether the device takes a texture whose sides are not powers of two: full support for a
// mipmapped one, at least restricted support for one without mips.
bool IsNPOTTextureAllowed(bool mipmapped);
