#pragma once
// The text module's interface as the engine reaches it (GetITextModule of the module
// interface slots): null when the text module is not part of the build.

class ITextModule
{
public:
    virtual ~ITextModule() = default;
    // Frees the font data the module keeps (engine clean-up, before objects are deleted).
    virtual void ReleaseFontData() = 0;
};
