#pragma once
// The library's procedural front behind the guarded exports: start and stop, the per-frame
// update, pause and resume, and the accessors of the client's UIs and services. All run on the
// game's main thread and serialise on the library lock.
namespace nbx
{
class IDisplay;
class IUI;
class IRating;
class IReporting;
class ISubscription;

bool Initialize(const char* clientId, const char* language);
void Finalize();
void Update();
void Pause();
void Resume();
IUI* CreateDashboard(IDisplay* display);
IUI* CreateMoreGames(IDisplay* display);
void ReleaseUI(IUI* ui);
ISubscription* GetNewsletter();
ISubscription* GetTellAFriend();
IRating* GetRating();
IReporting* GetReporting();
} // namespace nbx
