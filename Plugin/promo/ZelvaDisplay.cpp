/*
 * Turns texture requests into pooled records and passes them on to the game's delegates when a
 * draw or a flush asks for it. Create, update and destroy change a record under m_Lock and put it
 * in m_Pending; SyncTexture compares the record with its native token and calls the matching
 * delegate. A draw syncs its own texture first and then draws with the token, so the game sees an
 * upload before the draw that needs it. The same lock guards the records, the lists and the
 * counters, and it is held while the texture delegates run.
 */
#include "Plugin/promo/ZelvaDisplay.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/promo/ZelvaDelegates.h"

namespace nbx
{
namespace
{
// The division drops the remainder: with a 56-byte record, a 2304-byte block holds 41 records and
// 8 bytes stay unused. The assertion below stops the build if a record outgrows a block.
constexpr size_t kRecordsPerBlock = ZelvaDisplay::kPoolBlockBytes / sizeof(ZelvaDisplay::Texture);
static_assert(kRecordsPerBlock > 0);

ZelvaMatrix ToMatrix(const float* matrix)
{
    // A null matrix reaches the game as sixteen zeros, not as an identity transform.
    ZelvaMatrix value{};
    if (matrix != nullptr)
        std::memcpy(value.m, matrix, sizeof(value.m));
    return value;
}
} // namespace

ZelvaDisplay::ZelvaDisplay()
{
    std::memset(m_Capabilities, 0, sizeof(m_Capabilities));
    // Format index 0 is the one entry that is set; the others stay zero.
    m_Capabilities[0] = kCanCreate;
}

ZelvaDisplay::~ZelvaDisplay()
{
    // Every record still in use is destroyed in place; the blocks go with the vector.
    for (const std::unique_ptr<unsigned char[]>& block : m_Blocks)
    {
        Texture* records = reinterpret_cast<Texture*>(block.get());
        for (size_t i = 0; i < kRecordsPerBlock; ++i)
        {
            Texture* record = records + i;
            // An address on the free list holds no constructed object, so a destructor must not
            // run on it again.
            if (std::find(m_FreeRecords.begin(), m_FreeRecords.end(), record) == m_FreeRecords.end())
                record->~Texture();
        }
    }
}

Rect ZelvaDisplay::GetViewport()
{
    // With no host the rectangle keeps the values of its default construction.
    Rect viewport;
    if (nbprv::IHost* host = nbprv::HostInterface::GetHost())
    {
        viewport.width = host->GetScreenWidth();
        viewport.height = host->GetScreenHeight();
    }
    return viewport;
}

// Goes straight to the game without the lock or the queue, so a mode change is not ordered against
// texture requests that are still pending.
void ZelvaDisplay::SetDrawMode(int32_t mode)
{
    ZelvaDelegates::Get().SetDrawMode(mode);
}

// Constructs a record at the address on the back of the free list, adding a block when the list is
// empty. Blocks stay where they are until the display dies, so a record's address can serve as the
// texture handle. The caller holds m_Lock.
ZelvaDisplay::Texture* ZelvaDisplay::TakeRecord()
{
    if (m_FreeRecords.empty())
    {
        m_Blocks.push_back(std::make_unique<unsigned char[]>(kPoolBlockBytes));
        Texture* records = reinterpret_cast<Texture*>(m_Blocks.back().get());
        // Handed out from the front of the block first.
        for (size_t i = kRecordsPerBlock; i-- > 0;)
            m_FreeRecords.push_back(records + i);
    }
    Texture* record = m_FreeRecords.back();
    m_FreeRecords.pop_back();
    new (record) Texture();
    // The live count is raised before the comparison, so the peak includes the record being taken.
    m_PeakCount = std::max(m_PeakCount, ++m_LiveCount);
    return record;
}

// The reverse of TakeRecord. The record must already be out of m_Pending, or the queue would point
// at a destroyed object.
void ZelvaDisplay::ReturnRecord(Texture* record)
{
    record->~Texture();
    m_FreeRecords.push_back(record);
    --m_LiveCount;
}

// The flag keeps a record in the queue once, however often it changes, and it keeps its first
// place in the order.
void ZelvaDisplay::Enqueue(Texture* record)
{
    if (record->pending)
        return;
    record->pending = true;
    m_Pending.push_back(record);
}

void ZelvaDisplay::RemoveFromPending(Texture* record)
{
    if (!record->pending)
        return;
    record->pending = false;
    m_Pending.erase(std::remove(m_Pending.begin(), m_Pending.end(), record), m_Pending.end());
}

TextureHandle ZelvaDisplay::CreateTexture(int32_t width, int32_t height, int32_t format, const void* pixels,
                                          int32_t byteCount)
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    Texture* record = nullptr;
    if (!m_Recycled.empty())
    {
        record = m_Recycled.back();
        m_Recycled.pop_back();
        *record = Texture();
    }
    else
    {
        record = TakeRecord();
    }
    record->width = width;
    record->height = height;
    record->format = format;
    if (pixels != nullptr && byteCount > 0)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
        record->pixels.assign(bytes, bytes + byteCount);
    }
    // A texture without pixels is queued too; if none arrive before the sync, the game creates it
    // from a null pointer and a byte count of 0.
    Enqueue(record);
    return record;
}

bool ZelvaDisplay::UpdateTexture(TextureHandle texture, const Rect* rect, const void* pixels,
                                 int32_t byteCount)
{
    if (texture == nullptr)
        return false;
    nbprv::ScopedCriticalSection guard(m_Lock);
    Texture* record = static_cast<Texture*>(texture);
    if (record->destroyed)
        return false;
    // The pixels always hold the whole texture, which is uploaded as a whole.
    if (pixels != nullptr && byteCount > 0)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
        record->pixels.assign(bytes, bytes + byteCount);
    }
    Enqueue(record);
    return true;
}

void ZelvaDisplay::DestroyTexture(TextureHandle texture)
{
    if (texture == nullptr)
        return;
    nbprv::ScopedCriticalSection guard(m_Lock);
    Texture* record = static_cast<Texture*>(texture);
    if (record->destroyed)
        return;
    record->destroyed = true;
    // Swapping with an empty vector gives the memory back now, which clear() would not promise.
    std::vector<uint8_t>().swap(record->pixels);
    Enqueue(record);
}

// Makes at most one delegate call: destroy, create or upload, tested in that order. Draws pass
// true so that the record leaves m_Pending here; Flush passes false because it has already emptied
// that list.
void* ZelvaDisplay::SyncTexture(Texture* record, bool removeFromPending)
{
    ZelvaDelegates& delegates = ZelvaDelegates::Get();
    if (record->destroyed)
    {
        // Without a token the game has nothing to destroy, as when a texture is created and
        // destroyed between two syncs.
        if (record->native != nullptr)
            delegates.DestroyTexture(record->native);
        if (removeFromPending)
        {
            RemoveFromPending(record);
            // Kept out of the pool until the next flush: its address may still be in a caller's
            // hands for the rest of this frame. It stays marked destroyed, so a repeated destroy
            // or an upload through that address changes nothing.
            record->native = nullptr;
            m_Recycled.push_back(record);
        }
        else
        {
            ReturnRecord(record);
        }
        return nullptr;
    }
    // Creation carries the latest pixels itself, so no separate upload follows it.
    if (record->native == nullptr)
    {
        void* pixels = record->pixels.empty() ? nullptr : record->pixels.data();
        record->native = delegates.CreateTexture(record->width, record->height, record->format, pixels,
                                                 static_cast<int32_t>(record->pixels.size()));
        std::vector<uint8_t>().swap(record->pixels);
        if (removeFromPending)
            RemoveFromPending(record);
        return record->native;
    }
    if (!record->pixels.empty())
    {
        delegates.UpdateTexture(record->native, 0, 0, record->width, record->height, record->pixels.data(),
                                static_cast<int32_t>(record->pixels.size()));
        std::vector<uint8_t>().swap(record->pixels);
        if (removeFromPending)
            RemoveFromPending(record);
    }
    return record->native;
}

bool ZelvaDisplay::SyncForDraw(TextureHandle texture, void*& native)
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    Texture* record = static_cast<Texture*>(texture);
    // A destroyed texture is not drawn again; its destruction still reaches the game.
    const bool drawable = !record->destroyed;
    native = SyncTexture(record, true);
    return drawable;
}

void ZelvaDisplay::DrawTexturedRect(TextureHandle texture, const float* matrix, const RectF* rect,
                                    uint32_t color)
{
    if (texture == nullptr || rect == nullptr || rect->width == 0.0f || rect->height == 0.0f)
        return;
    void* native = nullptr;
    if (!SyncForDraw(texture, native))
        return;
    // SyncForDraw has released m_Lock by now, so the draw delegate runs without it.
    ZelvaDelegates::Get().DrawTexturedRect(native, ToMatrix(matrix), rect->x, rect->y, rect->width,
                                           rect->height, color);
}

void ZelvaDisplay::DrawIndexedTriangles(TextureHandle texture, const float* matrix, const float* positions,
                                        const float* texCoords, const uint32_t* colors, int32_t vertexCount,
                                        const int32_t* indices, int32_t indexCount)
{
    if (texture == nullptr || positions == nullptr || texCoords == nullptr || colors == nullptr ||
        vertexCount == 0 || indices == nullptr || indexCount == 0)
        return;
    void* native = nullptr;
    if (!SyncForDraw(texture, native))
        return;
    ZelvaDelegates::Get().DrawIndexedTriangles(native, ToMatrix(matrix), positions, texCoords, colors,
                                               vertexCount, indices, indexCount);
}

void ZelvaDisplay::DrawTriangles(TextureHandle texture, const float* matrix, const float* positions,
                                 const float* texCoords, const uint32_t* colors, int32_t vertexCount)
{
    if (texture == nullptr || positions == nullptr || texCoords == nullptr || colors == nullptr ||
        vertexCount == 0)
        return;
    void* native = nullptr;
    if (!SyncForDraw(texture, native))
        return;
    ZelvaDelegates::Get().DrawTriangles(native, ToMatrix(matrix), positions, texCoords, colors, vertexCount);
}

void ZelvaDisplay::Flush()
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    std::vector<Texture*> pending;
    // After the swap m_Pending is empty and the loop walks a local list, while SyncTexture returns
    // destroyed records to the pool.
    pending.swap(m_Pending);
    for (Texture* record : pending)
    {
        record->pending = false;
        SyncTexture(record, false);
    }
    for (Texture* record : m_Recycled)
        ReturnRecord(record);
    m_Recycled.clear();
}

// Counts records, not textures at the game: one still waiting for creation counts, and so does a
// destroyed one until its record is back in the pool.
size_t ZelvaDisplay::GetLiveTextureCount() const
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_LiveCount;
}

size_t ZelvaDisplay::GetPeakTextureCount() const
{
    nbprv::ScopedCriticalSection guard(m_Lock);
    return m_PeakCount;
}
} // namespace nbx
