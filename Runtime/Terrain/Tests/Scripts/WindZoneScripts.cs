using System;
using ZelvaEngine;

// Reads and writes a wind zone's settings through its script properties.
public static class WindZoneProbe
{
    static string Milli(float value) { return ((int)Math.Round(value * 1000.0f)).ToString(); }

    public static string Change(WindZone zone)
    {
        zone.mode = WindZoneMode.Spherical;
        zone.radius = 12.5f;
        zone.windMain = -3.0f;
        zone.windTurbulence = 0.25f;
        zone.windPulseMagnitude = 0.0f;
        zone.windPulseFrequency = 2.0f;
        return (int)zone.mode + " " + Milli(zone.radius) + " " + Milli(zone.windMain) + " " + Milli(zone.windTurbulence) +
               " " + Milli(zone.windPulseMagnitude) + " " + Milli(zone.windPulseFrequency);
    }

    public static string NullSelf(WindZone zone)
    {
        try
        {
            return "radius " + Milli(zone.radius);
        }
        catch (NullReferenceException)
        {
            return "NullReferenceException";
        }
    }
}
