#pragma once
// The objects "--many-objects N" adds to the second build scene: N root game objects "Many
// Object 0" ... each with its transform, laid out on a grid of 100 columns one unit apart.

#include <vector>

class Object;

// The game objects and their transforms in the order they are stored (each game object before
// its transform); their active bits are set. The caller adds them to a file and destroys them.
std::vector<Object*> MakeManyObjects(int count);
