#pragma once
// Triangle strips: window i of a strip is the triangle (s[i], s[i+1], s[i+2]), odd windows
// with reversed winding; a window with two equal indices is degenerate and draws nothing.
// Destripify turns strips into triangle lists; Stripify builds one strip (joined with
// degenerate triangles) from a triangle list with a greedy builder over the triangles'
// adjacency.

#include <cstdint>
#include <vector>

// Number of windows whose three indices all differ.
int CountTrianglesInStrip(const uint16_t* strip, int count);
int CountTrianglesInStrip(const uint32_t* strip, int count);

// Appends the strip's non-degenerate windows as triangles, after what `out` already holds,
// each with the winding of its window.
void Destripify(const uint16_t* strip, int count, std::vector<uint16_t>& out);
void Destripify(const uint16_t* strip, int count, std::vector<uint32_t>& out);
void Destripify(const uint32_t* strip, int count, std::vector<uint32_t>& out);

// `count` indices of a triangle list (count / 3 triangles) into one strip that keeps every
// triangle's winding. `out` is cleared first. False, with `out` empty, for an empty list, for
// a mesh with an edge shared by more than two triangles, and when memory runs out.
bool Stripify(const uint32_t* indices, int count, std::vector<uint32_t>& out);
