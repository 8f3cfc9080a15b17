/*
 * Replaces the native drawing functions with ones that only record. Fill puts their addresses into
 * a slot table, and whoever calls through that table adds a RecordedCall to the one shared
 * recorder, in call order. Texture handles are the addresses of the recorder's own texture
 * entries, so later calls can be matched to the texture they used. Reset drops those entries, and
 * handles given out earlier must not be used after it.
 */
#include "Plugin/promo/Tests/Support/DrawRecorder.h"

#include <algorithm>
#include <cstring>

#include "Plugin/promo/ZelvaDelegates.h"

namespace nbtest
{
namespace
{
DrawRecorder& R()
{
    return DrawRecorder::Get();
}

int32_t NB_STDCALL ScreenWidth()
{
    return R().screenWidth;
}

int32_t NB_STDCALL ScreenHeight()
{
    return R().screenHeight;
}

void NB_STDCALL SetDrawMode(int32_t mode)
{
    RecordedCall call;
    call.kind = RecordedCall::kSetDrawMode;
    call.mode = mode;
    // The mode is kept as current state and also logged as a call. Draw calls do not carry it, so
    // the mode of a draw is that of the last mode call before it in the list.
    R().drawMode = mode;
    R().calls.push_back(std::move(call));
}

void* NB_STDCALL CreateTexture(int32_t width, int32_t height, int32_t format, void* pixels, int32_t byteCount)
{
    // The address of this entry is returned as the handle and stored in calls, so the container
    // must not move its entries when it grows.
    RecordedTexture& texture = R().textures.emplace_back();
    // The entry is already counted here, so ids start at 1, and start there again after Reset.
    texture.id = int32_t(R().textures.size());
    texture.width = width;
    texture.height = height;
    texture.format = format;
    // The bytes are copied, so the record does not depend on the caller's buffer after the return.
    // Null pixels or a count of zero leave the texture without bytes.
    if (pixels != nullptr && byteCount > 0)
        texture.pixels.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + byteCount);
    RecordedCall call;
    call.kind = RecordedCall::kCreateTexture;
    call.texture = &texture;
    call.byteCount = byteCount;
    R().calls.push_back(std::move(call));
    return &texture;
}

void NB_STDCALL UpdateTexture(void* native, int32_t x, int32_t y, int32_t width, int32_t height, void* pixels,
                              int32_t byteCount)
{
    RecordedTexture* texture = static_cast<RecordedTexture*>(native);
    // The stored bytes become those of this upload alone, even when it covers part of the texture;
    // the call's rectangle tells where they belong. Without data the earlier bytes stay.
    if (texture != nullptr && pixels != nullptr && byteCount > 0)
        texture->pixels.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + byteCount);
    RecordedCall call;
    call.kind = RecordedCall::kUpdateTexture;
    call.texture = texture;
    call.rect[0] = float(x);
    call.rect[1] = float(y);
    call.rect[2] = float(width);
    call.rect[3] = float(height);
    call.byteCount = byteCount;
    R().calls.push_back(std::move(call));
}

void NB_STDCALL DestroyTexture(void* native)
{
    RecordedTexture* texture = static_cast<RecordedTexture*>(native);
    // The entry is marked, not erased: recorded calls still point to it, and ids taken from the
    // container's size stay unique.
    if (texture != nullptr)
        texture->destroyed = true;
    RecordedCall call;
    call.kind = RecordedCall::kDestroyTexture;
    call.texture = texture;
    R().calls.push_back(std::move(call));
}

void NB_STDCALL DrawTexturedRect(void* native, nbx::ZelvaMatrix matrix, float x, float y, float width,
                                 float height, uint32_t color)
{
    RecordedCall call;
    call.kind = RecordedCall::kDrawTexturedRect;
    call.texture = static_cast<RecordedTexture*>(native);
    // Copies as many bytes as the record's matrix has, so that array must not be larger than the
    // one in ZelvaMatrix.
    std::memcpy(call.matrix, matrix.m, sizeof(call.matrix));
    call.rect[0] = x;
    call.rect[1] = y;
    call.rect[2] = width;
    call.rect[3] = height;
    call.color = color;
    R().calls.push_back(std::move(call));
}

// Builds the part both triangle callbacks share, and leaves adding the call to them so that the
// indexed one can attach its indices first.
RecordedCall Triangles(RecordedCall::Kind kind, void* native, const nbx::ZelvaMatrix& matrix,
                       const float* positions, const float* texCoords, const uint32_t* colors,
                       int32_t vertexCount)
{
    RecordedCall call;
    call.kind = kind;
    call.texture = static_cast<RecordedTexture*>(native);
    std::memcpy(call.matrix, matrix.m, sizeof(call.matrix));
    // Positions and texture coordinates take two floats per vertex and colours one value: 6
    // vertices copy 12, 12 and 6. With no vertices the pointers are not read and may be null.
    if (vertexCount > 0)
    {
        call.positions.assign(positions, positions + vertexCount * 2);
        call.texCoords.assign(texCoords, texCoords + vertexCount * 2);
        call.colors.assign(colors, colors + vertexCount);
    }
    return call;
}

void NB_STDCALL DrawTriangles(void* native, nbx::ZelvaMatrix matrix, const float* positions,
                              const float* texCoords, const uint32_t* colors, int32_t vertexCount)
{
    R().calls.push_back(
        Triangles(RecordedCall::kDrawTriangles, native, matrix, positions, texCoords, colors, vertexCount));
}

void NB_STDCALL DrawIndexedTriangles(void* native, nbx::ZelvaMatrix matrix, const float* positions,
                                     const float* texCoords, const uint32_t* colors, int32_t vertexCount,
                                     const int32_t* indices, int32_t indexCount)
{
    RecordedCall call = Triangles(RecordedCall::kDrawIndexedTriangles, native, matrix, positions, texCoords,
                                  colors, vertexCount);
    // Indices are stored as they came, neither expanded into vertices nor checked against the
    // vertex count.
    if (indexCount > 0)
        call.indices.assign(indices, indices + indexCount);
    R().calls.push_back(std::move(call));
}

void NB_STDCALL Dismissed(void* handler)
{
    RecordedCall call;
    call.kind = RecordedCall::kDismissed;
    // The handler is kept only as an address to compare and is never dereferenced, so any pointer
    // value will do.
    call.handler = handler;
    R().calls.push_back(std::move(call));
}

void NB_STDCALL ButtonClicked(void* handler, const char* text)
{
    RecordedCall call;
    call.kind = RecordedCall::kButtonClicked;
    call.handler = handler;
    // Assigning a null pointer to a std::string is undefined, so a null text is recorded as an
    // empty one.
    call.text = text != nullptr ? text : "";
    R().calls.push_back(std::move(call));
}
} // namespace

// The callbacks are plain functions without a context argument, so they need one recorder they can
// find by themselves. It lives as long as the process, and what one test records stays until
// Reset.
DrawRecorder& DrawRecorder::Get()
{
    static DrawRecorder recorder;
    return recorder;
}

void DrawRecorder::Fill(void* (&slots)[kSlotCount])
{
    // Each index must match the function the table's reader expects there. The cast to void* drops
    // the type, so the compiler cannot notice a wrong signature or calling convention. Slots 2 and
    // 3 are not written and keep what the caller put there.
    slots[0] = reinterpret_cast<void*>(&ScreenWidth);
    slots[1] = reinterpret_cast<void*>(&ScreenHeight);
    slots[4] = reinterpret_cast<void*>(&SetDrawMode);
    slots[5] = reinterpret_cast<void*>(&CreateTexture);
    slots[6] = reinterpret_cast<void*>(&UpdateTexture);
    slots[7] = reinterpret_cast<void*>(&DestroyTexture);
    slots[8] = reinterpret_cast<void*>(&DrawTexturedRect);
    slots[9] = reinterpret_cast<void*>(&DrawTriangles);
    slots[10] = reinterpret_cast<void*>(&DrawIndexedTriangles);
    slots[11] = reinterpret_cast<void*>(&Dismissed);
    slots[12] = reinterpret_cast<void*>(&ButtonClicked);
}

void DrawRecorder::Reset()
{
    // Calls hold pointers into textures, so both lists are emptied together. The screen size is
    // left as the test set it.
    calls.clear();
    textures.clear();
    drawMode = 0;
}

size_t DrawRecorder::Count(RecordedCall::Kind kind) const
{
    return size_t(
        std::count_if(calls.begin(), calls.end(), [kind](const RecordedCall& c) { return c.kind == kind; }));
}
} // namespace nbtest
