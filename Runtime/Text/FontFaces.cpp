/*
 * Finds an open FreeType face for a font name, style and character, and renders glyphs from it
 * into 8-bit bitmaps. A request passes from a font's own cache to the caches of its fallback fonts
 * and then to the map of installed faces, whose files are opened when a search reaches them. The
 * scan that fills that map keeps one face per family and style. Library, map, name lists and
 * conversion bitmap are shared by all fonts in the process and created on first need. Dynamic
 * fonts get their faces and metrics from LoadDynamicFaces, which must run after names and size are
 * set.
 */
#include "Runtime/Text/FontFaces.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/AsciiCase.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/PlayerShell/Platform/RegistryValues.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace
{
FT_Library gFreeTypeLibrary = nullptr;
bool gFreeTypeInitialized = false;
// The library keeps a pointer to this record and allocates through it, so the record has to
// outlive the library.
FT_MemoryRec_* gFreeTypeMemory = nullptr;
// Scratch target for glyphs that are not 8-bit gray. It is reused, so converting another glyph
// overwrites the pixels of the last one.
FT_Bitmap gConversionBitmap;
bool gConversionBitmapInitialized = false;
std::vector<std::string>* gFontSearchFolders = nullptr;
std::vector<std::string>* gDefaultFallbackFontNames = nullptr;
std::vector<std::string> gTestFontFolders;
// Null means not scanned yet; an empty map means the scan ran and found no usable face.
std::map<FontFaceKey, OSFontEntry>* gOSFontMap = nullptr;
int gFontSmoothing = -1; // -1 not read yet, 1 smoothing ("2"), 0 monochrome

// Returning null on exhaustion lets FreeType pass an out-of-memory error up to its caller.
void* FontMemoryAlloc(FT_Memory, long size)
{
    return malloc_internal(static_cast<size_t>(size), 16, kMemFont, kAllocateOptionReturnNullIfOutOfMemory,
                           __FILE__, __LINE__);
}
void FontMemoryFree(FT_Memory, void* block)
{
    free_alloc_internal(block, kMemFont);
}
void* FontMemoryRealloc(FT_Memory, long, long newSize, void* block)
{
    return realloc_internal(block, static_cast<size_t>(newSize), 16, kMemFont,
                            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

// Returns 0 on success, 7 when the record cannot be allocated, else the error of FT_New_Library.
// After either failure memory is null, so clean-up has no record to free.
int InitFreeTypeWithMemoryHooks(FT_Library& library, FT_MemoryRec_*& memory)
{
    memory = static_cast<FT_MemoryRec_*>(malloc_internal(
        sizeof(FT_MemoryRec_), 16, kMemFont, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (memory == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return 7;
    }
    memory->user = nullptr;
    memory->alloc = &FontMemoryAlloc;
    memory->free = &FontMemoryFree;
    memory->realloc = &FontMemoryRealloc;
    const FT_Error error = FT_New_Library(memory, &library);
    if (error != 0)
    {
        free_alloc_internal(memory, kMemFont);
        memory = nullptr;
        library = nullptr;
        return error;
    }
    // FT_New_Library creates a library without modules. Without this call there would be no font
    // drivers or rasterizers, and opening any face would fail.
    FT_Add_Default_Modules(library);
    return 0;
}

void DoneFreeTypeWithMemoryHooks(FT_Library library)
{
    // The library frees its own blocks through the memory record, so it must be gone before the
    // record is released.
    if (library != nullptr)
        FT_Done_Library(library);
    if (gFreeTypeMemory != nullptr)
        free_alloc_internal(gFreeTypeMemory, kMemFont);
    gFreeTypeMemory = nullptr;
}

// The library, created on first use when the class set-up has not run (tools and tests
// that use fonts without the module).
FT_Library Library()
{
    // The flag is also set after a failed start, so a failure is not retried on each call. The
    // result can therefore be null and callers test for it.
    if (!gFreeTypeInitialized)
        InitializeFontClass();
    return gFreeTypeLibrary;
}

// Builds the style number used in FontFaceKey; a face that is both bold and italic gives 1 | 2 =
// 3.
int StyleBitsOf(FT_Face face)
{
    int style = 0;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= 1;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= 2;
    return style;
}

void ListFontFiles(const std::string& folder, std::vector<std::string>& paths, int depth)
{
    // The set sorts the paths, so the scan order does not depend on the order the file system
    // reports. That order decides which of two equally ranked faces is found first.
    std::set<std::string> entries;
    ListDirectoryContents(folder, entries);
    for (const std::string& path : entries)
    {
        // The error_code overload reports an unreadable entry as "not a directory" instead of
        // throwing, and the walk goes on.
        std::error_code code;
        if (std::filesystem::is_directory(path, code))
        {
            // Symbolic links may form loops: the depth bounds the walk.
            if (depth < 16)
                ListFontFiles(path, paths, depth + 1);
            continue;
        }
        std::string extension = GetPathExtension(path);
        ToLowerASCII(extension);
        if (extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont")
            paths.push_back(path);
    }
}

// How plainly a style name names its style bits, for the faces that share one key.
using PlainRanks = std::map<FontFaceKey, int>;

void AddFacesOfFile(std::map<FontFaceKey, OSFontEntry>& map, PlainRanks& ranks, const std::string& path)
{
    FT_Library library = Library();
    if (library == nullptr)
        return;
    // Starts at 1 so that face 0 is tried; its num_faces then extends the loop over the rest of a
    // collection. If face 0 cannot be opened, count stays 1 and the file is left.
    long count = 1;
    for (long i = 0; i < count; ++i)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), i, &face) != 0)
            continue;
        count = face->num_faces;
        if (face->family_name == nullptr || (face->face_flags & FT_FACE_FLAG_SCALABLE) == 0)
        {
            FT_Done_Face(face);
            continue;
        }
        // These strings belong to the face, so they are copied before FT_Done_Face releases them.
        const std::string family = face->family_name;
        const std::string styleName = face->style_name != nullptr ? face->style_name : "";
        const int style = StyleBitsOf(face);
        FT_Done_Face(face);

        // A family's extra weights and widths (ExtraLight, Condensed, Heavy) carry the same
        // style bits as its plain faces; the plain face must own the key whichever file the
        // scan meets first, or regular text is drawn in a light or narrow face. Among faces
        // equally plain (or none plain) the first found keeps the key, except that each face
        // named exactly "Regular", "Bold", "Italic" or "Bold Italic" takes it over.
        const FontFaceKey key{family, style};
        const OSFontEntry entry{path, static_cast<int>(i)};
        // Example for style 0: "ExtraLight" found first takes the key with rank 0, "Book" replaces
        // it with rank 1, and "Regular" replaces that with rank 2. A later "Condensed" has rank 0
        // and changes nothing.
        const int rank = PlainStyleNameRank(styleName, style);
        auto it = map.find(key);
        if (it == map.end())
        {
            map.emplace(key, entry);
            ranks[key] = rank;
        }
        else if ((it->second.path != path || it->second.faceIndex != entry.faceIndex) &&
                 (rank > ranks[key] || IsCanonicalStyleName(styleName, style)))
        {
            it->second = entry;
            // The rank must move with the entry, since the next face is compared with the present
            // owner of the key.
            ranks[key] = rank;
        }
    }
}

// The first call opens every font file found, so it can be slow. The reference holds until the map
// is reset or the font class is cleaned up.
std::map<FontFaceKey, OSFontEntry>& GetOSFontMap()
{
    if (gOSFontMap == nullptr)
    {
        gOSFontMap = new std::map<FontFaceKey, OSFontEntry>();
        std::vector<std::string> paths;
        GetOSFontFiles(paths);
        PlainRanks ranks;
        for (const std::string& path : paths)
            AddFacesOfFile(*gOSFontMap, ranks, path);
    }
    return *gOSFontMap;
}

FT_Face TryFace(FontFaceCache& cache, const std::string& name, int style,
                const std::vector<PPtr<Font>>& fallbacks, uint32_t code)
{
    return cache.FindFaceForCharacter(FontFaceKey{name, style}, fallbacks, code);
}

// Removes the first occurrence of the word from the name; true when there was one.
bool RemoveFirst(std::string& name, const char* word)
{
    const size_t at = name.find(word);
    if (at == std::string::npos)
        return false;
    name.erase(at, std::strlen(word));
    return true;
}
} // namespace

// ---- Class set-up

void InitializeFontClass()
{
    // The lists are created ahead of the early return, so a repeated call restores a missing list
    // without touching a running library.
    if (gFontSearchFolders == nullptr)
        gFontSearchFolders = new std::vector<std::string>();
    if (gDefaultFallbackFontNames == nullptr)
        gDefaultFallbackFontNames = new std::vector<std::string>();
    if (gFreeTypeInitialized)
        return;
    if (InitFreeTypeWithMemoryHooks(gFreeTypeLibrary, gFreeTypeMemory) != 0)
        ErrorString("Could not initialize FreeType");
    gFreeTypeInitialized = true;
}

void CleanupFontClass()
{
    // The bitmap's pixels were allocated by the library, so they must be released while it still
    // exists.
    if (gConversionBitmapInitialized)
        FT_Bitmap_Done(gFreeTypeLibrary, &gConversionBitmap);
    gConversionBitmapInitialized = false;
    if (gFreeTypeInitialized)
        DoneFreeTypeWithMemoryHooks(gFreeTypeLibrary);
    // Clearing both pointer and flag lets a later Library() call start a new library.
    gFreeTypeLibrary = nullptr;
    gFreeTypeInitialized = false;
    delete gOSFontMap;
    gOSFontMap = nullptr;
    delete gFontSearchFolders;
    gFontSearchFolders = nullptr;
    delete gDefaultFallbackFontNames;
    gDefaultFallbackFontNames = nullptr;
}

bool IsFreeTypeInitialized()
{
    // The flag alone only says that a start was attempted; the pointer tells whether it succeeded.
    return gFreeTypeInitialized && gFreeTypeLibrary != nullptr;
}

// ---- Installed fonts

const std::vector<std::string>& GetDefaultFallbackFontNames()
{
    if (gDefaultFallbackFontNames == nullptr)
        gDefaultFallbackFontNames = new std::vector<std::string>();
    // The order is the order of preference in FindFaceForText. The list is filled once and the
    // reference stays valid until CleanupFontClass.
    if (gDefaultFallbackFontNames->empty())
        *gDefaultFallbackFontNames = {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei",
                                      "Gulim", "MS Gothic",        "LastResort",           "DejaVu Sans"};
    return *gDefaultFallbackFontNames;
}

void GetOSFontFiles(std::vector<std::string>& paths)
{
    paths.clear();
    if (gFontSearchFolders == nullptr)
        gFontSearchFolders = new std::vector<std::string>();
    gFontSearchFolders->clear();
    // Test folders replace the system folders; they are not added to them.
    if (!gTestFontFolders.empty())
        *gFontSearchFolders = gTestFontFolders;
    else
    {
        gFontSearchFolders->push_back("/usr/share/fonts");
        gFontSearchFolders->push_back("/usr/local/share/fonts");
        if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
            gFontSearchFolders->push_back(JoinPath(home, ".local/share/fonts"));
    }
    // Folder order matters for shared keys. Between two "Book" faces the one from the earlier
    // folder stays, but a face named exactly "Regular" in the home folder takes over from one in
    // /usr/share/fonts.
    for (const std::string& folder : *gFontSearchFolders)
        ListFontFiles(folder, paths, 0);
}

void SetFontSearchFoldersForTests(const std::vector<std::string>& folders)
{
    gTestFontFolders = folders;
    // The present map describes the old folders, so it is dropped and the next query scans the new
    // ones.
    ResetOSFontMapForTests();
}

void ResetOSFontMapForTests()
{
    delete gOSFontMap;
    gOSFontMap = nullptr;
}

// The family name must match exactly, including case. An empty path in the result means that no
// such face is installed.
OSFontEntry FindOSFont(const FontFaceKey& key)
{
    const auto& map = GetOSFontMap();
    const auto it = map.find(key);
    return it != map.end() ? it->second : OSFontEntry();
}

// FindFaceForText reverses this: "Arial Bold" with style 0 is also tried as "Arial" with style 1.
std::string AppendStyleSuffix(const std::string& name, int style)
{
    switch (style)
    {
    case 1:
        return name + " Bold";
    case 2:
        return name + " Italic";
    case 3:
        return name + " Bold Italic";
    default:
        return name;
    }
}

bool IsCanonicalStyleName(const std::string& styleName, int style)
{
    // Indexed by the style bits, so the order must stay 0 regular, 1 bold, 2 italic, 3 both. The
    // range test guards the index.
    static const char* const kNames[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
    return style >= 0 && style < 4 && styleName == kNames[style];
}

int PlainStyleNameRank(const std::string& styleName, int style)
{
    if (IsCanonicalStyleName(styleName, style))
        return 2;
    // The other names families give their plain faces: "Book" for the regular weight,
    // "Oblique" for a sloped face.
    static const char* const kOtherNames[4] = {"Book", nullptr, "Oblique", "Bold Oblique"};
    // Bold has no second plain name, hence the null entry. It is tested first because comparing a
    // std::string with a null pointer is undefined.
    if (style >= 0 && style < 4 && kOtherNames[style] != nullptr && styleName == kOtherNames[style])
        return 1;
    return 0;
}

std::vector<std::string> GetOSFontNames()
{
    std::vector<std::string> names;
    for (const auto& [key, entry] : GetOSFontMap())
        names.push_back(AppendStyleSuffix(key.name, key.style));
    return names;
}

// ---- Face caches

FontFaceCache::~FontFaceCache()
{
    // FT_Done_Face needs the library that opened the face, so caches have to be destroyed before
    // CleanupFontClass runs.
    for (auto& [key, face] : m_Faces)
        if (face != nullptr)
            FT_Done_Face(face);
}

void FontFaceCache::Store(const FontFaceKey& key, FT_FaceRec_* face)
{
    auto it = m_Faces.find(key);
    if (it != m_Faces.end())
    {
        // Storing the same face again must not close it, or the cache would keep a dangling
        // pointer.
        if (it->second != nullptr && it->second != face)
            FT_Done_Face(it->second);
        it->second = face;
        return;
    }
    m_Faces.emplace(key, face);
}

// The result tells whether the key is known, not whether there is a usable face: a remembered
// failure gives true and a null face. On a miss the face argument is left unchanged.
bool FontFaceCache::Lookup(const FontFaceKey& key, FT_FaceRec_*& face) const
{
    const auto it = m_Faces.find(key);
    if (it == m_Faces.end())
        return false;
    face = it->second;
    return true;
}

FT_FaceRec_* FontFaceCache::OpenInstalledFace(const FontFaceKey& key)
{
    const OSFontEntry entry = FindOSFont(key);
    if (entry.path.empty())
        return nullptr;
    FT_Face face = nullptr;
    FT_Library library = Library();
    if (library == nullptr || FT_New_Face(library, entry.path.c_str(), entry.faceIndex, &face) != 0)
        face = nullptr;
    // A failed opening is stored as null, so a broken file is not opened again for each character.
    // A family that is not installed returned earlier and leaves no entry.
    m_Faces[key] = face;
    return face;
}

FT_FaceRec_* FontFaceCache::FindFace(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks)
{
    FT_FaceRec_* face = nullptr;
    // A stored null also ends the search here, without asking the fallbacks.
    if (Lookup(key, face))
        return face;
    for (const PPtr<Font>& fallback : fallbacks)
    {
        Font* font = fallback; // loads the font when needed
        // Looks just at faces the fallback font already holds and does not make it open an
        // installed one. The face remains owned by that font's cache, so it is not stored here,
        // where it would be closed a second time.
        if (font != nullptr && font->GetFaceCache().Lookup(key, face))
            return face;
    }
    return OpenInstalledFace(key);
}

FT_FaceRec_* FontFaceCache::FindFaceForCharacter(const FontFaceKey& key,
                                                 const std::vector<PPtr<Font>>& fallbacks, uint32_t code)
{
    FT_Face face = FindFace(key, fallbacks);
    // Glyph index 0 is FreeType's "missing glyph", so a face that lacks the character counts as no
    // match.
    if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
        return face;
    // Falls back straight to the regular face, from style 3 to 0 without trying 1 or 2.
    // RasterizeGlyph then imitates the missing bold or slant.
    if (key.style != 0)
    {
        face = FindFace(FontFaceKey{key.name, 0}, fallbacks);
        if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
            return face;
    }
    return nullptr;
}

FT_FaceRec_* FontFaceCache::FindFaceForText(const std::vector<std::string>& names,
                                            const std::vector<PPtr<Font>>& fallbacks, int style,
                                            uint32_t code)
{
    for (const std::string& name : names)
    {
        if (FT_Face face = TryFace(*this, name, style, fallbacks, code))
            return face;
        // The full name was tried first because the word may be part of the real family name. Then
        // "Arial Bold Italic" with style 0 becomes "Arial" with style 3; bits already requested
        // are kept.
        std::string stripped = name;
        int strippedStyle = style;
        if (RemoveFirst(stripped, " Bold"))
            strippedStyle |= 1;
        if (RemoveFirst(stripped, " Italic"))
            strippedStyle |= 2;
        if (FT_Face face = TryFace(*this, stripped, strippedStyle, fallbacks, code))
            return face;
    }
    // Reached when none of the given names has the character, so a later name in the font's own
    // list beats the defaults.
    for (const std::string& name : GetDefaultFallbackFontNames())
        if (FT_Face face = TryFace(*this, name, style, fallbacks, code))
            return face;
    return nullptr;
}

bool FontFaceCache::ComputeMetrics(const std::vector<std::string>& names, int pixelSize,
                                   const std::vector<PPtr<Font>>& fallbacks, float& ascent, float& lineHeight)
{
    for (const std::string& name : names)
    {
        FT_Face face = FindFace(FontFaceKey{name, 0}, fallbacks);
        if (face == nullptr)
            continue;
        FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(std::max(pixelSize, 0)), 0);
        // Ascender and height are in design units and are scaled by pixels per em. With 16 ppem,
        // 2048 units per em, ascender 1900 and height 2400, ascent is 14.84 and line height 18.75.
        // Nothing is rounded, and both outputs stay unchanged when no name has a face.
        const double ppem = face->size != nullptr ? face->size->metrics.y_ppem : 0.0;
        const double units = face->units_per_EM != 0 ? face->units_per_EM : 1.0;
        ascent = static_cast<float>(ppem * face->ascender / units);
        lineHeight = static_cast<float>(ppem * face->height / units);
        return true;
    }
    return false;
}

// ---- Rendering modes

int32_t GetFontLoadFlags(int renderingMode)
{
    switch (renderingMode)
    {
    case 0:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    case 3:
        // The setting is read once and kept; a value other than "2" selects monochrome glyphs.
        if (gFontSmoothing < 0)
            gFontSmoothing =
                GetRegistryString("Control Panel\\Desktop", "FontSmoothing", "2", false) == "2" ? 1 : 0;
        return gFontSmoothing == 1 ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO;
    default:
        // An unknown mode is logged and then treated like mode 0.
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

void ResetFontSmoothingForTests()
{
    gFontSmoothing = -1;
}

// ---- Font operations that reach FreeType

const uint8_t* Font::RasterizeGlyph(uint16_t code, int size, int style, int& width, int& rows, int& pitch,
                                    Rectf& vert, float& advance)
{
    // Size 0 stands for the font's own size.
    if (size == 0)
        size = m_FontSize;
    FT_Face face = m_FaceCache->FindFaceForText(m_FontNames, m_FallbackFonts, style, code);
    // The built-in font is searched with its own names and fallbacks. The comparison with this
    // avoids repeating the same search when the built-in font itself lacks the character.
    if (face == nullptr)
        if (Font* builtin = GetBuiltinFont(); builtin != nullptr && builtin != this)
            face = builtin->GetFaceCache().FindFaceForText(builtin->m_FontNames, builtin->m_FallbackFonts,
                                                           style, code);
    if (face == nullptr)
        return nullptr;

    // Matrix values are 16.16 fixed point. A missing bold is imitated by stretching x by 0x14000 =
    // 1.25, a missing italic by shifting x by 0x4000 = 0.25 of the height, so a point 8 pixels up
    // moves 2 to the right. A face that has the style itself is not altered.
    const int faceStyle = StyleBitsOf(face);
    FT_Matrix matrix;
    matrix.xx = ((style & 1) != 0 && (faceStyle & 1) == 0) ? 0x14000 : 0x10000;
    matrix.xy = ((style & 2) != 0 && (faceStyle & 2) == 0) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // Set even when it is the identity, because the cached face keeps the transform of the
    // previous glyph.
    FT_Set_Transform(face, &matrix, nullptr);
    // The size is in 1/64 points, and at 72 dpi a point is a pixel: size 16 gives 1024, or 16
    // pixels per em. It is set per glyph because ComputeMetrics and other sizes use the same face.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 72, 72);
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0)
        return nullptr;
    const int32_t flags = GetFontLoadFlags(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyph, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // An embedded bitmap needs no rendering. For outlines the mode comes from bits 16-19 of the
    // flags: FT_LOAD_TARGET_MONO gives 2, monochrome, while the other flags used here give 0,
    // normal gray.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, static_cast<FT_Render_Mode>((flags >> 16) & 15)) != 0)
        return nullptr;

    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!gConversionBitmapInitialized)
        {
            FT_Bitmap_New(&gConversionBitmap);
            gConversionBitmapInitialized = true;
        }
        // Expands the pixels to one byte each and pads rows to a multiple of 4, so a width of 10
        // gives a pitch of 12. Callers must step by pitch, not width.
        if (FT_Bitmap_Convert(Library(), bitmap, &gConversionBitmap, 4) != 0)
            return nullptr;
        // Converted pixels run from 0 to num_grays - 1 and are stretched to 0-255: with 2 grays, 1
        // becomes 255; with 4 grays the factor is 85. The test for more than 1 avoids dividing by
        // zero.
        if (gConversionBitmap.num_grays != 256 && gConversionBitmap.num_grays > 1)
        {
            const float k = static_cast<float>(1.0 / (gConversionBitmap.num_grays - 1) * 255.0);
            // Pitch is negative when rows are stored bottom up; the buffer size needs its absolute
            // value.
            const size_t bytes =
                static_cast<size_t>(std::abs(gConversionBitmap.pitch)) * gConversionBitmap.rows;
            for (size_t i = 0; i < bytes; ++i)
                gConversionBitmap.buffer[i] = static_cast<uint8_t>(gConversionBitmap.buffer[i] * k);
        }
        bitmap = &gConversionBitmap;
    }
    width = static_cast<int>(bitmap->width);
    rows = static_cast<int>(bitmap->rows);
    pitch = bitmap->pitch;
    // The top edge is measured from the ascent line and the height is negative, since the glyph
    // extends downwards. With bitmap_top 12, ascent 15 and 12 rows, y is -3 and the height -12.
    vert = Rectf(static_cast<float>(slot->bitmap_left), static_cast<float>(slot->bitmap_top) - m_Ascent,
                 static_cast<float>(width), -static_cast<float>(rows));
    // The advance is in 1/64 pixels and is rounded to whole pixels, halves upwards: 650 gives 10
    // and 672 gives 11.
    advance = std::floor(static_cast<float>(slot->metrics.horiAdvance) / 64.0f + 0.5f);
    // A blank glyph such as a space returns null with size and advance filled in, whereas the
    // earlier null returns leave the outputs untouched.
    if (width * rows == 0)
        return nullptr;
    // The pixels belong to the face's glyph slot or to the shared conversion bitmap, so they must
    // be used or copied before the next glyph is rendered.
    return bitmap->buffer;
}

void Font::LoadDynamicFaces()
{
    FT_Library library = Library();
    // The embedded data is opened only while the cache is empty, so a repeated call does not open
    // it again.
    if (!m_FontData.empty() && m_FaceCache->Empty() && library != nullptr)
    {
        FT_Face face = nullptr;
        // FreeType reads from this buffer without copying it, so m_FontData must stay in place and
        // unchanged while the faces are open.
        const FT_Byte* data = reinterpret_cast<const FT_Byte*>(m_FontData.data());
        if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(m_FontData.size()), 0, &face) != 0)
            ErrorStringObject("Failed to load font from memory", GetInstanceID());
        else
        {
            const std::string family =
                face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
            // Puts the embedded family first, so that searches reach its face before the other
            // names.
            if (m_FontNames.empty() || m_FontNames.front() != family)
                m_FontNames.insert(m_FontNames.begin(), family);
            const int style = StyleBitsOf(face);
            m_FaceCache->Store(FontFaceKey{family, style}, face);
            // Lets a file that holds, say, just a bold face answer regular requests too. The data
            // is opened a second time because the cache closes each stored face, and one pointer
            // under two keys would be closed twice.
            if (style != 0)
            {
                FT_Face regular = nullptr;
                if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(m_FontData.size()), 0, &regular) ==
                    0)
                    m_FaceCache->Store(FontFaceKey{family, 0}, regular);
            }
        }
    }
    // Zero means not measured yet. The default families supply the metrics when no name of the
    // font has a face; if they have none either, the value stays 0 and the next call tries again.
    if (m_Ascent == 0.0f)
    {
        if (!m_FaceCache->ComputeMetrics(m_FontNames, m_FontSize, m_FallbackFonts, m_Ascent, m_LineSpacing))
            m_FaceCache->ComputeMetrics(GetDefaultFallbackFontNames(), m_FontSize, m_FallbackFonts, m_Ascent,
                                        m_LineSpacing);
    }
}

void Font::SetFontNames(const std::vector<std::string>& names)
{
    if (!IsDynamic())
    {
        ErrorStringObject("Font.names can only be set for dynamic fonts.", GetInstanceID());
        return;
    }
    // An unchanged list keeps the glyphs already drawn in the texture.
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    // Glyphs in the texture were drawn with the faces of the old names, so they are discarded.
    ClearDynamicTexture();
}

Font* CreateDynamicFontFromNames(const std::vector<std::string>& names, int size)
{
    Font* font = static_cast<Font*>(
        Object::Produce(Font::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    Zelva::Material* material = static_cast<Zelva::Material*>(
        Object::Produce(Zelva::Material::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (font == nullptr || texture == nullptr || material == nullptr)
    {
        ErrorString("Dynamic fonts need the Font, Texture2D and Material classes registered");
        return font;
    }
    SmartResetObject(*font);
    SmartResetObject(*texture);
    SmartResetObject(*material);
    if (!names.empty())
    {
        font->SetName(names.front().c_str());
        texture->SetName(names.front().c_str());
        material->SetName(names.front().c_str());
    }
    // Must come before SetFontNames, which refuses a font that is not dynamic.
    font->m_ConvertCase = kFontDynamic;
    font->SetFontNames(names);
    font->m_Texture = texture;
    font->m_DefaultMaterial = material;
    font->m_FontSize = std::min(size, static_cast<int>(kFontMaxSize));
    // Names and size are already set here, because the metrics are computed from them.
    font->LoadDynamicFaces();
    font->ClearDynamicTexture();
    material->SetShader(GetBuiltinResourceManager().GetResource(48, "Font.shader"));
    static ShaderLab::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    // The material samples the same texture object that the font holds in m_Texture.
    material->SetTexture(mainTex, texture);
    return font;
}
