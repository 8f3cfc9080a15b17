#include "Runtime/UI/CanvasRegistry.h"

#include "Runtime/UI/CanvasRenderer.h"

void CanvasRegistry::QueueRendererUpdate(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    m_PendingUpdates[canvas].insert(renderer);
}

void CanvasRegistry::DequeueRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    auto found = m_PendingUpdates.find(canvas);
    if (found != m_PendingUpdates.end())
        found->second.erase(renderer);
}

void CanvasRegistry::ApplyQueuedUpdates(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    auto found = m_PendingUpdates.find(canvas);
    if (found == m_PendingUpdates.end())
        return;
    // A sync never queues against this set, but take the set first so that it could.
    std::set<CanvasRenderer*> renderers;
    renderers.swap(found->second);
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncRecords();
}

void CanvasRegistry::ForgetCanvas(Canvas* canvas)
{
    m_PendingUpdates.erase(canvas);
}

bool CanvasRegistry::IsQueued(Canvas* canvas, CanvasRenderer* renderer) const
{
    auto found = m_PendingUpdates.find(canvas);
    return found != m_PendingUpdates.end() && found->second.count(renderer) != 0;
}

CanvasRegistry& GetCanvasRegistry()
{
    static CanvasRegistry s_Registry;
    return s_Registry;
}
