// A level with a lift and coins, as a platform game builds one: a kinematic lift driven by
// MovePosition rides up through a floor sensor (a static trigger) that switches the upper floor's
// light on while the lift is there, and a player that is itself a trigger on a kinematic body
// walks through coins (static triggers, and one spinning on a kinematic body) that count
// themselves and vanish in their own OnTriggerEnter. The sensor and the lift each hear enter once,
// stay while they touch and exit once, in that order; queries still skip or see the triggers as
// asked.
// Each check prints "LK OK <name>" or "LK DIFF <name>: got <x> expected <y>"; the last line is
// "LK END <ok> <diff>".
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

// What one object heard, in order: "enter:<other>", "stay", "exit:<other>".
public class Heard : MonoBehaviour
{
    public List<string> events = new List<string>();
    public int stays;
    void OnTriggerEnter(Collider other) { events.Add("enter:" + other.name); }
    void OnTriggerStay(Collider other)
    {
        if (stays++ == 0) events.Add("stay:" + other.name);
    }
    void OnTriggerExit(Collider other) { events.Add("exit:" + other.name); }
}

public class Coin : MonoBehaviour
{
    public static int Collected;
    public static List<string> CollectedBy = new List<string>();
    void OnTriggerEnter(Collider other)
    {
        if (other.name != "Player")
            return;
        Collected++;
        CollectedBy.Add(name + " by " + other.name);
        // Gone at once, as a pickup goes: destroyed inside its own message.
        Destroy(gameObject);
    }
}

public class Spinner : MonoBehaviour
{
    Rigidbody body;
    float angle;
    void Start() { body = GetComponent<Rigidbody>(); }
    void FixedUpdate()
    {
        angle += 180f * Time.fixedDeltaTime;
        body.MoveRotation(Quaternion.Euler(0, angle, 0));
    }
}

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(300, 0, -300);
    Rigidbody lift, player;
    GameObject sensor;
    Heard sensorHeard, liftHeard, playerHeard;
    float liftTarget;
    Vector3 playerTarget;
    int lightOnSteps;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("LK OK " + name); }
        else { diff++; Debug.Log("LK DIFF " + name + ": got " + got + " expected " + expected); }
    }
    static string Join(List<string> list) { return string.Join(", ", list.ToArray()); }

    GameObject Coin(string name, Vector3 at)
    {
        GameObject coin = new GameObject(name);
        coin.transform.position = origin + at;
        SphereCollider c = coin.AddComponent<SphereCollider>();
        c.radius = 0.3f;
        c.isTrigger = true;
        coin.AddComponent<Coin>();
        return coin;
    }

    void Start()
    {
        // The shaft's floor sensor, 5 up: a thin static trigger.
        sensor = new GameObject("Floor Sensor");
        sensor.transform.position = origin + new Vector3(0, 5, 0);
        BoxCollider s = sensor.AddComponent<BoxCollider>();
        s.size = new Vector3(2, 0.2f, 2);
        s.isTrigger = true;
        sensorHeard = sensor.AddComponent<Heard>();

        GameObject platform = new GameObject("Lift");
        platform.transform.position = origin;
        platform.AddComponent<BoxCollider>().size = new Vector3(1.8f, 0.2f, 1.8f);
        lift = platform.AddComponent<Rigidbody>();
        lift.isKinematic = true;
        liftHeard = platform.AddComponent<Heard>();
        liftTarget = 0f;

        // The player: a trigger capsule on a kinematic body, walking along x at 20 up.
        GameObject walker = new GameObject("Player");
        walker.transform.position = origin + new Vector3(-4, 20, 0);
        CapsuleCollider capsule = walker.AddComponent<CapsuleCollider>();
        capsule.isTrigger = true;
        player = walker.AddComponent<Rigidbody>();
        player.isKinematic = true;
        playerHeard = walker.AddComponent<Heard>();
        playerTarget = walker.transform.position;

        Coin("Coin A", new Vector3(-2, 20, 0));
        Coin("Coin B", new Vector3(0, 20, 0));
        Coin("Coin C", new Vector3(2, 20, 0));
        GameObject spinning = Coin("Coin D", new Vector3(4, 20, 0));
        spinning.AddComponent<Rigidbody>().isKinematic = true;
        spinning.AddComponent<Spinner>();
        StartCoroutine(Play());
    }

    void FixedUpdate()
    {
        // The lift rides toward its target at 2 units a second; the player walks at 4.
        Vector3 at = lift.position;
        float step = 2f * Time.fixedDeltaTime;
        float y = Mathf.MoveTowards(at.y, origin.y + liftTarget, step);
        lift.MovePosition(new Vector3(at.x, y, at.z));
        player.MovePosition(Vector3.MoveTowards(player.position, playerTarget, 4f * Time.fixedDeltaTime));
        // The light is on from the lift's enter until its exit.
        if (sensorHeard.events.Contains("enter:Lift") && !sensorHeard.events.Contains("exit:Lift"))
            lightOnSteps++;
    }

    IEnumerator Play()
    {
        yield return new WaitForSeconds(0.3f);
        Check("nothing heard before the lift moves", sensorHeard.events.Count == 0 && liftHeard.events.Count == 0,
              Join(sensorHeard.events) + " / " + Join(liftHeard.events), "nothing");

        // Up to the sensor and a little past, where the lift waits under the floor.
        liftTarget = 5f;
        yield return new WaitForSeconds(3.5f);
        Check("the lift reached the upper floor", Mathf.Abs(lift.position.y - origin.y - 5f) < 0.01f,
              lift.position.y - origin.y, 5f);
        Check("the sensor heard the lift come", Join(sensorHeard.events) == "enter:Lift, stay:Lift",
              Join(sensorHeard.events), "enter:Lift, stay:Lift");
        Check("the lift heard the sensor", Join(liftHeard.events) == "enter:Floor Sensor, stay:Floor Sensor",
              Join(liftHeard.events), "enter:Floor Sensor, stay:Floor Sensor");
        Check("stays came in every step while they touched", sensorHeard.stays > 20, sensorHeard.stays, "> 20");
        Check("the upper floor's light is on", lightOnSteps > 20, lightOnSteps, "> 20 steps");

        // Triggers for queries: ignored when asked, hit when asked.
        Vector3 above = origin + new Vector3(0.5f, 8f, 0.5f);
        RaycastHit hit;
        bool seen = Physics.Raycast(above, Vector3.down, out hit, 10f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Collide);
        Check("a ray that collides with triggers meets the sensor", seen && hit.collider.name == "Floor Sensor",
              seen ? hit.collider.name : "nothing", "Floor Sensor");
        seen = Physics.Raycast(above, Vector3.down, out hit, 10f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore);
        Check("a ray that ignores triggers meets the lift", seen && hit.collider.name == "Lift",
              seen ? hit.collider.name : "nothing", "Lift");

        // Down again: each side hears the exit once.
        liftTarget = 0f;
        yield return new WaitForSeconds(3.5f);
        Check("the sensor heard the lift go", Join(sensorHeard.events) == "enter:Lift, stay:Lift, exit:Lift",
              Join(sensorHeard.events), "enter:Lift, stay:Lift, exit:Lift");
        Check("the lift heard it too", Join(liftHeard.events) == "enter:Floor Sensor, stay:Floor Sensor, exit:Floor Sensor",
              Join(liftHeard.events), "enter:Floor Sensor, stay:Floor Sensor, exit:Floor Sensor");
        int staysThen = sensorHeard.stays;
        yield return new WaitForSeconds(0.3f);
        Check("no stay once apart", sensorHeard.stays == staysThen, sensorHeard.stays - staysThen, 0);

        // The trigger player walks through the four coins.
        playerTarget = origin + new Vector3(6, 20, 0);
        yield return new WaitForSeconds(3f);
        Check("every coin was collected", global::Coin.Collected == 4, global::Coin.Collected, 4);
        Check("each by the player", Join(global::Coin.CollectedBy) == "Coin A by Player, Coin B by Player, Coin C by Player, Coin D by Player",
              Join(global::Coin.CollectedBy), "Coin A .. D by Player");
        Check("the coins are gone", GameObject.Find("Coin A") == null && GameObject.Find("Coin D") == null, "still there", "gone");
        List<string> enters = playerHeard.events.FindAll(e => e.StartsWith("enter:"));
        Check("the player heard each coin once", Join(enters) == "enter:Coin A, enter:Coin B, enter:Coin C, enter:Coin D",
              Join(enters), "enter:Coin A .. D");
        Check("a trigger gone in its own message does not come back",
              Physics.OverlapSphere(origin + new Vector3(0, 20, 0), 0.5f, Physics.AllLayers, QueryTriggerInteraction.Collide).Length == 0,
              "a coin", "nothing");
        Debug.Log("LK END " + ok + " " + diff);
        Application.Quit();
    }
}
