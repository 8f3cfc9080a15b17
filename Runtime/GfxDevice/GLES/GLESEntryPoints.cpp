#include "Runtime/GfxDevice/GLES/GLESEntryPoints.h"

#include "Platform/Win32/Module.h"
#include "Platform/Win32/Wgl.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <cstring>

namespace
{
const char* const kEntryNames[] = {
#define ZELVA_GLES_NAME(name) #name,
    ZELVA_GLES_ALL_ENTRIES(ZELVA_GLES_NAME)
#undef ZELVA_GLES_NAME
};
static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) == kGLEntryCount);

enum LoadMode
{
    kStore,   // stored, null or not
    kIfNull,  // only while the entry is still null
    kReplace, // whenever the name resolves, even over an entry already found
};

struct LoadStep
{
    GLEntry entry;
    const char* name;
    LoadMode mode;
    const char* extension; // when set, the step runs only when the driver lists it ...
    const char* unless;    // ... and, when set, does not list this one
    int minLevel;
    int maxLevel;
};

// The resolution order of the whole table.
const LoadStep kLoadSteps[] = {
    {kGLEntry_glActiveTexture, "glActiveTexture", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glAttachShader, "glAttachShader", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindAttribLocation, "glBindAttribLocation", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindBuffer, "glBindBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindFramebuffer, "glBindFramebuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindRenderbuffer, "glBindRenderbuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindTexture, "glBindTexture", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBlendEquation, "glBlendEquation", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBlendEquationSeparate, "glBlendEquationSeparate", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBlendFuncSeparate, "glBlendFuncSeparate", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBufferData, "glBufferData", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBufferSubData, "glBufferSubData", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCheckFramebufferStatus, "glCheckFramebufferStatus", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClear, "glClear", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearColor, "glClearColor", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearDepthf, "glClearDepthf", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearStencil, "glClearStencil", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glColorMask, "glColorMask", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCompileShader, "glCompileShader", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCompressedTexImage2D, "glCompressedTexImage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCompressedTexSubImage2D, "glCompressedTexSubImage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCopyTexImage2D, "glCopyTexImage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCopyTexSubImage2D, "glCopyTexSubImage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCreateProgram, "glCreateProgram", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCreateShader, "glCreateShader", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCullFace, "glCullFace", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteBuffers, "glDeleteBuffers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteFramebuffers, "glDeleteFramebuffers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteProgram, "glDeleteProgram", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteRenderbuffers, "glDeleteRenderbuffers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteShader, "glDeleteShader", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteTextures, "glDeleteTextures", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDepthFunc, "glDepthFunc", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDepthMask, "glDepthMask", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDisable, "glDisable", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDisableVertexAttribArray, "glDisableVertexAttribArray", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDrawArrays, "glDrawArrays", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDrawElements, "glDrawElements", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glIsEnabled, "glIsEnabled", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glEnable, "glEnable", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glEnableVertexAttribArray, "glEnableVertexAttribArray", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glFinish, "glFinish", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glFlush, "glFlush", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glFramebufferRenderbuffer, "glFramebufferRenderbuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glFramebufferTexture2D, "glFramebufferTexture2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glFrontFace, "glFrontFace", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenBuffers, "glGenBuffers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenerateMipmap, "glGenerateMipmap", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenFramebuffers, "glGenFramebuffers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenRenderbuffers, "glGenRenderbuffers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenTextures, "glGenTextures", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetActiveAttrib, "glGetActiveAttrib", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetActiveUniform, "glGetActiveUniform", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetAttribLocation, "glGetAttribLocation", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetError, "glGetError", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv", kStore, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glGetIntegerv, "glGetIntegerv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetProgramiv, "glGetProgramiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetProgramInfoLog, "glGetProgramInfoLog", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glValidateProgram, "glValidateProgram", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetShaderiv, "glGetShaderiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetShaderSource, "glGetShaderSource", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetShaderInfoLog, "glGetShaderInfoLog", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetString, "glGetString", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTexParameteriv, "glGetTexParameteriv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetUniformiv, "glGetUniformiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetUniformLocation, "glGetUniformLocation", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetVertexAttribfv, "glGetVertexAttribfv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetVertexAttribiv, "glGetVertexAttribiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetVertexAttribPointerv, "glGetVertexAttribPointerv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glLinkProgram, "glLinkProgram", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glPixelStorei, "glPixelStorei", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glPolygonOffset, "glPolygonOffset", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glReadPixels, "glReadPixels", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glRenderbufferStorage, "glRenderbufferStorage", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glScissor, "glScissor", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glShaderSource, "glShaderSource", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glStencilFunc, "glStencilFunc", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glStencilFuncSeparate, "glStencilFuncSeparate", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glStencilMask, "glStencilMask", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glStencilOp, "glStencilOp", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glStencilOpSeparate, "glStencilOpSeparate", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexImage2D, "glTexImage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexParameterf, "glTexParameterf", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexParameteri, "glTexParameteri", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexParameteriv, "glTexParameteriv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexSubImage2D, "glTexSubImage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniform1fv, "glUniform1fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniform1i, "glUniform1i", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniform1iv, "glUniform1iv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniform2fv, "glUniform2fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniform2iv, "glUniform2iv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniform3fv, "glUniform3fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniform3iv, "glUniform3iv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniform4fv, "glUniform4fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniform4iv, "glUniform4iv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniformMatrix3fv, "glUniformMatrix3fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniformMatrix4fv, "glUniformMatrix4fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUseProgram, "glUseProgram", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexAttrib4f, "glVertexAttrib4f", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexAttribPointer, "glVertexAttribPointer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glViewport, "glViewport", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenQueries, "glGenQueries", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteQueries, "glDeleteQueries", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBeginQuery, "glBeginQuery", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glEndQuery, "glEndQuery", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetQueryObjectuiv, "glGetQueryObjectuiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindVertexArray, "glBindVertexArray", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteVertexArrays, "glDeleteVertexArrays", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenVertexArrays, "glGenVertexArrays", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBeginTransformFeedback, "glBeginTransformFeedback", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glEndTransformFeedback, "glEndTransformFeedback", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTransformFeedbackVaryings, "glTransformFeedbackVaryings", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindTransformFeedback, "glBindTransformFeedback", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteTransformFeedbacks, "glDeleteTransformFeedbacks", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenTransformFeedbacks, "glGenTransformFeedbacks", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexImage3D, "glTexImage3D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexSubImage3D, "glTexSubImage3D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexStorage2D, "glTexStorage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexStorage3D, "glTexStorage3D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBlitFramebuffer, "glBlitFramebuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisample", kStore, nullptr, nullptr,
     0, 99},
    {kGLEntry_glGetStringi, "glGetStringi", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetIntegeri_v, "glGetIntegeri_v", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glMapBufferRange, "glMapBufferRange", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUnmapBuffer, "glUnmapBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glFlushMappedBufferRange, "glFlushMappedBufferRange", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glInvalidateFramebuffer, "glInvalidateFramebuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDrawArraysInstanced, "glDrawArraysInstanced", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDrawElementsInstanced, "glDrawElementsInstanced", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCopyBufferSubData, "glCopyBufferSubData", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDrawBuffers, "glDrawBuffers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glReadBuffer, "glReadBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindBufferBase, "glBindBufferBase", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetActiveUniformsiv, "glGetActiveUniformsiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetUniformBlockIndex, "glGetUniformBlockIndex", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetActiveUniformBlockiv, "glGetActiveUniformBlockiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetActiveUniformBlockName, "glGetActiveUniformBlockName", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUniformBlockBinding, "glUniformBlockBinding", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexAttribIPointer, "glVertexAttribIPointer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetProgramBinary, "glGetProgramBinary", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramBinary, "glProgramBinary", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramParameteri, "glProgramParameteri", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenSamplers, "glGenSamplers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteSamplers, "glDeleteSamplers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindSampler, "glBindSampler", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glSamplerParameteri, "glSamplerParameteri", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetInternalformativ, "glGetInternalformativ", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform1fv, "glProgramUniform1fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform1iv, "glProgramUniform1iv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform2fv, "glProgramUniform2fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform2iv, "glProgramUniform2iv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform3fv, "glProgramUniform3fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform3iv, "glProgramUniform3iv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform4fv, "glProgramUniform4fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform4iv, "glProgramUniform4iv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniformMatrix2fv, "glProgramUniformMatrix2fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniformMatrix3fv, "glProgramUniformMatrix3fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniformMatrix4fv, "glProgramUniformMatrix4fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniformMatrix2x3fv, "glProgramUniformMatrix2x3fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniformMatrix3x2fv, "glProgramUniformMatrix3x2fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniformMatrix2x4fv, "glProgramUniformMatrix2x4fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniformMatrix4x2fv, "glProgramUniformMatrix4x2fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniformMatrix3x4fv, "glProgramUniformMatrix3x4fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniformMatrix4x3fv, "glProgramUniformMatrix4x3fv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform1uiv, "glProgramUniform1uiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform2uiv, "glProgramUniform2uiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform3uiv, "glProgramUniform3uiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glProgramUniform4uiv, "glProgramUniform4uiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindImageTexture, "glBindImageTexture", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDispatchCompute, "glDispatchCompute", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetProgramInterfaceiv, "glGetProgramInterfaceiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetProgramResourceName, "glGetProgramResourceName", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetProgramResourceiv, "glGetProgramResourceiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDrawArraysIndirect, "glDrawArraysIndirect", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glMemoryBarrier, "glMemoryBarrier", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTexStorage2DMultisample, "glTexStorage2DMultisample", kStore, nullptr, nullptr, 0, 99},
    // Tessellation patch entries.
    {kGLEntry_glPatchParameteri, "glPatchParameteri", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glPatchParameteri, "glPatchParameteriOES", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glPatchParameteri, "glPatchParameteriEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glPatchParameterfv, "glPatchParameterfv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glPatchParameterfv, "glPatchParameterfvOES", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glPatchParameterfv, "glPatchParameterfvEXT", kIfNull, nullptr, nullptr, 0, 99},
    // Direct state access.
    {kGLEntry_glCreateTextures, "glCreateTextures", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBindTextureUnit, "glBindTextureUnit", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureStorage1D, "glTextureStorage1D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureStorage2D, "glTextureStorage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureStorage2DMultisample, "glTextureStorage2DMultisample", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glTextureStorage3D, "glTextureStorage3D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureStorage3DMultisample, "glTextureStorage3DMultisample", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glTextureSubImage1D, "glTextureSubImage1D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureSubImage2D, "glTextureSubImage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureSubImage3D, "glTextureSubImage3D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureBuffer, "glTextureBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureBufferRange, "glTextureBufferRange", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameteri, "glTextureParameteri", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameteriv, "glTextureParameteriv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameteriiv, "glTextureParameteriiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameteriuiv, "glTextureParameteriuiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameterf, "glTextureParameterf", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameterfv, "glTextureParameterfv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCompressedTextureSubImage1D, "glCompressedTextureSubImage1D", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glCompressedTextureSubImage2D, "glCompressedTextureSubImage2D", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glCompressedTextureSubImage3D, "glCompressedTextureSubImage3D", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glCopyTextureSubImage1D, "glCopyTextureSubImage1D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCopyTextureSubImage2D, "glCopyTextureSubImage2D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCopyTextureSubImage3D, "glCopyTextureSubImage3D", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenerateTextureMipmap, "glGenerateTextureMipmap", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetCompressedTextureImage, "glGetCompressedTextureImage", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTextureImage, "glGetTextureImage", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTextureLevelParameterfv, "glGetTextureLevelParameterfv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTextureLevelParameteriv, "glGetTextureLevelParameteriv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTextureLevelParameteriiv, "glGetTextureLevelParameteriiv", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetTextureLevelParameteriuiv, "glGetTextureLevelParameteriuiv", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetTextureParameterfv, "glGetTextureParameterfv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTextureParameteriv, "glGetTextureParameteriv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glBlitNamedFramebuffer, "glBlitNamedFramebuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearNamedFramebufferi, "glClearNamedFramebufferi", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearNamedFramebufferfv, "glClearNamedFramebufferfv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearNamedFramebufferiv, "glClearNamedFramebufferiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearNamedFramebufferuiv, "glClearNamedFramebufferuiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCheckNamedFramebufferStatus, "glCheckNamedFramebufferStatus", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetNamedFramebufferParameteriv, "glGetNamedFramebufferParameteriv", kStore, nullptr, nullptr,
     0, 99},
    {kGLEntry_glGetNamedFramebufferAttachmentParameteriv, "glGetNamedFramebufferAttachmentParameteriv",
     kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glInvalidateNamedFramebufferData, "glInvalidateNamedFramebufferData", kStore, nullptr, nullptr,
     0, 99},
    {kGLEntry_glInvalidateNamedFramebufferSubData, "glInvalidateNamedFramebufferSubData", kStore, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glNamedFramebufferDrawBuffer, "glNamedFramebufferDrawBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedFramebufferDrawBuffers, "glNamedFramebufferDrawBuffers", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glNamedFramebufferParameteri, "glNamedFramebufferParameteri", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedFramebufferReadBuffer, "glNamedFramebufferReadBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedFramebufferRenderbuffer, "glNamedFramebufferRenderbuffer", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glNamedFramebufferTexture, "glNamedFramebufferTexture", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedFramebufferTextureLayer, "glNamedFramebufferTextureLayer", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glCreateBuffers, "glCreateBuffers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearNamedBufferData, "glClearNamedBufferData", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearNamedBufferSubData, "glClearNamedBufferSubData", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedBufferStorage, "glNamedBufferStorage", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedBufferData, "glNamedBufferData", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedBufferSubData, "glNamedBufferSubData", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCopyNamedBufferSubData, "glCopyNamedBufferSubData", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glFlushMappedNamedBufferRange, "glFlushMappedNamedBufferRange", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glMapNamedBuffer, "glMapNamedBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glMapNamedBufferRange, "glMapNamedBufferRange", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glUnmapNamedBuffer, "glUnmapNamedBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetNamedBufferSubData, "glGetNamedBufferSubData", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetNamedBufferParameteri64v, "glGetNamedBufferParameteri64v", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetNamedBufferParameteriv, "glGetNamedBufferParameteriv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetNamedBufferPointerv, "glGetNamedBufferPointerv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCreateRenderbuffers, "glCreateRenderbuffers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedRenderbufferStorage, "glNamedRenderbufferStorage", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedRenderbufferStorageMultisample, "glNamedRenderbufferStorageMultisample", kStore, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glGetNamedRenderbufferParameteriv, "glGetNamedRenderbufferParameteriv", kStore, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glCreateProgramPipelines, "glCreateProgramPipelines", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCreateQueries, "glCreateQueries", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCreateSamplers, "glCreateSamplers", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCreateTransformFeedbacks, "glCreateTransformFeedbacks", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glTransformFeedbackBufferBase, "glTransformFeedbackBufferBase", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glTransformFeedbackBufferRange, "glTransformFeedbackBufferRange", kStore, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetTransformFeedbacki64_v, "glGetTransformFeedbacki64_v", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTransformFeedbacki_v, "glGetTransformFeedbacki_v", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTransformFeedbackiv, "glGetTransformFeedbackiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glCreateVertexArrays, "glCreateVertexArrays", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDisableVertexArrayAttrib, "glDisableVertexArrayAttrib", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glEnableVertexArrayAttrib, "glEnableVertexArrayAttrib", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetVertexArrayIndexed64iv, "glGetVertexArrayIndexed64iv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetVertexArrayIndexediv, "glGetVertexArrayIndexediv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetVertexArrayiv, "glGetVertexArrayiv", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexArrayAttribBinding, "glVertexArrayAttribBinding", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexArrayAttribFormat, "glVertexArrayAttribFormat", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexArrayAttribIFormat, "glVertexArrayAttribIFormat", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexArrayAttribLFormat, "glVertexArrayAttribLFormat", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexArrayBindingDivisor, "glVertexArrayBindingDivisor", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexArrayElementBuffer, "glVertexArrayElementBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexArrayVertexBuffer, "glVertexArrayVertexBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glVertexArrayVertexBuffers, "glVertexArrayVertexBuffers", kStore, nullptr, nullptr, 0, 99},
    // Direct state access through the EXT names.
    {kGLEntry_glTextureStorage1D, "glTextureStorage1DEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureStorage2D, "glTextureStorage2DEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureStorage2DMultisample, "glTextureStorage2DMultisampleEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glTextureStorage3D, "glTextureStorage3DEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureStorage3DMultisample, "glTextureStorage3DMultisampleEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glTextureSubImage1D, "glTextureSubImage1DEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureSubImage2D, "glTextureSubImage2DEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureSubImage3D, "glTextureSubImage3DEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureBuffer, "glTextureBufferEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureBufferRange, "glTextureBufferRangeEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameteri, "glTextureParameteriEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameteriiv, "glTextureParameteriiEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameteriuiv, "glTextureParameteriuiEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameterf, "glTextureParameterfEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameterfv, "glTextureParameterfvEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glTextureParameteriv, "glTextureParameterivEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glCompressedTextureSubImage1D, "glCompressedTextureSubImage1DEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glCompressedTextureSubImage2D, "glCompressedTextureSubImage2DEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glCompressedTextureSubImage3D, "glCompressedTextureSubImage3DEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glCopyTextureSubImage1D, "glCopyTextureSubImage1DEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glCopyTextureSubImage2D, "glCopyTextureSubImage2DEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glCopyTextureSubImage3D, "glCopyTextureSubImage3DEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glGenerateTextureMipmap, "glGenerateTextureMipmapEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetCompressedTextureImage, "glGetCompressedTextureImageEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetTextureImage, "glGetTextureImageEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTextureLevelParameterfv, "glGetTextureLevelParameterfvEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetTextureLevelParameteriv, "glGetTextureLevelParameterivEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetTextureLevelParameteriiv, "glGetTextureLevelParameteriivEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetTextureLevelParameteriuiv, "glGetTextureLevelParameteriuivEXT", kIfNull, nullptr, nullptr,
     0, 99},
    {kGLEntry_glGetTextureParameterfv, "glGetTextureParameterfvEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetTextureParameteriv, "glGetTextureParameterivEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedBufferData, "glNamedBufferDataEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedBufferSubData, "glNamedBufferSubDataEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glFlushMappedNamedBufferRange, "glFlushMappedNamedBufferRangeEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glMapNamedBufferRange, "glMapNamedBufferRangeEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glUnmapNamedBuffer, "glUnmapNamedBufferEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glCheckNamedFramebufferStatus, "glCheckNamedFramebufferStatusEXT", kIfNull, nullptr, nullptr, 0,
     99},
    {kGLEntry_glGetNamedFramebufferParameteriv, "glGetNamedFramebufferParameterivEXT", kIfNull, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glGetNamedFramebufferAttachmentParameteriv, "glGetNamedFramebufferAttachmentParameterivEXT",
     kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedRenderbufferStorage, "glNamedRenderbufferStorageEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glNamedRenderbufferStorageMultisample, "glNamedRenderbufferStorageMultisampleEXT", kIfNull,
     nullptr, nullptr, 0, 99},
    {kGLEntry_glQueryCounter, "glQueryCounter", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetQueryObjectui64v, "glGetQueryObjectui64v", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDrawBuffer, "glDrawBuffer", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glPolygonMode, "glPolygonMode", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glClearDepth, "glClearDepth", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDrawElementsBaseVertex, "glDrawElementsBaseVertex", kStore, nullptr, nullptr, 0, 99},
    {kGLEntry_glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertex", kStore, nullptr,
     nullptr, 0, 99},
    // Multisampling: the EXT function replaces the core one whenever it resolves.
    {kGLEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT", kReplace, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT", kIfNull, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG", kIfNull, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG", kIfNull, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE", kIfNull, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE", kIfNull, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV", kIfNull, nullptr,
     nullptr, 0, 99},
    {kGLEntry_glAlphaFuncQCOM, "glAlphaFuncQCOM", kIfNull, nullptr, nullptr, 0, 99},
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
    {kGLEntry_glDebugMessageControl, "glDebugMessageControlARB", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glDebugMessageCallback, "glDebugMessageCallbackARB", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glDebugMessageInsert, "glDebugMessageInsertARB", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glPushGroupMarkerEXT, "glPushGroupMarkerEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glPopGroupMarkerEXT, "glPopGroupMarkerEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glLabelObjectEXT, "glLabelObjectEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetObjectLabelEXT, "glGetObjectLabelEXT", kIfNull, nullptr, nullptr, 0, 99},
    // Timer and occlusion queries through the EXT and NV names.
    {kGLEntry_glGenQueries, "glGenQueriesEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glDeleteQueries, "glDeleteQueriesEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glBeginQuery, "glBeginQueryEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glEndQuery, "glEndQueryEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glQueryCounter, "glQueryCounterEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetQueryObjectui64v, "glGetQueryObjectui64vEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetQueryObjectuiv, "glGetQueryObjectuivEXT", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glQueryCounter, "glQueryCounterNV", kIfNull, nullptr, nullptr, 0, 99},
    {kGLEntry_glGetQueryObjectui64v, "glGetQueryObjectui64vNV", kIfNull, nullptr, nullptr, 0, 99},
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

void* ResolveWithWindowLayer(const char* name, void*)
{
    return ResolveGLProc(name);
}

using GetStringProc = const GLubyte*(APIENTRYP)(GLenum);
using GetStringiProc = const GLubyte*(APIENTRYP)(GLenum, GLuint);
using GetIntegervProc = void(APIENTRYP)(GLenum, GLint*);
} // namespace

const char* GetGLEntryName(GLEntry entry)
{
    return entry >= 0 && entry < kGLEntryCount ? kEntryNames[entry] : "";
}

void* ResolveGLProc(const char* name)
{
    if (void* address = reinterpret_cast<void*>(win32::wglGetProcAddress(name)))
        return address;
    win32::HMODULE module = win32::GetModuleHandleA("OpenGL32.dll");
    return module != nullptr ? win32::GetProcAddress(module, name) : nullptr;
}

void LoadEntryPoints(GLEntryPoints& table, int apiLevel, GLProcResolver resolve, void* user)
{
    if (resolve == nullptr)
        resolve = &ResolveWithWindowLayer;
    for (const LoadStep& step : kLoadSteps)
    {
        if (apiLevel < step.minLevel || apiLevel > step.maxLevel)
            continue;
        void*& slot = table.entries[step.entry];
        if (step.mode == kIfNull && slot != nullptr)
            continue;
        if (step.extension != nullptr && !HasGLExtension(table, apiLevel, step.extension))
            continue;
        if (step.unless != nullptr && HasGLExtension(table, apiLevel, step.unless))
            continue;
        void* address = resolve(step.name, user);
        if (step.mode == kStore || address != nullptr)
            slot = address;
    }
}

bool HasGLExtension(const GLEntryPoints& table, int apiLevel, const char* name)
{
    if (HasARGV("no-extensions") || name == nullptr || name[0] == '\0')
        return false;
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
        for (const char* found = std::strstr(text, name); found != nullptr;
             found = std::strstr(found + 1, name))
        {
            const bool startsWord = found == text || found[-1] == ' ';
            const char next = found[length];
            if (startsWord && (next == ' ' || next == '\0'))
                return true;
        }
        return false;
    }
    auto getStringi = table.As<GetStringiProc>(kGLEntry_glGetStringi);
    if (getStringi == nullptr)
        return false;
    const int count = GetGLInteger(table, GL_NUM_EXTENSIONS);
    for (int i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

std::string GetGLExtensionString(const GLEntryPoints& table, int apiLevel)
{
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
        result += ' ';
        if (extension != nullptr)
            result += extension;
    }
    return result;
}

std::string GetGLString(const GLEntryPoints& table, int which)
{
    auto getString = table.As<GetStringProc>(kGLEntry_glGetString);
    if (getString == nullptr)
        return std::string();
    const char* text = reinterpret_cast<const char*>(getString(GLenum(GL_VENDOR + which)));
    return text != nullptr ? std::string(text) : std::string();
}

int GetGLInteger(const GLEntryPoints& table, unsigned parameter)
{
    GLint value = 0;
    if (auto getIntegerv = table.As<GetIntegervProc>(kGLEntry_glGetIntegerv))
        getIntegerv(GLenum(parameter), &value);
    return value;
}

void GetDefaultFramebufferBits(const GLEntryPoints& table, int apiLevel, bool packedDepthStencil,
                               bool multisampledRenderTargets, DefaultFramebufferBits& bits)
{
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
    if (HasGLExtension(table, apiLevel, "GL_NV_coverage_sample"))
    {
        bits.coverageSamples = GetGLInteger(table, GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetGLInteger(table, GL_COVERAGE_BUFFERS_NV);
    }
}
