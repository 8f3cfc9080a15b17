#pragma once
// The one registry of canvases: the root canvases and, per canvas, the renderers whose
// records wait for an update. Renderers only queue themselves when they change; the canvas
// applies the queue once per frame, just before it rebuilds its geometry. Main thread only.

#include <map>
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
    std::vector<Canvas*>& GetRootCanvases() { return m_RootCanvases; }

private:
    std::vector<Canvas*> m_RootCanvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_PendingUpdates;
};

// The registry; created on first use.
CanvasRegistry& GetCanvasRegistry();
