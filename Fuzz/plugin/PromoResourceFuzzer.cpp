// Reads arbitrary JSON as a resource description. A resource that is made must leave the
// reader clean, hold a default value and no language named "default", write a description
// that reads back into an equal resource, and clone into one that writes the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/promo/Resources/Resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    picojson::value value;
    nbx::JsonReader parser;
    if (!parser.Parse(reinterpret_cast<const char*>(data), size, value))
        return 0;
    nbx::JsonReader reader;
    std::shared_ptr<nbx::Resource> resource = nbx::Resource::Create(reader, value);
    if (!resource)
        return 0;
    Check(!reader.HasFailed());
    Check(resource->GetDefaultDescriptor() != nullptr);
    Check(resource->GetDescriptors().count("default") == 0);
    const std::string written = resource->Serialize().serialize();
    nbx::JsonReader again;
    std::shared_ptr<nbx::Resource> reread = nbx::Resource::Create(again, resource->Serialize());
    Check(reread != nullptr);
    Check(reread->Serialize().serialize() == written);
    std::shared_ptr<nbx::Resource> clone = resource->Clone();
    Check(clone != nullptr && clone->Serialize().serialize() == written);
    return 0;
}
