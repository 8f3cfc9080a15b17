#include "Plugin/promo/Utilities/RunTimeVariables.h"

#include <set>
#include <vector>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/SystemInfo.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/promo/Resources/ResourceRef.h"

namespace nbx
{
namespace
{
struct Variables
{
    nbprv::CriticalSection lock;
    std::map<nb::string, nb::string> values;
};

Variables& GetVariables()
{
    // Never destroyed: background jobs may still read it while the process exits.
    static Variables* variables = new Variables();
    return *variables;
}

const nb::string& EmptyText()
{
    static const nb::string* empty = new nb::string();
    return *empty;
}

struct CacheEntry
{
    nb::string value;
    bool resolved = false;
};
using ExpansionCache = std::map<nb::string, CacheEntry>;

// The text of a text resource (link false) or the address of a link resource (link true) of
// the client's current package, stored for the language (else the default), not expanded.
bool FindResourceText(const nb::string& key, bool link, const char* language, nb::string& out)
{
    const nb::string tag = language != nullptr ? language : "";
    if (link)
    {
        const ResourceRef<LinkResource> resource(key);
        if (!resource)
            return false;
        out = resource->GetHref(tag);
        return true;
    }
    const ResourceRef<TextResource> resource(key);
    if (!resource)
        return false;
    out = resource->GetRawText(tag);
    return true;
}

bool StartsWith(const nb::string& text, const char* prefix, size_t prefixLength)
{
    return text.compare(0, prefixLength, prefix) == 0;
}

nb::string Expand(const nb::string& text, ExpansionCache& cache, const char* language);

nb::string Resolve(const nb::string& name, ExpansionCache& cache, const char* language)
{
    nb::string value;
    if (StartsWith(name, "link:", 5))
        FindResourceText(name.substr(5), true, language, value);
    else if (StartsWith(name, "text:", 5))
        FindResourceText(name.substr(5), false, language, value);
    else if (StartsWith(name, "rt:", 3))
        value = GetRunTimeVariable(name.substr(3));
    else
        FindResourceText(name, false, language, value);
    return Expand(value, cache, language);
}

// Finds the next "$(...)" at or after from; npos when none. A "$(" without a later ")" is
// skipped one position after its '$'.
size_t FindPlaceholder(const nb::string& text, size_t from, size_t& end)
{
    while (true)
    {
        const size_t start = text.find("$(", from);
        if (start == nb::string::npos)
            return nb::string::npos;
        const size_t close = text.find(')', start + 2);
        if (close == nb::string::npos)
        {
            from = start + 1;
            continue;
        }
        end = close + 1;
        return start;
    }
}

nb::string Expand(const nb::string& text, ExpansionCache& cache, const char* language)
{
    if (text.find('$') == nb::string::npos)
        return text;

    std::set<nb::string> placeholders;
    size_t end = 0;
    for (size_t start = FindPlaceholder(text, 0, end); start != nb::string::npos;
         start = FindPlaceholder(text, end, end))
        placeholders.insert(text.substr(start, end - start));
    if (placeholders.empty())
        return text;

    for (const nb::string& placeholder : placeholders)
    {
        const nb::string name = placeholder.substr(2, placeholder.size() - 3);
        CacheEntry& entry = cache[name];
        if (entry.resolved || name.empty())
            continue;
        // Marked before the value is expanded: a reference back to this name expands to "".
        entry.resolved = true;
        nb::string value = Resolve(name, cache, language);
        cache[name].value = std::move(value);
    }

    nb::string result = text;
    size_t from = 0;
    while (true)
    {
        const size_t start = FindPlaceholder(result, from, end);
        if (start == nb::string::npos)
            break;
        const nb::string placeholder = result.substr(start, end - start);
        if (placeholders.count(placeholder) == 0)
        {
            from = end;
            continue;
        }
        const nb::string name = placeholder.substr(2, placeholder.size() - 3);
        nb::string value;
        if (!name.empty())
        {
            auto found = cache.find(name);
            if (found != cache.end())
                value = found->second.value;
        }
        result.replace(start, end - start, value);
        // Inserted text is never scanned again.
        from = start + value.size();
    }
    return result;
}
} // namespace

void SetRunTimeVariable(const nb::string& name, const nb::string& value)
{
    Variables& variables = GetVariables();
    nbprv::ScopedCriticalSection guard(variables.lock);
    variables.values[name] = value;
}

const nb::string& GetRunTimeVariable(const nb::string& name)
{
    Variables& variables = GetVariables();
    nbprv::ScopedCriticalSection guard(variables.lock);
    auto found = variables.values.find(name);
    return found != variables.values.end() ? found->second : EmptyText();
}

std::map<nb::string, nb::string> GetRunTimeVariables()
{
    Variables& variables = GetVariables();
    nbprv::ScopedCriticalSection guard(variables.lock);
    return variables.values;
}

void RemoveRunTimeVariables(const nb::string& prefix)
{
    Variables& variables = GetVariables();
    nbprv::ScopedCriticalSection guard(variables.lock);
    if (prefix.empty())
    {
        variables.values.clear();
        return;
    }
    auto first = variables.values.lower_bound(prefix);
    auto last = first;
    while (last != variables.values.end() && last->first.compare(0, prefix.size(), prefix) == 0)
        ++last;
    variables.values.erase(first, last);
}

void DumpRunTimeVariables()
{
    for (const auto& variable : GetRunTimeVariables())
        nbprv::LogTrace(__FILE__, __LINE__, "nbx::DumpRunTimeVariables", 0, "[RTV] %s: %s",
                        variable.first.c_str(), variable.second.c_str());
}

nb::string GetNewsletterLanguages()
{
    std::vector<nb::string> languages;
    nbprv::Internal::GetPreferredLanguages(languages);
    nb::string joined;
    int kept = 0;
    for (const nb::string& language : languages)
    {
        // The system gives an empty tag when it knows no language.
        if (language.empty())
            continue;
        if (kept == 3)
            break;
        if (kept++ > 0)
            joined += ",";
        joined += language;
    }
    return kept == 0 ? nb::string("en") : joined;
}

nb::string ExpandVariables(const nb::string& text, const char* language)
{
    ExpansionCache cache;
    return Expand(text, cache, language);
}
} // namespace nbx
