#pragma once
// The GL functions the legacy OpenGL device's state cache issues, as one table of function
// pointers: the device calls GL only through it, so that a test can count (or swallow) every
// call the cache lets through. The live table takes OpenGL 1.1 from the library and the later
// functions from the extension entry points (GLExtensions.h); an entry the driver lacks
// becomes a call that does nothing.

#include "Runtime/GfxDevice/OpenGL/GLIncludes.h"

struct GLLegacyCalls
{
    void (*Enable)(GLenum cap);
    void (*Disable)(GLenum cap);
    void (*BlendFunc)(GLenum source, GLenum destination);
    void (*BlendFuncSeparate)(GLenum sourceColor, GLenum destinationColor, GLenum sourceAlpha,
                              GLenum destinationAlpha);
    void (*BlendEquation)(GLenum mode);
    void (*BlendEquationSeparate)(GLenum colorMode, GLenum alphaMode);
    void (*ColorMask)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
    void (*DepthFunc)(GLenum function);
    void (*DepthMask)(GLboolean write);
    void (*StencilFuncSeparate)(GLenum face, GLenum function, GLint reference, GLuint mask);
    void (*StencilOpSeparate)(GLenum face, GLenum stencilFail, GLenum depthFail, GLenum pass);
    void (*StencilMask)(GLuint mask);
    void (*CullFace)(GLenum face);
    void (*FrontFace)(GLenum winding);
    void (*PolygonOffset)(GLfloat factor, GLfloat units);
    void (*PolygonMode)(GLenum face, GLenum mode);
    void (*Viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*Scissor)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*ClearColor)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
    void (*ClearDepth)(GLdouble depth);
    void (*ClearStencil)(GLint stencil);
    void (*Clear)(GLbitfield mask);
    void (*BindBuffer)(GLenum target, GLuint buffer);
    void (*MatrixMode)(GLenum mode);
    void (*LoadMatrixf)(const GLfloat* matrix);
    void (*MultMatrixf)(const GLfloat* matrix);
    void (*LoadIdentity)();
    void (*UseProgramObject)(GLhandleARB program);
    void (*ActiveTexture)(GLenum unit);
    void (*GetFloatv)(GLenum name, GLfloat* values);
    // Buffer objects.
    void (*GenBuffers)(GLsizei count, GLuint* buffers);
    void (*DeleteBuffers)(GLsizei count, const GLuint* buffers);
    void (*BufferData)(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
    void* (*MapBuffer)(GLenum target, GLenum access);
    void* (*MapBufferRange)(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
    GLboolean (*UnmapBuffer)(GLenum target);
    void (*FlushMappedBufferRange)(GLenum target, GLintptr offset, GLsizeiptr length);
    void (*InvalidateBufferData)(GLuint buffer);
    void (*InvalidateBufferSubData)(GLuint buffer, GLintptr offset, GLsizeiptr length);
    // Vertex arrays and drawing.
    void (*VertexPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void (*ColorPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void (*NormalPointer)(GLenum type, GLsizei stride, const void* pointer);
    void (*TexCoordPointer)(GLint size, GLenum type, GLsizei stride, const void* pointer);
    void (*ClientActiveTexture)(GLenum unit);
    void (*VertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer);
    void (*EnableVertexAttribArray)(GLuint index);
    void (*DisableVertexAttribArray)(GLuint index);
    void (*EnableClientState)(GLenum array);
    void (*DisableClientState)(GLenum array);
    void (*Color4f)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
    void (*DrawElements)(GLenum mode, GLsizei count, GLenum type, const void* indices);
    void (*DrawArrays)(GLenum mode, GLint first, GLsizei count);
    // Uniform values of the bound GLSL program: 1 to 4 floats or integers, a 4 x 4 matrix.
    void (*UniformFloats[4])(GLint location, GLsizei count, const GLfloat* values);
    void (*UniformInts[4])(GLint location, GLsizei count, const GLint* values);
    void (*UniformMatrix4fv)(GLint location, GLsizei count, GLboolean transpose, const GLfloat* values);
    void (*UseProgram)(GLhandleARB program);
    // Textures.
    void (*GenTextures)(GLsizei count, GLuint* textures);
    void (*DeleteTextures)(GLsizei count, const GLuint* textures);
    void (*BindTexture)(GLenum target, GLuint texture);
    GLboolean (*IsTexture)(GLuint texture);
    void (*TexParameteri)(GLenum target, GLenum name, GLint value);
    void (*TexParameterf)(GLenum target, GLenum name, GLfloat value);
    void (*PixelStorei)(GLenum name, GLint value);
    void (*TexImage2D)(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                       GLint border, GLenum format, GLenum type, const void* pixels);
    void (*TexSubImage2D)(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                          GLenum format, GLenum type, const void* pixels);
    void (*CompressedTexImage2D)(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                 GLsizei height, GLint border, GLsizei imageSize, const void* data);
    void (*CompressedTexSubImage2D)(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                    GLsizei height, GLenum format, GLsizei imageSize, const void* data);
    // Framebuffer objects.
    void (*GenFramebuffers)(GLsizei count, GLuint* framebuffers);
    void (*DeleteFramebuffers)(GLsizei count, const GLuint* framebuffers);
    void (*BindFramebuffer)(GLenum target, GLuint framebuffer);
    void (*FramebufferTexture2D)(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture,
                                 GLint level);
    void (*FramebufferRenderbuffer)(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                    GLuint renderbuffer);
    void (*GenRenderbuffers)(GLsizei count, GLuint* renderbuffers);
    void (*DeleteRenderbuffers)(GLsizei count, const GLuint* renderbuffers);
    void (*BindRenderbuffer)(GLenum target, GLuint renderbuffer);
    void (*RenderbufferStorage)(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height);
    void (*RenderbufferStorageMultisample)(GLenum target, GLsizei samples, GLenum internalFormat,
                                           GLsizei width, GLsizei height);
    void (*DrawBuffer)(GLenum buffer);
    void (*DrawBuffers)(GLsizei count, const GLenum* buffers);
    void (*ReadBuffer)(GLenum buffer);
    void (*BlitFramebuffer)(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                            GLint dy1, GLbitfield mask, GLenum filter);
    void (*GenerateMipmap)(GLenum target);
    GLenum (*GetError)();
    // Sparse textures.
    void (*GetInternalformativ)(GLenum target, GLenum internalFormat, GLenum name, GLsizei count,
                                GLint* values);
    void (*TexStorage2D)(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height);
    void (*TexPageCommitment)(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width,
                              GLsizei height, GLsizei depth, GLboolean commit);
    void (*GetTexParameteriv)(GLenum target, GLenum name, GLint* values);
    void (*TexImage3D)(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                       GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels);
    void (*CopyTexSubImage2D)(GLenum target, GLint level, GLint x, GLint y, GLint sourceX, GLint sourceY,
                              GLsizei width, GLsizei height);
    void (*GetIntegerv)(GLenum name, GLint* values);
};

// The table of the current entry points (call after LoadGLExtensionEntryPoints).
GLLegacyCalls MakeCurrentGLLegacyCalls();
// A table whose every call does nothing (a base for test shims).
GLLegacyCalls MakeNoOpGLLegacyCalls();

// Reads the error flags until none is left. A driver whose context is gone reports
// GL_CONTEXT_LOST on every call, so the reads stop after more than the few flags a context
// can hold.
void ClearGLErrors(GLenum (*getError)());
