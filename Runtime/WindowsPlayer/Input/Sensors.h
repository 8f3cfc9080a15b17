#pragma once
// The motion and location sensors of the script API. A desktop player has none of them, so
// every query gives the same fixed answer: no acceleration, no rotation, the identity
// attitude, a compass and a location service that never measured anything.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"

struct CompassReading
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    float headingAccuracy = 0.0f;
    Vector3f rawVector = Vector3f(0.0f, 0.0f, 0.0f);
    double timestamp = 0.0;
};

struct LocationReading
{
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
    double timestamp = 0.0;
};

Vector3f GetSensorAcceleration();
Vector3f GetGyroRotationRate();
Vector3f GetGyroRotationRateUnbiased();
Vector3f GetGyroGravity();
Vector3f GetGyroUserAcceleration();
Quaternionf GetGyroAttitude();
CompassReading GetCompassReading();
LocationReading GetLastLocationReading();
