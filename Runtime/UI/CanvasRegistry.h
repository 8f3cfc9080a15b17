#pragma once
// The one registry of canvases: the root canvases and, per canvas, the renderers whose
// records wait for an update. Renderers only queue themselves when they change; the canvas
// applies the queue once per frame, just before it rebuilds its geometry. Main thread only.

#include <map>
#include <cstddef>
#include <set>
#include <vector>

class Canvas;
class CanvasRenderer;

class CanvasRegistry
{
public:
    // Nothing for a null canvas; queueing a renderer that is already queued changes nothing.
    void QueueRendererUpdate(Canvas* canvas, CanvasRenderer* renderer);
    // Nothing for a null canvas.
    void DequeueRenderer(Canvas* canvas, CanvasRenderer* renderer);
    // Syncs every renderer queued for the canvas, in address order, then empties its set
    // (a renderer whose update was postponed keeps its dirty bits).
    void ApplyQueuedUpdates(Canvas* canvas);
    // Drops the canvas's queue (the canvas is going away).
    void ForgetCanvas(Canvas* canvas);

    bool IsQueued(Canvas* canvas, CanvasRenderer* renderer) const;

    // --- Root list: root canvases and nested canvases that override sorting, in drawing
    // order.
    // An overlay canvas goes before the first listed canvas of greater effective sorting
    // order; anything else (or when there is none) is appended.
    void AddRootCanvas(Canvas* canvas);
    // Removes the first occurrence and drops the canvas's pending updates.
    void RemoveRootCanvas(Canvas* canvas);
    // Orders the canvases within each render mode: overlay by sorting order, camera canvases
    // by falling plane distance; canvases of different modes are never compared.
    void SortRootCanvases();
    void MarkAllForRecollect();
    // The canvas's index in the list, or the list length when absent.
    int GetRenderOrder(const Canvas* canvas) const;
    const std::vector<Canvas*>& GetRootCanvases() const { return m_RootCanvases; }

private:
    std::vector<Canvas*> m_RootCanvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_PendingUpdates;
};

// The registry; created on first use.
CanvasRegistry& GetCanvasRegistry();
