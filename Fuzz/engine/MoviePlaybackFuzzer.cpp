// A movie texture's stored Ogg bytes, as a game's data or a download hands them over: the
// movie is loaded (codec headers, frame size), played and updated for a number of frames on
// a clock that moves a tenth of a second per frame, so every page, packet and frame the data
// holds is demultiplexed, decoded and converted into the image buffer. No header, frame size,
// plane or offset may make the loader read or write outside its buffers, allocate without
// bound, or loop without end.
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
double g_Now = 0.0;
double FuzzClock()
{
    return g_Now;
}

void StartOnce()
{
    static bool started = []
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Object::StaticInitialize();
        CreateLogOnceSet();
        BaseVideoTexture::RegisterClass();
        MovieTexture::RegisterClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        ignoredlog::Install();
        InitializeGfxDevice(true);
        TimeManager::SetRealtimeSource(&FuzzClock);
        TimeManager* time =
            static_cast<TimeManager*>(TimeManager::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(time);
        time->Reset();
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        time->ResetTime(true);
        StoreManagerInContext(ManagerContext::kTimeManager, time);
        return true;
    }();
    (void)started;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    MovieTexture* movie = static_cast<MovieTexture*>(
        Object::Produce(MovieTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (movie == nullptr)
        abort();
    movie->SetMovieData(data, size);
    movie->m_Loop = size > 0 && (data[size - 1] & 1) != 0;
    movie->AwakeFromLoad(kDidLoadFromDisk);
    movie->Play();
    for (int frame = 0; frame < 40; ++frame)
    {
        g_Now += 0.1;
        if (movie->IsPlaying())
            movie->Update();
    }
    if (movie->IsLoaded() && movie->GetImageBuffer() != nullptr &&
        (movie->GetVideoWidth() != movie->GetMoviePlayback().GetMovieWidth() ||
         movie->GetVideoHeight() != movie->GetMoviePlayback().GetMovieHeight()))
        abort();
    Object::DestroySingleObject(movie);
    return 0;
}
