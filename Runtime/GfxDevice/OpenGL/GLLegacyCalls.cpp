/*
 * Builds the function-pointer tables through which the legacy device issues its GL calls, and
 * drains the error flags of a context. MakeNoOpGLLegacyCalls puts a do-nothing function in every
 * slot. MakeCurrentGLLegacyCalls starts from that table, overwrites the OpenGL 1.1 slots outright
 * and the later ones only where the extension pointer is not null. Neither table therefore holds a
 * null slot, and a call needs no null test; the price is that a function the driver lacks fails
 * silently. The pointers are read once, when the table is made, so a table built before they were
 * resolved keeps its no-ops.
 */
#include "Runtime/GfxDevice/OpenGL/GLLegacyCalls.h"

namespace
{
// Keeps the live entry when the driver has it, else the table's no-op.
template <typename Pointer> void TakeEntryIfPresent(Pointer& slot, Pointer entry)
{
    // Both arguments deduce the same Pointer type, so a slot whose signature differs from the GLEW
    // declaration stops the build instead of being cast. A null entry leaves the slot as it was,
    // which is why the slot must already hold a callable function.
    if (entry != nullptr)
        slot = entry;
}
} // namespace

// Slots that return something or write through a pointer need more than an empty body: they answer
// as a driver that has no objects and no errors would. A few queries write nothing at all, as
// noted at their lines.
GLLegacyCalls MakeNoOpGLLegacyCalls()
{
    // The braces null every pointer first, so a slot added to the struct but not assigned below
    // stays null and crashes at its first call. Each new member needs a line here.
    GLLegacyCalls calls{};
    // Lambdas without captures convert to plain function pointers; one that captures would not
    // compile here. A shim that counts calls must therefore keep its counter in static or global
    // storage.
    calls.Enable = [](GLenum) {};
    calls.Disable = [](GLenum) {};
    calls.BlendFunc = [](GLenum, GLenum) {};
    calls.BlendFuncSeparate = [](GLenum, GLenum, GLenum, GLenum) {};
    calls.BlendEquation = [](GLenum) {};
    calls.BlendEquationSeparate = [](GLenum, GLenum) {};
    calls.ColorMask = [](GLboolean, GLboolean, GLboolean, GLboolean) {};
    calls.DepthFunc = [](GLenum) {};
    calls.DepthMask = [](GLboolean) {};
    calls.StencilFuncSeparate = [](GLenum, GLenum, GLint, GLuint) {};
    calls.StencilOpSeparate = [](GLenum, GLenum, GLenum, GLenum) {};
    calls.StencilMask = [](GLuint) {};
    calls.CullFace = [](GLenum) {};
    calls.FrontFace = [](GLenum) {};
    calls.PolygonOffset = [](GLfloat, GLfloat) {};
    calls.PolygonMode = [](GLenum, GLenum) {};
    calls.Viewport = [](GLint, GLint, GLsizei, GLsizei) {};
    calls.Scissor = [](GLint, GLint, GLsizei, GLsizei) {};
    calls.ClearColor = [](GLfloat, GLfloat, GLfloat, GLfloat) {};
    calls.ClearDepth = [](GLdouble) {};
    calls.ClearStencil = [](GLint) {};
    calls.Clear = [](GLbitfield) {};
    calls.BindBuffer = [](GLenum, GLuint) {};
    calls.MatrixMode = [](GLenum) {};
    calls.LoadMatrixf = [](const GLfloat*) {};
    calls.MultMatrixf = [](const GLfloat*) {};
    calls.LoadIdentity = []() {};
    calls.UseProgramObject = [](GLhandleARB) {};
    calls.ActiveTexture = [](GLenum) {};
    // Leaves the caller's array untouched, so code that reads the values back after this call has
    // to initialise them first.
    calls.GetFloatv = [](GLenum, GLfloat*) {};
    // Writes 0 to each requested name rather than leaving the array unset. GL never hands out 0 as
    // the name of a generated object, so the caller can tell that nothing was made, and deleting
    // or binding 0 later is legal. A count of 0 or less writes nothing. The texture, framebuffer
    // and renderbuffer generators below follow the same rule.
    calls.GenBuffers = [](GLsizei count, GLuint* buffers)
    {
        for (GLsizei i = 0; i < count; ++i)
            buffers[i] = 0;
    };
    calls.DeleteBuffers = [](GLsizei, const GLuint*) {};
    calls.BufferData = [](GLenum, GLsizeiptr, const void*, GLenum) {};
    // Null is also what GL returns when mapping fails, so a caller meets a missing function and a
    // failed map on the same path and must not write through the result.
    calls.MapBuffer = [](GLenum, GLenum) -> void* { return nullptr; };
    calls.MapBufferRange = [](GLenum, GLintptr, GLsizeiptr, GLbitfield) -> void* { return nullptr; };
    // GL_FALSE is GL's answer for a buffer whose contents were lost while it was mapped. Code that
    // checks the result sees a failed unmap, in keeping with the null from MapBuffer.
    calls.UnmapBuffer = [](GLenum) -> GLboolean { return GL_FALSE; };
    calls.FlushMappedBufferRange = [](GLenum, GLintptr, GLsizeiptr) {};
    calls.InvalidateBufferData = [](GLuint) {};
    calls.InvalidateBufferSubData = [](GLuint, GLintptr, GLsizeiptr) {};
    calls.VertexPointer = [](GLint, GLenum, GLsizei, const void*) {};
    calls.ColorPointer = [](GLint, GLenum, GLsizei, const void*) {};
    calls.NormalPointer = [](GLenum, GLsizei, const void*) {};
    calls.TexCoordPointer = [](GLint, GLenum, GLsizei, const void*) {};
    calls.ClientActiveTexture = [](GLenum) {};
    calls.VertexAttribPointer = [](GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {};
    calls.EnableVertexAttribArray = [](GLuint) {};
    calls.DisableVertexAttribArray = [](GLuint) {};
    calls.EnableClientState = [](GLenum) {};
    calls.DisableClientState = [](GLenum) {};
    calls.Color4f = [](GLfloat, GLfloat, GLfloat, GLfloat) {};
    calls.DrawElements = [](GLenum, GLsizei, GLenum, const void*) {};
    calls.DrawArrays = [](GLenum, GLint, GLsizei) {};
    // The four slots share one signature, because the number of components is carried by the
    // slot's index and not by an argument.
    for (auto& entry : calls.UniformFloats)
        entry = [](GLint, GLsizei, const GLfloat*) {};
    for (auto& entry : calls.UniformInts)
        entry = [](GLint, GLsizei, const GLint*) {};
    calls.UniformMatrix4fv = [](GLint, GLsizei, GLboolean, const GLfloat*) {};
    calls.UseProgram = [](GLhandleARB) {};
    calls.GenTextures = [](GLsizei count, GLuint* textures)
    {
        for (GLsizei i = 0; i < count; ++i)
            textures[i] = 0;
    };
    calls.DeleteTextures = [](GLsizei, const GLuint*) {};
    calls.BindTexture = [](GLenum, GLuint) {};
    // Agrees with GenTextures above: as no texture is ever made, no name is one.
    calls.IsTexture = [](GLuint) -> GLboolean { return GL_FALSE; };
    calls.TexParameteri = [](GLenum, GLenum, GLint) {};
    calls.TexParameterf = [](GLenum, GLenum, GLfloat) {};
    calls.PixelStorei = [](GLenum, GLint) {};
    calls.TexImage2D = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {};
    calls.TexSubImage2D = [](GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) {};
    calls.CompressedTexImage2D = [](GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*) {};
    calls.CompressedTexSubImage2D = [](GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei,
                                       const void*) {};
    calls.GenFramebuffers = [](GLsizei count, GLuint* names)
    {
        for (GLsizei i = 0; i < count; ++i)
            names[i] = 0;
    };
    calls.DeleteFramebuffers = [](GLsizei, const GLuint*) {};
    calls.BindFramebuffer = [](GLenum, GLuint) {};
    calls.FramebufferTexture2D = [](GLenum, GLenum, GLenum, GLuint, GLint) {};
    calls.FramebufferRenderbuffer = [](GLenum, GLenum, GLenum, GLuint) {};
    calls.GenRenderbuffers = [](GLsizei count, GLuint* names)
    {
        for (GLsizei i = 0; i < count; ++i)
            names[i] = 0;
    };
    calls.DeleteRenderbuffers = [](GLsizei, const GLuint*) {};
    calls.BindRenderbuffer = [](GLenum, GLuint) {};
    calls.RenderbufferStorage = [](GLenum, GLenum, GLsizei, GLsizei) {};
    calls.RenderbufferStorageMultisample = [](GLenum, GLsizei, GLenum, GLsizei, GLsizei) {};
    calls.DrawBuffer = [](GLenum) {};
    calls.DrawBuffers = [](GLsizei, const GLenum*) {};
    calls.ReadBuffer = [](GLenum) {};
    calls.BlitFramebuffer = [](GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) {};
    calls.GenerateMipmap = [](GLenum) {};
    // Reporting no error lets loops that read until the flags are empty, such as ClearGLErrors,
    // end at their first read.
    calls.GetError = []() -> GLenum { return GL_NO_ERROR; };
    // Writes nothing to the output array, whatever the count, so a caller that asks for a limit or
    // a page size must start from a value that means "none".
    calls.GetInternalformativ = [](GLenum, GLenum, GLenum, GLsizei, GLint*) {};
    calls.TexStorage2D = [](GLenum, GLsizei, GLenum, GLsizei, GLsizei) {};
    calls.TexPageCommitment = [](GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean) {};
    // Like GetFloatv, this leaves the output as the caller set it.
    calls.GetTexParameteriv = [](GLenum, GLenum, GLint*) {};
    calls.TexImage3D = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum,
                          const void*) {};
    calls.CopyTexSubImage2D = [](GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei) {};
    // Sets the first element alone. A query that yields several numbers, such as GL_VIEWPORT with
    // four, gets 0 in values[0] and keeps the caller's values[1] to values[3].
    calls.GetIntegerv = [](GLenum, GLint* values) { values[0] = 0; };
    return calls;
}

// Returns the table by value, so the result can be copied and single slots replaced without
// touching another table.
GLLegacyCalls MakeCurrentGLLegacyCalls()
{
    // The no-op table must come first: TakeEntryIfPresent skips null entries, and the slots it
    // skips keep what was put here.
    GLLegacyCalls calls = MakeNoOpGLLegacyCalls();
    // OpenGL 1.1: exported by the library itself.
    calls.Enable = &glEnable;
    calls.Disable = &glDisable;
    calls.BlendFunc = &glBlendFunc;
    calls.ColorMask = &glColorMask;
    calls.DepthFunc = &glDepthFunc;
    calls.DepthMask = &glDepthMask;
    calls.StencilMask = &glStencilMask;
    calls.CullFace = &glCullFace;
    calls.FrontFace = &glFrontFace;
    calls.PolygonOffset = &glPolygonOffset;
    calls.PolygonMode = &glPolygonMode;
    calls.Viewport = &glViewport;
    calls.Scissor = &glScissor;
    calls.ClearColor = &glClearColor;
    calls.ClearDepth = &glClearDepth;
    calls.ClearStencil = &glClearStencil;
    calls.Clear = &glClear;
    calls.MatrixMode = &glMatrixMode;
    calls.LoadMatrixf = &glLoadMatrixf;
    calls.MultMatrixf = &glMultMatrixf;
    calls.LoadIdentity = &glLoadIdentity;
    calls.GetFloatv = &glGetFloatv;
    calls.VertexPointer = &glVertexPointer;
    calls.ColorPointer = &glColorPointer;
    calls.NormalPointer = &glNormalPointer;
    calls.TexCoordPointer = &glTexCoordPointer;
    calls.EnableClientState = &glEnableClientState;
    calls.DisableClientState = &glDisableClientState;
    calls.Color4f = &glColor4f;
    calls.DrawElements = &glDrawElements;
    calls.DrawArrays = &glDrawArrays;
    calls.GenTextures = &glGenTextures;
    calls.DeleteTextures = &glDeleteTextures;
    calls.BindTexture = &glBindTexture;
    calls.IsTexture = &glIsTexture;
    calls.TexParameteri = &glTexParameteri;
    calls.TexParameterf = &glTexParameterf;
    calls.PixelStorei = &glPixelStorei;
    calls.TexImage2D = &glTexImage2D;
    calls.TexSubImage2D = &glTexSubImage2D;
    calls.DrawBuffer = &glDrawBuffer;
    calls.ReadBuffer = &glReadBuffer;
    calls.GetError = &glGetError;
    calls.GetTexParameteriv = &glGetTexParameteriv;
    calls.CopyTexSubImage2D = &glCopyTexSubImage2D;
    calls.GetIntegerv = &glGetIntegerv;
    // Later functions: the extension entry points, when the driver has them.
    TakeEntryIfPresent(calls.BlendFuncSeparate, glBlendFuncSeparateEXT);
    // From here on the entries are variables that hold null until resolved, hence the test. They
    // are passed by value, so a later change to a GLEW pointer does not reach a table already
    // made.
    TakeEntryIfPresent(calls.BlendEquation, glBlendEquation);
    TakeEntryIfPresent(calls.BlendEquationSeparate, glBlendEquationSeparateEXT);
    TakeEntryIfPresent(calls.StencilFuncSeparate, glStencilFuncSeparate);
    TakeEntryIfPresent(calls.StencilOpSeparate, glStencilOpSeparate);
    TakeEntryIfPresent(calls.BindBuffer, glBindBufferARB);
    TakeEntryIfPresent(calls.UseProgramObject, glUseProgramObjectARB);
    // Without this entry a request to change the unit is dropped and the context stays on the unit
    // it had, so later texture binds all land there.
    TakeEntryIfPresent(calls.ActiveTexture, glActiveTextureARB);
    TakeEntryIfPresent(calls.GenBuffers, glGenBuffersARB);
    TakeEntryIfPresent(calls.DeleteBuffers, glDeleteBuffersARB);
    TakeEntryIfPresent(calls.BufferData, glBufferDataARB);
    TakeEntryIfPresent(calls.MapBuffer, glMapBufferARB);
    // This entry is newer than MapBuffer and is tested separately, so one may be live while the
    // other still returns null. The same goes for the flush and invalidate entries below.
    TakeEntryIfPresent(calls.MapBufferRange, glMapBufferRange);
    TakeEntryIfPresent(calls.UnmapBuffer, glUnmapBufferARB);
    TakeEntryIfPresent(calls.FlushMappedBufferRange, glFlushMappedBufferRange);
    // Invalidation only tells the driver that old contents may be dropped, so losing the call
    // costs speed at most, not correct data.
    TakeEntryIfPresent(calls.InvalidateBufferData, glInvalidateBufferData);
    TakeEntryIfPresent(calls.InvalidateBufferSubData, glInvalidateBufferSubData);
    TakeEntryIfPresent(calls.ClientActiveTexture, glClientActiveTextureARB);
    TakeEntryIfPresent(calls.VertexAttribPointer, glVertexAttribPointerARB);
    TakeEntryIfPresent(calls.EnableVertexAttribArray, glEnableVertexAttribArrayARB);
    TakeEntryIfPresent(calls.DisableVertexAttribArray, glDisableVertexAttribArrayARB);
    // The index is the component count minus one: a vec3 goes to slot 2, glUniform3fvARB.
    // UploadGLSLVector indexes with columns - 1 and relies on this order, as it does for the
    // integer slots that follow.
    TakeEntryIfPresent(calls.UniformFloats[0], glUniform1fvARB);
    TakeEntryIfPresent(calls.UniformFloats[1], glUniform2fvARB);
    TakeEntryIfPresent(calls.UniformFloats[2], glUniform3fvARB);
    TakeEntryIfPresent(calls.UniformFloats[3], glUniform4fvARB);
    TakeEntryIfPresent(calls.UniformInts[0], glUniform1ivARB);
    TakeEntryIfPresent(calls.UniformInts[1], glUniform2ivARB);
    TakeEntryIfPresent(calls.UniformInts[2], glUniform3ivARB);
    TakeEntryIfPresent(calls.UniformInts[3], glUniform4ivARB);
    TakeEntryIfPresent(calls.UniformMatrix4fv, glUniformMatrix4fvARB);
    // UseProgram and UseProgramObject hold the same driver function. A shim that counts or records
    // program binds has to replace both slots.
    TakeEntryIfPresent(calls.UseProgram, glUseProgramObjectARB);
    TakeEntryIfPresent(calls.CompressedTexImage2D, glCompressedTexImage2DARB);
    TakeEntryIfPresent(calls.CompressedTexSubImage2D, glCompressedTexSubImage2DARB);
    // Each framebuffer function is tested on its own, so a driver with only some of them gives a
    // mixed table. When the generators are missing, the names come back as 0, and binding
    // framebuffer 0 selects the default framebuffer.
    TakeEntryIfPresent(calls.GenFramebuffers, glGenFramebuffersEXT);
    TakeEntryIfPresent(calls.DeleteFramebuffers, glDeleteFramebuffersEXT);
    TakeEntryIfPresent(calls.BindFramebuffer, glBindFramebufferEXT);
    TakeEntryIfPresent(calls.FramebufferTexture2D, glFramebufferTexture2DEXT);
    TakeEntryIfPresent(calls.FramebufferRenderbuffer, glFramebufferRenderbufferEXT);
    TakeEntryIfPresent(calls.GenRenderbuffers, glGenRenderbuffersEXT);
    TakeEntryIfPresent(calls.DeleteRenderbuffers, glDeleteRenderbuffersEXT);
    TakeEntryIfPresent(calls.BindRenderbuffer, glBindRenderbufferEXT);
    TakeEntryIfPresent(calls.RenderbufferStorage, glRenderbufferStorageEXT);
    TakeEntryIfPresent(calls.RenderbufferStorageMultisample, glRenderbufferStorageMultisampleEXT);
    TakeEntryIfPresent(calls.DrawBuffers, glDrawBuffersARB);
    TakeEntryIfPresent(calls.BlitFramebuffer, glBlitFramebufferEXT);
    TakeEntryIfPresent(calls.GenerateMipmap, glGenerateMipmapEXT);
    // If this stays a no-op, the query leaves its output array unwritten.
    TakeEntryIfPresent(calls.GetInternalformativ, glGetInternalformativ);
    TakeEntryIfPresent(calls.TexStorage2D, glTexStorage2D);
    TakeEntryIfPresent(calls.TexPageCommitment, glTexPageCommitmentARB);
    // Three-dimensional images came with OpenGL 1.2, so unlike TexImage2D this function is reached
    // through a pointer that may be null.
    TakeEntryIfPresent(calls.TexImage3D, glTexImage3D);
    return calls;
}

void ClearGLErrors(GLenum (*getError)())
{
    // The counter is tested before the read, so getError runs at most 16 times. With two flags
    // raised it runs three times: two errors, then GL_NO_ERROR. The body is empty because reading
    // a flag is what clears it.
    for (int read = 0; read < 16 && getError() != GL_NO_ERROR; ++read)
    {
    }
}
