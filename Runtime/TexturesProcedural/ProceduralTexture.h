/*
 * Holds an output image's settings together with two descriptions of its pixels: one for what was
 * last uploaded and one for the baked or readable copy in memory. The size getters answer from the
 * uploaded description, while the pixel readers use the baked one, so the two can disagree until a
 * generated result is kept. The material is reached through a direct pointer or, failing that, a
 * serialized reference.
 */
#pragma once
// ProceduralTexture (class 186): one output image of a procedural material. Until generated
// pixels arrive it shows the pixels baked into the asset or a one-pixel placeholder.

#include "Runtime/TexturesProcedural/SubstanceTypes.h"
#include "Runtime/Textures/Texture.h"

#include <vector>

class ProceduralMaterial;

// Serialized as "TextureParameters": four ints; format 62 stands for none.
struct TextureParameters
{
    // A width of 0 means there is no image, and the texture's code tests it before using the other
    // fields.
    int width = 0;
    int height = 0;
    int mipLevels = 0;
    int textureFormat = 62;
    static const char* GetTypeString() { return "TextureParameters"; }
    // The four fields are stored in this order, which existing assets depend on.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

class ProceduralTexture : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(ProceduralTexture, "ProceduralTexture", Texture, 186, false, false)
public:
    ProceduralTexture(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    TextureDimension GetDimension() const override { return kTexDim2D; }
    // Reads 0 while only the placeholder has been shown, so callers that divide or allocate by it
    // must allow for that, as GetPixels32 does.
    int GetDataWidth() const override { return m_UploadedParameters.width; }
    int GetDataHeight() const override { return m_UploadedParameters.height; }
    bool HasMipMap() const override { return m_UploadedParameters.mipLevels != 1; }
    int CountMipmaps() const override { return m_UploadedParameters.mipLevels; }
    bool IsNPOTAllowed() const override { return false; }
    bool ExtractImage(ImageReference* destination, int imageIndex) const override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void MainThreadCleanup() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    static ProceduralTexture* CreateRuntimeTexture(ProceduralTexture* stored, ProceduralMaterial* material);
    void SetSubstanceMaterial(ProceduralMaterial* material);
    void UpdateTextureFormat();
    void UploadWaitingTexture();
    void UploadBakedTexture();
    void UploadSubstanceTexture(const SubstanceTextureResult& result);
    bool ReadRawPixels(uint8_t* destination) const;
    void ReplaceInMaterial();
    // Makes the next generated result count as a change of size, since its width is above 0, so
    // UploadSubstanceTexture drops the device texture and creates it anew.
    void ResetUploadedParameters() { m_UploadedParameters = TextureParameters(); }
    void SetOutputRecord(const TextureOutputDescription& description);

    ProceduralMaterial* GetProceduralMaterial() const;
    int GetProceduralOutputType() const { return m_Output.type; }
    // Follows the output setting, not the pixel format: format 3 is generated as RGBA32 yet
    // reports no alpha.
    bool GetHasAlpha() const { return m_Output.format == 0 || m_Output.format == 1; }
    bool HasBeenGenerated() const
    {
        return m_Output.contentState == TextureOutputDescription::kStateGenerated;
    }
    TextureFormat GetFormat() const;
    // The whole image as RGBA32 (width x height of the data, each at least 1); false without
    // readable pixels.
    bool GetPixels32(std::vector<uint8_t>& rgba) const;

    TextureOutputDescription& GetOutputDescription() { return m_Output; }
    const TextureOutputDescription& GetOutputDescription() const { return m_Output; }
    const TextureParameters& GetUploadedParameters() const { return m_UploadedParameters; }
    // Whoever fills the baked data through these references must set matching parameters, as an
    // upload trusts the two to agree.
    TextureParameters& GetBakedParameters() { return m_BakedParameters; }
    std::vector<uint8_t>& GetBakedData() { return m_BakedData; }
    // Changes only the serialized reference; GetProceduralMaterial keeps returning m_Material if
    // that is set.
    void SetSubstanceMaterialPPtr(int32_t instanceID) { m_SubstanceMaterial.SetInstanceID(instanceID); }
    int32_t GetSubstanceMaterialInstanceID() const { return m_SubstanceMaterial.GetInstanceID(); }
    TextureID GetStoredTextureID() const { return m_StoredTextureID; }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void DeleteDeviceTexture();
    TextureColorSpace UploadColorSpace() const;

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    // Not owned and not serialized; set while waking or when the runtime texture is created.
    ProceduralMaterial* m_Material = nullptr;
    // Not serialized; stays at zero until a baked or generated upload.
    TextureParameters m_UploadedParameters;
    // Emptied after a baked upload and filled again from generated pixels if the material is
    // readable.
    std::vector<uint8_t> m_BakedData;
    std::vector<uint8_t> m_UnusedData;
    TextureParameters m_BakedParameters;
    // Device ID of the stored texture a runtime texture replaces, compared with the material's
    // properties when relinking.
    TextureID m_StoredTextureID;
    TextureOutputDescription m_Output;
};
