#pragma once
// A reading context over picojson values that collects errors instead of stopping at the first:
// every typed read either succeeds or appends one line to the error text and marks the reader
// failed. The caller tests the failed flag after the last read and logs the whole text once.
// The reader never logs and never throws; it does not hold the document.
#include <cstddef>

#include <picojson.h>

#include "Plugin/kernel/Base/String.h"

namespace nbx
{
class JsonReader
{
public:
    JsonReader() = default;

    // The accumulated messages, separated by "\n" (no trailing line feed).
    const nb::string& GetErrorText() const { return m_ErrorText; }
    // Set by the first error and never cleared.
    bool HasFailed() const { return m_Failed; }

    // Formats one message, appends it (after "\n" when the text is not empty) and sets the
    // failed flag.
    void AddError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // "null", "bool", "number", "nb::string", "array", "object", or "unknown".
    static const char* GetValueTypeName(const picojson::value& value);

    // Parses length bytes of JSON text into out. A syntax error, or a number too large for a
    // double, adds "JSON parse error: ..." and returns false with out unchanged.
    bool Parse(const char* text, size_t length, picojson::value& out);
    bool Parse(const nb::string& text, picojson::value& out);

    // All accessors return true on success and leave out unchanged on failure.
    bool GetMember(const picojson::value& object, const char* key, picojson::value& out);

    bool ExpectNumber(const picojson::value& value);
    bool ExpectString(const picojson::value& value);
    bool ExpectObject(const picojson::value& value);
    bool ExpectArray(const picojson::value& value);

    // Numbers read as int are truncated toward zero; values beyond the 32-bit range saturate
    // at its ends.
    bool Convert(const picojson::value& value, int& out);
    bool Convert(const picojson::value& value, double& out);
    bool Convert(const picojson::value& value, nb::string& out);
    bool Convert(const picojson::value& value, picojson::object& out);
    bool Convert(const picojson::value& value, picojson::array& out);

    // GetMember, then Convert of the member; each failing step adds its message.
    bool Read(const picojson::value& object, const char* key, int& out);
    bool Read(const picojson::value& object, const char* key, double& out);
    bool Read(const picojson::value& object, const char* key, nb::string& out);
    bool Read(const picojson::value& object, const char* key, picojson::object& out);
    bool Read(const picojson::value& object, const char* key, picojson::array& out);

private:
    template <typename T> bool ReadMember(const picojson::value& object, const char* key, T& out);
    bool ExpectType(bool matches, const char* expected, const picojson::value& value);

    nb::string m_ErrorText;
    bool m_Failed = false;
};
} // namespace nbx
