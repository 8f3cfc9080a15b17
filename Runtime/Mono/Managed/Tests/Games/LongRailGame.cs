// A rail line laid as one long box collider, 1.7 km from end to end and turned as the valley
// runs, with a cart's wheel resting on it near the far end: the level asks the physics scene
// whether the wheel touches the rail (CheckSphere) and which colliders it touches
// (OverlapSphere), and the same a little above the rail, where it touches nothing.
// Each check prints "LR OK <name>" or "LR DIFF <name>: got <x> expected <y>"; the last line is
// "LR END <ok> <diff>".
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff, frames;
    GameObject rail;
    const float WheelRadius = 0.3f;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("LR OK " + name); }
        else { diff++; Debug.Log("LR DIFF " + name + ": got " + got + " expected " + expected); }
    }

    void Start()
    {
        // A cube stretched to the rail's length, as a level designer scales one.
        rail = GameObject.CreatePrimitive(PrimitiveType.Cube);
        rail.name = "Long Rail";
        rail.transform.position = new Vector3(-1.4983108f, -4.27615261f, 1.63529694f);
        rail.transform.rotation = new Quaternion(0.151879936f, 0.240809336f, 0.34897989f, 0.892836154f);
        rail.transform.localScale = new Vector3(2 * 834.86969f, 2 * 0.532611549f, 2 * 0.690141201f);
    }

    void Update()
    {
        if (++frames != 3)
            return;
        // The wheel's centre stands a centimetre less than its radius off the rail's top face,
        // which faces along the rail's forward axis, 835 m along the rail from its centre.
        Vector3 wheel = new Vector3(509.220306f, 549.712219f, -255.72319f);
        bool touches = Physics.CheckSphere(wheel, WheelRadius);
        Check("the wheel touches the rail", touches, touches, true);
        Collider[] touched = Physics.OverlapSphere(wheel, WheelRadius);
        Check("the wheel's overlap finds the rail alone", touched.Length == 1 && touched[0].name == "Long Rail",
              touched.Length, "1, the rail");
        Vector3 lifted = wheel + rail.transform.forward * 0.02f;
        bool liftedTouches = Physics.CheckSphere(lifted, WheelRadius);
        Check("a wheel lifted a centimetre off the rail touches nothing", !liftedTouches, liftedTouches, false);
        Check("a lifted wheel's overlap finds nothing", Physics.OverlapSphere(lifted, WheelRadius).Length == 0,
              Physics.OverlapSphere(lifted, WheelRadius).Length, 0);
        Debug.Log("LR END " + ok + " " + diff);
        Application.Quit();
    }
}
