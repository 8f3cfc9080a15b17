/*
 * Turns one list of commands into numbered constants and per-command rules. Expanding the list
 * with a different macro gives the enum below, and in the lookup code a flag and name table plus a
 * compile-time check that no id repeats or leaves the range. A writer puts the id first and then
 * the record; when the record ends, the client looks up the flags by that id to publish, wait or
 * do neither. A change to one row therefore changes the constant, the name and the travel rules
 * together.
 */
#pragma once
// The commands of the graphics command stream: one list from which the command ids, the
// client's publish/wait/threading rules and the worker's dispatch table are all generated,
// so the writer and the reader cannot disagree on which ids exist or how they travel.
//
// Every command is a 32-bit id followed by its record; every item of a record starts on a
// 4-byte boundary and occupies its size rounded up to 4. Addresses of client-side objects
// and of caller memory are 8 bytes on this build and are moved with memcpy, so a record
// never needs more than 4-byte alignment.

#include <cstdint>

// Client-side rules carried by each command.
enum GfxCommandFlags : std::uint32_t
{
    // The rules are independent bits joined with a bitwise or. A command without the publish and
    // wait bits stays in the stream until a later publish carries it along. Clear has publish and
    // worker publish, 1 | 32 = 33; CreateGpuProgram has publish, wait, threaded only and worker
    // publish, 1 | 2 | 4 | 32 = 39. Zero is also the answer for an unknown id, so flags alone
    // cannot tell an unlisted id from a command with no rules, such as SetViewport;
    // IsKnownGfxCommand can.
    kGfxCmdNone = 0,
    // The client publishes the stream right after writing the command.
    kGfxCmdPublish = 1 << 0,
    // The client blocks on the worker's done signal after writing it; the worker releases
    // the done signal after executing it.
    kGfxCmdWait = 1 << 1,
    // Serialized only when the client is threaded; otherwise the real device is called
    // directly, also while a recording is open.
    kGfxCmdThreadedOnly = 1 << 2,
    // Writing it marks an open recording unrecordable.
    kGfxCmdRefusedInRecording = 1 << 3,
    // Handled by the worker but never written by the client.
    kGfxCmdNotWritten = 1 << 4,
    // The worker publishes its read position after executing it.
    kGfxCmdWorkerPublish = 1 << 5,
};

// X(id, name, flags). Ids missing from the range 10001..10163 are written by no operation
// and reported as not handled by the worker.
#define GFX_COMMAND_LIST(X)                                                                                  \
    X(10001, InvalidateState, kGfxCmdNone)                                                                   \
    X(10003, SetMaxBufferedFrames, kGfxCmdNone)                                                              \
    X(10004, Clear, kGfxCmdPublish | kGfxCmdWorkerPublish)                                                   \
    X(10005, SetUserBackfaceMode, kGfxCmdNone)                                                               \
    X(10006, SetForceCullMode, kGfxCmdNone)                                                                  \
    X(10007, SetInvertProjectionMatrix, kGfxCmdNone)                                                         \
    X(10008, RenderTargetBarrier, kGfxCmdNone)                                                               \
    X(10009, CreateBlendState, kGfxCmdPublish | kGfxCmdWorkerPublish)                                        \
    X(10010, CreateDepthState, kGfxCmdPublish | kGfxCmdWorkerPublish)                                        \
    X(10011, CreateStencilState, kGfxCmdPublish | kGfxCmdWorkerPublish)                                      \
    X(10012, CreateRasterState, kGfxCmdPublish | kGfxCmdWorkerPublish)                                       \
    X(10013, SetBlendState, kGfxCmdNone)                                                                     \
    X(10014, SetDepthState, kGfxCmdNone)                                                                     \
    X(10015, SetStencilState, kGfxCmdNone)                                                                   \
    X(10016, SetRasterState, kGfxCmdNone)                                                                    \
    X(10017, SetSRGBWrite, kGfxCmdNone)                                                                      \
    X(10018, SetWorldMatrix, kGfxCmdNone)                                                                    \
    X(10019, SetViewMatrix, kGfxCmdNone)                                                                     \
    X(10020, SetProjectionMatrix, kGfxCmdNone)                                                               \
    X(10021, SetLODFade, kGfxCmdNone)                                                                        \
    X(10022, SetOddNegativeScale, kGfxCmdNone)                                                               \
    X(10023, SetViewport, kGfxCmdNone)                                                                       \
    X(10024, SetScissorRect, kGfxCmdNone)                                                                    \
    X(10025, DisableScissor, kGfxCmdNone)                                                                    \
    X(10026, SetTextures, kGfxCmdNone)                                                                       \
    X(10027, SetTextureParams, kGfxCmdPublish | kGfxCmdWorkerPublish)                                        \
    X(10028, SetMaterialProperties, kGfxCmdNone)                                                             \
    X(10029, CreateGpuProgram, kGfxCmdPublish | kGfxCmdWait | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)    \
    X(10030, SetShadersMainThread, kGfxCmdNone)                                                              \
    X(10031, DestroySubProgram, kGfxCmdRefusedInRecording)                                                   \
    X(10032, RegisterConstantBuffer, kGfxCmdNone)                                                            \
    X(10033, EndGeometryJobFrame, kGfxCmdPublish | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)               \
    X(10034, EndGeometryJob, kGfxCmdThreadedOnly)                                                            \
    X(10035, ScheduleGeometryJobs, kGfxCmdPublish | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)              \
    X(10036, ScheduleDynamicGeometryJobs, kGfxCmdPublish | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)       \
    X(10037, BeginDynamicBatching, kGfxCmdThreadedOnly)                                                      \
    X(10038, AddBatchedDrawStats, kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)                                \
    X(10039, DynamicBatchMesh, kGfxCmdPublish | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)                  \
    X(10040, DynamicBatchBillboard, kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)                              \
    X(10041, DynamicBatchSprite, kGfxCmdPublish | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)                \
    X(10042, EndDynamicBatching, kGfxCmdPublish | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)                \
    X(10043, AddDrawCallStats, kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)                                   \
    X(10044, IncrementFrameStatCounter, kGfxCmdThreadedOnly)                                                 \
    X(10045, ReleaseSharedMeshData, kGfxCmdThreadedOnly)                                                     \
    X(10046, ReleaseSharedTextureData, kGfxCmdThreadedOnly)                                                  \
    X(10047, ReleaseSharedJobData, kGfxCmdThreadedOnly)                                                      \
    X(10048, CreateSkinPoseBuffer, kGfxCmdPublish | kGfxCmdThreadedOnly)                                     \
    X(10049, DeleteSkinPoseBuffer, kGfxCmdPublish | kGfxCmdThreadedOnly)                                     \
    X(10050, UpdateSkinPoseBuffer, kGfxCmdPublish | kGfxCmdThreadedOnly)                                     \
    X(10051, SkinOnGPU, kGfxCmdPublish | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)                         \
    X(10052, CreateRenderColorSurface, kGfxCmdWorkerPublish)                                                 \
    X(10053, CreateRenderDepthSurface, kGfxCmdWorkerPublish)                                                 \
    X(10054, DestroyRenderSurface, kGfxCmdWorkerPublish)                                                     \
    X(10055, DiscardContents, kGfxCmdWorkerPublish)                                                          \
    X(10056, SetRenderTargets, kGfxCmdPublish | kGfxCmdWorkerPublish)                                        \
    X(10057, ResolveColorSurface, kGfxCmdWorkerPublish)                                                      \
    X(10058, ResolveDepthIntoTexture, kGfxCmdWorkerPublish)                                                  \
    X(10059, SetRenderSurfaceFlags, kGfxCmdWorkerPublish)                                                    \
    X(10060, RegisterNativeTexture, kGfxCmdPublish)                                                          \
    X(10061, UnregisterNativeTexture, kGfxCmdPublish)                                                        \
    X(10062, UploadTexture2D, kGfxCmdPublish | kGfxCmdRefusedInRecording | kGfxCmdWorkerPublish)             \
    X(10063, UploadTextureSubData2D, kGfxCmdPublish | kGfxCmdRefusedInRecording | kGfxCmdWorkerPublish)      \
    X(10064, UploadTextureCube, kGfxCmdPublish | kGfxCmdRefusedInRecording | kGfxCmdWorkerPublish)           \
    X(10065, UploadTexture3D, kGfxCmdPublish | kGfxCmdRefusedInRecording | kGfxCmdWorkerPublish)             \
    X(10066, DeleteTexture, kGfxCmdWorkerPublish)                                                            \
    X(10067, CreateSparseTexture,                                                                            \
      kGfxCmdPublish | kGfxCmdWait | kGfxCmdRefusedInRecording | kGfxCmdWorkerPublish)                       \
    X(10068, UploadSparseTextureTile, kGfxCmdPublish | kGfxCmdRefusedInRecording | kGfxCmdWorkerPublish)     \
    X(10069, BeginFrame, kGfxCmdNone)                                                                        \
    X(10070, EndFrame, kGfxCmdNone)                                                                          \
    X(10071, PresentFrame, kGfxCmdPublish | kGfxCmdWorkerPublish)                                            \
    X(10072, HandleInvalidState, kGfxCmdWait | kGfxCmdNotWritten)                                            \
    X(10073, FinishRendering, kGfxCmdPublish | kGfxCmdWait)                                                  \
    X(10074, InsertCPUFence, kGfxCmdPublish | kGfxCmdThreadedOnly)                                           \
    X(10075, ImmediateVertex, kGfxCmdPublish | kGfxCmdWorkerPublish)                                         \
    X(10076, ImmediateNormal, kGfxCmdWorkerPublish)                                                          \
    X(10077, ImmediateColor, kGfxCmdWorkerPublish)                                                           \
    X(10078, ImmediateTexCoordAll, kGfxCmdWorkerPublish)                                                     \
    X(10079, ImmediateTexCoord, kGfxCmdWorkerPublish)                                                        \
    X(10080, ImmediateBegin, kGfxCmdPublish)                                                                 \
    X(10081, ImmediateEnd, kGfxCmdPublish | kGfxCmdWorkerPublish)                                            \
    X(10082, CaptureScreenshot, kGfxCmdPublish | kGfxCmdWait | kGfxCmdWorkerPublish)                         \
    X(10083, ReadbackImage, kGfxCmdPublish | kGfxCmdWait)                                                    \
    X(10084, GrabIntoRenderTexture, kGfxCmdPublish | kGfxCmdWorkerPublish)                                   \
    X(10085, SetActiveContext, kGfxCmdPublish | kGfxCmdWait)                                                 \
    X(10086, ResetFrameStats, kGfxCmdNone)                                                                   \
    X(10087, BeginFrameStats, kGfxCmdNone)                                                                   \
    X(10088, EndFrameStats, kGfxCmdNone)                                                                     \
    X(10089, SaveFrameStats, kGfxCmdNone)                                                                    \
    X(10090, RestoreFrameStats, kGfxCmdNone)                                                                 \
    X(10091, SynchronizeFrameStats, kGfxCmdThreadedOnly)                                                     \
    X(10092, SetGlobalDepthBias, kGfxCmdNone)                                                                \
    X(10094, SetWireframe, kGfxCmdNone)                                                                      \
    X(10095, Quit, kGfxCmdPublish | kGfxCmdWait)                                                             \
    X(10096, CreateIndexBuffer, kGfxCmdPublish)                                                              \
    X(10097, UpdateIndexBuffer, kGfxCmdNone)                                                                 \
    X(10098, EndWriteIndices, kGfxCmdPublish)                                                                \
    X(10099, DeleteIndexBuffer, kGfxCmdPublish)                                                              \
    X(10100, CreateVertexBuffer, kGfxCmdPublish)                                                             \
    X(10101, UpdateVertexBuffer, kGfxCmdNone)                                                                \
    X(10102, EndWriteVertices, kGfxCmdPublish)                                                               \
    X(10103, DeleteVertexBuffer, kGfxCmdPublish)                                                             \
    X(10104, GetVertexDeclaration, kGfxCmdPublish | kGfxCmdThreadedOnly)                                     \
    X(10105, DrawBuffers, kGfxCmdPublish | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)                       \
    X(10106, DynamicVBOChunk, kGfxCmdPublish | kGfxCmdWorkerPublish)                                         \
    X(10107, DynamicVBODrawChunk, kGfxCmdPublish | kGfxCmdWorkerPublish)                                     \
    X(10108, EndDynamicVBOFrame, kGfxCmdPublish | kGfxCmdThreadedOnly | kGfxCmdWorkerPublish)                \
    X(10109, CallDisplayList, kGfxCmdNone)                                                                   \
    X(10110, EndDisplayList, kGfxCmdNone)                                                                    \
    X(10117, AllocRenderSurface, kGfxCmdWorkerPublish)                                                       \
    X(10118, CopyRenderSurfaceDesc, kGfxCmdWorkerPublish)                                                    \
    X(10119, DeallocRenderSurface, kGfxCmdWorkerPublish)                                                     \
    X(10120, ReleaseContext, kGfxCmdPublish | kGfxCmdWait | kGfxCmdThreadedOnly)                             \
    X(10121, AcquireContext, kGfxCmdPublish | kGfxCmdWait | kGfxCmdThreadedOnly)                             \
    X(10131, IssuePluginEvent, kGfxCmdNone)                                                                  \
    X(10132, IssuePluginEventCallback, kGfxCmdNone)                                                          \
    X(10133, SetComputeBufferData, kGfxCmdPublish | kGfxCmdRefusedInRecording)                               \
    X(10134, GetComputeBufferData, kGfxCmdPublish | kGfxCmdWait | kGfxCmdWorkerPublish)                      \
    X(10135, CopyComputeBufferCount, kGfxCmdNone)                                                            \
    X(10136, SetRandomWriteTargetTexture, kGfxCmdNone)                                                       \
    X(10137, SetRandomWriteTargetBuffer, kGfxCmdNone)                                                        \
    X(10138, ClearRandomWriteTargets, kGfxCmdNone)                                                           \
    X(10139, CreateComputeProgram, kGfxCmdPublish | kGfxCmdRefusedInRecording)                               \
    X(10140, DestroyComputeProgram, kGfxCmdNone)                                                             \
    X(10141, ResolveComputeProgramResources, kGfxCmdPublish | kGfxCmdWait)                                   \
    X(10142, CreateComputeConstantBuffers, kGfxCmdWorkerPublish)                                             \
    X(10143, DestroyComputeConstantBuffers, kGfxCmdWorkerPublish)                                            \
    X(10144, CreateComputeBuffer, kGfxCmdNone)                                                               \
    X(10145, DestroyComputeBuffer, kGfxCmdNone)                                                              \
    X(10146, UpdateComputeConstantBuffers, kGfxCmdPublish | kGfxCmdWorkerPublish)                            \
    X(10147, ReleaseComputeResource, kGfxCmdNone)                                                            \
    X(10148, UpdateComputeResources, kGfxCmdWorkerPublish)                                                   \
    X(10149, DispatchComputeProgram, kGfxCmdNone)                                                            \
    X(10150, DrawNullGeometry, kGfxCmdNone)                                                                  \
    X(10151, DrawNullGeometryIndirect, kGfxCmdNone)                                                          \
    X(10154, SetStereoTarget, kGfxCmdNone)                                                                   \
    X(10155, InvokeVRDeviceEvent, kGfxCmdNone)                                                               \
    X(10156, InvokeVRDeviceUpdate, kGfxCmdNone)                                                              \
    X(10157, InvokeVRDeviceQuery, kGfxCmdNone)                                                               \
    X(10158, SetTextureName, kGfxCmdNone)                                                                    \
    X(10159, SetRenderSurfaceName, kGfxCmdNone)                                                              \
    X(10160, SetVertexBufferName, kGfxCmdNone)                                                               \
    X(10161, SetIndexBufferName, kGfxCmdNone)                                                                \
    X(10162, SetGpuProgramName, kGfxCmdNone)                                                                 \
    X(10163, SetRenderTargetDisplay, kGfxCmdPublish)

// Names for the ids of the list, generated so that SetViewport becomes kGfxCmd_SetViewport with
// the value 10023. The 32-bit underlying type matches the width in which BeginCommand writes the
// id. The numbers are spelled out in the list and not counted by position, so moving a row changes
// nothing, while editing its number changes what the reader of a stream receives. An id without a
// row, such as 10002 or 10093, has no constant.
enum GfxCommand : std::uint32_t
{
// Builds the constant's name by token pasting and ignores the flags, since an enumerator needs
// just a name and a value. The macro must still take three parameters because the list passes
// three to whichever macro it is given. The trailing comma separates the enumerators, and C++
// accepts it after the last one too.
#define GFX_COMMAND_ENUM(id, name, flags) kGfxCmd_##name = id,
    // The helper macro has to be defined before this expansion and is undefined right after it, so
    // that another expansion of the list can define its own. A row added to the list turns up here
    // as a new constant with no further edit, but its id must lie between the two bounds below or
    // the compile-time check fails.
    GFX_COMMAND_LIST(GFX_COMMAND_ENUM)
#undef GFX_COMMAND_ENUM
};

// Lowest id of the list and the base of the table index: 10001 is slot 0 and 10163 is slot 162.
// The lookups compare an id with this bound before subtracting it. The arithmetic is unsigned, so
// a smaller id such as 0 would otherwise wrap round to a huge index.
const std::uint32_t kGfxCommandFirst = 10001;
// Highest id of the list, itself a valid id. A command added past 10163 needs this bound raised as
// well, which enlarges the table and the duplicate check with it. If the bound stayed put,
// CommandIdsAreUnique would return false and the static assertion would stop the build.
const std::uint32_t kGfxCommandLast = 10163;
// Length of the id range with its gaps: 10163 - 10001 + 1 = 163 slots. This is more than the
// number of commands, since ids such as 10002, 10093 and 10111 to 10116 have no row; their slots
// keep flags of 0 and a null name. The plus one is needed because both bounds are valid ids:
// without it slot 162, which belongs to SetRenderTargetDisplay, would lie outside the array.
const std::uint32_t kGfxCommandCount = kGfxCommandLast - kGfxCommandFirst + 1;

// True for an id of the list.
bool IsKnownGfxCommand(std::uint32_t id);
// The rules of an id of the list; kGfxCmdNone for any other value.
std::uint32_t GetGfxCommandFlags(std::uint32_t id);
// The operation name of an id of the list; null for any other value.
const char* GetGfxCommandName(std::uint32_t id);
