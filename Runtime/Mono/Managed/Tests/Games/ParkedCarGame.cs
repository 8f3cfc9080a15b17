// A car park and a test track for 1200 kg cars on four wheel colliders: three cars parked with
// soft, standard and firm dampers (1000, 4500, 9000) sit with every wheel at its suspension's
// target position and the four wheels' ground forces carrying exactly the car's weight, whatever
// the damper; three cars dropped from 0.3 m above their rest stop bouncing sooner the firmer
// their dampers (1000, 2000, 4500, all below the spring's critical damping); and a driven car
// pulls away, cruises on its springs and brakes to a stop, back on its target positions.
// Each check prints "PC OK <name>" or "PC DIFF <name>: got <x> expected <y>"; the last line is
// "PC END <ok> <diff>".
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(500, -40, 500);
    const float mass = 1200f, travel = 0.3f;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("PC OK " + name); }
        else { diff++; Debug.Log("PC DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    // A car whose body's centre is `height` above the ground's top at `at`; its wheels.
    WheelCollider[] Car(Vector3 at, float height, float damper)
    {
        GameObject body = new GameObject("Car");
        body.transform.position = at + new Vector3(0, height, 0);
        body.AddComponent<BoxCollider>().size = new Vector3(1.6f, 0.5f, 3.6f);
        Rigidbody car = body.AddComponent<Rigidbody>();
        car.mass = mass;
        WheelCollider[] wheels = new WheelCollider[4];
        Vector3[] places = { new Vector3(-0.8f, -0.3f, 1.3f), new Vector3(0.8f, -0.3f, 1.3f), new Vector3(-0.8f, -0.3f, -1.3f), new Vector3(0.8f, -0.3f, -1.3f) };
        for (int i = 0; i < 4; i++)
        {
            GameObject w = new GameObject("Wheel " + i);
            w.transform.parent = body.transform;
            w.transform.localPosition = places[i];
            WheelCollider wheel = w.AddComponent<WheelCollider>();
            wheel.radius = 0.35f;
            wheel.suspensionDistance = travel;
            JointSpring spring = wheel.suspensionSpring;
            spring.spring = 35000f;
            spring.damper = damper;
            spring.targetPosition = 0.5f;
            wheel.suspensionSpring = spring;
            wheels[i] = wheel;
        }
        return wheels;
    }

    // How far each wheel sits from its suspension's target position (the travel's (1 - target)
    // below its mount), the largest of the four; and the four ground forces' sum.
    float OffTarget(WheelCollider[] wheels)
    {
        float worst = 0f;
        foreach (WheelCollider w in wheels)
        {
            Vector3 centre; Quaternion turn;
            w.GetWorldPose(out centre, out turn);
            float target = w.transform.position.y - w.suspensionDistance * (1f - w.suspensionSpring.targetPosition);
            worst = Mathf.Max(worst, Mathf.Abs(centre.y - target));
        }
        return worst;
    }
    float Load(WheelCollider[] wheels)
    {
        float sum = 0f;
        foreach (WheelCollider w in wheels)
        {
            WheelHit hit;
            if (w.GetGroundHit(out hit)) sum += hit.force;
        }
        return sum;
    }

    void Start()
    {
        GameObject ground = GameObject.CreatePrimitive(PrimitiveType.Cube);
        ground.name = "Car Park";
        ground.transform.position = origin + new Vector3(0, -0.5f, 0);
        ground.transform.localScale = new Vector3(300, 1, 300);
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        // Rest height: the wheel's bottom on the ground, its centre half the travel below its
        // mount, the mount 0.3 below the body's centre.
        float rest = 0.35f + travel * 0.5f + 0.3f;
        float[] parkedDampers = { 1000f, 4500f, 9000f };
        List<WheelCollider[]> parked = new List<WheelCollider[]>();
        for (int i = 0; i < 3; i++) parked.Add(Car(origin + new Vector3(-20 + 10 * i, 0, -40), rest, parkedDampers[i]));
        float[] dropDampers = { 1000f, 2000f, 4500f };
        List<Rigidbody> dropped = new List<Rigidbody>();
        for (int i = 0; i < 3; i++) dropped.Add(Car(origin + new Vector3(-20 + 10 * i, 0, 0), rest + 0.3f, dropDampers[i])[0].attachedRigidbody);
        WheelCollider[] driven = Car(origin + new Vector3(30, 0, -100), rest, 4500f);
        Rigidbody drivenBody = driven[0].attachedRigidbody;

        // The drop, sampled each step.
        List<float>[] heights = { new List<float>(), new List<float>(), new List<float>() };
        for (int step = 0; step * Time.fixedDeltaTime < 4f; step++)
        {
            yield return new WaitForFixedUpdate();
            for (int i = 0; i < 3; i++) heights[i].Add(dropped[i].position.y);
        }
        Near("the sprung mass is a quarter of the car", parked[0][0].sprungMass, mass / 4f, 1f);
        float weight = mass * -Physics.gravity.y;
        for (int i = 0; i < 3; i++)
        {
            string damper = "damper " + parkedDampers[i];
            Near("parked, " + damper + ": every wheel at its target position", OffTarget(parked[i]), 0f, 0.001f);
            Near("parked, " + damper + ": the wheels carry the car's weight", Load(parked[i]), weight, 0.01f * weight);
        }
        float earlier = 1e9f;
        for (int i = 0; i < 3; i++)
        {
            List<float> h = heights[i];
            float still = h[h.Count - 1];
            int settled = h.Count;
            while (settled > 0 && Mathf.Abs(h[settled - 1] - still) < 0.005f) settled--;
            float seconds = settled * Time.fixedDeltaTime;
            Near("dropped, damper " + dropDampers[i] + ": comes to rest at the parked height", still - origin.y, rest, 0.005f);
            Check("dropped, damper " + dropDampers[i] + ": stops bouncing sooner than with a softer damper", seconds < earlier, seconds + " s", "< " + earlier + " s");
            earlier = seconds;
        }

        // Drive away, cruise, brake.
        foreach (WheelCollider w in driven) w.motorTorque = 600f;
        yield return new WaitForSeconds(2f);
        float speed = drivenBody.velocity.magnitude;
        Check("the driven car pulls away", speed > 2f && drivenBody.velocity.z > 2f, speed + " m/s", "> 2 m/s forward");
        bool grounded = true;
        foreach (WheelCollider w in driven) grounded &= w.isGrounded;
        Check("all four wheels stay on the ground at speed", grounded, grounded, true);
        foreach (WheelCollider w in driven) { w.motorTorque = 0f; w.brakeTorque = 3000f; }
        yield return new WaitForSeconds(3f);
        Check("the brakes stop it", drivenBody.velocity.magnitude < 0.05f, drivenBody.velocity.magnitude + " m/s", "< 0.05");
        Near("stopped, every wheel back at its target position", OffTarget(driven), 0f, 0.001f);
        Near("stopped, the wheels carry the weight again", Load(driven), weight, 0.01f * weight);
        Debug.Log("PC END " + ok + " " + diff);
        Application.Quit();
    }
}
