// Font faces: the installed-font scan (extensions, style keys), the face search and its
// fallbacks, embedded font files and dynamic fonts made from names.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/PlayerShell/Platform/RegistryValues.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using texttest::DestroyFont;
using texttest::kDejaVuSansPath;

// A folder of copies of installed font files, scanned instead of the system folders.
struct ScopedFontFolder
{
    // The process id keeps test processes that run at the same time apart. Within one process the
    // path is the same each time, so two of these objects must not be alive together: the first to
    // go would delete the other's files.
    fs::path folder = fs::temp_directory_path() / ("zelva-fonts-" + std::to_string(getpid()));
    explicit ScopedFontFolder(std::initializer_list<std::pair<std::string, std::string>> files)
    {
        // Makes the folder and its subfolder in one call. copy_file creates no parent folders, so
        // a name such as "nested/UPPER.TTF" needs the subfolder to exist first.
        fs::create_directories(folder / "nested");
        for (const auto& [source, name] : files)
            fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing);
        SetFontSearchFoldersForTests({folder.string()});
    }
    ~ScopedFontFolder()
    {
        // The override is cleared before the files go, so that the search is not left pointing at
        // a deleted folder. remove_all takes an error code because an exception leaving a
        // destructor would end the process.
        SetFontSearchFoldersForTests({});
        std::error_code code;
        fs::remove_all(folder, code);
    }
};

TEST(FontFaces, TheScanFindsFontFilesByExtensionInAnyCase)
{
    texttest::EnsureTextClasses();
    // notes.txt holds the bytes of a valid font, so the count of two below shows that the
    // extension decides, not the content.
    ScopedFontFolder fonts({{kDejaVuSansPath, "nested/UPPER.TTF"},
                            {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "bold.ttf"},
                            {kDejaVuSansPath, "notes.txt"}});
    std::vector<std::string> files;
    GetOSFontFiles(files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0].find("bold.ttf"), std::string::npos) << "paths in order, folders entered in place";
    EXPECT_NE(files[1].find("UPPER.TTF"), std::string::npos);
    // The names are not in file order: bold.ttf is scanned first, yet "DejaVu Sans" is listed
    // before "DejaVu Sans Bold".
    const std::vector<std::string> names = GetOSFontNames();
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Bold"}));
    // In a style key 1 is bold and 2 is italic, the reverse of FreeType's style flag bits, so the
    // two must not be mixed without conversion. Style 2 has no file here, and an entry with an
    // empty path means that nothing was found.
    EXPECT_EQ(FindOSFont(FontFaceKey{"DejaVu Sans", 1}).path, files[0]);
    EXPECT_TRUE(FindOSFont(FontFaceKey{"DejaVu Sans", 2}).path.empty());
}

TEST(FontFaces, CanonicalStyleNamesAndSuffixes)
{
    EXPECT_TRUE(IsCanonicalStyleName("Bold", 1));
    EXPECT_FALSE(IsCanonicalStyleName("Heavy", 1));
    EXPECT_TRUE(IsCanonicalStyleName("Bold Italic", 3));
    // Style 4 lies outside the four combinations of bold and italic (0 to 3), so not even the
    // plain name is canonical for it.
    EXPECT_FALSE(IsCanonicalStyleName("Regular", 4));
    EXPECT_EQ(AppendStyleSuffix("F", 3), "F Bold Italic");
    // 5 is 4 + 1, but the extra bit is not masked off to leave bold: the name comes back
    // unchanged.
    EXPECT_EQ(AppendStyleSuffix("F", 5), "F");
}

TEST(FontFaces, AMissingFamilyFallsBackToTheDefaultFamilies)
{
    EXPECT_EQ(
        GetDefaultFallbackFontNames(),
        (std::vector<std::string>{"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei",
                                  "Gulim", "MS Gothic", "LastResort", "DejaVu Sans"}));
    texttest::EnsureTextClasses();
    ScopedFontFolder fonts({{kDejaVuSansPath, "sans.ttf"}});
    FontFaceCache cache;
    // The only installed file is DejaVu Sans, the last of the default families, so this request
    // gets a face only if the search goes through the whole default list.
    FT_Face face = cache.FindFaceForText({"No Such Family"}, {}, 0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    // "F Bold Italic" without such a family: the regular face of F once no bold-italic one exists.
    face = cache.FindFaceForText({"DejaVu Sans Bold Italic"}, {}, 0, 'A');
    ASSERT_NE(face, nullptr);
    // The style here was asked for in the name, while the style argument is 0. The mask leaves
    // only the bold and italic bits, as style_flags can carry other information in its higher
    // bits.
    EXPECT_EQ(face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC), 0);
    // A matching family is not enough: the same request with 'A' found a face above, and here the
    // character itself is missing, so the search ends with null.
    EXPECT_EQ(cache.FindFaceForText({"No Such Family"}, {}, 0, 0xE000), nullptr) << "no face has the code";
}

TEST(FontFaces, AnEmbeddedFamilyGoesFirstAmongTheNames)
{
    Font* font = texttest::New<Font>();
    font->m_ConvertCase = kFontDynamic;
    font->m_FontSize = 16;
    font->m_FontNames = {"G"};
    // The file's bytes are the font's own data, so no font folder is set up. The family name that
    // appears in the list below is read from these bytes, not from "G".
    font->m_FontData = texttest::ReadFile(kDejaVuSansPath);
    font->LoadDynamicFaces();
    EXPECT_EQ(font->m_FontNames, (std::vector<std::string>{"DejaVu Sans", "G"}));
    // Loose bounds for size 16: they hold without tying the test to the exact metrics of one
    // release of the font file.
    EXPECT_GT(font->m_Ascent, 10.0f);
    EXPECT_GT(font->m_LineSpacing, font->m_Ascent);
    DestroyFont(font);
}

TEST(FontFaces, UnreadableFontDataIsLogged)
{
    Font* font = texttest::New<Font>();
    font->m_ConvertCase = kFontDynamic;
    font->m_FontNames = {"G"};
    font->m_FontData = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    // Lines captured from earlier tests would satisfy the check below, so they are dropped right
    // before the load.
    logcapture::Lines().clear();
    font->LoadDynamicFaces();
    EXPECT_TRUE(logcapture::Has("Failed to load font from memory"));
    // A failed load puts no family in front and keeps the names that were given.
    EXPECT_EQ(font->m_FontNames, (std::vector<std::string>{"G"}));
    DestroyFont(font);
}

TEST(FontFaces, DynamicFontsFromNamesClampTheirSize)
{
    texttest::EnsureTextClasses();
    ScopedFontFolder fonts({{kDejaVuSansPath, "sans.ttf"}});
    Font* font = CreateDynamicFontFromNames({"DejaVu Sans"}, 800);
    ASSERT_NE(font, nullptr);
    // The requested 800 is held to 500, the same maximum that character look-ups use.
    EXPECT_EQ(font->m_FontSize, 500);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_STREQ(font->GetName(), "DejaVu Sans");
    EXPECT_NE(font->GetTexture(), 0);
    logcapture::Lines().clear();
    // No "Other" family is in the folder. The names are replaced all the same, since the setter
    // does not require them to be installed.
    font->SetFontNames({"Other"});
    EXPECT_EQ(font->m_FontNames, (std::vector<std::string>{"Other"}));
    DestroyFont(font);

    Font* table = texttest::NewTableFont({});
    table->SetFontNames({"X"});
    EXPECT_TRUE(logcapture::Has("Font.names can only be set for dynamic fonts."));
    // The refused call changes nothing: the list stays empty instead of taking "X".
    EXPECT_TRUE(table->m_FontNames.empty());
    DestroyFont(table);
}

TEST(FontFaces, RenderingModesMapToLoadFlags)
{
    EXPECT_EQ(GetFontLoadFlags(0), FT_LOAD_NO_HINTING);
    EXPECT_EQ(GetFontLoadFlags(1), FT_LOAD_DEFAULT);
    // This value also carries a render mode in bits 16 to 19: 0x20000 shifted right by 16 gives 2,
    // FreeType's mono mode. Code that renders the glyph has to take it from there.
    EXPECT_EQ(GetFontLoadFlags(2), FT_LOAD_TARGET_MONO);
    logcapture::Lines().clear();
    // An unknown mode logs a message and then acts as mode 0. Mode 3 is left out here because its
    // result depends on a system setting.
    EXPECT_EQ(GetFontLoadFlags(7), FT_LOAD_NO_HINTING);
    EXPECT_TRUE(logcapture::Has("Unknown font rendering mode."));
}
} // namespace

namespace
{
TEST(FontFaces, ACanonicallyNamedFaceOwnsItsKeyElseTheFirstScannedKeepsIt)
{
    texttest::EnsureTextClasses();
    const std::string folder = "/usr/share/fonts/truetype/dejavu/";
    {
        // "Bold" is the canonical name of style 1; "Condensed Bold" is not.
        ScopedFontFolder fonts({{folder + "DejaVuSansCondensed-Bold.ttf", "a.ttf"},
                                {folder + "DejaVuSans-Bold.ttf", "b.ttf"},
                                {folder + "DejaVuSansCondensed-Bold.ttf", "c.ttf"}});
        // The canonical face sits between two others with the same key, so neither "first wins"
        // nor "last wins" would return b.ttf. The block ends this folder before the next one is
        // made at the same path; otherwise c.ttf would still lie there.
        const OSFontEntry entry = FindOSFont(FontFaceKey{"DejaVu Sans", 1});
        EXPECT_NE(entry.path.find("b.ttf"), std::string::npos) << entry.path;
    }
    {
        // Two faces that name style 1 only by another name: the first scanned keeps the key.
        ScopedFontFolder fonts({{folder + "DejaVuSansCondensed-Bold.ttf", "a.ttf"},
                                {folder + "DejaVuSansCondensed-Bold.ttf", "b.ttf"}});
        // Both files are copies of one face, so nothing but the scan order can separate them, and
        // the path is the only way to see which was kept.
        const OSFontEntry entry = FindOSFont(FontFaceKey{"DejaVu Sans", 1});
        EXPECT_NE(entry.path.find("a.ttf"), std::string::npos) << entry.path;
    }
}

// Copies of one family's faces where an extra-light or condensed face shares the style bits
// of each plain face, named so that the scan meets either the odd faces or the plain ones
// first.
std::initializer_list<std::pair<std::string, std::string>> OneFamilyFaces(bool oddFirst)
{
    static const std::string d = "/usr/share/fonts/truetype/dejavu/";
    // Static because copying an initializer_list does not copy its elements: the returned list
    // still refers to this array, which would be gone after the return if it were local.
    static const std::initializer_list<std::pair<std::string, std::string>> oddFirstFiles = {
        {d + "DejaVuSans-ExtraLight.ttf", "a0.ttf"},
        {d + "DejaVuSansCondensed.ttf", "a1.ttf"},
        {d + "DejaVuSansCondensed-Bold.ttf", "a2.ttf"},
        {d + "DejaVuSansCondensed-Oblique.ttf", "a3.ttf"},
        {d + "DejaVuSansCondensed-BoldOblique.ttf", "a4.ttf"},
        {d + "DejaVuSans.ttf", "b0.ttf"},
        {d + "DejaVuSans-Bold.ttf", "b1.ttf"},
        {d + "DejaVuSans-Oblique.ttf", "b2.ttf"},
        {d + "DejaVuSans-BoldOblique.ttf", "b3.ttf"}};
    static const std::initializer_list<std::pair<std::string, std::string>> plainFirstFiles = {
        {d + "DejaVuSans.ttf", "a0.ttf"},
        {d + "DejaVuSans-Bold.ttf", "a1.ttf"},
        {d + "DejaVuSans-Oblique.ttf", "a2.ttf"},
        {d + "DejaVuSans-BoldOblique.ttf", "a3.ttf"},
        {d + "DejaVuSans-ExtraLight.ttf", "b0.ttf"},
        {d + "DejaVuSansCondensed.ttf", "b1.ttf"},
        {d + "DejaVuSansCondensed-Bold.ttf", "b2.ttf"},
        {d + "DejaVuSansCondensed-Oblique.ttf", "b3.ttf"},
        {d + "DejaVuSansCondensed-BoldOblique.ttf", "b4.ttf"}};
    return oddFirst ? oddFirstFiles : plainFirstFiles;
}

TEST(FontFaces, ThePlainFaceOwnsEachStyleOfAFamilyWithExtraWeights)
{
    texttest::EnsureTextClasses();
    struct Case
    {
        const char* name;
        int style;
        const char* styleName;
    };
    // The plain files call themselves "Book" and "Oblique", not "Regular" and "Italic". The
    // competing faces share family and style bits with them, so only style_name can tell which
    // face was chosen.
    const Case cases[] = {
        {"regular is Book, not ExtraLight or Condensed", 0, "Book"},
        {"bold is Bold, not Condensed Bold", 1, "Bold"},
        {"italic is Oblique, not Condensed Oblique", 2, "Oblique"},
        {"bold italic is Bold Oblique, not Condensed Bold Oblique", 3, "Bold Oblique"},
    };
    for (const bool oddFirst : {true, false})
    {
        SCOPED_TRACE(oddFirst ? "odd faces scanned first" : "plain faces scanned first");
        ScopedFontFolder fonts(OneFamilyFaces(oddFirst));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A new cache for each case, so that a face found for one style cannot answer for the
            // next.
            FontFaceCache cache;
            FT_FaceRec_* face = cache.FindFaceForText({"DejaVu Sans"}, {}, c.style, 'A');
            ASSERT_NE(face, nullptr);
            EXPECT_STREQ(face->family_name, "DejaVu Sans");
            EXPECT_STREQ(face->style_name, c.styleName);
        }
    }
}

TEST(FontFaces, ARegularArialRequestDrawsWithTheRegularFallbackFace)
{
    texttest::EnsureTextClasses();
    ScopedFontFolder fonts(OneFamilyFaces(true));

    // No "Arial" is installed: the default fallback families end at the regular face.
    FontFaceCache cache;
    FT_FaceRec_* face = cache.FindFaceForText({"Arial"}, {}, 0, 'm');
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->style_name, "Book");

    // The glyphs a dynamic "Arial" font draws at size 64 are the regular face's: the same
    // width and ink (an extra-light glyph of about the same width has far less).
    FT_Face regular = nullptr;
    FT_Face light = nullptr;
    // FT_New_Face needs a library handle, and the cached face's glyph slot holds one. The two
    // faces opened here belong to the test, which closes them at the end.
    ASSERT_EQ(FT_New_Face(face->glyph->library, kDejaVuSansPath, 0, &regular), 0);
    ASSERT_EQ(FT_New_Face(face->glyph->library, "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf",
                          0, &light),
              0);
    Font* font = CreateDynamicFontFromNames({"Arial"}, 64);
    ASSERT_NE(font, nullptr);
    struct Glyph
    {
        int width = 0;
        long ink = 0;
    };
    // Sums the bytes of each row up to the width. Rows start pitch bytes apart, so any padding
    // after the width is left out of the sum.
    const auto inkOf = [](const uint8_t* bitmap, int width, int rows, int pitch)
    {
        long ink = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                ink += bitmap[y * pitch + x];
        return ink;
    };
    // A std::string, because a loop over the bare literal would also visit its terminating zero.
    for (const char code : std::string("mA@"))
    {
        SCOPED_TRACE(code);
        const auto direct = [&](FT_Face f)
        {
            FT_Set_Transform(f, nullptr, nullptr);
            // Sizes are in 1/64 point: 64 * 64 = 4096 is 64 points, and at 72 dpi a point is one
            // pixel, which matches the font's size 64. A width of 0 means the same as the height.
            FT_Set_Char_Size(f, 0, 64 * 64, 72, 72);
            const int32_t flags = GetFontLoadFlags(font->m_FontRenderingMode);
            FT_Load_Glyph(f, FT_Get_Char_Index(f, code), flags);
            // Takes the render mode out of bits 16 to 19 of the load flags, so that the reference
            // is rendered as the flags ask.
            FT_Render_Glyph(f->glyph, static_cast<FT_Render_Mode>((flags >> 16) & 15));
            const FT_Bitmap& b = f->glyph->bitmap;
            // The bitmap lives in the face's glyph slot and is replaced by the next load, so width
            // and ink are worked out before returning.
            return Glyph{int(b.width), inkOf(b.buffer, int(b.width), int(b.rows), b.pitch)};
        };
        const Glyph want = direct(regular);
        const Glyph odd = direct(light);
        int width = 0, rows = 0, pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        const uint8_t* bitmap =
            font->RasterizeGlyph(static_cast<uint16_t>(code), 64, 0, width, rows, pitch, vert, advance);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(width, want.width);
        EXPECT_EQ(inkOf(bitmap, width, rows, pitch), want.ink);
        // Below 70 percent, in whole numbers: for a wanted ink of 1000 the light glyph must stay
        // under 700. Without such a gap the equal ink above would say little about which face was
        // drawn.
        EXPECT_LT(odd.ink * 10, want.ink * 7) << "the faces differ enough to tell apart";
    }
    DestroyFont(font);
    FT_Done_Face(regular);
    FT_Done_Face(light);
}
} // namespace

namespace
{
TEST(FontFaces, ModeThreeFollowsTheFontSmoothingSetting)
{
    // The registry store lives under the configuration folder: this test's own.
    const fs::path config = fs::temp_directory_path() / ("zelva-fonts-config-" + std::to_string(getpid()));
    setenv("XDG_CONFIG_HOME", config.string().c_str(), 1);
    const struct
    {
        const char* value;
        // Only "2" gives the default flags; "1" counts like "0". The order matters: the last row
        // leaves the mono result in place for the check after the loop.
        int32_t flags;
    } cases[] = {{"2", FT_LOAD_DEFAULT}, {"0", FT_LOAD_TARGET_MONO}, {"1", FT_LOAD_TARGET_MONO}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(SetRegistryString("Control Panel\\Desktop", "FontSmoothing", c.value, false));
        // The setting is remembered after its first read, so without this reset the later rows
        // would still get the flags of the first.
        ResetFontSmoothingForTests();
        EXPECT_EQ(GetFontLoadFlags(3), c.flags);
    }
    // Read once per process: a later change is not seen.
    ASSERT_TRUE(SetRegistryString("Control Panel\\Desktop", "FontSmoothing", "2", false));
    // The store now says "2", which would give FT_LOAD_DEFAULT if it were read again; the result
    // remembered from "1" still holds.
    EXPECT_EQ(GetFontLoadFlags(3), FT_LOAD_TARGET_MONO);
    // Forgets the remembered value, so that it does not carry over into later tests.
    ResetFontSmoothingForTests();
    std::error_code code;
    fs::remove_all(config, code);
}
} // namespace
