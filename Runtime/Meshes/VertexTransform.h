#pragma once
// Stateless vertex kernels over raw arrays: baking an object matrix into a packed copy of its
// vertices (dynamic batching), writing transformed vertices from separate channel arrays
// (sprites), smooth area-weighted vertex normals from a triangle list, and a guarded inverse
// square root. None allocates, keeps state or reports errors; all are reentrant.
//
// Matrices are column-major (element (row r, column c) at 4c + r). Positions go through the
// whole matrix, directions through a 3x3 matrix; nothing is renormalised unless stated.

#include "Runtime/Foundation/Math/Matrix4x4.h"

#include <cstdint>

// Writes vertexCount packed vertices to dst. The source is one interleaved stream of srcStride
// bytes per vertex with the position (3 floats) at byte 0, the normal (3 floats) at byte
// normalOffset and the tangent (4 floats) at byte tangentOffset (-1: the source has none).
// extraSrc (may be null) supplies extraBytes / 4 words per vertex, moving on by extraStride.
//
// Each output vertex is, without gaps and in this order: the position through the matrix; the
// normal through the normal matrix (the 3x3 part, or its inverse transpose with
// kBatchInverseTransposeNormals), or (0, 0, 1) with kBatchDefaultNormal when the source has
// none; four 0xFF colour bytes with kBatchDefaultColor; the texture coordinate (0, 0) with
// kBatchDefaultTexCoord0; the extra words as they are; the tangent with xyz through the plain
// 3x3 part and w copied bit for bit, or (1, 0, 0, 1) with kBatchDefaultTangent when the
// source has none. The flags are those of Runtime/GfxDevice/DynamicBatching.h.
void TransformBatchVertices(void* dst, const Matrix4x4f& matrix, unsigned vertexCount, const void* src,
                            int normalOffset, int tangentOffset, int srcStride, const void* extraSrc,
                            int extraStride, int extraBytes, uint32_t defaultFlags);

// Writes vertexCount packed vertices to dst from per-channel arrays, each moving on by its own
// stride in bytes (0 repeats one value). Each output vertex holds, in this order and each only
// when its array is given: the position (3 floats) through the matrix, the normal (3 floats)
// through S, the colour (one 32-bit word), texture coordinates 0 and 1 (2 floats each, copied),
// the tangent (4 floats) with xyz through S and w copied. S is the 3x3 part of the matrix
// divided by the length of its first column (not divided when that length is 1e-6 or less),
// so that a uniform scale keeps unit directions unit.
void WriteTransformedVertices(void* dst, const Matrix4x4f& matrix, unsigned vertexCount,
                              const void* positions, int positionStride, const void* normals,
                              int normalStride, const void* colours, int colourStride, const void* uv0,
                              int uv0Stride, const void* uv1, int uv1Stride, const void* tangents,
                              int tangentStride);

// Overwrites normalCount normals (3 floats, normalStride bytes apart) with the normalised sum
// of the unnormalised face normals (e1 x e2) of the triangles using each vertex, so that each
// triangle weighs in proportion to its area. A vertex that no triangle (or only degenerate
// ones) uses gets (0, 0, 0). Triangles are three 32-bit vertex indices each; positions are 3
// floats, positionStride bytes apart, and must hold normalCount vertices. A triangle naming
// a vertex at or past normalCount is skipped.
void CalculateVertexNormals(const void* positions, int positionStride, const uint32_t* triangles,
                            int normalCount, int triangleCount, void* normals, int normalStride);

// 1 / sqrt(x), except that +0 and -0 come back unchanged.
float InvSqrtOrZero(float x);
