#pragma once
// An image filter a camera runs after rendering: a behaviour and its callback, which draws
// the source texture into the destination, with two flags that choose when it runs (after
// the opaque geometry; switching HDR to LDR).

class Behaviour;
class RenderTexture;

typedef void (*ImageFilterCallback)(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    Behaviour* behaviour = nullptr;
    ImageFilterCallback callback = nullptr;
    bool transformsToLDR = false;
    bool afterOpaque = false;

    ImageFilter() = default;
    ImageFilter(Behaviour* b, ImageFilterCallback c, bool toLDR, bool opaque)
        : behaviour(b), callback(c), transformsToLDR(toLDR), afterOpaque(opaque)
    {
    }
    bool operator==(const ImageFilter& other) const
    {
        return behaviour == other.behaviour && callback == other.callback;
    }
};
