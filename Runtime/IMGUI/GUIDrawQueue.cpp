#include "Runtime/IMGUI/GUIDrawQueue.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/HeldDraws.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Side of a cell of the overlap grid, in window pixels.
const int kCellSize = 64;
// A batch's vertices are addressed by 16-bit indices.
const size_t kMostBatchVertices = 65535;
// How many batches back an entry looks for one of its state.
const int kBatchLookBack = 32;
// Held entries are drawn and handed to the driver once this many are held, so that a driver
// drawing on threads of its own (Mesa's software rasteriser) fills pixels while the repaint
// goes on. Measured on W18 of Tools/peer-bench (2,000 entries a frame, 5 cores): 64 entries
// 22 ms a frame, 128 20 ms, 256 19.5 ms, 512 22 ms, only at the end 27 ms.
size_t g_EntriesPerSubmit = kGUIDrawQueueEntriesPerSubmit;

// Everything a GUI draw reads besides its vertices.
struct BatchState
{
    Zelva::Material* material = nullptr;
    int32_t textureID = 0; // instance ID of the main texture (0: none)
    int width = 0;         // the size the texture is applied with (images)
    int height = 0;
    bool text = false;
    Matrix4x4f projection;
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f clip;
    RectInt viewport;
};

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

bool operator==(const BatchState& a, const BatchState& b)
{
    return a.material == b.material && a.textureID == b.textureID && a.width == b.width &&
           a.height == b.height && a.text == b.text && a.viewport.x == b.viewport.x &&
           a.viewport.y == b.viewport.y && a.viewport.width == b.viewport.width &&
           a.viewport.height == b.viewport.height && SameMatrix(a.projection, b.projection) &&
           SameMatrix(a.view, b.view) && SameMatrix(a.world, b.world) && SameMatrix(a.clip, b.clip);
}

struct Batch
{
    BatchState state;
    std::vector<GUITextureVertex> vertices;
    std::vector<uint16_t> indices;
};

// The window pixels an entry may cover, by index, both ends included: those whose centres
// (i + 0.5) lie in its corners' span, widened by a sixteenth of a pixel each way so that a centre
// on an edge counts for both sides (the span is worked out apart from the rasteriser's own sums).
struct Area
{
    float x0, y0, x1, y1;
    bool Meets(const Area& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

Area PixelsOf(float x0, float y0, float x1, float y1)
{
    const float kMargin = 1.0f / 16.0f;
    return Area{std::ceil(x0 - 0.5f - kMargin), std::ceil(y0 - 0.5f - kMargin),
                std::floor(x1 - 0.5f + kMargin), std::floor(y1 - 0.5f + kMargin)};
}

struct Record
{
    size_t batch;
    Area area;
};

// How an entry is kept: its vertices taken to clip space through the matrix the device would
// have drawn it with (`transform`), or as they are with that matrix's parts in its state; and,
// where the matrix is affine, the window area it covers.
struct Placement
{
    bool transform = false;
    bool areaKnown = false;
    Matrix4x4f mvp;
    Area area{0.0f, 0.0f, 0.0f, 0.0f};
    BatchState state;
};

// The state a material was last queued with, given back to it after a flush (a GUI draw leaves
// its texture and clip matrix on the material).
struct MaterialState
{
    Zelva::Material* material = nullptr;
    int32_t textureID = 0;
    int width = 0;
    int height = 0;
    bool text = false;
    Matrix4x4f clip;
};

struct Queue
{
    int depth = 0;
    bool flushing = false;
    std::vector<Batch> batches;
    size_t used = 0;
    size_t held = 0; // entries held now
    // No entry joins a batch before this one: an entry of unknown area is in it.
    size_t barrier = 0;
    int columns = 0;
    int rows = 0;
    std::vector<std::vector<Record>> cells;
    std::vector<int> touched;
    MaterialState last[2];
    GUIDrawQueueCounters counters;
};

Queue g_Queue;

void FlushHook()
{
    FlushGUIDrawQueue();
}

void CellRange(const Area& a, int& c0, int& r0, int& c1, int& r1)
{
    auto cell = [](float v, int count)
    {
        const float c = std::floor(v / float(kCellSize));
        return c < 0.0f ? 0 : (c >= float(count - 1) ? count - 1 : int(c));
    };
    c0 = cell(a.x0, g_Queue.columns);
    c1 = cell(a.x1, g_Queue.columns);
    r0 = cell(a.y0, g_Queue.rows);
    r1 = cell(a.y1, g_Queue.rows);
}

// Whether an entry of this area drawn as part of batch `target` would cross an entry of a later
// batch.
bool MeetsLaterBatch(const Area& area, size_t target)
{
    int c0, r0, c1, r1;
    CellRange(area, c0, r0, c1, r1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (const Record& record : g_Queue.cells[size_t(r * g_Queue.columns + c)])
                if (record.batch > target && record.area.Meets(area))
                    return true;
    return false;
}

void RecordArea(const Area& area, size_t batch)
{
    int c0, r0, c1, r1;
    CellRange(area, c0, r0, c1, r1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
        {
            std::vector<Record>& cell = g_Queue.cells[size_t(r * g_Queue.columns + c)];
            if (cell.empty())
                g_Queue.touched.push_back(r * g_Queue.columns + c);
            cell.push_back(Record{batch, area});
        }
}

void PrepareGrid(const RectInt& viewport)
{
    if (g_Queue.used != 0)
        return;
    const int width = std::max(viewport.width, 1), height = std::max(viewport.height, 1);
    g_Queue.columns = (width + kCellSize - 1) / kCellSize;
    g_Queue.rows = (height + kCellSize - 1) / kCellSize;
    const size_t count = size_t(g_Queue.columns) * size_t(g_Queue.rows);
    if (g_Queue.cells.size() < count)
        g_Queue.cells.resize(count);
}

// Decides how an entry whose vertices span `bounds` (their own coordinates) is kept. A text is
// drawn with its placement point as the view matrix (the world matrix then the identity),
// anything else with the device's view and world matrices.
bool Place(const Rectf& bounds, bool text, const Vector2f& textOffset, Placement& out)
{
    if (GetGUIStatePtr() == nullptr || !IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f view, world;
    if (text)
        view.SetTranslate(Vector3f(textOffset.x, textOffset.y, 0.0f));
    else
    {
        view = device.GetViewMatrix();
        world = device.GetWorldMatrix();
    }
    const Matrix4x4f& projection = device.GetProjectionMatrix();
    // The device's own products: world-view, then projection times it.
    Matrix4x4f worldView;
    MultiplyMatrices4x4(&view, &world, &worldView);
    MultiplyMatrices4x4(&projection, &worldView, &out.mvp);
    out.state.viewport = device.GetViewport();

    const float* m = out.mvp.GetPtr();
    const bool affine = m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
    if (affine)
    {
        // The window area of the bounds' corners.
        const RectInt& vp = out.state.viewport;
        const float xs[2] = {bounds.x, bounds.x + bounds.width}, ys[2] = {bounds.y, bounds.y + bounds.height};
        Area area{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
        for (float x : xs)
            for (float y : ys)
            {
                const float wx = float(vp.x) + (m[0] * x + m[4] * y + m[12] + 1.0f) * 0.5f * float(vp.width);
                const float wy = float(vp.y) + (m[1] * x + m[5] * y + m[13] + 1.0f) * 0.5f * float(vp.height);
                area = Area{std::min(area.x0, wx), std::min(area.y0, wy), std::max(area.x1, wx),
                            std::max(area.y1, wy)};
            }
        out.area = PixelsOf(area.x0, area.y0, area.x1, area.y1);
        out.areaKnown = std::isfinite(out.area.x0) && std::isfinite(out.area.y0) &&
                        std::isfinite(out.area.x1) && std::isfinite(out.area.y1);
    }

    // Inside its clip rectangle (which lies in the coordinates the view and world matrices give) the
    // clip texture reads 1 at every pixel the entry covers, so any clip that holds the whole window
    // does the same.
    const bool plain = text || (view.IsIdentity(0.0f) && world.IsIdentity(0.0f));
    const Rectf local(bounds.x + (text ? textOffset.x : 0.0f), bounds.y + (text ? textOffset.y : 0.0f),
                      bounds.width, bounds.height);
    const Rectf& clipRect = GetGUIClipTextureRect();
    const bool inside = plain && clipRect.width > 0.0f && clipRect.height > 0.0f && local.x >= clipRect.x &&
                        local.y >= clipRect.y && local.x + local.width <= clipRect.x + clipRect.width &&
                        local.y + local.height <= clipRect.y + clipRect.height;
    if (affine && inside && out.areaKnown)
    {
        // Clip-space vertices drawn with identity matrices; the clip rectangle holds clip space.
        static const Matrix4x4f kClipSpaceClip =
            CalculateGUIClipTextureMatrix(Rectf(-2.0f, -2.0f, 4.0f, 4.0f));
        out.transform = true;
        out.state.projection = Matrix4x4f::identity;
        out.state.view = Matrix4x4f::identity;
        out.state.world = Matrix4x4f::identity;
        out.state.clip = kClipSpaceClip;
        return true;
    }
    out.transform = false;
    out.state.projection = projection;
    out.state.view = view;
    out.state.world = world;
    out.state.clip = GetGUIClipTextureMatrix();
    return true;
}

// An entry's vertex as it is kept: in clip space as the device's vertex stage would compute it
// (each column times its coordinate, added in order; w is 1), or as it is.
GUITextureVertex Placed(const Placement& place, GUITextureVertex v)
{
    if (!place.transform)
        return v;
    const float* m = place.mvp.GetPtr();
    const float x = v.x, y = v.y, z = v.z;
    v.x = ((m[0] * x + m[4] * y) + m[8] * z) + m[12];
    v.y = ((m[1] * x + m[5] * y) + m[9] * z) + m[13];
    v.z = ((m[2] * x + m[6] * y) + m[10] * z) + m[14];
    return v;
}

void RememberMaterialState(const BatchState& state)
{
    // One for the text material, one for the clip material.
    MaterialState& slot = g_Queue.last[state.text ? 1 : 0];
    slot.material = state.material;
    slot.textureID = state.textureID;
    slot.width = state.width;
    slot.height = state.height;
    slot.text = state.text;
    slot.clip = GetGUIClipTextureMatrix();
}

// The batch that takes an entry of `vertexCount` vertices with this placement: an earlier one of
// the same state that nothing between overlaps, or a new one at the end.
Batch& BatchFor(const Placement& place, size_t vertexCount)
{
    Queue& q = g_Queue;
    PrepareGrid(place.state.viewport);
    size_t target = q.used;
    const size_t lowest =
        std::max(q.barrier, q.used > size_t(kBatchLookBack) ? q.used - size_t(kBatchLookBack) : size_t(0));
    for (size_t b = q.used; b-- > lowest;)
        if (q.batches[b].state == place.state)
        {
            target = b;
            break;
        }
    if (target != q.used)
    {
        const Batch& found = q.batches[target];
        if (found.vertices.size() + vertexCount > kMostBatchVertices)
            target = q.used;
        else if (target + 1 != q.used && (!place.areaKnown || MeetsLaterBatch(place.area, target)))
            target = q.used;
    }
    if (target == q.used)
    {
        if (q.batches.size() == q.used)
            q.batches.emplace_back();
        Batch& fresh = q.batches[q.used++];
        fresh.state = place.state;
        fresh.vertices.clear();
        fresh.indices.clear();
    }
    if (place.areaKnown)
        RecordArea(place.area, target);
    else
        q.barrier = target;
    if (place.transform)
        ++q.counters.transformed;
    ++q.counters.queued;
    ++q.held;
    RememberMaterialState(place.state);
    SetHeldDrawsFlush(&FlushHook);
    return q.batches[target];
}

// Draws and submits what is held once it is enough (see g_EntriesPerSubmit).
void SubmitWhenFull()
{
    if (g_EntriesPerSubmit == 0 || g_Queue.held < g_EntriesPerSubmit)
        return;
    FlushGUIDrawQueue();
    if (IsGfxDevice())
        GetGfxDevice().Flush();
}

void ApplyMaterialState(Zelva::Material& material, bool text, int32_t textureID, int width, int height,
                        const Matrix4x4f& clip)
{
    static const ShaderLab::FastPropertyName kColor("_Color");
    static const ShaderLab::FastPropertyName kMainTex("_MainTex");
    Object* object = textureID != 0 ? Object::IDToPointer(textureID) : nullptr;
    Texture* texture = object != nullptr && object->IsDerivedFrom(Texture::GetClassIDStatic())
                           ? static_cast<Texture*>(object)
                           : nullptr;
    if (text)
    {
        material.SetColor(kColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        material.SetTexture(kMainTex, texture);
    }
    else if (texture != nullptr)
        ApplyGUIMainTex(material, *texture, width, height);
    BindGUIClipState(material, clip);
}
} // namespace

void BeginGUIDrawQueue()
{
    ++g_Queue.depth;
}

void EndGUIDrawQueue()
{
    if (g_Queue.depth > 0 && --g_Queue.depth == 0)
        FlushGUIDrawQueue();
}

bool QueueGUITexture(const Rectf& screenRect, Texture& texture, const Rectf& sourceRect, int left, int right,
                     int top, int bottom, ColorRGBA32 color, Zelva::Material& material)
{
    if (g_Queue.depth == 0 || g_Queue.flushing)
        return false;
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int indexCount = 0;
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    const int vertexCount =
        BuildDrawTextureGeometry(screenRect, width, height, sourceRect, left, right, top, bottom,
                                 GUIVertexColor(color), vertices, indices, indexCount);
    float x0 = vertices[0].x, y0 = vertices[0].y, x1 = x0, y1 = y0;
    for (int i = 1; i < vertexCount; ++i)
    {
        x0 = std::min(x0, vertices[i].x), x1 = std::max(x1, vertices[i].x);
        y0 = std::min(y0, vertices[i].y), y1 = std::max(y1, vertices[i].y);
    }
    Placement place;
    if (!Place(Rectf(x0, y0, x1 - x0, y1 - y0), false, Vector2f(0.0f, 0.0f), place))
        return false;
    place.state.material = &material;
    place.state.textureID = texture.GetInstanceID();
    place.state.width = width;
    place.state.height = height;
    Batch& batch = BatchFor(place, size_t(vertexCount));
    const uint16_t base = uint16_t(batch.vertices.size());
    for (int i = 0; i < vertexCount; ++i)
        batch.vertices.push_back(Placed(place, vertices[i]));
    for (int i = 0; i < indexCount; ++i)
        batch.indices.push_back(uint16_t(base + indices[i]));
    SubmitWhenFull();
    return true;
}

bool QueueGUITextMesh(const Mesh& mesh, const Vector2f& offset, Texture* fontTexture,
                      Zelva::Material& material)
{
    if (g_Queue.depth == 0 || g_Queue.flushing)
        return false;
    const size_t vertexCount = mesh.GetVertexCount();
    if (mesh.GetSubMeshCount() != 1 || vertexCount == 0 || vertexCount > kMostBatchVertices)
        return false;
    const SubMesh& sub = mesh.GetSubMeshFast(0);
    const size_t firstIndex = sub.firstByte / 2;
    if (sub.topology != kPrimitiveTriangles || firstIndex + sub.indexCount > mesh.GetTotalIndexCount())
        return false;
    StrideIterator<Vector3f> position = mesh.GetVertexBegin();
    StrideIterator<ColorRGBA32> color = mesh.GetColorBegin();
    StrideIterator<Vector2f> uv = mesh.GetUvBegin(0);
    if (position == StrideIterator<Vector3f>() || color == StrideIterator<ColorRGBA32>() ||
        uv == StrideIterator<Vector2f>())
        return false;
    const uint16_t* meshIndices =
        reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data()) + firstIndex;
    for (size_t i = 0; i < sub.indexCount; ++i)
        if (size_t(meshIndices[i]) + sub.baseVertex >= vertexCount)
            return false;

    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    StrideIterator<Vector3f> p = position;
    for (size_t i = 0; i < vertexCount; ++i, ++p)
    {
        x0 = std::min(x0, (*p).x), x1 = std::max(x1, (*p).x);
        y0 = std::min(y0, (*p).y), y1 = std::max(y1, (*p).y);
    }
    Placement place;
    if (!Place(Rectf(x0, y0, x1 - x0, y1 - y0), true, offset, place))
        return false;
    place.state.material = &material;
    place.state.textureID = fontTexture != nullptr ? fontTexture->GetInstanceID() : 0;
    place.state.text = true;
    Batch& batch = BatchFor(place, vertexCount);
    const size_t base = batch.vertices.size();
    for (size_t i = 0; i < vertexCount; ++i, ++position, ++color, ++uv)
        batch.vertices.push_back(Placed(
            place, GUITextureVertex{(*position).x, (*position).y, (*position).z, *color, (*uv).x, (*uv).y}));
    for (size_t i = 0; i < sub.indexCount; ++i)
        batch.indices.push_back(uint16_t(base + meshIndices[i] + sub.baseVertex));
    SubmitWhenFull();
    return true;
}

void FlushGUIDrawQueue()
{
    Queue& q = g_Queue;
    SetHeldDrawsFlush(nullptr);
    if (q.used == 0 || q.flushing)
        return;
    q.flushing = true;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        const Matrix4x4f savedProjection = device.GetProjectionMatrix();
        const Matrix4x4f savedView = device.GetViewMatrix();
        const Matrix4x4f savedWorld = device.GetWorldMatrix();
        const RectInt savedViewport = device.GetViewport();
        RectInt viewport = savedViewport;
        DynamicVBO& vbo = device.GetDynamicVBO();
        for (size_t b = 0; b < q.used; ++b)
        {
            Batch& batch = q.batches[b];
            const BatchState& s = batch.state;
            if (batch.vertices.empty() || batch.indices.empty() || s.material == nullptr)
                continue;
            if (!s.text && (s.textureID == 0 || Object::IDToPointer(s.textureID) == nullptr))
                continue; // the texture went away since
            if (std::memcmp(&viewport, &s.viewport, sizeof(viewport)) != 0)
            {
                device.SetViewport(s.viewport);
                viewport = s.viewport;
            }
            device.SetProjectionMatrix(s.projection);
            device.SetViewMatrix(s.view);
            device.SetWorldMatrix(s.world);
            LoadGUIClipTextureMatrix(s.clip);
            ApplyMaterialState(*s.material, s.text, s.textureID, s.width, s.height, s.clip);
            DynamicVBOChunkHandle chunk;
            const uint32_t vertexCount = uint32_t(batch.vertices.size());
            const uint32_t indexCount = uint32_t(batch.indices.size());
            if (!vbo.GetChunk(sizeof(GUITextureVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
            {
                vbo.FreeChunk(chunk);
                continue;
            }
            std::memcpy(chunk.vbPtr, batch.vertices.data(), vertexCount * sizeof(GUITextureVertex));
            std::memcpy(chunk.ibPtr, batch.indices.data(), indexCount * sizeof(uint16_t));
            vbo.ReleaseChunk(chunk, vertexCount, indexCount);
            DrawGUIChunkWithEveryPass(*s.material, vbo, chunk);
            ++q.counters.batches;
        }
        if (std::memcmp(&viewport, &savedViewport, sizeof(viewport)) != 0)
            device.SetViewport(savedViewport);
        device.SetProjectionMatrix(savedProjection);
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
        LoadGUIClipTextureMatrix(GetGUIClipTextureMatrix());
        for (MaterialState& m : q.last)
            if (m.material != nullptr)
                ApplyMaterialState(*m.material, m.text, m.textureID, m.width, m.height, m.clip);
    }
    for (size_t b = 0; b < q.used; ++b)
    {
        q.batches[b].vertices.clear();
        q.batches[b].indices.clear();
    }
    for (int cell : q.touched)
        q.cells[size_t(cell)].clear();
    q.touched.clear();
    q.used = 0;
    q.held = 0;
    q.barrier = 0;
    q.last[0] = q.last[1] = MaterialState();
    ++q.counters.flushes;
    q.flushing = false;
}

const GUIDrawQueueCounters& GetGUIDrawQueueCounters()
{
    return g_Queue.counters;
}

void ResetGUIDrawQueueCounters()
{
    g_Queue.counters = GUIDrawQueueCounters();
}

void SetGUIDrawQueueEntriesPerSubmit(size_t entries)
{
    g_EntriesPerSubmit = entries;
}
