#pragma once
// What the VR module asks the player: its pause state, the adapter the Direct3D 11 device
// runs on, and the Direct3D 11 flush and GPU wait around the head-set kit's end of frame.
// Installed with the player's run-time services, removed with them.

void InstallVRPlayerHooks();
void UninstallVRPlayerHooks();

// The Direct3D 11 wait: flushes the immediate context, issues an event query and polls it
// every 0.5 ms until it completes, at most the given number of polls (the kit's end of frame
// goes ahead either way). Answers the polls made; 0 without a Direct3D 11 device.
int FlushD3D11AndWaitForGpu(int maxPolls);
// Flushes the Direct3D 11 immediate context, when there is one.
void FlushD3D11Context();
