#pragma once
// The kernel's base string types: nb::string holds UTF-8 text; nb::wstring is UTF-16 and is
// made only where a platform call needs wide text.
#include <string>

namespace nb
{
using string = std::string;
using wstring = std::u16string;
} // namespace nb
