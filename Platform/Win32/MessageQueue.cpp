#include "Platform/Win32/MessageQueue.h"

#include "Platform/Win32/BlockingWait.h"
#include "Platform/Win32/SdlWindowEvents.h"
#include "Platform/Win32/Thread.h"
#include "Platform/Win32/WindowInternal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace win32
{
namespace
{
// One thread's queue. The event descriptor is readable while something may be fetchable:
// posters and the signal handler write to it, a blocking fetch polls it.
struct ThreadQueue
{
    std::uint32_t threadId = 0;
    std::mutex mutex;
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
    int eventFd = -1;

    ~ThreadQueue()
    {
        if (eventFd >= 0)
            close(eventFd);
    }
};

std::mutex gQueuesMutex;
std::unordered_map<std::uint32_t, std::shared_ptr<ThreadQueue>> gQueues;

// Removes the thread's queue from the table when the thread ends.
struct QueueOwner
{
    std::shared_ptr<ThreadQueue> queue;
    ~QueueOwner()
    {
        if (!queue)
            return;
        std::lock_guard<std::mutex> lock(gQueuesMutex);
        auto it = gQueues.find(queue->threadId);
        if (it != gQueues.end() && it->second == queue)
            gQueues.erase(it);
    }
};
thread_local QueueOwner tQueue;

ThreadQueue& CurrentQueue()
{
    if (!tQueue.queue)
    {
        auto queue = std::make_shared<ThreadQueue>();
        queue->threadId = GetCurrentThreadId();
        queue->eventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::lock_guard<std::mutex> lock(gQueuesMutex);
        gQueues[queue->threadId] = queue;
        tQueue.queue = queue;
    }
    return *tQueue.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(std::uint32_t threadId)
{
    std::lock_guard<std::mutex> lock(gQueuesMutex);
    auto it = gQueues.find(threadId);
    return it == gQueues.end() ? nullptr : it->second;
}

void Wake(int eventFd)
{
    if (eventFd < 0)
        return;
    const std::uint64_t one = 1;
    ssize_t written = write(eventFd, &one, sizeof(one));
    (void)written;
}

void Drain(int eventFd)
{
    if (eventFd < 0)
        return;
    std::uint64_t value;
    ssize_t got = read(eventFd, &value, sizeof(value));
    (void)got;
}

std::uint32_t NowMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

bool InRange(UINT message, UINT minimum, UINT maximum)
{
    if (minimum == 0 && maximum == 0)
        return true;
    return message >= minimum && message <= maximum;
}

// The close-signal routing. The handler touches only lock-free atomics and write().
std::atomic<int> gSignalPending{0};
std::atomic<int> gLastSignal{0};
std::atomic<int> gSignalWakeFd{-1};
std::atomic<std::uintptr_t> gSignalWindow{0};
std::atomic<std::uint32_t> gSignalThread{0};
const int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPreviousActions[3];
bool gSignalsInstalled = false;
std::mutex gSignalMutex;

// The second-signal watchdog. A signal that finds none pending starts a round: its time and
// a new round number are kept before it is marked pending. A signal that finds one pending
// (the queue's thread has not fetched it yet) names the round and wakes the watchdog thread,
// which ends the process once the round's first signal has waited kForcedExitAfterMs
// untaken. The round number tells a first signal taken meanwhile, and a later round, from the
// one the second signal saw.
// While a quit that a taken signal asked for runs (SetQuitUnderWay) there is no request left to
// take: any further signal wakes the watchdog to end the process at once. A quit the game asked
// for itself (Application.Quit, the window closed) already does what a first signal asks: that
// signal starts a round as above, which a second one ends as for a thread that cannot take it.
constexpr std::int64_t kForcedExitAfterMs = 1000;
std::atomic<bool> gQuitUnderWay{false};
std::atomic<bool> gSignalTaken{false};
std::atomic<bool> gQuitAfterSignal{false};
std::atomic<bool> gForceExitNow{false};
std::atomic<std::int64_t> gPendingSinceMs{0};
std::atomic<std::uint64_t> gSignalRound{0};
std::atomic<std::uint64_t> gSecondSignalRound{0};
sem_t gWatchdogWake;
pthread_t gWatchdogThread;
bool gWatchdogRunning = false;
std::atomic<bool> gWatchdogStop{false};

std::int64_t MonotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void CloseSignalHandler(int signalNumber)
{
    const int savedErrno = errno;
    gLastSignal.store(signalNumber);
    if (gQuitUnderWay.load() && gQuitAfterSignal.load())
    {
        gForceExitNow.store(true);
        sem_post(&gWatchdogWake);
    }
    else if (gSignalPending.load() == 0)
    {
        gPendingSinceMs.store(MonotonicMilliseconds());
        gSignalRound.fetch_add(1);
        gSignalPending.store(1);
    }
    else
    {
        gSecondSignalRound.store(gSignalRound.load());
        sem_post(&gWatchdogWake);
    }
    Wake(gSignalWakeFd.load());
    errno = savedErrno;
}

void WriteAll(int fd, const char* text, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= std::size_t(written);
    }
}

// True when the descriptor takes a write now or within the wait. A pipe nobody reads (the
// stuck thread is often blocked writing into it) never does: a write there would keep the
// process from ending, so the forced exit writes nothing to it.
bool TakesWriteWithin(int fd, int waitMs)
{
    pollfd descriptor{fd, POLLOUT, 0};
    int ready;
    while ((ready = poll(&descriptor, 1, waitMs)) < 0 && errno == EINTR)
    {
    }
    return ready == 1 && (descriptor.revents & POLLOUT) != 0;
}

// Ends the process from the watchdog thread: the log is standard output (or the file the
// player redirected it to). Its lock is taken when the stuck thread does not hold it for long,
// so that the line follows whole entries; every entry is flushed and the line is the last.
// Output that cannot take the line within a short wait goes without it.
[[noreturn]] void ForceExit()
{
    const std::int64_t giveUpAt = MonotonicMilliseconds() + 200;
    bool locked = false;
    while (!(locked = ftrylockfile(stdout) == 0) && MonotonicMilliseconds() < giveUpAt)
    {
        timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    const bool outputTakesWrites = TakesWriteWithin(STDOUT_FILENO, 100);
    if (locked && outputTakesWrites)
        fflush(stdout);
    if (TakesWriteWithin(STDERR_FILENO, 0) && ftrylockfile(stderr) == 0)
        fflush(stderr);
    static const char kLine[] = "Forced exit\n";
    // A pipe that polls writable has a page free: the short line goes in whole, without a wait.
    // The flushes above may have taken that page (a buffered log of nearly a page), so the
    // output is asked again.
    if (outputTakesWrites && TakesWriteWithin(STDOUT_FILENO, 0))
        WriteAll(STDOUT_FILENO, kLine, sizeof(kLine) - 1);
    _exit(1);
}

// Waits for second signals; each one ends the process unless its round's first signal is
// taken (or the watchdog is stopped) before it has waited its time.
void* WatchdogMain(void*)
{
    for (;;)
    {
        while (sem_wait(&gWatchdogWake) != 0 && errno == EINTR)
        {
        }
        if (gWatchdogStop.load())
            return nullptr;
        if (gForceExitNow.load())
            ForceExit();
        const std::uint64_t round = gSecondSignalRound.load();
        for (;;)
        {
            if (gSignalPending.load() == 0 || gSignalRound.load() != round || gWatchdogStop.load())
                break;
            const std::int64_t waited = MonotonicMilliseconds() - gPendingSinceMs.load();
            if (waited >= kForcedExitAfterMs)
                ForceExit();
            // A short look-again interval: the first signal is usually taken within a frame.
            const std::int64_t pauseMs = std::min<std::int64_t>(kForcedExitAfterMs - waited, 20);
            timespec pause{0, long(pauseMs) * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
}

// A forked child has no watchdog thread: it neither joins one nor counts on one.
void ForgetWatchdogInChild()
{
    gWatchdogRunning = false;
}

// The thread starts with every signal blocked, so that the close signals reach the others.
bool StartWatchdog()
{
    static const bool forgetInChild = pthread_atfork(nullptr, nullptr, ForgetWatchdogInChild) == 0;
    (void)forgetInChild;
    if (gWatchdogRunning)
        return true;
    if (sem_init(&gWatchdogWake, 0, 0) != 0)
        return false;
    gWatchdogStop.store(false);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const int error = pthread_create(&gWatchdogThread, nullptr, WatchdogMain, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0)
    {
        sem_destroy(&gWatchdogWake);
        errno = error;
        return false;
    }
    gWatchdogRunning = true;
    return true;
}

void StopWatchdog()
{
    if (!gWatchdogRunning)
        return;
    gWatchdogStop.store(true);
    sem_post(&gWatchdogWake);
    pthread_join(gWatchdogThread, nullptr);
    sem_destroy(&gWatchdogWake);
    gWatchdogRunning = false;
}

std::atomic<int> gTimerRequests{0};

// A message for the calling thread, or false. remove takes it out of the queue.
bool TryFetch(ThreadQueue& queue, MSG* message, HWND filter, UINT minimum, UINT maximum, bool remove)
{
    // A termination signal routed to a window of this thread comes first.
    if (gSignalPending.load() != 0 && gSignalThread.load() == queue.threadId)
    {
        HWND target = reinterpret_cast<HWND>(gSignalWindow.load());
        if (target == nullptr || !IsWindow(target))
            gSignalPending.store(0);
        else if ((filter == nullptr || filter == target) && InRange(WM_CLOSE, minimum, maximum))
        {
            if (remove)
            {
                gSignalPending.store(0);
                gSignalTaken.store(true);
            }
            *message = MSG{target, WM_CLOSE, 0, 0, NowMilliseconds()};
            return true;
        }
    }
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it)
        {
            if (filter != nullptr && it->hwnd != filter)
                continue;
            if (!InRange(it->message, minimum, maximum))
                continue;
            *message = *it;
            if (remove)
                queue.posted.erase(it);
            return true;
        }
        if (queue.quitPending && InRange(WM_QUIT, minimum, maximum))
        {
            *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<std::intptr_t>(queue.quitCode)),
                           0, NowMilliseconds()};
            if (remove)
                queue.quitPending = false;
            return true;
        }
    }
    if (InRange(WM_PAINT, minimum, maximum))
    {
        HWND window = detail::FindWindowNeedingPaint(queue.threadId, filter);
        if (window != nullptr)
        {
            // Stays until the window is validated.
            *message = MSG{window, WM_PAINT, 0, 0, NowMilliseconds()};
            return true;
        }
    }
    return false;
}

// Blocks until found() answers true. Emptying the wake counter before each look means a
// post that comes after the look leaves it readable, so the poll cannot sleep through it.
// A thread with on-screen windows wakes every 10 ms to turn their SDL events into messages.
template <typename F> void BlockUntil(ThreadQueue& queue, F found)
{
    for (;;)
    {
        Drain(queue.eventFd);
        SdlPumpWindowEvents();
        if (found())
            return;
        pollfd descriptor{queue.eventFd, POLLIN, 0};
        BlockingWaitScope blocking;
        poll(&descriptor, 1, SdlThreadHasWindows() ? 10 : -1);
    }
}

bool PostTo(ThreadQueue& queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.posted.push_back(MSG{window, message, wParam, lParam, NowMilliseconds()});
    }
    Wake(queue.eventFd);
    return true;
}
} // namespace

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == nullptr)
        return PostTo(CurrentQueue(), nullptr, message, wParam, lParam);
    const std::uint32_t threadId = GetWindowThreadId(window);
    if (threadId == 0)
    {
        SetLastError(EBADF);
        return false;
    }
    std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
    if (!queue)
    {
        SetLastError(EBADF);
        return false;
    }
    return PostTo(*queue, window, message, wParam, lParam);
}

bool PostThreadMessage(std::uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
    if (!queue)
    {
        SetLastError(EINVAL);
        return false;
    }
    return PostTo(*queue, nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    ThreadQueue& queue = CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.quitPending = true;
        queue.quitCode = exitCode;
    }
    Wake(queue.eventFd);
}

int GetMessage(MSG* message, HWND window, UINT minimum, UINT maximum)
{
    if (message == nullptr)
    {
        SetLastError(EINVAL);
        return -1;
    }
    ThreadQueue& queue = CurrentQueue();
    BlockUntil(queue, [&] { return TryFetch(queue, message, window, minimum, maximum, true); });
    return message->message == WM_QUIT ? 0 : 1;
}

bool PeekMessage(MSG* message, HWND window, UINT minimum, UINT maximum, UINT removeFlags)
{
    ThreadQueue& queue = CurrentQueue();
    SdlPumpWindowEvents();
    MSG scratch;
    return TryFetch(queue, message != nullptr ? message : &scratch, window, minimum, maximum,
                    (removeFlags & PM_REMOVE) != 0);
}

void WaitMessage()
{
    ThreadQueue& queue = CurrentQueue();
    MSG scratch;
    BlockUntil(queue, [&] { return TryFetch(queue, &scratch, nullptr, 0, 0, false); });
    // Leave the counter readable for the fetch that follows.
    Wake(queue.eventFd);
}

bool TranslateMessage(const MSG* /*message*/)
{
    return false;
}

LRESULT DispatchMessage(const MSG* message)
{
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

int GetQueuedMessageCount()
{
    ThreadQueue& queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return static_cast<int>(queue.posted.size());
}

void ResetThreadMessageQueue()
{
    ThreadQueue& queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.posted.clear();
    queue.quitPending = false;
    queue.quitCode = 0;
    Drain(queue.eventFd);
}

bool InstallCloseSignals(HWND window)
{
    const std::uint32_t threadId = GetWindowThreadId(window);
    if (threadId == 0)
    {
        SetLastError(EBADF);
        return false;
    }
    std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
    if (!queue)
    {
        SetLastError(EBADF);
        return false;
    }
    std::lock_guard<std::mutex> lock(gSignalMutex);
    gSignalThread.store(threadId);
    gSignalWindow.store(reinterpret_cast<std::uintptr_t>(window));
    gSignalWakeFd.store(queue->eventFd);
    if (gSignalsInstalled)
        return true;
    gSignalPending.store(0);
    gQuitUnderWay.store(false);
    gSignalTaken.store(false);
    gQuitAfterSignal.store(false);
    gForceExitNow.store(false);
    if (!StartWatchdog())
    {
        const int error = errno;
        gSignalWindow.store(0);
        gSignalThread.store(0);
        gSignalWakeFd.store(-1);
        SetLastError(static_cast<std::uint32_t>(error));
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = CloseSignalHandler;
    // The handlers never interrupt one another: a round starts once.
    sigemptyset(&action.sa_mask);
    for (int signal : kCloseSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
    {
        if (sigaction(kCloseSignals[i], &action, &gPreviousActions[i]) != 0)
        {
            const int error = errno;
            for (int j = 0; j < i; ++j)
                sigaction(kCloseSignals[j], &gPreviousActions[j], nullptr);
            StopWatchdog();
            gSignalWindow.store(0);
            gSignalThread.store(0);
            gSignalWakeFd.store(-1);
            SetLastError(static_cast<std::uint32_t>(error));
            return false;
        }
    }
    gSignalsInstalled = true;
    return true;
}

void UninstallCloseSignals()
{
    std::lock_guard<std::mutex> lock(gSignalMutex);
    if (!gSignalsInstalled)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(kCloseSignals[i], &gPreviousActions[i], nullptr);
    StopWatchdog();
    gSignalsInstalled = false;
    gSignalWindow.store(0);
    gSignalThread.store(0);
    gSignalWakeFd.store(-1);
    gSignalPending.store(0);
    gQuitUnderWay.store(false);
    gSignalTaken.store(false);
    gQuitAfterSignal.store(false);
}

void SetQuitUnderWay(bool underWay)
{
    // A cancelled quit leaves no request behind: a signal taken for it does not make the
    // next quit one that a signal asked for.
    if (underWay)
        gQuitAfterSignal.store(gSignalTaken.load());
    else
        gSignalTaken.store(false);
    gQuitUnderWay.store(underWay);
}

HWND GetCloseSignalWindow()
{
    return reinterpret_cast<HWND>(gSignalWindow.load());
}

int GetLastCloseSignal()
{
    return gLastSignal.load();
}

bool IsCloseSignalPending()
{
    return gSignalPending.load() != 0;
}

UINT timeBeginPeriod(UINT /*milliseconds*/)
{
    ++gTimerRequests;
    return 0;
}

UINT timeEndPeriod(UINT /*milliseconds*/)
{
    --gTimerRequests;
    return 0;
}

int GetTimerPeriodRequestCount()
{
    return gTimerRequests.load();
}

namespace detail
{
void EnsureCurrentThreadQueue()
{
    CurrentQueue();
}

void DropPostedMessages(HWND window, std::uint32_t threadId)
{
    std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
    if (!queue)
        return;
    std::lock_guard<std::mutex> lock(queue->mutex);
    for (auto it = queue->posted.begin(); it != queue->posted.end();)
        it = it->hwnd == window ? queue->posted.erase(it) : it + 1;
}

void WakeThreadQueue(std::uint32_t threadId)
{
    std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
    if (queue)
        Wake(queue->eventFd);
}
} // namespace detail
} // namespace win32
