#pragma once
// An introspective sort that hands sub-ranges to worker jobs while the calling thread keeps
// sorting its own part. Ranges of 32 entries or more are partitioned around the median of
// three (the median of three medians of three from 66 entries on); the smaller side goes to a
// job while one of the four job slots is free, the larger one is continued here. A range
// whose depth budget is used up is heap-sorted; short ranges are finished by insertion sort.
// A completion job waits for every slot's job and frees the context: its fence tells when the
// entries are sorted. The slot counter is the only state the threads share.
//
// With a strict total order the result is exactly that of any other correct sort.

#include "Runtime/Foundation/Jobs/JobFence.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>

namespace jobsort
{
enum
{
    kMaxSlots = 4,
    kInsertionSortBelow = 32,
    kNintherFrom = 66
};

// Slots a sort of `count` entries may use: clamp(floor(log2(count)) - 5, 0, 4), at most
// maxSlots.
inline int UsableSlots(size_t count, int maxSlots)
{
    int log2 = -1;
    for (size_t n = count; n != 0; n >>= 1)
        ++log2;
    return std::clamp(log2 - 5, 0, std::clamp(maxSlots, 0, int(kMaxSlots)));
}

template <class T, class Less> struct Context;

template <class T, class Less> struct SlotWork
{
    Context<T, Less>* context = nullptr;
    T* first = nullptr;
    T* last = nullptr;
    ptrdiff_t budget = 0;
};

template <class T, class Less> struct Context
{
    explicit Context(const Less& l) : less(l) {}
    Less less;
    int usableSlots = 0;
    std::atomic<int> slotCounter{-1};
    SlotWork<T, Less> work[kMaxSlots];
    JobFence fences[kMaxSlots];
};

template <class T, class Less> T* MedianOfThree(T* a, T* b, T* c, const Less& less)
{
    if (less(*a, *b))
    {
        if (less(*b, *c))
            return b;
        return less(*a, *c) ? c : a;
    }
    if (less(*a, *c))
        return a;
    return less(*b, *c) ? c : b;
}

// Moves the pivot to `first` and partitions [first + 1, last) around it. The pivot's two
// fellow candidates stay in the range, one not above and one not below the pivot, so both
// scans stop without bounds checks. Both returned sides are non-empty.
template <class T, class Less> T* Partition(T* first, T* last, const Less& less)
{
    const ptrdiff_t count = last - first;
    T* mid = first + count / 2;
    T* pivot;
    if (count >= kNintherFrom)
    {
        const ptrdiff_t step = count / 8;
        T* low = MedianOfThree(first + 1, first + 1 + step, first + 1 + 2 * step, less);
        T* centre = MedianOfThree(mid - step, mid, mid + step, less);
        T* high = MedianOfThree(last - 1 - 2 * step, last - 1 - step, last - 1, less);
        pivot = MedianOfThree(low, centre, high, less);
    }
    else
    {
        pivot = MedianOfThree(first + 1, mid, last - 1, less);
    }
    std::iter_swap(first, pivot);
    T* lo = first + 1;
    T* hi = last;
    for (;;)
    {
        while (less(*lo, *first))
            ++lo;
        --hi;
        while (less(*first, *hi))
            --hi;
        if (!(lo < hi))
            return lo;
        std::iter_swap(lo, hi);
        ++lo;
    }
}

template <class T, class Less> void InsertionSort(T* first, T* last, const Less& less)
{
    for (T* i = first + (first != last ? 1 : 0); i < last; ++i)
    {
        T value = std::move(*i);
        T* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = std::move(*(j - 1));
        *j = std::move(value);
    }
}

template <class T, class Less> void SortRange(Context<T, Less>& context, T* first, T* last, ptrdiff_t budget);

template <class T, class Less> void SlotJob(void* data)
{
    SlotWork<T, Less>& work = *static_cast<SlotWork<T, Less>*>(data);
    SortRange(*work.context, work.first, work.last, work.budget);
}

// A side of 32 entries or more goes to a job when a slot is free; otherwise it is sorted here.
template <class T, class Less> void HandOff(Context<T, Less>& context, T* first, T* last, ptrdiff_t budget)
{
    if (last - first >= kInsertionSortBelow && context.usableSlots > 0)
    {
        const int slot = context.slotCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (slot < context.usableSlots)
        {
            SlotWork<T, Less>& work = context.work[slot];
            work.context = &context;
            work.first = first;
            work.last = last;
            work.budget = budget;
            ScheduleJobFence(context.fences[slot], &SlotJob<T, Less>, &work);
            return;
        }
        context.slotCounter.store(context.usableSlots, std::memory_order_release);
    }
    SortRange(context, first, last, budget);
}

template <class T, class Less> void SortRange(Context<T, Less>& context, T* first, T* last, ptrdiff_t budget)
{
    const Less& less = context.less;
    while (last - first >= kInsertionSortBelow)
    {
        if (budget <= 0)
        {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        T* cut = Partition(first, last, less);
        budget = budget / 2 + budget / 4;
        if (cut - first < last - cut)
        {
            HandOff(context, first, cut, budget);
            first = cut;
        }
        else
        {
            HandOff(context, cut, last, budget);
            last = cut;
        }
    }
    InsertionSort(first, last, less);
}

// Slot k is only ever claimed by the calling thread or by the job of a lower slot, and that
// job writes the slot's fence before it finishes: waiting for the slots in order therefore
// reads every fence after it was written.
template <class T, class Less> void CompletionJob(void* data)
{
    auto* context = static_cast<Context<T, Less>*>(data);
    for (JobFence& fence : context->fences)
        SyncFence(fence);
    delete context;
}
} // namespace jobsort

// Sorts [entries, entries + count) by `less`, using up to maxSlots worker jobs beside the
// calling thread (0: the calling thread alone). The entries may be read once `fence` is
// synced.
template <class T, class Less>
void JobParallelSort(T* entries, size_t count, const Less& less, JobFence& fence,
                     int maxSlots = jobsort::kMaxSlots)
{
    auto* context = new jobsort::Context<T, Less>(less);
    context->usableSlots = jobsort::UsableSlots(count, maxSlots);
    jobsort::SortRange(*context, entries, entries + count, static_cast<ptrdiff_t>(count));
    ScheduleJobFence(fence, &jobsort::CompletionJob<T, Less>, context);
}
