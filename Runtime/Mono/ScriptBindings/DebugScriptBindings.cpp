// Internal calls of ZelvaEngine.ZelvaLogWriter, CrashReport and Profiler. The player keeps no
// crash reports for scripts and has no profiler; the memory queries answer the memory
// manager's totals.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptBindings/MonoScriptBindings.h"

#include <cstdint>
#include <limits>

namespace
{
// The text as it is, without a line end; a null string writes nothing.
void ZelvaLogWriter_WriteStringToZelvaLog(MonoString* text)
{
    ICallString string{text};
    if (string.IsNull())
        return;
    printf_console("%s", string.AsUTF8().c_str());
}

MonoArray* CrashReport_GetReports()
{
    return StringVectorToScriptingArray({});
}
void CrashReport_GetReportData(MonoString*, double* time, MonoString** text)
{
    if (time != nullptr)
        *time = 0.0;
    if (text != nullptr)
        scripting_string_set_empty(text);
}

const char kProfilerNotSupported[] = "Profiler is not supported in this build";
void* Profiler_get_logFile()
{
    return nullptr;
}
void Profiler_set_logFile(MonoString*)
{
    ErrorString(kProfilerNotSupported);
}
void Profiler_set_enabled(ManagedBool)
{
    ErrorString(kProfilerNotSupported);
}

// The managed results are 32-bit: larger totals are clamped rather than wrapped.
uint32_t ManagedMemorySize(size_t bytes)
{
    return bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(bytes);
}
uint32_t Profiler_GetTotalAllocatedMemory()
{
    return ManagedMemorySize(MemoryManager::GetTotalAllocatedMemory());
}
uint32_t Profiler_GetTotalReservedMemory()
{
    return ManagedMemorySize(MemoryManager::GetTotalReservedMemory());
}
uint32_t Profiler_GetTotalUnusedReservedMemory()
{
    const size_t reserved = MemoryManager::GetTotalReservedMemory();
    const size_t allocated = MemoryManager::GetTotalAllocatedMemory();
    return ManagedMemorySize(reserved > allocated ? reserved - allocated : 0);
}

#define ZELVA_LOG_WRITER_BINDINGS(X)                                                                         \
    X("ZelvaEngine.ZelvaLogWriter::WriteStringToZelvaLog", ZelvaLogWriter_WriteStringToZelvaLog)

#define CRASH_REPORT_BINDINGS(X)                                                                             \
    X("ZelvaEngine.CrashReport::GetReports", CrashReport_GetReports)                                         \
    X("ZelvaEngine.CrashReport::GetReportData", CrashReport_GetReportData)                                   \
    X("ZelvaEngine.CrashReport::RemoveReport", ScriptingConstant::False)

#define PROFILER_BINDINGS(X)                                                                                 \
    X("ZelvaEngine.Profiler::get_supported", ScriptingConstant::True)                                        \
    X("ZelvaEngine.Profiler::get_logFile", Profiler_get_logFile)                                             \
    X("ZelvaEngine.Profiler::set_logFile", Profiler_set_logFile)                                             \
    X("ZelvaEngine.Profiler::get_enableBinaryLog", ScriptingConstant::False)                                 \
    X("ZelvaEngine.Profiler::set_enableBinaryLog", Profiler_set_enabled)                                     \
    X("ZelvaEngine.Profiler::get_enabled", ScriptingConstant::False)                                         \
    X("ZelvaEngine.Profiler::set_enabled", Profiler_set_enabled)                                             \
    X("ZelvaEngine.Profiler::AddFramesFromFile", ScriptingConstant::Nothing)                                 \
    X("ZelvaEngine.Profiler::BeginSample", ScriptingConstant::Nothing)                                       \
    X("ZelvaEngine.Profiler::BeginSampleOnly", ScriptingConstant::Nothing)                                   \
    X("ZelvaEngine.Profiler::EndSample", ScriptingConstant::Nothing)                                         \
    X("ZelvaEngine.Profiler::get_maxNumberOfSamplesPerFrame", ScriptingConstant::Zero)                       \
    X("ZelvaEngine.Profiler::set_maxNumberOfSamplesPerFrame", ScriptingConstant::Nothing)                    \
    X("ZelvaEngine.Profiler::get_usedHeapSize", ScriptingConstant::Zero)                                     \
    X("ZelvaEngine.Profiler::GetRuntimeMemorySize", ScriptingConstant::Zero)                                 \
    X("ZelvaEngine.Profiler::GetMonoHeapSize", ScriptingConstant::Zero)                                      \
    X("ZelvaEngine.Profiler::GetMonoUsedSize", ScriptingConstant::Zero)                                      \
    X("ZelvaEngine.Profiler::GetTotalAllocatedMemory", Profiler_GetTotalAllocatedMemory)                     \
    X("ZelvaEngine.Profiler::GetTotalUnusedReservedMemory", Profiler_GetTotalUnusedReservedMemory)           \
    X("ZelvaEngine.Profiler::GetTotalReservedMemory", Profiler_GetTotalReservedMemory)

ZELVA_DEFINE_BINDING_TABLE(kZelvaLogWriterBindings, ZELVA_LOG_WRITER_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kCrashReportBindings, CRASH_REPORT_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kProfilerBindings, PROFILER_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetZelvaLogWriterBindingTable, kZelvaLogWriterBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCrashReportBindingTable, kCrashReportBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetProfilerBindingTable, kProfilerBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddDebugScriptBindingTables,
                                 {kCoreTableSystemInfo, kSystemInfoPlaceProfiler, &GetProfilerBindingTable},
                                 {kCoreTableCrashReport, 0, &GetCrashReportBindingTable},
                                 {kCoreTableWWW, kWWWPlaceLogWriter, &GetZelvaLogWriterBindingTable})
