/*
 * Turns a time into a packed 8-bit colour by finding the two keys around it and blending them in
 * integers. The setters quantise, sort and pad the keys, which gives the segment search the
 * ordered times and the two or more keys it relies on. Colour and alpha share the key array but
 * have their own times and counts, so each setter touches its own bytes and leaves the other's
 * alone. Build samples the finished ramp at the merged key times, so it must run again after the
 * keys change.
 */
#include "Runtime/Foundation/Math/Gradient.h"

#include "Runtime/Foundation/Math/ColorConversions.h"

#include <algorithm>

namespace
{
uint16_t TimeToWord(float time)
{
    return NormalizedToWord(time);
}

// The segment of a time among sorted key times and the fraction into it, 0..256.
void FindSegment(const uint16_t* times, int count, uint32_t t, int& index, uint32_t& fraction)
{
    // Times outside the keys are clamped to the first or last one, so the ramp is constant there
    // and the subtraction below can't wrap. This needs sorted times and a count of at least 2.
    uint32_t c = std::max<uint32_t>(t, times[0]);
    c = std::min<uint32_t>(c, times[count - 1]);
    int i = 1;
    while (i < count - 1 && times[i] < c)
        ++i;
    const uint32_t difference = uint32_t(times[i]) - uint32_t(times[i - 1]);
    // The numerator is at most 65535 << 16, which still fits 32 bits. With keys at 0 and 65535, t
    // = 32768 gives 32768 after the division and a fraction of 128. A zero gap can be met only at
    // the first key's time, where the numerator is 0 as well.
    fraction = (((c - times[i - 1]) << 16) / (difference != 0 ? difference : 1u)) >> 8;
    index = i;
}
} // namespace

Gradient::Gradient()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        key[i] = ColorRGBA32(0u);
        ctime[i] = 0;
        atime[i] = 0;
    }
    key[0] = key[1] = ColorRGBA32(0xFFFFFFFFu);
    ctime[1] = atime[1] = 65535;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

void Gradient::Evaluate(float time, ColorRGBA32& out) const
{
    uint32_t result = 0xFFFFFFFFu;
    const uint32_t t = NormalizedToWord(time);
    const int colorCount = std::min<int>(m_NumColorKeys, kMaxKeys);
    const int alphaCount = std::min<int>(m_NumAlphaKeys, kMaxKeys);
    if (colorCount > 1)
    {
        int i;
        uint32_t f;
        FindSegment(ctime, colorCount, t, i, f);
        const uint32_t a = key[i - 1].GetUInt32();
        const uint32_t b = key[i].GetUInt32();
        // Two channels are blended in one word. Each ends as (a * (256 - f) + b * f) / 256, which
        // is never negative and stays below 2^16 before the shift, so a borrow in the subtraction
        // cancels out and no channel spills into the other. From 0 to 255 with f = 128 gives 127.
        const uint32_t rb =
            ((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * f >> 8) + (a & 0x00FF00FFu)) & 0x00FF00FFu;
        // The upper channels are shifted down before the multiplication, which moves the product
        // back into place without a final shift.
        const uint32_t ga =
            ((((b >> 8) & 0x00FF00FFu) - ((a >> 8) & 0x00FF00FFu)) * f + (a & 0xFF00FF00u)) & 0xFF00FF00u;
        result = rb | ga;
    }
    if (alphaCount > 1)
    {
        int i;
        uint32_t f;
        // Alpha has its own times, so its segment can differ from the colour's. It replaces the
        // top byte that the colour blend filled from the colour segment's keys.
        FindSegment(atime, alphaCount, t, i, f);
        const int a0 = key[i - 1].a;
        const int a1 = key[i].a;
        const uint8_t alpha = static_cast<uint8_t>(a0 + (((a1 - a0) * int(f)) >> 8));
        result = (result & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
    }
    out.SetUInt32(result);
}

void Gradient::SetColorKeys(const ColorKey* keys, int count)
{
    count = std::max(0, std::min(count, int(kMaxKeys)));
    for (int i = 0; i < count; ++i)
    {
        key[i].r = NormalizedFloatToByte(keys[i].color.r);
        key[i].g = NormalizedFloatToByte(keys[i].color.g);
        key[i].b = NormalizedFloatToByte(keys[i].color.b);
        ctime[i] = TimeToWord(keys[i].time);
    }
    m_NumColorKeys = static_cast<uint8_t>(count);
    // An insertion sort that steps back after a swap. The comparison is strict, so keys with equal
    // times keep the order they were given in. Just r, g and b move, because the a byte of the
    // same element belongs to the alpha key with that index.
    for (int j = 1; j < count;)
    {
        if (j > 0 && ctime[j] < ctime[j - 1])
        {
            std::swap(ctime[j], ctime[j - 1]);
            std::swap(key[j].r, key[j - 1].r);
            std::swap(key[j].g, key[j - 1].g);
            std::swap(key[j].b, key[j - 1].b);
            --j;
            if (j == 0)
                j = 1;
        }
        else
            ++j;
    }
    // A single key is doubled over the whole range. With no keys at all, key[0] keeps the colour
    // it had, and that becomes the constant colour.
    if (count < 2)
    {
        m_NumColorKeys = 2;
        key[1].r = key[0].r;
        key[1].g = key[0].g;
        key[1].b = key[0].b;
        ctime[0] = 0;
        ctime[1] = 65535;
    }
}

void Gradient::SetAlphaKeys(const AlphaKey* keys, int count)
{
    count = std::max(0, std::min(count, int(kMaxKeys)));
    for (int i = 0; i < count; ++i)
    {
        key[i].a = NormalizedFloatToByte(keys[i].alpha);
        atime[i] = TimeToWord(keys[i].time);
    }
    m_NumAlphaKeys = static_cast<uint8_t>(count);
    for (int j = 1; j < count;)
    {
        if (atime[j] < atime[j - 1])
        {
            std::swap(atime[j], atime[j - 1]);
            std::swap(key[j].a, key[j - 1].a);
            j = j > 1 ? j - 1 : 1;
        }
        else
            ++j;
    }
    if (count < 2)
    {
        m_NumAlphaKeys = 2;
        key[1].a = key[0].a;
        atime[0] = 0;
        atime[1] = 65535;
    }
}

void Gradient::SetKeys(const ColorKey* colorKeys, int colorCount, const AlphaKey* alphaKeys, int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

void Gradient::ValidateLoadedKeys()
{
    // Clamping is all that is done to large counts, and the times are not sorted here, so stored
    // keys must already be in time order.
    if (m_NumColorKeys > kMaxKeys)
        m_NumColorKeys = kMaxKeys;
    if (m_NumAlphaKeys > kMaxKeys)
        m_NumAlphaKeys = kMaxKeys;
    if (m_NumColorKeys < 2)
    {
        m_NumColorKeys = 2;
        key[1].r = key[0].r;
        key[1].g = key[0].g;
        key[1].b = key[0].b;
        ctime[0] = 0;
        ctime[1] = 65535;
    }
    if (m_NumAlphaKeys < 2)
    {
        m_NumAlphaKeys = 2;
        key[1].a = key[0].a;
        atime[0] = 0;
        atime[1] = 65535;
    }
}

void OptimizedGradient::Build(const Gradient& gradient)
{
    const int colorCount = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
    const int alphaCount = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
    uint32_t n = 0;
    for (int i = 0; i < colorCount; ++i)
        times[n++] = gradient.ctime[i];
    for (int i = 0; i < alphaCount; ++i)
        times[n++] = gradient.atime[i];
    // Duplicates are dropped by moving the last time into the gap. This breaks the order, so the
    // sort has to come after it.
    for (uint32_t k = 1; k < n; ++k)
        for (uint32_t j = k; j < n;)
        {
            if (times[j] == times[k - 1])
                times[j] = times[--n];
            else
                ++j;
        }
    for (uint32_t j = 1; j < n;)
    {
        if (times[j] < times[j - 1])
        {
            std::swap(times[j], times[j - 1]);
            j = j > 1 ? j - 1 : 1;
        }
        else
            ++j;
    }
    for (uint32_t j = 0; j < n; ++j)
        colors[j] = gradient.Evaluate(static_cast<float>(times[j] / 65535.0)).GetUInt32();
    // With this factor, (t - times[j - 1]) * reciprocal >> 16 is a fraction of 0..256. The added 1
    // makes the full gap reach 256 despite the truncated division: a gap of 65535 gives 257, and
    // 65535 * 257 >> 16 is 256. Entry 0 has no gap before it and is not written.
    for (uint32_t j = 1; j < n; ++j)
        reciprocals[j] = 0x1000000u / std::max<uint32_t>(times[j] - times[j - 1], 1u) + 1u;
    count = n;
}
