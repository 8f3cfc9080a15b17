#pragma once
// Framebuffer objects, renderbuffers and framebuffer blits of the core/ES back end over the
// call layer's binding shadow, and the per-context registry of framebuffer managers:
// framebuffers, renderbuffers and vertex arrays are not shared between GL contexts, so each
// context the device makes current gets a manager of its own.

#include "Runtime/Foundation/Math/Rect.h"

#include <cstddef>
#include <cstdint>
#include <map>

class GLESApi;
class GLESFramebufferManager;
class GfxDeviceGLES;

enum
{
    kGLESDrawFramebuffer = 0,
    kGLESReadFramebuffer = 1,
};

// Read-buffer kinds of a blit source: 0 none, 1 leave the read buffer alone, 2 the back
// buffer, 3 to 10 colour attachments 0 to 7.
enum
{
    kGLESReadBufferNone = 0,
    kGLESReadBufferKeep = 1,
    kGLESReadBufferBack = 2,
    kGLESReadBufferColor0 = 3,
};

// Buffer kinds of a blit: colour, depth, stencil, colour and depth.
enum
{
    kGLESBlitColor = 0,
    kGLESBlitDepth = 1,
    kGLESBlitStencil = 2,
    kGLESBlitColorDepth = 3,
};

struct GLESBlitRequest
{
    uint32_t source = 0;
    int sourceKind = kGLESReadBufferKeep;
    uint32_t destination = 0;
    // Target of the first pass of a two-pass blit (multisampled and scaled).
    uint32_t intermediate = 0;
    RectInt sourceRect;
    RectInt destinationRect;
    int bufferKind = kGLESBlitColor;
};

// Binds `framebuffer` as draw (0) or read (1) framebuffer; true when GL was called (the
// shadow did not hold it). Where both targets are GL_FRAMEBUFFER both shadows follow.
bool GLESBindFramebuffer(GLESApi& api, int which, uint32_t framebuffer);
int GLESGetBoundFramebuffer(GLESApi& api, int which);
// For a name other than 0 and -1: unbinds it from the bindings holding it, deletes it, and
// the variable becomes -1.
void GLESDeleteFramebuffer(GLESApi& api, int& framebuffer);
// GL_FRAMEBUFFER_COMPLETE of the framebuffer; the draw binding is left as it was.
bool GLESIsFramebufferComplete(GLESApi& api, uint32_t framebuffer);
// A renderbuffer with storage; multisampled only above one sample where multisampled
// render targets exist. The renderbuffer binding is 0 afterwards.
uint32_t GLESCreateRenderbuffer(GLESApi& api, int samples, uint32_t internalFormat, int width, int height);
void GLESDeleteRenderbuffer(GLESApi& api, int& renderbuffer);
// One blit; a scaled blit from a multisampled source without scaled multisample blits runs
// as a same-size resolve into the intermediate framebuffer, then a linear scale. The
// draw and read bindings and the read buffer are as before afterwards.
void GLESBlitFramebuffer(GLESApi& api, const GLESBlitRequest& request);
// The rectangle (0, 0, width, height) onto itself where framebuffer blits exist; else
// nothing.
void GLESBlitWholeFramebuffer(GLESApi& api, uint32_t source, int sourceKind, uint32_t destination, int width,
                              int height, int bufferKind);
// Whether the device has framebuffer blits at all.
bool GLESHasFramebufferBlit();

// One framebuffer manager per GL context. Key 1 stands for the primary context (the first
// ever activated).
class GLESFramebufferRegistry
{
public:
    static constexpr uintptr_t kPrimaryContextKey = 1;

    // Managers are made for `owner` (null in tests of the registry alone).
    explicit GLESFramebufferRegistry(GfxDeviceGLES* owner = nullptr) : m_Owner(owner) {}
    GLESFramebufferRegistry(const GLESFramebufferRegistry&) = delete;
    GLESFramebufferRegistry& operator=(const GLESFramebufferRegistry&) = delete;
    // Deletes every manager with its default vertex array and framebuffer cache; needs the
    // call layer the managers were made with.
    ~GLESFramebufferRegistry();

    // Makes the context's manager current (creating it with a default vertex array on
    // first use) and resets the call layer's state; also when it was current already.
    GLESFramebufferManager& ActivateContext(GLESApi& api, void* contextKey);
    // Every manager drops its framebuffer objects without GL calls and binds its default
    // vertex array; nothing is current afterwards.
    void ForgetAllFramebuffers(GLESApi& api);
    // Managers of contexts that no longer exist, dropped without GL calls (their objects
    // went with the context; a new context may reuse the address).
    void ForgetContext(void* contextKey);

    void* GetActiveContext() const { return m_CurrentKey; }
    GLESFramebufferManager* GetActiveManager() const { return m_Current; }
    void* GetPrimaryContext() const { return m_PrimaryKey; }
    uint32_t GetActiveVertexArray() const;
    size_t GetCount() const { return m_Managers.size(); }
    const std::map<void*, GLESFramebufferManager*>& Managers() const { return m_Managers; }

private:
    GfxDeviceGLES* m_Owner = nullptr;
    GLESApi* m_Api = nullptr;
    std::map<void*, GLESFramebufferManager*> m_Managers;
    void* m_CurrentKey = nullptr;
    GLESFramebufferManager* m_Current = nullptr;
    void* m_PrimaryKey = nullptr;
    GLESFramebufferManager* m_Primary = nullptr;
};
