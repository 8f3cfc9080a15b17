// The kit's outputs: nothing (a manual clock that keeps pace with the steady clock, as a device
// would, and throws the mix away), a 32-bit float WAV file (a manual clock that keeps the same
// pace; the header is rewritten after each block so a stopped run leaves a valid file) and SDL2
// playback devices (mixed on SDL's audio thread).

#include "Platform/AudioKit/AudioKitInternal.h"
#include "Platform/Win32/SdlLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace AudioKit
{
namespace
{
void DefaultDiagnostic(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
}
DiagnosticCallback s_Diagnostic = &DefaultDiagnostic;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
std::atomic<SecondsClock> s_WavClock{&SteadySeconds};

// No sound: `drivers` drivers (0 for the "none" setting, with the reason, 1 for the no-sound
// output type).
class NoSoundOutput : public Output
{
public:
    explicit NoSoundOutput(int drivers, std::string reason = "")
        : m_Drivers(drivers), m_Reason(std::move(reason))
    {
    }
    int GetNumDrivers() override { return m_Drivers; }
    std::string GetDriverName(int) override { return "No sound"; }
    std::string NoDriverReason() override { return m_Reason; }
    Result GetDriverCaps(int, uint32_t& caps, int& controlPanelSpeakerMode) override
    {
        caps = 0;
        controlPanelSpeakerMode = kSpeakerMode7Point1;
        return kResultOK;
    }
    bool AcceptsSpeakerMode(int, int) override { return true; }
    bool AcceptsRate(int, int) override { return true; }
    Result Open(int, int rate, int, unsigned int, MixFunction, void*) override
    {
        m_Rate = rate;
        m_FramesMixed = 0;
        m_OpenedAt = s_WavClock.load()();
        return m_Drivers > 0 ? kResultOK : kResultOutputInit;
    }
    void Close() override {}
    bool IsManualClock() const override { return true; }
    // The blocks the time since opening holds and the clock has not mixed yet, as a device
    // would take them: none while the updates come faster than a block, more than one where
    // they fell behind; at most a second's worth at once, after a stall (the rest follows in the
    // next updates).
    unsigned int BuffersDue(unsigned int bufferLength) override
    {
        if (bufferLength == 0 || m_Rate <= 0)
            return 0;
        const double elapsed = s_WavClock.load()() - m_OpenedAt;
        const uint64_t framesNow = elapsed > 0 ? uint64_t(elapsed * m_Rate) : 0;
        if (framesNow < m_FramesMixed + bufferLength)
            return 0;
        const uint64_t behind = (framesNow - m_FramesMixed) / bufferLength;
        const uint64_t most = std::max<uint64_t>(1, uint64_t(m_Rate) / bufferLength);
        const unsigned int due = unsigned(std::min(behind, most));
        m_FramesMixed += uint64_t(due) * bufferLength;
        return due;
    }

private:
    int m_Drivers;
    std::string m_Reason;
    int m_Rate = 0;
    uint64_t m_FramesMixed = 0;
    double m_OpenedAt = 0.0;
};

void Put32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}
void Put16(uint8_t* p, uint16_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

// 32-bit float samples in the standard form for a format other than integer PCM: a format
// chunk with its extension size (none) and a fact chunk with the frame count.
class WavWriterOutput : public Output
{
public:
    static constexpr size_t kHeaderBytes = 58;

    explicit WavWriterOutput(std::string path) : m_Path(std::move(path)) {}
    ~WavWriterOutput() override { Close(); }
    int GetNumDrivers() override { return 1; }
    std::string GetDriverName(int) override { return "WAV file: " + m_Path; }
    Result GetDriverCaps(int, uint32_t& caps, int& controlPanelSpeakerMode) override
    {
        caps = 0;
        controlPanelSpeakerMode = kSpeakerMode7Point1;
        return kResultOK;
    }
    bool AcceptsSpeakerMode(int, int) override { return true; }
    bool AcceptsRate(int, int) override { return true; }
    Result Open(int, int rate, int channels, unsigned int, MixFunction, void*) override
    {
        Close();
        m_Fd = OpenRegularFile();
        if (m_Fd == -1)
            return kResultOutputInit;
        m_Rate = rate;
        m_Channels = channels;
        m_DataBytes = 0;
        m_FramesDue = 0;
        m_Stopped = false;
        m_OpenedAt = s_WavClock.load()();
        int error = 0;
        if (!WriteHeader(error))
        {
            const std::string message = "The WAV file output \"" + m_Path + "\" cannot be written (" +
                                        std::strerror(error) + "): audio plays to no device.";
            s_Diagnostic(message.c_str());
            Close();
            return kResultOutputInit;
        }
        return kResultOK;
    }
    void Close() override
    {
        if (m_Fd != -1)
            close(m_Fd);
        m_Fd = -1;
    }
    bool IsManualClock() const override { return true; }
    unsigned int BuffersDue(unsigned int bufferLength) override
    {
        if (m_Fd == -1 || bufferLength == 0 || m_Rate <= 0)
            return 0;
        const double elapsed = s_WavClock.load()() - m_OpenedAt;
        const uint64_t framesNow = elapsed > 0 ? uint64_t(elapsed * m_Rate) : 0;
        if (framesNow <= m_FramesDue)
            return 0;
        const uint64_t buffers = (framesNow - m_FramesDue) / bufferLength;
        m_FramesDue += buffers * bufferLength;
        return static_cast<unsigned int>(buffers);
    }
    // Each block goes after the last whole one, then the header is rewritten to count it. A block
    // the file does not take whole (a full disk, a file-size limit) is cut off again, so the file
    // ends on the last whole block and its header matches it; that is said once, and the file is
    // written no more (a later block would leave a gap in the sound).
    void Write(const float* buffer, unsigned int frames, int channels) override
    {
        if (m_Fd == -1 || m_Stopped || channels != m_Channels)
            return;
        const size_t bytes = size_t(frames) * channels * sizeof(float);
        // The RIFF chunk's size is 32-bit: a run that long stops growing the file.
        if (m_DataBytes + bytes > 0xFFFFFF00u - kHeaderBytes)
        {
            Stop("the WAV format holds at most 4 GiB");
            return;
        }
        const off_t end = off_t(kHeaderBytes + m_DataBytes);
        int error = 0;
        if (!WriteAll(reinterpret_cast<const uint8_t*>(buffer), bytes, end, error))
        {
            const int kept = ftruncate(m_Fd, end);
            (void)kept; // shrinking takes no space; a file that refuses it shows in the header's count
            Stop(std::strerror(error));
            return;
        }
        m_DataBytes += bytes;
        if (!WriteHeader(error))
        {
            // The header on the disk still counts the blocks before this one.
            m_DataBytes -= bytes;
            const int kept = ftruncate(m_Fd, end);
            (void)kept;
            Stop(std::strerror(error));
        }
    }

private:
    // The file is opened without blocking (a pipe with no reader would hold the audio start-up,
    // and with it the player's quit, for ever) and kept only when it is a regular file: the
    // header is rewritten in place after each block, which a pipe or a device cannot take.
    // Anything else is refused with one diagnostic and left as it was; so is a regular file that
    // holds something other than a WAV file (the game's data named by mistake, or a link to it):
    // only a new or empty file or an earlier WAV output is replaced. A symbolic link is not
    // followed.
    int OpenRegularFile()
    {
        const int fd =
            open(m_Path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
        if (fd == -1)
        {
            const std::string message = "The WAV file output \"" + m_Path + "\" cannot be opened (" +
                                        std::strerror(errno) + "): audio plays to no device.";
            s_Diagnostic(message.c_str());
            return -1;
        }
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        {
            close(fd);
            const std::string message =
                "The WAV file output \"" + m_Path +
                "\" is not a regular file (a pipe or a device): audio plays to no device.";
            s_Diagnostic(message.c_str());
            return -1;
        }
        if (info.st_size > 0 && !BeginsAsWav(m_Path, info))
        {
            close(fd);
            const std::string message =
                "The WAV file output \"" + m_Path +
                "\" is a file of other contents, not a WAV file: it is left as it is, "
                "and audio plays to no device.";
            s_Diagnostic(message.c_str());
            return -1;
        }
        const int flags = fcntl(fd, F_GETFL);
        if (flags != -1)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (ftruncate(fd, 0) != 0)
        {
            const std::string message = "The WAV file output \"" + m_Path + "\" cannot be written (" +
                                        std::strerror(errno) + "): audio plays to no device.";
            close(fd);
            s_Diagnostic(message.c_str());
            return -1;
        }
        return fd;
    }

    // Writes the bytes at the offset; false with the error when the file took fewer.
    bool WriteAll(const uint8_t* bytes, size_t size, off_t offset, int& error)
    {
        size_t done = 0;
        while (done < size)
        {
            const ssize_t n = pwrite(m_Fd, bytes + done, size - done, offset + off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                error = n < 0 ? errno : ENOSPC;
                return false;
            }
            done += size_t(n);
        }
        return true;
    }

    void Stop(const std::string& reason)
    {
        m_Stopped = true;
        const uint32_t frameBytes = static_cast<uint32_t>(m_Channels * 4);
        const uint64_t frames = frameBytes != 0 ? m_DataBytes / frameBytes : 0;
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%.3f", m_Rate > 0 ? double(frames) / m_Rate : 0.0);
        const std::string message = "Writing the WAV file output \"" + m_Path + "\" failed (" + reason +
                                    "): the file ends after " + seconds + " s of sound (" +
                                    std::to_string(frames) + " frames), and no more audio is written to it.";
        s_Diagnostic(message.c_str());
    }

    // Whether the regular file the writer holds open begins as a WAV file does ("RIFF", a
    // size, "WAVE").
    static bool BeginsAsWav(const std::string& path, const struct stat& held)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd == -1)
            return false;
        struct stat info;
        if (fstat(fd, &info) != 0 || info.st_dev != held.st_dev || info.st_ino != held.st_ino)
        {
            close(fd);
            return false;
        }
        uint8_t start[12] = {};
        size_t got = 0;
        while (got < sizeof(start))
        {
            const ssize_t n = pread(fd, start + got, sizeof(start) - got, off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        close(fd);
        return got == sizeof(start) && std::memcmp(start, "RIFF", 4) == 0 &&
               std::memcmp(start + 8, "WAVE", 4) == 0;
    }

    bool WriteHeader(int& error)
    {
        uint8_t header[kHeaderBytes];
        const uint32_t frameBytes = static_cast<uint32_t>(m_Channels * 4);
        std::memcpy(header, "RIFF", 4);
        Put32(header + 4, static_cast<uint32_t>(kHeaderBytes - 8 + m_DataBytes));
        std::memcpy(header + 8, "WAVEfmt ", 8);
        Put32(header + 16, 18);
        Put16(header + 20, 3); // IEEE float
        Put16(header + 22, static_cast<uint16_t>(m_Channels));
        Put32(header + 24, static_cast<uint32_t>(m_Rate));
        Put32(header + 28, static_cast<uint32_t>(m_Rate) * frameBytes);
        Put16(header + 32, static_cast<uint16_t>(frameBytes));
        Put16(header + 34, 32);
        Put16(header + 36, 0); // no format extension
        std::memcpy(header + 38, "fact", 4);
        Put32(header + 42, 4);
        Put32(header + 46, frameBytes != 0 ? static_cast<uint32_t>(m_DataBytes / frameBytes) : 0);
        std::memcpy(header + 50, "data", 4);
        Put32(header + 54, static_cast<uint32_t>(m_DataBytes));
        return WriteAll(header, sizeof(header), 0, error);
    }

    std::string m_Path;
    int m_Fd = -1;
    bool m_Stopped = false;
    int m_Rate = 0;
    int m_Channels = 0;
    size_t m_DataBytes = 0;
    double m_OpenedAt = 0;
    uint64_t m_FramesDue = 0;
};

int SpeakerModeFromChannels(int channels)
{
    switch (channels)
    {
    case 1:
        return kSpeakerModeMono;
    case 4:
        return kSpeakerModeQuad;
    case 5:
        return kSpeakerModeSurround;
    case 6:
    case 7:
        return kSpeakerMode5Point1;
    case 8:
        return kSpeakerMode7Point1;
    default:
        return kSpeakerModeStereo;
    }
}

// SDL's audio, once started, watches for devices on a thread of its own, and stopping it waits
// for that thread to end: beside busy processes the thread first waits for a processor, a
// millisecond or more. A dropped SDL output (the start-up's probe that found no playback device
// and chose no sound) leaves its start standing and the stop is made later, by the next SDL
// output before it starts SDL's audio afresh (so it still reads SDL's settings anew) or by the
// release of a system, out of the start-up's way.
std::mutex s_DeferredAudioStopLock;
int s_DeferredAudioStops = 0;

void DeferAudioStop()
{
    std::lock_guard<std::mutex> lock(s_DeferredAudioStopLock);
    ++s_DeferredAudioStops;
}

// What starting SDL's audio found: whether it started, SDL's error when not (SDL keeps its
// error per thread, so it is read on the thread that started it), and the playback devices.
struct SDLAudioStart
{
    bool started = false;
    std::string error;
    int devices = 0;
};

SDLAudioStart StartSDLAudio()
{
    SDLAudioStart start;
    start.started = StartSDLAudioSubsystem();
    if (!start.started)
        start.error = SDL_GetError();
    start.devices = start.started ? SDL_GetNumAudioDevices(0) : 0;
    return start;
}

// SDL's audio started ahead, on a thread of its own, for the first SDL output to take over:
// the start is the drivers' library search, the sound server's failed connects, the sound card
// layer's configuration and device list, and a device-watching thread SDL waits for, about
// 2 ms that the thread that asked for it spends on its own work. The thread is joined by
// whoever takes its start or ends it; a forked child has no such thread and leaves it.
class SDLAudioStartAhead
{
public:
    static SDLAudioStartAhead& Get()
    {
        static SDLAudioStartAhead ahead;
        return ahead;
    }
    ~SDLAudioStartAhead() { End(); }

    bool Start()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (m_Running || m_Pending)
            return false;
        // A stop a dropped output deferred is made first: this start counts alone and reads
        // SDL's settings afresh.
        StopDeferredAudio();
        m_Done = false;
        // The thread, and the device-watching thread SDL starts from it, take no signal sent to
        // the process: those stay with the threads that expect them. Its own faults it takes: a
        // blocked fault signal ends the process at once, past the crash handler.
        sigset_t all, previous;
        sigfillset(&all);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
            sigdelset(&all, fault);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        const int error = pthread_create(&m_Thread, nullptr, &SDLAudioStartAhead::Run, this);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (error != 0)
            return false;
        m_Running = true;
        m_Owner = getpid();
        return true;
    }

    // The start made ahead, once it is done; false when there is none to take.
    bool Take(SDLAudioStart& start)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        JoinLocked(lock);
        if (!m_Pending)
            return false;
        m_Pending = false;
        start = std::move(m_Start);
        return true;
    }

    // Waits for a start that still runs and leaves what it found for an output to take.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        JoinLocked(lock);
    }

    void End()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        JoinLocked(lock);
        if (m_Pending && m_Start.started)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_Pending = false;
    }

    void SetHookForTests(void (*hook)())
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Hook = hook;
    }
    bool WaitUntilAwaitedForTests()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_Waiters > 0; });
    }

private:
    SDLAudioStartAhead() = default;

    static void* Run(void* self)
    {
        SDLAudioStartAhead& ahead = *static_cast<SDLAudioStartAhead*>(self);
        pthread_setname_np(pthread_self(), "AudioStart");
        void (*hook)() = nullptr;
        {
            std::lock_guard<std::mutex> lock(ahead.m_Lock);
            hook = ahead.m_Hook;
        }
        if (hook != nullptr)
            hook();
        // SDL itself is loaded here first (the player does not link it): the main thread goes on
        // meanwhile, and an SDL call it makes before the load ends waits for it. A failed load
        // fails the start below with the loader's reason as SDL's error.
        win32::LoadSdlLibrary();
        SDLAudioStart start = StartSDLAudio();
        // SDL keeps this thread's error text in storage of its own, which only its own threads
        // give back when they end: the start has read it, so it goes now.
        SDL_TLSCleanup();
        std::lock_guard<std::mutex> lock(ahead.m_Lock);
        ahead.m_Start = std::move(start);
        ahead.m_Pending = true;
        ahead.m_Done = true;
        ahead.m_Changed.notify_all();
        return nullptr;
    }

    // Waits for the thread to have done its start, and joins it (one waiter joins).
    void JoinLocked(std::unique_lock<std::mutex>& lock)
    {
        if (!m_Running)
            return;
        if (m_Owner != getpid())
        {
            m_Running = false;
            m_Pending = false;
            return;
        }
        ++m_Waiters;
        m_Changed.notify_all();
        m_Changed.wait(lock, [this] { return m_Done || !m_Running; });
        --m_Waiters;
        if (!m_Running)
            return;
        m_Running = false;
        pthread_join(m_Thread, nullptr);
        m_Changed.notify_all();
    }

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    pthread_t m_Thread{};
    pid_t m_Owner = 0;
    bool m_Running = false; // a thread was started and not joined yet
    bool m_Done = false;    // the thread's start is done
    bool m_Pending = false; // a start no output took yet
    int m_Waiters = 0;
    SDLAudioStart m_Start;
    void (*m_Hook)() = nullptr;
};

class SDLOutput : public Output
{
public:
    SDLOutput()
    {
        SDLAudioStart start;
        if (!SDLAudioStartAhead::Get().Take(start))
        {
            StopDeferredAudio();
            start = StartSDLAudio();
        }
        m_Started = start.started;
        m_StartError = start.error;
        m_LastCount = start.devices;
    }
    ~SDLOutput() override
    {
        Close();
        if (m_Started)
            DeferAudioStop();
    }
    int GetNumDrivers() override
    {
        const int count = m_Started ? SDL_GetNumAudioDevices(0) : 0;
        return count > 0 ? count : 0;
    }
    std::string GetDriverName(int driver) override
    {
        const char* name = m_Started ? SDL_GetAudioDeviceName(driver, 0) : nullptr;
        return name != nullptr ? name : "";
    }
    std::string NoDriverReason() override
    {
        if (!m_Started)
            return "SDL's audio did not start: " + m_StartError;
        const char* driver = SDL_GetCurrentAudioDriver();
        return std::string("SDL's audio driver \"") + (driver != nullptr ? driver : "") +
               "\" lists no playback device";
    }
    Result GetDriverCaps(int driver, uint32_t& caps, int& controlPanelSpeakerMode) override
    {
        caps = 0;
        controlPanelSpeakerMode = kSpeakerModeStereo;
        SDL_AudioSpec spec;
        if (m_Started && SDL_GetAudioDeviceSpec(driver, 0, &spec) == 0)
            controlPanelSpeakerMode = SpeakerModeFromChannels(spec.channels);
        return kResultOK;
    }
    // SDL converts any format to the device's.
    bool AcceptsSpeakerMode(int, int) override { return true; }
    bool AcceptsRate(int, int) override { return true; }
    Result Open(int driver, int rate, int channels, unsigned int bufferLength, MixFunction mix,
                void* context) override
    {
        Close();
        if (!m_Started)
            return kResultOutputInit;
        m_Mix = mix;
        m_Context = context;
        m_Channels = channels;
        SDL_AudioSpec wanted;
        std::memset(&wanted, 0, sizeof(wanted));
        wanted.freq = rate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = static_cast<Uint8>(channels);
        wanted.samples = static_cast<Uint16>(bufferLength);
        wanted.callback = &SDLOutput::Callback;
        wanted.userdata = this;
        SDL_AudioSpec obtained;
        m_Device = SDL_OpenAudioDevice(SDL_GetAudioDeviceName(driver, 0), 0, &wanted, &obtained, 0);
        if (m_Device == 0)
            return kResultOutputInit;
        SDL_PauseAudioDevice(m_Device, 0);
        return kResultOK;
    }
    void Close() override
    {
        if (m_Device != 0)
            SDL_CloseAudioDevice(m_Device);
        m_Device = 0;
    }
    bool IsManualClock() const override { return false; }
    bool DeviceListChanged() override
    {
        // Asked once a second or so at 60 updates a second.
        if (!m_Started || ++m_Polls % 60 != 0)
            return false;
        const int count = SDL_GetNumAudioDevices(0);
        const bool changed = count != m_LastCount;
        m_LastCount = count;
        return changed;
    }

private:
    static void Callback(void* userData, Uint8* stream, int length)
    {
        SDLOutput& self = *static_cast<SDLOutput*>(userData);
        const unsigned int frames =
            static_cast<unsigned int>(length) / (sizeof(float) * unsigned(self.m_Channels));
        self.m_Mix(self.m_Context, reinterpret_cast<float*>(stream), frames);
    }

    bool m_Started = false;
    std::string m_StartError;
    SDL_AudioDeviceID m_Device = 0;
    MixFunction m_Mix = nullptr;
    void* m_Context = nullptr;
    int m_Channels = 2;
    int m_LastCount = 0;
    unsigned int m_Polls = 0;
};
} // namespace

void SetWavClock(SecondsClock clock)
{
    s_WavClock.store(clock != nullptr ? clock : &SteadySeconds);
}

void SetDiagnosticCallback(DiagnosticCallback callback)
{
    s_Diagnostic = callback != nullptr ? callback : &DefaultDiagnostic;
}

namespace
{
// ZELVA_AUDIO_OUTPUT's value asks for SDL's output (unset, empty or "sdl").
bool NamesSDLOutput(const char* value)
{
    return value == nullptr || value[0] == '\0' || std::strcmp(value, "sdl") == 0;
}
} // namespace

int OutputTypeFromEnvironment(std::string* wavPath)
{
    const char* value = std::getenv("ZELVA_AUDIO_OUTPUT");
    if (NamesSDLOutput(value))
        return kOutputSDL;
    if (std::strcmp(value, "none") == 0)
        return kOutputNoSound;
    if (std::strncmp(value, "wav:", 4) == 0 && value[4] != '\0')
    {
        if (wavPath != nullptr)
            *wavPath = value + 4;
        return kOutputWavWriter;
    }
    const std::string message =
        std::string("ZELVA_AUDIO_OUTPUT \"") + value +
        "\" is not one of \"sdl\", \"wav:<file>\" or \"none\": audio plays to no device.";
    s_Diagnostic(message.c_str());
    return kOutputNoSound;
}

bool StartSDLAudioSubsystem()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void StopDeferredAudio()
{
    std::lock_guard<std::mutex> lock(s_DeferredAudioStopLock);
    for (; s_DeferredAudioStops > 0; --s_DeferredAudioStops)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool StartSDLAudioAhead()
{
    if (!NamesSDLOutput(std::getenv("ZELVA_AUDIO_OUTPUT")))
        return false;
    return SDLAudioStartAhead::Get().Start();
}

void EndSDLAudioAhead()
{
    SDLAudioStartAhead::Get().End();
}

void WaitForSDLAudioAhead()
{
    SDLAudioStartAhead::Get().Wait();
}

void SetSDLAudioAheadHookForTests(void (*hook)())
{
    SDLAudioStartAhead::Get().SetHookForTests(hook);
}

bool WaitUntilSDLAudioAheadIsAwaitedForTests()
{
    return SDLAudioStartAhead::Get().WaitUntilAwaitedForTests();
}

Output* CreateBuiltinOutput(int outputType)
{
    std::string path;
    switch (outputType)
    {
    case kOutputAutoDetect:
    {
        const int chosen = OutputTypeFromEnvironment(&path);
        if (chosen == kOutputWavWriter)
            return new WavWriterOutput(path);
        if (chosen == kOutputSDL)
            return new SDLOutput();
        // The "none" setting, or a value not known: no drivers at all.
        return new NoSoundOutput(0, std::string("ZELVA_AUDIO_OUTPUT is \"") +
                                        std::getenv("ZELVA_AUDIO_OUTPUT") + "\"");
    }
    case kOutputWavWriter:
        if (OutputTypeFromEnvironment(&path) == kOutputWavWriter)
            return new WavWriterOutput(path);
        return new NoSoundOutput(0, "ZELVA_AUDIO_OUTPUT names no WAV file");
    case kOutputSDL:
        return new SDLOutput();
    default:
        return new NoSoundOutput(1);
    }
}
} // namespace AudioKit
