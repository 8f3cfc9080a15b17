/*
 * Passes the mixer's audio blocks through a script's filter method and back. AudioScriptBuffers
 * makes two pinned managed float arrays, and its get methods only patch the length before handing
 * one out, so the callback allocates no array. AudioCustomFilter owns one kit unit whose user data
 * points back at the filter; ReadCallback follows it to the script, copies samples into the shared
 * array, invokes the method and copies the result out. Filters share that array, so filterLock is
 * held until the result is copied.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
const uint32_t kReaderArrayFloats = 4096;

bool FilterAudioOff()
{
    AudioManager* manager = GetAudioManager();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
}

// The length field of a one-dimensional managed array: the word right before its elements.
void SetArrayLength(MonoArray* array, uint32_t length)
{
    uintptr_t* field = reinterpret_cast<uintptr_t*>(scripting_array_element_ptr(array, 0, 4)) - 1;
    *field = length;
}

// The handle keeps the array alive while only native code points to it, and the second argument of
// the handle call pins it so its address stays valid between calls. The handle is 0 when the
// allocation failed.
MonoArray* NewPinnedFloatArray(uint32_t count, uint32_t& handle)
{
    MonoArray* array = scripting_array_new(gMonoFunctions.mono_get_single_class(), 4, count);
    handle = array != nullptr ? gMonoFunctions.mono_gchandle_new(reinterpret_cast<MonoObject*>(array), 1) : 0;
    return array;
}
} // namespace

// AudioScriptBuffers ----------------------------------------------------------------------

void AudioScriptBuffers::Allocate()
{
    AudioManager* manager = GetAudioManager();
    if (FilterAudioOff() || gMonoFunctions.mono_domain_get == nullptr)
        return;
    // The kit is asked before the locks are taken: its mixer holds the kit's lock while it
    // takes these in the callbacks, so the other order could deadlock with it.
    unsigned int bufferLength = 0;
    int buffers = 0;
    manager->GetFMODSystem()->getDSPBufferSize(&bufferLength, &buffers);
    int outputChannels = 0, maxInputChannels = 0;
    manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr,
                                                nullptr);
    std::lock_guard<std::mutex> filter(filterLock);
    std::lock_guard<std::mutex> reader(readerLock);
    m_Domain = gMonoFunctions.mono_domain_get();
    if (m_Domain == nullptr)
        return;
    m_Reader = NewPinnedFloatArray(kReaderArrayFloats, m_ReaderHandle);
    m_ReaderCapacity = m_Reader != nullptr ? kReaderArrayFloats : 0;
    // The larger of the output and input channel counts sizes the array, with 1 as the floor: 1024
    // frames with 2 output and 6 input channels give 1024 * 6 = 6144 floats.
    const uint32_t filterFloats =
        bufferLength * uint32_t(std::max(std::max(outputChannels, maxInputChannels), 1));
    m_Filter = NewPinnedFloatArray(filterFloats, m_FilterHandle);
    m_FilterCapacity = m_Filter != nullptr ? filterFloats : 0;
}

void AudioScriptBuffers::Free()
{
    if (gMonoFunctions.mono_gchandle_free == nullptr)
        return;
    if (m_Filter != nullptr)
    {
        // The field may still hold a smaller length from the last call, so the capacity is written
        // back first and the collector sees the array at the size it was allocated with.
        SetArrayLength(m_Filter, m_FilterCapacity);
        gMonoFunctions.mono_gchandle_free(m_FilterHandle);
    }
    if (m_Reader != nullptr)
    {
        SetArrayLength(m_Reader, m_ReaderCapacity);
        gMonoFunctions.mono_gchandle_free(m_ReaderHandle);
    }
    m_Filter = m_Reader = nullptr;
    m_FilterCapacity = m_ReaderCapacity = 0;
}

// The length stays at n until the next call changes it, so the caller has to hold filterLock for
// as long as it uses the array.
MonoArray* AudioScriptBuffers::GetFilterArray(uint32_t n)
{
    if (m_Filter == nullptr || n > m_FilterCapacity)
        return nullptr;
    SetArrayLength(m_Filter, n);
    return m_Filter;
}

MonoArray* AudioScriptBuffers::GetReaderArray(uint32_t n)
{
    if (m_Reader == nullptr || n > m_ReaderCapacity)
        return nullptr;
    SetArrayLength(m_Reader, n);
    return m_Reader;
}

// AudioCustomFilter -----------------------------------------------------------------------

AudioCustomFilter::AudioCustomFilter(MonoBehaviour& behaviour) : m_Behaviour(&behaviour)
{
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

// Does nothing once a unit exists, so GetOrCreateDSP can call it again to make a unit that could
// not be made while audio was off.
void AudioCustomFilter::Init()
{
    if (FilterAudioOff() || m_DSP != nullptr)
        return;
    AudioKit::DSPDescription description;
    std::memset(&description, 0, sizeof(description));
    description.read = &AudioCustomFilter::ReadCallback;
    description.userdata = this;
    if (CheckFMODCall(GetAudioManager()->GetFMODSystem()->createDSP(&description, &m_DSP),
                      "Runtime/Audio/AudioCustomFilter", __LINE__,
                      "GetAudioManager().GetFMODSystem()->createDSP(&desc, &m_DSP)") != AudioKit::kResultOK)
        m_DSP = nullptr;
    // A new unit starts bypassed, so the script's method is not run until other code lifts the
    // bypass.
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

AudioKit::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    // The source is stopped while the unit still exists, and the member is cleared before Stop so
    // that a call coming back here finds no source to stop again.
    if (AudioSource* source = m_PlayingSource)
    {
        m_PlayingSource = nullptr;
        source->Stop(true);
    }
    CheckFMODCall(m_DSP->release(), "Runtime/Audio/AudioCustomFilter", __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

AudioKit::Result AudioCustomFilter::ReadCallback(AudioKit::DSPState* state, float* in, float* out,
                                                 unsigned int length, int inChannels, int)
{
    void* data = nullptr;
    if (state == nullptr || state->instance == nullptr ||
        state->instance->getUserData(&data) != AudioKit::kResultOK || data == nullptr)
        return AudioKit::kResultOK;
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(data);
    MonoBehaviour& behaviour = *filter->m_Behaviour;
    if (!behaviour.GetEnabled())
        return AudioKit::kResultOK;
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return AudioKit::kResultOK;
    filter->m_InCallback = true;
    AudioScriptBuffers& buffers = manager->GetScriptBuffers();
    // Declared before the lock, so it is destroyed after it: the lock is released while the thread
    // is still attached. The main thread needs no scope.
    std::optional<ScriptingCallbackThreadScope> attached;
    if (!Thread::CurrentThreadIsMainThread())
        attached.emplace(buffers.GetDomain());
    std::lock_guard<std::mutex> lock(buffers.filterLock);
    // A block larger than the array is handed over in array-sized pieces of whole frames.
    const uint32_t channels = uint32_t(std::max(inChannels, 1));
    // With 6144 floats and 8 channels this is 768 frames, so a block of 1024 frames goes out as
    // 768 and then 256. A capacity of 0 skips the loop.
    const uint32_t capacityFrames = buffers.GetFilterCapacity() / channels;
    for (uint32_t done = 0; done < length && capacityFrames > 0;)
    {
        const uint32_t frames = std::min(length - done, capacityFrames);
        const uint32_t n = frames * channels;
        MonoArray* array = buffers.GetFilterArray(n);
        MonoObject* instance = behaviour.GetInstance();
        const ScriptingMethodMono* methods = behaviour.GetMethodTable();
        if (array == nullptr || instance == nullptr || methods == nullptr ||
            methods[kScriptMethodOnAudioFilterRead].IsEmpty())
            break;
        float* values = static_cast<float*>(scripting_array_element_ptr(array, 0, 4));
        std::memcpy(values, in + size_t(done) * channels, size_t(n) * 4);
        ScriptingInvocation invocation(methods[kScriptMethodOnAudioFilterRead]);
        invocation.object = instance;
        invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
        invocation.arguments.AddObject(reinterpret_cast<MonoObject*>(array));
        invocation.arguments.AddInt(int32_t(inChannels));
        invocation.logException = true;
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
        // A script that threw may have left the array half changed, so that piece is not copied to
        // out; the loop still goes on with the next one.
        if (exception == nullptr)
            std::memcpy(out + size_t(done) * channels, values, size_t(n) * 4);
        done += frames;
    }
    filter->m_InCallback = false;
    return AudioKit::kResultOK;
}
