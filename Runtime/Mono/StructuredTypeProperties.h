#pragma once
// The internal calls behind the script properties of AnimationCurve (keys, length, wrap
// modes) and Gradient (colour and alpha keys). Each reads or writes the native record the
// managed wrapper points at; a null wrapper or record raises a NullReferenceException "GetRef".
// (The style classes are bound by the immediate-mode GUI module.)
void RegisterStructuredTypePropertyBindings();
// Adds the gradient's calls as core table 7 (its record calls, then the keys and evaluation).
void AddGradientBindingTables();
