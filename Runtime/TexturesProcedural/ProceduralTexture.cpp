/*
 * Moves one output image of a procedural material between the asset, memory and the graphics
 * device. Loading reads the output settings and baked pixels; waking the object then uploads those
 * pixels or a placeholder, and UploadSubstanceTexture later replaces either with generated ones.
 * The flags and contentState in m_Output record what the device holds, so each upload must update
 * them. m_UploadedParameters describes the last baked or generated upload, while m_BakedParameters
 * describes the pixels of m_BakedData and outlives them. Runtime textures also put themselves into
 * their material's properties after a generated upload.
 */
#include "Runtime/TexturesProcedural/ProceduralTexture.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <cstring>

ProceduralTexture::ProceduralTexture(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

// Does not itself delete the device texture; MainThreadCleanup does that.
ProceduralTexture::~ProceduralTexture() = default;

// The order of the calls is the layout of the stream, so a field can't be moved without breaking
// stored data. The names given to the stream often differ from the members: m_UsageMode, for one,
// is stored as "m_LightmapFormat".
template <class TransferFunction> void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_Output.substanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Output.type, "Type");
    transfer.Transfer(m_Output.alphaSource, "AlphaSource");
    transfer.Transfer(m_Output.alphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_Output.alphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_Output.alphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Output.mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Output.format, "Format");
    // Output formats are 0 to 3; anything else counts as compressed with alpha.
    if (m_Output.format < 0 || m_Output.format > 3)
        m_Output.format = 0;
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    // Only a read checks the baked data; a write passes the members on as they are.
    if (transfer.IsReading())
    {
        // Baked data that is shorter than its parameters need is never uploaded.
        const int levels = m_BakedParameters.mipLevels;
        // The limits agree with each other: 16384 is 2 to the 14th, so a full chain down to one
        // pixel has 15 levels. The test runs before the size is computed, so that calculation
        // never sees a zero size or an unknown format.
        const bool plausible = m_BakedParameters.width > 0 && m_BakedParameters.height > 0 && levels >= 1 &&
                               m_BakedParameters.width <= 16384 && m_BakedParameters.height <= 16384 &&
                               levels <= 15 && IsValidTextureFormat(m_BakedParameters.textureFormat);
        // A need of -1 marks implausible parameters, and any data that came with them is dropped.
        // For a 256 x 256 RGBA32 image with one level the need is 256 * 256 * 4 = 262144 bytes, so
        // 200000 bytes would be rejected and a longer array accepted.
        const int64_t need =
            plausible ? int64_t(CalculateImageMipMapSize(m_BakedParameters.width, m_BakedParameters.height,
                                                         m_BakedParameters.textureFormat, levels))
                      : -1;
        if (!m_BakedData.empty() && (need < 0 || int64_t(m_BakedData.size()) < need))
        {
            ErrorStringObject(
                Format("ProceduralTexture %s: the baked data (%zu bytes) is shorter than its size "
                       "needs; the texture shows a placeholder",
                       GetName(), m_BakedData.size())
                    .c_str(),
                GetInstanceID());
            // Data and parameters are cleared together: with a width of 0, AwakeFromLoad falls
            // through to the placeholder and UploadToGfxDevice does nothing.
            m_BakedData.clear();
            m_BakedParameters = TextureParameters();
        }
    }
}

// The template's body is in this file, so each transfer type needs an instantiation here; a new
// one without it would fail to link.
template void ProceduralTexture::Transfer(StreamedBinaryWrite<1>&);
template void ProceduralTexture::Transfer(StreamedBinaryWrite<0>&);
template void ProceduralTexture::Transfer(StreamedBinaryRead<1>&);
template void ProceduralTexture::Transfer(StreamedBinaryRead<0>&);
template void ProceduralTexture::Transfer(SafeBinaryRead&);
template void ProceduralTexture::Transfer(ProxyTransfer&);
template void ProceduralTexture::Transfer(RemapPPtrTransfer&);

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)

ProceduralMaterial* ProceduralTexture::GetProceduralMaterial() const
{
    // The direct pointer wins over the serialized reference, which is resolved only while no
    // pointer has been set.
    if (m_Material != nullptr)
        return m_Material;
    return m_SubstanceMaterial;
}

// The first material set stays: later calls change nothing once m_Material is non-null.
// CreateRuntimeTexture avoids this by assigning the member itself.
void ProceduralTexture::SetSubstanceMaterial(ProceduralMaterial* material)
{
    if (m_Material == nullptr)
        m_Material = material;
}

// With the two baking behaviors the answer is the format last uploaded, which may come from the
// asset. Otherwise, and without a material, it is the format the next generation will use.
TextureFormat ProceduralTexture::GetFormat() const
{
    ProceduralMaterial* material = GetProceduralMaterial();
    if (material != nullptr && (material->GetLoadingBehavior() == kSubstanceBakeAndKeep ||
                                material->GetLoadingBehavior() == kSubstanceBakeAndDiscard))
        return m_UploadedParameters.textureFormat;
    return m_Output.generationFormat;
}

// Chooses the format the generator is asked for from the output's format number. ShuffleOutputs
// and UploadSubstanceTexture both rely on the result, so it has to be refreshed when the output
// settings change.
void ProceduralTexture::UpdateTextureFormat()
{
    static const TextureFormat kByOutputFormat[4] = {kTexFormatDXT5, kTexFormatRGBA32, kTexFormatDXT1,
                                                     kTexFormatRGBA32};
    TextureFormat format =
        kByOutputFormat[(m_Output.format >= 0 && m_Output.format <= 3) ? m_Output.format : 0];
    // ShuffleOutputs fills the alpha channel with picture data for usage modes 3 and 4. DXT1 can't
    // hold a graded alpha, so output format 2 becomes DXT5 for them.
    if (format == kTexFormatDXT1 && (m_Output.usageMode == 3 || m_Output.usageMode == 4))
        format = kTexFormatDXT5;
    m_Output.generationFormat = format;
    m_Output.usageMode = m_UsageMode;
}

TextureColorSpace ProceduralTexture::UploadColorSpace() const
{
    return GetActiveTextureColorSpace();
}

// Does nothing unless kUploaded is set, so repeated calls are harmless. Without a device the flag
// and state are still reset. Since contentState ends as kStateNothing, an upload must set its own
// state after this call.
void ProceduralTexture::DeleteDeviceTexture()
{
    if ((m_Output.flags & TextureOutputDescription::kUploaded) == 0)
        return;
    if (IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Output.flags &= ~TextureOutputDescription::kUploaded;
    m_Output.contentState = TextureOutputDescription::kStateNothing;
}

// Shows a single pixel until real ones arrive. m_UploadedParameters is left alone, so on a new
// texture the data width and height still read 0 and the first generated result counts as a change
// of size.
void ProceduralTexture::UploadWaitingTexture()
{
    DeleteDeviceTexture();
    static const uint8_t kPlaceholder[4] = {0xFF, 0x00, 0x00, 0xFF};
    FlushHeldDraws();
    GetGfxDevice().UploadTexture2D(m_TexID, kTexDim2D, kPlaceholder, 4, 1, 1, kTexFormatARGB32, 1, 1,
                                   m_UsageMode, 0);
    Texture::RegisterTextureID(m_TexID, this);
    m_Output.flags |= TextureOutputDescription::kUploaded;
    m_Output.contentState = TextureOutputDescription::kStatePlaceholder;
    m_TextureSettings.Apply(m_TexID, kTexDim2D, false, 0, false);
}

// Needs a non-zero baked width and height, as it divides by both, and non-empty data; both callers
// check the width and the data first. A width of 512 gives a texel size of 1/512.
void ProceduralTexture::UploadBakedTexture()
{
    DeleteDeviceTexture();
    SetTexelSize(1.0f / float(m_BakedParameters.width), 1.0f / float(m_BakedParameters.height));
    const TextureColorSpace colorSpace = UploadColorSpace();
    UploadTexture2DData(m_TexID, m_BakedData.data(), int(m_BakedData.size()), m_BakedParameters.width,
                        m_BakedParameters.height, m_BakedParameters.mipLevels,
                        m_BakedParameters.textureFormat, 2, m_UsageMode, colorSpace,
                        Texture::GetMasterTextureLimit());
    Texture::RegisterTextureID(m_TexID, this);
    m_Output.flags |= TextureOutputDescription::kUploaded;
    m_Output.contentState = TextureOutputDescription::kStateBaked;
    m_TextureSettings.Apply(m_TexID, kTexDim2D, m_BakedParameters.mipLevels != 1, colorSpace, false);
    // From here on the size getters report the baked image.
    m_UploadedParameters = m_BakedParameters;
    m_MipCount = m_UploadedParameters.mipLevels;
    // The memory copy is freed after the upload but m_BakedParameters stays. That pair, a width
    // without data, is how UploadToGfxDevice knows the pixels must be read from disk again.
    m_BakedData.clear();
}

// Takes over one generated image. An empty size or a null buffer leaves the present texture and
// its state untouched.
void ProceduralTexture::UploadSubstanceTexture(const SubstanceTextureResult& result)
{
    const int width = result.width, height = result.height;
    if (width <= 0 || height <= 0 || result.buffer == nullptr)
        return;
    int mipCount = result.mipCount;
    // A count of 0 stands for the full chain: 256 x 256 gives 9 levels, from 256 down to 1.
    if (mipCount == 0)
        mipCount = CalculateMipMapCount3D(width, height, 1);
    const TextureFormat format = m_Output.generationFormat;
    uint32_t flags = 0;
    // The device texture is dropped only when size, level count or format differ from the last
    // upload, for example when a 512 baked image gives way to a 1024 generated one. A result of
    // the same shape is uploaded over the existing texture with flags 0.
    if (width != m_UploadedParameters.width || height != m_UploadedParameters.height ||
        mipCount != m_UploadedParameters.mipLevels || format != m_UploadedParameters.textureFormat)
    {
        DeleteDeviceTexture();
        flags = 2;
    }
    const int bytes = CalculateImageMipMapSize(width, height, format, mipCount);
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    const TextureColorSpace colorSpace = UploadColorSpace();
    UploadTexture2DData(m_TexID, static_cast<const uint8_t*>(result.buffer), bytes, width, height, mipCount,
                        format, flags, m_UsageMode, colorSpace, Texture::GetMasterTextureLimit());
    Texture::RegisterTextureID(m_TexID, this);
    m_Output.flags |= TextureOutputDescription::kUploaded;
    m_UploadedParameters = TextureParameters{width, height, mipCount, format};
    m_MipCount = mipCount;
    ProceduralMaterial* material = GetProceduralMaterial();
    // A readable material keeps a memory copy for ReadRawPixels, but only of the two formats with
    // four plain bytes per pixel.
    if (material != nullptr && material->IsReadable() &&
        (format == kTexFormatRGBA32 || format == kTexFormatARGB32))
    {
        const uint8_t* pixels = static_cast<const uint8_t*>(result.buffer);
        // Copies the top level only: 64 x 64 gives 16384 bytes, whatever further levels the buffer
        // holds.
        m_BakedData.assign(pixels, pixels + size_t(width) * height * 4);
        m_BakedParameters = m_UploadedParameters;
    }
    // Done after the upload, so the material is switched to this texture once it has generated
    // pixels; until then the material goes on using the stored one.
    if ((m_Output.flags & TextureOutputDescription::kRelink) != 0)
        ReplaceInMaterial();
    m_TextureSettings.Apply(m_TexID, kTexDim2D, mipCount != 1, colorSpace, false);
    m_Output.contentState = TextureOutputDescription::kStateGenerated;
}

// Makes the texture a material generates into, taking its settings from the stored one if there is
// any. Returns null when the object can't be produced. The new texture is awakened while still
// empty and so uploads a placeholder of its own before the settings are copied over it.
ProceduralTexture* ProceduralTexture::CreateRuntimeTexture(ProceduralTexture* stored,
                                                           ProceduralMaterial* material)
{
    ProceduralTexture* texture = static_cast<ProceduralTexture*>(
        Object::Produce(GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->m_SubstanceMaterial = PPtr<ProceduralMaterial>(material);
    texture->m_Material = material;
    // Saved because the assignment of m_Output below overwrites them. If kUploaded were lost,
    // DeleteDeviceTexture would return early and the placeholder would never be deleted.
    const uint32_t keptFlags = texture->m_Output.flags;
    const int keptState = texture->m_Output.contentState;
    if (stored != nullptr)
    {
        texture->m_Output = stored->m_Output;
        texture->m_Output.usageMode = stored->GetUsageMode();
        texture->m_Output.hasData = stored->m_UploadedParameters.width != 0;
        // Remembered so that ReplaceInMaterial can find the properties that still point at the
        // stored texture.
        texture->m_StoredTextureID = stored->GetTextureID();
        texture->SetName(stored->GetName());
        texture->SetUsageModeNoDirtyNoApply(stored->GetUsageMode());
    }
    else
        texture->m_Output = TextureOutputDescription();
    // The device copy the new texture made for itself stays its own.
    texture->m_Output.flags =
        (keptFlags & TextureOutputDescription::kUploaded) | TextureOutputDescription::kRelink;
    texture->m_Output.contentState = keptState;
    // The copied record carries the stored texture's owner, so it is set again to this object.
    texture->m_Output.owner = texture->GetInstanceID();
    // Has to come after the copy, since the format is worked out from the copied output settings.
    texture->UpdateTextureFormat();
    return texture;
}

// Points each material property that shows the stored texture at this one. Properties holding
// another texture, such as one a script has set since, don't match m_StoredTextureID and are left
// as they are.
void ProceduralTexture::ReplaceInMaterial()
{
    ProceduralMaterial* material = GetProceduralMaterial();
    if (material != nullptr)
    {
        material->EnsurePropertiesExist();
        material->SetPropertiesDirty();
        ShaderLab::PropertySheet* sheet = material->GetPropertiesIfBuilt();
        if (sheet != nullptr)
        {
            typedef ShaderLab::PropertySheet Sheet;
            // The names are gathered first and set afterwards, so the sheet is not changed while
            // its section is being walked.
            std::vector<int> names;
            for (int i = sheet->GetSectionBegin(Sheet::kTexEnvs); i < sheet->GetSectionEnd(Sheet::kTexEnvs);
                 ++i)
            {
                const ShaderLab::TexEnv* env = sheet->GetTexEnv(sheet->GetPropertyName(i));
                if (env != nullptr && env->GetGivenTextureID() == m_StoredTextureID)
                    names.push_back(sheet->GetPropertyName(i));
            }
            for (int name : names)
            {
                ShaderLab::FastPropertyName property;
                property.index = name;
                material->SetTexture(property, this);
            }
        }
    }
    // Cleared even when no material or no matching property was found, so later uploads don't
    // search again.
    m_Output.flags &= ~TextureOutputDescription::kRelink;
}

// Replaces the settings but keeps flags and contentState, which describe this object's own device
// texture and not the incoming record.
void ProceduralTexture::SetOutputRecord(const TextureOutputDescription& description)
{
    const uint32_t flags = m_Output.flags;
    const int state = m_Output.contentState;
    m_Output = description;
    m_Output.flags = flags;
    m_Output.contentState = state;
    // Only ever raises hasData; with nothing uploaded the incoming value stands.
    if (m_UploadedParameters.width != 0)
        m_Output.hasData = true;
}

// Writes the top level as RGBA32; the destination must have room for baked width * baked height *
// 4 bytes. The two setting mistakes are logged as warnings, while missing or short data returns
// false silently.
bool ProceduralTexture::ReadRawPixels(uint8_t* destination) const
{
    ProceduralMaterial* material = GetProceduralMaterial();
    // Only output format 1 is accepted. Format 3 is refused although it too is generated as
    // RGBA32.
    if (m_Output.format != 1)
    {
        WarningStringObject(
            Format("Substance %s should be set to RAW in order to use GetPixels32 on its texture "
                   "outputs.",
                   material != nullptr ? material->GetName() : "")
                .c_str(),
            0);
        return false;
    }
    // A texture without a material passes this test and depends on the data checks below.
    if (material != nullptr && !material->IsReadable())
    {
        WarningStringObject(
            Format("The isReadable property of Substance %s should be set to true in order to use "
                   "GetPixels32 on its texture outputs.",
                   material->GetName())
                .c_str(),
            0);
        return false;
    }
    const TextureFormat format = m_BakedParameters.textureFormat;
    if (m_BakedData.empty() || (format != kTexFormatRGBA32 && format != kTexFormatARGB32))
        return false;
    const int width = m_BakedParameters.width, height = m_BakedParameters.height;
    if (m_BakedData.size() < size_t(width) * height * 4)
        return false;
    ImageReference source(width, height, width * 4, format, const_cast<uint8_t*>(m_BakedData.data()));
    ImageReference target(width, height, width * 4, kTexFormatRGBA32, destination);
    // The blit reorders the channels when the kept pixels are ARGB32.
    BlitImage(target, source, 0);
    return true;
}

// Succeeds only when the baked and uploaded sizes agree, yet always leaves rgba at the uploaded
// size. With 256 x 256 baked and 128 x 128 uploaded, the buffer starts at 262144 bytes, is cut to
// 65536 and the result is false. With nothing uploaded it is one pixel of four bytes.
bool ProceduralTexture::GetPixels32(std::vector<uint8_t>& rgba) const
{
    const int width = std::max(1, GetDataWidth()), height = std::max(1, GetDataHeight());
    // Room for whichever is larger: the read writes the baked size, the caller gets the data size.
    const size_t baked =
        size_t(std::max(0, m_BakedParameters.width)) * size_t(std::max(0, m_BakedParameters.height));
    rgba.assign(std::max(baked, size_t(width) * height) * 4, 0);
    const bool read = ReadRawPixels(rgba.data());
    rgba.resize(size_t(width) * height * 4);
    return read && m_BakedParameters.width == width && m_BakedParameters.height == height;
}

// Ignores the image index, as there is just one image. A null destination fails without a log;
// other failures log an error on top of any warning from ReadRawPixels.
bool ProceduralTexture::ExtractImage(ImageReference* destination, int) const
{
    if (destination == nullptr)
        return false;
    bool ok = false;
    // The pixels go straight into the destination only if format, size and row length all match,
    // because ReadRawPixels writes tightly packed rows.
    if (destination->GetFormat() == kTexFormatRGBA32 && destination->GetWidth() == m_BakedParameters.width &&
        destination->GetHeight() == m_BakedParameters.height &&
        destination->GetRowBytes() == m_BakedParameters.width * 4)
        ok = ReadRawPixels(destination->GetImageData());
    else if (m_BakedParameters.width > 0 && m_BakedParameters.height > 0)
    {
        // Any other destination gets the pixels through a temporary RGBA32 image, which the blit
        // converts and fits.
        Image temporary(m_BakedParameters.width, m_BakedParameters.height, kTexFormatRGBA32);
        ok = temporary.GetImageData() != nullptr && temporary.GetRowBytes() == m_BakedParameters.width * 4 &&
             ReadRawPixels(temporary.GetImageData());
        if (ok)
            BlitImage(*destination, temporary, 2);
    }
    if (!ok)
        ErrorStringObject("Texture data not accessible.", GetInstanceID());
    return ok;
}

// Settles the owner and material, then makes sure the device has something to show. Baked pixels
// are preferred; the placeholder is used only when there are none and nothing is uploaded.
void ProceduralTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Output.owner = GetInstanceID();
    if ((int(mode) & 2) == 0)
        SetSubstanceMaterial(static_cast<ProceduralMaterial*>(m_SubstanceMaterial));
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        // Higher states are left alone, so waking the object again doesn't replace their texture
        // with baked pixels.
        if (m_Output.contentState < 2)
            UploadBakedTexture();
    }
    else if (m_Output.contentState == TextureOutputDescription::kStateNothing)
        UploadWaitingTexture();
    UpdateTextureFormat();
}

// Adds just the choice of format, which needs no device; the uploads are left to AwakeFromLoad.
void ProceduralTexture::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    UpdateTextureFormat();
}

void ProceduralTexture::MainThreadCleanup()
{
    DeleteDeviceTexture();
    Super::MainThreadCleanup();
}

// Only the device copy goes. The parameters stay, so UploadToGfxDevice can restore the texture.
void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    DeleteDeviceTexture();
}

// Restores the texture from baked pixels: from memory if they are still there, else by reloading
// the object, whose awakening uploads them. Without baked parameters nothing is uploaded here.
void ProceduralTexture::UploadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (!m_BakedData.empty())
    {
        UploadBakedTexture();
        return;
    }
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(this);
}
