#pragma once
// The audio kit: our own software mixer behind the operations the audio module calls. A
// system owns an output (SDL2 playback devices, a 32-bit float WAV writer, or nothing), a
// tree of channel groups whose heads are DSP units, the channels that play sounds or DSP
// units into the groups, and the DSP units chained in the groups. Everything is mixed in
// float at the software format: each channel reads its sound at frequency x pitch, linearly
// interpolated to the output rate and started sample-exactly at its DSP-clock start; its
// gain is volume x every group volume up to the master x the 3D roll-off; groups sum their
// inputs, then run their DSP units in order.
//
// Threads: every operation takes the system's lock; the SDL output mixes on SDL's audio
// thread under the same lock, so a change reaches the mixer at the next block. The WAV
// writer and the no-sound output run a manual clock: every System::update mixes exactly one
// DSP buffer on the calling thread. Channel-end, device-list and roll-off callbacks run
// inside System::update on the caller's thread.
//
// The output is chosen by the environment variable ZELVA_AUDIO_OUTPUT: "sdl" (the default),
// "wav:<file>" or "none" (no drivers). Tests give their own outputs with SetOutputFactory.

#include <cstdint>
#include <string>
#include <vector>

namespace AudioKit
{
typedef int Result;
enum : Result
{
    kResultOK = 0,
    kResultAlreadyInitialised = 1,
    kResultBadCall = 2,
    kResultDSPConnection = 3,
    kResultNoDriver = 4,
    kResultOutputInit = 5,
    kResultUnsupported = 6,
    kResultNoFreeChannel = 10,
    kResultFileBad = 19,
    kResultFileCouldNotSeek = 20,
    kResultFileEndOfData = 22,
    kResultFileNotFound = 23,
    kResultFormat = 25,
    kResultFileNullHandle = 33,
    kResultInvalidHandle = 36,
    kResultInvalidParameter = 37,
    kResultOutOfMemory = 43,
    kResultNotReady = 54,
    kResultOutputFormat = 59,
    kResultNotInitialised = 79
};
// The text of a result; "Unknown error." for a code the kit does not use.
const char* ResultText(Result result);

// Output types.
enum : int
{
    kOutputAutoDetect = 0, // what ZELVA_AUDIO_OUTPUT names
    kOutputNoSound = 2,
    kOutputWavWriter = 3,
    kOutputSDL = 4
};

// Speaker modes: 1 mono, 2 stereo, 3 quad, 4 surround, 5 5.1, 6 7.1, 7 stereo with
// matrix-encoded surround.
enum : int
{
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    kSpeakerModePrologic = 7
};
int SpeakerModeChannels(int speakerMode);

// Sample formats.
enum : int
{
    kFormatNone = 0,
    kFormatPCM8 = 1,
    kFormatPCM16 = 2,
    kFormatPCM24 = 3,
    kFormatPCM32 = 4,
    kFormatPCMFloat = 5
};
int FormatBytes(int format);

// Sound types (suggested in the creation info, answered by Sound::getFormat); the script API's
// AudioType has the same numbers.
enum SoundType : int
{
    kSoundTypeUnknown = 0,
    kSoundTypeContainer = 8,
    kSoundTypeIT = 10,
    kSoundTypeMOD = 12,
    kSoundTypeMPEG = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeS3M = 17,
    kSoundTypeWAV = 20,
    kSoundTypeXM = 21,
    kSoundTypeUser = 22
};

// Sound and channel mode bits.
enum : uint32_t
{
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kModeLoopBidi = 0x4,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeCreateCompressedSample = 0x200,
    kModeOpenUser = 0x400,
    kModeOpenMemory = 0x800,
    kModeOpenRaw = 0x1000,
    kModeOpenOnly = 0x2000,
    kModeMPEGSearch = 0x8000,
    kModeNonBlocking = 0x10000,
    kModeIgnoreTags = 0x2000000,
    kModeOpenMemoryPoint = 0x10000000
};

// Time units of lengths and positions.
enum : uint32_t
{
    kTimeUnitMS = 1,
    kTimeUnitPCM = 2,
    kTimeUnitPCMBytes = 4
};

// Memory types handed to the memory hooks.
enum : uint32_t
{
    kMemoryNormal = 0,
    kMemoryStreamFile = 1,
    kMemoryStreamDecode = 2,
    kMemorySampleData = 4,
    kMemoryDSPBuffer = 8
};

// Open states.
enum : int
{
    kOpenStateReady = 0,
    kOpenStateError = 2
};

// DSP types of System::createDSPByType.
enum : int
{
    kDSPTypeMixer = 1, // passes its input through
    kDSPTypeLowPass = 3,
    kDSPTypeHighPass = 5,
    kDSPTypeEcho = 6,
    kDSPTypeDistortion = 8,
    kDSPTypeChorus = 12,
    kDSPTypeSFXReverb = 17
};

// System callback types.
enum : int
{
    kSystemCallbackDeviceListChanged = 0
};

// Channel callback types.
enum : int
{
    kChannelCallbackEnd = 0
};

struct Vector
{
    float x, y, z;
};

class DSP;
struct ReverbChannelProperties
{
    int direct = 0;
    int room = 0;
    unsigned int flags = 0;
    DSP* connectionPoint = nullptr;
};

// A reverb's settings (80 bytes: the levels in millibels, times in seconds, references in Hz).
struct ReverbProperties
{
    int instance;
    int environment;
    float environmentDiffusion;
    int room;
    int roomHF;
    int roomLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int reflections;
    float reflectionsDelay;
    int reverb;
    float reverbDelay;
    float modulationTime;
    float modulationDepth;
    float hfReference;
    float lfReference;
    float diffusion;
    float density;
    unsigned int flags;
};
static_assert(sizeof(ReverbProperties) == 80, "the kit's reverb record");

enum DelayType
{
    kDelayTypeEndMS = 0,
    kDelayTypeDSPClockStart = 1,
    kDelayTypeDSPClockEnd = 2,
    kDelayTypeDSPClockPause = 3
};

// A record of the channel calls made while it is enabled, one line each ("setMute 1"), for
// the tests of the layers above the kit.
void SetCallLogEnabled(bool enabled);
std::vector<std::string> TakeCallLog();

class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

typedef void* (*MemoryAllocCallback)(unsigned int size, uint32_t type);
typedef void* (*MemoryReallocCallback)(void* pointer, unsigned int size, uint32_t type);
typedef void (*MemoryFreeCallback)(void* pointer, uint32_t type);
// Installs the memory hooks for the kit's sample data, decode and mix buffers (null hooks:
// the C heap). Only before the first system exists; kResultBadCall after.
Result Memory_Initialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free);
// The kit prints nothing of its own; the debug level is kept and ignored.
Result Debug_SetLevel(unsigned int level);
// Warnings the kit has for the program (an unknown ZELVA_AUDIO_OUTPUT value): stderr until
// the program installs its log.
typedef void (*DiagnosticCallback)(const char* message);
void SetDiagnosticCallback(DiagnosticCallback callback);

typedef Result (*FileOpenCallback)(const char* name, int unicode, unsigned int* fileSize, void** handle,
                                   void** userData);
typedef Result (*FileCloseCallback)(void* handle, void* userData);
typedef Result (*FileReadCallback)(void* handle, void* buffer, unsigned int sizeBytes,
                                   unsigned int* bytesRead, void* userData);
typedef Result (*FileSeekCallback)(void* handle, unsigned int position, void* userData);

typedef Result (*SoundPCMReadCallback)(Sound* sound, void* data, unsigned int dataLength);
typedef Result (*SoundPCMSetPositionCallback)(Sound* sound, int subSound, unsigned int position,
                                              uint32_t positionType);

// Extended creation information of System::createSound; zero what is not used.
struct CreateSoundExInfo
{
    int cbsize;
    unsigned int length;     // bytes of memory data, of a file region, or of a user sound
    unsigned int fileoffset; // start of the sound in the file
    int numchannels;         // raw and user sounds
    int defaultfrequency;    // raw and user sounds
    int format;              // raw and user sounds
    unsigned int decodebuffersize;
    int suggestedsoundtype;
    SoundPCMReadCallback pcmreadcallback;
    SoundPCMSetPositionCallback pcmsetposcallback;
    FileOpenCallback useropen;
    FileCloseCallback userclose;
    FileReadCallback userread;
    FileSeekCallback userseek;
    void* userdata;
};

typedef Result (*SystemCallback)(System* system, int type, void* data1, void* data2);
// The 3D roll-off of a channel at a distance: a factor, 1 for no attenuation.
typedef float (*RolloffCallback)(Channel* channel, float distance);
typedef Result (*ChannelCallback)(Channel* channel, int type, void* data1, void* data2);

// A user DSP unit: its read callback turns `length` frames of `inChannels` interleaved input
// into `outChannels` output (the kit gives equal counts).
struct DSPState
{
    DSP* instance;
    void* plugindata;
};
typedef Result (*DSPCreateCallback)(DSPState* state);
typedef Result (*DSPReleaseCallback)(DSPState* state);
typedef Result (*DSPResetCallback)(DSPState* state);
typedef Result (*DSPReadCallback)(DSPState* state, float* inBuffer, float* outBuffer, unsigned int length,
                                  int inChannels, int outChannels);
typedef Result (*DSPSetPositionCallback)(DSPState* state, unsigned int position);
typedef Result (*DSPSetParamCallback)(DSPState* state, int index, float value);
typedef Result (*DSPGetParamCallback)(DSPState* state, int index, float* value, char* valueText);

struct DSPParameterDesc
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct DSPDescription
{
    char name[32];
    int channels; // 0: the output's channel count
    DSPCreateCallback create;
    DSPReleaseCallback release;
    DSPResetCallback reset;
    DSPReadCallback read;
    DSPSetPositionCallback setposition;
    int numparameters;
    DSPParameterDesc* paramdesc;
    DSPSetParamCallback setparameter;
    DSPGetParamCallback getparameter;
    void* userdata;
};

// Where a system's sound goes: a list of drivers, their capabilities, and the opening of one
// at the software format. The kit's own outputs are made by the output factory; tests give
// outputs that describe a driver of their choice.
class Output
{
public:
    // Mixes `frames` frames of interleaved float into `buffer`; what an opened output calls
    // (from its own thread for a real-time output).
    typedef void (*MixFunction)(void* context, float* buffer, unsigned int frames);

    virtual ~Output() = default;
    virtual int GetNumDrivers() = 0;
    virtual std::string GetDriverName(int driver) = 0;
    // Why the output lists no driver, for the program's log; empty when it lists one.
    virtual std::string NoDriverReason() { return ""; }
    // The control-panel speaker mode of the driver and its capability bits.
    virtual Result GetDriverCaps(int driver, uint32_t& caps, int& controlPanelSpeakerMode) = 0;
    // Whether the driver takes a speaker mode and an output rate (asked before opening).
    virtual bool AcceptsSpeakerMode(int driver, int speakerMode) = 0;
    virtual bool AcceptsRate(int driver, int rate) = 0;
    // Starts the output; a real-time output calls mix from its own thread until Close.
    virtual Result Open(int driver, int rate, int channels, unsigned int bufferLength, MixFunction mix,
                        void* context) = 0;
    virtual void Close() = 0;
    // True when System::update mixes the output's buffers and hands them to Write.
    virtual bool IsManualClock() const = 0;
    // For a manual clock: how many buffers of bufferLength frames System::update mixes now. One
    // a call by default; an output that stands for a real device answers from the time that
    // has passed, so its sound keeps pace with the clock, not with the calls.
    virtual unsigned int BuffersDue(unsigned int bufferLength) { return 1; }
    virtual void Write(const float* buffer, unsigned int frames, int channels) {}
    // Polled by System::update: true once after the output's device list changed.
    virtual bool DeviceListChanged() { return false; }
};
// Makes the output of a type; null for a type the factory does not make. A null factory (the
// default) makes the kit's own outputs.
typedef Output* (*OutputFactory)(int outputType);
void SetOutputFactory(OutputFactory factory);
// The kit's own outputs: from ZELVA_AUDIO_OUTPUT for kOutputAutoDetect, then the no-sound
// output, the WAV writer (to the file ZELVA_AUDIO_OUTPUT names) and SDL.
Output* CreateBuiltinOutput(int outputType);
// Stops SDL's audio where dropped SDL outputs left it started (they defer the stop, which waits
// for SDL's device thread); the next SDL output and System::release call it.
void StopDeferredAudio();
// Starts SDL's audio ahead of the first SDL output, on a thread of its own (the drivers'
// library search, the sound server's connects, the device list and SDL's device-watching
// thread run while the caller goes on); the first SDL output takes that start over, waiting
// for the thread when it still runs, and SDL's recording waits for it before its own start.
// Until then no other SDL subsystem may start (SDL's starts are not safe from two threads at
// once) and the environment may not change (the sound libraries read it). Nothing is
// started, and false returned, when ZELVA_AUDIO_OUTPUT asks for another output or a start is
// already ahead.
bool StartSDLAudioAhead();
// Waits for a start made ahead that no output took, and stops the audio it started; the
// program's exit does the same.
void EndSDLAudioAhead();

// The output ZELVA_AUDIO_OUTPUT asks for: kOutputSDL when unset, empty or "sdl",
// kOutputWavWriter with the path for "wav:<file>", kOutputNoSound for "none"; any other
// value is reported through the diagnostic callback and gives kOutputNoSound.
int OutputTypeFromEnvironment(std::string* wavPath);
// The clock the sound of the WAV writer and of the no-sound output follows, in seconds (any
// origin): the steady clock unless a test sets another; null restores it.
typedef double (*SecondsClock)();
void SetWavClock(SecondsClock clock);

// Where recordings come from: capture drivers by index, each started at a sample rate and
// format (mono) and delivering bytes of that format to a callback, from its own thread or
// the caller's, until stopped. The kit's own input is SDL2's capture devices; tests give
// theirs with SetRecordInputFactory.
class RecordInput
{
public:
    typedef void (*DeliverFunction)(void* context, const uint8_t* bytes, unsigned int length);
    virtual ~RecordInput() = default;
    virtual int GetNumDrivers() = 0;
    virtual std::string GetDriverName(int driver) = 0;
    // The formats the driver offers (0x08 8-bit, 0x10 16-bit, 0x20 24-bit, 0x40 32-bit, 0x80
    // float); SDL2's capture devices offer 16-bit and convert.
    virtual uint32_t GetDriverCaps(int driver) { return 0x10; }
    virtual Result Start(int driver, int rate, int format, DeliverFunction deliver, void* context) = 0;
    // Returns once no delivery of the driver runs any more.
    virtual void Stop(int driver) = 0;
};
typedef RecordInput* (*RecordInputFactory)();
// Null (the default) makes the SDL2 capture input; applies to systems created afterwards.
void SetRecordInputFactory(RecordInputFactory factory);

Result System_Create(System** system);

class System
{
public:
    Result release();
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                         FileSeekCallback seek, int blockAlign);
    Result setOutput(int outputType);
    Result getOutput(int* outputType);
    Result getNumDrivers(int* count);
    Result getDriverInfo(int driver, char* name, int nameLength);
    // Why the output lists no driver ("" when it lists one).
    Result getNoDriverReason(char* text, int length);
    Result getDriver(int* driver);
    Result setDriver(int driver);
    Result getDriverCaps(int driver, uint32_t* caps, int* minFrequency, int* maxFrequency,
                         int* controlPanelSpeakerMode);
    Result setSpeakerMode(int speakerMode);
    Result getSpeakerMode(int* speakerMode);
    Result setDSPBufferSize(unsigned int bufferLength, int bufferCount);
    Result getDSPBufferSize(unsigned int* bufferLength, int* bufferCount);
    Result setSoftwareFormat(int sampleRate, int format, int numOutputChannels, int maxInputChannels,
                             int resampler);
    Result getSoftwareFormat(int* sampleRate, int* format, int* numOutputChannels, int* maxInputChannels,
                             int* resampler, int* bits);
    Result setSoftwareChannels(int count);
    Result getSoftwareChannels(int* count);
    Result setStreamBufferSize(unsigned int size, uint32_t timeUnit);
    Result init(int maxChannels, uint32_t flags, void* extraDriverData);
    Result close();
    Result update();
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale);
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up);
    // Output frames mixed since init.
    Result getDSPClock(uint64_t* clock);
    Result getMasterChannelGroup(ChannelGroup** group);
    Result createChannelGroup(const char* name, ChannelGroup** group);
    // A 3D reverb placed in the scene (inactive until switched on).
    Result createReverb(Reverb** reverb);
    // `nameOrData`: a path, or the data with kModeOpenMemory / kModeOpenMemoryPoint. A user
    // sound (kModeOpenUser) is read whole through its PCM read callback when it is made,
    // except a stream (kModeCreateStream), which is read in chunks of its decode buffer size as
    // it plays, on the thread that mixes; a chunk the callback does not deliver is silence. A
    // stream of a given length (not 0xFFFFFFFF, endless) is told through its set-position
    // callback, in PCM samples, where its next read starts whenever a start, a seek or a loop
    // moves it, before that read.
    Result createSound(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exinfo, Sound** sound);
    Result createStream(const char* nameOrData, uint32_t mode, CreateSoundExInfo* exinfo, Sound** sound);
    // Any free channel, started paused or not.
    Result playSound(Sound* sound, bool paused, Channel** channel);
    Result playDSP(DSP* dsp, bool paused, Channel** channel);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    Result createDSPByType(int type, DSP** dsp);
    Result getChannelsPlaying(int* count);
    // Recording from the capture drivers of the record input into a mono sound made with
    // kModeOpenUser: the samples are written at the record position, which wraps at the end
    // of the sound when looping and stops the recording there otherwise. A driver reports
    // the record input's capability flags and the frequencies 0 and 0 (any rate: the input
    // converts).
    Result getRecordNumDrivers(int* count);
    Result getRecordDriverInfo(int driver, char* name, int nameLength);
    Result getRecordDriverCaps(int driver, uint32_t* caps, int* minFrequency, int* maxFrequency);
    Result recordStart(int driver, Sound* sound, bool loop);
    Result recordStop(int driver);
    Result isRecording(int driver, bool* recording);
    Result getRecordPosition(int driver, unsigned int* position);
    Result setUserData(void* data);
    Result getUserData(void** data);

    struct Impl;
    Impl* m_Impl;
};

class Sound
{
public:
    Result release();
    Result getOpenState(int* state, unsigned int* percentBuffered, bool* starving);
    Result getNumSubSounds(int* count);
    Result getSubSound(int index, Sound** sound);
    Result getLength(unsigned int* length, uint32_t timeUnit);
    Result getFormat(int* type, int* format, int* channels, int* bits);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    Result setDefaults(float frequency, float volume, float pan, int priority);
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode);
    Result setLoopPoints(unsigned int start, uint32_t startUnit, unsigned int end, uint32_t endUnit);
    Result getLoopPoints(unsigned int* start, uint32_t startUnit, unsigned int* end, uint32_t endUnit);
    Result setLoopCount(int count);
    Result getLoopCount(int* count);
    // Two regions when the range passes the end (the second starts at the sound's start).
    Result lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                unsigned int* len2);
    Result unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
    Result setUserData(void* data);
    Result getUserData(void** data);
    Result getSystemObject(System** system);

    struct Impl;
    Impl* m_Impl;
};

// A voice. The Channel* that playSound, playDSP, ChannelGroup::getChannel and the callbacks
// give is a handle of one voice, not an object: it is never read through, only passed back to
// these calls, and once its voice has ended (stop, its end, its sound or unit released) every
// call on it answers kResultInvalidHandle, even when the channel plays another voice by then.
// During the voice's end callback its getUserData and setUserData still work.
class Channel
{
public:
    Result stop();
    Result isPlaying(bool* playing);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    Result setPan(float pan);
    Result getPan(float* pan);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result setPriority(int priority);
    Result getPriority(int* priority);
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode);
    Result setLoopCount(int count);
    Result getLoopCount(int* count);
    Result setLoopPoints(unsigned int start, uint32_t startUnit, unsigned int end, uint32_t endUnit);
    // The DSP clock at which the channel starts (0: at once).
    Result setDelay(uint64_t dspClockStart);
    Result getDelay(uint64_t* dspClockStart);
    // Delays by type (kDelayType*) as two 32-bit words of a 64-bit DSP clock. The DSP-clock
    // end (0: none) is the first output frame the channel no longer plays: it ends there, in
    // the block the frame falls in, and an end at or before the start plays nothing. Type 0
    // (the end-of-sound time in milliseconds) and the DSP-clock pause are stored only.
    Result setDelay(int delayType, unsigned int high, unsigned int low);
    Result getDelay(int delayType, unsigned int* high, unsigned int* low);
    Result setPosition(unsigned int position, uint32_t timeUnit);
    Result getPosition(unsigned int* position, uint32_t timeUnit);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result get3DAttributes(Vector* position, Vector* velocity);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
    Result set3DPanLevel(float level);
    Result get3DPanLevel(float* level);
    Result set3DSpread(float angle);
    Result get3DSpread(float* angle);
    Result set3DDopplerLevel(float level);
    Result get3DDopplerLevel(float* level);
    Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    Result set3DConeOrientation(const Vector* orientation);
    Result get3DConeOrientation(Vector* orientation);
    // Reverb send level of reverb instance 0 (the kit's 3D reverb is not modelled).
    Result setReverbProperties(float wetLevel);
    Result getReverbProperties(float* wetLevel);
    // The channel's send to a reverb instance: direct and room levels in millibels; the
    // room level also sets the wet level (10^(room / 2000)).
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result setCallback(ChannelCallback callback);
    Result setUserData(void* data);
    Result getUserData(void** data);
    Result getCurrentSound(Sound** sound);
    Result getDSPHead(DSP** dsp);
    // The gain the mixer applies (volume, groups, 3D), left and right; for tests and meters.
    Result getAudibility(float* left, float* right);

    struct Impl;
    Impl* m_Impl;
};

// How many frames of its output a channel group keeps for its wave data and spectrum.
const int kWaveHistoryFrames = 16384;
// The window a spectrum multiplies its samples by before the transform (the numbers are the
// script API's).
enum FFTWindow : int
{
    kFFTWindowRectangular = 0,
    kFFTWindowTriangle = 1,
    kFFTWindowHamming = 2,
    kFFTWindowHanning = 3,
    kFFTWindowBlackman = 4,
    kFFTWindowBlackmanHarris = 5
};

class ChannelGroup
{
public:
    Result release();
    Result addGroup(ChannelGroup* group);
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result getDSPHead(DSP** dsp);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setPitch(float pitch);
    Result getPitch(float* pitch);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result getParentGroup(ChannelGroup** group);
    Result getName(char* name, int nameLength);
    Result getNumGroups(int* count);
    Result getGroup(int index, ChannelGroup** group);
    Result getNumChannels(int* count);
    Result getChannel(int index, Channel** channel);
    // The newest `count` frames (1 to kWaveHistoryFrames) of the group's output on one
    // channel, the oldest first. The master group keeps its last kWaveHistoryFrames frames
    // from the start; any other group from the first request of its wave data or spectrum on
    // (before that only its last block is known). Frames the group was not mixed in (before
    // it kept them, or while nothing reached it) read 0.
    Result getWaveData(float* values, int count, int channelOffset);
    // Magnitudes of `count` frequency bins (count a power of two, 64 to 8192) of the newest
    // 2 x count frames of one channel, multiplied by the window first.
    Result getSpectrum(float* values, int count, int channelOffset, FFTWindow window);
    Result setUserData(void* data);
    Result getUserData(void** data);

    struct Impl;
    Impl* m_Impl;
};

class DSPConnection
{
public:
    Result setMix(float volume);
    Result getMix(float* volume);
    Result getInput(DSP** dsp);
    Result getOutput(DSP** dsp);

    struct Impl;
    Impl* m_Impl;
};

class DSP
{
public:
    Result release();
    Result addInput(DSP* input, DSPConnection** connection);
    Result disconnectFrom(DSP* other);
    Result disconnectAll(bool inputs, bool outputs);
    // Takes the unit out of its chain, joining its inputs to its outputs.
    Result remove();
    Result getNumInputs(int* count);
    Result getNumOutputs(int* count);
    Result getInput(int index, DSP** input, DSPConnection** connection);
    Result getOutput(int index, DSP** output, DSPConnection** connection);
    Result setActive(bool active);
    Result getActive(bool* active);
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    // Declares that the unit's read gives silence for silent input and keeps nothing from one
    // block to the next that a later block would hear, so the system may leave it unread in a
    // block in which nothing sounds. Such blocks are not mixed at all: no channel plays, no 3D
    // reverb is heard, and every unit that would be read is a group head, a bypassed or
    // inactive unit, or a unit declared here; the output gets silence, the DSP clock moves on.
    // When `skippedFrames` is given, the frames of every block the unit was left unread in are
    // added to it, under the system's lock, where its read would have counted them.
    Result setSkippableWhenSilent(bool skippable, uint64_t* skippedFrames = nullptr);
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* valueText, int valueTextLength);
    Result getNumParameters(int* count);
    Result getInfo(char* name, int nameLength, int* channels);
    Result reset();
    Result setUserData(void* data);
    Result getUserData(void** data);
    Result getSystemObject(System** system);

    struct Impl;
    Impl* m_Impl;
};
// A 3D reverb: its place, the distances of full and no effect, and its settings. The kit keeps
// them for the program; its mix does not yet apply the 3D reverb.
class Reverb
{
public:
    Result release();
    Result setActive(bool active);
    Result getActive(bool* active);
    Result set3DAttributes(const Vector* position, float minDistance, float maxDistance);
    Result get3DAttributes(Vector* position, float* minDistance, float* maxDistance);
    Result setProperties(const ReverbProperties* properties);
    Result getProperties(ReverbProperties* properties);

    struct Impl;
    Impl* m_Impl;
};
} // namespace AudioKit
