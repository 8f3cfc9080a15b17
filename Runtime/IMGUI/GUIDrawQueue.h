#pragma once
// The repaint's draw queue of the immediate-mode GUI. While a repaint runs (GUIManager::Repaint
// opens the queue), the style drawing keeps its text meshes and textured quads (backgrounds,
// images, cursors, selections: everything drawn through the GUI's clip and text materials)
// instead of drawing each at once, and draws runs of them as one dynamic-buffer draw each.
//
// What an entry keeps is everything its own draw would have read: the material, its main
// texture, the projection, view and world matrices, the clip-texture matrix and the viewport;
// the colour and the text's placement are in its vertices. Two entries of equal state share a
// batch. Where the top clip entry maps onto the target by whole pixels (GUIClipState::
// GetPixelPlacement) and the entry lies inside its clip rectangle, it is kept in target pixels
// and drawn through the root entry's projection, which puts every pixel where the entry's own
// projection did: such entries of every group share the same state. An entry may join an
// earlier batch of its state when nothing drawn between that batch and it overlaps it on the
// target (blending order only matters where pixels meet), so the picture is the same as drawn
// one by one; an entry that cannot be placed in target pixels joins only the last batch.
//
// Once 256 entries are held they are drawn and handed to the driver (GfxDevice::Flush), which
// may then fill pixels on its own threads while the repaint goes on.
//
// The queue holds draws through the device layer's held-draws flush (HeldDraws.h): anything
// else that draws, changes the target, a texture or the state the entries do not keep draws
// what is queued first. The queue also draws at the end of the repaint. Main thread only.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"

#include <cstddef>
#include <cstdint>

class Mesh;
class Texture;
namespace Zelva
{
class Material;
}

// What the queue did since the counters were last reset (tests).
struct GUIDrawQueueCounters
{
    uint64_t queued = 0;      // entries kept
    uint64_t batches = 0;     // batches drawn
    uint64_t flushes = 0;     // times held entries were drawn
    uint64_t pixelPlaced = 0; // entries kept in target pixels
};

// Opens the queue (the calls nest); the outermost close draws what is held and closes it.
void BeginGUIDrawQueue();
void EndGUIDrawQueue();
bool IsGUIDrawQueueOpen();
// Draws what is held now (the queue stays open).
void FlushGUIDrawQueue();

// Keeps a textured quad (or the nine-slice grid with borders) as DrawGUITexture would draw it
// through the material (a GUI clip material) with the current matrices, clip-texture matrix and
// viewport; false (nothing kept) when the queue is closed or cannot take it: the caller draws
// at once.
bool QueueGUITexture(const Rectf& screenRect, Texture& texture, const Rectf& sourceRect, int left, int right,
                     int top, int bottom, ColorRGBA32 color, Zelva::Material& material);
// Keeps a text mesh drawn through the GUI text material with the font texture (null: none),
// its vertices moved by `offset` (the view translation the text would be drawn with); false
// when not kept.
bool QueueGUITextMesh(const Mesh& mesh, const Vector2f& offset, Texture* fontTexture,
                      Zelva::Material& material);

const GUIDrawQueueCounters& GetGUIDrawQueueCounters();
void ResetGUIDrawQueueCounters();
// How many held entries are drawn and submitted together (0: only when something else needs
// the device, and at the end of the repaint).
const size_t kGUIDrawQueueEntriesPerSubmit = 256;
void SetGUIDrawQueueEntriesPerSubmit(size_t entries);
