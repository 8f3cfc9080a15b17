#pragma once
// The sound layer between the audio front end (clips, sources, the audio manager) and the
// audio kit. It owns every kit sound the engine opens and every kit channel it plays:
// `SoundManager` keeps the instances in a loading, a loaded and a disposed list; holders
// reach an instance through the counted `SoundHandle`, which turns empty when the instance
// dies; a channel (SoundChannel.h) can be made for a sound that is still loading and starts
// when the loading pass sees it ready. Main thread only (checked and reported).

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Foundation/Containers/ListElement.h"
#include "Runtime/Foundation/Files/StreamedResource.h"
#include "Runtime/Foundation/Memory/MemLabels.h"

#include <atomic>
#include <cstdint>

class SampleClip;
class SoundChannel;
class SoundChannelInstance;

// The record a kit sound or channel carries as its user data: the owner's type tag (CRC-32
// of the type text), the owner and the text. Callbacks accept it only with the right tag.
struct SoundUserData
{
    uint32_t tag = 0;
    void* owner = nullptr;
    const char* typeText = nullptr;
};
const char* const kSoundInstanceUserDataText = "SoundHandle::Instance";
const char* const kSoundChannelUserDataText = "SoundChannelInstance";
uint32_t GetSoundInstanceUserDataTag();
uint32_t GetSoundChannelUserDataTag();

// The counted block that handles of one sound or channel share; the target clears `target`
// when it dies, and the block is freed with its last reference.
struct AudioHandleBlock
{
    virtual ~AudioHandleBlock() = default;
    std::atomic<int32_t> refCount{1};
    MemLabelId label = kMemAudio;
    void* target = nullptr;

    void AddRef() { refCount.fetch_add(1); }
    // Drops one reference; the block is deleted at zero.
    void Release();
};

// An intrusive list node that knows its owner.
struct AudioListNode : ListElement
{
    void* owner = nullptr;
};
// Calls f(owner) for every node of the list rooted at `root`; the next node is taken first.
template <class T, class F> void ForEachInAudioList(ListElement& root, F f)
{
    for (ListElement* node = root.GetNext(); node != &root;)
    {
        ListElement* next = node->GetNext();
        f(static_cast<T*>(static_cast<AudioListNode*>(node)->owner));
        node = next;
    }
}

// Reports a call from another thread than the main one ("Function %s may only be called from
// main thread!"); the call goes on.
void CheckSoundMainThread(const char* signature);
// Ends the process ("Stuck in loop at %s line %d", exit code 1) when more than 15 seconds
// passed since the loop's first check: `StuckLoopGuardStart` gives a guard not yet started,
// which the first `StuckLoopGuardCheck` of the loop starts (a loop that never runs reads no
// clock).
double StuckLoopGuardStart();
void StuckLoopGuardCheck(double& startSeconds, const char* file, int line);

namespace SoundHandleShared
{
enum LoadState
{
    kNone = 0,
    kLoading = 1,
    kLoadingSubSound = 2,
    kLoaded = 3,
    kFailed = 4
};
}

enum SoundInstanceFlags
{
    kSoundShareable = 1,     // may be handed out again for the same resource; data is read-only
    kSoundOnePerChannel = 2, // every further channel needs its own kit sound
};

class SoundHandle;
class SoundInstance;

// The query face of a sound instance; every query accepts a null instance (0 or false).
class SoundHandleAPI
{
public:
    SoundHandleShared::LoadState GetLoadState() const;
    uint32_t GetLengthPCM() const;
    float GetLengthMS() const;
    int32_t GetNumChannels() const;
    float GetFrequency() const;
    bool SetData(const float* data, uint32_t frames, uint32_t offset);
    bool GetData(float* data, uint32_t frames, uint32_t offset) const;
    AudioKit::Sound* GetSound() const;
    uint32_t GetMode() const;
    uint32_t GetFlags() const;

    SoundInstance* m_Instance = nullptr;
};

class SoundHandle
{
public:
    typedef SoundInstance Instance;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release();
    bool IsValid() const { return GetInstance() != nullptr; }
    explicit operator bool() const { return IsValid(); }
    Instance* GetInstance() const;
    SoundHandleAPI* operator->() const
    {
        m_View.m_Instance = GetInstance();
        return &m_View;
    }
    bool operator==(const SoundHandle& other) const { return GetInstance() == other.GetInstance(); }

    SoundChannel CreateChannel(bool paused);

private:
    AudioHandleBlock* m_Block = nullptr;
    mutable SoundHandleAPI m_View;
};

// SoundHandle::Instance: one kit sound (or container being opened) and its channels.
class SoundInstance
{
public:
    SoundInstance();
    ~SoundInstance();

    void UpdateLoadState();
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void Dispose();
    void ReleaseIfNotReferenced();
    int32_t GetReferenceCount() const { return m_Block->refCount.load(); }

    AudioListNode m_ListNode;
    // In the manager's list of loaded instances whose pending channels the kit deferred.
    AudioListNode m_DeferredNode;
    SoundUserData m_UserData;
    int32_t m_SubSoundIndex = -1;
    ListElement m_Channels;
    AudioKit::Sound* m_FSB = nullptr;
    AudioKit::Sound* m_Sound = nullptr;
    SoundHandleShared::LoadState m_LoadState = SoundHandleShared::kNone;
    uint32_t m_Mode = 0;
    int32_t m_ClipID = 0;
    SampleClip* m_Clip = nullptr;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    ListElement m_PendingChannels;
    SoundInstance* m_RingPrev = this;
    SoundInstance* m_RingNext = this;
    bool m_Disposed = false;
    AudioHandleBlock* m_Block = nullptr;

    void InsertIntoRingAfter(SoundInstance& other);
    void LeaveRing();
    bool IsInRingOnlyWithItself() const { return m_RingNext == this; }
};

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();

    SoundHandle GetHandle(const StreamedResource& resource, int32_t subSoundIndex, uint32_t mode,
                          uint32_t flags, int32_t clipID, bool ignoreCache = false);
    AudioKit::Result createSound(const char* nameOrData, uint32_t mode, AudioKit::CreateSoundExInfo* exinfo,
                                 SoundHandle& out, uint32_t flags, int32_t clipID);
    SoundHandle GetHandleFromFMODSound(AudioKit::Sound* sound, uint32_t flags, int32_t clipID);

    void Update();
    // Retries the kit positions a channel was refused (not ready yet). The channels are walked
    // only after a refusal, until none waits: a frame of playing channels otherwise visits none.
    void UpdateChannels();
    void PositionRetryPending() { m_PositionRetryPending = true; }
    uint64_t GetChannelUpdateVisits() const { return m_ChannelUpdateVisits; }
    bool AwaitLoading(SoundHandle::Instance& instance);
    void DisposeSound(SoundHandle::Instance& instance);
    void DynamicUnload(SoundHandle::Instance* instance);
    void FlushDisposedSounds();
    void RegisterModifiedClip(SampleClip& clip);
    void UnloadDynamicClip(SampleClip& clip);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();

    // The lists (roots of intrusive lists of AudioListNode owned by the members).
    ListElement& GetChannelList() { return m_Channels; }
    ListElement& GetLoadingList() { return m_Loading; }
    ListElement& GetLoadedList() { return m_Loaded; }
    ListElement& GetDisposedList() { return m_Disposed; }
    ListElement& GetModifiedClipList() { return m_ModifiedClips; }
    ListElement& GetDeferredList() { return m_Deferred; }
    size_t CountList(const ListElement& root) const;

    // Plays the pending channels of a loaded instance; false while one is still waiting
    // (deferred by the kit). Sets `allStopped` when every channel had its stop requested.
    bool ServePendingChannels(SoundHandle::Instance& instance, bool& allStopped);

private:
    SoundHandle::Instance* NewInstance(uint32_t mode, uint32_t flags, int32_t clipID);
    void DestroyInstance(SoundHandle::Instance* instance);
    void SetCompressedLoopPoints(SoundHandle::Instance& instance);

    ListElement m_Channels;
    ListElement m_Loading;
    ListElement m_Loaded;
    ListElement m_Disposed;
    ListElement m_ModifiedClips;
    ListElement m_Deferred;
    bool m_PositionRetryPending = false;
    uint64_t m_ChannelUpdateVisits = 0; // for tests
};

// The kit result check of the sound layer: logs "%s(%d) : Error executing %s (%s)".
#define SOUND_CHECK(call) CheckFMODCall((call), __FILE__, __LINE__, #call)
