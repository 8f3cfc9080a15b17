/*
 * Sets up and runs the audio system: configuration comes first, init() builds the unit graph and a
 * fixed pool of channels and opens the output, and close() takes that down again. Sound is pulled
 * through MixBlock, either from a real-time output's own thread or from update() when the output
 * runs on a manual clock. Both ways take the system's lock, so an output is closed, and user
 * callbacks run, without holding it. playSound and playDSP fill a pooled channel, hang its unit
 * under the master group and hand out a number in pointer form, which is checked against the
 * channel's generation when used. Voices that end are queued and reported by the next update().
 */
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The system: the memory hooks, result texts, the output and its drivers, the software format,
// start-up and shut-down, each update's blocks mixed for the output, and sounds and units started
// on channels.

namespace AudioKit
{
namespace
{
// A null hook means the C heap. KitAlloc and KitFree each test their own hook, so alloc and free
// have to be set as a matching pair.
MemoryAllocCallback s_Alloc = nullptr;
MemoryReallocCallback s_Realloc = nullptr;
MemoryFreeCallback s_Free = nullptr;
// Set by the first successful System_Create and not cleared on release, so the memory hooks stay
// fixed from then on.
bool s_SystemMade = false;
unsigned int s_DebugLevel = 0;
OutputFactory s_OutputFactory = nullptr;

// The mutex is recursive because code that runs while the lock is held, such as a unit's callback
// during a mix, may call kit functions that take it again on the same thread.
typedef std::lock_guard<std::recursive_mutex> Guard;
} // namespace

// Cuts a long name to fit and always ends it with a zero: "Echo" into 4 bytes gives "Ech". A null
// or empty destination is left alone, which lets callers pass on optional name buffers unchecked.
// The source must not be null.
void CopyName(char* destination, int length, const char* source)
{
    if (destination == nullptr || length <= 0)
        return;
    std::snprintf(destination, static_cast<size_t>(length), "%s", source);
}

void* KitAlloc(size_t size, uint32_t type)
{
    // The hook takes an unsigned int, so a larger size would be cut by the cast: 0x100000010 would
    // ask for only 16 bytes. Such sizes, and zero, give null, which callers must expect.
    if (size == 0 || size > 0xFFFFFFFFu)
        return nullptr;
    return s_Alloc != nullptr ? s_Alloc(static_cast<unsigned int>(size), type) : std::malloc(size);
}

void KitFree(void* pointer, uint32_t type)
{
    // The hook never sees a null pointer, so it need not handle one.
    if (pointer == nullptr)
        return;
    if (s_Free != nullptr)
        s_Free(pointer, type);
    else
        std::free(pointer);
}

// Returns string literals, so the text needs no freeing and stays valid; a code without its own
// case still gives a text, never null.
const char* ResultText(Result result)
{
    switch (result)
    {
    case kResultOK:
        return "No errors.";
    case kResultAlreadyInitialised:
        return "The audio system is already initialised; this setting must come before init.";
    case kResultBadCall:
        return "This call is not allowed in the current state.";
    case kResultDSPConnection:
        return "The DSP units cannot be connected this way (the link exists or would make a loop).";
    case kResultNoDriver:
        return "There is no output driver with this index.";
    case kResultOutputInit:
        return "The output could not be started.";
    case kResultUnsupported:
        return "This operation is not supported by the audio kit.";
    case kResultNoFreeChannel:
        return "Every channel is in use.";
    case kResultFileBad:
        return "Error reading or seeking in a file.";
    case kResultFileCouldNotSeek:
        return "The file cannot be seeked to that position.";
    case kResultFileEndOfData:
        return "End of file reached.";
    case kResultFileNotFound:
        return "File not found.";
    case kResultFormat:
        return "Unsupported file or audio format.";
    case kResultFileNullHandle:
        return "A file operation was given no file.";
    case kResultInvalidHandle:
        return "An invalid object handle was used.";
    case kResultInvalidParameter:
        return "An invalid parameter was passed to this function.";
    case kResultOutOfMemory:
        return "Not enough memory or resources.";
    case kResultNotReady:
        return "The sound is not ready yet.";
    case kResultOutputFormat:
        return "The output device refused the format asked for.";
    case kResultNotInitialised:
        return "The audio system has not been initialised.";
    default:
        return "Unknown error.";
    }
}

// Stereo, Prologic and unknown values all fall to the default of 2, so the result is never zero
// and can be used to size a frame.
int SpeakerModeChannels(int speakerMode)
{
    switch (speakerMode)
    {
    case kSpeakerModeMono:
        return 1;
    case kSpeakerModeQuad:
        return 4;
    case kSpeakerModeSurround:
        return 5;
    case kSpeakerMode5Point1:
        return 6;
    case kSpeakerMode7Point1:
        return 8;
    default:
        return 2;
    }
}

// Gives the bytes of one sample of one channel, with 24-bit samples packed in three bytes. Zero
// marks a format without a fixed sample size, so check for it before dividing.
int FormatBytes(int format)
{
    switch (format)
    {
    case kFormatPCM8:
        return 1;
    case kFormatPCM16:
        return 2;
    case kFormatPCM24:
        return 3;
    case kFormatPCM32:
    case kFormatPCMFloat:
        return 4;
    default:
        return 0;
    }
}

Result Memory_Initialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free)
{
    // Changing the hooks after a system exists could free a block with another allocator than the
    // one it came from, so the call is refused.
    if (s_SystemMade)
        return kResultBadCall;
    s_Alloc = alloc;
    s_Realloc = realloc;
    s_Free = free;
    return kResultOK;
}

Result Debug_SetLevel(unsigned int level)
{
    s_DebugLevel = level;
    return kResultOK;
}

void SetOutputFactory(OutputFactory factory)
{
    s_OutputFactory = factory;
}

// Makes the output at first need, so drivers can be listed before init. The factory is asked first
// and the built-in outputs stand in when there is none or it returns null. A factory set later
// does not affect an output already made; setOutput has to drop that one first. Call it with the
// system's lock held.
Output* System::Impl::EnsureOutput()
{
    if (output == nullptr)
    {
        output = s_OutputFactory != nullptr ? s_OutputFactory(outputType) : nullptr;
        if (output == nullptr)
            output = CreateBuiltinOutput(outputType);
    }
    return output;
}

namespace
{
// Maps the slot number inside a channel handle to its system. The entries are atomic so that a
// handle can be resolved before any system's lock is known.
std::atomic<System::Impl*> s_HandleSystems[kMaxChannelHandleSystems];
std::mutex s_HandleSlotsMutex; // taking and freeing slots; handles read them without it
// Shared by all systems, so no two voices get the same number, even on different systems.
std::atomic<uint64_t> s_VoiceGenerations{0};
// A handle holds, from the lowest bit, 4 zero bits, 12 bits of channel index, 8 bits of slot and
// then the generation. Twelve bits are why the channel count is limited to 4095.
const uint64_t kHandleIndexBits = 12, kHandleSlotBits = 8;
} // namespace

// Packs a voice into a pointer-sized number that must never be dereferenced. Generation 1, slot 2
// and index 3 give 1 << 24 | 2 << 16 | 3 << 4, which is 0x1020030.
Channel* ChannelHandle(const Channel::Impl& channel)
{
    const uintptr_t value = uintptr_t(channel.generation) << (4 + kHandleIndexBits + kHandleSlotBits) |
                            uintptr_t(channel.system->handleSlot) << (4 + kHandleIndexBits) |
                            uintptr_t(channel.index) << 4;
    return reinterpret_cast<Channel*>(value);
}

// Finds only the system, without a lock; whether the voice still lives is for HandleVoice to tell.
// The result is null once the system has given up its slot.
System::Impl* HandleSystem(const Channel* handle)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    // Handles made by ChannelHandle have four clear low bits and a generation of at least 1. This
    // turns away null, whose generation bits are zero, and misaligned values.
    if ((value & 15u) != 0 || (value >> (4 + kHandleIndexBits + kHandleSlotBits)) == 0)
        return nullptr;
    const size_t slot = (value >> (4 + kHandleIndexBits)) & ((1u << kHandleSlotBits) - 1);
    return s_HandleSystems[slot].load(std::memory_order_acquire);
}

// Resolves a handle to its channel only while that same voice plays. If a channel played
// generation 5 and was then reused for generation 9, the old handle gives null instead of reaching
// the new voice. Hold the system's lock, as starting and ending voices change the fields read
// here.
Channel::Impl* HandleVoice(System::Impl& system, const Channel* handle)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    const size_t index = (value >> 4) & ((1u << kHandleIndexBits) - 1);
    const uint64_t generation = uint64_t(value >> (4 + kHandleIndexBits + kHandleSlotBits));
    // After close() the channel list is empty, so old handles end here.
    if (index >= system.channels.size())
        return nullptr;
    Channel::Impl* channel = system.channels[index]->m_Impl;
    return channel->inUse && channel->generation == generation ? channel : nullptr;
}

// Takes the first empty slot and returns false when the table is full. The mutex keeps two systems
// from choosing the same slot.
bool AddHandleSystem(System::Impl& system)
{
    std::lock_guard<std::mutex> lock(s_HandleSlotsMutex);
    for (int slot = 0; slot < kMaxChannelHandleSystems; ++slot)
        if (s_HandleSystems[slot].load(std::memory_order_relaxed) == nullptr)
        {
            system.handleSlot = slot;
            // The release store pairs with the acquire load in HandleSystem: a thread that finds
            // the system here also sees what was written to it before, its slot number included.
            s_HandleSystems[slot].store(&system, std::memory_order_release);
            return true;
        }
    return false;
}

// From here on, handles of this system resolve to null. The slot number -1 means none held, which
// makes a second call harmless.
void RemoveHandleSystem(System::Impl& system)
{
    std::lock_guard<std::mutex> lock(s_HandleSlotsMutex);
    if (system.handleSlot >= 0)
        s_HandleSystems[system.handleSlot].store(nullptr, std::memory_order_release);
    system.handleSlot = -1;
}

uint64_t NextVoiceGeneration()
{
    // Adding one makes the first generation 1, as zero marks an invalid handle. Relaxed order is
    // enough because only uniqueness matters.
    return s_VoiceGenerations.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Returns a voice's channel to the pool. It may be called during a mix and more than once; the
// first test makes the count drop, and the callback get queued, just once per voice.
void System::Impl::EndChannel(Channel::Impl& channel)
{
    if (!channel.inUse)
        return;
    channel.inUse = false;
    --channelsInUse;
    channel.sound = nullptr;
    channel.source = nullptr;
    // A rising stamp, so that free channels can be compared by how long ago they ended; playSound
    // carries it over when it resets the channel.
    channel.endOrder = ++endCounter;
    // While mixing, the unit's connection is being walked: it is cut once the block is done.
    if (mixing)
        unlinkAfterMix.push_back(channel.face);
    else if (channel.unit != nullptr)
        DisconnectAllOf(channel.unit, false, true);
    // The callback is only queued, since the lock is held here; update() calls it later. The
    // handle is built now, while the channel still has this voice's generation.
    if (channel.callback != nullptr)
        endedChannels.push_back({ChannelHandle(channel), channel.callback, channel.userData});
}

// Splits a request into blocks of at most one DSP buffer. With a buffer of 1024, a request for
// 2500 frames becomes 1024, 1024 and 452. The caller holds the system's lock, and the output holds
// frames times OutputChannels() interleaved floats.
void System::Impl::MixBlock(float* out, unsigned int frames)
{
    // A real-time output may ask for more than one DSP buffer at a time; units (and the
    // side-chain buffers they share) never see more than one buffer per block.
    const unsigned int most = std::max(bufferLength, 1u);
    const size_t step = size_t(most) * size_t(OutputChannels());
    // The test is "greater than", so a request for exactly two buffers mixes one here and one
    // after the loop, with no empty block at the end.
    for (; frames > most; frames -= most, out += step)
        MixOneBlock(out, most);
    MixOneBlock(out, frames);
}

void System::Impl::MixOneBlock(float* out, unsigned int frames)
{
    const int channels = OutputChannels();
    ++block;
    reverbSendActive = false;
    // Weights are worked out before the silence test because a reverb in reach of the listener
    // keeps the block from being skipped.
    for (Reverb* reverb : reverbs)
    {
        reverb->m_Impl->weight = ReverbWeightAt(*reverb->m_Impl, listenerPosition);
        reverbSendActive = reverbSendActive || reverb->m_Impl->weight > 0.0f;
    }
    // A block in which nothing can sound, after one mixed silent, would leave every unit as it
    // is (each last block silence): it is not mixed. An idle game's audio then costs nothing.
    skippedFrameCounters.clear();
    // MaySound is the only call between clearing skippedFrameCounters and using it. When an active
    // reverb send makes the test skip that call, silent is false and the list is not needed.
    const bool silent = !reverbSendActive && !MaySound(root, *this);
    // Two silent blocks in a row are needed: in the sequence sound, silent, silent, the second is
    // still mixed so that the units settle, and the third is skipped.
    if (silent && lastBlockSilent)
    {
        std::memset(out, 0, sizeof(float) * size_t(frames) * channels);
        // Skipped frames still pass for these counters and for the DSP clock, so timing is the
        // same as if the block had been mixed.
        for (uint64_t* counter : skippedFrameCounters)
            *counter += frames;
        dspClock += frames;
        return;
    }
    lastBlockSilent = silent;
    ChooseRealVoices(*this);
    if (reverbSendActive)
        reverbSend.assign(frames, 0.0f);
    // While this is set, EndChannel queues its disconnecting instead of changing the connections
    // that ReadDSP is walking.
    mixing = true;
    const float* mixed = ReadDSP(root, frames);
    std::memcpy(out, mixed, sizeof(float) * size_t(frames) * channels);
    // Runs after the copy, which would otherwise overwrite what the reverbs put into the buffer.
    MixReverbs(out, frames);
    mixing = false;
    // A channel may have been started again since it was queued; its connection then belongs to
    // the new voice and must stay.
    for (Channel* channel : unlinkAfterMix)
        if (!channel->m_Impl->inUse)
            DisconnectAllOf(channel->m_Impl->unit, false, true);
    unlinkAfterMix.clear();
    dspClock += frames;
}

// Makes a system with its handle slot already taken; the caller ends it with release(). When no
// slot is free, the result is out of memory and *system is set to null.
Result System_Create(System** system)
{
    if (system == nullptr)
        return kResultInvalidParameter;
    System* made = new System;
    made->m_Impl = new System::Impl;
    made->m_Impl->face = made;
    if (!AddHandleSystem(*made->m_Impl))
    {
        delete made->m_Impl;
        delete made;
        *system = nullptr;
        return kResultOutOfMemory;
    }
    s_SystemMade = true;
    *system = made;
    return kResultOK;
}

// Ends the system and deletes the object itself, so the pointer is dead afterwards. The slot goes
// first so that channel handles stop resolving, and the output is deleted only after close() has
// stopped it.
Result System::release()
{
    RemoveHandleSystem(*m_Impl);
    StopAllRecordings(*m_Impl);
    close();
    delete m_Impl->output;
    StopDeferredAudio();
    // Walks a copy because releasing a sound may change the system's own list.
    for (Sound* sound : std::vector<Sound*>(m_Impl->sounds))
        sound->release();
    // The loop relies on DeleteDSP taking the unit out of the list; without that it would not end.
    while (!m_Impl->dsps.empty())
        DeleteDSP(*m_Impl, m_Impl->dsps.back());
    delete m_Impl;
    delete this;
    return kResultOK;
}

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek, int)
{
    KIT_LOCK(m_Impl);
    // Open and read come as a pair, both set or both null, since a file opened by one must be read
    // by the other. Close and seek are not checked.
    if ((open == nullptr) != (read == nullptr))
        return kResultInvalidParameter;
    m_Impl->fileOpen = open;
    m_Impl->fileClose = close;
    m_Impl->fileRead = read;
    m_Impl->fileSeek = seek;
    return kResultOK;
}

// Allowed only before init. The old output is deleted and the next EnsureOutput makes one of the
// new type, even if the type is the same as before.
Result System::setOutput(int outputType)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    if (outputType != kOutputAutoDetect && outputType != kOutputNoSound && outputType != kOutputWavWriter &&
        outputType != kOutputSDL)
        return kResultInvalidParameter;
    delete m_Impl->output;
    m_Impl->output = nullptr;
    m_Impl->outputType = outputType;
    // A driver index has meaning only in its own output's list, so the choice goes back to the
    // first driver.
    m_Impl->driver = 0;
    return kResultOK;
}

Result System::getOutput(int* outputType)
{
    KIT_LOCK(m_Impl);
    if (outputType == nullptr)
        return kResultInvalidParameter;
    *outputType = m_Impl->outputType;
    return kResultOK;
}

Result System::getNumDrivers(int* count)
{
    KIT_LOCK(m_Impl);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = m_Impl->EnsureOutput()->GetNumDrivers();
    return kResultOK;
}

Result System::getDriverInfo(int driver, char* name, int nameLength)
{
    KIT_LOCK(m_Impl);
    Output* output = m_Impl->EnsureOutput();
    if (driver < 0 || driver >= output->GetNumDrivers())
        return kResultNoDriver;
    // With a null name or a length of zero this copies nothing, so the call can serve to test an
    // index.
    CopyName(name, nameLength, output->GetDriverName(driver).c_str());
    return kResultOK;
}

Result System::getNoDriverReason(char* text, int length)
{
    KIT_LOCK(m_Impl);
    Output* output = m_Impl->EnsureOutput();
    // An empty text means that there is a driver.
    CopyName(text, length, output->GetNumDrivers() > 0 ? "" : output->NoDriverReason().c_str());
    return kResultOK;
}

Result System::getDriver(int* driver)
{
    KIT_LOCK(m_Impl);
    if (driver == nullptr)
        return kResultInvalidParameter;
    *driver = m_Impl->driver;
    return kResultOK;
}

// Before the output is open this only records the choice for init. Afterwards it closes the output
// and opens it again on the new driver. If that fails, the system stays initialised with the new
// driver recorded but no open output.
Result System::setDriver(int driver)
{
    Output* reopen = nullptr;
    {
        KIT_LOCK(m_Impl);
        Output* output = m_Impl->EnsureOutput();
        if (driver < 0 || driver >= output->GetNumDrivers())
            return kResultNoDriver;
        m_Impl->driver = driver;
        if (!m_Impl->outputOpen)
            return kResultOK;
        // Cleared before the lock is let go, so that update() and close() on another thread leave
        // the output alone while it is being closed.
        m_Impl->outputOpen = false;
        reopen = output;
    }
    // A real-time output's thread takes the lock: it is closed without holding it.
    reopen->Close();
    KIT_LOCK(m_Impl);
    const Result result = reopen->Open(
        driver, m_Impl->sampleRate, m_Impl->OutputChannels(), m_Impl->bufferLength,
        [](void* context, float* buffer, unsigned int frames)
        {
            System::Impl* impl = static_cast<System::Impl*>(context);
            Guard inner(impl->lock);
            impl->MixBlock(buffer, frames);
        },
        m_Impl);
    m_Impl->outputOpen = result == kResultOK;
    return result;
}

// Every result pointer is optional, and none is written on failure. The frequency range is fixed
// and equals the one setSoftwareFormat accepts; only the flags and speaker mode come from the
// driver.
Result System::getDriverCaps(int driver, uint32_t* caps, int* minFrequency, int* maxFrequency,
                             int* controlPanelSpeakerMode)
{
    KIT_LOCK(m_Impl);
    Output* output = m_Impl->EnsureOutput();
    if (driver < 0 || driver >= output->GetNumDrivers())
        return kResultNoDriver;
    uint32_t flags = 0;
    int mode = kSpeakerModeStereo;
    const Result result = output->GetDriverCaps(driver, flags, mode);
    if (result != kResultOK)
        return result;
    if (caps != nullptr)
        *caps = flags;
    if (minFrequency != nullptr)
        *minFrequency = 8000;
    if (maxFrequency != nullptr)
        *maxFrequency = 192000;
    if (controlPanelSpeakerMode != nullptr)
        *controlPanelSpeakerMode = mode;
    return kResultOK;
}

Result System::setSpeakerMode(int speakerMode)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    // The range test relies on the mode constants running from mono up to Prologic.
    if (speakerMode < kSpeakerModeMono || speakerMode > kSpeakerModePrologic)
        return kResultInvalidParameter;
    Output* output = m_Impl->EnsureOutput();
    // Without a driver there is nothing to ask, so the mode is taken as it is; init will then
    // refuse to start.
    if (output->GetNumDrivers() > 0 && !output->AcceptsSpeakerMode(m_Impl->driver, speakerMode))
        return kResultOutputFormat;
    m_Impl->speakerMode = speakerMode;
    return kResultOK;
}

Result System::getSpeakerMode(int* speakerMode)
{
    KIT_LOCK(m_Impl);
    if (speakerMode == nullptr)
        return kResultInvalidParameter;
    *speakerMode = m_Impl->speakerMode;
    return kResultOK;
}

Result System::setDSPBufferSize(unsigned int bufferLength, int bufferCount)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    // Any length in the range will do, not just powers of two. A buffer of 1024 frames at 48000 Hz
    // lasts about 21 ms.
    if (bufferLength < 16 || bufferLength > 16384 || bufferCount < 2 || bufferCount > 64)
        return kResultInvalidParameter;
    m_Impl->bufferLength = bufferLength;
    m_Impl->bufferCount = bufferCount;
    return kResultOK;
}

Result System::getDSPBufferSize(unsigned int* bufferLength, int* bufferCount)
{
    KIT_LOCK(m_Impl);
    if (bufferLength != nullptr)
        *bufferLength = m_Impl->bufferLength;
    if (bufferCount != nullptr)
        *bufferCount = m_Impl->bufferCount;
    return kResultOK;
}

Result System::setSoftwareFormat(int sampleRate, int format, int numOutputChannels, int maxInputChannels,
                                 int resampler)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    // Mixing is done in floats, so float is the only real format accepted, with "none" for no
    // preference.
    if (sampleRate < 8000 || sampleRate > 192000 || (format != kFormatPCMFloat && format != kFormatNone) ||
        numOutputChannels < 0 || numOutputChannels > 8 || maxInputChannels < 0 || maxInputChannels > 8)
        return kResultInvalidParameter;
    Output* output = m_Impl->EnsureOutput();
    if (output->GetNumDrivers() > 0 && !output->AcceptsRate(m_Impl->driver, sampleRate))
        return kResultInvalidParameter;
    m_Impl->sampleRate = sampleRate;
    // Zero keeps the current value.
    if (maxInputChannels > 0)
        m_Impl->maxInputChannels = maxInputChannels;
    m_Impl->resampler = resampler;
    return kResultOK;
}

Result System::getSoftwareFormat(int* sampleRate, int* format, int* numOutputChannels, int* maxInputChannels,
                                 int* resampler, int* bits)
{
    KIT_LOCK(m_Impl);
    if (sampleRate != nullptr)
        *sampleRate = m_Impl->sampleRate;
    if (format != nullptr)
        *format = kFormatPCMFloat;
    if (numOutputChannels != nullptr)
        *numOutputChannels = m_Impl->OutputChannels();
    if (maxInputChannels != nullptr)
        *maxInputChannels = m_Impl->maxInputChannels;
    if (resampler != nullptr)
        *resampler = m_Impl->resampler;
    if (bits != nullptr)
        *bits = 32;
    return kResultOK;
}

Result System::setSoftwareChannels(int count)
{
    KIT_LOCK(m_Impl);
    if (m_Impl->initialised)
        return kResultAlreadyInitialised;
    // Zero is accepted here, unlike in init, which needs at least one channel.
    if (count < 0 || count > 4095)
        return kResultInvalidParameter;
    m_Impl->softwareChannels = count;
    return kResultOK;
}

Result System::getSoftwareChannels(int* count)
{
    KIT_LOCK(m_Impl);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = m_Impl->softwareChannels;
    return kResultOK;
}

Result System::setStreamBufferSize(unsigned int size, uint32_t timeUnit)
{
    KIT_LOCK(m_Impl);
    if (size == 0 || !ValidTimeUnit(timeUnit))
        return kResultInvalidParameter;
    m_Impl->streamBufferSize = size;
    return kResultOK;
}

// Works in three steps: build everything under the lock, open the output without it, then mark the
// output open under it again. The flags and driver data are ignored.
Result System::init(int maxChannels, uint32_t, void*)
{
    Output* output = nullptr;
    {
        KIT_LOCK(m_Impl);
        if (m_Impl->initialised)
            return kResultAlreadyInitialised;
        // Channel indexes then run to 4094 at most, which fits the 12 index bits of a handle.
        if (maxChannels < 1 || maxChannels > 4095)
            return kResultInvalidParameter;
        output = m_Impl->EnsureOutput();
        if (output->GetNumDrivers() <= 0)
            return kResultOutputInit;
        // The graph and the channels exist before the output opens: a real-time output mixes
        // from the moment it starts.
        m_Impl->root = NewDSP(*m_Impl, DSP::Impl::kRoot, "Output");
        m_Impl->master = NewGroup(*m_Impl, "ChannelGroup");
        m_Impl->master->m_Impl->isMaster = true;
        m_Impl->master->m_Impl->keepsHistory = true;
        Connect(m_Impl->root, m_Impl->master->m_Impl->head);
        m_Impl->channels.reserve(size_t(maxChannels));
        for (int i = 0; i < maxChannels; ++i)
        {
            Channel* channel = new Channel;
            channel->m_Impl = new Channel::Impl;
            channel->m_Impl->system = m_Impl;
            channel->m_Impl->face = channel;
            channel->m_Impl->index = i;
            // Each channel gets its unit once, here, and keeps it for every voice it plays until
            // close(), so starting a sound makes no new unit.
            channel->m_Impl->unit = NewDSP(*m_Impl, DSP::Impl::kChannelUnit, "Channel");
            channel->m_Impl->unit->m_Impl->channel = channel;
            m_Impl->channels.push_back(channel);
        }
        m_Impl->dspClock = 0;
        m_Impl->lastBlockSilent = false;
        // Set before the output opens because close(), which clears up after a failed open, does
        // nothing on a system that is not initialised.
        m_Impl->initialised = true;
    }
    // Opened without the system's lock: a real-time output opens and starts its device under
    // the device's own lock, which its thread holds while it mixes under the system's; holding
    // the system's here would take the two in the other order.
    const Result opened = output->Open(
        m_Impl->driver, m_Impl->sampleRate, m_Impl->OutputChannels(), m_Impl->bufferLength,
        [](void* context, float* buffer, unsigned int frames)
        {
            // An output calls this from its own thread, so the lock is taken here before the graph
            // is touched.
            System::Impl* impl = static_cast<System::Impl*>(context);
            Guard inner(impl->lock);
            impl->MixBlock(buffer, frames);
        },
        m_Impl);
    if (opened != kResultOK)
    {
        close(); // the graph goes again; the output was never opened
        return opened;
    }
    KIT_LOCK(m_Impl);
    // Until this is set, update() does not mix for the output and close() does not try to close
    // it.
    m_Impl->outputOpen = true;
    return kResultOK;
}

// Undoes init but keeps the settings, the output object, the sounds and the program's own units,
// so init can be called again. On a system that is not initialised it does nothing and succeeds.
Result System::close()
{
    Output* output = nullptr;
    {
        KIT_LOCK(m_Impl);
        if (!m_Impl->initialised)
            return kResultOK;
        if (m_Impl->outputOpen)
            output = m_Impl->output;
        m_Impl->outputOpen = false;
    }
    // The output's thread may be waiting for the lock in its mixing callback; closing it with the
    // lock held could leave both waiting. The graph is deleted only afterwards, when nothing mixes
    // from it.
    if (output != nullptr)
        output->Close();
    KIT_LOCK(m_Impl);
    for (Channel* channel : m_Impl->channels)
    {
        delete channel->m_Impl;
        delete channel;
    }
    m_Impl->channels.clear();
    m_Impl->channels3D.clear();
    m_Impl->channelsInUse = 0;
    m_Impl->unlinkAfterMix.clear();
    // Voices cut off by close() do not pass through EndChannel, and ended ones still queued are
    // dropped, so no end callback comes for either.
    m_Impl->endedChannels.clear();
    for (ChannelGroup* group : m_Impl->groups)
    {
        delete group->m_Impl;
        delete group;
    }
    m_Impl->groups.clear();
    m_Impl->master = nullptr;
    // The kit's own units go; units the program made stay until it releases them.
    for (DSP* dsp : std::vector<DSP*>(m_Impl->dsps))
    {
        DSP::Impl::Kind kind = dsp->m_Impl->kind;
        if (kind == DSP::Impl::kGroupHead || kind == DSP::Impl::kChannelUnit || kind == DSP::Impl::kRoot)
            DeleteDSP(*m_Impl, dsp);
        else
            DisconnectAllOf(dsp, true, true);
    }
    m_Impl->root = nullptr;
    m_Impl->initialised = false;
    return kResultOK;
}

// To be called regularly: it brings 3D channels up to date, mixes what a manual-clock output is
// due, and then delivers callbacks on the calling thread.
Result System::update()
{
    std::vector<Impl::EndedVoice> ended;
    SystemCallback deviceCallback = nullptr;
    {
        KIT_LOCK(m_Impl);
        if (!m_Impl->initialised)
            return kResultNotInitialised;
        // Done before mixing, so that the blocks below use the current 3D state.
        WorkListed3D(*m_Impl);
        Output* output = m_Impl->output;
        // A real-time output mixes through the callback given to Open; mixing for it here as well
        // would run the clock twice.
        if (output != nullptr && m_Impl->outputOpen && output->IsManualClock())
        {
            const int channels = m_Impl->OutputChannels();
            m_Impl->mixBuffer.resize(size_t(m_Impl->bufferLength) * channels);
            for (unsigned int due = output->BuffersDue(m_Impl->bufferLength); due > 0; --due)
            {
                m_Impl->MixBlock(m_Impl->mixBuffer.data(), m_Impl->bufferLength);
                output->Write(m_Impl->mixBuffer.data(), m_Impl->bufferLength, channels);
            }
        }
        // Taken after mixing, so voices that ended in the blocks above are reported at once. Those
        // that end during the callbacks wait for the next update().
        ended.swap(m_Impl->endedChannels);
        if (output != nullptr && output->DeviceListChanged())
            deviceCallback = m_Impl->callback;
    }
    // Callbacks run without the lock: they may call back into the kit, and the real-time
    // output's thread must not wait for them.
    for (Impl::EndedVoice& voice : ended)
    {
        Impl::EndedVoice* outer;
        {
            KIT_LOCK(m_Impl);
            // A callback may itself call update(), which delivers other voices; keeping the outer
            // record and putting it back afterwards makes such nesting work. The record lives in
            // the local list, so it must not stay set after the loop.
            outer = m_Impl->delivering;
            m_Impl->delivering = &voice;
        }
        voice.callback(voice.handle, kChannelCallbackEnd, nullptr, nullptr);
        KIT_LOCK(m_Impl);
        m_Impl->delivering = outer;
    }
    if (deviceCallback != nullptr)
        deviceCallback(this, kSystemCallbackDeviceListChanged, nullptr, nullptr);
    return kResultOK;
}

Result System::setCallback(SystemCallback callback)
{
    KIT_LOCK(m_Impl);
    m_Impl->callback = callback;
    return kResultOK;
}

Result System::getDSPClock(uint64_t* clock)
{
    KIT_LOCK(m_Impl);
    if (clock == nullptr)
        return kResultInvalidParameter;
    *clock = m_Impl->dspClock;
    return kResultOK;
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    KIT_LOCK(m_Impl);
    if (group == nullptr)
        return kResultInvalidParameter;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    *group = m_Impl->master;
    return kResultOK;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    KIT_LOCK(m_Impl);
    if (group == nullptr)
        return kResultInvalidParameter;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    *group = NewGroup(*m_Impl, name);
    // Placed under the master group so that what plays in it reaches the output.
    Attach(m_Impl->master, *group);
    return kResultOK;
}

Result System::createStream(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exinfo, Sound** sound)
{
    return createSound(nameOrData, mode | kModeCreateStream, exinfo, sound);
}

// Starts a voice on a free channel, under the master group. *channel is nulled first, so on any
// failure the caller is left with null and not an old handle.
Result System::playSound(Sound* sound, bool paused, Channel** channel)
{
    KIT_LOCK(m_Impl);
    if (channel != nullptr)
        *channel = nullptr;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    // The pointer is looked up in the list before it is used, so a sound already released is
    // refused without being read.
    if (sound == nullptr ||
        std::find(m_Impl->sounds.begin(), m_Impl->sounds.end(), sound) == m_Impl->sounds.end())
        return kResultInvalidHandle;
    Channel* chosen = FreeChannel(*m_Impl);
    if (chosen == nullptr)
        return kResultNoFreeChannel;
    Channel::Impl& c = *chosen->m_Impl;
    Sound::Impl& s = *sound->m_Impl;
    // These belong to the channel and not to the voice, so they outlive the reset below: losing
    // the unit would break the graph, and losing in3DList would make the flag disagree with the
    // list.
    DSP* unit = c.unit;
    const int index = c.index;
    const uint64_t endOrder = c.endOrder;
    const bool in3DList = c.in3DList;
    c = Channel::Impl();
    c.system = m_Impl;
    c.face = chosen;
    c.unit = unit;
    c.index = index;
    c.endOrder = endOrder;
    c.in3DList = in3DList;
    c.inUse = true;
    // A fresh generation makes handles to this channel's earlier voices stale.
    c.generation = NextVoiceGeneration();
    ++m_Impl->channelsInUse;
    c.paused = paused;
    c.sound = sound;
    // The sound's values are copied as a starting point, so changing them on this voice leaves the
    // sound as it was.
    c.volume = s.volume;
    c.frequency = s.frequency;
    c.pan = s.pan;
    c.priority = s.priority;
    c.mode = s.mode;
    c.loopCount = s.loopCount;
    c.loopStart = s.loopStart;
    c.loopEnd = s.loopEnd;
    // A 3D sound starts fully positioned, any other fully flat.
    c.panLevel = (s.mode & kMode3D) != 0 ? 1.0f : 0.0f;
    Need3DWork(*m_Impl, c);
    SeekStream(s, 0); // a stream played again reads from its start
    // Connected last, when all of the voice's fields are in place.
    ConnectChannel(c, m_Impl->master);
    if (channel != nullptr)
        *channel = ChannelHandle(c);
    return kResultOK;
}

// Plays a unit in place of a sound: the channel's source is set and its sound stays null. As in
// playSound, *channel is null after any failure.
Result System::playDSP(DSP* dsp, bool paused, Channel** channel)
{
    KIT_LOCK(m_Impl);
    if (channel != nullptr)
        *channel = nullptr;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    // IsLiveDSP has to come first, as the later tests read through the pointer. The kit's own
    // channel, group and root units already have their place in the graph and cannot be played.
    if (!IsLiveDSP(*m_Impl, dsp) || dsp->m_Impl->kind == DSP::Impl::kChannelUnit ||
        dsp->m_Impl->kind == DSP::Impl::kRoot || dsp->m_Impl->kind == DSP::Impl::kGroupHead)
        return kResultInvalidHandle;
    Channel* chosen = FreeChannel(*m_Impl);
    if (chosen == nullptr)
        return kResultNoFreeChannel;
    Channel::Impl& c = *chosen->m_Impl;
    c.inUse = true;
    c.generation = NextVoiceGeneration();
    ++m_Impl->channelsInUse;
    c.paused = paused;
    c.mute = false;
    c.sound = nullptr;
    c.source = dsp;
    c.volume = 1.0f;
    c.pan = 0.0f;
    c.panLevel = 0.0f;
    c.startClock = 0;
    c.endClock = c.pauseClock = c.endMS = 0;
    c.reverb = ReverbChannelProperties();
    c.reverbSend = 0.0f;
    c.callback = nullptr;
    c.userData = nullptr;
    ConnectChannel(c, m_Impl->master);
    if (channel != nullptr)
        *channel = ChannelHandle(c);
    return kResultOK;
}

// Makes a unit from the program's description. The unit stays until it is released or the system
// is; close() only disconnects it.
Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    KIT_LOCK(m_Impl);
    if (description == nullptr || dsp == nullptr || description->numparameters < 0 ||
        (description->numparameters > 0 && description->paramdesc == nullptr))
        return kResultInvalidParameter;
    char name[32];
    std::memcpy(name, description->name, sizeof(name));
    // A name that fills all 32 bytes has no ending zero, so the last byte is given up for one.
    name[31] = '\0';
    DSP* made = NewDSP(*m_Impl, DSP::Impl::kUser, name);
    DSP::Impl& d = *made->m_Impl;
    d.description = *description;
    // Filled in before the create callback runs, so that it can reach its unit and the user data.
    d.state.instance = made;
    d.state.plugindata = description->userdata;
    d.userData = description->userdata;
    // The two lists run in step: an index means the same parameter in both, and each value starts
    // at its default.
    for (int i = 0; i < description->numparameters; ++i)
    {
        d.parameterDescs.push_back(description->paramdesc[i]);
        d.parameters.push_back(description->paramdesc[i].defaultval);
    }
    if (description->create != nullptr)
    {
        const Result result = description->create(&d.state);
        if (result != kResultOK)
        {
            // When create fails, the half-made unit is removed, the callback's own code is
            // returned and *dsp is left untouched.
            DeleteDSP(*m_Impl, made);
            return result;
        }
    }
    *dsp = made;
    return kResultOK;
}

Result System::createDSPByType(int type, DSP** dsp)
{
    KIT_LOCK(m_Impl);
    if (dsp == nullptr)
        return kResultInvalidParameter;
    struct Builtin
    {
        int type;
        const char* name;
        std::vector<float> defaults;
    };
    // Defaults are listed by parameter index, so their order is part of each unit's interface, and
    // their number is how many parameters the unit has.
    static const Builtin kBuiltins[] = {
        {kDSPTypeMixer, "Mixer", {}},
        {kDSPTypeLowPass, "Lowpass", {5000.0f, 1.0f}},
        {kDSPTypeHighPass, "Highpass", {5000.0f, 1.0f}},
        {kDSPTypeEcho, "Echo", {500.0f, 0.5f, 0.0f, 1.0f, 1.0f}},
        {kDSPTypeDistortion, "Distortion", {0.5f}},
        {kDSPTypeChorus, "Chorus", {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f, 0.0f}},
        // Dry 0 mB, room -10000 mB (silent), decay 1 s, HF reference 5000 Hz, the rest 0.
        {kDSPTypeSFXReverb, "SFX Reverb", {0, -10000, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5000, 0, 0}}};
    for (const Builtin& builtin : kBuiltins)
        if (builtin.type == type)
        {
            DSP* made = NewDSP(*m_Impl, DSP::Impl::kBuiltin, builtin.name);
            made->m_Impl->builtinType = type;
            made->m_Impl->parameters = builtin.defaults;
            *dsp = made;
            return kResultOK;
        }
    // A type not in the table is refused and *dsp is left as it was.
    return kResultUnsupported;
}

// Paused voices count too, since starting a channel raises the counter whether or not it is
// paused.
Result System::getChannelsPlaying(int* count)
{
    KIT_LOCK(m_Impl);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = m_Impl->channelsInUse;
    return kResultOK;
}

Result System::setUserData(void* data)
{
    m_Impl->userData = data;
    return kResultOK;
}
Result System::getUserData(void** data)
{
    if (data == nullptr)
        return kResultInvalidParameter;
    *data = m_Impl->userData;
    return kResultOK;
}
} // namespace AudioKit
