/*
 * Returns constants built anew by each call, with no state and no set-up; the attitude ends in 1
 * because four zeros would not be a rotation.
 */
#include "Runtime/WindowsPlayer/Input/Sensors.h"

Vector3f GetSensorAcceleration()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f GetGyroRotationRate()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f GetGyroRotationRateUnbiased()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f GetGyroGravity()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f GetGyroUserAcceleration()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf GetGyroAttitude()
{
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

CompassReading GetCompassReading()
{
    return CompassReading();
}

LocationReading GetLastLocationReading()
{
    return LocationReading();
}
