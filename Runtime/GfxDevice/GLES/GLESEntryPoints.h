/*
 * Drives an enum, a pointer array and a name lookup from one set of X-macro lists, so an entry's
 * position in the lists is its index in the table. A caller sets the switches in a GLEntryPoints,
 * makes the context current and hands the table to LoadEntryPoints, which fills the slots through
 * a resolver callback. After that, callers read a slot by its GLEntry value and cast it to the
 * function's real type. The query helpers borrow the same table by const reference. The table
 * doesn't record the API level, so the caller must pass the level it loaded with to the helpers
 * that take one.
 */
#pragma once
// The OpenGL core/ES back end's own table of GL entry points: one pointer per function, each
// null until resolved by name once the master context is current. Nothing links against a GL
// library or a loader: every call goes through these pointers, so an entry the driver lacks
// stays null and is never called. Also the extension queries every capability decision of
// the back end uses.

#include "Runtime/GfxDevice/GfxDisplaySettings.h"

#include <cstddef>
#include <string>

// The entries resolved unconditionally, in their resolution order.
#define ZELVA_GLES_CORE_ENTRIES(X)                                                                           \
    X(glActiveTexture)                                                                                       \
    X(glAttachShader)                                                                                        \
    X(glBindAttribLocation)                                                                                  \
    X(glBindBuffer)                                                                                          \
    X(glBindFramebuffer)                                                                                     \
    X(glBindRenderbuffer)                                                                                    \
    X(glBindTexture)                                                                                         \
    X(glBlendEquation)                                                                                       \
    X(glBlendEquationSeparate)                                                                               \
    X(glBlendFuncSeparate)                                                                                   \
    X(glBufferData)                                                                                          \
    X(glBufferSubData)                                                                                       \
    X(glCheckFramebufferStatus)                                                                              \
    X(glClear)                                                                                               \
    X(glClearColor)                                                                                          \
    X(glClearDepthf)                                                                                         \
    X(glClearStencil)                                                                                        \
    X(glColorMask)                                                                                           \
    X(glCompileShader)                                                                                       \
    X(glCompressedTexImage2D)                                                                                \
    X(glCompressedTexSubImage2D)                                                                             \
    X(glCopyTexImage2D)                                                                                      \
    X(glCopyTexSubImage2D)                                                                                   \
    X(glCreateProgram)                                                                                       \
    X(glCreateShader)                                                                                        \
    X(glCullFace)                                                                                            \
    X(glDeleteBuffers)                                                                                       \
    X(glDeleteFramebuffers)                                                                                  \
    X(glDeleteProgram)                                                                                       \
    X(glDeleteRenderbuffers)                                                                                 \
    X(glDeleteShader)                                                                                        \
    X(glDeleteTextures)                                                                                      \
    X(glDepthFunc)                                                                                           \
    X(glDepthMask)                                                                                           \
    X(glDisable)                                                                                             \
    X(glDisableVertexAttribArray)                                                                            \
    X(glDrawArrays)                                                                                          \
    X(glDrawElements)                                                                                        \
    X(glIsEnabled)                                                                                           \
    X(glEnable)                                                                                              \
    X(glEnableVertexAttribArray)                                                                             \
    X(glFinish)                                                                                              \
    X(glFlush)                                                                                               \
    X(glFramebufferRenderbuffer)                                                                             \
    X(glFramebufferTexture2D)                                                                                \
    X(glFrontFace)                                                                                           \
    X(glGenBuffers)                                                                                          \
    X(glGenerateMipmap)                                                                                      \
    X(glGenFramebuffers)                                                                                     \
    X(glGenRenderbuffers)                                                                                    \
    X(glGenTextures)                                                                                         \
    X(glGetActiveAttrib)                                                                                     \
    X(glGetActiveUniform)                                                                                    \
    X(glGetAttribLocation)                                                                                   \
    X(glGetError)                                                                                            \
    X(glGetFramebufferAttachmentParameteriv)                                                                 \
    X(glGetIntegerv)                                                                                         \
    X(glGetProgramiv)                                                                                        \
    X(glGetProgramInfoLog)                                                                                   \
    X(glValidateProgram)                                                                                     \
    X(glGetShaderiv)                                                                                         \
    X(glGetShaderSource)                                                                                     \
    X(glGetShaderInfoLog)                                                                                    \
    X(glGetString)                                                                                           \
    X(glGetTexParameteriv)                                                                                   \
    X(glGetUniformiv)                                                                                        \
    X(glGetUniformLocation)                                                                                  \
    X(glGetVertexAttribfv)                                                                                   \
    X(glGetVertexAttribiv)                                                                                   \
    X(glGetVertexAttribPointerv)                                                                             \
    X(glLinkProgram)                                                                                         \
    X(glPixelStorei)                                                                                         \
    X(glPolygonOffset)                                                                                       \
    X(glReadPixels)                                                                                          \
    X(glRenderbufferStorage)                                                                                 \
    X(glScissor)                                                                                             \
    X(glShaderSource)                                                                                        \
    X(glStencilFunc)                                                                                         \
    X(glStencilFuncSeparate)                                                                                 \
    X(glStencilMask)                                                                                         \
    X(glStencilOp)                                                                                           \
    X(glStencilOpSeparate)                                                                                   \
    X(glTexImage2D)                                                                                          \
    X(glTexParameterf)                                                                                       \
    X(glTexParameteri)                                                                                       \
    X(glTexParameteriv)                                                                                      \
    X(glTexSubImage2D)                                                                                       \
    X(glUniform1fv)                                                                                          \
    X(glUniform1i)                                                                                           \
    X(glUniform1iv)                                                                                          \
    X(glUniform2fv)                                                                                          \
    X(glUniform2iv)                                                                                          \
    X(glUniform3fv)                                                                                          \
    X(glUniform3iv)                                                                                          \
    X(glUniform4fv)                                                                                          \
    X(glUniform4iv)                                                                                          \
    X(glUniformMatrix3fv)                                                                                    \
    X(glUniformMatrix4fv)                                                                                    \
    X(glUseProgram)                                                                                          \
    X(glVertexAttrib4f)                                                                                      \
    X(glVertexAttribPointer)                                                                                 \
    X(glViewport)                                                                                            \
    X(glGenQueries)                                                                                          \
    X(glDeleteQueries)                                                                                       \
    X(glBeginQuery)                                                                                          \
    X(glEndQuery)                                                                                            \
    X(glGetQueryObjectuiv)                                                                                   \
    X(glBindVertexArray)                                                                                     \
    X(glDeleteVertexArrays)                                                                                  \
    X(glGenVertexArrays)                                                                                     \
    X(glBeginTransformFeedback)                                                                              \
    X(glEndTransformFeedback)                                                                                \
    X(glTransformFeedbackVaryings)                                                                           \
    X(glBindTransformFeedback)                                                                               \
    X(glDeleteTransformFeedbacks)                                                                            \
    X(glGenTransformFeedbacks)                                                                               \
    X(glTexImage3D)                                                                                          \
    X(glTexSubImage3D)                                                                                       \
    X(glTexStorage2D)                                                                                        \
    X(glTexStorage3D)                                                                                        \
    X(glBlitFramebuffer)                                                                                     \
    X(glRenderbufferStorageMultisample)                                                                      \
    X(glGetStringi)                                                                                          \
    X(glGetIntegeri_v)                                                                                       \
    X(glMapBufferRange)                                                                                      \
    X(glUnmapBuffer)                                                                                         \
    X(glFlushMappedBufferRange)                                                                              \
    X(glInvalidateFramebuffer)                                                                               \
    X(glDrawArraysInstanced)                                                                                 \
    X(glDrawElementsInstanced)                                                                               \
    X(glCopyBufferSubData)                                                                                   \
    X(glDrawBuffers)                                                                                         \
    X(glReadBuffer)                                                                                          \
    X(glBindBufferBase)                                                                                      \
    X(glGetActiveUniformsiv)                                                                                 \
    X(glGetUniformBlockIndex)                                                                                \
    X(glGetActiveUniformBlockiv)                                                                             \
    X(glGetActiveUniformBlockName)                                                                           \
    X(glUniformBlockBinding)                                                                                 \
    X(glVertexAttribIPointer)                                                                                \
    X(glGetProgramBinary)                                                                                    \
    X(glProgramBinary)                                                                                       \
    X(glProgramParameteri)                                                                                   \
    X(glGenSamplers)                                                                                         \
    X(glDeleteSamplers)                                                                                      \
    X(glBindSampler)                                                                                         \
    X(glSamplerParameteri)                                                                                   \
    X(glGetInternalformativ)                                                                                 \
    X(glProgramUniform1fv)                                                                                   \
    X(glProgramUniform1iv)                                                                                   \
    X(glProgramUniform2fv)                                                                                   \
    X(glProgramUniform2iv)                                                                                   \
    X(glProgramUniform3fv)                                                                                   \
    X(glProgramUniform3iv)                                                                                   \
    X(glProgramUniform4fv)                                                                                   \
    X(glProgramUniform4iv)                                                                                   \
    X(glProgramUniformMatrix2fv)                                                                             \
    X(glProgramUniformMatrix3fv)                                                                             \
    X(glProgramUniformMatrix4fv)                                                                             \
    X(glProgramUniformMatrix2x3fv)                                                                           \
    X(glProgramUniformMatrix3x2fv)                                                                           \
    X(glProgramUniformMatrix2x4fv)                                                                           \
    X(glProgramUniformMatrix4x2fv)                                                                           \
    X(glProgramUniformMatrix3x4fv)                                                                           \
    X(glProgramUniformMatrix4x3fv)                                                                           \
    X(glProgramUniform1uiv)                                                                                  \
    X(glProgramUniform2uiv)                                                                                  \
    X(glProgramUniform3uiv)                                                                                  \
    X(glProgramUniform4uiv)                                                                                  \
    X(glBindImageTexture)                                                                                    \
    X(glDispatchCompute)                                                                                     \
    X(glGetProgramInterfaceiv)                                                                               \
    X(glGetProgramResourceName)                                                                              \
    X(glGetProgramResourceiv)                                                                                \
    X(glDrawArraysIndirect)                                                                                  \
    X(glMemoryBarrier)                                                                                       \
    X(glTexStorage2DMultisample)

// The direct-state-access entries.
#define ZELVA_GLES_DSA_ENTRIES(X)                                                                            \
    X(glCreateTextures)                                                                                      \
    X(glBindTextureUnit)                                                                                     \
    X(glTextureStorage1D)                                                                                    \
    X(glTextureStorage2D)                                                                                    \
    X(glTextureStorage2DMultisample)                                                                         \
    X(glTextureStorage3D)                                                                                    \
    X(glTextureStorage3DMultisample)                                                                         \
    X(glTextureSubImage1D)                                                                                   \
    X(glTextureSubImage2D)                                                                                   \
    X(glTextureSubImage3D)                                                                                   \
    X(glTextureBuffer)                                                                                       \
    X(glTextureBufferRange)                                                                                  \
    X(glTextureParameteri)                                                                                   \
    X(glTextureParameteriv)                                                                                  \
    X(glTextureParameteriiv)                                                                                 \
    X(glTextureParameteriuiv)                                                                                \
    X(glTextureParameterf)                                                                                   \
    X(glTextureParameterfv)                                                                                  \
    X(glCompressedTextureSubImage1D)                                                                         \
    X(glCompressedTextureSubImage2D)                                                                         \
    X(glCompressedTextureSubImage3D)                                                                         \
    X(glCopyTextureSubImage1D)                                                                               \
    X(glCopyTextureSubImage2D)                                                                               \
    X(glCopyTextureSubImage3D)                                                                               \
    X(glGenerateTextureMipmap)                                                                               \
    X(glGetCompressedTextureImage)                                                                           \
    X(glGetTextureImage)                                                                                     \
    X(glGetTextureLevelParameterfv)                                                                          \
    X(glGetTextureLevelParameteriv)                                                                          \
    X(glGetTextureLevelParameteriiv)                                                                         \
    X(glGetTextureLevelParameteriuiv)                                                                        \
    X(glGetTextureParameterfv)                                                                               \
    X(glGetTextureParameteriv)                                                                               \
    X(glBlitNamedFramebuffer)                                                                                \
    X(glClearNamedFramebufferi)                                                                              \
    X(glClearNamedFramebufferfv)                                                                             \
    X(glClearNamedFramebufferiv)                                                                             \
    X(glClearNamedFramebufferuiv)                                                                            \
    X(glCheckNamedFramebufferStatus)                                                                         \
    X(glGetNamedFramebufferParameteriv)                                                                      \
    X(glGetNamedFramebufferAttachmentParameteriv)                                                            \
    X(glInvalidateNamedFramebufferData)                                                                      \
    X(glInvalidateNamedFramebufferSubData)                                                                   \
    X(glNamedFramebufferDrawBuffer)                                                                          \
    X(glNamedFramebufferDrawBuffers)                                                                         \
    X(glNamedFramebufferParameteri)                                                                          \
    X(glNamedFramebufferReadBuffer)                                                                          \
    X(glNamedFramebufferRenderbuffer)                                                                        \
    X(glNamedFramebufferTexture)                                                                             \
    X(glNamedFramebufferTextureLayer)                                                                        \
    X(glCreateBuffers)                                                                                       \
    X(glClearNamedBufferData)                                                                                \
    X(glClearNamedBufferSubData)                                                                             \
    X(glNamedBufferStorage)                                                                                  \
    X(glNamedBufferData)                                                                                     \
    X(glNamedBufferSubData)                                                                                  \
    X(glCopyNamedBufferSubData)                                                                              \
    X(glFlushMappedNamedBufferRange)                                                                         \
    X(glMapNamedBuffer)                                                                                      \
    X(glMapNamedBufferRange)                                                                                 \
    X(glUnmapNamedBuffer)                                                                                    \
    X(glGetNamedBufferSubData)                                                                               \
    X(glGetNamedBufferParameteri64v)                                                                         \
    X(glGetNamedBufferParameteriv)                                                                           \
    X(glGetNamedBufferPointerv)                                                                              \
    X(glCreateRenderbuffers)                                                                                 \
    X(glNamedRenderbufferStorage)                                                                            \
    X(glNamedRenderbufferStorageMultisample)                                                                 \
    X(glGetNamedRenderbufferParameteriv)                                                                     \
    X(glCreateProgramPipelines)                                                                              \
    X(glCreateQueries)                                                                                       \
    X(glCreateSamplers)                                                                                      \
    X(glCreateTransformFeedbacks)                                                                            \
    X(glTransformFeedbackBufferBase)                                                                         \
    X(glTransformFeedbackBufferRange)                                                                        \
    X(glGetTransformFeedbacki64_v)                                                                           \
    X(glGetTransformFeedbacki_v)                                                                             \
    X(glGetTransformFeedbackiv)                                                                              \
    X(glCreateVertexArrays)                                                                                  \
    X(glDisableVertexArrayAttrib)                                                                            \
    X(glEnableVertexArrayAttrib)                                                                             \
    X(glGetVertexArrayIndexed64iv)                                                                           \
    X(glGetVertexArrayIndexediv)                                                                             \
    X(glGetVertexArrayiv)                                                                                    \
    X(glVertexArrayAttribBinding)                                                                            \
    X(glVertexArrayAttribFormat)                                                                             \
    X(glVertexArrayAttribIFormat)                                                                            \
    X(glVertexArrayAttribLFormat)                                                                            \
    X(glVertexArrayBindingDivisor)                                                                           \
    X(glVertexArrayElementBuffer)                                                                            \
    X(glVertexArrayVertexBuffer)                                                                             \
    X(glVertexArrayVertexBuffers)

// Further unconditional entries.
#define ZELVA_GLES_LATE_ENTRIES(X)                                                                           \
    X(glQueryCounter)                                                                                        \
    X(glGetQueryObjectui64v)                                                                                 \
    X(glDrawBuffer)                                                                                          \
    X(glPolygonMode)                                                                                         \
    X(glClearDepth)                                                                                          \
    X(glDrawElementsBaseVertex)                                                                              \
    X(glDrawElementsInstancedBaseVertex)

// Entries filled only by alternative names (suffixed or vendor functions).
#define ZELVA_GLES_ALTERNATIVE_ENTRIES(X)                                                                    \
    X(glPatchParameteri)                                                                                     \
    X(glPatchParameterfv)                                                                                    \
    X(glFramebufferTexture2DMultisample)                                                                     \
    X(glResolveMultisampleFramebufferAPPLE)                                                                  \
    X(glAlphaFuncQCOM)                                                                                       \
    X(glDebugMessageControl)                                                                                 \
    X(glDebugMessageCallback)                                                                                \
    X(glDebugMessageInsert)                                                                                  \
    X(glObjectLabel)                                                                                         \
    X(glGetObjectLabel)                                                                                      \
    X(glPushDebugGroup)                                                                                      \
    X(glPopDebugGroup)                                                                                       \
    X(glPushGroupMarkerEXT)                                                                                  \
    X(glPopGroupMarkerEXT)                                                                                   \
    X(glLabelObjectEXT)                                                                                      \
    X(glGetObjectLabelEXT)                                                                                   \
    X(glMapBuffer)                                                                                           \
    X(glBlendBarrier)

// Joins the four groups into the one list that fixes the numbering: core first, then direct state
// access, late and alternative entries. So glCreateTextures gets the index right after
// glTexStorage2DMultisample, the last core name. The groups put nothing between their items, so
// the macro passed as X must supply its own comma or semicolon. A name added to a group is picked
// up here without further work, but a new group must be added to this list or its names get no
// index and no slot. A name may stand in one group only, because a second use would define the
// same enumerator twice and stop the build.
#define ZELVA_GLES_ALL_ENTRIES(X)                                                                            \
    ZELVA_GLES_CORE_ENTRIES(X)                                                                               \
    ZELVA_GLES_DSA_ENTRIES(X) ZELVA_GLES_LATE_ENTRIES(X) ZELVA_GLES_ALTERNATIVE_ENTRIES(X)

// Indices into the pointer table, counted from zero without gaps, which is what lets a value be
// used directly as an array subscript. The numbers depend purely on list order: a name inserted in
// the middle of a group moves every later entry up by one. Code should therefore use the
// enumerators and never a literal number, and a value shouldn't be stored anywhere that outlives
// the build. The enum is unscoped, so a value converts to int on its own, while turning an int
// back into a GLEntry needs a cast.
enum GLEntry
{
// Pastes the prefix onto the GL name, so glClear becomes kGLEntry_glClear. The prefix keeps the
// enumerators apart from the functions themselves, which a GL header may declare under the plain
// names. An operand of the paste operator isn't macro-expanded first, so the enumerator keeps the
// written name even where a header defines that GL name as a macro. The trailing comma is part of
// the expansion because the lists contain no separators. It also separates the last listed name
// from the count that follows.
#define ZELVA_GLES_ENUM(name) kGLEntry_##name,
    // Expands to one enumerator per listed name, none with an explicit value, so the compiler
    // counts: glActiveTexture is 0, glAttachShader is 1, glBindAttribLocation is 2, and so on
    // through the other groups to glBlendBarrier. The count comes straight after and so equals the
    // number of names, one more than the highest valid index. It must stay last and nothing in the
    // list may be given its own value, or the array sized by it would no longer match the indices.
    // The helper macro is undefined right afterwards, so its name is free for use elsewhere.
    ZELVA_GLES_ALL_ENTRIES(ZELVA_GLES_ENUM)
#undef ZELVA_GLES_ENUM
        kGLEntryCount
};

// The name of an entry (its unsuffixed GL name).
const char* GetGLEntryName(GLEntry entry);

// Resolves one name: the window layer's wglGetProcAddress, then the exports of the already
// loaded "OpenGL32.dll" (where the OpenGL 1.1 functions are found). Null when neither has it.
void* ResolveGLProc(const char* name);

// The GL API levels: 1 to 4 OpenGL ES 2.0 to 3.1, 6 to 13 the core profile 3.2 to 4.5.
enum
{
    // The lowest level, and the one the extension queries treat differently. OpenGL ES 2.0 has no
    // glGetStringi and gives its extensions as one blank-separated string, while ES 3.0 and later
    // can list them by index, and the desktop core profile offers only the indexed form. A
    // whole-word search matters for the single string because one extension name can be the
    // beginning of another: a plain substring search for GL_EXT_texture would also succeed on
    // GL_EXT_texture_array. Levels are ordinals and not version numbers, so they should be
    // compared with these constants and not with 20 or 31.
    kGLApiLevelES20 = 1,
    // The highest ES level, which makes it the upper bound for an ES test: a level from 1 up to
    // this one is ES, and anything from the first core level on is desktop. Levels 2 and 3 have no
    // constant here but are still valid ES values, so a test should compare ranges and not just
    // check for equality with the two named ES levels. ES 3.1 is also the version that brought
    // compute to ES, with glDispatchCompute, glBindImageTexture and glMemoryBarrier.
    kGLApiLevelES31 = 4,
    // The first desktop level. The range from 6 to 13 holds eight numbers for the eight core
    // versions 3.2, 3.3, 4.0, 4.1, 4.2, 4.3, 4.4 and 4.5, one step each, so 3.3 is 7, 4.0 is 8 and
    // 4.3 is 11. The value 5 belongs to neither range, so a desktop test should be written as at
    // least this constant and not as ES 3.1 plus one. The split matters for the entries too:
    // glDrawBuffer, glPolygonMode and glClearDepth are desktop functions without an unsuffixed
    // counterpart in ES, where glClearDepthf takes the place of the last one.
    kGLApiLevelCore32 = 6,
    // The top of the range, and the version in which direct state access became part of core
    // OpenGL. Functions such as glCreateTextures and glNamedBufferData are therefore guaranteed by
    // the version at this level, while a lower desktop level has them only where the driver offers
    // GL_ARB_direct_state_access. Since desktop levels rise with the version, a feature that
    // arrived in some core version can be tested with one greater-or-equal comparison, provided ES
    // levels are handled separately: ES 3.1 is 4 and sorts below core 3.2 although it has compute,
    // which desktop core gained in 4.3.
    kGLApiLevelCore45 = 13,
};

// Keeps the pointers and the start-up switches in one object, so that whoever can call GL through
// it also sees the same restrictions: an extension query reads its switch from the table it is
// given. The order of use is fixed: set the switches, make the context current, load, then call.
// On Windows the addresses from wglGetProcAddress belong to the kind of context that was current
// when they were fetched, so a table shouldn't be reused for a context with another driver or
// pixel format. The pointers are addresses of driver code and are not owned, so destroying a table
// releases no GL resources.
struct GLEntryPoints
{
    // One slot per GLEntry, with valid indices from 0 to kGLEntryCount - 1. The empty braces set
    // each slot to null when a table is constructed, even a local one, so testing a slot is
    // meaningful before loading as well as after. Without them a local table would hold
    // indeterminate values, and a missing function would look like a present one. The slots are
    // untyped because the functions have many different signatures, so the right type has to be
    // supplied again at the point of the call. A copied table has its own slots, and a later load
    // into the original doesn't reach it.
    void* entries[kGLEntryCount] = {};
    // The switches of the display record the device is made with (set before the table is
    // loaded): "no-extensions" hides every extension, "force-clamped" keeps the detection to
    // the API level's core features, "force-desktop-glcontext" reports a desktop context.
    GfxDeviceSwitches switches;

    // Returns the raw slot, which suits a presence test where the function's type doesn't matter:
    // Get(kGLEntry_glBlendBarrier) is null when no name for that function was resolved. It is a
    // plain array read with no lookup by name, so it costs little even on a hot path. The argument
    // must be a real entry: kGLEntryCount is a value of the same enum, but it lies one past the
    // end of the array. A non-null result shows that an address was found, so whether a feature
    // may be used still depends on the API level or the extension.
    void* Get(GLEntry entry) const { return entries[entry]; }
    // Gives the slot back as a callable pointer. The type appears only in the return value and
    // can't be deduced, so each use names it, as in
    // table.As<PFNGLACTIVETEXTUREPROC>(kGLEntry_glActiveTexture)(GL_TEXTURE0). The compiler can't
    // check that the type belongs to the entry, because the two are given independently, so both
    // must be changed together. The type must also carry the GL calling convention: on 32-bit
    // Windows GL functions are __stdcall, and a pointer type without it would leave the stack
    // wrong after the call. Test an entry that may be missing before calling the result.
    template <typename Function> Function As(GLEntry entry) const
    {
        // A static_cast can't turn a void pointer into a function pointer, so this needs
        // reinterpret_cast. C++ leaves that conversion to the implementation, and it works on
        // Windows, where data and code pointers have the same size and GetProcAddress-style
        // lookups depend on it. A null slot gives a null function pointer, so a caller can test
        // the typed result directly and needn't call Get first. Function is meant to be a pointer
        // type, such as the PFNGL...PROC typedefs, and not a bare function type, which a cast
        // can't produce.
        return reinterpret_cast<Function>(entries[entry]);
    }
};

// Resolves a name for the loader; ResolveGLProc in the device, a fake in tests.
using GLProcResolver = void* (*)(const char* name, void* user);

// Fills the whole table for the API level: the unconditional groups, the patch, direct
// state access, multisampling, debug and query alternatives, then the extension-gated
// fallbacks, which ask HasGLExtension through the entries already loaded.
void LoadEntryPoints(GLEntryPoints& table, int apiLevel, GLProcResolver resolve = nullptr,
                     void* user = nullptr);

// True when the driver lists the extension. Always false with the table's "no-extensions"
// switch. Level 1 searches the extension string for the name as a whole
// word; other levels compare each indexed extension exactly. No caching: it runs during
// start-up and capability detection only.
bool HasGLExtension(const GLEntryPoints& table, int apiLevel, const char* name);
// Level 1: the extension string; other levels: " " + each indexed extension, so the result
// begins with a blank. Empty when the driver gives nothing.
std::string GetGLExtensionString(const GLEntryPoints& table, int apiLevel);
// glGetString of GL_VENDOR + which (0 vendor, 1 renderer, 2 version, 3 extensions); a null
// string reads as empty.
std::string GetGLString(const GLEntryPoints& table, int which);
// One glGetIntegerv into a zeroed integer (0 when the entry is missing).
int GetGLInteger(const GLEntryPoints& table, unsigned parameter);

// The bit depths of the current framebuffer, zeroed first.
struct DefaultFramebufferBits
{
    // These members have no initializers, so a local variable of this type holds indeterminate
    // values until GetDefaultFramebufferBits has run on it. After that, a zero means that the
    // framebuffer lacks the component or that no value was obtained for it. In GL terms, the
    // sample buffer count says whether there is multisampling and the sample count says how much:
    // a 4x target reports 1 and 4, a plain one 0 and 0. A common 32-bit colour target with packed
    // depth reads 8, 8, 8, 8, 24 and 8 for the first six. The declaration order matters to code
    // that initializes the struct by position.
    int red, green, blue, alpha, depth, stencil, samples, sampleBuffers, coverageSamples, coverageBuffers;
};
// Describes whichever framebuffer is bound at the time of the call, so the caller must bind the
// one it means first, with the context current and the table loaded. The level matters because the
// way to ask differs: glGetIntegerv with GL_RED_BITS and its relatives is valid on ES 2.0 but was
// removed from the desktop core profile, where glGetFramebufferAttachmentParameteriv reports
// component sizes for each attachment. The two flags come from the caller because the table holds
// pointers and switches but no detected capabilities. The result replaces whatever was in bits and
// isn't merged with it, so one variable can be reused for several framebuffers.
void GetDefaultFramebufferBits(const GLEntryPoints& table, int apiLevel, bool packedDepthStencil,
                               bool multisampledRenderTargets, DefaultFramebufferBits& bits);
