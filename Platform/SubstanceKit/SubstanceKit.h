#pragma once
// The procedural-texture kit: an engine that computes texture outputs of linked graphs from
// input values, and a linker that turns a package (an assembly of graphs) plus a selection of
// outputs into the engine's linked binary.
//
// Both work over this build's own versioned formats:
// - A package ("ZSBS", version 1) lists graphs; each graph has named inputs (UID, internal
//   type, default value) and outputs (UID, size as power-of-two exponents, and how the output
//   is computed: a constant colour, the colour of an input, or the pixels of an image input).
// - A linked binary ("ZSLK", version 1) holds the inputs of every pushed graph, the inputs
//   whose value was fixed at link time, the source outputs and the shuffled outputs the
//   engine computes (each channel taken from a source output's channel, optionally through a
//   level mapping).
// Every call returns 0 on success. Computation is deterministic: the same linked binary and
// inputs give the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum SubstanceKitError : int
{
    kSubstanceKitOk = 0,
    kSubstanceKitBadArgument = 1,
    kSubstanceKitBadData = 2,
    kSubstanceKitBadIndex = 3,
    kSubstanceKitNoMemory = 4,
    kSubstanceKitBadState = 5,
    kSubstanceKitBadVersion = 6
};

// API versions and the platform number the callers pass.
constexpr uint32_t kSubstanceKitEngineVersion = 0x10004;
constexpr uint32_t kSubstanceKitLinkerVersion = 0x10001;
constexpr int kSubstanceKitLinkerPlatform = 19;

struct SubstanceKitContext;       // engine context
struct SubstanceKitEngineHandle;  // one linked binary ready to compute
struct SubstanceKitLinkerContext; // linker context
struct SubstanceKitLinkerHandle;  // one link run

// The value of an image input as the engine reads it: the caller owns the pixels.
struct SubstanceKitEngineImage
{
    void* pixels;
    uint16_t width;
    uint16_t height;
    uint8_t format; // request format byte: 0 RGBA, 8 RGB, 12 grey; bit 0x10 for 16 bits
    uint8_t mipCount;
    uint8_t channelOrder;
    uint8_t spare;
};

// One computed output. The buffer comes from the context's allocation callback and belongs
// to the caller afterwards.
struct SubstanceKitTextureResult
{
    void* buffer;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat; // the output format code the output was added with
    uint8_t channelOrder;
    uint8_t mipCount; // as requested; 0: the full chain
    uint8_t reserved;
};

// The engine's request for the pixels of an image input (24 bytes).
struct SubstanceKitImageRequest
{
    uint8_t unused[12];
    int32_t width;
    int32_t height;
    uint8_t format;
    uint8_t channelOrder;
    uint8_t spare[2];
};
static_assert(sizeof(SubstanceKitImageRequest) == 24, "the image request is 24 bytes");

// Hard resources: 88 bytes, per-processor switches at bytes 4-35 (9 on, 1 off) and the memory
// budget (bytes, 0 for no limit) as a 4-byte value at byte 68.
constexpr size_t kSubstanceKitHardResourcesSize = 88;
constexpr size_t kSubstanceKitSwitchOffset = 4;
constexpr int kSubstanceKitSwitchCount = 32;
constexpr size_t kSubstanceKitBudgetOffset = 68;
constexpr uint8_t kSubstanceKitProcessorOn = 9;
constexpr uint8_t kSubstanceKitProcessorOff = 1;
struct SubstanceKitHardResources
{
    uint8_t reserved0[4];
    uint8_t processorSwitches[kSubstanceKitSwitchCount];
    uint8_t reserved1[32];
    uint32_t memoryBudget;
    uint8_t reserved2[16];
};
static_assert(sizeof(SubstanceKitHardResources) == kSubstanceKitHardResourcesSize, "88 bytes");
static_assert(offsetof(SubstanceKitHardResources, processorSwitches) == kSubstanceKitSwitchOffset, "byte 4");
static_assert(offsetof(SubstanceKitHardResources, memoryBudget) == kSubstanceKitBudgetOffset, "byte 68");

struct SubstanceKitInputDescription
{
    uint32_t uid;
    uint32_t type;
    const char* name; // valid while the handle lives
};

struct SubstanceKitOutputDescription
{
    uint32_t uid; // the output's current UID
    uint32_t formatCode;
    uint32_t width;
    uint32_t height;
    int32_t mipCount;
};

// Shuffle description: four channel entries in destination order, then the levels switch.
struct SubstanceKitShuffleChannel
{
    int32_t sourceUID;
    int32_t sourceChannel; // 0 red, 1 green, 2 blue, 3 alpha
    float levelLow;
    float levelHigh;
};
struct SubstanceKitShuffle
{
    SubstanceKitShuffleChannel channels[4];
    int32_t useLevels;
};

// Output format codes the linker accepts.
constexpr int kSubstanceKitFormatRaw = 0;
constexpr int kSubstanceKitFormatDXT1 = 1;
constexpr int kSubstanceKitFormatDXT5 = 17;

// Callback indices of the engine context.
enum SubstanceKitCallback : int
{
    kSubstanceKitCallbackOutputComputed = 2, // void(engine handle, output index, user data)
    kSubstanceKitCallbackBudgetExceeded = 3, // void(engine handle, user data)
    kSubstanceKitCallbackMalloc = 5,         // void*(size, alignment)
    kSubstanceKitCallbackFree = 6,           // void(pointer)
    kSubstanceKitCallbackImageInput = 9,     // void(engine handle, user data, input index, 0, request)
    kSubstanceKitCallbackIgnored = 10        // void(void*, void*, void*, void*)
};
typedef void (*SubstanceKitFunction)();
typedef void (*SubstanceKitOutputComputedFunction)(SubstanceKitEngineHandle*, uint32_t outputIndex,
                                                   void* userData);
typedef void (*SubstanceKitBudgetFunction)(SubstanceKitEngineHandle*, void* userData);
typedef void* (*SubstanceKitMallocFunction)(size_t size, size_t alignment);
typedef void (*SubstanceKitFreeFunction)(void* pointer);
typedef void (*SubstanceKitImageInputFunction)(SubstanceKitEngineHandle*, void* userData, uint32_t inputIndex,
                                               void* reserved, const SubstanceKitImageRequest* request);
// Linker callback of kind 4 (UID collision): object kind (0 output, 1 input), previous UID,
// new UID.
typedef void (*SubstanceKitLinkerUIDFunction)(int objectKind, uint32_t previousUID, uint32_t newUID);
constexpr int kSubstanceKitLinkerCallbackUIDCollision = 4;

// Input push flags.
constexpr uint32_t kSubstanceKitPushHint = 0x800;

// ---- Engine ----
int substanceKitContextCreate(SubstanceKitContext** context, void* userData, uint32_t version,
                              uint32_t reserved);
int substanceKitContextSetCallback(SubstanceKitContext* context, int index, SubstanceKitFunction function);
int substanceKitContextRelease(SubstanceKitContext* context);
// Size 0: the size stored in the binary's header is taken. The data must outlive the handle.
int substanceHandleInit(SubstanceKitEngineHandle** handle, SubstanceKitContext* context, const void* data,
                        size_t size);
int substanceKitHandleRelease(SubstanceKitEngineHandle* handle);
int substanceKitHandleGetInputDesc(SubstanceKitEngineHandle* handle, uint32_t index,
                                   SubstanceKitInputDescription* description);
int substanceKitHandleSetHardResources(SubstanceKitEngineHandle* handle, int reserved, const void* record,
                                       int reserved2, int reserved3);
// Reads the hard-resource record last set (tests and diagnostics).
const uint8_t* substanceKitHandleGetHardResources(const SubstanceKitEngineHandle* handle);
// value: 4 floats (types 0-3), 4 ints (4, 8, 9, 10) or a SubstanceKitEngineImage* kept by
// pointer (5); null for a hint.
int substanceKitHandlePushInput(SubstanceKitEngineHandle* handle, uint32_t flags, uint32_t index,
                                uint32_t type, const void* value, int reserved);
// Flags 2 queue the outputs for the next start; with 0x800 they are only announced.
int substanceKitHandlePushOutputs(SubstanceKitEngineHandle* handle, uint32_t flags, const uint32_t* uids,
                                  uint32_t count, int reserved);
int substanceKitHandleStart(SubstanceKitEngineHandle* handle, int reserved);
int substanceKitHandleFinish(SubstanceKitEngineHandle* handle);
int substanceKitHandleGetOutputDesc(SubstanceKitEngineHandle* handle, uint32_t index,
                                    SubstanceKitOutputDescription* description);
int substanceKitHandleGetOutputData(SubstanceKitEngineHandle* handle, int mode, uint32_t uid, int reserved,
                                    SubstanceKitTextureResult* result);
// Number of computations the handle ran (tests and diagnostics).
uint32_t substanceKitHandleGetComputeCount(const SubstanceKitEngineHandle* handle);

// ---- Linker ----
int substanceKitLinkerContextCreate(SubstanceKitLinkerContext** context, uint32_t version, int platform);
int substanceKitLinkerContextSetCallback(SubstanceKitLinkerContext* context, int kind,
                                         SubstanceKitFunction function);
int substanceKitLinkerContextRelease(SubstanceKitLinkerContext* context);
int substanceKitLinkerHandleCreate(SubstanceKitLinkerHandle** handle, SubstanceKitLinkerContext* context);
int substanceKitLinkerHandleRelease(SubstanceKitLinkerHandle* handle);
int substanceLinkerHandlePushAssemblyMemory(SubstanceKitLinkerHandle* handle, const void* bytes, size_t size);
int substanceKitLinkerHandleAddShuffledOutput(SubstanceKitLinkerHandle* handle, uint32_t* newUID,
                                              int formatCode, int mipCount, int reserved,
                                              const SubstanceKitShuffle* shuffle);
int substanceKitLinkerHandleFixInput(SubstanceKitLinkerHandle* handle, uint32_t uid, const int32_t values[4]);
// Mode 2 clears the selection, mode 1 selects the shuffled outputs made from a source UID.
int substanceLinkerHandleSelectOutputs(SubstanceKitLinkerHandle* handle, int mode, uint32_t uid);
// The linked binary stays owned by the linker handle until it is released.
int substanceLinkerHandleLink(SubstanceKitLinkerHandle* handle, const void** data, size_t* size);

// ---- Packages (what the sample builder and tests write, what the linker reads) ----
struct SubstanceKitGraphInput
{
    uint32_t uid = 0;
    uint8_t type = 0; // internal input type
    std::string name;
    float defaults[4] = {0, 0, 0, 0};
};
enum SubstanceKitOutputOp : uint8_t
{
    kSubstanceKitOpConstant = 0,   // the output's constant colour
    kSubstanceKitOpInputColor = 1, // the first four components of an input, 0..1 each
    kSubstanceKitOpImageInput = 2  // the pixels of an image input, resampled to the size
};
struct SubstanceKitGraphOutput
{
    uint32_t uid = 0;
    uint8_t widthLog2 = 0;
    uint8_t heightLog2 = 0;
    uint8_t op = kSubstanceKitOpConstant;
    uint8_t color[4] = {0, 0, 0, 255};
    uint32_t inputUID = 0;
};
struct SubstanceKitGraph
{
    std::string name;
    std::vector<SubstanceKitGraphInput> inputs;
    std::vector<SubstanceKitGraphOutput> outputs;
};

constexpr int kSubstanceKitMaxSizeLog2 = 12;

// A graph of one float4 colour input and one square output of 2^sizeLog2 pixels filled from it.
SubstanceKitGraph SubstanceKitMakeFillGraph(const std::string& name, uint32_t inputUID,
                                            const std::string& inputName, uint32_t outputUID, int sizeLog2);

std::vector<uint8_t> SubstanceKitWritePackage(const std::vector<SubstanceKitGraph>& graphs);
// False for anything that is not a whole version-1 package (bad magic, version, a length
// past the end, trailing bytes, a size exponent above 12, an unknown operation).
bool SubstanceKitReadPackage(const void* bytes, size_t size, std::vector<SubstanceKitGraph>& graphs);
