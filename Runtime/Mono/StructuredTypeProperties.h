#pragma once
// The internal calls behind the script properties of GUIStyle (name, rich text, its looks),
// GUIStyleState (text colour), RectOffset (the four sides), AnimationCurve (keys, length,
// wrap modes) and Gradient (colour and alpha keys). Each reads or writes the native record
// the managed wrapper points at; a null wrapper or record raises a NullReferenceException
// "GetRef".
void RegisterStructuredTypePropertyBindings();
// Adds the gradient's calls as core table 7 (its record calls, then the keys and evaluation).
void AddGradientBindingTables();
