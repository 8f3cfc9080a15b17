#pragma once
// The OpenGL library of the OpenGL back ends, loaded when the first OpenGL context is made
// (CreateMasterGLContext), never at start-up: a run with the null device (batch mode) or a
// Direct3D device maps no GL library at all. GLEW's library is opened by name, bringing the
// system's OpenGL library with it, and every entry point the back ends call is looked up
// there: OpenGL 1.1 from the OpenGL library, the later functions as GLEW's named pointers,
// which glewInit fills (GLExtensions.h). GLIncludes.h routes the GL and GLEW names of the
// code through this table, so no source names a GL symbol the executable would link.
// Main thread (the device's thread); the table stays valid until the process ends.

#define GLEW_GET_FUN(x) (*gGLLibrary.x)
#include <GL/glew.h>

#include <string>

// clang-format off
// OpenGL 1.1 functions: the table's member name, the exported name.
#define ZELVA_GL11_ENTRY_POINTS(X) \
    X(BindTexture, glBindTexture) \
    X(BlendFunc, glBlendFunc) \
    X(Clear, glClear) \
    X(ClearColor, glClearColor) \
    X(ClearDepth, glClearDepth) \
    X(ClearStencil, glClearStencil) \
    X(Color4f, glColor4f) \
    X(ColorMask, glColorMask) \
    X(ColorPointer, glColorPointer) \
    X(CopyTexSubImage2D, glCopyTexSubImage2D) \
    X(CullFace, glCullFace) \
    X(DeleteTextures, glDeleteTextures) \
    X(DepthFunc, glDepthFunc) \
    X(DepthMask, glDepthMask) \
    X(Disable, glDisable) \
    X(DisableClientState, glDisableClientState) \
    X(DrawArrays, glDrawArrays) \
    X(DrawBuffer, glDrawBuffer) \
    X(DrawElements, glDrawElements) \
    X(Enable, glEnable) \
    X(EnableClientState, glEnableClientState) \
    X(Finish, glFinish) \
    X(FrontFace, glFrontFace) \
    X(GenTextures, glGenTextures) \
    X(GetError, glGetError) \
    X(GetFloatv, glGetFloatv) \
    X(GetIntegerv, glGetIntegerv) \
    X(GetString, glGetString) \
    X(GetTexParameteriv, glGetTexParameteriv) \
    X(IsEnabled, glIsEnabled) \
    X(IsTexture, glIsTexture) \
    X(LoadIdentity, glLoadIdentity) \
    X(LoadMatrixf, glLoadMatrixf) \
    X(MatrixMode, glMatrixMode) \
    X(MultMatrixf, glMultMatrixf) \
    X(NormalPointer, glNormalPointer) \
    X(PixelStorei, glPixelStorei) \
    X(PolygonMode, glPolygonMode) \
    X(PolygonOffset, glPolygonOffset) \
    X(ReadBuffer, glReadBuffer) \
    X(ReadPixels, glReadPixels) \
    X(Scissor, glScissor) \
    X(StencilMask, glStencilMask) \
    X(TexCoordPointer, glTexCoordPointer) \
    X(TexImage2D, glTexImage2D) \
    X(TexParameterf, glTexParameterf) \
    X(TexParameteri, glTexParameteri) \
    X(TexSubImage2D, glTexSubImage2D) \
    X(VertexPointer, glVertexPointer) \
    X(Viewport, glViewport)

// GLEW's entry-point variables the back ends read (through GLEW_GET_FUN).
#define ZELVA_GLEW_ENTRY_POINTS(X) \
    X(__glewActiveTextureARB) \
    X(__glewAttachObjectARB) \
    X(__glewBindBufferARB) \
    X(__glewBindFramebufferEXT) \
    X(__glewBindRenderbufferEXT) \
    X(__glewBlendEquation) \
    X(__glewBlendEquationSeparateEXT) \
    X(__glewBlendFuncSeparateEXT) \
    X(__glewBlitFramebufferEXT) \
    X(__glewBufferDataARB) \
    X(__glewCheckFramebufferStatusEXT) \
    X(__glewClientActiveTextureARB) \
    X(__glewCompileShaderARB) \
    X(__glewCompressedTexImage2DARB) \
    X(__glewCompressedTexSubImage2DARB) \
    X(__glewCreateProgramObjectARB) \
    X(__glewCreateShaderObjectARB) \
    X(__glewDebugMessageCallbackARB) \
    X(__glewDebugMessageControlARB) \
    X(__glewDeleteBuffersARB) \
    X(__glewDeleteFramebuffersEXT) \
    X(__glewDeleteObjectARB) \
    X(__glewDeleteRenderbuffersEXT) \
    X(__glewDisableVertexAttribArrayARB) \
    X(__glewDrawBuffersARB) \
    X(__glewEnableVertexAttribArrayARB) \
    X(__glewFlushMappedBufferRange) \
    X(__glewFramebufferRenderbufferEXT) \
    X(__glewFramebufferTexture2DEXT) \
    X(__glewGenBuffersARB) \
    X(__glewGenFramebuffersEXT) \
    X(__glewGenRenderbuffersEXT) \
    X(__glewGenerateMipmapEXT) \
    X(__glewGetActiveAttribARB) \
    X(__glewGetActiveUniformARB) \
    X(__glewGetAttribLocationARB) \
    X(__glewGetInfoLogARB) \
    X(__glewGetInternalformativ) \
    X(__glewGetObjectParameterivARB) \
    X(__glewGetUniformLocationARB) \
    X(__glewInvalidateBufferData) \
    X(__glewInvalidateBufferSubData) \
    X(__glewLinkProgramARB) \
    X(__glewMapBufferARB) \
    X(__glewMapBufferRange) \
    X(__glewRenderbufferStorageEXT) \
    X(__glewRenderbufferStorageMultisampleEXT) \
    X(__glewShaderSourceARB) \
    X(__glewStencilFuncSeparate) \
    X(__glewStencilOpSeparate) \
    X(__glewTexImage3D) \
    X(__glewTexPageCommitmentARB) \
    X(__glewTexStorage2D) \
    X(__glewUniform1fvARB) \
    X(__glewUniform1iARB) \
    X(__glewUniform1ivARB) \
    X(__glewUniform2fvARB) \
    X(__glewUniform2ivARB) \
    X(__glewUniform3fvARB) \
    X(__glewUniform3ivARB) \
    X(__glewUniform4fvARB) \
    X(__glewUniform4ivARB) \
    X(__glewUniformMatrix4fvARB) \
    X(__glewUnmapBufferARB) \
    X(__glewUseProgramObjectARB) \
    X(__glewVertexAttribPointerARB)
// clang-format on

// The looked-up entry points. The types come from the headers' declarations (decltype names
// no symbol); a GLEW member points at GLEW's own variable, so it reads what glewInit wrote.
struct GLLibraryEntries
{
#define ZELVA_GL11_MEMBER(member, name) decltype(&::name) member;
    ZELVA_GL11_ENTRY_POINTS(ZELVA_GL11_MEMBER)
#undef ZELVA_GL11_MEMBER
#define ZELVA_GLEW_MEMBER(name) decltype(::name)* name;
    ZELVA_GLEW_ENTRY_POINTS(ZELVA_GLEW_MEMBER)
#undef ZELVA_GLEW_MEMBER
    decltype(&::glewInit) Init;
    decltype(::glewExperimental)* experimental;
};

// All null until LoadGLLibrary succeeds.
extern GLLibraryEntries gGLLibrary;

// The file opened: GLEW's library, whose dependencies include the OpenGL library.
extern const char kGLLibraryFileName[];

// Opens `fileName` and looks up every entry of the table. False, with `error` saying which
// library or entry point failed, when the library cannot be opened or lacks an entry; the
// library is not kept open then. `entries` is written only on success.
bool ResolveGLLibrary(const char* fileName, GLLibraryEntries& entries, std::string& error);

// Loads the library (`fileName`, kGLLibraryFileName but in tests) into gGLLibrary once; later
// calls answer at once. A failure logs one error line naming the library and the reason and
// leaves the table null, so that no OpenGL context is made (and a later request tries again).
bool LoadGLLibrary(const char* fileName = kGLLibraryFileName);
bool IsGLLibraryLoaded();

// Forgets the loaded table (the library stays mapped), so that a test sees the next
// LoadGLLibrary load it again.
void ResetGLLibraryForTests();
