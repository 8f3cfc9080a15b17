#include "Plugin/kernel/Utilities/JsonReader.h"

#include <cmath>
#include <cstdarg>
#include <limits>
#include <stdexcept>

#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbx
{
void JsonReader::AddError(const char* format, ...)
{
    nb::string message;
    va_list arguments;
    va_start(arguments, format);
    nbprv::Util::FormatV(message, format, arguments);
    va_end(arguments);
    if (!m_ErrorText.empty())
        m_ErrorText += "\n";
    m_ErrorText += message;
    m_Failed = true;
}

const char* JsonReader::GetValueTypeName(const picojson::value& value)
{
    if (value.is<picojson::null>())
        return "null";
    if (value.is<bool>())
        return "bool";
    if (value.is<double>())
        return "number";
    if (value.is<std::string>())
        return "nb::string";
    if (value.is<picojson::array>())
        return "array";
    if (value.is<picojson::object>())
        return "object";
    return "unknown";
}

bool JsonReader::Parse(const char* text, size_t length, picojson::value& out)
{
    if (text == nullptr)
        length = 0;
    picojson::value parsed;
    std::string error;
    try
    {
        // picojson builds every number through a constructor that throws on infinity, so a
        // literal such as 1e999 would otherwise escape as an exception.
        picojson::parse(parsed, text, text + length, &error);
    }
    catch (const std::overflow_error&)
    {
        error = "number out of range";
    }
    catch (const std::exception& exception)
    {
        error = exception.what();
        if (error.empty())
            error = "document could not be read";
    }
    if (!error.empty())
    {
        AddError("JSON parse error: %s", error.c_str());
        return false;
    }
    out = std::move(parsed);
    return true;
}

bool JsonReader::Parse(const nb::string& text, picojson::value& out)
{
    return Parse(text.data(), text.size(), out);
}

bool JsonReader::GetMember(const picojson::value& object, const char* key, picojson::value& out)
{
    if (object.is<picojson::object>() && key != nullptr)
    {
        const picojson::object& members = object.get<picojson::object>();
        const auto it = members.find(key);
        if (it != members.end())
        {
            out = it->second;
            return true;
        }
    }
    AddError("Value does not contain key \"%s\"", key != nullptr ? key : "");
    return false;
}

bool JsonReader::ExpectType(bool matches, const char* expected, const picojson::value& value)
{
    if (matches)
        return true;
    AddError("Value is expected to be %s but is %s.", expected, GetValueTypeName(value));
    return false;
}

bool JsonReader::ExpectNumber(const picojson::value& value)
{
    return ExpectType(value.is<double>(), "number", value);
}

bool JsonReader::ExpectString(const picojson::value& value)
{
    return ExpectType(value.is<std::string>(), "nb::string", value);
}

bool JsonReader::ExpectObject(const picojson::value& value)
{
    return ExpectType(value.is<picojson::object>(), "object", value);
}

bool JsonReader::ExpectArray(const picojson::value& value)
{
    return ExpectType(value.is<picojson::array>(), "array", value);
}

bool JsonReader::Convert(const picojson::value& value, int& out)
{
    if (!ExpectNumber(value))
        return false;
    // Converting a double outside int's range is undefined; saturate instead. picojson never
    // holds NaN or infinity.
    const double truncated = std::trunc(value.get<double>());
    if (truncated <= static_cast<double>(std::numeric_limits<int>::min()))
        out = std::numeric_limits<int>::min();
    else if (truncated >= static_cast<double>(std::numeric_limits<int>::max()))
        out = std::numeric_limits<int>::max();
    else
        out = static_cast<int>(truncated);
    return true;
}

bool JsonReader::Convert(const picojson::value& value, double& out)
{
    if (!ExpectNumber(value))
        return false;
    out = value.get<double>();
    return true;
}

bool JsonReader::Convert(const picojson::value& value, nb::string& out)
{
    if (!ExpectString(value))
        return false;
    out = value.get<std::string>();
    return true;
}

bool JsonReader::Convert(const picojson::value& value, picojson::object& out)
{
    if (!ExpectObject(value))
        return false;
    out = value.get<picojson::object>();
    return true;
}

bool JsonReader::Convert(const picojson::value& value, picojson::array& out)
{
    if (!ExpectArray(value))
        return false;
    out = value.get<picojson::array>();
    return true;
}

template <typename T> bool JsonReader::ReadMember(const picojson::value& object, const char* key, T& out)
{
    picojson::value member;
    return GetMember(object, key, member) && Convert(member, out);
}

bool JsonReader::Read(const picojson::value& object, const char* key, int& out)
{
    return ReadMember(object, key, out);
}

bool JsonReader::Read(const picojson::value& object, const char* key, double& out)
{
    return ReadMember(object, key, out);
}

bool JsonReader::Read(const picojson::value& object, const char* key, nb::string& out)
{
    return ReadMember(object, key, out);
}

bool JsonReader::Read(const picojson::value& object, const char* key, picojson::object& out)
{
    return ReadMember(object, key, out);
}

bool JsonReader::Read(const picojson::value& object, const char* key, picojson::array& out)
{
    return ReadMember(object, key, out);
}
} // namespace nbx
