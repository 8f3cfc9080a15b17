/*
 * Keeps what all textures have in common: an ID on the graphics device, sampler settings, a lookup
 * from ID to object, and process-wide limits. A setter stores a changed value and sends the whole
 * set of sampler settings to the device again. The anisotropy limits act when settings are sent,
 * so changing a limit means going through the live textures and applying their settings once more.
 * The lookup map exists only between InitializeClass and CleanupClass, and the functions that
 * search or change it outside that time do nothing.
 */
#include "Runtime/Textures/Texture.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Memory/MemLabels.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

namespace
{
typedef std::map<TextureID, Texture*> TextureIDMap;
TextureIDMap* s_TextureIDMap = nullptr;
// Atomic, so the count can be read from other threads. Relaxed order is enough because no other
// data is published through it.
std::atomic<uint32_t> s_StoredTextureUnloadCount{0};

// Process-wide texture quality controls (main thread only).
int gMasterTextureLimit = 0;
// 0 holds anisotropy at 1, 2 applies the global minimum and maximum, and other values apply only
// the global maximum; see ApplyAnisoLimit.
int gAnisoLimit = 1;
int gGlobalMinAniso = 9;
int gGlobalMaxAniso = 16;
// The range in force, read by GetEffectiveAniso. ApplyAnisoLimit derives it from the mode and the
// global pair above.
int gUserMinAniso = 1;
int gUserMaxAniso = 16;

constexpr int kProceduralTextureClassID = 186;

// The live textures at this moment (their settings or uploads may create or destroy none).
std::vector<Texture*> LiveTexturesForReload(bool skipProcedural)
{
    std::vector<int32_t> ids;
    Object::FindInstanceIDsOfType(Texture::GetClassIDStatic(), ids, true);
    std::vector<Texture*> textures;
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        // An ID may no longer lead to an object, so null is skipped. Callers leave out procedural
        // textures when they go on to call ReloadAllProceduralMaterials, which would otherwise
        // handle them a second time.
        if (object == nullptr || (skipProcedural && object->IsDerivedFrom(kProceduralTextureClassID)))
            continue;
        textures.push_back(static_cast<Texture*>(object));
    }
    return textures;
}

void RegisterTextureClass()
{
    Texture::RegisterClass();
}

// The constructor of this static object registers the hooks during static initialization, before
// any class is initialized.
struct TextureClassHooks
{
    TextureClassHooks()
    {
        RegisterInitializeClassCallback(Texture::GetClassIDStatic(), &RegisterTextureClass,
                                        &Texture::InitializeClass, nullptr, &Texture::CleanupClass);
    }
} s_TextureClassHooks;

} // namespace

// The ID is reserved here, but FindTextureByID does not know the texture until RegisterTextureID
// is called.
Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_TexID(GfxDevice::CreateTextureID())
{
}

Texture::~Texture() = default;

// The map entry goes before the ID is freed, so a reused ID cannot lead to this dying object. Both
// steps need m_TexID, hence it is zeroed after them. The device test lets textures outlive the
// device.
void Texture::MainThreadCleanup()
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(m_TexID);
    if (m_TexID != 0 && IsGfxDevice())
        GetRealGfxDevice().FreeTextureID(m_TexID);
    m_TexID = 0;
    if (IsPersistent())
        s_StoredTextureUnloadCount.fetch_add(1, std::memory_order_relaxed);
    NamedObject::MainThreadCleanup();
}

uint32_t Texture::GetStoredTextureUnloadCount()
{
    return s_StoredTextureUnloadCount.load(std::memory_order_relaxed);
}

Texture* Texture::FindTextureByID(TextureID textureID)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    TextureIDMap::const_iterator found = s_TextureIDMap->find(textureID);
    return found != s_TextureIDMap->end() ? found->second : nullptr;
}

void Texture::RegisterTextureID(TextureID textureID, Texture* texture)
{
    // ID 0 means no texture and is never entered. emplace keeps an existing entry, so an ID must
    // be unregistered before it can point to another texture.
    if (s_TextureIDMap != nullptr && textureID != 0 && texture != nullptr)
        s_TextureIDMap->emplace(textureID, texture);
}

void Texture::UnregisterTextureID(TextureID textureID)
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(textureID);
}

void Texture::InitializeClass()
{
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = new (kMemTexture, false, 16, __FILE__, __LINE__) TextureIDMap();
}

void Texture::CleanupClass()
{
    // The map does not own the textures; only the map itself is freed.
    delete_internal(s_TextureIDMap, kMemTexture);
    s_TextureIDMap = nullptr;
}

// ---------------------------------------------------------------------------------------
// Sampler settings

void TextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

// An anisotropy of 0 or filter mode 0 gives 1 and ignores the minimum. Other values are clamped:
// with a range of 9 to 16, a setting of 1 becomes 9, but 0 stays off and gives 1.
int TextureSettings::GetEffectiveAniso() const
{
    if (m_Aniso == 0 || m_FilterMode == 0)
        return 1;
    if (m_Aniso < gUserMinAniso)
        return gUserMinAniso;
    if (m_Aniso > gUserMaxAniso)
        return gUserMaxAniso;
    return m_Aniso;
}

void TextureSettings::Apply(TextureID texture, TextureDimension dimension, bool hasMipMap,
                            TextureColorSpace colorSpace, bool npot) const
{
    // Without a device the settings simply stay in the object.
    if (!IsGfxDevice())
        return;
    GetGfxDevice().SetTextureParams(texture, dimension, m_FilterMode, m_WrapMode, GetEffectiveAniso(),
                                    m_MipBias, hasMipMap, colorSpace);
}

// ---------------------------------------------------------------------------------------
// Texture settings and reference count

void Texture::ApplySettings()
{
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), false);
}

void Texture::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    NamedObject::Reset();
    m_UsageMode = 0;
    m_ColorSpace = 0;
}

// An unchanged value returns early and saves the device call. A change can alter the anisotropy
// sent as well, since that depends on the filter mode.
void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetUsageMode(TextureUsageMode mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(TextureColorSpace colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

TextureColorSpace Texture::GetActiveTextureColorSpace() const
{
    // The stored colour space counts only while the active one is 1; otherwise the device is given
    // 0.
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

void* Texture::GetNativeTexturePtr() const
{
    return IsGfxDevice() ? GetGfxDevice().GetNativeTexturePointer(m_TexID) : nullptr;
}

// The last release destroys the object, so the caller must not use the pointer afterwards.
void Texture::Release()
{
    if (--m_RefCount == 0)
        DestroySingleObject(this);
}

// ---------------------------------------------------------------------------------------
// Global limits and reloads

int Texture::GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == gMasterTextureLimit)
        return;
    // Stored before the reload so that uploads started below already see the new limit. Without a
    // reload, textures on the device stay as they are.
    gMasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    for (Texture* texture : LiveTexturesForReload(true))
    {
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    ReloadAllProceduralMaterials(true, true);
    MarkAllSpritesDirty();
}

int Texture::GetAnisoLimit()
{
    return gAnisoLimit;
}

void Texture::ApplyAnisoLimit(bool force)
{
    switch (gAnisoLimit)
    {
    case 0:
        SetUserAnisoLimits(1, 1);
        break;
    case 2:
        SetUserAnisoLimits(gGlobalMinAniso, gGlobalMaxAniso);
        break;
    default:
        SetUserAnisoLimits(1, gGlobalMaxAniso);
        break;
    }
    // Procedural textures are included because only sampler settings are sent; nothing is uploaded
    // again.
    for (Texture* texture : LiveTexturesForReload(false))
        texture->ApplySettings();
}

void Texture::SetAnisoLimit(int mode)
{
    if (mode == gAnisoLimit)
        return;
    gAnisoLimit = mode;
    ApplyAnisoLimit(false);
}

void Texture::SetGlobalAnisoLimits(int minimum, int maximum)
{
    // -1 stands for the default and is replaced before the comparison, so passing -1 twice while 9
    // and 16 are set counts as no change.
    if (minimum == -1)
        minimum = 9;
    if (maximum == -1)
        maximum = 16;
    if (minimum == gGlobalMinAniso && maximum == gGlobalMaxAniso)
        return;
    gGlobalMinAniso = minimum;
    gGlobalMaxAniso = maximum;
    ApplyAnisoLimit(true);
}

// Changes the range only. Live textures follow when their settings are next applied, and the next
// ApplyAnisoLimit overwrites these values.
void Texture::SetUserAnisoLimits(int minimum, int maximum)
{
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
}

void Texture::GetUserAnisoLimits(int& minimum, int& maximum)
{
    minimum = gUserMinAniso;
    maximum = gUserMaxAniso;
}

// The two steps can be requested separately, to drop textures now and bring them back later. With
// both, each texture is unloaded and uploaded again before the next one is touched.
void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    for (Texture* texture : LiveTexturesForReload(true))
    {
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            texture->UploadToGfxDevice();
    }
    ReloadAllProceduralMaterials(unload, load);
    MarkAllSpritesDirty();
}

namespace
{
// Null until a function is installed, and then reloading procedural materials does nothing.
void (*s_ReloadAllProceduralMaterials)(bool unload, bool load) = nullptr;
}

void SetReloadAllProceduralMaterialsFunction(void (*function)(bool unload, bool load))
{
    s_ReloadAllProceduralMaterials = function;
}

void ReloadAllProceduralMaterials(bool unload, bool load)
{
    if (s_ReloadAllProceduralMaterials != nullptr)
        s_ReloadAllProceduralMaterials(unload, load);
}

void MarkAllSpritesDirty() {}

bool IsNPOTTextureAllowed(bool mipmapped)
{
    const int support = GetGraphicsCaps().npotSupport;
    // Level 0 allows neither kind, 1 allows only textures without mips, and 2 allows both.
    return mipmapped ? support == 2 : support >= 1;
}
