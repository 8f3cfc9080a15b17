#pragma once
// The elements of an array stored in a resource image: the stream holds the element count
// and their byte offset in the image, and a dynamic array of plain elements becomes a view
// of them. Both reading back ends share this, so the bounds check lives in one place.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>
#include <string>
#include <type_traits>

// Points `data` at `count` elements at `offset` inside `image`. The elements must lie inside
// the image (offset + count x element size, computed in 64 bits); otherwise the array is left
// empty and an error naming the source is logged. Other containers stay as they are: they
// only consume the count and offset.
template <typename Container>
void AssignResourceImageArray(Container& data, ResourceImage* image, int32_t count, int32_t offset,
                              const std::string& sourceName)
{
    typedef typename ContainerTraits<Container>::value_type Element;
    if constexpr (std::is_same_v<Container, dynamic_array<Element>> && std::is_trivially_copyable_v<Element>)
    {
        if (image == nullptr || count < 0 || offset < 0 ||
            static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * sizeof(Element) > image->GetSize())
        {
            std::string message = "Resource image for '" + sourceName + "' is too small for an array of " +
                                  std::to_string(count) + " elements at offset " + std::to_string(offset) +
                                  "!";
            ErrorString(message.c_str());
            data.clear();
            return;
        }
        data.assign_external(reinterpret_cast<Element*>(image->GetData() + offset),
                             static_cast<size_t>(count));
    }
    else
    {
        (void)data;
        (void)image;
        (void)count;
        (void)offset;
        (void)sourceName;
    }
}
