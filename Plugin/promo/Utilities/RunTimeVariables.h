#pragma once
// The run-time variables: one process-wide table of named texts (client id, language, device,
// screen, ...) and the expansion of "$(name)" placeholders in texts and links against it and
// against the package's resources. Every operation is thread-safe.
#include <map>

#include "Plugin/kernel/Base/String.h"

namespace nbx
{
void SetRunTimeVariable(const nb::string& name, const nb::string& value);
// The stored value, or a shared empty text; the reference stays valid until the variable is
// removed.
const nb::string& GetRunTimeVariable(const nb::string& name);
std::map<nb::string, nb::string> GetRunTimeVariables();
// Removes every variable whose name starts with prefix; an empty prefix removes all.
void RemoveRunTimeVariables(const nb::string& prefix);
// Logs "[RTV] name: value" at trace level for every variable, in name order.
void DumpRunTimeVariables();
// The system's preferred languages, at most three, joined with ","; "en" when there are none.
nb::string GetNewsletterLanguages();
// Replaces the placeholders of text: "$(rt:NAME)" by the run-time variable, "$(text:KEY)" and
// "$(KEY)" by the text resource, "$(link:KEY)" by the link resource's address, each for the
// language. A reference that does not resolve, and a placeholder that refers to itself, become
// the empty text; "$(" without a later ")" stays as it is.
nb::string ExpandVariables(const nb::string& text, const char* language);
} // namespace nbx
