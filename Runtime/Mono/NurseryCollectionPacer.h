#pragma once
// When to collect the script collector's nursery at the end of a frame. A nursery collection
// moves every object still alive into the old generation, and the old generation's collections
// hand its emptied blocks back to the system, so that what a collection moves lands in freshly
// mapped pages. The objects a frame makes and drops are alive while it runs and dead once its
// scripts have ended: a nursery collected then moves almost nothing. The pacer tells, once a
// frame, whether the next frame would fill the nursery, so that it is collected now rather than
// by the runtime in the middle of that frame.
//
// What it reads: the main thread's allocated bytes (a running total) and the runtime's count
// of collections (nursery and old generation together: both empty the nursery). What it keeps:
// the main thread's bytes since the nursery was last emptied, the largest frame of the last
// few, and the bytes the nursery takes between two collections. The last starts at the
// configured nursery size and is learnt from the collections the runtime takes by itself in a
// frame that made what was foreseen (pinned objects and other threads take room of their own).
// Pure arithmetic: no runtime call, no allocation; main thread only.

#include <cstdint>

class NurseryCollectionPacer
{
public:
    // The frames whose allocation foretells the next one's (their largest).
    static constexpr int kFramesRemembered = 8;

    explicit NurseryCollectionPacer(int64_t configuredNurseryBytes);

    // At a frame's end, with the main thread's allocated bytes so far and the runtime's count
    // of collections: whether to collect the nursery now. False on the first call (it only
    // starts counting), while a frame makes half the nursery or more (a collection then moves
    // as much wherever it falls) and while the next frame fits.
    bool ShouldCollectAtFrameEnd(int64_t allocatedBytes, int64_t collections);
    // After the caller collected the nursery, the same two figures read again, and the bytes
    // the collection moved out of the nursery (the old generation's growth across it). When
    // that is half a frame or more, the frame's objects outlive its end (a frame keeps what
    // the last one made, say) and a collection moves as much wherever it falls: the pacer then
    // leaves the next kHoldOffEmptyings emptyings (twice as many each time again, up to
    // kLongestHoldOff) to the runtime before it tries again.
    void NurseryCollectedAtFrameEnd(int64_t allocatedBytes, int64_t collections, int64_t movedBytes);

    static constexpr int kHoldOffEmptyings = 8;
    static constexpr int kLongestHoldOff = 64;

    // The bytes the main thread may make between two collections, as learnt so far.
    int64_t GetUsableNurseryBytes() const { return m_UsableBytes; }
    // The largest allocation of the last frames.
    int64_t GetNextFrameEstimate() const;
    // The collections the runtime took by itself since the first call (ours not counted).
    int64_t GetRuntimeCollections() const { return m_RuntimeCollections; }
    int64_t GetFrameEndCollections() const { return m_FrameEndCollections; }
    // The emptyings still left to the runtime (0: the pacer collects where it should).
    int64_t GetHeldOffEmptyings() const { return m_HeldOff; }

private:
    void LearnFromRuntimeCollection(int64_t frameBytes, int64_t collectionsInFrame);

    int64_t m_ConfiguredBytes;
    int64_t m_UsableBytes;
    bool m_Started = false;
    // The main thread's total when the nursery was last emptied, and by how much that may be
    // early: a collection the runtime took in a frame is placed at the frame's start. Before
    // the first emptying seen, the nursery's fill is not known.
    static constexpr int64_t kUnknownBase = -1;
    int64_t m_BaseBytes = 0;
    int64_t m_BaseUncertainty = 0;
    int64_t m_PreviousBytes = 0;
    int64_t m_Collections = 0;
    int64_t m_FrameBytes[kFramesRemembered] = {};
    int m_NextFrameSlot = 0;
    // A runtime's collection that showed less than half the estimate, waiting for the next to
    // confirm it (0: none).
    int64_t m_SmallSample = 0;
    // Emptyings left to the runtime, and the length of the last such wait.
    int64_t m_HeldOff = 0;
    int64_t m_LastHoldOff = 0;
    int64_t m_RuntimeCollections = 0;
    int64_t m_FrameEndCollections = 0;
};
