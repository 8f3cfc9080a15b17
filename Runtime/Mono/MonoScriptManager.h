#pragma once
// The runtime script set: every MonoScript asset known to the scripting manager, ordered by
// instance ID. Entries whose object can no longer be found are dropped by the look-ups.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Serialization/PPtr.h"

#include <set>
#include <string>

class MonoScript;

struct PPtrInstanceIDLess
{
    template <class T> bool operator()(const PPtr<T>& a, const PPtr<T>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};

class MonoScriptManager
{
public:
    typedef std::set<PPtr<MonoScript>, PPtrInstanceIDLess> Scripts;

    void RegisterRuntimeScript(MonoScript& script);
    // The first script whose class name equals the name byte for byte, or null.
    MonoScript* FindRuntimeScript(const std::string& className);
    // The first script whose managed class is the class, or null (null for a null class).
    MonoScript* FindRuntimeScript(MonoClass* klass);

    Scripts& GetRuntimeScripts() { return m_RuntimeScripts; }

private:
    template <class Match> MonoScript* Find(Match match);

    Scripts m_RuntimeScripts;
};
