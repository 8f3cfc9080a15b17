/*
 * Each tapped entry gets its own static function, made from the entry's index and its function
 * pointer type. Installing a tap saves the table's pointer and puts that function in its place; a
 * call then goes through the shared log and on to the saved pointer. The log is one global that
 * tests read, clear and switch between modes, and it is changed without a lock, so tapped calls
 * belong on one thread. Tap a table after its entries are loaded, since null entries are passed
 * over.
 */
#pragma once
// Taps on the core/ES device's GL entry table for tests and benchmarks: the draw path's
// entries are replaced by functions that count and (optionally) record each call with its
// integer arguments, then forward to the driver's function. Removing the taps puts the
// driver's functions back.

#include "Runtime/GfxDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// The two switches are independent: with record off, calls are still counted and forwarded without
// the cost of building text, which suits benchmarks. Clear empties the results but leaves both
// switches as they are.
struct GLCallLog
{
    std::vector<std::string> calls;
    uint64_t count = 0;
    bool record = true;
    bool forward = true;
    void Clear()
    {
        calls.clear();
        count = 0;
    }
};
// Inline, so all translation units that include this header share one log.
inline GLCallLog g_GLCallLog;

template <typename T> void AppendGLArgument(std::string& text, T value)
{
    // The branch is chosen at compile time because one cast can't serve all argument types.
    // Arguments of 3553 and 7 append " 3553 7", while a float of 0.5 appends " 0.500000".
    if constexpr (std::is_pointer_v<T>)
    {
        // Small values are buffer offsets; real addresses are not stable between runs.
        const uintptr_t address = reinterpret_cast<uintptr_t>(value);
        // The limit is 1048576: an offset of 48 is logged as " 48" and null as " 0", but an
        // address at or above the limit becomes " *".
        text += address < (1u << 20) ? " " + std::to_string(address) : std::string(" *");
    }
    else if constexpr (std::is_floating_point_v<T>)
        text += " " + std::to_string(value);
    else
        text += " " + std::to_string(static_cast<long long>(value));
}

// Left undefined on purpose: a type that is not an APIENTRY function pointer matches no
// specialisation and fails to compile.
template <GLEntry E, typename Function> struct GLTap;
template <GLEntry E, typename R, typename... A> struct GLTap<E, R(APIENTRY*)(A...)>
{
    // There is one saved pointer per entry, not per table, so untap one table before tapping
    // another.
    static inline void* real = nullptr;
    static R APIENTRY Call(A... args)
    {
        // Counted before the record test, so count can exceed calls.size() when recording is off.
        ++g_GLCallLog.count;
        if (g_GLCallLog.record)
        {
            std::string text = GetGLEntryName(E);
            (AppendGLArgument(text, args), ...);
            g_GLCallLog.calls.push_back(std::move(text));
        }
        // The table stores untyped pointers, so the cast restores the exact signature before the
        // call.
        if (real != nullptr && g_GLCallLog.forward)
            return reinterpret_cast<R(APIENTRY*)(A...)>(real)(args...);
        // With forwarding off, a function that returns a value gives a zero-initialised one.
        if constexpr (!std::is_void_v<R>)
            return R();
    }
    static void Install(GLEntryPoints& table, bool on)
    {
        if (on)
        {
            // The second test makes a repeated install harmless: saving Call as the real function
            // would make it forward to itself without end. A null entry stays null, so checks for
            // a missing function still see it missing.
            if (table.entries[E] != nullptr && table.entries[E] != reinterpret_cast<void*>(&Call))
            {
                real = table.entries[E];
                table.entries[E] = reinterpret_cast<void*>(&Call);
            }
        }
        else if (table.entries[E] == reinterpret_cast<void*>(&Call))
            table.entries[E] = real;
    }
};

// Each name must have a kGLEntry_ enumerator, and the type beside it must be that function's own
// pointer type, because Call casts and forwards through it.
#define ZELVA_GLES_TAPPED_ENTRIES(X)                                                                         \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                                               \
    X(glBindTexture, PFNGLBINDTEXTUREPROC)                                                                   \
    X(glBindSampler, PFNGLBINDSAMPLERPROC)                                                                   \
    X(glBindBuffer, PFNGLBINDBUFFERPROC)                                                                     \
    X(glBindBufferBase, PFNGLBINDBUFFERBASEPROC)                                                             \
    X(glBufferSubData, PFNGLBUFFERSUBDATAPROC)                                                               \
    X(glNamedBufferSubData, PFNGLNAMEDBUFFERSUBDATAPROC)                                                     \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                                           \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)                                         \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                                                   \
    X(glVertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC)                                                 \
    X(glUseProgram, PFNGLUSEPROGRAMPROC)                                                                     \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                                         \
    X(glUniform4fv, PFNGLUNIFORM4FVPROC)                                                                     \
    X(glUniform1i, PFNGLUNIFORM1IPROC)                                                                       \
    X(glDrawArrays, PFNGLDRAWARRAYSPROC)                                                                     \
    X(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC)                                                   \
    X(glDrawElements, PFNGLDRAWELEMENTSPROC)                                                                 \
    X(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC)                                               \
    X(glDrawElementsBaseVertex, PFNGLDRAWELEMENTSBASEVERTEXPROC)                                             \
    X(glTexParameteri, PFNGLTEXPARAMETERIPROC)                                                               \
    X(glTexParameterf, PFNGLTEXPARAMETERFPROC)                                                               \
    X(glEnable, PFNGLENABLEPROC)                                                                             \
    X(glDisable, PFNGLDISABLEPROC)                                                                           \
    X(glViewport, PFNGLVIEWPORTPROC)                                                                         \
    X(glScissor, PFNGLSCISSORPROC)                                                                           \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                                           \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                                           \
    X(glMemoryBarrier, PFNGLMEMORYBARRIERPROC)                                                               \
    X(glDispatchCompute, PFNGLDISPATCHCOMPUTEPROC)                                                           \
    X(glBindImageTexture, PFNGLBINDIMAGETEXTUREPROC)                                                         \
    X(glDrawArraysIndirect, PFNGLDRAWARRAYSINDIRECTPROC)

// Taps (or untaps) every draw-path entry of the table that the driver provides.
inline void TapGLESDrawEntries(GLEntryPoints& table, bool on)
{
// Expands to one Install per listed entry, so tapping and untapping cover the same set.
#define ZELVA_GLES_TAP_ONE(name, type) GLTap<kGLEntry_##name, type>::Install(table, on);
    ZELVA_GLES_TAPPED_ENTRIES(ZELVA_GLES_TAP_ONE)
#undef ZELVA_GLES_TAP_ONE
}

// The recorded calls whose text begins with `prefix`.
inline std::vector<std::string> GLCallsStartingWith(const std::string& prefix)
{
    // Copies matches in call order. A prefix that also begins a longer name, as glDrawArrays
    // begins glDrawArraysInstanced, matches both unless it ends with the blank before the first
    // argument.
    std::vector<std::string> out;
    for (const std::string& call : g_GLCallLog.calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            out.push_back(call);
    return out;
}
