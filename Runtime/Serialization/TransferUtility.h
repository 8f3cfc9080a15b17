#pragma once
// Object state to bytes and back through the streamed back ends, an object's type tree, and
// the copy of one object's serialized state into another of the same class.

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

class Object;
class TypeTree;

// Clears the array and writes the object into it (native order, no build target).
void WriteObjectToBytes(dynamic_array<uint8_t>& bytes, Object& object, uint32_t flags);
// Reads the object from the array with the object's own memory label.
void ReadObjectFromBytes(Object& object, const dynamic_array<uint8_t>& bytes, uint32_t flags);
// Resets the tree to its root and describes the object's fields with their offsets.
void BuildTypeTreeForObject(Object& object, TypeTree& tree, uint32_t flags);
// Copies the serialized state of source into destination (same class, same type tree);
// a mismatch is logged and leaves the destination unchanged.
void CopyObjectData(Object& source, Object& destination);
