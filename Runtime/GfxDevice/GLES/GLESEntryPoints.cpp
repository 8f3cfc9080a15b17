/*
 * Fills the table of GL function pointers for the current context and answers the basic questions
 * the loading itself depends on: strings, integers and extensions. LoadEntryPoints walks one
 * ordered list of steps, each naming an entry, a driver name to try and the conditions for trying
 * it. Early steps store the core names, among them glGetString, glGetStringi and glGetIntegerv;
 * later steps call HasGLExtension, which works through those very entries of the half-filled
 * table. The order of the list is therefore part of the logic. The query functions treat an absent
 * entry as an empty or zero answer.
 */
#include "Runtime/GfxDevice/GLES/GLESEntryPoints.h"

#include "Platform/Win32/Module.h"
#include "Platform/Win32/Wgl.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"

#include <cstring>

namespace
{
// Indexed directly by GLEntry value, so the names must stand in the same order as the enumeration.
// The assertion below catches a differing count, but not two names that changed places.
const char* const kEntryNames[] = {
#define ZELVA_GLES_NAME(name) #name,
    ZELVA_GLES_ALL_ENTRIES(ZELVA_GLES_NAME)
#undef ZELVA_GLES_NAME
};
static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) == kGLEntryCount);

// How a step treats the slot and a name that does not resolve. A typical chain is
// glPatchParameteri: kStore writes the core address or null, then the OES name is tried if the
// slot is null, then the EXT name if it is still null. The first name that resolves wins, so the
// order of the aliases is their priority.
enum LoadMode
{
    kStore,   // stored, null or not
    kIfNull,  // only while the entry is still null
    kReplace, // whenever the name resolves, even over an entry already found
};

// One attempt to resolve one entry under one name. Several steps may share an entry, and they work
// together only through the slot they leave behind. The rows of the table are filled by position,
// so moving or inserting a field here changes the meaning of every row that spells out its values.
struct LoadStep
{
    GLEntry entry;
    const char* name;
    LoadMode mode;
    const char* extension = nullptr; // when set, the step runs only when the driver lists it ...
    const char* unless = nullptr;    // ... and, when set, does not list this one
    // Both bounds are inclusive. A row with 1 and 4 runs at levels 1 to 4 and is skipped at 5, and
    // a row with 6 and 13 starts at 6. The defaults 0 and 99 are meant to let a step run at
    // whichever level is requested.
    int minLevel = 0;
    int maxLevel = 99;
};

// The two common steps: the entry under its own name, stored whether found or not; and the
// same entry under a suffixed name ("EXT", "OES", ...), tried while the entry is still null.
// clang-format off
#define STORE_STEP(entry) LoadStep{kGLEntry_##entry, #entry, kStore}
// The entry's name and the suffix are adjacent string literals, which the compiler joins:
// glTextureBuffer with "EXT" looks up "glTextureBufferEXT". This works only where the suffix
// simply follows the name. glTextureParameteriiv, whose EXT row looks up
// "glTextureParameteriiEXT", has to be written out in full.
#define ALIAS_STEP(entry, suffix) LoadStep{kGLEntry_##entry, #entry suffix, kIfNull}
// clang-format on

// The resolution order of the whole table.
const LoadStep kLoadSteps[] = {
    STORE_STEP(glActiveTexture),
    STORE_STEP(glAttachShader),
    STORE_STEP(glBindAttribLocation),
    STORE_STEP(glBindBuffer),
    STORE_STEP(glBindFramebuffer),
    STORE_STEP(glBindRenderbuffer),
    STORE_STEP(glBindTexture),
    STORE_STEP(glBlendEquation),
    STORE_STEP(glBlendEquationSeparate),
    STORE_STEP(glBlendFuncSeparate),
    STORE_STEP(glBufferData),
    STORE_STEP(glBufferSubData),
    STORE_STEP(glCheckFramebufferStatus),
    STORE_STEP(glClear),
    STORE_STEP(glClearColor),
    STORE_STEP(glClearDepthf),
    STORE_STEP(glClearStencil),
    STORE_STEP(glColorMask),
    STORE_STEP(glCompileShader),
    STORE_STEP(glCompressedTexImage2D),
    STORE_STEP(glCompressedTexSubImage2D),
    STORE_STEP(glCopyTexImage2D),
    STORE_STEP(glCopyTexSubImage2D),
    STORE_STEP(glCreateProgram),
    STORE_STEP(glCreateShader),
    STORE_STEP(glCullFace),
    STORE_STEP(glDeleteBuffers),
    STORE_STEP(glDeleteFramebuffers),
    STORE_STEP(glDeleteProgram),
    STORE_STEP(glDeleteRenderbuffers),
    STORE_STEP(glDeleteShader),
    STORE_STEP(glDeleteTextures),
    STORE_STEP(glDepthFunc),
    STORE_STEP(glDepthMask),
    STORE_STEP(glDisable),
    STORE_STEP(glDisableVertexAttribArray),
    STORE_STEP(glDrawArrays),
    STORE_STEP(glDrawElements),
    STORE_STEP(glIsEnabled),
    STORE_STEP(glEnable),
    STORE_STEP(glEnableVertexAttribArray),
    STORE_STEP(glFinish),
    STORE_STEP(glFlush),
    STORE_STEP(glFramebufferRenderbuffer),
    STORE_STEP(glFramebufferTexture2D),
    STORE_STEP(glFrontFace),
    STORE_STEP(glGenBuffers),
    STORE_STEP(glGenerateMipmap),
    STORE_STEP(glGenFramebuffers),
    STORE_STEP(glGenRenderbuffers),
    STORE_STEP(glGenTextures),
    STORE_STEP(glGetActiveAttrib),
    STORE_STEP(glGetActiveUniform),
    STORE_STEP(glGetAttribLocation),
    STORE_STEP(glGetError),
    STORE_STEP(glGetFramebufferAttachmentParameteriv),
    STORE_STEP(glGetIntegerv),
    STORE_STEP(glGetProgramiv),
    STORE_STEP(glGetProgramInfoLog),
    STORE_STEP(glValidateProgram),
    STORE_STEP(glGetShaderiv),
    STORE_STEP(glGetShaderSource),
    STORE_STEP(glGetShaderInfoLog),
    STORE_STEP(glGetString),
    STORE_STEP(glGetTexParameteriv),
    STORE_STEP(glGetUniformiv),
    STORE_STEP(glGetUniformLocation),
    STORE_STEP(glGetVertexAttribfv),
    STORE_STEP(glGetVertexAttribiv),
    STORE_STEP(glGetVertexAttribPointerv),
    STORE_STEP(glLinkProgram),
    STORE_STEP(glPixelStorei),
    STORE_STEP(glPolygonOffset),
    STORE_STEP(glReadPixels),
    STORE_STEP(glRenderbufferStorage),
    STORE_STEP(glScissor),
    STORE_STEP(glShaderSource),
    STORE_STEP(glStencilFunc),
    STORE_STEP(glStencilFuncSeparate),
    STORE_STEP(glStencilMask),
    STORE_STEP(glStencilOp),
    STORE_STEP(glStencilOpSeparate),
    STORE_STEP(glTexImage2D),
    STORE_STEP(glTexParameterf),
    STORE_STEP(glTexParameteri),
    STORE_STEP(glTexParameteriv),
    STORE_STEP(glTexSubImage2D),
    STORE_STEP(glUniform1fv),
    STORE_STEP(glUniform1i),
    STORE_STEP(glUniform1iv),
    STORE_STEP(glUniform2fv),
    STORE_STEP(glUniform2iv),
    STORE_STEP(glUniform3fv),
    STORE_STEP(glUniform3iv),
    STORE_STEP(glUniform4fv),
    STORE_STEP(glUniform4iv),
    STORE_STEP(glUniformMatrix3fv),
    STORE_STEP(glUniformMatrix4fv),
    STORE_STEP(glUseProgram),
    STORE_STEP(glVertexAttrib4f),
    STORE_STEP(glVertexAttribPointer),
    STORE_STEP(glViewport),
    STORE_STEP(glGenQueries),
    STORE_STEP(glDeleteQueries),
    STORE_STEP(glBeginQuery),
    STORE_STEP(glEndQuery),
    STORE_STEP(glGetQueryObjectuiv),
    STORE_STEP(glBindVertexArray),
    STORE_STEP(glDeleteVertexArrays),
    STORE_STEP(glGenVertexArrays),
    STORE_STEP(glBeginTransformFeedback),
    STORE_STEP(glEndTransformFeedback),
    STORE_STEP(glTransformFeedbackVaryings),
    STORE_STEP(glBindTransformFeedback),
    STORE_STEP(glDeleteTransformFeedbacks),
    STORE_STEP(glGenTransformFeedbacks),
    STORE_STEP(glTexImage3D),
    STORE_STEP(glTexSubImage3D),
    STORE_STEP(glTexStorage2D),
    STORE_STEP(glTexStorage3D),
    STORE_STEP(glBlitFramebuffer),
    STORE_STEP(glRenderbufferStorageMultisample),
    STORE_STEP(glGetStringi),
    STORE_STEP(glGetIntegeri_v),
    STORE_STEP(glMapBufferRange),
    STORE_STEP(glUnmapBuffer),
    STORE_STEP(glFlushMappedBufferRange),
    STORE_STEP(glInvalidateFramebuffer),
    STORE_STEP(glDrawArraysInstanced),
    STORE_STEP(glDrawElementsInstanced),
    STORE_STEP(glCopyBufferSubData),
    STORE_STEP(glDrawBuffers),
    STORE_STEP(glReadBuffer),
    STORE_STEP(glBindBufferBase),
    STORE_STEP(glGetActiveUniformsiv),
    STORE_STEP(glGetUniformBlockIndex),
    STORE_STEP(glGetActiveUniformBlockiv),
    STORE_STEP(glGetActiveUniformBlockName),
    STORE_STEP(glUniformBlockBinding),
    STORE_STEP(glVertexAttribIPointer),
    STORE_STEP(glGetProgramBinary),
    STORE_STEP(glProgramBinary),
    STORE_STEP(glProgramParameteri),
    STORE_STEP(glGenSamplers),
    STORE_STEP(glDeleteSamplers),
    STORE_STEP(glBindSampler),
    STORE_STEP(glSamplerParameteri),
    STORE_STEP(glGetInternalformativ),
    STORE_STEP(glProgramUniform1fv),
    STORE_STEP(glProgramUniform1iv),
    STORE_STEP(glProgramUniform2fv),
    STORE_STEP(glProgramUniform2iv),
    STORE_STEP(glProgramUniform3fv),
    STORE_STEP(glProgramUniform3iv),
    STORE_STEP(glProgramUniform4fv),
    STORE_STEP(glProgramUniform4iv),
    STORE_STEP(glProgramUniformMatrix2fv),
    STORE_STEP(glProgramUniformMatrix3fv),
    STORE_STEP(glProgramUniformMatrix4fv),
    STORE_STEP(glProgramUniformMatrix2x3fv),
    STORE_STEP(glProgramUniformMatrix3x2fv),
    STORE_STEP(glProgramUniformMatrix2x4fv),
    STORE_STEP(glProgramUniformMatrix4x2fv),
    STORE_STEP(glProgramUniformMatrix3x4fv),
    STORE_STEP(glProgramUniformMatrix4x3fv),
    STORE_STEP(glProgramUniform1uiv),
    STORE_STEP(glProgramUniform2uiv),
    STORE_STEP(glProgramUniform3uiv),
    STORE_STEP(glProgramUniform4uiv),
    STORE_STEP(glBindImageTexture),
    STORE_STEP(glDispatchCompute),
    STORE_STEP(glGetProgramInterfaceiv),
    STORE_STEP(glGetProgramResourceName),
    STORE_STEP(glGetProgramResourceiv),
    STORE_STEP(glDrawArraysIndirect),
    STORE_STEP(glMemoryBarrier),
    STORE_STEP(glTexStorage2DMultisample),
    // Tessellation patch entries.
    STORE_STEP(glPatchParameteri),
    ALIAS_STEP(glPatchParameteri, "OES"),
    ALIAS_STEP(glPatchParameteri, "EXT"),
    STORE_STEP(glPatchParameterfv),
    ALIAS_STEP(glPatchParameterfv, "OES"),
    ALIAS_STEP(glPatchParameterfv, "EXT"),
    // Direct state access.
    STORE_STEP(glCreateTextures),
    STORE_STEP(glBindTextureUnit),
    STORE_STEP(glTextureStorage1D),
    STORE_STEP(glTextureStorage2D),
    STORE_STEP(glTextureStorage2DMultisample),
    STORE_STEP(glTextureStorage3D),
    STORE_STEP(glTextureStorage3DMultisample),
    STORE_STEP(glTextureSubImage1D),
    STORE_STEP(glTextureSubImage2D),
    STORE_STEP(glTextureSubImage3D),
    STORE_STEP(glTextureBuffer),
    STORE_STEP(glTextureBufferRange),
    STORE_STEP(glTextureParameteri),
    STORE_STEP(glTextureParameteriv),
    STORE_STEP(glTextureParameteriiv),
    STORE_STEP(glTextureParameteriuiv),
    STORE_STEP(glTextureParameterf),
    STORE_STEP(glTextureParameterfv),
    STORE_STEP(glCompressedTextureSubImage1D),
    STORE_STEP(glCompressedTextureSubImage2D),
    STORE_STEP(glCompressedTextureSubImage3D),
    STORE_STEP(glCopyTextureSubImage1D),
    STORE_STEP(glCopyTextureSubImage2D),
    STORE_STEP(glCopyTextureSubImage3D),
    STORE_STEP(glGenerateTextureMipmap),
    STORE_STEP(glGetCompressedTextureImage),
    STORE_STEP(glGetTextureImage),
    STORE_STEP(glGetTextureLevelParameterfv),
    STORE_STEP(glGetTextureLevelParameteriv),
    STORE_STEP(glGetTextureLevelParameteriiv),
    STORE_STEP(glGetTextureLevelParameteriuiv),
    STORE_STEP(glGetTextureParameterfv),
    STORE_STEP(glGetTextureParameteriv),
    STORE_STEP(glBlitNamedFramebuffer),
    STORE_STEP(glClearNamedFramebufferi),
    STORE_STEP(glClearNamedFramebufferfv),
    STORE_STEP(glClearNamedFramebufferiv),
    STORE_STEP(glClearNamedFramebufferuiv),
    STORE_STEP(glCheckNamedFramebufferStatus),
    STORE_STEP(glGetNamedFramebufferParameteriv),
    STORE_STEP(glGetNamedFramebufferAttachmentParameteriv),
    STORE_STEP(glInvalidateNamedFramebufferData),
    STORE_STEP(glInvalidateNamedFramebufferSubData),
    STORE_STEP(glNamedFramebufferDrawBuffer),
    STORE_STEP(glNamedFramebufferDrawBuffers),
    STORE_STEP(glNamedFramebufferParameteri),
    STORE_STEP(glNamedFramebufferReadBuffer),
    STORE_STEP(glNamedFramebufferRenderbuffer),
    STORE_STEP(glNamedFramebufferTexture),
    STORE_STEP(glNamedFramebufferTextureLayer),
    STORE_STEP(glCreateBuffers),
    STORE_STEP(glClearNamedBufferData),
    STORE_STEP(glClearNamedBufferSubData),
    STORE_STEP(glNamedBufferStorage),
    STORE_STEP(glNamedBufferData),
    STORE_STEP(glNamedBufferSubData),
    STORE_STEP(glCopyNamedBufferSubData),
    STORE_STEP(glFlushMappedNamedBufferRange),
    STORE_STEP(glMapNamedBuffer),
    STORE_STEP(glMapNamedBufferRange),
    STORE_STEP(glUnmapNamedBuffer),
    STORE_STEP(glGetNamedBufferSubData),
    STORE_STEP(glGetNamedBufferParameteri64v),
    STORE_STEP(glGetNamedBufferParameteriv),
    STORE_STEP(glGetNamedBufferPointerv),
    STORE_STEP(glCreateRenderbuffers),
    STORE_STEP(glNamedRenderbufferStorage),
    STORE_STEP(glNamedRenderbufferStorageMultisample),
    STORE_STEP(glGetNamedRenderbufferParameteriv),
    STORE_STEP(glCreateProgramPipelines),
    STORE_STEP(glCreateQueries),
    STORE_STEP(glCreateSamplers),
    STORE_STEP(glCreateTransformFeedbacks),
    STORE_STEP(glTransformFeedbackBufferBase),
    STORE_STEP(glTransformFeedbackBufferRange),
    STORE_STEP(glGetTransformFeedbacki64_v),
    STORE_STEP(glGetTransformFeedbacki_v),
    STORE_STEP(glGetTransformFeedbackiv),
    STORE_STEP(glCreateVertexArrays),
    STORE_STEP(glDisableVertexArrayAttrib),
    STORE_STEP(glEnableVertexArrayAttrib),
    STORE_STEP(glGetVertexArrayIndexed64iv),
    STORE_STEP(glGetVertexArrayIndexediv),
    STORE_STEP(glGetVertexArrayiv),
    STORE_STEP(glVertexArrayAttribBinding),
    STORE_STEP(glVertexArrayAttribFormat),
    STORE_STEP(glVertexArrayAttribIFormat),
    STORE_STEP(glVertexArrayAttribLFormat),
    STORE_STEP(glVertexArrayBindingDivisor),
    STORE_STEP(glVertexArrayElementBuffer),
    STORE_STEP(glVertexArrayVertexBuffer),
    STORE_STEP(glVertexArrayVertexBuffers),
    // Direct state access through the EXT names.
    ALIAS_STEP(glTextureStorage1D, "EXT"),
    ALIAS_STEP(glTextureStorage2D, "EXT"),
    ALIAS_STEP(glTextureStorage2DMultisample, "EXT"),
    ALIAS_STEP(glTextureStorage3D, "EXT"),
    ALIAS_STEP(glTextureStorage3DMultisample, "EXT"),
    ALIAS_STEP(glTextureSubImage1D, "EXT"),
    ALIAS_STEP(glTextureSubImage2D, "EXT"),
    ALIAS_STEP(glTextureSubImage3D, "EXT"),
    ALIAS_STEP(glTextureBuffer, "EXT"),
    ALIAS_STEP(glTextureBufferRange, "EXT"),
    ALIAS_STEP(glTextureParameteri, "EXT"),
    {kGLEntry_glTextureParameteriiv, "glTextureParameteriiEXT", kIfNull},
    {kGLEntry_glTextureParameteriuiv, "glTextureParameteriuiEXT", kIfNull},
    ALIAS_STEP(glTextureParameterf, "EXT"),
    ALIAS_STEP(glTextureParameterfv, "EXT"),
    ALIAS_STEP(glTextureParameteriv, "EXT"),
    ALIAS_STEP(glCompressedTextureSubImage1D, "EXT"),
    ALIAS_STEP(glCompressedTextureSubImage2D, "EXT"),
    ALIAS_STEP(glCompressedTextureSubImage3D, "EXT"),
    ALIAS_STEP(glCopyTextureSubImage1D, "EXT"),
    ALIAS_STEP(glCopyTextureSubImage2D, "EXT"),
    ALIAS_STEP(glCopyTextureSubImage3D, "EXT"),
    ALIAS_STEP(glGenerateTextureMipmap, "EXT"),
    ALIAS_STEP(glGetCompressedTextureImage, "EXT"),
    ALIAS_STEP(glGetTextureImage, "EXT"),
    ALIAS_STEP(glGetTextureLevelParameterfv, "EXT"),
    ALIAS_STEP(glGetTextureLevelParameteriv, "EXT"),
    ALIAS_STEP(glGetTextureLevelParameteriiv, "EXT"),
    ALIAS_STEP(glGetTextureLevelParameteriuiv, "EXT"),
    ALIAS_STEP(glGetTextureParameterfv, "EXT"),
    ALIAS_STEP(glGetTextureParameteriv, "EXT"),
    ALIAS_STEP(glNamedBufferData, "EXT"),
    ALIAS_STEP(glNamedBufferSubData, "EXT"),
    ALIAS_STEP(glFlushMappedNamedBufferRange, "EXT"),
    ALIAS_STEP(glMapNamedBufferRange, "EXT"),
    ALIAS_STEP(glUnmapNamedBuffer, "EXT"),
    ALIAS_STEP(glCheckNamedFramebufferStatus, "EXT"),
    ALIAS_STEP(glGetNamedFramebufferParameteriv, "EXT"),
    ALIAS_STEP(glGetNamedFramebufferAttachmentParameteriv, "EXT"),
    ALIAS_STEP(glNamedRenderbufferStorage, "EXT"),
    ALIAS_STEP(glNamedRenderbufferStorageMultisample, "EXT"),
    STORE_STEP(glQueryCounter),
    STORE_STEP(glGetQueryObjectui64v),
    STORE_STEP(glDrawBuffer),
    STORE_STEP(glPolygonMode),
    STORE_STEP(glClearDepth),
    STORE_STEP(glDrawElementsBaseVertex),
    STORE_STEP(glDrawElementsInstancedBaseVertex),
    // Multisampling: the EXT function replaces the core one whenever it resolves.
    {kGLEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT", kReplace},
    ALIAS_STEP(glFramebufferTexture2DMultisample, "EXT"),
    ALIAS_STEP(glRenderbufferStorageMultisample, "IMG"),
    ALIAS_STEP(glFramebufferTexture2DMultisample, "IMG"),
    ALIAS_STEP(glRenderbufferStorageMultisample, "APPLE"),
    {kGLEntry_glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE", kIfNull},
    ALIAS_STEP(glRenderbufferStorageMultisample, "NV"),
    {kGLEntry_glAlphaFuncQCOM, "glAlphaFuncQCOM", kIfNull},
    // Debug output: KHR names on ES, unsuffixed on the core profile, ARB on both.
    {kGLEntry_glDebugMessageControl, "glDebugMessageControlKHR", kIfNull, nullptr, nullptr, 1, 4},
    {kGLEntry_glDebugMessageCallback, "glDebugMessageCallbackKHR", kIfNull, nullptr, nullptr, 1, 4},
    {kGLEntry_glDebugMessageInsert, "glDebugMessageInsertKHR", kIfNull, nullptr, nullptr, 1, 4},
    {kGLEntry_glObjectLabel, "glObjectLabelKHR", kIfNull, nullptr, nullptr, 1, 4},
    {kGLEntry_glGetObjectLabel, "glGetObjectLabelKHR", kIfNull, nullptr, nullptr, 1, 4},
    {kGLEntry_glPushDebugGroup, "glPushDebugGroupKHR", kIfNull, nullptr, nullptr, 1, 4},
    {kGLEntry_glPopDebugGroup, "glPopDebugGroupKHR", kIfNull, nullptr, nullptr, 1, 4},
    {kGLEntry_glDebugMessageControl, "glDebugMessageControl", kIfNull, nullptr, nullptr, 6, 13},
    {kGLEntry_glDebugMessageCallback, "glDebugMessageCallback", kIfNull, nullptr, nullptr, 6, 13},
    {kGLEntry_glDebugMessageInsert, "glDebugMessageInsert", kIfNull, nullptr, nullptr, 6, 13},
    {kGLEntry_glObjectLabel, "glObjectLabel", kIfNull, nullptr, nullptr, 6, 13},
    {kGLEntry_glGetObjectLabel, "glGetObjectLabel", kIfNull, nullptr, nullptr, 6, 13},
    {kGLEntry_glPushDebugGroup, "glPushDebugGroup", kIfNull, nullptr, nullptr, 6, 13},
    {kGLEntry_glPopDebugGroup, "glPopDebugGroup", kIfNull, nullptr, nullptr, 6, 13},
    ALIAS_STEP(glDebugMessageControl, "ARB"),
    ALIAS_STEP(glDebugMessageCallback, "ARB"),
    ALIAS_STEP(glDebugMessageInsert, "ARB"),
    {kGLEntry_glPushGroupMarkerEXT, "glPushGroupMarkerEXT", kIfNull},
    {kGLEntry_glPopGroupMarkerEXT, "glPopGroupMarkerEXT", kIfNull},
    {kGLEntry_glLabelObjectEXT, "glLabelObjectEXT", kIfNull},
    {kGLEntry_glGetObjectLabelEXT, "glGetObjectLabelEXT", kIfNull},
    // Timer and occlusion queries through the EXT and NV names.
    ALIAS_STEP(glGenQueries, "EXT"),
    ALIAS_STEP(glDeleteQueries, "EXT"),
    ALIAS_STEP(glBeginQuery, "EXT"),
    ALIAS_STEP(glEndQuery, "EXT"),
    ALIAS_STEP(glQueryCounter, "EXT"),
    ALIAS_STEP(glGetQueryObjectui64v, "EXT"),
    ALIAS_STEP(glGetQueryObjectuiv, "EXT"),
    ALIAS_STEP(glQueryCounter, "NV"),
    ALIAS_STEP(glGetQueryObjectui64v, "NV"),
    // Fallbacks of extensions the driver lists.
    {kGLEntry_glTexImage3D, "glTexImage3DOES", kIfNull, "GL_OES_texture_3D", nullptr, 0, 99},
    {kGLEntry_glTexSubImage3D, "glTexSubImage3DOES", kIfNull, "GL_OES_texture_3D", nullptr, 0, 99},
    {kGLEntry_glBindVertexArray, "glBindVertexArrayOES", kIfNull, "GL_OES_vertex_array_object", nullptr, 0,
     99},
    {kGLEntry_glDeleteVertexArrays, "glDeleteVertexArraysOES", kIfNull, "GL_OES_vertex_array_object", nullptr,
     0, 99},
    {kGLEntry_glGenVertexArrays, "glGenVertexArraysOES", kIfNull, "GL_OES_vertex_array_object", nullptr, 0,
     99},
    {kGLEntry_glGenQueries, "glGenQueriesEXT", kIfNull, "GL_EXT_disjoint_timer_query", nullptr, 0, 99},
    {kGLEntry_glDrawBuffers, "glDrawBuffersEXT", kIfNull, "GL_EXT_draw_buffers", nullptr, 0, 99},
    {kGLEntry_glDrawBuffers, "glDrawBuffersNV", kIfNull, "GL_NV_draw_buffers", "GL_EXT_draw_buffers", 0, 99},
    {kGLEntry_glReadBuffer, "glReadBufferNV", kIfNull, "GL_NV_read_buffer", nullptr, 0, 99},
    {kGLEntry_glBlitFramebuffer, "glBlitFramebufferNV", kIfNull, "GL_NV_framebuffer_blit", nullptr, 0, 99},
    {kGLEntry_glInvalidateFramebuffer, "glDiscardFramebufferEXT", kIfNull, "GL_EXT_discard_framebuffer",
     nullptr, 0, 99},
    {kGLEntry_glMapBufferRange, "glMapBufferRangeEXT", kIfNull, "GL_EXT_map_buffer_range", nullptr, 0, 99},
    {kGLEntry_glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", kIfNull, "GL_EXT_map_buffer_range",
     nullptr, 0, 99},
    {kGLEntry_glUnmapBuffer, "glUnmapBufferOES", kIfNull, "GL_EXT_map_buffer_range", nullptr, 0, 99},
    {kGLEntry_glUnmapBuffer, "glUnmapBufferEXT", kIfNull, "GL_EXT_map_buffer_range", nullptr, 0, 99},
    {kGLEntry_glMapBuffer, "glMapBufferOES", kIfNull, "GL_OES_map_buffer", nullptr, 0, 99},
    {kGLEntry_glUnmapBuffer, "glUnmapBufferOES", kIfNull, "GL_OES_map_buffer", nullptr, 0, 99},
    {kGLEntry_glGetProgramBinary, "glGetProgramBinaryOES", kIfNull, "GL_OES_get_program_binary", nullptr, 0,
     99},
    {kGLEntry_glProgramBinary, "glProgramBinaryOES", kIfNull, "GL_OES_get_program_binary", nullptr, 0, 99},
    {kGLEntry_glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES", kIfNull,
     "GL_OES_draw_elements_base_vertex", nullptr, 0, 99},
    {kGLEntry_glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES", kIfNull,
     "GL_OES_draw_elements_base_vertex", nullptr, 0, 99},
    {kGLEntry_glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT", kIfNull,
     "GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex", 0, 99},
    {kGLEntry_glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT", kIfNull,
     "GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex", 0, 99},
    {kGLEntry_glTexStorage2D, "glTexStorage2DEXT", kIfNull, "GL_EXT_texture_storage", nullptr, 0, 99},
    {kGLEntry_glTexStorage3D, "glTexStorage3DEXT", kIfNull, "GL_EXT_texture_storage", nullptr, 0, 99},
    {kGLEntry_glBlendBarrier, "glBlendBarrierKHR", kIfNull, "GL_KHR_blend_equation_advanced", nullptr, 0, 99},
    {kGLEntry_glBlendBarrier, "glBlendBarrierNV", kIfNull, "GL_NV_blend_equation_advanced",
     "GL_KHR_blend_equation_advanced", 0, 99},
};
#undef STORE_STEP
#undef ALIAS_STEP

// Adapts ResolveGLProc to the resolver signature; the user pointer is not needed because the
// window layer works on the thread's current context.
void* ResolveWithWindowLayer(const char* name, void*)
{
    return ResolveGLProc(name);
}

using GetStringProc = const GLubyte*(APIENTRYP)(GLenum);
using GetStringiProc = const GLubyte*(APIENTRYP)(GLenum, GLuint);
using GetIntegervProc = void(APIENTRYP)(GLenum, GLint*);
} // namespace

// The range check comes before the array access, so kGLEntryCount itself or a negative value gives
// an empty string and not null. Callers can print the result without a check.
const char* GetGLEntryName(GLEntry entry)
{
    return entry >= 0 && entry < kGLEntryCount ? kEntryNames[entry] : "";
}

// Asks the driver first and the system library second. On Windows wglGetProcAddress finds
// extension and newer functions but returns null for the GL 1.1 functions, such as glClear or
// glGetString, which OpenGL32.dll exports itself. It also needs a current context, and the
// addresses it gives belong to that context's driver, so loading must come after the context is
// made current.
void* ResolveGLProc(const char* name)
{
    if (void* address = reinterpret_cast<void*>(win32::wglGetProcAddress(name)))
        return address;
    // GetModuleHandleA only finds a library that is already loaded in the process and takes no
    // reference on it, so there is nothing to free here. If the library is not loaded, the name
    // counts as unresolved.
    win32::HMODULE module = win32::GetModuleHandleA("OpenGL32.dll");
    return module != nullptr ? win32::GetProcAddress(module, name) : nullptr;
}

// Runs the steps strictly in order, each one seeing what earlier steps left in the table. A store
// step overwrites its slot even with null, so loading again refreshes those entries. An entry that
// has only kIfNull steps, such as glFramebufferTexture2DMultisample, keeps whatever address the
// table already held. The table's noExtensions switch must be set before the call, because
// HasGLExtension reads it while loading.
void LoadEntryPoints(GLEntryPoints& table, int apiLevel, GLProcResolver resolve, void* user)
{
    // A caller may supply its own lookup, which then receives `user` unchanged with every name;
    // null selects the window layer.
    if (resolve == nullptr)
        resolve = &ResolveWithWindowLayer;
    for (const LoadStep& step : kLoadSteps)
    {
        // Checked before anything else, so a step outside its level range neither touches the slot
        // nor asks the driver.
        if (apiLevel < step.minLevel || apiLevel > step.maxLevel)
            continue;
        // A reference into the table, not a copy: the assignment at the end of the loop body
        // writes the entry itself, and the next HasGLExtension call can already use it.
        void*& slot = table.entries[step.entry];
        // This cheap test stands before the extension tests on purpose: those go to the driver
        // and, away from ES 2.0, may walk its whole extension list. On a driver with all core
        // names most fallback rows end here.
        if (step.mode == kIfNull && slot != nullptr)
            continue;
        // An extension's function is taken only when the driver lists the extension, since a name
        // that resolves does not by itself prove support. The test needs the string and integer
        // entries to be loaded, which is why rows with an extension must stay behind the store
        // steps for glGetString, glGetStringi and glGetIntegerv.
        if (step.extension != nullptr && !HasGLExtension(table, apiLevel, step.extension))
            continue;
        // Keeps a second-choice name out when the preferred extension is present. With both
        // GL_EXT_draw_buffers and GL_NV_draw_buffers listed, glDrawBuffersNV is not tried, even if
        // glDrawBuffersEXT failed to resolve and the slot is still null.
        if (step.unless != nullptr && HasGLExtension(table, apiLevel, step.unless))
            continue;
        void* address = resolve(step.name, user);
        // Only kStore may write null. For glRenderbufferStorageMultisample the kReplace row puts
        // the EXT address over the core one when it resolves; when it does not, the core address
        // stays. The IMG, APPLE and NV rows after it then act only if the slot is still null.
        if (step.mode == kStore || address != nullptr)
            slot = address;
    }
}

// Tells whether the driver lists the extension, through whichever query the API level offers.
// Every doubt counts as no: a missing entry, a null string or an empty name gives false. The
// answer is not cached, so each call asks the driver again, and a context must be current.
bool HasGLExtension(const GLEntryPoints& table, int apiLevel, const char* name)
{
    // With noExtensions set, every extension looks absent, so during loading the rows that require
    // one are skipped while the plain aliases are still tried. The empty name is refused here
    // because strstr would find it at every position.
    if (table.switches.noExtensions || name == nullptr || name[0] == '\0')
        return false;
    // ES 2.0 has no indexed string query, only one space-separated list. The later levels go
    // through glGetStringi, since a core profile no longer accepts GL_EXTENSIONS in glGetString.
    if (apiLevel == kGLApiLevelES20)
    {
        auto getString = table.As<GetStringProc>(kGLEntry_glGetString);
        if (getString == nullptr)
            return false;
        const char* text = reinterpret_cast<const char*>(getString(GL_EXTENSIONS));
        if (text == nullptr)
            return false;
        // Whole words only, wherever they are: a name that is the prefix of a longer one
        // (or its tail) does not count, and a later whole occurrence still does.
        const size_t length = std::strlen(name);
        // Example: looking for "GL_EXT_draw_buffers" in "GL_EXT_draw_buffers_indexed
        // GL_EXT_draw_buffers" first hits the longer name, where an underscore follows, and is
        // rejected. The search resumes one character later and accepts the second hit, which the
        // end of the text closes.
        for (const char* found = std::strstr(text, name); found != nullptr;
             found = std::strstr(found + 1, name))
        {
            // The comparison with the start of the text must come first: for a hit at the very
            // beginning there is no character before it to read.
            const bool startsWord = found == text || found[-1] == ' ';
            // Reading at this index stays inside the text: the whole name matched, so the position
            // holds either a further character or the terminating zero.
            const char next = found[length];
            if (startsWord && (next == ' ' || next == '\0'))
                return true;
        }
        return false;
    }
    auto getStringi = table.As<GetStringiProc>(kGLEntry_glGetStringi);
    if (getStringi == nullptr)
        return false;
    // The count is 0 when glGetIntegerv is missing or the query fails, and the loop then does not
    // run, so the extension is reported absent.
    const int count = GetGLInteger(table, GL_NUM_EXTENSIONS);
    for (int i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, GLuint(i)));
        // Each indexed string is exactly one name, so a full comparison is enough and the
        // word-boundary checks of the ES 2.0 branch are not needed.
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Gives the list as one text at any level. Unlike HasGLExtension it does not look at the
// noExtensions switch, so the text can name extensions that HasGLExtension denies. It is empty
// when the needed entry is missing.
std::string GetGLExtensionString(const GLEntryPoints& table, int apiLevel)
{
    // Index 3 counted from GL_VENDOR is GL_EXTENSIONS; the driver's own list is returned as it is.
    if (apiLevel == kGLApiLevelES20)
        return GetGLString(table, 3);
    std::string result;
    auto getStringi = table.As<GetStringiProc>(kGLEntry_glGetStringi);
    if (getStringi == nullptr)
        return result;
    const int count = GetGLInteger(table, GL_NUM_EXTENSIONS);
    for (int i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, GLuint(i)));
        // The separator goes before each name, so two extensions A and B give " A B" with a
        // leading space and none at the end. A null name still adds its space.
        result += ' ';
        if (extension != nullptr)
            result += extension;
    }
    return result;
}

// `which` is an offset from GL_VENDOR, whose neighbours have consecutive values: 0 vendor, 1
// renderer, 2 version, 3 extensions. The text is copied into a std::string, so the result does not
// depend on the driver's memory. A missing entry and a null answer both give an empty string.
std::string GetGLString(const GLEntryPoints& table, int which)
{
    auto getString = table.As<GetStringProc>(kGLEntry_glGetString);
    if (getString == nullptr)
        return std::string();
    const char* text = reinterpret_cast<const char*>(getString(GLenum(GL_VENDOR + which)));
    return text != nullptr ? std::string(text) : std::string();
}

// The value starts at 0 because GL leaves the output untouched when it rejects a parameter. A
// missing entry, a rejected query and a true zero therefore look the same to the caller. Only
// parameters with a single integer may be asked for, since there is room for just one.
int GetGLInteger(const GLEntryPoints& table, unsigned parameter)
{
    GLint value = 0;
    if (auto getIntegerv = table.As<GetIntegervProc>(kGLEntry_glGetIntegerv))
        getIntegerv(GLenum(parameter), &value);
    return value;
}

// Reads the sizes from the framebuffer bound at the time of the call, as GL defines these queries,
// so the default framebuffer must be bound for the result to describe it. The two flags come from
// the caller and decide which further queries are made at all.
void GetDefaultFramebufferBits(const GLEntryPoints& table, int apiLevel, bool packedDepthStencil,
                               bool multisampledRenderTargets, DefaultFramebufferBits& bits)
{
    // Clearing the whole record first means that fields whose query is skipped below hold their
    // defaults and not values from an earlier call.
    bits = DefaultFramebufferBits{};
    bits.red = GetGLInteger(table, GL_RED_BITS);
    bits.green = GetGLInteger(table, GL_GREEN_BITS);
    bits.blue = GetGLInteger(table, GL_BLUE_BITS);
    bits.alpha = GetGLInteger(table, GL_ALPHA_BITS);
    bits.depth = GetGLInteger(table, GL_DEPTH_BITS);
    if (packedDepthStencil)
        bits.stencil = GetGLInteger(table, GL_STENCIL_BITS);
    if (multisampledRenderTargets)
    {
        bits.samples = GetGLInteger(table, GL_SAMPLES);
        bits.sampleBuffers = GetGLInteger(table, GL_SAMPLE_BUFFERS);
    }
    // The coverage parameters are defined by this extension alone; asking another driver for them
    // would raise a GL error that a later error check could pick up. The extension test goes
    // through the table, so LoadEntryPoints must have run with the same API level.
    if (HasGLExtension(table, apiLevel, "GL_NV_coverage_sample"))
    {
        bits.coverageSamples = GetGLInteger(table, GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetGLInteger(table, GL_COVERAGE_BUFFERS_NV);
    }
}
