#pragma once
// Draws that a higher layer holds back to merge them (the immediate-mode GUI keeps its quads and
// text meshes of a repaint and draws runs of equal state together) must reach the device before
// anything else draws, reads the target, changes the target or a texture, or sets device state
// the held draws do not record. The holder installs its flush while it holds draws; each such
// path calls FlushHeldDraws first. The flush is taken out before it runs, so the holder's own
// draws (which go through the same paths) do not call it again; the holder installs it again
// with its next held draw. Only the thread that installed the flush runs it: a call from
// another thread does nothing.

using HeldDrawsFlush = void (*)();

// The flush of the draws held now (null: none held).
void SetHeldDrawsFlush(HeldDrawsFlush flush);
// Draws whatever is held (on the holder's thread; elsewhere nothing).
void FlushHeldDraws();
// Whether draws are held.
bool AreDrawsHeld();
