#pragma once
// Texture atlas packing: places a set of 2D textures into one atlas Texture2D with a
// binary-tree rectangle packer (largest first), copies their pixels (every mip level the
// atlas has room for) and reports each texture's rectangle in normalised atlas coordinates.
// When every source is DXT1 or DXT5 at full size the compressed blocks are copied as they
// are; otherwise the atlas is uncompressed and sources are blitted (scaled when they had to
// shrink to fit).

#include "Runtime/Foundation/Math/Rect.h"

class Texture2D;

// One node of the packing tree. A node owns its children.
struct AtlasPackNode
{
    AtlasPackNode() = default;
    ~AtlasPackNode();
    AtlasPackNode(const AtlasPackNode&) = delete;
    AtlasPackNode& operator=(const AtlasPackNode&) = delete;

    // Places a width x height rectangle keeping `padding` free pixels to its right and
    // below it; with alignToBlocks every split edge lies on a multiple of 4. Returns the
    // leaf now holding it, or null when it does not fit.
    AtlasPackNode* Insert(float width, float height, float padding, bool alignToBlocks);

    AtlasPackNode* left = nullptr;
    AtlasPackNode* right = nullptr;
    RectT<float> rect;
    bool taken = false;
};

// Packs `count` textures (null entries and repeats allowed) into `atlas`; each entry's
// rectangle goes to outRects (a null entry gets (0, 0, 0, 0), repeats share one rectangle).
// With `upload` the atlas is finished and uploaded (ApplyTextureAfterPacking). False when
// the textures cannot be packed; the rectangles of non-null entries are then unset.
bool PackTextureAtlasSimple(Texture2D* atlas, int maxAtlasSize, int textureCount, Texture2D* const* textures,
                            RectT<float>* outRects, int padding, bool upload, bool makeNoLongerReadable);

// Packs `count` distinct non-null textures; rects receives one rectangle per texture. A
// texture 0 wide or high is not packed and gets (0, 0, 0, 0). False (atlas state undefined)
// when the atlas cannot be created or the textures do not fit after 100 shrink rounds.
bool PackTextureAtlas(Texture2D* atlas, int maxAtlasSize, int count, Texture2D* const* textures,
                      RectT<float>* rects, int padding, bool forceMipMaps);

// Rebuilds the mip chain of an uncompressed texture, optionally makes it non-readable, and
// uploads it again.
void ApplyTextureAfterPacking(Texture2D* texture, bool makeNoLongerReadable);
