#include "Runtime/Mono/NurseryCollectionPacer.h"

#include <algorithm>

NurseryCollectionPacer::NurseryCollectionPacer(int64_t configuredNurseryBytes)
    : m_ConfiguredBytes(std::max<int64_t>(configuredNurseryBytes, 0)), m_UsableBytes(m_ConfiguredBytes)
{
}

int64_t NurseryCollectionPacer::GetNextFrameEstimate() const
{
    return *std::max_element(m_FrameBytes, m_FrameBytes + kFramesRemembered);
}

bool NurseryCollectionPacer::ShouldCollectAtFrameEnd(int64_t allocatedBytes, int64_t collections)
{
    if (!m_Started)
    {
        // What the nursery held before is not known: counted from here, and not learnt from
        // until the nursery has been emptied once.
        m_Started = true;
        m_BaseBytes = m_PreviousBytes = allocatedBytes;
        m_BaseUncertainty = kUnknownBase;
        m_Collections = collections;
        return false;
    }
    const int64_t frameBytes = std::max<int64_t>(allocatedBytes - m_PreviousBytes, 0);
    if (collections != m_Collections)
    {
        // The runtime emptied the nursery during this frame (a collection of ours is read back
        // in NurseryCollectedAtFrameEnd). When is not known: the frame's start is assumed, so
        // that the nursery's fill is never taken for less than it is.
        const int64_t inFrame = collections > m_Collections ? collections - m_Collections : 1;
        m_RuntimeCollections += inFrame;
        m_HeldOff = std::max<int64_t>(m_HeldOff - inFrame, 0);
        LearnFromRuntimeCollection(frameBytes, inFrame);
        m_BaseBytes = m_PreviousBytes;
        m_BaseUncertainty = frameBytes;
        m_Collections = collections;
    }
    m_FrameBytes[m_NextFrameSlot] = frameBytes;
    m_NextFrameSlot = (m_NextFrameSlot + 1) % kFramesRemembered;
    m_PreviousBytes = allocatedBytes;

    const int64_t next = GetNextFrameEstimate();
    // Little garbage waits for the nursery to come close to full, as the runtime would; a
    // frame of half the nursery or more leaves a collection nothing to gain by its place.
    if (next == 0 || next * 2 >= m_UsableBytes || m_HeldOff > 0)
        return false;
    return allocatedBytes - m_BaseBytes + next > m_UsableBytes;
}

// A frame that made no more than the last ones foretold, in which the runtime still collected
// once: the nursery took less than the estimate (or, when the pacer let it fill, more). The
// bytes from the last emptying to this frame's start, less what that emptying's place leaves
// open, certainly fitted: the estimate becomes that. Less than half the estimate is more likely
// a collection a script asked for, or another thread's burst, than a smaller nursery: it is
// taken only when the next emptying, again the runtime's, says as much.
void NurseryCollectionPacer::LearnFromRuntimeCollection(int64_t frameBytes, int64_t collectionsInFrame)
{
    const int64_t smallBefore = m_SmallSample;
    m_SmallSample = 0;
    if (collectionsInFrame != 1 || frameBytes > GetNextFrameEstimate() || m_BaseUncertainty == kUnknownBase)
        return;
    const int64_t fitted = std::max<int64_t>(m_PreviousBytes - m_BaseBytes - m_BaseUncertainty, 0);
    if (fitted >= m_UsableBytes)
        m_UsableBytes = std::min(fitted, m_ConfiguredBytes);
    else if (fitted * 2 >= m_UsableBytes)
        m_UsableBytes = fitted;
    else if (smallBefore != 0)
        m_UsableBytes = std::max(fitted, smallBefore);
    else
        m_SmallSample = std::max<int64_t>(fitted, 1);
}

void NurseryCollectionPacer::NurseryCollectedAtFrameEnd(int64_t allocatedBytes, int64_t collections,
                                                        int64_t movedBytes)
{
    ++m_FrameEndCollections;
    m_SmallSample = 0;
    if (movedBytes * 2 >= GetNextFrameEstimate())
    {
        m_LastHoldOff =
            m_LastHoldOff == 0 ? kHoldOffEmptyings : std::min<int64_t>(m_LastHoldOff * 2, kLongestHoldOff);
        m_HeldOff = m_LastHoldOff;
    }
    else
        m_LastHoldOff = 0;
    m_BaseBytes = m_PreviousBytes = allocatedBytes;
    m_BaseUncertainty = 0;
    m_Collections = collections;
}
