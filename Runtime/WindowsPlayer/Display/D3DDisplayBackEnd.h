#pragma once
// What the player's window display set-up asks of the Direct3D back ends: the display modes
// of the renderer's own source (the Direct3D 9 object's adapter modes, the DXGI outputs of
// the primary monitor) and the resolution change of the renderer in use.

struct WindowDisplaySetup;

// Adds the selected adapter's modes of at least 512 x 384 for the adapter formats
// X8R8G8B8, X1R5G5B5, R5G6B5 and A2R10G10B10 (in that order) and takes the desktop from the
// adapter's display mode; the desktop mode is added when nothing was accepted. False
// without the Direct3D 9 object.
bool EnumerateD3D9DisplayModes(WindowDisplaySetup& setup);
// Adds every 32-bit mode of the outputs on the primary monitor, on every adapter, through
// "dxgi.dll" loaded by name; the desktop comes from the display settings. False when the
// library or its factory is missing.
bool EnumerateDXGIDisplayModes(WindowDisplaySetup& setup);

// Registers the in-memory "d3d9.dll", "dxgi.dll", "d3d11.dll" and "d3d12.dll" as loadable
// modules, installs both enumerations and the resolution changes into the display set-up's
// back-end hooks and registers the Direct3D 9, 11 and 12 device creators with the device
// layer (Direct3D 9 for the screen manager's window). The player's engine start-up calls it
// before the device is created.
void InstallD3DDisplayBackEnd();
