// Internal calls of ZelvaEngine.WindZone: the six settings as read-write properties. A setter
// stores a value only when it differs from the stored one and does nothing else; the change
// takes effect at the next query.

#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Terrain/WindZone.h"

namespace
{
// The accessors below all reach their native zone through here.
WindZone& Self(MonoObject* self)
{
    return ScriptingSelf<WindZone>(self);
}

// T is deduced from the getter, the setter and the value together, so the three must agree
// exactly: int32_t for the mode, float for the rest. NaN compares unequal to everything, itself
// included, and is therefore stored each time.
template <class T> void Store(WindZone& zone, T (WindZone::*get)() const, void (WindZone::*set)(T), T value)
{
    if ((zone.*get)() != value)
        (zone.*set)(value);
}

int32_t WindZone_get_mode(MonoObject* self)
{
    return Self(self).GetMode();
}
void WindZone_set_mode(MonoObject* self, int32_t value)
{
    // The number is stored without a range check. The force queries treat whatever is not 0 as
    // spherical, while the free ComputeSpeedTreeWind matches the mode exactly.
    Store(Self(self), &WindZone::GetMode, &WindZone::SetMode, value);
}
float WindZone_get_radius(MonoObject* self)
{
    return Self(self).GetRadius();
}
void WindZone_set_radius(MonoObject* self, float value)
{
    // The queries use the radius only squared, so -20 reaches as far as 20, and 0 reaches nothing.
    Store(Self(self), &WindZone::GetRadius, &WindZone::SetRadius, value);
}
float WindZone_get_windMain(MonoObject* self)
{
    return Self(self).GetWindMain();
}
void WindZone_set_windMain(MonoObject* self, float value)
{
    // A negative strength turns the wind round, since it multiplies the unit direction.
    Store(Self(self), &WindZone::GetWindMain, &WindZone::SetWindMain, value);
}
float WindZone_get_windTurbulence(MonoObject* self)
{
    return Self(self).GetWindTurbulence();
}
void WindZone_set_windTurbulence(MonoObject* self, float value)
{
    // Shows up only in the w part of ComputeWindForce; the SpeedTree query does not read it.
    Store(Self(self), &WindZone::GetWindTurbulence, &WindZone::SetWindTurbulence, value);
}
float WindZone_get_windPulseMagnitude(MonoObject* self)
{
    return Self(self).GetWindPulseMagnitude();
}
void WindZone_set_windPulseMagnitude(MonoObject* self, float value)
{
    // Zero makes the pulse exactly 1, which gives steady wind.
    Store(Self(self), &WindZone::GetWindPulseMagnitude, &WindZone::SetWindPulseMagnitude, value);
}
float WindZone_get_windPulseFrequency(MonoObject* self)
{
    return Self(self).GetWindPulseFrequency();
}
void WindZone_set_windPulseFrequency(MonoObject* self, float value)
{
    // Zero stops the pulse changing over time but leaves its variation from place to place.
    Store(Self(self), &WindZone::GetWindPulseFrequency, &WindZone::SetWindPulseFrequency, value);
}

// Pairs each managed method name with its native function. A new property needs two entries, and
// the signatures must match the managed declarations because the names carry no type information.
#define WIND_ZONE_BINDINGS(X)                                                                                \
    X("ZelvaEngine.WindZone::get_mode", WindZone_get_mode)                                                   \
    X("ZelvaEngine.WindZone::set_mode", WindZone_set_mode)                                                   \
    X("ZelvaEngine.WindZone::get_radius", WindZone_get_radius)                                               \
    X("ZelvaEngine.WindZone::set_radius", WindZone_set_radius)                                               \
    X("ZelvaEngine.WindZone::get_windMain", WindZone_get_windMain)                                           \
    X("ZelvaEngine.WindZone::set_windMain", WindZone_set_windMain)                                           \
    X("ZelvaEngine.WindZone::get_windTurbulence", WindZone_get_windTurbulence)                               \
    X("ZelvaEngine.WindZone::set_windTurbulence", WindZone_set_windTurbulence)                               \
    X("ZelvaEngine.WindZone::get_windPulseMagnitude", WindZone_get_windPulseMagnitude)                       \
    X("ZelvaEngine.WindZone::set_windPulseMagnitude", WindZone_set_windPulseMagnitude)                       \
    X("ZelvaEngine.WindZone::get_windPulseFrequency", WindZone_get_windPulseFrequency)                       \
    X("ZelvaEngine.WindZone::set_windPulseFrequency", WindZone_set_windPulseFrequency)

ZELVA_DEFINE_BINDING_TABLE(s_WindZoneBindings, WIND_ZONE_BINDINGS)
} // namespace

// The table is local to this file, so other code can reach it only through this getter.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetWindZoneBindingTable, s_WindZoneBindings)

void AddWindZoneBindingTable()
{
    // Called by the static hook object in WindZone.cpp. The table is passed by address and has
    // static storage, so the pointer does not dangle while the program runs.
    AddCoreBindingTable(kCoreTableWindZone, 0, &s_WindZoneBindings);
}
