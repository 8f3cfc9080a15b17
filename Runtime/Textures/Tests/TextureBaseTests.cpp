// The texture base over a device that records sampler calls: settings applied only on
// change, the effective anisotropy under the three aniso modes, the user limits and their
// messages, the master texture limit's reloads and the reference count.

#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/SoftwareCursor.h"

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Serialization/ProxyTransfer.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Free in the engine's table (320 is the director player's, which the class hooks of other
// tests of the process register), below the registry's 321 class IDs.
const int kTextureBaseTestClassID = 318;
// Reloads tell procedural textures by this ID. Under another one the class below would be reloaded
// like the rest and the master limit test would fail.
const int kProceduralTestClassID = 186;

// Smallest concrete Texture: a fixed 4 x 4 2D size and device hooks that do no more than count
// their calls. The cursor test relies on that size for the rectangle it expects.
class TextureBaseTestTexture : public Texture
{
    ZELVA_DECLARE_OBJECT_CLASS(TextureBaseTestTexture, "TextureBaseTestTexture", Texture,
                               kTextureBaseTestClassID, false, false)
public:
    TextureBaseTestTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}
    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
    void UnloadFromGfxDevice(bool) override { ++unloads; }
    void UploadToGfxDevice() override { ++uploads; }
    int unloads = 0;
    int uploads = 0;
};

// Stands for procedural textures (their class ID), which reloads leave to their materials.
class TextureBaseProceduralTexture : public TextureBaseTestTexture
{
    // Derives from the counting texture, so a reload that wrongly touches it shows up in the same
    // counters.
    ZELVA_DECLARE_OBJECT_CLASS(TextureBaseProceduralTexture, "ProceduralTexture", TextureBaseTestTexture,
                               kProceduralTestClassID, false, false)
public:
    TextureBaseProceduralTexture(MemLabelId label, ObjectCreationMode mode)
        : TextureBaseTestTexture(label, mode)
    {
    }
};

// One recorded SetTextureParams call, reduced to the arguments the tests compare.
struct SamplerCall
{
    TextureID texture;
    int filter, wrap, aniso;
};

// Records sampler settings as they reach the device, after the texture code has resolved them. The
// unnamed parameters are dropped, so a change of mip bias or colour space can be seen just as one
// more call.
class SamplerRecordingDevice : public GfxDevice
{
public:
    SamplerRecordingDevice() : GfxDevice(kGfxRendererNull) {}
    void SetTextureParams(TextureID texture, TextureDimension, int filterMode, int wrapMode, int anisoLevel,
                          float, bool, TextureColorSpace) override
    {
        calls.push_back({texture, filterMode, wrapMode, anisoLevel});
    }
    std::vector<SamplerCall> calls;
};

// Returns the shared captured lines by reference, so clearing them here clears them for everyone.
std::vector<std::string>& TextureBaseMessages()
{
    return logcapture::Lines();
}

// Fixture for the texture base. Textures made through Make are destroyed in TearDown, and the
// static texture limits, which outlive a test, are set back there.
class TextureBaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        // Make produces textures by class ID, so both test classes need to be registered before
        // the classes are initialised.
        RegisterInitializeClassCallback(
            kTextureBaseTestClassID, [] { TextureBaseTestTexture::RegisterClass(); }, nullptr, nullptr,
            nullptr);
        RegisterInitializeClassCallback(
            kProceduralTestClassID, [] { TextureBaseProceduralTexture::RegisterClass(); }, nullptr, nullptr,
            nullptr);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        // Swapped in so that sampler calls land in m_Device. The old device is kept for TearDown,
        // which must restore it before destroying the graphics device.
        m_Previous = SetGfxDevice(&m_Device);
        TextureBaseMessages().clear();
    }
    void TearDown() override
    {
        // Destroyed before the limits are reset, because a changed limit is applied again to live
        // textures.
        for (Texture* texture : m_Textures)
            Object::DestroyObjectLocked(texture);
        // Static state: mode 1, no global override, user range 1 to 16, full-size textures. The
        // final false lets the master limit change without a reload.
        Texture::SetAnisoLimit(1);
        Texture::SetGlobalAnisoLimits(-1, -1);
        Texture::SetUserAnisoLimits(1, 16);
        Texture::SetMasterTextureLimit(0, false);
        SetGfxDevice(m_Previous);
        DestroyGfxDevice();
    }
    // The cast is unchecked, so the class ID must belong to T. Passing a different T without its
    // ID would give a wrongly typed pointer.
    template <class T = TextureBaseTestTexture> T* Make(int classID = kTextureBaseTestClassID)
    {
        T* texture = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        return texture;
    }
    SamplerRecordingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<Texture*> m_Textures;
};

TEST_F(TextureBaseTest, SettersApplyOnlyOnChange)
{
    TextureBaseTestTexture* texture = Make();
    ASSERT_NE(texture, nullptr);
    // Filter 1, wrap 0 and bias 0 are what a new texture already has, so none of the three calls
    // may reach the device.
    texture->SetFilterMode(1); // the default
    texture->SetWrapMode(0);
    texture->SetMipMapBias(0.0f);
    EXPECT_TRUE(m_Device.calls.empty());
    texture->SetFilterMode(2);
    ASSERT_EQ(m_Device.calls.size(), 1u);
    EXPECT_EQ(m_Device.calls[0].texture, texture->GetTextureID());
    EXPECT_EQ(m_Device.calls[0].filter, 2);
    texture->SetWrapMode(1);
    texture->SetUsageMode(2);
    texture->SetStoredColorSpace(1);
    texture->SetMipMapBias(-0.5f);
    // One call from the filter change plus one from each of the four setters since.
    EXPECT_EQ(m_Device.calls.size(), 5u);
    // Changes the value alone: the count stays at 5 although the mode is now 3.
    texture->SetUsageModeNoDirtyNoApply(3);
    EXPECT_EQ(m_Device.calls.size(), 5u);
    EXPECT_EQ(texture->GetUsageMode(), 3);

    // Values from data are clamped.
    texture->GetSettings().m_FilterMode = 7;
    // Written straight into the settings, as loading would, so no setter sees the bad values.
    // CheckConsistency then pulls 7 down to 2 and -2 up to 0.
    texture->GetSettings().m_WrapMode = -2;
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetFilterMode(), 2);
    EXPECT_EQ(texture->GetWrapMode(), 0);
}

TEST_F(TextureBaseTest, EffectiveAnisotropyUnderEachMode)
{
    TextureBaseTestTexture* texture = Make();
    struct Case
    {
        int mode, filter, aniso, expected;
    };
    // Mode 0 gives 1. Mode 1 takes the texture's own value kept within 1 to 16, so 0 becomes 1 and
    // 40 becomes 16. Mode 2 also raises low values to 9: 1 becomes 9, 12 stays, 30 is cut to 16. A
    // texture set to 0 stays at 1 even in mode 2, and so does one with filter 0.
    const Case cases[] = {
        {1, 1, 0, 1}, {1, 0, 8, 1},   {1, 1, 8, 8},  {1, 2, 40, 16}, {0, 2, 8, 1},
        {2, 1, 1, 9}, {2, 2, 12, 12}, {2, 0, 12, 1}, {2, 1, 0, 1},   {2, 1, 30, 16},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << test.mode << " filter " << test.filter << " aniso " << test.aniso);
        Texture::SetAnisoLimit(test.mode);
        texture->GetSettings().m_FilterMode = test.filter;
        texture->GetSettings().m_Aniso = test.aniso;
        // Cleared after the mode is set, because a mode change already applies the settings to
        // live textures. What remains is the single call from ApplySettings.
        m_Device.calls.clear();
        texture->ApplySettings();
        ASSERT_EQ(m_Device.calls.size(), 1u);
        EXPECT_EQ(m_Device.calls[0].aniso, test.expected);
    }
    // A mode change re-applies every live texture; the same mode again does nothing.
    Make();
    // The loop ended in mode 2, so this is a real change. Its calls are dropped before the same
    // mode is set again.
    Texture::SetAnisoLimit(1);
    m_Device.calls.clear();
    Texture::SetAnisoLimit(1);
    EXPECT_TRUE(m_Device.calls.empty());
    Texture::SetAnisoLimit(0);
    // One call for each of the two live textures.
    EXPECT_EQ(m_Device.calls.size(), 2u);
    m_Device.calls.clear();
    Texture::SetGlobalAnisoLimits(-1, -1); // already the defaults
    EXPECT_TRUE(m_Device.calls.empty());
    Texture::SetGlobalAnisoLimits(4, 8);
    EXPECT_EQ(m_Device.calls.size(), 2u) << "applied again under the unchanged mode";
}

TEST_F(TextureBaseTest, UserLimitsOutsideTheRangeAreLoggedAndKept)
{
    // Both values lie outside 1 to 16. They are stored as given and not clamped, with one message
    // for each.
    Texture::SetUserAnisoLimits(0, 17);
    // Start values that differ from both expected results, so the getter has to write them.
    int minimum = -1, maximum = -1;
    Texture::GetUserAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 17);
    ASSERT_EQ(TextureBaseMessages().size(), 2u);
    EXPECT_NE(TextureBaseMessages()[0].find("gUserMinAniso < 1"), std::string::npos);
    EXPECT_NE(TextureBaseMessages()[1].find("gUserMaxAniso > 16"), std::string::npos);
}

TEST_F(TextureBaseTest, MasterLimitReloadsEveryLiveNonProceduralTextureOnce)
{
    // The counters start at zero, so the checks below are running totals and depend on the order
    // of the calls.
    TextureBaseTestTexture* a = Make();
    TextureBaseTestTexture* b = Make();
    TextureBaseProceduralTexture* procedural = Make<TextureBaseProceduralTexture>(kProceduralTestClassID);
    ASSERT_NE(procedural, nullptr);
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    for (TextureBaseTestTexture* texture : {a, b})
    {
        EXPECT_EQ(texture->unloads, 1);
        EXPECT_EQ(texture->uploads, 1);
    }
    EXPECT_EQ(procedural->uploads, 0);
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(a->uploads, 1) << "the same limit again reloads nothing";
    // The limit does change here, from 2 to 1, but false as second argument suppresses the reload.
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_EQ(a->uploads, 1);

    // The first flag unloads and the second uploads, so this call raises just the unload count and
    // the next one just the upload count.
    Texture::ReloadAll(true, false, true);
    EXPECT_EQ(a->unloads, 2);
    EXPECT_EQ(a->uploads, 1);
    Texture::ReloadAll(false, true, false);
    EXPECT_EQ(b->uploads, 2);
    // Holds over the whole test: neither the limit change nor the two direct reloads touched the
    // procedural texture.
    EXPECT_EQ(procedural->unloads, 0);
}

TEST_F(TextureBaseTest, ReferenceCountAndColourSpace)
{
    TextureBaseTestTexture* texture = Make();
    // The last Release destroys the texture, so TearDown must not find it in the list and destroy
    // it again.
    m_Textures.clear(); // released below
    // Taken while the texture is alive. After the last Release the pointer dangles and the ID is
    // the one way left to ask for the object.
    const int id = texture->GetInstanceID();
    texture->Retain();
    texture->Retain();
    texture->Release();
    EXPECT_EQ(Object::IDToPointer(id), texture);
    // Two Retain calls are balanced by two Release calls, so creating the object does not count as
    // a reference.
    texture->Release();
    EXPECT_EQ(Object::IDToPointer(id), nullptr) << "the last release destroys the texture";

    TextureBaseTestTexture* srgb = Make();
    // A stored space of 1 takes effect only while the active space is 1 as well: the same texture
    // reports 0 under the first query and 1 under the second.
    srgb->SetStoredColorSpaceNoDirtyNoApply(1);
    SetActiveColorSpaceQuery([] { return 0; });
    EXPECT_EQ(srgb->GetActiveTextureColorSpace(), 0);
    SetActiveColorSpaceQuery([] { return 1; });
    EXPECT_EQ(srgb->GetActiveTextureColorSpace(), 1);
    // The query is global, so it is removed before the next test.
    SetActiveColorSpaceQuery(nullptr);
    // The type name used for serialisation differs from the C++ name.
    EXPECT_STREQ(TextureSettings::GetTypeString(), "GLTextureSettings");
}

// What the software cursor's hooks were asked, in order.
struct CursorHookLog
{
    // The texture and the visibility are inputs that the test sets and the hooks hand out. The
    // remaining fields are filled in by the hooks.
    Texture* texture = nullptr;
    bool visible = true;
    std::vector<std::string> calls;
    Rectf rect;
    ColorRGBAf color;
    Texture* drawn = nullptr;
    void* restored = nullptr;
};
// The hook lambdas capture nothing, so they reach their shared state through this function. It
// outlives a test, which is why the cursor test resets it first.
CursorHookLog& CursorLog()
{
    static CursorHookLog log;
    return log;
}
// Only the address matters: it stands for the saved matrix state that has to come back in
// restoreMatrices.
int s_SavedMatricesToken = 0;

// A complete set of hooks with fixed answers: hotspot (3, 5) and mouse (100, 40). Saving, drawing
// and restoring add their names to the log, so the test can check their order.
SoftwareCursorHooks RecordingCursorHooks()
{
    SoftwareCursorHooks hooks;
    hooks.getCursorTexture = [] { return CursorLog().texture; };
    hooks.getCursorHotspot = [](float& x, float& y)
    {
        x = 3.0f;
        y = 5.0f;
    };
    hooks.isCursorVisible = [] { return CursorLog().visible; };
    hooks.getMousePosition = [](float& x, float& y)
    {
        x = 100.0f;
        y = 40.0f;
    };
    hooks.saveMatricesAndSetupPixelMatrix = [](GfxDevice&) -> void*
    {
        CursorLog().calls.push_back("save");
        return &s_SavedMatricesToken;
    };
    hooks.restoreMatrices = [](void* state)
    {
        CursorLog().calls.push_back("restore");
        CursorLog().restored = state;
    };
    hooks.drawGUITexture = [](const Rectf& rect, Texture* texture, const ColorRGBAf& color)
    {
        CursorLog().calls.push_back("draw");
        CursorLog().rect = rect;
        CursorLog().drawn = texture;
        CursorLog().color = color;
    };
    return hooks;
}

TEST_F(TextureBaseTest, SoftwareCursorDrawsTheCursorTextureAtTheMouseBetweenSavedMatrices)
{
    TextureBaseTestTexture* cursor = Make();
    CursorLog() = CursorHookLog();
    // Without every hook nothing is asked or drawn.
    SoftwareCursorHooks partial = RecordingCursorHooks();
    // With one hook missing the cursor code must do nothing at all, not even save the matrices.
    partial.drawGUITexture = nullptr;
    SetSoftwareCursorHooks(partial);
    CursorLog().texture = cursor;
    DrawSoftwareCursor();
    EXPECT_TRUE(CursorLog().calls.empty());

    SetSoftwareCursorHooks(RecordingCursorHooks());
    // No cursor texture, or a hidden cursor: nothing drawn, matrices untouched.
    CursorLog().texture = nullptr;
    DrawSoftwareCursor();
    CursorLog().texture = cursor;
    CursorLog().visible = false;
    DrawSoftwareCursor();
    EXPECT_TRUE(CursorLog().calls.empty());

    CursorLog().visible = true;
    DrawSoftwareCursor();
    // The order matters: the draw relies on the pixel matrix set up by the save, and the restore
    // has to come after it.
    EXPECT_EQ(CursorLog().calls, (std::vector<std::string>{"save", "draw", "restore"}));
    EXPECT_EQ(CursorLog().restored, &s_SavedMatricesToken);
    EXPECT_EQ(CursorLog().drawn, cursor);
    // Top-left corner at the mouse less the hotspot's x and plus its y; the texture's device
    // size, drawn downwards.
    EXPECT_EQ(CursorLog().rect.x, 97.0f);
    // 40 + 5 = 45, while x is 100 - 3 = 97.
    EXPECT_EQ(CursorLog().rect.y, 45.0f);
    EXPECT_EQ(CursorLog().rect.width, 4.0f);
    EXPECT_EQ(CursorLog().rect.height, -4.0f);
    EXPECT_EQ(CursorLog().color.r, 0.5f);
    EXPECT_EQ(CursorLog().color.a, 0.5f);
    // The hooks are global and would otherwise go on handing out a cursor texture that TearDown
    // destroys.
    SetSoftwareCursorHooks(SoftwareCursorHooks());
}

// Checks the serialised layout of the settings and their defaults. It needs no device or texture,
// so it runs without the fixture.
TEST(TextureSettingsTest, TypeTreeAndDefaults)
{
    TextureSettings settings;
    TypeTree tree;
    // Transferring through the proxy describes the fields in the tree, so the tree follows the
    // order in which the settings transfer them.
    ProxyTransfer proxy(tree, 0, nullptr, 0);
    proxy.Transfer(settings, "m_TextureSettings");
    const TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ(root.Name(), "m_TextureSettings");
    EXPECT_STREQ(root.Type(), "GLTextureSettings");
    // Order, names and types are all compared. Swapping two fields in the transfer would fail here
    // even though the struct still worked.
    const char* const expected[4][2] = {
        {"m_FilterMode", "int"}, {"m_Aniso", "int"}, {"m_MipBias", "float"}, {"m_WrapMode", "int"}};
    TypeTreeIterator field = root.Children();
    for (const auto& pair : expected)
    {
        // Fatal, because a null iterator must not be asked for its name.
        ASSERT_FALSE(field.IsNull()) << pair[0];
        EXPECT_STREQ(field.Name(), pair[0]);
        EXPECT_STREQ(field.Type(), pair[1]);
        field = field.Next();
    }
    // Nothing may follow the four fields.
    EXPECT_TRUE(field.IsNull());

    // Each field is moved off its default, so a field that Reset forgot would show.
    settings.m_FilterMode = 0;
    settings.m_Aniso = 9;
    settings.m_MipBias = 2.0f;
    settings.m_WrapMode = 1;
    settings.Reset();
    EXPECT_EQ(settings.m_FilterMode, 1);
    EXPECT_EQ(settings.m_Aniso, 1);
    EXPECT_EQ(settings.m_MipBias, 0.0f);
    EXPECT_EQ(settings.m_WrapMode, 0);
}
} // namespace
