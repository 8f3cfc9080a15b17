#pragma once
// Editing operations on keyed curves beyond adding and removing one key: the key of a segment
// at a time, merging a float curve into one component of a vector or rotation curve, cutting
// a time range out, the nearest key, smooth tangents of open and looping curves, loop keys,
// rotation sign continuity, moving a key and adding one with smooth tangents. Vector3f keys
// are three lanes and Quaternionf keys four; lane-wise operations apply the float formula to
// each lane. Main thread; no state of their own.

#include "Runtime/Foundation/Math/AnimationCurve.h"

// Hermite derivative of a segment at normalised time u (p0, m0 = out slope × dt, m1 = in
// slope × dt, p1), each product and sum rounded to float.
float HermiteDerivative(float u, float p0, float m0, float m1, float p1);
// Each of the four values divided by d when |d| > 0.00001, else zeros.
void DivideOrZero(const float* values, float d, float* out);

// The key at time x of the segment k0..k1: ends beyond the segment (by more than 0.00001 of
// its length) give the nearer key with time x and zero slopes; a stepped lane keeps k0's
// value with slope +infinity.
template <class T>
KeyframeTpl<T> EvaluateKeyBetween(const KeyframeTpl<T>& k0, const KeyframeTpl<T>& k1, float x);

// Merges the float curve into component `component` of the curve (Vector3f: 0-2,
// Quaternionf: 0-3): F's key times the curve lacks are added with the curve's own values,
// then every key takes F's value and slopes at its time in that lane. Component 0 also
// copies F's wrap modes.
template <class T>
void MergeFloatCurveIntoComponent(const AnimationCurve& source, int component, AnimationCurveTpl<T>& target);

// Replaces the destination's keys by the source's keys in [start, stop], shifted by -start;
// false (destination unchanged) when the source has no keys or the clamped range is not
// longer than 0.001. The destination's wrap modes are not touched.
template <class T>
bool CutCurveRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float start,
                   float stop);

// The key nearest to t; a tie goes to the earlier key. The curve must have keys.
template <class T> int FindNearestKeyIndex(const AnimationCurveTpl<T>& curve, float t);

// Smooth tangent of key i of an open curve with weight w (0: the plain average).
template <class T> void SmoothKeyTangents(AnimationCurveTpl<T>& curve, int index, float weight);
void SmoothTangents(AnimationCurve& curve, int index, float weight);
// Smooth tangent of key i of a looping curve (the first and last keys are neighbours).
template <class T> void SmoothLoopKeyTangents(AnimationCurveTpl<T>& curve, int index, float weight);
// Adds a key at `time` repeating key 0 (not when a key has that time), then smooths the
// first and last keys as a loop.
template <class T> void AddLoopKey(AnimationCurveTpl<T>& curve, float time);
// Makes the last key sign-continuous with the one before it and smooths it as a loop.
void CloseRotationLoop(AnimationCurveQuat& curve);
// Flips rotation keys whose value points away from the previous key's, then smooths every key.
void EnsureQuaternionCurveContinuity(AnimationCurveQuat& curve);

// Removes key i and adds `key`; a key landing within 0.00001 of a remaining key (strictly
// inside the range) keeps the old time. The new index, -1 when AddKey refuses it.
int MoveCurveKey(AnimationCurve& curve, int index, KeyframeFloat key);
// Adds (time, value) and smooths it and its neighbours; -1 when a key has that time. A lone
// key keeps zero slopes.
int AddKeySmoothTangents(AnimationCurve& curve, float time, float value);
