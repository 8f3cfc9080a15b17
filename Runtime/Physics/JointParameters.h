#pragma once
// The small records the concrete joints store (springs, motors, limits) and the clamping and
// conversion rules the joints share.

#include <cstdint>
#include <initializer_list>

// One step below FLT_MAX: the ceiling joint settings are clamped to.
constexpr float kJointFloatCeiling = 3.4028233e38f;

inline float ClampJointValue(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}
// Whether a spring, damper or drive setting holds a value that is not a number: such a setting
// is refused (the caller keeps what it had) with one warning that names it, for the object of
// the instance ID. Other values are clamped by the setters.
bool RefuseNotANumber(const char* setting, std::initializer_list<float> values, int32_t instanceID);

// Degrees to radians as the joints convert them: in double, with the single-precision pi.
inline float JointRadians(float degrees)
{
    return static_cast<float>(double(degrees) / 360.0 * 2.0 * 3.1415927410125732);
}
// The contact distance a limit hands to the kit: 1e-5 for a bouncing limit, else the given
// distance (already converted by the caller) but at least 0.2, else 0.2.
inline float LimitContactDistance(float bounciness, float contactDistance)
{
    if (bounciness > 0.0f)
        return 1e-5f;
    if (contactDistance > 0.0f)
        return contactDistance < 0.2f ? 0.2f : contactDistance;
    return 0.2f;
}

struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;
    static const char* GetTypeString() { return "JointSpring"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", 0x800);
        transfer.Transfer(damper, "damper", 0x800);
        transfer.Transfer(targetPosition, "targetPosition", 0x800);
    }
};

struct JointMotor
{
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int32_t freeSpin = 0;
    static const char* GetTypeString() { return "JointMotor"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetVelocity, "targetVelocity", 0x800);
        transfer.Transfer(force, "force");
        transfer.Transfer(freeSpin, "freeSpin", 0x100);
    }
};

struct JointLimits
{
    float min = 0.0f;
    float max = 0.0f;
    float bounciness = 0.0f;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0.0f;
    static const char* GetTypeString() { return "JointLimits"; }
    // Old data without "bounciness" kept one per end: the larger of the two is taken.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min", 0x800);
        transfer.Transfer(max, "max", 0x800);
        transfer.Transfer(bounciness, "bounciness", 0x800);
        if (transfer.IsReading() && transfer.IsReadingBackwardsCompatible() &&
            !transfer.DidReadLastProperty())
        {
            float minBounce = 0.0f, maxBounce = 0.0f;
            transfer.Transfer(minBounce, "minBounce");
            if (!transfer.DidReadLastProperty())
                minBounce = 0.0f;
            transfer.Transfer(maxBounce, "maxBounce");
            if (!transfer.DidReadLastProperty())
                maxBounce = 0.0f;
            bounciness = minBounce > maxBounce ? minBounce : maxBounce;
        }
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity", 0x800);
        transfer.Transfer(contactDistance, "contactDistance", 0x800);
    }
};

struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit", 0x800);
        transfer.Transfer(bounciness, "bounciness", 0x800);
        transfer.Transfer(contactDistance, "contactDistance", 0x800);
    }
};

struct SoftJointLimitSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(spring, "spring", 0x800);
        transfer.Transfer(damper, "damper", 0x800);
    }
};

// The soft limit of version-1 data (read only); members the data lacks read as 0.
struct SoftJointLimit_Zelva4
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
    // A pair of old limits: the new spring takes the larger spring and damper of the two, each
    // limit its limit and bounciness with contact distance 0.
    static void ConvertPair(const SoftJointLimit_Zelva4& a, const SoftJointLimit_Zelva4& b,
                            SoftJointLimit& newA, SoftJointLimit& newB, SoftJointLimitSpring& spring)
    {
        spring.spring = a.spring > b.spring ? a.spring : b.spring;
        spring.damper = a.damper > b.damper ? a.damper : b.damper;
        newA = SoftJointLimit{a.limit, a.bounciness, 0.0f};
        newB = SoftJointLimit{b.limit, b.bounciness, 0.0f};
    }
};

// Mode bits: 1 the position spring acts, 2 the velocity damper acts.
struct JointDrive
{
    int32_t mode = 0;
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = 3.4028235e38f;
    static const char* GetTypeString() { return "JointDrive"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(mode, "mode", 0x800);
        transfer.Transfer(positionSpring, "positionSpring", 0x800);
        transfer.Transfer(positionDamper, "positionDamper", 0x800);
        transfer.Transfer(maximumForce, "maximumForce", 0x800);
        // Version 1 had no force limit on position drives.
        if (transfer.IsVersionSmallerOrEqual(1) && mode == 1)
            maximumForce = 3.4028235e38f;
    }
};

// The value rules of soft limits and their springs: bounciness in [0, 1], the rest in
// [0, ceiling].
inline SoftJointLimit CleanLimit(const SoftJointLimit& limit)
{
    return SoftJointLimit{limit.limit, ClampJointValue(limit.bounciness, 0.0f, 1.0f),
                          ClampJointValue(limit.contactDistance, 0.0f, kJointFloatCeiling)};
}
inline SoftJointLimitSpring CleanSpring(const SoftJointLimitSpring& spring)
{
    return SoftJointLimitSpring{ClampJointValue(spring.spring, 0.0f, kJointFloatCeiling),
                                ClampJointValue(spring.damper, 0.0f, kJointFloatCeiling)};
}
