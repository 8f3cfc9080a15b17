/*
 * Turns each request that changes or draws something into a RecordedCall appended to the call
 * list, copying matrices and vertex arrays so that a test can read them after the caller's buffers
 * are gone. Textures live in a deque and the address of an entry is its handle, so calls point at
 * the live texture record: a later upload or destruction shows through calls recorded earlier. The
 * viewport, capability and scale queries leave no record.
 */
#include "Plugin/promo/Tests/Support/RecordingDisplay.h"

#include <algorithm>

namespace nbtest
{
RecordingDisplay::RecordingDisplay() = default;

void RecordingDisplay::SetDrawMode(int32_t mode)
{
    RecordedCall call;
    call.kind = RecordedCall::kSetDrawMode;
    call.mode = mode;
    calls.push_back(std::move(call));
}

nbx::TextureHandle RecordingDisplay::CreateTexture(int32_t width, int32_t height, int32_t format,
                                                   const void* pixels, int32_t byteCount)
{
    // A refused creation leaves neither a texture nor a call, so counting kCreateTexture gives
    // successful creations only.
    if (failTextures)
        return nullptr;
    RecordedTexture& texture = textures.emplace_back();
    // The size is read after the entry is added, so the first texture gets id 1. DestroyTexture
    // keeps its entry, so a later texture does not take over an id.
    texture.id = int32_t(textures.size());
    texture.width = width;
    texture.height = height;
    texture.format = format;
    if (pixels != nullptr && byteCount > 0)
        texture.pixels.assign(static_cast<const uint8_t*>(pixels),
                              static_cast<const uint8_t*>(pixels) + byteCount);
    RecordedCall call;
    call.kind = RecordedCall::kCreateTexture;
    call.texture = &texture;
    call.byteCount = byteCount;
    calls.push_back(std::move(call));
    // Adding at the end of a deque does not move the existing elements, so handles given out
    // earlier stay valid. A vector would break them when it grows.
    return &texture;
}

bool RecordingDisplay::UpdateTexture(nbx::TextureHandle handle, const nbx::Rect* rect, const void* pixels,
                                     int32_t byteCount)
{
    RecordedTexture* texture = static_cast<RecordedTexture*>(handle);
    // The buffer replaces the stored image from its first byte and rect plays no part in it, so
    // the pixels match the texture only when the caller passes the whole image and not just the
    // changed region.
    if (texture != nullptr && pixels != nullptr && byteCount > 0)
        texture->pixels.assign(static_cast<const uint8_t*>(pixels),
                               static_cast<const uint8_t*>(pixels) + byteCount);
    RecordedCall call;
    call.kind = RecordedCall::kUpdateTexture;
    call.texture = texture;
    if (rect != nullptr)
    {
        call.rect[0] = float(rect->x);
        call.rect[1] = float(rect->y);
        call.rect[2] = float(rect->width);
        call.rect[3] = float(rect->height);
    }
    call.byteCount = byteCount;
    calls.push_back(std::move(call));
    // An update with a null handle is still recorded, but answers false.
    return texture != nullptr;
}

void RecordingDisplay::DestroyTexture(nbx::TextureHandle handle)
{
    RecordedTexture* texture = static_cast<RecordedTexture*>(handle);
    // Only the flag changes. The entry keeps its size and pixels, so draws recorded before the
    // destruction can still be replayed, and LiveTextures skips it.
    if (texture != nullptr)
        texture->destroyed = true;
    RecordedCall call;
    call.kind = RecordedCall::kDestroyTexture;
    call.texture = texture;
    calls.push_back(std::move(call));
}

void RecordingDisplay::DrawTexturedRect(nbx::TextureHandle texture, const float* matrix,
                                        const nbx::RectF* rect, uint32_t color)
{
    RecordedCall call;
    call.kind = RecordedCall::kDrawTexturedRect;
    call.texture = static_cast<RecordedTexture*>(texture);
    // Copies all 16 floats, so matrix must point at a full 4 x 4 matrix.
    std::memcpy(call.matrix, matrix, sizeof(call.matrix));
    if (rect != nullptr)
    {
        call.rect[0] = rect->x;
        call.rect[1] = rect->y;
        call.rect[2] = rect->width;
        call.rect[3] = rect->height;
    }
    call.color = color;
    calls.push_back(std::move(call));
}

void RecordingDisplay::DrawIndexedTriangles(nbx::TextureHandle texture, const float* matrix,
                                            const float* positions, const float* texCoords,
                                            const uint32_t* colors, int32_t vertexCount,
                                            const int32_t* indices, int32_t indexCount)
{
    RecordedCall call;
    call.kind = RecordedCall::kDrawIndexedTriangles;
    call.texture = static_cast<RecordedTexture*>(texture);
    std::memcpy(call.matrix, matrix, sizeof(call.matrix));
    // Positions and texture coordinates take two floats per vertex, colours one value: 3 vertices
    // store 6, 6 and 3 elements. The size of colors is therefore the vertex count, which is not
    // stored separately.
    call.positions.assign(positions, positions + vertexCount * 2);
    call.texCoords.assign(texCoords, texCoords + vertexCount * 2);
    call.colors.assign(colors, colors + vertexCount);
    call.indices.assign(indices, indices + indexCount);
    calls.push_back(std::move(call));
}

void RecordingDisplay::DrawTriangles(nbx::TextureHandle texture, const float* matrix, const float* positions,
                                     const float* texCoords, const uint32_t* colors, int32_t vertexCount)
{
    RecordedCall call;
    call.kind = RecordedCall::kDrawTriangles;
    call.texture = static_cast<RecordedTexture*>(texture);
    std::memcpy(call.matrix, matrix, sizeof(call.matrix));
    call.positions.assign(positions, positions + vertexCount * 2);
    call.texCoords.assign(texCoords, texCoords + vertexCount * 2);
    call.colors.assign(colors, colors + vertexCount);
    calls.push_back(std::move(call));
}

size_t RecordingDisplay::Count(RecordedCall::Kind kind) const
{
    return size_t(
        std::count_if(calls.begin(), calls.end(), [kind](const RecordedCall& c) { return c.kind == kind; }));
}

size_t RecordingDisplay::LiveTextures() const
{
    return size_t(std::count_if(textures.begin(), textures.end(),
                                [](const RecordedTexture& t) { return !t.destroyed; }));
}
} // namespace nbtest
