/*
 * Connects the GI kit's update manager to engine memory, threads and atlas textures. Creating the
 * manager builds a thread group first and hands it over in the properties; the systems it then
 * creates ask two installed callbacks where to write and hold counted references on their atlas.
 * Parallel tasks pass from Execute to the workers through one slot per thread, with one semaphore
 * for waking and one for completion. Posted commands look up their target by identifier only when
 * they run.
 */
#include "Runtime/Lighting/GIUpdateManager.h"

#include "Platform/Win32/KernelObjects.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstring>
#include <new>

namespace
{
// Shared by all systems and read in AllocateOutput without a lock; while they are null, a system
// gets a null address and a row pitch of 0.
GISystemOutputFunction gSystemOutput = nullptr;
GISystemAtlasSizeFunction gSystemAtlasSize = nullptr;

win32::Handle NewWorkerSemaphore()
{
    return win32::CreateSemaphore(PlatformSemaphore::kInitialCount, PlatformSemaphore::kMaximumCount);
}

// Closes the old semaphore and puts a fresh one in its place.
void ReplaceSemaphore(win32::Handle& semaphore)
{
    // Signals left on the old semaphore are dropped with it. The new handle can be null if
    // creation fails; Start and Execute test for that.
    if (semaphore != nullptr)
        win32::CloseHandle(semaphore);
    semaphore = NewWorkerSemaphore();
}
} // namespace

// Hand-off record between the calling thread and one worker. The semaphores order access to the
// plain fields: the caller stores task before releasing wakeUp, and the worker clears it before
// releasing done.
struct EnlightenWorkerSlot
{
    Thread* thread = nullptr;
    const Enlighten::ThreadGroupTask* task = nullptr;
    win32::Handle wakeUp = nullptr;
    win32::Handle done = nullptr;
    // False when the thread or a semaphore could not be made: tasks run on the caller.
    bool usable = false;
};

namespace
{
void* EnlightenWorkerLoop(void* userData)
{
    EnlightenWorkerSlot& slot = *static_cast<EnlightenWorkerSlot*>(userData);
    slot.thread->SetPriority(kBelowNormalPriority);
    printf_console("  Thread -> id: %lx -> priority: %d \n", (unsigned long)Thread::GetCurrentThreadID(),
                   int(slot.thread->GetPriority()));
    while (!slot.thread->IsQuitSignaled())
    {
        PlatformSemaphore::WaitForSignal(slot.wakeUp);
        // Stop wakes the thread through the same semaphore, so the quit flag is read again before
        // the slot is treated as holding work.
        if (slot.thread->IsQuitSignaled())
            break;
        if (slot.task != nullptr)
            Enlighten::RunThreadGroupTask(*slot.task);
        // The task and the wake-up semaphore are reset before done is released. After that release
        // Execute can return and a new call can store a task and signal wakeUp; a later reset
        // would lose either one.
        slot.task = nullptr;
        ReplaceSemaphore(slot.wakeUp);
        win32::ReleaseSemaphore(slot.done, 1, nullptr);
    }
    return nullptr;
}
} // namespace

// Copies the raw bytes without reordering, so GeoGuidToHash turns the result back into the same
// hash.
Enlighten::GeoGuid HashToGeoGuid(const Hash128& hash)
{
    Enlighten::GeoGuid id;
    std::memcpy(id.u64, &hash, sizeof(id.u64));
    return id;
}

Hash128 GeoGuidToHash(const Enlighten::GeoGuid& id)
{
    Hash128 hash;
    std::memcpy(&hash, id.u64, sizeof(id.u64));
    return hash;
}

void SetGISystemOutputFunctions(GISystemOutputFunction output, GISystemAtlasSizeFunction atlasSize)
{
    gSystemOutput = output;
    gSystemAtlasSize = atlasSize;
}

AtlasedSystem::AtlasedSystem(const Enlighten::KitObject* radiosityCore,
                             const Enlighten::KitObject* inputWorkspace,
                             const Enlighten::KitBlock* visibility)
    : Enlighten::CpuSystem(radiosityCore, inputWorkspace, visibility), m_Atlas(nullptr)
{
}

// Gives back one reference per slot that holds an address. All go through the single m_Atlas, so
// the slots of a system have to share one atlas.
AtlasedSystem::~AtlasedSystem()
{
    for (OutputSlot& slot : m_Slots)
        if (slot.address != nullptr && m_Atlas != nullptr)
            m_Atlas->referenceCount.fetch_sub(1);
}

// Asks the installed callbacks for the slot's address and atlas width and remembers the result.
// Allocating two different slots takes two references on the atlas, and asking for the first one
// again leaves the count at two.
void* AtlasedSystem::AllocateOutput(int slot)
{
    if (slot < 0 || slot >= Enlighten::kOutputSlotCount)
        return nullptr;
    const Hash128 id = GeoGuidToHash(GetId());
    const int atlasSize = gSystemAtlasSize != nullptr ? gSystemAtlasSize(id) : 0;
    OutputSlot& output = m_Slots[slot];
    output.rowPitch = atlasSize > 0 ? GetRowBytesFromWidthAndFormat(atlasSize, kTexFormatRGBA32) : 0;
    GIAtlasTextures* atlas = nullptr;
    void* address = gSystemOutput != nullptr ? gSystemOutput(id, &atlas, slot) : nullptr;
    // The reference is taken once per slot, however often the kit asks.
    if (address != nullptr && output.address == nullptr && atlas != nullptr)
        atlas->referenceCount.fetch_add(1);
    output.address = address;
    if (atlas != nullptr)
        m_Atlas = atlas;
    return address;
}

void* AtlasedSystem::GetOutputAddress(int slot) const
{
    return slot >= 0 && slot < Enlighten::kOutputSlotCount ? m_Slots[slot].address : nullptr;
}

int AtlasedSystem::GetRowPitch(int slot) const
{
    return slot >= 0 && slot < Enlighten::kOutputSlotCount ? m_Slots[slot].rowPitch : 0;
}

void AtlasedSystem::SetWritten(int slot, bool written)
{
    if (slot >= 0 && slot < Enlighten::kOutputSlotCount)
        m_Slots[slot].written = written;
}

// Turns the written flags into dirty flags on the atlas and clears them, so a later commit marks
// just what was written since.
void AtlasedSystem::CommitOutput()
{
    for (int i = 0; i < Enlighten::kOutputSlotCount; ++i)
    {
        if (!m_Slots[i].written)
            continue;
        m_Slots[i].written = false;
        if (m_Atlas != nullptr)
            m_Atlas->dirty[i == Enlighten::kDirectionalOutput ? 1 : 0] = true;
    }
}

HLRTManager::HLRTManager(const Enlighten::UpdateManagerProperties& properties)
    : Enlighten::MultithreadCpuUpdateManager(properties)
{
}

HLRTManager::~HLRTManager()
{
    // Systems are freed here, while the factory's own free is still reachable.
    Shutdown();
}

// Counterpart of CreateSystemObject: placement new needs an explicit destructor call, which is
// virtual and so reaches ~AtlasedSystem and its atlas references.
void HLRTManager::DestroySystemObject(Enlighten::CpuSystem* system)
{
    system->~CpuSystem();
    Geo::GeoAlignedFree(system, __FILE__, __LINE__, "AtlasedSystem");
}

void HLRTManager::Update()
{
    Enlighten::MultithreadCpuUpdateManager::Update();
}

Enlighten::CpuSystem* HLRTManager::CreateSystemObject(const Enlighten::KitObject* radiosityCore,
                                                      const Enlighten::KitObject* inputWorkspace,
                                                      const Enlighten::KitBlock* visibility)
{
    void* memory = Geo::GeoAlignedAlloc(sizeof(AtlasedSystem), alignof(AtlasedSystem), __FILE__, __LINE__,
                                        "AtlasedSystem");
    if (memory == nullptr)
        return nullptr;
    return new (memory) AtlasedSystem(radiosityCore, inputWorkspace, visibility);
}

// A count below 1 becomes 1, so asking for 0 or -3 still gives one worker.
EnlightenWorkerThreadGroup::EnlightenWorkerThreadGroup(int threadCount)
    : m_ThreadCount(threadCount < 1 ? 1 : threadCount), m_Threads(kMemGI), m_Slots(kMemGI)
{
}

EnlightenWorkerThreadGroup* EnlightenWorkerThreadGroup::Create(int threadCount)
{
    return new (kMemGI, false, alignof(EnlightenWorkerThreadGroup), __FILE__, __LINE__)
        EnlightenWorkerThreadGroup(threadCount);
}

void EnlightenWorkerThreadGroup::Delete()
{
    this->~EnlightenWorkerThreadGroup();
    free_alloc_internal(this, kMemGI);
}

EnlightenWorkerThreadGroup::~EnlightenWorkerThreadGroup()
{
    Stop();
}

void EnlightenWorkerThreadGroup::Start()
{
    Stop();
    m_Threads.resize_initialized(std::size_t(m_ThreadCount), nullptr);
    m_Slots.resize_initialized(std::size_t(m_ThreadCount), nullptr);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        m_Threads[std::size_t(i)] = new (kMemGI, false, alignof(Thread), __FILE__, __LINE__) Thread();
        EnlightenWorkerSlot* slot =
            new (kMemGI, false, alignof(EnlightenWorkerSlot), __FILE__, __LINE__) EnlightenWorkerSlot();
        slot->wakeUp = NewWorkerSemaphore();
        slot->done = NewWorkerSemaphore();
        m_Slots[std::size_t(i)] = slot;
    }
    printf_console("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        EnlightenWorkerSlot& slot = *m_Slots[std::size_t(i)];
        Thread& thread = *m_Threads[std::size_t(i)];
        slot.task = nullptr;
        // Set before Run because the worker loop uses slot.thread in its first statements.
        slot.thread = &thread;
        ReplaceSemaphore(slot.wakeUp);
        thread.SetName("EnlightenWorker");
        if (slot.wakeUp == nullptr || slot.done == nullptr)
        {
            ErrorString("Could not create the semaphores of a GI worker thread; its tasks run on the calling "
                        "thread.");
            continue;
        }
        thread.Run(&EnlightenWorkerLoop, &slot, 0, -1);
        slot.usable = thread.IsRunning();
        if (!slot.usable)
            ErrorString("Could not start a GI worker thread; its tasks run on the calling thread.");
    }
}

// Does nothing on an empty group, so it can follow an earlier Stop. It must not overlap Execute,
// as it closes the semaphores and frees the slots that Execute uses.
void EnlightenWorkerThreadGroup::Stop()
{
    for (std::size_t i = 0; i < m_Threads.size(); ++i)
    {
        EnlightenWorkerSlot* slot = m_Slots[i];
        if (slot == nullptr || !slot->usable)
            continue;
        // The quit flag goes up before the wake-up. In the other order the worker could wake, see
        // no quit and go back to waiting, and WaitForExit would not return.
        m_Threads[i]->SignalQuit();
        win32::ReleaseSemaphore(slot->wakeUp, 1, nullptr);
        m_Threads[i]->WaitForExit();
    }
    for (std::size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] != nullptr)
        {
            m_Threads[i]->~Thread();
            free_alloc_internal(m_Threads[i], kMemGI);
        }
        if (EnlightenWorkerSlot* slot = m_Slots[i]; slot != nullptr)
        {
            if (slot->wakeUp != nullptr)
                win32::CloseHandle(slot->wakeUp);
            if (slot->done != nullptr)
                win32::CloseHandle(slot->done);
            slot->~EnlightenWorkerSlot();
            free_alloc_internal(slot, kMemGI);
        }
    }
    m_Threads.clear();
    m_Slots.clear();
}

// Runs one task per slot and returns when all are finished; tasks needs at least as many entries
// as there are slots. The workers are all woken before the caller waits or runs anything itself,
// so the work overlaps. With four slots and slot 2 unusable, the caller waits for tasks 0 and 1,
// runs 2 itself and then waits for 3.
int EnlightenWorkerThreadGroup::Execute(Enlighten::ThreadGroupTask* tasks)
{
    for (std::size_t i = 0; i < m_Slots.size(); ++i)
    {
        EnlightenWorkerSlot& slot = *m_Slots[i];
        if (!slot.usable)
            continue;
        slot.task = &tasks[i];
        ReplaceSemaphore(slot.done);
        if (slot.done == nullptr)
        {
            // No semaphore to wait on: take the task back and run it here.
            slot.task = nullptr;
            // The slot stays usable, so the next Execute tries to make the semaphore again.
            continue;
        }
        win32::ReleaseSemaphore(slot.wakeUp, 1, nullptr);
    }
    for (std::size_t i = 0; i < m_Slots.size(); ++i)
    {
        EnlightenWorkerSlot& slot = *m_Slots[i];
        if (slot.usable && slot.done != nullptr)
            PlatformSemaphore::WaitForSignal(slot.done);
        else
            Enlighten::RunThreadGroupTask(tasks[i]);
    }
    return m_ThreadCount;
}

int EnlightenWorkerThreadGroup::GetRunningThreadCount() const
{
    int running = 0;
    for (std::size_t i = 0; i < m_Threads.size(); ++i)
        if (m_Threads[i] != nullptr && m_Threads[i]->IsRunning())
            ++running;
    return running;
}

namespace
{
// The unnamed last parameter is a null pointer whose type alone picks the overload, letting the
// command template use one call for systems and probe sets.
Enlighten::CpuSystem* FindTarget(Enlighten::CpuWorker& worker, const Hash128& id, Enlighten::CpuSystem*)
{
    return worker.FindSystem(HashToGeoGuid(id));
}

Enlighten::CpuProbeSet* FindTarget(Enlighten::CpuWorker& worker, const Hash128& id, Enlighten::CpuProbeSet*)
{
    return worker.FindProbeSet(HashToGeoGuid(id));
}
} // namespace

template <class Target> void GIObjectCommand<Target>::Execute(Enlighten::CpuWorker& worker)
{
    if (Target* target = FindTarget(worker, m_Id, static_cast<Target*>(nullptr)); target != nullptr)
        (target->*m_Operation)(m_First, m_Second);
}

// Execute is defined in this source file, so a command for another target type needs its own
// instantiation here and a FindTarget overload.
template class GIObjectCommand<Enlighten::CpuSystem>;
template class GIObjectCommand<Enlighten::CpuProbeSet>;

HLRTManager* CreateGIUpdateManager(int workerCount, Enlighten::ITextureAllocator* textureAllocator)
{
    Enlighten::UpdateManagerProperties properties;
    properties.textureAllocator = textureAllocator;
    properties.threadGroup = EnlightenWorkerThreadGroup::Create(workerCount);
    void* memory =
        Geo::GeoAlignedAlloc(sizeof(HLRTManager), 8, __FILE__, __LINE__, "HLRTManager (properties)");
    if (memory == nullptr)
    {
        properties.threadGroup->Delete();
        return nullptr;
    }
    return new (memory) HLRTManager(properties);
}

void DestroyGIUpdateManager(HLRTManager* manager)
{
    if (manager == nullptr)
        return;
    manager->Flush();
    // Read while the manager still exists, because the group outlives it: it is deleted last, once
    // shutdown and the destructor can no longer use its threads.
    Enlighten::IThreadGroup* group = manager->GetThreadGroup();
    manager->Shutdown();
    manager->~HLRTManager();
    Geo::GeoAlignedFree(manager, __FILE__, __LINE__, "HLRTManager (properties)");
    if (group != nullptr)
        group->Delete();
}
