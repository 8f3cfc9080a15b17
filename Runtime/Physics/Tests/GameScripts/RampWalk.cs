using ZelvaEngine;

// A game script that builds four ramps (30, 44, 46 and 60 degrees) beside each other, far from
// the sample's own objects, and walks a character controller with the default slope limit up
// each, in steps of 0.05 along x. After 60 fixed steps it prints where each walker stands.
public class SamplePlayer : MonoBehaviour
{
    static readonly float[] Angles = { 30.0f, 44.0f, 46.0f, 60.0f };
    CharacterController[] m_Walkers;
    int m_Steps;

    static string Milli(float value)
    {
        int m = (int)System.Math.Round(value * 1000.0f);
        return m.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    void Start()
    {
        GameObject floor = new GameObject("Ramp Floor");
        floor.transform.position = new Vector3(100.0f, 0.0f, 0.0f);
        floor.AddComponent<BoxCollider>().size = new Vector3(40.0f, 1.0f, 40.0f);
        m_Walkers = new CharacterController[Angles.Length];
        for (int i = 0; i < Angles.Length; ++i)
        {
            float z = -12.0f + 8.0f * i;
            float a = Angles[i] * Mathf.PI / 180.0f;
            // A box 8 long tilted about z: its top face rises in +x from the floor's top at x = 101.
            GameObject ramp = new GameObject("Ramp " + Angles[i]);
            ramp.transform.position = new Vector3(101.0f + 4.0f * Mathf.Cos(a) + 0.5f * Mathf.Sin(a),
                                                  0.5f + 4.0f * Mathf.Sin(a) - 0.5f * Mathf.Cos(a), z);
            ramp.transform.rotation = Quaternion.AngleAxis(Angles[i], new Vector3(0.0f, 0.0f, 1.0f));
            ramp.AddComponent<BoxCollider>().size = new Vector3(8.0f, 1.0f, 4.0f);
            GameObject walker = new GameObject("Walker " + Angles[i]);
            walker.transform.position = new Vector3(100.0f, 1.6f, z);
            m_Walkers[i] = walker.AddComponent<CharacterController>();
        }
    }

    void FixedUpdate()
    {
        if (m_Walkers == null || m_Steps > 60)
            return;
        ++m_Steps;
        for (int i = 0; i < m_Walkers.Length; ++i)
            m_Walkers[i].Move(m_Steps == 1 ? new Vector3(0.0f, -0.1f, 0.0f) : new Vector3(0.05f, -0.02f, 0.0f));
        if (m_Steps <= 60)
            return;
        for (int i = 0; i < m_Walkers.Length; ++i)
        {
            Vector3 p = m_Walkers[i].transform.position;
            System.Console.WriteLine("RampWalk: ramp " + Angles[i] + " slope limit " + m_Walkers[i].slopeLimit + " x " +
                                     Milli(p.x - 100.0f) + " rise " + Milli(p.y - 1.58f) + " grounded " +
                                     m_Walkers[i].isGrounded + " flags " + (int)m_Walkers[i].collisionFlags);
        }
        System.Console.WriteLine("RampWalk: done");
    }
}
