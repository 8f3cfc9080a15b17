/*
 * Binds, creates, deletes and blits GLES framebuffers and renderbuffers, and keeps one framebuffer
 * manager per GL context. The free functions choose between named-object calls and bind-then-act
 * calls by the directStateAccess level: blits and sample queries need level 2, while level 1 is
 * enough for completeness checks and renderbuffer storage. Framebuffer binds go through
 * GLESBindFramebuffer, which shadows the bindings in GLESApi so that they can be saved and
 * restored without asking GL. The registry owns the managers, and ActivateContext has to make one
 * current before GetActiveVertexArray can return its vertex array.
 */
#include "Runtime/GfxDevice/GLES/GLESFramebuffer.h"

#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESFramebufferManager.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

namespace
{
constexpr uint32_t kScaledResolveFastest = 0x90BA; // GL_SCALED_RESOLVE_FASTEST_EXT

// The kind is ignored for framebuffer 0. Callers test for kGLESReadBufferKeep first, since that
// value means no read buffer call at all.
uint32_t ReadBufferOf(int kind, uint32_t framebuffer)
{
    // The default framebuffer has no colour attachments: its colour is the back buffer.
    return TranslateColorSurfaceBuffer(framebuffer == 0 ? kGLESReadBufferBack : kind);
}

// Without level 2, GL_SAMPLES can be queried only for the bound draw framebuffer, so the
// framebuffer is bound for the query and the earlier binding is put back.
int SampleCount(GLESApi& api, uint32_t framebuffer)
{
    GLint samples = 0;
    if (api.Features().directStateAccess == 2)
    {
        GLES_API_CALL(api, glGetNamedFramebufferParameteriv, PFNGLGETNAMEDFRAMEBUFFERPARAMETERIVPROC, framebuffer,
                GL_SAMPLES, &samples);
        return samples;
    }
    const int draw = GLESGetBoundFramebuffer(api, kGLESDrawFramebuffer);
    GLESBindFramebuffer(api, kGLESDrawFramebuffer, framebuffer);
    GLES_API_CALL(api, glGetIntegerv, PFNGLGETINTEGERVPROC, GL_SAMPLES, &samples);
    GLESBindFramebuffer(api, kGLESDrawFramebuffer, uint32_t(draw));
    return samples;
}
} // namespace

// Returns true if GL was called, false if the shadow already held this framebuffer and caching is
// on. With caching off the call is always made, but the shadow is still updated, because the save
// and restore code reads it.
bool GLESBindFramebuffer(GLESApi& api, int which, uint32_t framebuffer)
{
    // A reference, so the assignment below writes straight into the api's state. The use of 1 -
    // which for the other binding requires the two kinds to be 0 and 1.
    int& shadow = api.FramebufferBinding(which);
    if (api.IsCaching() && shadow == int(framebuffer))
        return false;
    const uint32_t target = api.Translate().Target(which);
    GLES_API_CALL(api, glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, target, framebuffer);
    shadow = int(framebuffer);
    // Without separate targets one binding serves drawing and reading.
    if (target == GL_FRAMEBUFFER || api.Translate().Target(1 - which) == GL_FRAMEBUFFER)
        api.FramebufferBinding(1 - which) = int(framebuffer);
    return true;
}

// Answers from the shadow, so a glBindFramebuffer made without GLESBindFramebuffer would go
// unnoticed here.
int GLESGetBoundFramebuffer(GLESApi& api, int which)
{
    return api.FramebufferBinding(which);
}

// Takes the name by reference and leaves -1 in it, so a second call does nothing. 0 is the default
// framebuffer and cannot be deleted.
void GLESDeleteFramebuffer(GLESApi& api, int& framebuffer)
{
    if (framebuffer == 0 || framebuffer == -1)
        return;
    // GL drops a deleted framebuffer from its bindings by itself, but the shadow would not follow.
    // If name 7 were deleted while bound and GL handed out 7 again, the next cached bind of 7
    // would be skipped.
    for (int which : {kGLESDrawFramebuffer, kGLESReadFramebuffer})
        if (api.FramebufferBinding(which) == framebuffer)
            GLESBindFramebuffer(api, which, 0);
    const GLuint name = GLuint(framebuffer);
    GLES_API_CALL(api, glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, 1, &name);
    framebuffer = -1;
}

bool GLESIsFramebufferComplete(GLESApi& api, uint32_t framebuffer)
{
    // Stays 0 if the entry point cannot be resolved, which is no valid status, so the framebuffer
    // then counts as incomplete.
    GLenum status = 0;
    if (api.Features().directStateAccess >= 1)
    {
        if (auto check = api.Entries().As<PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC>(
                kGLEntry_glCheckNamedFramebufferStatus))
            status = check(framebuffer, GL_FRAMEBUFFER);
        return status == GL_FRAMEBUFFER_COMPLETE;
    }
    const int previous = GLESGetBoundFramebuffer(api, kGLESDrawFramebuffer);
    GLESBindFramebuffer(api, kGLESDrawFramebuffer, framebuffer);
    if (auto check = api.Entries().As<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(kGLEntry_glCheckFramebufferStatus))
        status = check(GL_FRAMEBUFFER);
    GLESBindFramebuffer(api, kGLESDrawFramebuffer, uint32_t(previous));
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// Returns a name the caller has to release with GLESDeleteRenderbuffer. A sample count of 0 or 1,
// or missing multisampling support, gives plain single-sample storage.
uint32_t GLESCreateRenderbuffer(GLESApi& api, int samples, uint32_t internalFormat, int width, int height)
{
    const int mode = api.Features().directStateAccess;
    const bool multisampled = samples > 1 && GetGraphicsCaps().supportsMultisampling;
    GLuint name = 0;
    if (mode == 2)
        GLES_API_CALL(api, glCreateRenderbuffers, PFNGLCREATERENDERBUFFERSPROC, 1, &name);
    else
    {
        // glGenRenderbuffers only reserves a name; the first bind creates the object. Level 1
        // therefore binds too, although its storage call takes the name. glCreateRenderbuffers
        // creates the object at once.
        GLES_API_CALL(api, glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC, 1, &name);
        GLES_API_CALL(api, glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, GL_RENDERBUFFER, name);
    }
    if (mode >= 1)
    {
        if (multisampled)
            GLES_API_CALL(api, glNamedRenderbufferStorageMultisample, PFNGLNAMEDRENDERBUFFERSTORAGEMULTISAMPLEPROC,
                    name, samples, internalFormat, width, height);
        else
            GLES_API_CALL(api, glNamedRenderbufferStorage, PFNGLNAMEDRENDERBUFFERSTORAGEPROC, name, internalFormat,
                    width, height);
    }
    else if (multisampled)
        GLES_API_CALL(api, glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC,
                GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        GLES_API_CALL(api, glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC, GL_RENDERBUFFER, internalFormat,
                width, height);
    if (mode != 2)
        GLES_API_CALL(api, glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, GL_RENDERBUFFER, 0);
    return name;
}

void GLESDeleteRenderbuffer(GLESApi& api, int& renderbuffer)
{
    if (renderbuffer == 0 || renderbuffer == -1)
        return;
    GLES_API_CALL(api, glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, GL_RENDERBUFFER, 0);
    const GLuint name = GLuint(renderbuffer);
    GLES_API_CALL(api, glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC, 1, &name);
    renderbuffer = -1;
}

// Copies sourceRect to destinationRect, resolving samples and scaling as needed. The intermediate
// framebuffer is used only for a scaled multisample blit that the device cannot do in one step.
void GLESBlitFramebuffer(GLESApi& api, const GLESBlitRequest& request)
{
    const RectInt& s = request.sourceRect;
    const RectInt& d = request.destinationRect;
    const bool scaled = s.width != d.width || s.height != d.height;
    const int samples = SampleCount(api, request.source);
    // A plain multisample resolve needs equal rectangle sizes. Going from 1920x1080 with 4 samples
    // to 960x540 thus resolves at 1920x1080 into the intermediate, then shrinks from there with
    // linear filtering.
    const bool twoPasses = scaled && samples > 1 && !GetGraphicsCaps().gles.scaledMultisampleBlit;
    // The scaled resolve filter is valid only for a multisampled source with differing sizes. With
    // two passes this value is unused, as each pass names its own filter.
    const uint32_t filter = scaled ? (samples > 1 ? kScaledResolveFastest : GL_LINEAR) : GL_NEAREST;
    const uint32_t mask = TranslateBlitMask(request.bufferKind);
    // Blits take corners, not sizes: x 100 with width 200 gives 100 and 300. The first pass keeps
    // the source coordinates, so the intermediate must reach to s2 and s3, here at least 300 wide,
    // not just 200.
    const int s0 = s.x, s1 = s.y, s2 = s.x + s.width, s3 = s.y + s.height;
    const int d0 = d.x, d1 = d.y, d2 = d.x + d.width, d3 = d.y + d.height;

    if (api.Features().directStateAccess == 2)
    {
        if (request.sourceKind != kGLESReadBufferKeep)
            GLES_API_CALL(api, glNamedFramebufferReadBuffer, PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, request.source,
                    ReadBufferOf(request.sourceKind, request.source));
        if (twoPasses)
        {
            GLES_API_CALL(api, glBlitNamedFramebuffer, PFNGLBLITNAMEDFRAMEBUFFERPROC, request.source,
                    request.intermediate, s0, s1, s2, s3, s0, s1, s2, s3, mask, GL_NEAREST);
            GLES_API_CALL(api, glBlitNamedFramebuffer, PFNGLBLITNAMEDFRAMEBUFFERPROC, request.intermediate,
                    request.destination, s0, s1, s2, s3, d0, d1, d2, d3, mask, GL_LINEAR);
        }
        else
            GLES_API_CALL(api, glBlitNamedFramebuffer, PFNGLBLITNAMEDFRAMEBUFFERPROC, request.source,
                    request.destination, s0, s1, s2, s3, d0, d1, d2, d3, mask, filter);
        return;
    }

    // Both bindings and the read buffer are saved before the source is bound; afterwards they
    // would describe the source.
    const int draw = GLESGetBoundFramebuffer(api, kGLESDrawFramebuffer);
    const int read = GLESGetBoundFramebuffer(api, kGLESReadFramebuffer);
    GLint readBuffer = 0;
    GLES_API_CALL(api, glGetIntegerv, PFNGLGETINTEGERVPROC, GL_READ_BUFFER, &readBuffer);
    GLESBindFramebuffer(api, kGLESReadFramebuffer, request.source);
    if (request.sourceKind != kGLESReadBufferKeep)
        GLES_API_CALL(api, glReadBuffer, PFNGLREADBUFFERPROC, ReadBufferOf(request.sourceKind, request.source));
    if (twoPasses)
    {
        GLESBindFramebuffer(api, kGLESDrawFramebuffer, request.intermediate);
        GLES_API_CALL(api, glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC, s0, s1, s2, s3, s0, s1, s2, s3, mask,
                GL_NEAREST);
        // The resolved image is now the input, so the intermediate moves from the draw to the read
        // binding.
        GLESBindFramebuffer(api, kGLESReadFramebuffer, request.intermediate);
        GLESBindFramebuffer(api, kGLESDrawFramebuffer, request.destination);
        GLES_API_CALL(api, glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC, s0, s1, s2, s3, d0, d1, d2, d3, mask,
                GL_LINEAR);
    }
    else
    {
        GLESBindFramebuffer(api, kGLESDrawFramebuffer, request.destination);
        GLES_API_CALL(api, glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC, s0, s1, s2, s3, d0, d1, d2, d3, mask,
                filter);
    }
    // The read buffer belongs to the bound read framebuffer, so the binding must be restored
    // before the saved value is written back.
    GLESBindFramebuffer(api, kGLESReadFramebuffer, uint32_t(read));
    if (request.sourceKind != kGLESReadBufferKeep)
        GLES_API_CALL(api, glReadBuffer, PFNGLREADBUFFERPROC, GLenum(readBuffer));
    GLESBindFramebuffer(api, kGLESDrawFramebuffer, uint32_t(draw));
}

bool GLESHasFramebufferBlit()
{
    return GetGraphicsCaps().gles.framebufferBlit;
}

// Both rectangles are the same, so the blit never scales and needs no intermediate. Without blit
// support it returns silently and the destination stays unchanged.
void GLESBlitWholeFramebuffer(GLESApi& api, uint32_t source, int sourceKind, uint32_t destination, int width,
                              int height, int bufferKind)
{
    if (!GLESHasFramebufferBlit())
        return;
    GLESBlitRequest request;
    request.source = source;
    request.sourceKind = sourceKind;
    request.destination = destination;
    request.sourceRect = request.destinationRect = RectInt(0, 0, width, height);
    request.bufferKind = bufferKind;
    GLESBlitFramebuffer(api, request);
}

// ---- Per-context registry ----

GLESFramebufferRegistry::~GLESFramebufferRegistry()
{
    for (auto& [key, manager] : m_Managers)
    {
        // A vertex array name means something only in its own context: only the current
        // context's is deleted, the others go with their contexts.
        if (m_Api != nullptr && manager->DefaultVertexArray() != 0 && m_Api->ResetContext() == key)
            m_Api->DeleteVertexArray(manager->DefaultVertexArrayRef());
        delete manager;
    }
    m_Managers.clear();
}

// Makes the manager for contextKey current, creating it on first use. The first one registered
// becomes the primary, which kPrimaryContextKey then selects whatever its real key is. While the
// map is empty, that value is registered like an ordinary key.
GLESFramebufferManager& GLESFramebufferRegistry::ActivateContext(GLESApi& api, void* contextKey)
{
    m_Api = &api;
    if (reinterpret_cast<uintptr_t>(contextKey) == kPrimaryContextKey && !m_Managers.empty())
    {
        m_CurrentKey = m_PrimaryKey;
        m_Current = m_Primary;
    }
    else if (contextKey != m_CurrentKey || m_Current == nullptr)
    {
        auto it = m_Managers.find(contextKey);
        if (it == m_Managers.end())
        {
            // Vertex arrays are not shared between contexts: each context gets its own.
            const uint32_t vertexArray = api.Features().vertexArrayObjects ? api.GenVertexArray() : 0;
            it = m_Managers.emplace(contextKey, new GLESFramebufferManager(api, m_Owner, vertexArray)).first;
            if (m_Primary == nullptr)
            {
                m_PrimaryKey = contextKey;
                m_Primary = it->second;
            }
        }
        m_CurrentKey = contextKey;
        m_Current = it->second;
    }
    // Runs on each activation, even for the context that was already current.
    api.ResetState(m_Current->DefaultVertexArray());
    return *m_Current;
}

void GLESFramebufferRegistry::ForgetAllFramebuffers(GLESApi& api)
{
    for (auto& [key, manager] : m_Managers)
    {
        manager->ForgetFramebuffers();
        api.BindVertexArray(manager->DefaultVertexArray());
    }
    // The managers stay in the map and the primary is kept; only the current one is cleared, so
    // the next ActivateContext has to select a manager again.
    m_CurrentKey = nullptr;
    m_Current = nullptr;
}

// An unknown key is ignored. If the primary is forgotten, the next manager to be created takes its
// place.
void GLESFramebufferRegistry::ForgetContext(void* contextKey)
{
    auto it = m_Managers.find(contextKey);
    if (it == m_Managers.end())
        return;
    // Copied out because erase invalidates the iterator, while the manager is still needed for the
    // comparisons below and is deleted last.
    GLESFramebufferManager* manager = it->second;
    // The context's objects are gone with it: nothing to delete in GL.
    manager->ForgetFramebuffers();
    manager->DefaultVertexArrayRef() = 0;
    m_Managers.erase(it);
    if (m_Current == manager)
    {
        m_Current = nullptr;
        m_CurrentKey = nullptr;
    }
    if (m_Primary == manager)
    {
        m_Primary = nullptr;
        m_PrimaryKey = nullptr;
    }
    delete manager;
}

// Returns 0 when no context is current, and also when the current one has no vertex array object.
uint32_t GLESFramebufferRegistry::GetActiveVertexArray() const
{
    return m_Current != nullptr ? m_Current->DefaultVertexArray() : 0;
}
