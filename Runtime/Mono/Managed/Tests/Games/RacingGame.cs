// A racing game's car: a rigid body on four wheel colliders on a track of its own below the
// sample's floor. The rear wheels drive, the front ones steer, all four brake.
// Each check prints "RC OK <name>" or "RC DIFF <name>: got <x> expected <y>"; the last line is
// "RC END <ok> <diff>".
using System;
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Rigidbody car;
    WheelCollider[] wheels = new WheelCollider[4];
    string[] names = { "Front Left", "Front Right", "Rear Left", "Rear Right" };

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("RC OK " + name); }
        else { diff++; Debug.Log("RC DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    void Start()
    {
        GameObject track = GameObject.CreatePrimitive(PrimitiveType.Cube);
        track.name = "Track";
        track.transform.position = new Vector3(0, -10.5f, 0);
        track.transform.localScale = new Vector3(200, 1, 200);

        GameObject body = new GameObject("Car");
        body.transform.position = new Vector3(0, -9.2f, 0);
        BoxCollider chassis = body.AddComponent<BoxCollider>();
        chassis.size = new Vector3(1.6f, 0.4f, 3.6f);
        car = body.AddComponent<Rigidbody>();
        car.mass = 1000f;
        car.centerOfMass = new Vector3(0, -0.3f, 0);
        Near("centerOfMass", car.centerOfMass.y, -0.3f, 1e-5f);

        Vector3[] at = { new Vector3(-0.8f, -0.3f, 1.3f), new Vector3(0.8f, -0.3f, 1.3f), new Vector3(-0.8f, -0.3f, -1.3f), new Vector3(0.8f, -0.3f, -1.3f) };
        for (int i = 0; i < 4; i++)
        {
            GameObject w = new GameObject(names[i]);
            w.transform.parent = body.transform;
            w.transform.localPosition = at[i];
            WheelCollider wc = w.AddComponent<WheelCollider>();
            wc.radius = 0.35f;
            wc.mass = 20f;
            wc.suspensionDistance = 0.3f;
            JointSpring spring = wc.suspensionSpring;
            spring.spring = 35000f;
            spring.damper = 4500f;
            spring.targetPosition = 0.5f;
            wc.suspensionSpring = spring;
            WheelFrictionCurve side = wc.sidewaysFriction;
            side.stiffness = 1.5f;
            wc.sidewaysFriction = side;
            wheels[i] = wc;
        }
        Near("wheel radius", wheels[0].radius, 0.35f, 1e-5f);
        Near("suspension spring", wheels[0].suspensionSpring.spring, 35000f, 1e-2f);
        Near("sideways stiffness", wheels[0].sidewaysFriction.stiffness, 1.5f, 1e-5f);
        Check("wheel attached to the car", wheels[0].attachedRigidbody == car, wheels[0].attachedRigidbody, "Car");
        StartCoroutine(Drive());
    }

    void Torque(float motor, float brake, float steer)
    {
        for (int i = 0; i < 4; i++)
        {
            wheels[i].motorTorque = i >= 2 ? motor : 0f;
            wheels[i].brakeTorque = brake;
            if (i < 2) wheels[i].steerAngle = steer;
        }
    }

    IEnumerator Drive()
    {
        yield return new WaitForSeconds(1.0f);
        bool grounded = true;
        foreach (WheelCollider w in wheels) grounded &= w.isGrounded;
        Check("all wheels on the track", grounded, grounded, true);
        WheelHit hit;
        bool has = wheels[2].GetGroundHit(out hit);
        Check("GetGroundHit", has && hit.collider != null && hit.collider.name == "Track", has ? (hit.collider == null ? "null" : hit.collider.name) : "none", "Track");
        if (has) Near("ground hit normal", hit.normal.y, 1f, 1e-2f);
        Vector3 pos; Quaternion rot;
        wheels[0].GetWorldPose(out pos, out rot);
        Check("wheel pose below its mount", pos.y < wheels[0].transform.position.y + 1e-3f, pos.y + " vs " + wheels[0].transform.position.y, "at or below");
        Near("car at rest", car.velocity.magnitude, 0f, 0.2f);

        Vector3 start = car.position;
        Torque(1500f, 0f, 0f);
        yield return new WaitForSeconds(1.5f);
        float speed = car.velocity.magnitude;
        Check("motor torque drives forward", car.position.z - start.z > 0.5f && car.velocity.z > 0.5f, (car.position.z - start.z) + " m, " + car.velocity.z + " m/s", "forward");
        Check("rear wheels spin", wheels[2].rpm > 10f, wheels[2].rpm, "> 10");
        Check("front wheels roll", wheels[0].rpm > 10f, wheels[0].rpm, "> 10");
        Check("forward slip small", Mathf.Abs(hit.forwardSlip) < 1f, hit.forwardSlip, "< 1");

        Torque(1500f, 0f, 25f);
        Near("steerAngle", wheels[0].steerAngle, 25f, 1e-4f);
        float yaw0 = car.rotation.eulerAngles.y;
        yield return new WaitForSeconds(1.0f);
        float yaw = Mathf.DeltaAngle(yaw0, car.rotation.eulerAngles.y);
        Check("steering right turns the car clockwise", yaw > 5f, yaw, "> 5 degrees");

        Torque(0f, 5000f, 0f);
        yield return new WaitForSeconds(2.0f);
        Check("brakes stop the car", car.velocity.magnitude < 0.3f && speed > 1f, car.velocity.magnitude + " from " + speed, "< 0.3");
        Debug.Log("RC END " + ok + " " + diff);
        Application.Quit();
    }
}
