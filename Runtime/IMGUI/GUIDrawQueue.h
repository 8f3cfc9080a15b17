#pragma once
// The repaint's draw queue of the immediate-mode GUI. While a repaint runs (GUIManager::Repaint
// opens the queue), the style drawing keeps its text meshes and textured quads (backgrounds,
// images, cursors, selections: everything drawn through the GUI's clip and text materials)
// instead of drawing each at once, and draws runs of them as one dynamic-buffer draw each.
//
// An entry keeps what its own draw would have read: the material and its main texture, the
// projection, view and world matrices (a text's placement point as its view), the clip-texture
// matrix and the viewport; the colour is in its vertices. Where its matrix (projection x view x world) is
// affine and the entry lies inside its clip rectangle, its vertices are kept in clip space, each
// worked out as the device's vertex stage works it out from that matrix, and drawn with identity
// matrices: every such entry has the same state, whatever its group, scroll position or text
// placement, and its pixels are the ones its own draw would have made. Entries of equal state
// share a batch. An entry may join an earlier batch of its state when nothing drawn between that
// batch and it overlaps its window area (blending order only matters where pixels meet); an
// entry whose area is not known (a projective matrix) joins only the last batch and nothing
// later moves before it.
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
    uint64_t transformed = 0; // entries kept in clip space
};

// Opens the queue (the calls nest); the outermost close draws what is held and closes it.
void BeginGUIDrawQueue();
void EndGUIDrawQueue();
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
