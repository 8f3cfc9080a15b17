#pragma once
// The kit's inner objects: what the public handles point at. Only the kit's sources include
// this header.

#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace AudioKit
{
// Waits for SDL's audio started ahead to be done, leaving the start for an output to take.
void WaitForSDLAudioAhead();
// Starts SDL's audio subsystem (true when it started) without SDL's own SIGINT and SIGTERM
// handlers: the program routes those itself, and SDL's replace the default ones with a quit
// event that nobody may read. Made on another thread, SDL's look at a handler and its change
// may also fall on either side of the program's own handlers and replace them.
bool StartSDLAudioSubsystem();
// Tests: a function the start-ahead thread runs before it starts SDL's audio (null: none),
// and, from it, a wait until an output or an end waits for the thread (false when none did
// within ten seconds).
void SetSDLAudioAheadHookForTests(void (*hook)());
bool WaitUntilSDLAudioAheadIsAwaitedForTests();

// Buffers of the kit's sample data and mix through the memory hooks.
void* KitAlloc(size_t size, uint32_t type);
void KitFree(void* pointer, uint32_t type);

// A sound's whole data in its own format: `frames` frames of `channels` interleaved samples.
struct SoundData
{
    int type = kSoundTypeUnknown;
    int format = kFormatNone;
    int channels = 0;
    int frequency = 0;
    uint8_t* bytes = nullptr; // KitAlloc'ed, kMemorySampleData
    size_t byteCount = 0;
    size_t frames = 0;
};
void FreeSoundData(SoundData& data);

// Decodes WAV (PCM 8/16/24/32-bit, float), Ogg Vorbis, or raw PCM described by the creation
// info; kResultFormat for anything else or for damaged data, with nothing left allocated.
Result DecodeSound(const uint8_t* data, size_t size, uint32_t mode, const CreateSoundExInfo* info,
                   SoundData& out);
// The sample `index` (frame x channels + channel) as float in [-1, 1].
float ReadSample(const SoundData& data, size_t index);
// The same for samples of one known format, inline, for loops that choose the format once
// (an unknown format reads 0).
template <int Format> inline float ReadSampleOf(const uint8_t* bytes, size_t index)
{
    if constexpr (Format == kFormatPCM8)
        return float(static_cast<int8_t>(bytes[index])) * (1.0f / 128.0f);
    else if constexpr (Format == kFormatPCM16)
    {
        int16_t value;
        std::memcpy(&value, bytes + index * 2, 2);
        return float(value) * (1.0f / 32768.0f);
    }
    else if constexpr (Format == kFormatPCM24)
    {
        const uint8_t* s = bytes + index * 3;
        const int32_t value = int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
        return float(value) * (1.0f / 8388608.0f);
    }
    else if constexpr (Format == kFormatPCM32)
    {
        int32_t value;
        std::memcpy(&value, bytes + index * 4, 4);
        return float(double(value) * (1.0 / 2147483648.0));
    }
    else if constexpr (Format == kFormatPCMFloat)
    {
        float value;
        std::memcpy(&value, bytes + index * 4, 4);
        return value;
    }
    else
        return 0.0f;
}

// The kit's reverb: four delay lines (29.7, 37.1, 41.1 and 43.7 ms) fed back through an
// orthogonal mixing matrix, each line's feedback giving -60 dB after the decay time; the input
// is scaled by the room level (millibels) and high-cut by a one-pole filter whose gain at the
// HF reference is the room HF level. Lines 0 and 2 feed the left output, 1 and 3 the right.
struct ReverbNetwork
{
    static const int kLines = 4;
    std::vector<float> lines[kLines];
    size_t positions[kLines] = {};
    float feedback[kLines] = {};
    float roomGain = 0.0f;
    float highCut = 0.0f; // the one-pole coefficient
    float highCutState = 0.0f;
    // Sets the network from the levels (millibels), the decay time (s) and the HF reference
    // (Hz); out-of-range values are clamped.
    void Configure(int rate, double room, double roomHF, double decayTime, double hfReference);
    // Adds the network's answer to `frames` mono input samples, times `gain`, to interleaved
    // output of `channels` channels.
    void Process(const float* input, size_t inputStride, float* out, unsigned int frames, int channels,
                 float gain);
};
// 10^(millibels / 2000), 0 at -10000 and below, the level kept within [-10000, max].
float MillibelsToGain(double millibels, double max);

struct DSP::Impl
{
    enum Kind
    {
        kUser,
        kBuiltin,
        kGroupHead,
        kChannelUnit,
        kRoot
    };
    System::Impl* system = nullptr;
    DSP* face = nullptr;
    Kind kind = kUser;
    int builtinType = 0;
    char name[32] = {};
    std::vector<DSPConnection*> inputs;
    std::vector<DSPConnection*> outputs;
    bool active = true;
    bool bypass = false;
    DSPDescription description = {};
    DSPState state = {};
    std::vector<float> parameters;
    std::vector<DSPParameterDesc> parameterDescs;
    void* userData = nullptr;
    ChannelGroup* group = nullptr; // for a group head
    Channel* channel = nullptr;    // for a channel's unit
    // The output of the last block mixed; for a group head that passed its one input through
    // (forwarded), that input's output, which this buffer then does not hold.
    std::vector<float> buffer;
    DSP* forwarded = nullptr;
    std::vector<float> scratch;
    uint64_t mixedBlock = ~uint64_t(0);
    // Whether that block is all +0 because nothing played into it: the units it feeds skip it.
    bool silentBlock = true;
    // The effect's memory: filter state per channel, or a delay line of frames x channels.
    std::vector<double> filterState;
    std::vector<float> delayLine;
    size_t delayPosition = 0;
    double phase = 0.0;
    ReverbNetwork reverb; // the SFX reverb's
    // Declared by setSkippableWhenSilent, and the block it was last looked at for silence.
    bool skippableWhenSilent = false;
    uint64_t* skippedFrames = nullptr;
    uint64_t silenceCheckedBlock = ~uint64_t(0);
};

struct DSPConnection::Impl
{
    DSPConnection* face = nullptr;
    DSP* input = nullptr;
    DSP* output = nullptr;
    float mix = 1.0f;
};

struct ChannelGroup::Impl
{
    System::Impl* system = nullptr;
    ChannelGroup* face = nullptr;
    std::string name;
    DSP* head = nullptr;
    DSP* tail = nullptr; // where channels and subgroups join (the first added unit, or the head)
    ChannelGroup* parent = nullptr;
    std::vector<ChannelGroup*> children;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    bool paused = false;
    bool isMaster = false;
    void* userData = nullptr;
    // The newest kWaveHistoryFrames frames of the head's output, interleaved, as a ring:
    // `historyNext` is the frame written next and `historyClock` the DSP clock just past the
    // newest frame. Kept while keepsHistory (the master always; another group once asked, as a
    // ring per group costs a copy of every block it mixes); empty until the first block.
    bool keepsHistory = false;
    std::vector<float> history;
    size_t historyNext = 0;
    uint64_t historyClock = 0;
};

struct Sound::Impl
{
    System::Impl* system = nullptr;
    Sound* face = nullptr;
    SoundData data;
    uint32_t mode = 0;
    float frequency = 0.0f;
    float volume = 1.0f;
    float pan = 0.0f;
    int priority = 128;
    unsigned int loopStart = 0;
    unsigned int loopEnd = 0; // inclusive, in frames
    int loopCount = -1;
    void* userData = nullptr;
    // A user sound with a read callback created as a stream is read through the callback as it
    // plays. An endless one (length 0xFFFFFFFF) reads into `data` as a ring, and `streamFilled`
    // counts the frames read into it so far. One of a given length (`streamSeekable`) holds its
    // whole length in `data` and `streamFilled` is the next frame its reader gives: a start, a
    // seek or a loop moves it (`SeekStream`), telling the program through `streamSetPosition`
    // before the next read.
    SoundPCMReadCallback streamRead = nullptr;
    SoundPCMSetPositionCallback streamSetPosition = nullptr;
    unsigned int streamChunkBytes = 0;
    size_t streamFilled = 0;
    bool streamSeekable = false;
    bool streamSeekPending = false;
};

// Reads the stream on until it holds frame `needed` (a frame that a failed read did not deliver
// is silence); a seekable stream first moves its reader where a seek asked.
void FillStream(Sound::Impl& sound, size_t needed);
// Asks a seekable stream to read from `frame` on: the set-position callback and the reads
// follow in the next `FillStream`, on the thread that mixes.
void SeekStream(Sound::Impl& sound, size_t frame);

// A channel of the pool. The pool's own faces (`face`) never leave the kit: the program gets
// handles (ChannelHandle), which name the pool's system, the channel's index and the
// generation of the voice, so a handle of a voice that ended answers kResultInvalidHandle even
// after its channel plays another voice.
struct Channel::Impl
{
    System::Impl* system = nullptr;
    Channel* face = nullptr;
    DSP* unit = nullptr;
    int index = 0;
    bool inUse = false;
    uint64_t generation = 0; // of the voice the channel plays (or played last); 0: none yet
    bool paused = false;
    bool mute = false;
    bool virtualVoice = false;
    Sound* sound = nullptr;
    DSP* source = nullptr; // playDSP
    float volume = 1.0f;
    float frequency = 0.0f;
    float pan = 0.0f;
    int priority = 128;
    uint32_t mode = 0;
    int loopCount = -1;
    unsigned int loopStart = 0;
    unsigned int loopEnd = 0;
    uint64_t startClock = 0;
    uint64_t endClock = 0, pauseClock = 0, endMS = 0;
    ReverbChannelProperties reverb;
    double position = 0.0;
    Vector position3D = {0, 0, 0};
    Vector velocity3D = {0, 0, 0};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 0.0f;
    float spread = 0.0f;
    float dopplerLevel = 1.0f;
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    Vector coneOrientation = {0, 0, 1};
    float reverbWet = 0.0f;
    float reverbSend = 0.0f; // to the 3D reverbs: the room level as a gain (0 at -10000 mB)
    ChannelGroup* group = nullptr;
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    // Worked out by System::update from the listener and the roll-off callback.
    float rolloff = 1.0f;
    float pan3D = 0.0f;
    float doppler = 1.0f;
    uint64_t endOrder = 0; // when the channel last ended: free channels are reused oldest first
    // In the system's list of channels whose 3D work the updates run (see channels3D).
    bool in3DList = false;
};

// A 3D reverb placed in the scene.
struct Reverb::Impl
{
    System::Impl* system = nullptr;
    bool active = false;
    Vector position = {0, 0, 0};
    float minDistance = 0.0f, maxDistance = 0.0f;
    ReverbProperties properties = {};
    ReverbNetwork network;
    float weight = 0.0f; // how much of it the listener hears this block
};

// Stops every recording and frees the capture drivers (the system's release).
void StopAllRecordings(System::Impl& system);

// How much of a reverb the listener hears at its position.
float ReverbWeightAt(const Reverb::Impl& reverb, const Vector& listener);

// A recording in progress into a sound's buffer (mono, the sound's format).
struct Recording
{
    Sound* sound = nullptr;
    bool loop = false;
    bool active = false;
    size_t positionFrames = 0;
};

struct System::Impl
{
    System* face = nullptr;
    std::recursive_mutex lock;
    int outputType = kOutputAutoDetect;
    Output* output = nullptr;
    int driver = 0;
    int speakerMode = kSpeakerModeStereo;
    unsigned int bufferLength = 1024;
    int bufferCount = 4;
    int sampleRate = 48000;
    int maxInputChannels = 8;
    int resampler = 1;
    int softwareChannels = 64;
    unsigned int streamBufferSize = 16384;
    bool initialised = false;
    bool outputOpen = false;
    uint64_t dspClock = 0;
    uint64_t block = 0;
    uint64_t endCounter = 0;
    SystemCallback callback = nullptr;
    RolloffCallback rolloffCallback = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    Vector listenerPosition = {0, 0, 0}, listenerVelocity = {0, 0, 0};
    Vector listenerForward = {0, 0, 1}, listenerUp = {0, 1, 0};
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    ChannelGroup* master = nullptr;
    DSP* root = nullptr;
    std::vector<ChannelGroup*> groups;
    std::vector<DSP*> dsps;
    std::vector<Sound*> sounds;
    std::vector<Channel*> channels;
    int channelsInUse = 0; // of `channels`: the update's per-channel work is skipped at 0
    // The channels an update works out the 3D values of: every channel that plays in 3D (pan
    // level above 0), and any channel whose roll-off, 3D pan or Doppler has not yet gone back to
    // 1, 0 and 1. A playing channel outside the list holds those values at a pan level of 0,
    // which is what its 3D work would give, so a scene of 2D voices costs the update nothing per
    // voice. work3DCount counts the channels' 3D work (for tests).
    std::vector<Channel::Impl*> channels3D;
    uint64_t work3DCount = 0;
    // End callbacks waiting for update: each with the handle, callback and user data of the voice
    // that ended, so the end reaches that voice's owner even if the channel plays another by
    // then. While one is delivered, its handle answers getUserData and setUserData from it.
    struct EndedVoice
    {
        Channel* handle;
        ChannelCallback callback;
        void* userData;
    };
    std::vector<EndedVoice> endedChannels;
    EndedVoice* delivering = nullptr;
    int handleSlot = -1;               // the system's slot in the table handles name it by
    std::vector<float> virtualScratch; // what a virtual voice's block is mixed into, unheard
    // Channels that ended while a block was mixed: their units leave the graph after it.
    bool mixing = false;
    std::vector<Channel*> unlinkAfterMix;
    std::vector<float> mixBuffer;
    // The 3D reverbs, and the channels' sends to them (mono) while any is heard.
    std::vector<Reverb*> reverbs;
    std::vector<float> reverbSend;
    bool reverbSendActive = false;
    // The last block was mixed while nothing could sound, so every unit's last block is
    // silence; and the skipped-frame counters of the units a silent block leaves unread.
    bool lastBlockSilent = false;
    std::vector<uint64_t*> skippedFrameCounters;
    std::vector<Channel::Impl*> playingScratch; // ChooseRealVoices' list, kept between blocks
    void* userData = nullptr;
    // The capture drivers (made on first use) and the recordings by driver.
    RecordInput* recordInput = nullptr;
    std::vector<std::pair<int, Recording>> recordings;

    int OutputChannels() const { return SpeakerModeChannels(speakerMode); }
    Output* EnsureOutput();
    // Mixes `frames` frames in blocks of at most one DSP buffer.
    void MixBlock(float* out, unsigned int frames);
    void MixOneBlock(float* out, unsigned int frames);
    // Adds the 3D reverbs heard at the listener, fed by the block's sends, to the output.
    void MixReverbs(float* out, unsigned int frames);
    void EndChannel(Channel::Impl& channel);
};

// Channel handles. A handle is not an object: it is the value generation << 24 | system slot
// << 16 | index << 4 (never null, 16-byte aligned), which the channel's calls take apart
// without reading through it. Generations count the voices of every system of the process
// from 1, so a handle meets no later voice, not even one of a system made after its own.
const int kMaxChannelHandleSystems = 256;
Channel* ChannelHandle(const Channel::Impl& channel);
// The system a handle names, or null (a released system, a value no handle has).
System::Impl* HandleSystem(const Channel* handle);
// The live voice the handle names in its system (whose lock the caller holds), or null.
Channel::Impl* HandleVoice(System::Impl& system, const Channel* handle);
// Gives the system a slot (false when every slot is taken); and frees it.
bool AddHandleSystem(System::Impl& system);
void RemoveHandleSystem(System::Impl& system);
uint64_t NextVoiceGeneration();

// Every call of the kit's holds the system's lock.
#define KIT_LOCK(impl) std::lock_guard<std::recursive_mutex> guard((impl)->lock)

// Copies a name into a caller's buffer of `length` bytes, cut short and ended there.
void CopyName(char* destination, int length, const char* source);

// The mixing graph (AudioKitGraph.cpp). Whether `to` is `from` or fed by it through its outputs.
bool Reaches(DSP* from, DSP* to);
DSPConnection* Connect(DSP* output, DSP* input);
void Disconnect(DSPConnection* connection);
void DisconnectAllOf(DSP* dsp, bool inputs, bool outputs);
DSP* NewDSP(System::Impl& system, DSP::Impl::Kind kind, const char* name);
void DeleteDSP(System::Impl& system, DSP* dsp);
bool IsLiveDSP(System::Impl& system, DSP* dsp);
ChannelGroup* NewGroup(System::Impl& system, const char* name);
void Attach(ChannelGroup* parent, ChannelGroup* child);
void ConnectChannel(Channel::Impl& channel, ChannelGroup* group);
// The unit's output for this block, mixed on first reading.
float* ReadDSP(DSP* dsp, unsigned int frames);
bool MaySound(DSP* dsp, System::Impl& system);
void ChooseRealVoices(System::Impl& system);
Channel* FreeChannel(System::Impl& system);

// Channels (AudioKitChannels.cpp): positions and lengths between time units and frames.
unsigned int ToFrames(const SoundData& data, unsigned int value, uint32_t unit);
unsigned int FromFrames(const SoundData& data, uint64_t frames, uint32_t unit);
bool ValidTimeUnit(uint32_t unit);
bool ReachesEachSampleOnce(int sourceChannels, int outChannels);
bool RenderChannel(Channel::Impl& c, float* out, unsigned int frames, int outChannels, bool add);

// The kit's own effects on a unit's block (AudioKitUnits.cpp).
void ProcessBuiltin(DSP::Impl& dsp, float* buffer, unsigned int frames, int channels);

// A channel's roll-off, 3D pan and Doppler from the listener (AudioKit3D.cpp).
void Work3D(System::Impl& system, Channel::Impl& c);
// Puts the channel in the list of the updates' 3D work (after its pan level rose above 0).
void Need3DWork(System::Impl& system, Channel::Impl& c);
// The update's 3D work over that list; a channel leaves it once it is back to the 2D values.
void WorkListed3D(System::Impl& system);
} // namespace AudioKit
