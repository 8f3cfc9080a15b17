#pragma once
// Recording game delegates for the promotion library's display: the screen size, draw modes,
// texture creation, uploads and destruction, the three draw calls and the UI notifications are
// kept in call order with copies of their data. The texture token handed back to the library is
// the address of the recorded texture, which holds the pixels as last uploaded. One process-wide
// recorder (delegates carry no user pointer). Uses only the delegate declarations, so a host that
// loads the shared library can install it as well as a white-box test.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace nbtest
{
struct RecordedTexture
{
    int32_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    std::vector<uint8_t> pixels; // as created or last uploaded; empty when none were given
    bool destroyed = false;
};

struct RecordedCall
{
    // The delegate slot.
    enum Kind : int32_t
    {
        kSetDrawMode = 4,
        kCreateTexture = 5,
        kUpdateTexture = 6,
        kDestroyTexture = 7,
        kDrawTexturedRect = 8,
        kDrawTriangles = 9,
        kDrawIndexedTriangles = 10,
        kDismissed = 11,
        kButtonClicked = 12,
    };
    Kind kind = kSetDrawMode;
    RecordedTexture* texture = nullptr;
    int32_t mode = 0;
    float matrix[16] = {};
    float rect[4] = {}; // texels x, y, width, height (DrawTexturedRect); region (UpdateTexture)
    uint32_t color = 0;
    std::vector<float> positions; // float pairs
    std::vector<float> texCoords; // float pairs
    std::vector<uint32_t> colors;
    std::vector<int32_t> indices;
    int32_t byteCount = 0;
    void* handler = nullptr;
    std::string text;
};

class DrawRecorder
{
public:
    static constexpr int kSlotCount = 21;
    static DrawRecorder& Get();

    // Fills the slots the library calls (0, 1 and 4 to 12) with the recording delegates; the
    // others are left as they are.
    void Fill(void* (&slots)[kSlotCount]);
    // Forgets the calls (textures and the current draw mode stay known).
    void ClearCalls() { calls.clear(); }
    // Forgets everything.
    void Reset();
    size_t Count(RecordedCall::Kind kind) const;

    int32_t screenWidth = 1366;
    int32_t screenHeight = 768;
    // The mode the game's display is in: the last one set (0 before any). The library sends a
    // mode only when it changes, so calls recorded after a ClearCalls replay from this mode.
    int32_t drawMode = 0;
    std::vector<RecordedCall> calls;
    std::deque<RecordedTexture> textures; // stable addresses: they are the tokens
};
} // namespace nbtest
