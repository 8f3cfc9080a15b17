#pragma once
// How a property block's records reach a device: the records and their floats become one
// property list for the device's ApplyShaderPropertyList (GfxDevice::SetMaterialProperties
// does this for a block, the device worker for the copy a SetMaterialProperties command
// carries). Main thread, or the device worker for its device.

#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <cstddef>

class GfxDevice;

// Each record gets a whole slot of its own in the list's values (four floats, sixteen for a
// 4 x 4 matrix, zero past the record's width); records of an array, of another shape, or whose
// floats lie past the given ones are left out. Nothing is applied when no record is left.
void ApplyMaterialPropertyRecords(GfxDevice& device, const MaterialPropertyBlock::Property* records,
                                  size_t recordCount, const float* values, size_t valueCount);
