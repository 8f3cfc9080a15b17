// Feeds arbitrary bytes to the JSON reader: parsing either succeeds or leaves an error line and
// the failed flag, never a crash or an escaped exception. A parsed document is then walked, and
// every value is converted to every type: exactly the conversion that matches its type succeeds,
// and each failure adds exactly one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Plugin/kernel/Utilities/JsonReader.h"
#include "Fuzz/plugin/FuzzSupport.h"

namespace
{
size_t LineCount(const nb::string& text)
{
    if (text.empty())
        return 0;
    size_t lines = 1;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

void Walk(nbx::JsonReader& reader, const picojson::value& value, int depth)
{
    const nb::string name = nbx::JsonReader::GetValueTypeName(value);
    size_t before = LineCount(reader.GetErrorText());
    int i = 0;
    double d = 0;
    nb::string s;
    picojson::object o;
    picojson::array a;
    const bool isNumber = reader.Convert(value, i);
    Check(reader.Convert(value, d) == isNumber);
    Check(isNumber == (name == "number"));
    const bool isString = reader.Convert(value, s);
    Check(isString == (name == "nb::string"));
    const bool isObject = reader.Convert(value, o);
    Check(isObject == (name == "object"));
    const bool isArray = reader.Convert(value, a);
    Check(isArray == (name == "array"));
    // Five conversions, each failure one line (messages hold no line feeds).
    const size_t failures =
        5 - (isNumber ? 2 : 0) - (isString ? 1 : 0) - (isObject ? 1 : 0) - (isArray ? 1 : 0);
    Check(LineCount(reader.GetErrorText()) == before + failures);

    if (depth > 200)
        return;
    if (isObject)
    {
        for (const auto& member : o)
        {
            // Keys are C strings here, so a key with an escaped NUL cannot be named.
            picojson::value copy;
            if (member.first.find('\0') == std::string::npos)
                Check(reader.GetMember(value, member.first.c_str(), copy));
            else
                copy = member.second;
            Walk(reader, copy, depth + 1);
        }
        before = LineCount(reader.GetErrorText());
        int unused = 0;
        if (o.find("\x01missing") == o.end())
        {
            Check(!reader.Read(value, "\x01missing", unused));
            Check(LineCount(reader.GetErrorText()) == before + 1);
        }
    }
    if (isArray)
        for (const picojson::value& element : a)
            Walk(reader, element, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A heap copy of exactly size bytes, so that any read past the end is caught.
    std::vector<char> text(data, data + size);
    nbx::JsonReader reader;
    picojson::value value;
    if (!reader.Parse(text.data(), text.size(), value))
    {
        Check(reader.HasFailed());
        Check(!reader.GetErrorText().empty());
        return 0;
    }
    Check(!reader.HasFailed());
    Walk(reader, value, 0);
    return 0;
}
