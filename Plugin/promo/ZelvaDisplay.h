#pragma once
// The game's screen as the library's display. Texture requests, which may come from any thread,
// are only recorded; they reach the game's delegates on the drawing thread, at the texture's
// next draw or at the next flush, whichever comes first. Several uploads between two such points
// collapse into one upload of the last pixels, and a texture created and destroyed in between
// never reaches the game.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/kernel/Host/IDisplay.h"
#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbx
{
class ZelvaDisplay : public IDisplay
{
public:
    struct Texture
    {
        void* native = nullptr; // the game's token from delegate 5; null until created
        int32_t width = 0;
        int32_t height = 0;
        int32_t format = 0;
        std::vector<uint8_t> pixels; // still to be uploaded; empty when nothing is pending
        bool destroyed = false;
        bool pending = false; // stands in the pending list
    };

    // Records are carved from blocks of this many bytes.
    static constexpr size_t kPoolBlockBytes = 2304;

    ZelvaDisplay();
    // Calls no delegate: textures still queued or alive are dropped.
    ~ZelvaDisplay() override;

    Rect GetViewport() override;
    const uint8_t* GetCapabilities() override { return m_Capabilities; }
    void SetDrawMode(int32_t mode) override;
    TextureHandle CreateTexture(int32_t width, int32_t height, int32_t format, const void* pixels,
                                int32_t byteCount) override;
    bool UpdateTexture(TextureHandle texture, const Rect* rect, const void* pixels,
                       int32_t byteCount) override;
    void DestroyTexture(TextureHandle texture) override;
    void DrawTexturedRect(TextureHandle texture, const float* matrix, const RectF* rect,
                          uint32_t color) override;
    void DrawIndexedTriangles(TextureHandle texture, const float* matrix, const float* positions,
                              const float* texCoords, const uint32_t* colors, int32_t vertexCount,
                              const int32_t* indices, int32_t indexCount) override;
    void DrawTriangles(TextureHandle texture, const float* matrix, const float* positions,
                       const float* texCoords, const uint32_t* colors, int32_t vertexCount) override;
    float GetScale() override { return 1.0f; }

    // Hands every queued creation, upload and destruction to the game, in queue order.
    void Flush();

    // Records in use now, and the most that were in use at once.
    size_t GetLiveTextureCount() const;
    size_t GetPeakTextureCount() const;

private:
    Texture* TakeRecord();
    void ReturnRecord(Texture* record);
    void Enqueue(Texture* record);
    void RemoveFromPending(Texture* record);
    // With the lock held: brings the game up to date with the record. Returns the native token
    // to draw with (null when the texture does not exist at the game).
    void* SyncTexture(Texture* record, bool removeFromPending);
    // Syncs a texture about to be drawn; false when it was destroyed and must not be drawn.
    bool SyncForDraw(TextureHandle texture, void*& native);

    uint8_t m_Capabilities[kTextureFormatCount];
    std::vector<std::unique_ptr<unsigned char[]>> m_Blocks;
    std::vector<Texture*> m_FreeRecords;
    size_t m_LiveCount = 0;
    size_t m_PeakCount = 0;
    std::vector<Texture*> m_Pending;
    std::vector<Texture*> m_Recycled;
    mutable nbprv::CriticalSection m_Lock;
};
} // namespace nbx
