#pragma once
// Open-addressing hash table in one flat bucket array. Every bucket holds a key and a value;
// two reserved keys mark empty and deleted buckets. The bucket count is a power of two (at
// least 32); the table grows past half full and considers shrinking below a fifth full, in
// both cases by rebuilding into a new array. Probing is triangular (offsets 1, 3, 6, 10 ...).
// Growth happens only in the check before an insertion, never during a look-up.
//
// Keys and values must be copy-constructible and assignable; the bucket array is allocated
// under the map's label with alignment 16.

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Utilities/PrefetchMemory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <utility>

namespace dense_hash_detail
{
enum
{
    kMinBuckets = 32
};
constexpr float kEnlargeFactor = 0.5f;
constexpr float kShrinkFactor = 0.2f;
} // namespace dense_hash_detail

template <class Key, class T, class HashFcn = std::hash<Key>, class EqualKey = std::equal_to<Key>>
class dense_hashtable
{
public:
    typedef Key key_type;
    typedef T mapped_type;
    typedef std::pair<Key, T> value_type;
    typedef size_t size_type;

    enum
    {
        kMinBuckets = dense_hash_detail::kMinBuckets
    };

    template <bool IsConst> class iterator_base
    {
    public:
        typedef std::forward_iterator_tag iterator_category;
        typedef typename dense_hashtable::value_type value_type;
        typedef std::ptrdiff_t difference_type;
        typedef std::conditional_t<IsConst, const value_type*, value_type*> pointer;
        typedef std::conditional_t<IsConst, const value_type&, value_type&> reference;
        typedef std::conditional_t<IsConst, const dense_hashtable*, dense_hashtable*> table_pointer;

        iterator_base() : m_Table(nullptr), m_Pos(nullptr), m_End(nullptr) {}
        iterator_base(table_pointer table, pointer pos, pointer end, bool advance)
            : m_Table(table), m_Pos(pos), m_End(end)
        {
            if (advance)
                SkipUnused();
        }
        // Conversion from the mutable to the constant iterator.
        template <bool OtherConst, typename = std::enable_if_t<IsConst && !OtherConst>>
        iterator_base(const iterator_base<OtherConst>& other)
            : m_Table(other.m_Table), m_Pos(other.m_Pos), m_End(other.m_End)
        {
        }

        reference operator*() const { return *m_Pos; }
        pointer operator->() const { return m_Pos; }
        iterator_base& operator++()
        {
            ++m_Pos;
            SkipUnused();
            return *this;
        }
        iterator_base operator++(int)
        {
            iterator_base copy = *this;
            ++*this;
            return copy;
        }
        bool operator==(const iterator_base& other) const { return m_Pos == other.m_Pos; }
        bool operator!=(const iterator_base& other) const { return m_Pos != other.m_Pos; }

    private:
        template <bool> friend class iterator_base;
        friend class dense_hashtable;
        void SkipUnused()
        {
            while (m_Pos != m_End &&
                   (m_Table->IsEmptyKey(m_Pos->first) || m_Table->IsDeletedKey(m_Pos->first)))
                ++m_Pos;
        }
        table_pointer m_Table;
        pointer m_Pos;
        pointer m_End;
    };
    typedef iterator_base<false> iterator;
    typedef iterator_base<true> const_iterator;

    explicit dense_hashtable(MemLabelId label = MemLabelId(kMemSTLId), size_type wantedBuckets = 0,
                             const HashFcn& hash = HashFcn(), const EqualKey& equal = EqualKey())
        : m_Hash(hash), m_Equal(equal), m_Label(label), m_EmptyKeySet(false), m_DeletedKeySet(false),
          m_NumBuckets(min_buckets(0, wantedBuckets)), m_NumElements(0), m_NumDeleted(0),
          m_ConsiderShrink(false), m_Table(nullptr)
    {
        ResetThresholds();
    }

    dense_hashtable(const dense_hashtable& other) : dense_hashtable(other, 0) {}

    // Copy with a wanted bucket count: rebuilds the live entries of `other` into a table of
    // at least `wantedBuckets` buckets; the copy has no deleted buckets.
    dense_hashtable(const dense_hashtable& other, size_type wantedBuckets)
        : m_Hash(other.m_Hash), m_Equal(other.m_Equal), m_Label(other.m_Label),
          m_EmptyKeySet(other.m_EmptyKeySet), m_DeletedKeySet(other.m_DeletedKeySet),
          m_EmptyKey(other.m_EmptyKey), m_DeletedKey(other.m_DeletedKey), m_NumBuckets(0), m_NumElements(0),
          m_NumDeleted(0), m_ConsiderShrink(false), m_Table(nullptr)
    {
        CopyFrom(other, min_buckets(other.size(), wantedBuckets));
    }

    dense_hashtable& operator=(const dense_hashtable& other)
    {
        if (this == &other)
            return *this;
        FreeTable();
        m_Hash = other.m_Hash;
        m_Equal = other.m_Equal;
        m_EmptyKeySet = other.m_EmptyKeySet;
        m_DeletedKeySet = other.m_DeletedKeySet;
        m_EmptyKey = other.m_EmptyKey;
        m_DeletedKey = other.m_DeletedKey;
        m_NumElements = 0;
        m_NumDeleted = 0;
        m_ConsiderShrink = false;
        CopyFrom(other, min_buckets(other.size(), 0));
        return *this;
    }

    ~dense_hashtable() { FreeTable(); }

    // The reserved keys; each is set once, before the table is used (the empty key first).
    void set_empty_key(const Key& key)
    {
        m_EmptyKey = key;
        m_EmptyKeySet = true;
    }
    void set_deleted_key(const Key& key)
    {
        m_DeletedKey = key;
        m_DeletedKeySet = true;
    }
    const Key& empty_key() const { return m_EmptyKey; }
    const Key& deleted_key() const { return m_DeletedKey; }

    // Smallest power-of-two bucket count (at least 32 and at least `wanted`) that holds
    // `elements` entries below the enlarge factor.
    static size_type min_buckets(size_type elements, size_type wanted)
    {
        size_type count = kMinBuckets;
        while (count < wanted ||
               elements >= static_cast<size_type>(count * dense_hash_detail::kEnlargeFactor))
            count *= 2;
        return count;
    }

    size_type size() const { return m_NumElements - m_NumDeleted; }
    bool empty() const { return size() == 0; }
    size_type bucket_count() const { return m_NumBuckets; }
    size_type num_deleted() const { return m_NumDeleted; }
    size_type enlarge_threshold() const { return m_EnlargeThreshold; }
    size_type shrink_threshold() const { return m_ShrinkThreshold; }
    MemLabelId get_memory_label() const { return m_Label; }

    iterator begin() { return iterator(this, m_Table, m_Table + TableSize(), true); }
    iterator end() { return iterator(this, m_Table + TableSize(), m_Table + TableSize(), false); }
    const_iterator begin() const { return const_iterator(this, m_Table, m_Table + TableSize(), true); }
    const_iterator end() const
    {
        return const_iterator(this, m_Table + TableSize(), m_Table + TableSize(), false);
    }

    iterator find(const Key& key)
    {
        if (m_Table == nullptr || size() == 0)
            return end();
        size_type pos = FindPosition(key);
        return pos == kNotFound ? end() : iterator(this, m_Table + pos, m_Table + m_NumBuckets, false);
    }
    const_iterator find(const Key& key) const
    {
        if (m_Table == nullptr || size() == 0)
            return end();
        size_type pos = FindPosition(key);
        return pos == kNotFound ? end() : const_iterator(this, m_Table + pos, m_Table + m_NumBuckets, false);
    }
    size_type count(const Key& key) const { return find(key) == end() ? 0 : 1; }
    // A hint that the key's first bucket will be looked at soon (loops over many keys ask
    // for a later key's bucket while they work on the current one). Changes nothing.
    void prefetch(const Key& key) const { prefetch_hashed(static_cast<size_type>(m_Hash(key))); }

    // Inserts the pair unless its key is present; the bool is true when it was inserted.
    std::pair<iterator, bool> insert(const value_type& value)
    {
        return insert_hashed(value, static_cast<size_type>(m_Hash(value.first)));
    }

    // prefetch and insert for a caller that has the key's hash already (a batch that sorts its
    // keys by their buckets first): `hash` is the table's hash of the key; only its bits below
    // the bucket count are used.
    void prefetch_hashed(size_type hash) const
    {
        if (m_Table != nullptr)
            PrefetchForRead(m_Table + (hash & (m_NumBuckets - 1)));
    }
    std::pair<iterator, bool> insert_hashed(const value_type& value, size_type hash)
    {
        size_type pos = FindPosition(value.first, hash);
        if (pos != kNotFound)
            return std::make_pair(iterator(this, m_Table + pos, m_Table + m_NumBuckets, false), false);
        resize_delta(1);
        return std::make_pair(InsertNoResize(value, hash), true);
    }

    // insert_hashed for the entries of a batch that resize() made room for: while no erasure
    // is pending and the entry fits below the enlarge threshold (so the growth check would do
    // nothing), one walk of the probe sequence finds either the key or the bucket the entry
    // goes into, the first deleted bucket on the way, else the empty one that ends it. The
    // result is that of insert_hashed, which this falls back to otherwise.
    __attribute__((always_inline)) std::pair<iterator, bool> insert_hashed_reserved(const value_type& value,
                                                                                    size_type hash)
    {
        if (m_Table == nullptr || m_ConsiderShrink || m_NumBuckets < kMinBuckets ||
            m_NumElements + 1 > m_EnlargeThreshold)
            return insert_hashed(value, hash);
        // Below the enlarge threshold at least half the buckets are empty: the walk ends.
        const size_type mask = m_NumBuckets - 1;
        size_type probes = 0;
        size_type pos = hash & mask;
        size_type firstDeleted = kNotFound;
        for (;;)
        {
            const Key& bucketKey = m_Table[pos].first;
            if (IsEmptyKey(bucketKey))
                break;
            if (IsDeletedKey(bucketKey))
            {
                if (firstDeleted == kNotFound)
                    firstDeleted = pos;
            }
            else if (m_Equal(bucketKey, value.first))
                return std::make_pair(iterator(this, m_Table + pos, m_Table + m_NumBuckets, false), false);
            ++probes;
            pos = (pos + probes) & mask;
        }
        return std::make_pair(PlaceOnChain(pos, firstDeleted, value), true);
    }

    T& operator[](const Key& key)
    {
        size_type pos = FindPosition(key);
        if (pos != kNotFound)
            return m_Table[pos].second;
        resize_delta(1);
        return InsertNoResize(value_type(key, T()))->second;
    }

    // Removes the key; returns the number of entries removed (0 or 1).
    size_type erase(const Key& key)
    {
        size_type pos = FindPosition(key);
        if (pos == kNotFound)
            return 0;
        EraseAt(pos);
        return 1;
    }
    void erase(iterator it)
    {
        if (it == end())
            return;
        EraseAt(static_cast<size_type>(it.m_Pos - m_Table));
    }

    // Removes every entry and returns to the smallest table.
    void clear()
    {
        FreeTable();
        m_NumBuckets = kMinBuckets;
        m_NumElements = 0;
        m_NumDeleted = 0;
        m_ConsiderShrink = false;
        ResetThresholds();
    }

    // Makes room for `elements` entries without further growth.
    void resize(size_type elements) { resize_delta(elements > size() ? elements - size() : 0); }

    // The growth check before `delta` new entries: considers shrinking after erasures, then
    // rebuilds into a larger table when the used buckets would pass the enlarge threshold.
    // Returns true when the table was rebuilt.
    bool resize_delta(size_type delta)
    {
        // The common case (no erasure since the last check, room left) inline, without a call
        // on every insertion.
        if (__builtin_expect(!m_ConsiderShrink && m_NumBuckets >= kMinBuckets &&
                                 m_NumElements + delta <= m_EnlargeThreshold,
                             1))
            return false;
        return ResizeDeltaSlow(delta);
    }

private:
    __attribute__((noinline)) bool ResizeDeltaSlow(size_type delta)
    {
        bool rebuilt = false;
        if (m_ConsiderShrink)
            rebuilt = MaybeShrink(delta);
        if (m_NumBuckets >= kMinBuckets && m_NumElements + delta <= m_EnlargeThreshold)
            return rebuilt;
        const size_type needed = min_buckets(m_NumElements + delta, 0);
        if (needed <= m_NumBuckets)
            return rebuilt;
        Rebuild(min_buckets(size() + delta, 0));
        return true;
    }

    static constexpr size_type kNotFound = ~static_cast<size_type>(0);

    bool IsEmptyKey(const Key& key) const { return m_Equal(key, m_EmptyKey); }
    bool IsDeletedKey(const Key& key) const { return m_DeletedKeySet && m_Equal(key, m_DeletedKey); }

    // The bucket array exists only once something was inserted.
    size_type TableSize() const { return m_Table == nullptr ? 0 : m_NumBuckets; }

    void ResetThresholds()
    {
        m_EnlargeThreshold = static_cast<size_type>(m_NumBuckets * dense_hash_detail::kEnlargeFactor);
        m_ShrinkThreshold = static_cast<size_type>(m_NumBuckets * dense_hash_detail::kShrinkFactor);
    }

    value_type* AllocateTable(size_type buckets)
    {
        value_type* table = static_cast<value_type*>(malloc_internal(
            sizeof(value_type) * buckets, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        for (size_type i = 0; i < buckets; ++i)
            new (table + i) value_type(m_EmptyKey, T());
        return table;
    }

    void DestroyTable(value_type* table, size_type buckets)
    {
        if (table == nullptr)
            return;
        for (size_type i = 0; i < buckets; ++i)
            table[i].~value_type();
        free_alloc_internal(table, m_Label);
    }

    void FreeTable()
    {
        DestroyTable(m_Table, m_NumBuckets);
        m_Table = nullptr;
    }

    void EnsureTable()
    {
        if (m_Table == nullptr)
            m_Table = AllocateTable(m_NumBuckets);
    }

    // Position of the key, or kNotFound.
    size_type FindPosition(const Key& key) const { return FindPosition(key, static_cast<size_type>(m_Hash(key))); }
    size_type FindPosition(const Key& key, size_type hash) const
    {
        if (m_Table == nullptr)
            return kNotFound;
        const size_type mask = m_NumBuckets - 1;
        size_type probes = 0;
        size_type pos = hash & mask;
        for (;;)
        {
            const Key& bucketKey = m_Table[pos].first;
            if (IsEmptyKey(bucketKey))
                return kNotFound;
            if (!IsDeletedKey(bucketKey) && m_Equal(bucketKey, key))
                return pos;
            ++probes;
            if (probes > mask)
                return kNotFound; // every bucket visited (only possible with no empty bucket left)
            pos = (pos + probes) & mask;
        }
    }

    // Inserts a key known to be absent: takes the first deleted bucket of the probe
    // sequence, else the empty bucket that ends it.
    iterator InsertNoResize(const value_type& value)
    {
        return InsertNoResize(value, static_cast<size_type>(m_Hash(value.first)));
    }
    iterator InsertNoResize(const value_type& value, size_type hash)
    {
        EnsureTable();
        const size_type mask = m_NumBuckets - 1;
        size_type probes = 0;
        size_type pos = hash & mask;
        size_type firstDeleted = kNotFound;
        while (!IsEmptyKey(m_Table[pos].first))
        {
            if (firstDeleted == kNotFound && IsDeletedKey(m_Table[pos].first))
                firstDeleted = pos;
            ++probes;
            pos = (pos + probes) & mask;
        }
        return PlaceOnChain(pos, firstDeleted, value);
    }
    // Stores a new entry at the end of its probe walk: in the first deleted bucket the walk
    // passed (one deletion fewer), else in the empty bucket that ended it (one element more).
    __attribute__((always_inline)) iterator PlaceOnChain(size_type emptyPos, size_type firstDeleted,
                                                         const value_type& value)
    {
        size_type pos = emptyPos;
        if (firstDeleted != kNotFound)
        {
            pos = firstDeleted;
            --m_NumDeleted;
        }
        else
        {
            ++m_NumElements;
        }
        m_Table[pos] = value;
        return iterator(this, m_Table + pos, m_Table + m_NumBuckets, false);
    }

    void EraseAt(size_type pos)
    {
        m_Table[pos].first = m_DeletedKey;
        m_Table[pos].second = T();
        ++m_NumDeleted;
        m_ConsiderShrink = true;
    }

    // The shrink step before `delta` new entries. When the growth that follows would bring the
    // table back to its current bucket count (a batch about as large as the entries erased
    // since), the shrunk table is rebuilt straight back into the current bucket array: the
    // same result as shrinking and growing, without a new array to allocate and fault in.
    bool MaybeShrink(size_type delta = 0)
    {
        bool rebuilt = false;
        const size_type live = size();
        if (live < m_ShrinkThreshold && m_NumBuckets > kMinBuckets)
        {
            size_type count = m_NumBuckets / 2;
            while (count > kMinBuckets &&
                   live < static_cast<size_type>(count * dense_hash_detail::kShrinkFactor))
                count /= 2;
            const size_type grownTo =
                live + delta <= static_cast<size_type>(count * dense_hash_detail::kEnlargeFactor) ||
                        min_buckets(live + delta, 0) <= count
                    ? count
                    : min_buckets(live + delta, 0);
            if (grownTo == m_NumBuckets && m_Table != nullptr)
            {
                value_type* const current = m_Table;
                const size_type currentBuckets = m_NumBuckets;
                m_Table = nullptr; // emptied by the drain, filled by the rebuild
                DrainInto(AllocateTable(count), count, current, currentBuckets);
                Rebuild(currentBuckets, current);
            }
            else
                Rebuild(count);
            rebuilt = true;
        }
        m_ConsiderShrink = false;
        return rebuilt;
    }

    // Places an entry whose key is not in `table` (of `buckets` buckets, a power of two, with
    // an empty bucket left) in the first empty bucket of its probe sequence.
    template <class Entry> void PlaceDistinct(value_type* table, size_type buckets, Entry&& entry)
    {
        const size_type mask = buckets - 1;
        size_type probes = 0;
        size_type pos = static_cast<size_type>(m_Hash(entry.first)) & mask;
        while (!IsEmptyKey(table[pos].first))
        {
            ++probes;
            pos = (pos + probes) & mask;
        }
        table[pos] = std::forward<Entry>(entry);
    }

    // Moves every live entry of the current array, which is then freed, into an array of
    // `buckets` buckets (`into` when given: that many buckets, all empty; otherwise a new one).
    void Rebuild(size_type buckets, value_type* into = nullptr)
    {
        value_type* newTable = into != nullptr ? into : AllocateTable(buckets);
        const size_type sourceBuckets = TableSize();
        for (size_type i = 0; i < sourceBuckets; ++i)
        {
            value_type& entry = m_Table[i];
            if (!IsEmptyKey(entry.first) && !IsDeletedKey(entry.first))
                PlaceDistinct(newTable, buckets, std::move(entry));
        }
        const size_type live = size();
        FreeTable();
        m_Table = newTable;
        m_NumBuckets = buckets;
        m_NumElements = live;
        m_NumDeleted = 0;
        ResetThresholds();
    }

    // Moves the live entries of `source` (of `sourceBuckets` buckets) into `into` (`buckets`
    // buckets, all empty), in bucket order as Rebuild does, and leaves every bucket of
    // `source` empty. Used when few entries are live: the buckets are looked at four at a
    // time (a cache line of small entries) with the live test computed without a branch, so
    // the only branch per block, "any live entry here", is rarely taken and well predicted,
    // and every bucket is emptied whatever it held, without telling empty from deleted ones.
    // Bucket counts are powers of two of at least 32: the blocks cover the array exactly.
    void DrainInto(value_type* into, size_type buckets, value_type* source, size_type sourceBuckets)
    {
        enum
        {
            kBlock = 4
        };
        // Local copies: the stores into the buckets could otherwise alias the members and
        // make every bucket reload them.
        const value_type emptied(m_EmptyKey, T());
        const Key deletedKey = m_DeletedKeySet ? m_DeletedKey : m_EmptyKey;
        const EqualKey equal = m_Equal;
        const auto isLive = [&](const Key& key)
        { return unsigned(!equal(key, emptied.first)) & unsigned(!equal(key, deletedKey)); };
        for (size_type block = 0; block < sourceBuckets; block += kBlock)
        {
            value_type* const entries = source + block;
            unsigned anyLive = 0;
            for (int i = 0; i < kBlock; ++i)
                anyLive |= isLive(entries[i].first);
            if (__builtin_expect(anyLive != 0, 0))
                for (int i = 0; i < kBlock; ++i)
                    if (isLive(entries[i].first))
                        PlaceDistinct(into, buckets, std::move(entries[i]));
            for (int i = 0; i < kBlock; ++i)
                entries[i] = emptied;
        }
        m_Table = into;
        m_NumBuckets = buckets;
        m_NumElements = size();
        m_NumDeleted = 0;
        ResetThresholds();
    }

    void CopyFrom(const dense_hashtable& other, size_type buckets)
    {
        m_NumBuckets = buckets;
        m_NumElements = 0;
        m_NumDeleted = 0;
        ResetThresholds();
        if (other.size() == 0)
            return;
        m_Table = AllocateTable(buckets);
        for (const value_type& entry : other)
        {
            PlaceDistinct(m_Table, buckets, entry);
            ++m_NumElements;
        }
    }

    HashFcn m_Hash;
    EqualKey m_Equal;
    MemLabelId m_Label;
    bool m_EmptyKeySet;
    bool m_DeletedKeySet;
    Key m_EmptyKey{};
    Key m_DeletedKey{};
    size_type m_NumBuckets;
    size_type m_NumElements; // live plus deleted
    size_type m_NumDeleted;
    size_type m_EnlargeThreshold;
    size_type m_ShrinkThreshold;
    bool m_ConsiderShrink;
    value_type* m_Table;
};

// The map form engine code uses; the table above under the usual name.
template <class Key, class T, class HashFcn = std::hash<Key>, class EqualKey = std::equal_to<Key>>
using dense_hash_map = dense_hashtable<Key, T, HashFcn, EqualKey>;
