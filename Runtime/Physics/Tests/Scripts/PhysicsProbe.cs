using System;
using ZelvaEngine;

// Calls of the 3D physics script API from managed code; the results come back as text (floats
// in thousandths: the class library's float formatting is not used).
public static class PhysicsProbe
{
    static string Milli(float value)
    {
        return ((int)Math.Round(value * 1000.0f)).ToString(System.Globalization.CultureInfo.InvariantCulture);
    }
    static string Name(Component component)
    {
        return component == null ? "null" : component.name;
    }
    static string Raised(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (NullReferenceException)
        {
            return "NullReferenceException";
        }
    }

    // A hit first, so that the out record holds a collider; then a cast along the direction
    // into the same record.
    public static string RaycastDown(float dx, float dy, float dz)
    {
        RaycastHit hit;
        Physics.Raycast(new Vector3(0, 5, 0), new Vector3(0, -1, 0), out hit, 100.0f);
        string before = Name(hit.collider);
        bool found = Physics.Raycast(new Vector3(0, 5, 0), new Vector3(dx, dy, dz), out hit, 100.0f);
        bool any = Physics.Raycast(new Vector3(0, 5, 0), new Vector3(dx, dy, dz), 100.0f);
        return before + " " + found + " " + any + " " + Name(hit.collider) + " " + Milli(hit.distance) + " " +
               Milli(hit.normal.y);
    }

    public static string RaycastAll(float dx, float dy, float dz)
    {
        RaycastHit[] hits = Physics.RaycastAll(new Vector3(0, 5, 0), new Vector3(dx, dy, dz), 100.0f);
        if (hits == null)
            return "null";
        string[] names = new string[hits.Length];
        for (int i = 0; i < hits.Length; ++i)
            names[i] = Name(hits[i].collider) + "@" + Milli(hits[i].distance);
        Array.Sort(names, StringComparer.Ordinal);
        return hits.Length + ":" + string.Join(",", names);
    }

    public static string Overlap()
    {
        Collider[] found = Physics.OverlapSphere(new Vector3(0, 0, 0), 0.25f);
        string[] names = new string[found.Length];
        for (int i = 0; i < found.Length; ++i)
            names[i] = found[i].GetType().Name + ":" + Name(found[i]);
        Array.Sort(names, StringComparer.Ordinal);
        return found.GetType().GetElementType().Name + " " + string.Join(",", names) + " " +
               Physics.CheckSphere(new Vector3(0, 0, 0), 0.25f) + " " + Physics.CheckSphere(new Vector3(0, 50, 0), 0.25f);
    }

    public static string Ignore(Collider first, Collider second)
    {
        string nullFirst = Raised(() => Physics.IgnoreCollision(null, second));
        string ignored = Raised(() => Physics.IgnoreCollision(first, second));
        return nullFirst + " " + ignored;
    }

    public static string IgnoreDestroyed(Collider dead, Collider alive)
    {
        return Raised(() => Physics.IgnoreCollision(dead, alive)) + " " + Raised(() => Physics.IgnoreCollision(alive, dead));
    }

    public static string Settings()
    {
        Physics.bounceThreshold = 3.5f;
        Physics.sleepVelocity = 7;
        Physics.maxAngularVelocity = 7;
        Physics.penetrationPenaltyForce = 7;
        Physics.gravity = new Vector3(0, -5, 0);
        Physics.solverIterationCount = 9;
        Physics.IgnoreLayerCollision(3, 4);
        string result = Milli(Physics.bounceThreshold) + " " + Milli(Physics.sleepVelocity) + " " +
                        Milli(Physics.maxAngularVelocity) + " " + Milli(Physics.penetrationPenaltyForce) + " " +
                        Milli(Physics.gravity.y) + " " + Physics.solverIterationCount + " " +
                        Physics.GetIgnoreLayerCollision(4, 3) + " " + Physics.GetIgnoreLayerCollision(3, 5);
        Physics.IgnoreLayerCollision(3, 4, false);
        return result;
    }

    public static string Material()
    {
        PhysicMaterial ice = new PhysicMaterial("Ice");
        ice.dynamicFriction = 0.25f;
        ice.frictionCombine = PhysicMaterialCombine.Maximum;
        ice.dynamicFriction2 = 5;
        return ice.name + " " + Milli(ice.dynamicFriction) + " " + ice.frictionCombine + " " + Milli(ice.dynamicFriction2);
    }

    public static string OwnMaterial(Collider collider)
    {
        PhysicMaterial first = collider.material;
        PhysicMaterial second = collider.material;
        return first.name + " " + (first == second) + " " + (collider.sharedMaterial == first);
    }

    public static string ColliderRaycast(Collider collider)
    {
        RaycastHit hit;
        bool found = collider.Raycast(new Ray(new Vector3(0, 5, 0), new Vector3(0, -1, 0)), out hit, 100.0f);
        return found + " " + (object.ReferenceEquals(hit.collider, collider)) + " " + Milli(hit.distance);
    }

    public static string Sweep(Rigidbody body)
    {
        RaycastHit hit;
        string zero = Raised(() => body.SweepTest(new Vector3(0, 0, 0), out hit));
        string zeroAll = Raised(() => { if (body.SweepTestAll(new Vector3(0, 0, 0)).Length != 0) throw new Exception("hits"); });
        string forward = Raised(() => body.SweepTest(new Vector3(0, 0, 1), out hit));
        string sleep = Raised(() => { float unused = body.sleepVelocity; });
        return zero + " " + zeroAll + " " + forward + " " + sleep;
    }

    public static string Body(Rigidbody body)
    {
        body.mass = 2.5f;
        body.drag = 0.75f;
        body.sleepVelocity = 9;
        body.isKinematic = true;
        body.velocity = new Vector3(1, 2, 3);
        return Milli(body.mass) + " " + Milli(body.drag) + " " + Milli(body.sleepVelocity) + " " + body.isKinematic + " " +
               body.useConeFriction;
    }

    public static string Controller(CharacterController controller)
    {
        controller.stepOffset = 1.1f;
        string afterStep = Milli(controller.stepOffset);
        CollisionFlags flags = controller.Move(new Vector3(0, -1, 0));
        return Milli(controller.radius) + " " + Milli(controller.height) + " " + afterStep + " " + (int)flags + " " +
               controller.isGrounded + " " + (int)controller.collisionFlags + " " + Milli(controller.center.y);
    }

    public static string DeadController(CharacterController controller)
    {
        return Raised(() => controller.Move(new Vector3(0, -1, 0))) + " " + Raised(() => { bool g = controller.isGrounded; });
    }

    // Limits come back as the setter stored them: swapped ends, no negative bounciness.
    public static string Hinge(HingeJoint hinge)
    {
        JointLimits limits = new JointLimits();
        limits.min = 30;
        limits.max = -20;
        limits.bounciness = -1;
        hinge.limits = limits;
        hinge.useLimits = true;
        JointLimits back = hinge.limits;
        JointMotor motor = new JointMotor();
        motor.targetVelocity = 90;
        motor.freeSpin = true;
        hinge.motor = motor;
        return (int)back.min + " " + (int)back.max + " " + Milli(back.bounciness) + " " + hinge.useLimits + " " +
               (int)hinge.motor.targetVelocity + " " + hinge.motor.freeSpin;
    }

    public static string Connected(Joint joint)
    {
        return Name(joint.connectedBody);
    }

    public static string ConnectTo(Joint joint, Rigidbody body)
    {
        joint.connectedBody = body;
        return Name(joint.connectedBody);
    }

    public static string Force(ConstantForce constant)
    {
        constant.torque = new Vector3(0, 0, 5);
        constant.relativeForce = new Vector3(1, 0, 0);
        return Milli(constant.torque.z) + " " + Milli(constant.relativeForce.x) + " " + constant.enabled;
    }

    public static string Configurable(ConfigurableJoint joint)
    {
        joint.xMotion = ConfigurableJointMotion.Limited;
        SoftJointLimit limit = new SoftJointLimit();
        limit.limit = 200;
        joint.angularZLimit = limit;
        JointDrive drive = new JointDrive();
        drive.positionSpring = 10;
        drive.mode = JointDriveMode.Position;
        joint.slerpDrive = drive;
        joint.projectionAngle = 500;
        return joint.xMotion + " " + (int)joint.angularZLimit.limit + " " + (int)joint.slerpDrive.positionSpring + " " +
               joint.slerpDrive.mode + " " + (int)joint.projectionAngle + " " + joint.yMotion;
    }

    // The ground hit of a wheel that touches nothing leaves the caller's record as it was.
    public static string Wheel(WheelCollider wheel)
    {
        WheelHit hit = new WheelHit();
        hit.force = 7;
        bool found = wheel.GetGroundHit(out hit);
        wheel.steerAngle = 400;
        string steer = Milli(wheel.steerAngle);
        wheel.steerAngle = float.NaN;
        wheel.ConfigureVehicleSubsteps(5, 0, 1);
        return found + " " + Milli(hit.force) + " " + steer + " " + Milli(wheel.steerAngle) + " " + Milli(wheel.radius) + " " +
               Milli(wheel.suspensionSpring.spring) + " " + Milli(wheel.forwardFriction.extremumSlip);
    }

    // The cloth calls: counts, a coefficient array one too short (refused, the old values kept),
    // the collider lists (null arrays raise; a destroyed collider reads back as null) and the
    // self-collision no-op.
    public static string ClothCalls(Cloth cloth, CapsuleCollider capsule, CapsuleCollider dead, SphereCollider sphere)
    {
        ClothSkinningCoefficient[] coefficients = cloth.coefficients;
        coefficients[0].maxDistance = 0.5f;
        cloth.coefficients = coefficients;
        ClothSkinningCoefficient[] shorter = new ClothSkinningCoefficient[coefficients.Length - 1];
        cloth.coefficients = shorter;
        string kept = Milli(cloth.coefficients[0].maxDistance);
        string nullCapsules = Raised(() => cloth.capsuleColliders = null);
        string nullSpheres = Raised(() => cloth.sphereColliders = null);
        cloth.capsuleColliders = new CapsuleCollider[] { capsule, dead };
        CapsuleCollider[] capsules = cloth.capsuleColliders;
        cloth.sphereColliders = new ClothSphereColliderPair[] { new ClothSphereColliderPair(sphere, sphere) };
        ClothSphereColliderPair[] pairs = cloth.sphereColliders;
        cloth.selfCollision = true;
        return cloth.vertices.Length + " " + coefficients.Length + " " + kept + " " + nullCapsules + " " + nullSpheres + " " +
               capsules.Length + " " + capsules[0].name + " " + (capsules[1] == null ? "null" : "alive") + " " +
               pairs[0].first.name + " " + pairs[0].second.name + " " + cloth.selfCollision;
    }
}
