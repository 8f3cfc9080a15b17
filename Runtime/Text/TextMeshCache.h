#pragma once
// The frame-aged cache of generated text meshes: one entry per distinct text and layout
// settings, built by the layout pass on a miss, reused while its key is unchanged and dropped
// when no caller has asked for it in more than 5 frames (the text module's frame hook) or when
// font textures are rebuilt. Entries also answer cursor queries for text editing.
// Main thread only.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Font;
class Mesh;

enum
{
    kTextAnchorAny = 9, // a look-up that matches any anchor and alignment
    kTextAlignmentFromAnchor = 3,
    kTextMeshMaxUnusedFrames = 5
};

class CachedTextMesh
{
public:
    ~CachedTextMesh();

    // The entry's mesh; null before the first build or once something else destroyed it.
    Mesh* GetMesh() const;
    const Rectf& GetTextRect() const { return m_TextRect; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }

    // Where the block's origin goes inside a rectangle, by the anchor.
    Vector2f GetTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;

    // Key fields.
    PPtr<Font> m_Font;
    int m_Anchor = 0;
    int m_Alignment = 0;
    bool m_PixelCorrect = false;
    float m_Width = 0.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = false;
    int m_FontSize = 0;
    float m_SizeScale = 1.0f;
    int m_FontStyle = 0;
    ColorRGBA32 m_Color;
    std::u16string m_Text;

    // Lays the text out and fills the mesh.
    void Build();
    void SetLastUsedFrame(int frame) { m_LastUsedFrame = frame; }

private:
    // By instance ID: a mesh destroyed elsewhere (a whole-scene clean-up) is not touched again.
    int32_t m_MeshID = 0;
    Rectf m_TextRect;
    std::vector<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
};

CachedTextMesh* GetCachedTextMesh(std::u16string_view text, Font* font, int anchor, int alignment,
                                  float width, float tabSize, float lineSpacing, bool richText,
                                  bool pixelCorrect, ColorRGBA32 color, float sizeScale, int fontSize,
                                  int fontStyle);
void ReleaseUnusedTextMeshes();
void FlushTextMeshCache();
// The number of entries (tests and the benchmark).
size_t GetTextMeshCacheSize();
// How many entries look-ups have compared their key against since start-up (tests: a look-up
// compares only the entries that share its key's hash).
uint64_t GetTextMeshCacheKeyComparisons();
// Creates and frees the cache's list (start-up list callbacks).
void InitializeTextMeshCache();
void CleanupTextMeshCache();
