/*
 * One macro list turns each label into a numbered enumerator, a global object of its own type and,
 * in MemLabels.cpp, a printable name. Callers hand the object or the enumerator to a MemLabelId
 * parameter; both convert implicitly. The value then travels through the allocation functions to
 * the manager, which uses it as an index into tables of kMemLabelCount entries, so listed numbers
 * must be unique and below that count. A block is best released under the label it was made with,
 * because any other label can cost a search for its owner.
 */
#pragma once
// Memory labels and the labelled allocation front. Every engine allocation names a label;
// the label selects the allocator that serves it. This header stays small: it is included
// nearly everywhere.

#include <cstddef>
#include <cstdint>
#include <new>

// X(name, identifier) for every label of the system. Identifier 94 is reserved.
#define ZELVA_MEM_LABELS(X)                                                                                  \
    X(kMemDefault, 0)                                                                                        \
    X(kMemPermanent, 1)                                                                                      \
    X(kMemNewDelete, 2)                                                                                      \
    X(kMemMallocFree, 3)                                                                                     \
    X(kMemThread, 4)                                                                                         \
    X(kMemPVS, 5)                                                                                            \
    X(kMemManager, 6)                                                                                        \
    X(kMemDynamicGeometry, 7)                                                                                \
    X(kMemVertexData, 8)                                                                                     \
    X(kMemImmediateGeometry, 9)                                                                              \
    X(kMemGeometry, 10)                                                                                      \
    X(kMemBatchedGeometry, 11)                                                                               \
    X(kMemParticles, 12)                                                                                     \
    X(kMemTexture, 13)                                                                                       \
    X(kMemShader, 14)                                                                                        \
    X(kMemTextureCache, 15)                                                                                  \
    X(kMemGfxDevice, 16)                                                                                     \
    X(kMemGfxThread, 17)                                                                                     \
    X(kMemAnimation, 18)                                                                                     \
    X(kMemAudio, 19)                                                                                         \
    X(kMemAudioData, 20)                                                                                     \
    X(kMemAudioProcessing, 21)                                                                               \
    X(kMemAudioTemp, 22)                                                                                     \
    X(kMemFMOD, 23)                                                                                          \
    X(kMemFMODStream, 24)                                                                                    \
    X(kMemFMODSample, 25)                                                                                    \
    X(kMemFMODExtraDSP, 26)                                                                                  \
    X(kMemFont, 27)                                                                                          \
    X(kMemPhysics, 28)                                                                                       \
    X(kMemPhysics2D, 29)                                                                                     \
    X(kMemSerialization, 30)                                                                                 \
    X(kMemInput, 31)                                                                                         \
    X(kMemIO, 32)                                                                                            \
    X(kMemIO2, 33)                                                                                           \
    X(kMemThreadStack, 34)                                                                                   \
    X(kMemJobScheduler, 35)                                                                                  \
    X(kMemTextAsset, 36)                                                                                     \
    X(kMemGarbageCollector, 37)                                                                              \
    X(kMemGLib, 38)                                                                                          \
    X(kMemGLibImage, 39)                                                                                     \
    X(kMemMono, 40)                                                                                          \
    X(kMemMonoCode, 41)                                                                                      \
    X(kMemScriptingNativeRuntime, 42)                                                                        \
    X(kMemBaseObject, 43)                                                                                    \
    X(kMemResource, 44)                                                                                      \
    X(kMemRenderer, 45)                                                                                      \
    X(kMemTransform, 46)                                                                                     \
    X(kMemFile, 47)                                                                                          \
    X(kMemNetwork, 48)                                                                                       \
    X(kMemWebCam, 49)                                                                                        \
    X(kMemProfiler, 50)                                                                                      \
    X(kMemMemoryProfiler, 51)                                                                                \
    X(kMemMemoryProfilerString, 52)                                                                          \
    X(kMemCulling, 53)                                                                                       \
    X(kMemSkinning, 54)                                                                                      \
    X(kMemTerrain, 55)                                                                                       \
    X(kMemTerrainPhysics, 56)                                                                                \
    X(kMemShadow, 57)                                                                                        \
    X(kMemSTL, 58)                                                                                           \
    X(kMemString, 59)                                                                                        \
    X(kMemStaticString, 60)                                                                                  \
    X(kMemDynamicArray, 61)                                                                                  \
    X(kMemUTF16String, 62)                                                                                   \
    X(kMemUtility, 63)                                                                                       \
    X(kMemCurl, 64)                                                                                          \
    X(kMemPoolAlloc, 65)                                                                                     \
    X(kMemAI, 66)                                                                                            \
    X(kMemAssetServerCache, 67)                                                                              \
    X(kMemTypeTree, 68)                                                                                      \
    X(kMemScriptManager, 69)                                                                                 \
    X(kMemSubstance, 70)                                                                                     \
    X(kMemSprites, 71)                                                                                       \
    X(kMemGI, 72)                                                                                            \
    X(kMemZnet, 73)                                                                                          \
    X(kMemClusterRenderer, 74)                                                                               \
    X(kMemClusterInput, 75)                                                                                  \
    X(kMemDirector, 76)                                                                                      \
    X(kMemGPUMemory, 77)                                                                                     \
    X(kMemCloudService, 78)                                                                                  \
    X(kMemWebRequest, 79)                                                                                    \
    X(kMemVR, 80)                                                                                            \
    X(kMemSceneManager, 81)                                                                                  \
    X(kMemEditorGui, 82)                                                                                     \
    X(kMemEditorUtility, 83)                                                                                 \
    X(kMemVersionControl, 84)                                                                                \
    X(kMemUndoBuffer, 85)                                                                                    \
    X(kMemUndo, 86)                                                                                          \
    X(kMemAssetDatabase, 87)                                                                                 \
    X(kMemStreamingManager, 88)                                                                              \
    X(kMemPreviewImage, 89)                                                                                  \
    X(kMemAssetImporter, 90)                                                                                 \
    X(kMemFBXImporter, 91)                                                                                   \
    X(kMemEditorGi, 92)                                                                                      \
    X(kMemYaml, 93)                                                                                          \
    X(kMemCADImporter, 95)                                                                                   \
    X(kMemZelvaConnect, 96)                                                                                  \
    X(kMemTempAlloc, 97)                                                                                     \
    X(kMemWebViewCallback, 98)                                                                               \
    X(kMemTempJobAlloc, 99)                                                                                  \
    X(kMemTempOverflow, 100)                                                                                 \
    X(kMemPS3VideoMemory, 101)                                                                               \
    X(kMemPS3RingBuffers, 102)                                                                               \
    X(kMemPS3RSXBuffers, 103)                                                                                \
    X(kMemPS3DelayedRelease, 104)                                                                            \
    X(kMemPSP2GXMBuffers, 105)                                                                               \
    X(kMemPSP2GXMVertexData, 106)                                                                            \
    X(kMemPS4ShaderUcode, 107)                                                                               \
    X(kMemWinRTTLS, 108)                                                                                     \
    X(kMemXboxOneGpuMemory, 109)                                                                             \
    X(kMemGIS, 110)                                                                                          \
    X(kMemWiiUMP4, 111)                                                                                      \
    X(kMemCafeOSDynLoad, 112)                                                                                \
    X(kMemInvalidAlloc, 113)                                                                                 \
    X(kMemSketchUp, 114)

// The fixed underlying type int keeps a label at 32 bits and lets the enum hold numbers outside
// the list, such as custom identifiers. Two list entries with the same number would share one slot
// in the manager's tables and in the name table, where the later name would replace the earlier
// one.
enum MemLabelIdentifier : int
{
// Pasting "Id" onto the name keeps the constant apart from the global object: kMemFont is the
// object, kMemFontId the compile-time constant 27. The comma ends each expansion, so the
// hand-written enumerators can follow the list directly.
#define ZELVA_MEM_LABEL_ENUM(name, id) name##Id = id,
    ZELVA_MEM_LABELS(ZELVA_MEM_LABEL_ENUM)
#undef ZELVA_MEM_LABEL_ENUM
        kMemLabelCount = 115,
    // One past the highest listed number, 114. The list has 114 entries because 94 is skipped, but
    // tables need 115 slots to be indexed directly. This value and kMemLabelCount are written by
    // hand, so a new label numbered 115 means raising both. GetAllocator answers null from here
    // on: an allocation under such a number fails, while a release still finds the block by
    // searching for its owner.
    kMemFirstCustomLabel = 115
};

// A declaration is enough for this type and the next, since they appear here only as pointer
// parameters that are never followed.
class AllocationRootReference;
struct ProfilerAllocationHeader;

// A label as it is passed around: one 32-bit identifier, by value.
struct MemLabelId
{
    // Range checks read this as unsigned, so a negative number is treated like one beyond the list
    // and never indexes a table.
    MemLabelIdentifier identifier;

    // A label nobody set is still usable: it has number 0 and is routed like kMemDefault.
    MemLabelId() : identifier(kMemDefaultId) {}
    // Deliberately not explicit: a plain enumerator can then be passed wherever a label is
    // expected, as in free_alloc_internal(p, kMemFontId).
    MemLabelId(MemLabelIdentifier id) : identifier(id) {}
    // The pointer is accepted and dropped, so labels built with different roots compare equal. A
    // bare nullptr as second argument does not compile, because it fits this constructor and the
    // next equally well; the argument needs a pointer type.
    MemLabelId(MemLabelIdentifier id, AllocationRootReference*) : identifier(id) {}
    MemLabelId(MemLabelIdentifier id, ProfilerAllocationHeader*) : identifier(id) {}

    // Changes this copy only. Blocks already allocated stay in the allocator that served them, so
    // an owner that relabels itself while holding blocks sends their release through the slower
    // search.
    void Initialize(MemLabelIdentifier id) { identifier = id; }
    MemLabelIdentifier GetIdentifier() const { return identifier; }
    // The left operand must already be a MemLabelId, since this is a member; the right one may be
    // a label object or an enumerator, which converts.
    bool operator==(const MemLabelId& other) const { return identifier == other.identifier; }
    bool operator!=(const MemLabelId& other) const { return identifier != other.identifier; }
};
// Guards the by-value passing used throughout: storing one of the constructors' pointer arguments
// as a member would enlarge the label and stop the build here.
static_assert(sizeof(MemLabelId) == 4, "a label is one 32-bit value");

// One global object per label, of its own type, holding the label's identifier. The
// objects are zero (constant-initialised) until InitializeMemoryLabels numbers them; that
// happens the first time the memory manager is reached.
#define ZELVA_MEM_LABEL_STRUCT(name, id)                                                                     \
    struct name##Struct                                                                                      \
    {                                                                                                        \
        MemLabelIdentifier label;                                                                            \
        operator MemLabelId() const { return MemLabelId(label); }                                            \
    };                                                                                                       \
    extern name##Struct name;
// For kMemFont this yields the type kMemFontStruct and an extern object kMemFont, defined in
// MemLabels.cpp from the same list. The conversion operator is what lets `new (kMemFont, ...)`
// match an operator that takes a MemLabelId. It reads the number at the moment of use, so an
// object converted before numbering gives 0, the number of kMemDefaultId. The enumerators have
// their value at compile time and do not depend on that order.
ZELVA_MEM_LABELS(ZELVA_MEM_LABEL_STRUCT)
#undef ZELVA_MEM_LABEL_STRUCT

// Numbers every label object. Idempotent; called by GetMemoryManager before it builds the
// manager.
void InitializeMemoryLabels();

// The name a report gives a label: the identifier's name without "kMem" ("Default",
// "NewDelete"), "Custom" for identifiers above 114, "Reserved" for 94.
const char* GetMemoryLabelName(MemLabelId label);

// Allocation options: bit 0 means the caller copes with failure; a failed request then
// returns null without the out-of-memory report.
enum AllocateOptions
{
    // The caller still gets null after the report, so the result needs a check with this option
    // too.
    kAllocateOptionNone = 0,
    // Tested with a bit mask, so it must stay a single bit and further options need bits of their
    // own. The out-of-memory report uses it for its own text buffer, so that a failure there does
    // not start a second report. While the manager is not active it hands back the fallback
    // allocator's result directly and consults no option.
    kAllocateOptionReturnNullIfOutOfMemory = 1
};

// Size 0 is served as 1 byte. Alignments up to 16 become 16 and larger ones round up to a power of
// two: 24 gives 32, 40 gives 64. Small requests are first offered to the calling thread's block
// list, if the label has one. Under kMemTempAlloc the thread's stack allocator is tried first,
// then the allocator of kMemDefault. The file and line serve only the failure report.
void* malloc_internal(size_t size, size_t align, MemLabelId label, int allocateOptions, const char* file,
                      int line);
// If count times size overflows, SIZE_MAX bytes are requested, which no heap can serve, instead of
// the small wrapped product: 2^33 elements of 2^33 bytes would wrap to 0 in 64 bits. Memory is
// cleared only after a successful allocation.
void* calloc_internal(size_t count, size_t size, size_t align, MemLabelId label, int allocateOptions,
                      const char* file, int line);
// A null block makes this a plain allocation; size 0 frees the block and returns null, so null
// does not always mean failure. If the label's allocator holds the block, that allocator resizes
// it. Otherwise a new block is made under the given label, the smaller of the old and new sizes is
// copied, and the old block is released. If that new allocation fails, the old block is left
// untouched and still belongs to the caller.
void* realloc_internal(void* ptr, size_t size, size_t align, MemLabelId label, int allocateOptions,
                       const char* file, int line);
// Null is ignored. If the label's allocator does not hold the block, the manager looks for the one
// that does, then tries the system heap, and logs an error if neither claims it. No destructor
// runs here; delete_internal adds that step.
void free_alloc_internal(void* ptr, MemLabelId label);

// Labelled operator new/delete: `new (kMemString, false, 16, __FILE__, __LINE__) T(...)`.
// The bool has no effect; the delete forms ignore every argument but the block and label.
// A failed allocation (after the out-of-memory report) makes the new-expression yield null
// without constructing anything.
void* operator new(size_t size, MemLabelId label, bool isRoot, size_t align, const char* file,
                   int line) noexcept;
// Being noexcept is what makes the compiler test the result for null before constructing elements.
// The size may include room for an element count placed ahead of the array, so the pointer the
// expression yields need not be the start of the block. delete_internal, which destroys one object
// and frees the address it is given, is therefore no counterpart to this form.
void* operator new[](size_t size, MemLabelId label, bool isRoot, size_t align, const char* file,
                     int line) noexcept;
// The compiler calls this by itself when a constructor throws inside the matching new-expression.
// It is chosen by its parameters after the first, which must stay identical to those of operator
// new; if they drift apart, no match is found and the block leaks on such a throw.
void operator delete(void* ptr, MemLabelId label, bool isRoot, size_t align, const char* file, int line);
// Runs when an element's constructor throws, after the elements already built have been destroyed.
void operator delete[](void* ptr, MemLabelId label, bool isRoot, size_t align, const char* file, int line);

// Destroys an object made with the labelled operator new and frees it under its label.
template <typename T> inline void delete_internal(T* ptr, MemLabelId label)
{
    // Needed ahead of the destructor call, which must not run on null; it gives the same tolerance
    // as a plain delete.
    if (ptr == nullptr)
        return;
    // Must come before the release, as the destructor may still read the object. The label was
    // passed by value, so it may even come from a member of the object being destroyed.
    ptr->~T();
    // The two casts accept a pointer to a const or volatile T, which does not convert to void*
    // directly. The address goes out as given, so ptr must point to the start of the block: a
    // base-class pointer at a non-zero offset would pass an address inside it, even if a virtual
    // destructor destroyed the whole object.
    free_alloc_internal(const_cast<void*>(static_cast<const volatile void*>(ptr)), label);
}
