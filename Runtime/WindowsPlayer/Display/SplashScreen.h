#pragma once
// The start-up splash of windowed runs: a timer of 4.5 seconds and one frame per idle pass.

void StartSplashTimer();
// Now at or after the start plus 4.5 seconds.
bool IsSplashFinished();
// One splash frame on the graphics device (begin, clear, end and present).
void DrawSplashFrame();
// t clamped to 0..1, s = 3t^2 - 2t^3, (1 - s) a + s b.
float SmoothStep(float a, float b, float t);
