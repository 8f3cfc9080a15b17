/*
 * Wrap stores the given table in the static `forward` and returns a copy whose listed entries
 * point at instances of Counted::Call. Such an instance adds one to `count` and goes on through
 * `forward`. All state is static because a plain function pointer carries no object, so a process
 * has one counter and one wrapped table at a time. Wrap has to run before a counted entry is
 * called.
 */
#pragma once
// A call table that counts every GL call of the legacy OpenGL device and forwards it to the
// table it wraps: the benchmark and the tests install it on a device drawing on real GL.

#include "Runtime/GfxDevice/OpenGL/GLLegacyCalls.h"

#include <cstdint>

struct GLLegacyCallCounter
{
    // Wrap does not reset this, so a measurement sets it to zero first or takes the difference of
    // two readings.
    static inline uint64_t count = 0;
    // Holds null entries until Wrap fills it. A second Wrap replaces it for tables handed out
    // earlier too.
    static inline GLLegacyCalls forward{};

    template <typename Entry> struct Counted;
    // Splits an entry's pointer type into result and parameters, so that Call gets exactly the
    // signature of the entry it replaces.
    template <typename R, typename... A> struct Counted<R (*)(A...)>
    {
        // The member pointer is a template argument, which gives each entry a function of its own
        // without any captured data.
        template <R (*GLLegacyCalls::*Member)(A...)> static R Call(A... arguments)
        {
            ++count;
            // Returning the call's result also compiles when R is void.
            return (forward.*Member)(arguments...);
        }
    };

    // The counting table over `calls`.
    static GLLegacyCalls Wrap(const GLLegacyCalls& calls)
    {
        // `calls` must not be a table that Wrap returned: Call would then find itself in `forward`
        // and recurse without end.
        forward = calls;
        // Starting from a copy keeps entries missing from the list below usable: they go directly
        // to the wrapped table and leave `count` alone.
        GLLegacyCalls counted = calls;
#define ZELVA_COUNT_GL_LEGACY_CALL(name)                                                                     \
    counted.name = &Counted<decltype(GLLegacyCalls::name)>::template Call<&GLLegacyCalls::name>
        ZELVA_COUNT_GL_LEGACY_CALL(Enable);
        ZELVA_COUNT_GL_LEGACY_CALL(Disable);
        ZELVA_COUNT_GL_LEGACY_CALL(BlendFunc);
        ZELVA_COUNT_GL_LEGACY_CALL(BlendFuncSeparate);
        ZELVA_COUNT_GL_LEGACY_CALL(BlendEquation);
        ZELVA_COUNT_GL_LEGACY_CALL(BlendEquationSeparate);
        ZELVA_COUNT_GL_LEGACY_CALL(ColorMask);
        ZELVA_COUNT_GL_LEGACY_CALL(DepthFunc);
        ZELVA_COUNT_GL_LEGACY_CALL(DepthMask);
        ZELVA_COUNT_GL_LEGACY_CALL(StencilFuncSeparate);
        ZELVA_COUNT_GL_LEGACY_CALL(StencilOpSeparate);
        ZELVA_COUNT_GL_LEGACY_CALL(StencilMask);
        ZELVA_COUNT_GL_LEGACY_CALL(CullFace);
        ZELVA_COUNT_GL_LEGACY_CALL(FrontFace);
        ZELVA_COUNT_GL_LEGACY_CALL(PolygonOffset);
        ZELVA_COUNT_GL_LEGACY_CALL(PolygonMode);
        ZELVA_COUNT_GL_LEGACY_CALL(Viewport);
        ZELVA_COUNT_GL_LEGACY_CALL(Scissor);
        ZELVA_COUNT_GL_LEGACY_CALL(ClearColor);
        ZELVA_COUNT_GL_LEGACY_CALL(ClearDepth);
        ZELVA_COUNT_GL_LEGACY_CALL(ClearStencil);
        ZELVA_COUNT_GL_LEGACY_CALL(Clear);
        ZELVA_COUNT_GL_LEGACY_CALL(BindBuffer);
        ZELVA_COUNT_GL_LEGACY_CALL(MatrixMode);
        ZELVA_COUNT_GL_LEGACY_CALL(LoadMatrixf);
        ZELVA_COUNT_GL_LEGACY_CALL(MultMatrixf);
        ZELVA_COUNT_GL_LEGACY_CALL(LoadIdentity);
        ZELVA_COUNT_GL_LEGACY_CALL(UseProgramObject);
        ZELVA_COUNT_GL_LEGACY_CALL(ActiveTexture);
        ZELVA_COUNT_GL_LEGACY_CALL(GetFloatv);
        ZELVA_COUNT_GL_LEGACY_CALL(GenBuffers);
        ZELVA_COUNT_GL_LEGACY_CALL(DeleteBuffers);
        ZELVA_COUNT_GL_LEGACY_CALL(BufferData);
        ZELVA_COUNT_GL_LEGACY_CALL(MapBuffer);
        ZELVA_COUNT_GL_LEGACY_CALL(MapBufferRange);
        ZELVA_COUNT_GL_LEGACY_CALL(UnmapBuffer);
        ZELVA_COUNT_GL_LEGACY_CALL(FlushMappedBufferRange);
        ZELVA_COUNT_GL_LEGACY_CALL(InvalidateBufferData);
        ZELVA_COUNT_GL_LEGACY_CALL(InvalidateBufferSubData);
        ZELVA_COUNT_GL_LEGACY_CALL(VertexPointer);
        ZELVA_COUNT_GL_LEGACY_CALL(ColorPointer);
        ZELVA_COUNT_GL_LEGACY_CALL(NormalPointer);
        ZELVA_COUNT_GL_LEGACY_CALL(TexCoordPointer);
        ZELVA_COUNT_GL_LEGACY_CALL(ClientActiveTexture);
        ZELVA_COUNT_GL_LEGACY_CALL(VertexAttribPointer);
        ZELVA_COUNT_GL_LEGACY_CALL(EnableVertexAttribArray);
        ZELVA_COUNT_GL_LEGACY_CALL(DisableVertexAttribArray);
        ZELVA_COUNT_GL_LEGACY_CALL(EnableClientState);
        ZELVA_COUNT_GL_LEGACY_CALL(DisableClientState);
        ZELVA_COUNT_GL_LEGACY_CALL(Color4f);
        ZELVA_COUNT_GL_LEGACY_CALL(DrawElements);
        ZELVA_COUNT_GL_LEGACY_CALL(DrawArrays);
        ZELVA_COUNT_GL_LEGACY_CALL(UniformMatrix4fv);
        ZELVA_COUNT_GL_LEGACY_CALL(UseProgram);
#undef ZELVA_COUNT_GL_LEGACY_CALL
        return counted;
    }
};
