#pragma once
// What applying a pass hands the device: the property sheet its values come from. The sheet
// belongs to the shaders layer (Runtime/Shaders/PropertySheet.h); the device reads it only
// through the sheet reader that layer installs (DisplayListSheetReader, DisplayList.h).
// Main thread.

namespace ShaderLab
{
class PropertySheet;

// The property sheet a pass's values come from (null: no properties).
class ShaderPassContext
{
public:
    const PropertySheet* properties = nullptr;
};
} // namespace ShaderLab
