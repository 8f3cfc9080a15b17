/*
 * Runs the game's sound output: it opens the audio kit's system, builds the channel groups and
 * master unit, and drives mixers, listeners, sources and reverb zones each frame. Settings are
 * clamped in `CheckConsistency`, and a difference from the running values makes `AwakeFromLoad`
 * call `ReloadFMODSounds`, which closes the kit, opens it again and has clips, sources, listeners,
 * script filters and zones rebuild their kit objects. Sources, listeners, zones and mixers sit in
 * linked lists rooted in the manager. Pausing freezes a DSP time derived from the kit's clock, and
 * scheduled starts are computed on the same time base. The free functions at the end are the
 * callbacks handed to the kit.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioPluginEffect.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace AudioKit;

// Wraps a kit call whose failure is only reported.
#define FMOD_ASSERT(x) CheckFMODCall((x), "Runtime/Audio/AudioManager", __LINE__, #x)

namespace
{
AudioManager* s_Instance = nullptr;

void DefaultConfigurationChangedInvoker(bool deviceWasChanged)
{
    ScriptingInvocation invocation("ZelvaEngine.dll", "ZelvaEngine", "AudioSettings",
                                   "InvokeOnAudioConfigurationChanged");
    // A managed assembly without this method is no error: the change goes unreported to scripts.
    if (invocation.method.IsEmpty())
        return;
    invocation.arguments.AddBoolean(deviceWasChanged);
    invocation.Invoke();
}
// `SetConfigurationChangedInvoker` puts the default back when given null, so
// `InvokeConfigurationChanged` can call through this pointer without a check.
AudioManager::ConfigurationChangedInvoker s_Invoker = &DefaultConfigurationChangedInvoker;

MemLabelId LabelOfType(uint32_t type)
{
    // The types are compared as whole values, so one that is not exactly among those below gets
    // the general label. Allocating, resizing and freeing all pass through this function, so a
    // block must be freed with a type that maps to the label it was allocated under.
    if (type == kMemoryStreamFile || type == kMemoryStreamDecode)
        return kMemFMODStream;
    if (type == kMemorySampleData)
        return kMemFMODSample;
    if (type == kMemoryDSPBuffer)
        return kMemFMODExtraDSP;
    return kMemFMOD;
}

void KitDiagnostic(const char* message)
{
    // The kit's messages are raised as warnings, apart from the errors that `CheckFMODResult` and
    // `CheckFMODCall` raise for results.
    WarningString(message);
}

// "fmoddebuglevel" as a decimal number; 0 when absent or not decimal.
unsigned int DebugLevelFromCommandLine()
{
    const std::string value = GetFirstValueForARGV("fmoddebuglevel");
    // Nine digits at most keep the number within 32 bits: 999999999 fits an unsigned int, while a
    // ten-digit value such as 9999999999 would not.
    if (value.empty() || value.size() > 9)
        return 0;
    // One character that is not a digit rejects the whole value, so "-1", "0x10" and "3 " give 0
    // and not a partly read number.
    for (char c : value)
        if (c < '0' || c > '9')
            return 0;
    return static_cast<unsigned int>(std::strtoul(value.c_str(), nullptr, 10));
}

int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

float ClampFloat(float value, float low, float high)
{
    if (!(value >= low)) // NaN clamps to the low end too
        return low;
    return value > high ? high : value;
}
} // namespace

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Volume(1.0f), m_RolloffScale(1.0f), m_DopplerFactor(1.0f),
      m_DefaultSpeakerMode(kSpeakerModeStereo), m_SampleRate(0), m_DSPBufferSize(0), m_VirtualVoiceCount(512),
      m_RealVoiceCount(32), m_DisableAudio(false)
{
    s_Instance = this;
    // Each root must be linked to itself before anything joins its list, since an empty list is
    // recognised by its root being its own next element, as in `GetActiveListener` and
    // `MainThreadCleanup`.
    m_Sources.InitializeAsRoot();
    m_ScheduledSources.InitializeAsRoot();
    m_Listeners.InitializeAsRoot();
    m_ReverbZones.InitializeAsRoot();
    m_Mixers.InitializeAsRoot();
}

AudioManager::~AudioManager()
{
    if (s_Instance == this)
        s_Instance = nullptr;
}

void AudioManager::SetConfigurationChangedInvoker(ConfigurationChangedInvoker invoker)
{
    // The invoker is a static shared by the process, so it outlasts any one manager.
    s_Invoker = invoker != nullptr ? invoker : &DefaultConfigurationChangedInvoker;
}

void AudioManager::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    // The overloads differ in the stream type alone and hand over to the same `Transfer`, so a
    // field added there is covered for every stream listed here.
    Transfer(transfer);
}
void AudioManager::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)
{
    Transfer(transfer);
}
void AudioManager::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    Transfer(transfer);
}
void AudioManager::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)
{
    Transfer(transfer);
}
void AudioManager::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)
{
    Transfer(transfer);
}

void AudioManager::Reset()
{
    GlobalGameManager::Reset();
    // These are the constructor's defaults again, so a default changed in one place must be
    // changed in the other. The running kit is not touched here: the new values reach it when
    // `AwakeFromLoad` compares them with the active ones.
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = kSpeakerModeStereo;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
}

void AudioManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // A NaN fails the helper's comparison and takes the low end, so a NaN volume becomes 0, and
    // one of 1.5 becomes 1.
    m_Volume = ClampFloat(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = ClampFloat(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = ClampFloat(m_DopplerFactor, 0.0f, 10.0f);
    // The mode is forced into the range from mono to prologic, so a zero or negative value turns
    // into mono instead of reaching the kit.
    if (m_DefaultSpeakerMode <= 0)
        m_DefaultSpeakerMode = kSpeakerModeMono;
    else if (m_DefaultSpeakerMode > kSpeakerModePrologic)
        m_DefaultSpeakerMode = kSpeakerModePrologic;
    // Zero stays legal for the sample rate and the buffer length, where `InitFMODOutput` reads it
    // as "keep the kit's own value". The voice counts have no such meaning and start at 1.
    m_SampleRate = Clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = Clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = Clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = Clamp(m_RealVoiceCount, 1, 255);
}

bool AudioManager::CheckFMODResult(Result result, const char* message)
{
    if (result == kResultOK)
        return true;
    // The text and the code of the last failure are kept after the report. Start-up steps go
    // through this function and stop on false, while calls wrapped in `FMOD_ASSERT` report and
    // usually let the code carry on.
    m_LastErrorString = ResultText(result);
    m_LastFMODErrorResult = result;
    ErrorString((std::string(message) + m_LastErrorString).c_str());
    return false;
}

bool AudioManager::InitFMODOutput()
{
    int drivers = 0;
    if (!CheckFMODResult(m_FMODSystem->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
        return false;
    // Why the player runs without sound, for the line that names the output it opened.
    char noSoundReason[256] = "";
    if (drivers == 0)
        m_FMODSystem->getNoDriverReason(noSoundReason, sizeof(noSoundReason));
    // Without a driver the no-sound output is chosen and start-up goes on as usual, so the clock,
    // the groups and the sources still exist on a machine that has no audio device.
    if (drivers == 0 && !CheckFMODResult(m_FMODSystem->setOutput(kOutputNoSound),
                                         "FMOD failed to initialize nosound device ... "))
        return false;

    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    if (!CheckFMODResult(
            m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, nullptr, &m_SpeakerModeCaps),
            "FMOD failed to get driver capabilities ... "))
        return false;

    // The active values are first taken from the settings, and only the speaker mode is then
    // adjusted to the device. The settings themselves stay as they were, so a fallback made for
    // this machine does not change the project's choice.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    // Modes are compared by their enum order, and a mode above what the driver reports is lowered
    // to the reported one. Prologic is left out of the comparison and goes to the kit as asked.
    if (m_SpeakerModeCaps < m_ActiveSpeakerMode && m_ActiveSpeakerMode != kSpeakerModePrologic)
        m_ActiveSpeakerMode = m_SpeakerModeCaps;

    if (m_FMODSystem->setSpeakerMode(m_ActiveSpeakerMode) != kResultOK)
    {
        WarningString(
            "FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
            "stereo.");
        m_ActiveSpeakerMode = kSpeakerModeStereo;
        if (!CheckFMODResult(m_FMODSystem->setSpeakerMode(kSpeakerModeStereo),
                             "FMOD failed to set speaker mode ... "))
            return false;
    }

    // The buffer length and the number of buffers are set in one call, so the current count is
    // read first and handed back unchanged. With a length of 0 the kit keeps both of its values.
    if (m_DSPBufferSize != 0)
    {
        unsigned int length = 0;
        int count = 0;
        if (!CheckFMODResult(m_FMODSystem->getDSPBufferSize(&length, &count),
                             "FMOD failed to get DSP Buffer size ... "))
            return false;
        if (!CheckFMODResult(
                m_FMODSystem->setDSPBufferSize(static_cast<unsigned int>(m_DSPBufferSize), count),
                "FMOD failed to set DSP Buffer size ... "))
            return false;
    }

    // Rate, format and resampler are set together, so the kit's present values are fetched to fill
    // in those the settings do not cover.
    int rate = 0, format = 0, resampler = 0;
    if (!CheckFMODResult(
            m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
            "FMOD failed to get driver capabilities ... "))
        return false;
    Result result =
        m_FMODSystem->setSoftwareFormat(m_SampleRate != 0 ? m_SampleRate : rate, format, 0, 8, resampler);
    // A rate the kit refuses as invalid does not cost the player its sound: the second attempt
    // uses the rate read above. With a setting of 11000 and a kit rate of 48000, a refused 11000
    // leads to 48000.
    if (result == kResultInvalidParameter)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckFMODResult(result, "FMOD failed to get driver capabilities ... "))
        return false;

    if (!CheckFMODResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
                         "FMOD failed to set software channel count ... "))
        return false;

    // Speaker mode, buffer length, format and voice limits are all in place by now; they are
    // start-up settings, which is why a change to one of them needs `ReloadFMODSounds`. The
    // virtual voice count is the channel count passed here, the real one went to
    // `setSoftwareChannels`.
    result = m_FMODSystem->init(m_VirtualVoiceCount, 0, nullptr);
    if (result != kResultOK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        // The second attempt runs on the no-sound output, so a device that will not open leaves a
        // silent but working system. The output format failure gets its own text since the user
        // can act on it.
        m_FMODSystem->setOutput(kOutputNoSound);
        result = m_FMODSystem->init(m_VirtualVoiceCount, 0, nullptr);
        if (result == kResultOutputFormat)
            return CheckFMODResult(
                result, "FMOD failed to initialize. This may be because your sound card is configured to "
                        "give applications exclusive access, thus preventing Zelva from using this device. "
                        "You can change this in Control Panel > Audio Devices and Sound Themes > Playback "
                        "Device > Properties > Options ... ");
        if (!CheckFMODResult(result, "FMOD failed to initialize ... "))
            return false;
        // This replaces whatever the driver query left in the buffer, because the open attempt is
        // now the cause of the silence that `LogAudioOutput` names.
        std::snprintf(noSoundReason, sizeof(noSoundReason), "the output device could not be opened");
    }
    LogAudioOutput(noSoundReason);
    return true;
}

void AudioManager::LogAudioOutput(const char* noSoundReason)
{
    int type = kOutputAutoDetect;
    // The type is read back from the kit and not worked out from the path taken, so the line is
    // right for both ways of ending on the no-sound output. An empty reason means neither of them
    // happened and the output was chosen elsewhere.
    m_FMODSystem->getOutput(&type);
    if (type == kOutputNoSound)
    {
        printf_console("Audio output: none, the player runs without sound (%s)\n",
                       noSoundReason[0] != '\0' ? noSoundReason : "the no-sound output was chosen");
        return;
    }
    int driver = 0;
    char name[256] = "";
    m_FMODSystem->getDriver(&driver);
    m_FMODSystem->getDriverInfo(driver, name, sizeof(name));
    printf_console("Audio output: %s\n", name);
}

bool AudioManager::InitFMOD()
{
    // The flag goes up again only after the last step of the kit set-up. A start that stops
    // halfway may leave a system object behind, so `Update` and `FixedUpdate` test this flag as
    // well as the pointer.
    m_Started = false;
    if (m_DisableAudio)
        return false;
    Debug_SetLevel(DebugLevelFromCommandLine());
    // The system object outlives a rebuild, because `CloseFMOD` closes it without releasing it;
    // the one-time hooks are therefore set on the first start alone. The memory functions are
    // given before `System_Create`, so that the system's own memory already comes from the
    // engine's allocator.
    if (m_FMODSystem == nullptr)
    {
        SetDiagnosticCallback(&KitDiagnostic);
        Memory_Initialize(&FMODMemoryAlloc, &FMODMemoryRealloc, &FMODMemoryFree);
        if (!CheckFMODResult(System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
            return false;
        m_FMODSystem->setFileSystem(&FMODFileOpen, &FMODFileClose, &FMODFileRead, &FMODFileSeek, -1);
    }
    if (!InitFMODOutput())
        return false;

    if (!CheckFMODResult(m_FMODSystem->setStreamBufferSize(64000, kTimeUnitPCMBytes),
                         "FMOD failed to initialize ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->setCallback(&FMODDeviceListChanged),
                         "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->set3DRolloffCallback(&AudioSource::RolloffCallback),
                         "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                         "FMOD failed to setup channel groups ... "))
        return false;

    int outputRate = 0;
    m_FMODSystem->getSoftwareFormat(&outputRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The mix state is handed to the master unit below, so its rate and its frame counter are
    // filled before that unit exists. The counter starts from the kit's clock and `MasterDSPRead`
    // adds to it from there.
    m_MixState.outputSampleRate = outputRate;
    m_MixState.dspBufferSize = m_DSPBufferSize;
    m_FMODSystem->getDSPClock(&m_MixState.mixedSamples);

    // The master unit: a pass-through made by the effect host from the engine's own
    // definition, its user data the mix state.
    static AudioPluginEffect* s_MasterDefinition = []
    {
        // The definition is built once per process and kept, since a rebuild releases the unit but
        // not the definition it came from. The structure is zeroed first, which also ends the name
        // with a zero after the bounded copy.
        ZelvaAudioEffectDefinition definition;
        std::memset(&definition, 0, sizeof(definition));
        definition.structSize = sizeof(definition);
        definition.parameterStructSize = sizeof(ZelvaAudioEffectParameterDefinition);
        definition.apiVersion = kZelvaAudioHostAPIVersion;
        std::strncpy(definition.name, "MasterDSP", sizeof(definition.name) - 1);
        definition.process = &MasterDSPRead;
        return new AudioPluginEffect(definition, false);
    }();
    m_MasterDSP = s_MasterDefinition->CreateInstance(m_FMODSystem, &m_MixState, nullptr);
    // A missing master unit is tolerated: sound still plays through the master group, and what is
    // lost is the frame counting.
    if (m_MasterDSP != nullptr)
    {
        // It passes silence through and only counts what it read: the kit may leave it unread
        // while nothing sounds, counting those frames for it.
        FMOD_ASSERT(m_MasterDSP->setSkippableWhenSilent(true, &m_MixState.mixedSamples));
        FMOD_ASSERT(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, nullptr));
    }

    const char* const kGroupMessage = "FMOD failed to setup channel groups ... ";
    if (!CheckFMODResult(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume),
                         kGroupMessage) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume),
                         kGroupMessage) ||
        !CheckFMODResult(
            m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume),
            kGroupMessage) ||
        !CheckFMODResult(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume),
                         kGroupMessage))
        return false;
    // Two branches hang from the master group, and in each the group that follows the listener
    // volume is a child of the one that ignores it. `SetListenerVolume` sets the volume of the two
    // children, so sounds placed directly in a parent keep their level.
    if (!CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume),
                         kGroupMessage) ||
        !CheckFMODResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume),
                         kGroupMessage) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume),
                         kGroupMessage) ||
        !CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume),
                         kGroupMessage))
        return false;

    // This needs the finished group tree, because it finds its target by walking down from the
    // master group's head unit.
    RerouteSFXReverb();

    // The active values now repeat the settings, even where a fallback was taken above.
    // `AwakeFromLoad` compares the two sets, and a speaker mode lowered for the device would
    // otherwise look like a changed setting and cause a rebuild at each call.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    m_Started = true;
    return InitSoundManager();
}

bool AudioManager::InitSoundManager()
{
    // A sound layer left from an earlier start is kept. `CloseFMOD` deletes it, so after a rebuild
    // attempt a non-null pointer tells `ReloadFMODSounds` that start-up ran to its end.
    if (m_SoundManager == nullptr)
        m_SoundManager = new SoundManager();
    return true;
}

void AudioManager::RerouteSFXReverb()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    FMOD_ASSERT(m_FMODSystem->update());
    DSP* dspMaster = nullptr;
    DSP* dspMasterParent = nullptr;
    DSP* dspMasterChild = nullptr;
    DSP* dspTarget = nullptr;
    // The walk takes the head unit's parent, where the reverb is attached, and the unit two steps
    // below the head, where it shall go. If a step of the walk fails, the routing stays as it is.
    if (FMOD_ASSERT(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) != kResultOK || dspMaster == nullptr)
        return;
    if (FMOD_ASSERT(dspMaster->getOutput(0, &dspMasterParent, NULL)) != kResultOK ||
        dspMasterParent == nullptr)
        return;
    if (FMOD_ASSERT(dspMaster->getInput(0, &dspMasterChild, NULL)) != kResultOK || dspMasterChild == nullptr)
        return;
    if (FMOD_ASSERT(dspMasterChild->getInput(0, &dspTarget, NULL)) != kResultOK || dspTarget == nullptr)
        return;
    // The count is taken once and lowered by hand for each unit moved. With inputs A, reverb, B,
    // the reverb leaves at index 1, B slides into 1, and the step back makes the loop look at B
    // next.
    int inputs = 0;
    FMOD_ASSERT(dspMasterParent->getNumInputs(&inputs));
    for (int i = 0; i < inputs; ++i)
    {
        DSP* input = nullptr;
        if (FMOD_ASSERT(dspMasterParent->getInput(i, &input, NULL)) != kResultOK || input == nullptr)
            continue;
        char name[32] = {};
        FMOD_ASSERT(input->getInfo(name, sizeof(name), NULL));
        if (std::strcmp(name, "SFX Reverb") != 0)
            continue;
        // The unit is cut from its old place before it joins the target. From there its sound runs
        // through the units between the target and the master's head, where before it entered
        // behind them.
        FMOD_ASSERT(input->disconnectAll(false, true));
        FMOD_ASSERT(dspTarget->addInput(input, NULL));
        // The unit left the parent's inputs: the next one moved into this index.
        --i;
        --inputs;
    }
}

namespace
{
// Every script component that has a filter unit, with its unit.
template <typename Function> void ForEachScriptFilterDSP(Function function)
{
    std::vector<Object*> behaviours;
    Object::FindObjectsOfType(MonoBehaviour::GetClassIDStatic(), behaviours);
    for (Object* object : behaviours)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        // Script components without a filter unit are skipped, so callers get a real reference and
        // need no null test. The unit is not created here.
        if (AudioDSP* dsp = behaviour->GetAudioCustomFilterDSP())
            function(*behaviour, *reinterpret_cast<AudioKit::DSP*>(dsp));
    }
}
} // namespace

// Takes down all that was made in the kit, dependants before what they depend on, and ends with a
// closed but still existing system. `ReloadFMODSounds` opens that same object again, and
// `MainThreadCleanup` releases it afterwards. The objects are found by type and not through the
// manager's lists, so those that are not registered lose their kit objects too.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // The script filters' bypass states outlive the kit: a rebuild gives them back.
    ForEachScriptFilterDSP(
        [](MonoBehaviour&, AudioKit::DSP& dsp)
        {
            void* data = nullptr;
            bool bypass = false;
            if (dsp.getUserData(&data) == AudioKit::kResultOK && data != nullptr &&
                dsp.getBypass(&bypass) == AudioKit::kResultOK)
                static_cast<AudioCustomFilter*>(data)->SetSavedBypassState(bypass);
        });
    // Sources lose their channels and groups, and clips their sounds, with the sound layer.
    std::vector<Object*> sources;
    Object::FindObjectsOfType(AudioSource::GetClassIDStatic(), sources);
    for (Object* source : sources)
    {
        static_cast<AudioSource*>(source)->Stop(true);
        static_cast<AudioSource*>(source)->ReleaseSpatializer();
        static_cast<AudioSource*>(source)->ReleaseGroups();
    }
    // Mixer graphs go before the groups they hang from.
    std::vector<Object*> mixers;
    Object::FindObjectsOfType(AudioMixer::GetClassIDStatic(), mixers);
    for (Object* mixer : mixers)
        static_cast<AudioMixer*>(mixer)->DestroyRuntime();
    std::vector<Object*> filters;
    Object::FindObjectsOfType(AudioFilter::GetClassIDStatic(), filters);
    for (Object* filter : filters)
        static_cast<AudioFilter*>(filter)->ReleaseDSP();
    // The plug-in effects' units belong to the system too.
    ReleaseAudioPluginEffects();
    std::vector<Object*> zones;
    Object::FindObjectsOfType(AudioReverbZone::GetClassIDStatic(), zones);
    for (Object* zone : zones)
        static_cast<AudioReverbZone*>(zone)->ReleaseReverb();
    // The sound layer goes after the sources have stopped, so that no source still plays a sound
    // while its owner is deleted.
    if (m_SoundManager != nullptr)
    {
        SoundManager* sounds = m_SoundManager;
        delete sounds;
        m_SoundManager = nullptr;
    }
    // Each pointer is cleared along with its group, which lets `SetListenerVolume` run between a
    // close and the next start.
    for (AudioKit::ChannelGroup** group : {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume,
                                           &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_NoFX_UseVolume})
    {
        if (*group != nullptr)
            FMOD_ASSERT((*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        FMOD_ASSERT(m_MasterDSP->release());
    m_MasterDSP = nullptr;
    // The master group was obtained from the system and not created here, so the pointer is
    // dropped without a release.
    m_ChannelGroup_FMODMaster = nullptr;
    m_Started = false;
    FMOD_ASSERT(m_FMODSystem->close());
}

void AudioManager::ReloadFMODSounds()
{
    if (m_FMODSystem == nullptr)
        return;
    // The result of the restart is not tested directly: a missing sound layer shows that it
    // stopped early, and then the rebuilding of sources, listeners and zones is left out. The
    // configuration report goes out in either case.
    CloseFMOD();
    InitFMOD();
    // The clips lost their sounds with the old system: each opens its sound again.
    if (m_SoundManager != nullptr)
    {
        std::vector<Object*> clips;
        Object::FindObjectsOfType(AudioClip::GetClassIDStatic(), clips);
        // Clips come before sources, because a source that takes its settings again needs a clip
        // with an open sound.
        for (Object* clip : clips)
            static_cast<AudioClip*>(clip)->ReloadSound();
        // The script arrays follow the new buffer length and channel counts.
        if (m_ScriptBuffers != nullptr)
        {
            m_ScriptBuffers->Free();
            m_ScriptBuffers->Allocate();
        }
        // The sources take their settings to their new kit objects.
        std::vector<Object*> sources;
        Object::FindObjectsOfType(AudioSource::GetClassIDStatic(), sources);
        for (Object* source : sources)
            static_cast<AudioSource*>(source)->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The listeners hang their filters' new units again.
        ForEachInAudioList<AudioListener>(m_Listeners,
                                          [](AudioListener* listener) { listener->ApplyFilters(); });
        ForEachScriptFilterDSP(
            [this](MonoBehaviour& behaviour, AudioKit::DSP& dsp)
            {
                void* data = nullptr;
                const AudioKit::Result result = dsp.getUserData(&data);
                if (result == AudioKit::kResultOK && data != nullptr)
                    dsp.setBypass(static_cast<AudioCustomFilter*>(data)->GetSavedBypassState());
                else
                {
                    // Without the filter's data there is no saved bypass state, so the state is
                    // taken from the component: bypassed when disabled, in the path when enabled.
                    CheckFMODResult(result != AudioKit::kResultOK ? result
                                                                  : AudioKit::kResultInvalidParameter,
                                    "The script filter lost its unit's data: ");
                    dsp.setBypass(!behaviour.GetEnabled());
                }
            });
        // The registered reverb zones make their kit reverbs again (the old ones went with the
        // old system); joining the registry again keeps each zone in it once.
        std::vector<AudioReverbZone*> zones;
        // The zones are copied to a vector first, since joining the registry again moves list
        // nodes and must not happen while the list is being walked.
        ForEachInAudioList<AudioReverbZone>(m_ReverbZones,
                                            [&zones](AudioReverbZone* zone) { zones.push_back(zone); });
        for (AudioReverbZone* zone : zones)
            zone->AddToManager();
    }
    // Setting the flag makes the call below report even when no device changed, as after
    // `SetConfiguration`. The device flag keeps what was set before the rebuild and becomes the
    // argument for the scripts.
    m_ConfigurationChanged = true;
    InvokeConfigurationChanged();
}

void AudioManager::InvokeConfigurationChanged()
{
    if (!m_ConfigurationChanged)
        return;
    // Both flags are read and cleared before scripts run. A handler that calls `SetConfiguration`
    // comes back here through `ReloadFMODSounds` with the flag raised anew, and clearing it after
    // the call would lose that nested change.
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChanged = false;
    m_DeviceWasChanged = false;
    ++m_InvokeDepth;
    // The first call and one nested call reach the scripts, at depths 1 and 2. A third level logs
    // the error instead, which ends a handler that changes the configuration each time it is told
    // of a change.
    if (m_InvokeDepth > 2)
        ErrorString(
            "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
            "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
            "AudioSettings.SetConfiguration in response to device changes.");
    else
        s_Invoker(deviceWasChanged);
    --m_InvokeDepth;
}

void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    if (m_DisableAudio)
        return;
    // The first load starts the kit, later loads find it running. When audio is disabled neither
    // happens and the pointer stays as it was.
    if (m_FMODSystem == nullptr)
    {
        InitFMOD();
        m_IsPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    // Only settings the kit takes at start-up are compared, since a rebuild stops all sounds.
    // Volume, doppler and rolloff can be changed on the running system and are sent below without
    // one.
    if (m_SampleRate != m_ActiveSampleRate || m_DSPBufferSize != m_ActiveDSPBufferSize ||
        m_DefaultSpeakerMode != m_ActiveSpeakerMode || m_VirtualVoiceCount != m_ActiveVirtualVoiceCount ||
        m_RealVoiceCount != m_ActiveRealVoiceCount)
    {
        ReloadFMODSounds();
        if (m_FMODSystem == nullptr)
            return;
    }
    SetListenerVolume(m_Volume);
    FMOD_ASSERT(m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale));
}

void AudioManager::SetListenerVolume(float volume)
{
    // The live volume is kept apart from the serialized `m_Volume`, so a change made while playing
    // does not alter the project setting.
    m_ActiveVolume = volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        FMOD_ASSERT(m_ChannelGroup_FX_UseVolume->setVolume(volume));
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        FMOD_ASSERT(m_ChannelGroup_NoFX_UseVolume->setVolume(volume));
}

void AudioManager::SetPause(bool paused)
{
    if (m_IsPaused == paused)
        return;
    // This pause and the player's own are two independent flags. Ending one leaves the audio
    // paused while the other is still set.
    m_IsPaused = paused;
    UpdatePauseState();
}

void AudioManager::SetPausedByPlayer(bool paused)
{
    if (m_IsPausedByPlayer == paused)
        return;
    m_IsPausedByPlayer = paused;
    UpdatePauseState();
}

bool AudioManager::IsAudioPaused(bool ignoreScriptPause) const
{
    // The player's pause holds whatever the argument is, while the scripts' pause can be ignored
    // by a caller that should keep sounding through it.
    return m_IsPausedByPlayer || (!ignoreScriptPause && m_IsPaused);
}

void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t clock = GetDSPClock();
    const bool paused = m_IsPaused || m_IsPausedByPlayer;
    // A zero start clock means that no pause is being timed. The second of two overlapping pauses
    // therefore keeps the first one's start, and the span is added up once, when both have ended.
    // Paused at tick 48000 and resumed at 96000, `m_PausedTicks` grows by 48000.
    if (paused && m_PauseStartClock == 0)
        m_PauseStartClock = clock;
    else if (!paused && m_PauseStartClock != 0)
    {
        m_PausedTicks += clock - m_PauseStartClock;
        m_PauseStartClock = 0;
    }
    // The sources are told after the clock bookkeeping is done, so a DSP time they ask for already
    // reflects the new state.
    ForEachInAudioList<AudioSource>(m_Sources, [](AudioSource* source) { source->UpdatePause(); });
}

uint64_t AudioManager::GetDSPClock() const
{
    uint64_t clock = 0;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->getDSPClock(&clock);
    return clock;
}

int AudioManager::GetOutputSampleRate() const
{
    int rate = 0;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

double AudioManager::GetDSPTime() const
{
    if (m_FMODSystem == nullptr)
        return 0.0;
    const int rate = GetOutputSampleRate();
    if (rate <= 0)
        return 0.0;
    // While paused the time stands still at the tick where the pause began. After a pause of 48000
    // ticks at a rate of 48000, a clock of 144000 gives (144000 - 48000) / 48000 = 2.0 seconds, as
    // if the pause had not taken place.
    const uint64_t reference = (m_IsPaused || m_IsPausedByPlayer) ? m_PauseStartClock : GetDSPClock();
    return double(uint64_t(reference - m_PausedTicks)) / double(rate);
}

void AudioManager::UpdateListenerAttributes(const AudioKit::Vector& position,
                                            const AudioKit::Vector& velocity, const AudioKit::Vector& forward,
                                            const AudioKit::Vector& up)
{
    if (m_FMODSystem != nullptr)
        FMOD_ASSERT(m_FMODSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up));
}

AudioListener* AudioManager::GetActiveListener() const
{
    // A root that is its own next element means there is no listener. Otherwise the first one in
    // the list is the active one, and any others are ignored.
    if (m_Listeners.GetNext() == &m_Listeners)
        return nullptr;
    return static_cast<AudioListener*>(static_cast<AudioListNode*>(m_Listeners.GetNext())->owner);
}

bool AudioManager::ReadActiveListenerPosition(Vector3f& position)
{
    AudioListener* listener = GetActiveListener();
    if (listener == nullptr)
        return false;
    // The counter grows with each real read and not when the position kept for a pass is used.
    ++m_ListenerPositionReads;
    position = listener->GetPosition();
    return true;
}

bool AudioManager::GetActiveListenerPosition(Vector3f& position)
{
    // Within a pass over the sources the kept position is returned, so all of them measure against
    // the same point and the listener is asked once per pass. With no listener the result is false
    // and the position written has no meaning.
    if (!m_PassListener.inPass)
        return ReadActiveListenerPosition(position);
    position = Vector3f(m_PassListener.x, m_PassListener.y, m_PassListener.z);
    return m_PassListener.present;
}

template <class Pass> void AudioManager::ForEachSourceInPass(Pass pass)
{
    Vector3f listener;
    m_PassListener.present = ReadActiveListenerPosition(listener);
    m_PassListener.x = listener.x;
    m_PassListener.y = listener.y;
    m_PassListener.z = listener.z;
    // The flag is raised after the position has been stored and lowered after the walk. Passes
    // must not be nested: the inner one would lower the flag, and the rest of the outer pass would
    // read the listener anew for each source.
    m_PassListener.inPass = true;
    ForEachInAudioList<AudioSource>(m_Sources, pass);
    m_PassListener.inPass = false;
}

void AudioManager::AddAudioSource(AudioSource& source)
{
    source.GetSourceNode().InsertInList(&m_Sources);
}

void AudioManager::RemoveAudioSource(AudioSource& source)
{
    // A source may be waiting for a scheduled start when it is removed, so it leaves both lists;
    // otherwise `ProcessScheduledSources` would put it back among the playing ones.
    source.GetSourceNode().RemoveFromList();
    source.GetScheduledNode().RemoveFromList();
}

void AudioManager::ScheduleSource(AudioSource& source, double time)
{
    // The sign of the time carries meaning: a positive value is a moment in DSP time, a negative
    // one a delay from now, and zero starts at once. It is turned into ticks by the next
    // `ProcessScheduledSources`.
    source.SetStartTime(time);
    source.GetScheduledNode().InsertInList(&m_ScheduledSources);
}

void AudioManager::UnscheduleSource(AudioSource& source)
{
    source.GetScheduledNode().RemoveFromList();
}

void AudioManager::AddAudioListener(AudioListener& listener)
{
    listener.GetListenerNode().InsertInList(&m_Listeners);
}

void AudioManager::AddMixer(AudioMixer& mixer)
{
    mixer.GetMixerNode().InsertInList(&m_Mixers);
}

void AudioManager::RemoveMixer(AudioMixer& mixer)
{
    mixer.GetMixerNode().RemoveFromList();
}

void AudioManager::RebindOutputs()
{
    // Sources and mixers look up their output again, for use after the groups they feed have
    // changed.
    ForEachInAudioList<AudioSource>(m_Sources, [](AudioSource* source) { source->ApplyOutputRouting(); });
    ForEachInAudioList<AudioMixer>(m_Mixers, [](AudioMixer* mixer) { mixer->ApplyRouting(); });
}

void AudioManager::MixersTeardownCascade(AudioMixer& mixer)
{
    // Owners are compared by instance ID: a mixer being destroyed no longer resolves.
    std::vector<AudioMixer*> pending(1, &mixer);
    std::vector<AudioMixer*> done;
    while (!pending.empty())
    {
        AudioMixer* owner = pending.back();
        const int32_t ownerID = owner->GetInstanceID();
        pending.pop_back();
        done.push_back(owner);
        ForEachInAudioList<AudioMixer>(
            m_Mixers,
            [&](AudioMixer* other)
            {
                // A mixer already handled or already waiting is passed over, so a ring of mixers
                // feeding each other ends, and none is torn down twice.
                AudioMixerGroup* output = other->GetOutputAudioMixerGroup();
                if (output == nullptr || output->GetAudioMixerInstanceID() != ownerID ||
                    std::find(done.begin(), done.end(), other) != done.end() ||
                    std::find(pending.begin(), pending.end(), other) != pending.end())
                    return;
                other->Teardown();
                pending.push_back(other);
            });
    }
}

void AudioManager::RemoveAudioListener(AudioListener& listener)
{
    listener.GetListenerNode().RemoveFromList();
}

AudioScriptBuffers& AudioManager::GetScriptBuffers()
{
    // The buffers are made on first use and owned by the manager. `ReloadFMODSounds` refreshes
    // them if they exist, and `MainThreadCleanup` frees them, so callers must not keep the arrays
    // across either.
    if (m_ScriptBuffers == nullptr)
    {
        m_ScriptBuffers = new AudioScriptBuffers();
        m_ScriptBuffers->Allocate();
    }
    return *m_ScriptBuffers;
}

AudioPluginEffect* AudioManager::GetSpatializerEffect() const
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    // The setting stores a name, which has to match a registered spatializer exactly. A name whose
    // plug-in is not loaded gives null, the same as no choice at all.
    for (AudioPluginEffect* effect : GetSpatializerEffects())
        if (m_SpatializerPlugin == effect->GetDefinition().name)
            return effect;
    return nullptr;
}

void AudioManager::AddReverbZone(AudioReverbZone& zone)
{
    zone.GetZoneNode().InsertInList(&m_ReverbZones);
}

void AudioManager::RemoveReverbZone(AudioReverbZone& zone)
{
    zone.GetZoneNode().RemoveFromList();
}

uint64_t AudioManager::SecondsToDSPTicks(double seconds, int rate, uint64_t headroom)
{
    // A negative rate counts as 0. The product is tested with a negated comparison, so NaN gives 0
    // as well as zero and negative times.
    const double ticks = double(std::max(rate, 0)) * seconds;
    const uint64_t most = std::numeric_limits<uint64_t>::max() - headroom;
    if (!(ticks > 0.0))
        return 0;
    // The caller adds `headroom` to the result, so the result is held to the largest value that
    // leaves room for it and the sum cannot wrap. The test against 2 to the power of 64 comes
    // first, because converting a double of that size to a 64-bit integer is undefined.
    return ticks >= std::ldexp(1.0, 64) ? most : std::min(uint64_t(ticks), most);
}

void AudioManager::ProcessScheduledSources()
{
    // The clock is read once for the whole batch, so sources scheduled with the same delay in one
    // frame get the same start tick and begin together.
    const uint64_t clock = GetDSPClock();
    ForEachInAudioList<AudioSource>(m_ScheduledSources,
                                    [&](AudioSource* source)
                                    {
                                        // A NaN start time (the bindings pass what scripts
                                        // give) starts at once.
                                        const double time = source->GetStartTime();
                                        if (time != 0.0 && !std::isnan(time))
                                        {
                                            const int rate = GetOutputSampleRate();
                                            // A positive time is DSP time, which leaves out
                                            // pauses, so the paused ticks are added to get back to
                                            // the kit's clock: 2.0 seconds at 48000 with 48000
                                            // paused ticks is 96000 + 48000 = 144000. A negative
                                            // one counts from the present clock: -0.5 adds 24000
                                            // ticks to it.
                                            const uint64_t tick =
                                                time > 0.0 ? SecondsToDSPTicks(time, rate, m_PausedTicks) +
                                                                 m_PausedTicks
                                                           : SecondsToDSPTicks(-time, rate, clock) + clock;
                                            source->SetScheduledStartTick(tick);
                                        }
                                    });
    // Starting is a second walk, so all start ticks are set before the first source starts. Each
    // source moves to the playing list before `FinishStart`, and `ForEachSourceInPass` later in
    // the same frame includes it.
    ForEachInAudioList<AudioSource>(m_ScheduledSources,
                                    [&](AudioSource* source)
                                    {
                                        source->GetScheduledNode().RemoveFromList();
                                        source->GetSourceNode().InsertInList(&m_Sources);
                                        source->FinishStart();
                                    });
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr || !m_Started)
        return;
    // Listeners go first, so the position kept for the source pass is the one of this step.
    ForEachInAudioList<AudioListener>(m_Listeners, [](AudioListener* listener) { listener->FixedUpdate(); });
    ForEachSourceInPass([](AudioSource* source) { source->FixedUpdate(); });
}

void AudioManager::Update()
{
    // A start-up that stopped leaves audio off: nothing to update, nothing to report each frame.
    if (m_FMODSystem == nullptr || !m_Started)
        return;
    if (m_ResetPending)
    {
        // A failed device switch: one full rebuild; the scripts hear of the device change.
        m_ResetPending = false;
        m_DeviceWasChanged = true;
        ReloadFMODSounds();
        // The rest of the frame is skipped, as the rebuild has already reported the change and the
        // next frame starts from fresh objects.
        return;
    }
    TimeManager* time = GetTimeManager();
    const float deltaTime = time != nullptr ? float(time->GetDeltaTime()) : 0.0f;
    // The order matters: scheduled sources join the playing list before the source pass, and
    // listeners are up to date before sources measure their distance to them.
    ForEachInAudioList<AudioMixer>(m_Mixers, [deltaTime](AudioMixer* mixer) { mixer->Update(deltaTime); });
    ProcessScheduledSources();
    ForEachInAudioList<AudioListener>(m_Listeners, [](AudioListener* listener) { listener->Update(); });
    ForEachSourceInPass([](AudioSource* source) { source->Update(); });
    ForEachInAudioList<AudioReverbZone>(m_ReverbZones, [](AudioReverbZone* zone) { zone->Update(); });
    m_MixState.outputSampleRate = GetOutputSampleRate();
    // Bit 1 is set from the first update on and not cleared here; bit 2 follows the player's pause
    // and ignores a pause made by scripts. The other bits are kept.
    m_MixState.flags |= 1u;
    if (m_IsPausedByPlayer)
        m_MixState.flags |= 2u;
    else
        m_MixState.flags &= ~2u;
    // The kit's update comes after all objects have sent their changes, so that they take effect
    // in this frame and not in the next.
    FMOD_ASSERT(m_FMODSystem->update());
    // This does nothing unless the flag is raised, which covers changes that came without a
    // rebuild.
    InvokeConfigurationChanged();
}

AudioConfiguration AudioManager::GetConfiguration() const
{
    AudioConfiguration configuration = {0, 0, 0, 0, 0};
    if (m_FMODSystem == nullptr)
        return configuration;
    configuration.speakerMode = m_ActiveSpeakerMode;
    configuration.numRealVoices = m_ActiveRealVoiceCount;
    configuration.numVirtualVoices = m_ActiveVirtualVoiceCount;
    // The sample rate and buffer length settings may be 0, so the kit is asked for the values in
    // use: a setting of 0 reports, for example, 48000. If the query fails, the rate falls back to
    // the stored setting and the length to 0.
    int rate = m_ActiveSampleRate;
    if (FMOD_ASSERT(m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL)) != kResultOK)
        rate = m_ActiveSampleRate;
    configuration.sampleRate = rate;
    unsigned int length = 0;
    int count = 0;
    if (FMOD_ASSERT(m_FMODSystem->getDSPBufferSize(&length, &count)) != kResultOK)
        length = 0;
    configuration.dspBufferSize = static_cast<int32_t>(length);
    return configuration;
}

bool AudioManager::SetConfiguration(const AudioConfiguration& configuration)
{
    if (m_FMODSystem == nullptr)
        return false;
    // The request is written over the manager's own settings and clamped before use, so asking for
    // 1000 real voices gives 255. The rebuild runs even if the values are equal to the present
    // ones.
    m_SampleRate = configuration.sampleRate;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_VirtualVoiceCount = configuration.numVirtualVoices;
    m_RealVoiceCount = configuration.numRealVoices;
    CheckConsistency();
    ReloadFMODSounds();
    // An update call serves as the test of the restart: the result is false only when the kit says
    // it is not initialised, and other errors still count as started.
    return m_FMODSystem != nullptr && m_FMODSystem->update() != kResultNotInitialised;
}

void AudioManager::MainThreadCleanup()
{
    if (m_ScriptBuffers != nullptr)
    {
        m_ScriptBuffers->Free();
        delete m_ScriptBuffers;
        m_ScriptBuffers = nullptr;
    }
    // All lists are emptied so that no source, listener, zone or mixer that lives longer stays
    // linked to a root inside the destroyed manager. `CloseFMOD` below does not need them, as it
    // searches by type.
    for (ListElement* registry : {&m_Sources, &m_ScheduledSources, &m_Listeners, &m_ReverbZones, &m_Mixers})
        while (registry->GetNext() != registry)
            registry->GetNext()->RemoveFromList();
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    GlobalGameManager::MainThreadCleanup();
    if (s_Instance == this)
        s_Instance = nullptr;
}

AudioManager* GetAudioManager()
{
    // The cast is checked, so an absent manager gives null and callers have to test for it.
    return dynamic_zelva_object_cast<AudioManager>(GetManagerPtrFromContext(ManagerContext::kAudioManager));
}

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

Result CheckFMODCall(Result result, const char* file, int line, const char* call)
{
    // The result is returned as it came in, which lets `FMOD_ASSERT` stand inside a condition. The
    // text of the call comes from the macro and names the failing expression.
    if (result != kResultOK)
        ErrorString(Format("%s(%d) : Error executing %s (%s)", file, line, call, ResultText(result)).c_str());
    return result;
}

void* FMODMemoryAlloc(unsigned int size, uint32_t type)
{
    // Running out of memory gives null, which the kit can turn into an error result, instead of
    // ending the program in the allocator.
    return malloc_internal(size, 16, LabelOfType(type), kAllocateOptionReturnNullIfOutOfMemory, __FILE__,
                           __LINE__);
}

void* FMODMemoryRealloc(void* pointer, unsigned int size, uint32_t type)
{
    return realloc_internal(pointer, size, 16, LabelOfType(type), kAllocateOptionReturnNullIfOutOfMemory,
                            __FILE__, __LINE__);
}

void FMODMemoryFree(void* pointer, uint32_t type)
{
    free_alloc_internal(pointer, LabelOfType(type));
}

Result FMODFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    if (name == nullptr || handle == nullptr)
        return kResultInvalidParameter;
    // The accessor belongs to the kit through `handle` once the file is open, and `FMODFileClose`
    // deletes it. On a failed open it is deleted here and the handle stays unwritten.
    FileAccessor* file = new (kMemAudio, false, 16, __FILE__, __LINE__) FileAccessor();
    if (file == nullptr)
        return kResultOutOfMemory;
    const std::string path = PathToAbsolute(name);
    if (!file->Open(FileSystemEntry(path.c_str()), kFileRead))
    {
        delete_internal(file, kMemAudio);
        return kResultFileNotFound;
    }
    // The kit takes a 32-bit size, so a larger file is reported as 4294967295 bytes instead of a
    // wrapped, much smaller number.
    if (fileSize != nullptr)
        *fileSize = static_cast<unsigned int>(std::min<uint64_t>(file->Size(), 0xFFFFFFFFu));
    *handle = file;
    return kResultOK;
}

Result FMODFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return kResultOK;
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    // The accessor is deleted whether or not closing succeeded, so the handle must not be used
    // again after an error.
    const bool closed = file->Close();
    delete_internal(file, kMemAudio);
    return closed ? kResultOK : kResultFileBad;
}

Result FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    if (handle == nullptr)
        return kResultFileNullHandle;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(size, buffer, &read))
        return kResultFileBad;
    // The count is written before a short read is reported. With 4096 bytes asked for and 1000
    // left, the kit gets 1000 as the count together with the end-of-data result, so the last part
    // of a file is not lost.
    if (bytesRead != nullptr)
        *bytesRead = static_cast<unsigned int>(read);
    return read < size ? kResultFileEndOfData : kResultOK;
}

Result FMODFileSeek(void* handle, unsigned int position, void*)
{
    if (handle == nullptr)
        return kResultFileNullHandle;
    // Positions count from the start of the file, and being 32 bits wide they match the size limit
    // set on opening.
    return static_cast<FileAccessor*>(handle)->Seek(position, kSeekBegin) ? kResultOK : kResultFileBad;
}

Result FMODDeviceListChanged(AudioKit::System* system, int type, void*, void*)
{
    if (type != kSystemCallbackDeviceListChanged)
        return kResultOK;
    int drivers = 0;
    const Result counted = system->getNumDrivers(&drivers);
    if (counted != kResultOK)
        return counted;
    // When the last device has gone there is nothing to switch to, so the present output is kept
    // and no change is flagged.
    if (drivers == 0)
        return kResultOK;
    // The first driver in the list is taken, and the manager is told of the change whether or not
    // the switch worked.
    const Result selected = system->setDriver(0);
    AudioManager* manager = GetAudioManager();
    if (manager != nullptr)
        manager->SetDeviceChangedFlags();
    if (selected != kResultOK)
    {
        WarningString(
            Format("Default audio device was changed, but the audio system failed to initialize it (%s). "
                   "Attempting to reset sound system.",
                   ResultText(selected))
                .c_str());
        // The rebuild is left to the next `AudioManager::Update`, since closing the system here
        // would pull it away from under the call that is running this callback.
        if (manager != nullptr)
            manager->SetResetPending();
        return selected;
    }
    return kResultOK;
}

int32_t MasterDSPRead(ZelvaAudioEffectState* state, float* in, float* out, uint32_t length,
                      int32_t inChannels, int32_t outChannels)
{
    // Samples are interleaved, and the two sides may differ in channel count. With 2 in and 6 out,
    // frame 1 copies in[2] and in[3] to out[6] and out[7] and sets out[8] to out[11] to silence;
    // with more inputs than outputs, the extra inputs are dropped.
    const int channels = std::min(inChannels, outChannels);
    for (unsigned int frame = 0; frame < length; ++frame)
        for (int ch = 0; ch < outChannels; ++ch)
            out[frame * outChannels + ch] = ch < channels ? in[frame * inChannels + ch] : 0.0f;
    // The counter grows by frames and not by samples times channels, the same unit as the DSP
    // clock it was started from.
    if (state != nullptr && state->effectData != nullptr)
        static_cast<AudioMixState*>(state->effectData)->mixedSamples += length;
    return 0;
}
