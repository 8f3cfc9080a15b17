#pragma once
// The resolution dialog before a windowed start. Without a display system there is no
// dialog to show: the start goes on with the stored or default resolution.

// True to continue the start, false when the user chose "Quit".
bool ShowScreenSelector();
