#pragma once
// What applying a pass hands the device: the property sheet its values come from. The device
// passes the pointer on and never looks inside; the sheet belongs to the shaders layer
// (Runtime/Shaders/PropertySheet.h). Main thread.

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
