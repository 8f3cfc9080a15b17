#pragma once
// A colour ramp of up to eight colour keys and eight alpha keys, evaluated with integer
// arithmetic on the packed 8-bit channels. Colour key i lives in the r, g, b bytes of key[i]
// and alpha key i in its a byte; the two key sets are sorted by their own times (0..65535).
// After any set or load both counts are 2..8.

#include "Runtime/Foundation/Math/Color.h"

#include <cstdint>

class Gradient
{
public:
    enum
    {
        kMaxKeys = 8
    };
    struct ColorKey
    {
        ColorRGBAf color; // alpha ignored
        float time;
    };
    struct AlphaKey
    {
        float alpha;
        float time;
    };

    // White, opaque: two colour and two alpha keys at 0 and 65535.
    Gradient();

    void Evaluate(float time, ColorRGBA32& out) const;
    ColorRGBA32 Evaluate(float time) const
    {
        ColorRGBA32 c;
        Evaluate(time, c);
        return c;
    }
    // count clamped to 8; fewer than two keys make a constant ramp.
    void SetColorKeys(const ColorKey* keys, int count);
    void SetAlphaKeys(const AlphaKey* keys, int count);
    void SetKeys(const ColorKey* colorKeys, int colorCount, const AlphaKey* alphaKeys, int alphaCount);

    // Owners store it under the type name "GradientNEW": eight "ColorRGBA" keys, eight
    // "UInt16" colour times, eight alpha times, the two "UInt8" counts, aligned to 4 bytes
    // (68 bytes). A stored count below 2 is completed to two keys; one above 8 is clamped
    // to 8, so evaluation never reads past the keys.
    static const char* GetTypeString() { return "GradientNEW"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Brings the counts into 2..8 after a load.
    void ValidateLoadedKeys();

    ColorRGBA32 key[kMaxKeys];
    uint16_t ctime[kMaxKeys];
    uint16_t atime[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};

// The colour and alpha key times merged, for fast repeated evaluation.
struct OptimizedGradient
{
    uint32_t colors[16];
    uint32_t times[16];
    uint32_t reciprocals[16];
    uint32_t count;

    void Build(const Gradient& gradient);
};

template <class TransferFunction> void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3",
                                                    "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                          "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                          "atime4", "atime5", "atime6", "atime7"};
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(key[i], kKeyNames[i]);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(ctime[i], kColorTimeNames[i]);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(atime[i], kAlphaTimeNames[i]);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
    transfer.Align();
    if (transfer.IsReading())
        ValidateLoadedKeys();
}
