/*
 * Keeps the drawing order of the root canvases and a set of waiting renderers for each canvas.
 * Renderers enter a set through QueueRendererUpdate and leave it through DequeueRenderer or when
 * ApplyQueuedUpdates syncs them. Both containers hold plain pointers and own nothing, so canvases
 * and renderers must be taken out before they are destroyed.
 */
#include "Runtime/UI/CanvasRegistry.h"

#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>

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
    // Looks the canvas up instead of indexing the map, which would create an empty entry for it.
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
    // The map entry stays, now empty, so a renderer queued during the loop waits for the next
    // call. Dequeueing no longer reaches the local set, so a sync must not destroy another
    // renderer in it.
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

void CanvasRegistry::AddRootCanvas(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    if (canvas->GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay)
    {
        const int16_t order = canvas->GetEffectiveSortingOrder();
        // The strict comparison puts a canvas after those of equal order: with orders 1, 3, 3
        // listed, a new 2 goes before the first 3 and a new 3 goes to the end.
        for (auto it = m_RootCanvases.begin(); it != m_RootCanvases.end(); ++it)
            if ((*it)->GetEffectiveSortingOrder() > order)
            {
                m_RootCanvases.insert(it, canvas);
                return;
            }
    }
    m_RootCanvases.push_back(canvas);
}

void CanvasRegistry::RemoveRootCanvas(Canvas* canvas)
{
    auto found = std::find(m_RootCanvases.begin(), m_RootCanvases.end(), canvas);
    if (found != m_RootCanvases.end())
        m_RootCanvases.erase(found);
    m_PendingUpdates.erase(canvas);
}

void CanvasRegistry::SortRootCanvases()
{
    // Canvases of one mode are compared among themselves only: a stable partition by mode
    // first keeps the comparison a strict weak order, and each drawing pass visits one mode.
    std::stable_sort(m_RootCanvases.begin(), m_RootCanvases.end(),
                     [](const Canvas* a, const Canvas* b)
                     { return a->GetEffectiveRenderMode() < b->GetEffectiveRenderMode(); });
    auto begin = m_RootCanvases.begin();
    while (begin != m_RootCanvases.end())
    {
        const int mode = (*begin)->GetEffectiveRenderMode();
        // Finds the end of the run of equal modes. The first canvas matches its own mode, so each
        // pass moves on by at least one and the loop ends.
        auto end = std::find_if(begin, m_RootCanvases.end(),
                                [mode](const Canvas* c) { return c->GetEffectiveRenderMode() != mode; });
        // Modes other than these two keep the relative order they had before the call.
        if (mode == kCanvasScreenSpaceOverlay)
            std::sort(begin, end,
                      [](const Canvas* a, const Canvas* b)
                      { return a->GetEffectiveSortingOrder() < b->GetEffectiveSortingOrder(); });
        else if (mode == kCanvasScreenSpaceCamera)
            std::sort(begin, end,
                      [](const Canvas* a, const Canvas* b)
                      { return a->GetPlaneDistance() > b->GetPlaneDistance(); });
        begin = end;
    }
}

void CanvasRegistry::MarkAllForRecollect()
{
    for (Canvas* canvas : m_RootCanvases)
        canvas->GetRenderData().SetFlags(CanvasRenderData::kCanvasRecollect);
}

int CanvasRegistry::GetRenderOrder(const Canvas* canvas) const
{
    auto found = std::find(m_RootCanvases.begin(), m_RootCanvases.end(), canvas);
    // An absent canvas gives end() and so the list length, which is no valid index; callers must
    // allow for it.
    return static_cast<int>(found - m_RootCanvases.begin());
}

CanvasRegistry& GetCanvasRegistry()
{
    static CanvasRegistry s_Registry;
    return s_Registry;
}
