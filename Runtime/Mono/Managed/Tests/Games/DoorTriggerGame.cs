// A sliding door opened by a floor sensor, as an adventure game builds one: a static trigger in
// front of the door keeps it open while it hears OnTriggerStay in the step before, and a crate
// pushed onto the sensor holds it open. The player picks the crate up (made kinematic and lifted
// 20 m in the same step), drops it back (dynamic again, put back on the sensor), switches its
// collider off and on where it lies, changes its detection mode and carries it off with a
// kinematic toggle. Whenever the crate's shape is made again and moved away in the same step the
// sensor hears nothing more of it (no stay, no exit) and the door closes; a shape made again on
// the sensor enters anew and the door stays open; a crate that leaves exits once.
// Each check prints "DO OK <name>" or "DO DIFF <name>: got <x> expected <y>"; the last line is
// "DO END <ok> <diff>".
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

// The sensor: counts what it hears and keeps the door open while stays come.
public class DoorSensor : MonoBehaviour
{
    public int enters, stays, exits;
    public int stepsSinceStay = 1000;
    void OnTriggerEnter(Collider other) { enters++; stepsSinceStay = 0; }
    void OnTriggerStay(Collider other) { stays++; stepsSinceStay = 0; }
    void OnTriggerExit(Collider other) { exits++; }
    void FixedUpdate() { stepsSinceStay++; }
    public bool DoorOpen { get { return stepsSinceStay <= 2; } }
}

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(400, 30, -400);
    DoorSensor sensor;
    Rigidbody crate;
    BoxCollider crateBox;
    Transform door;
    System.Action pending;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("DO OK " + name); }
        else { diff++; Debug.Log("DO DIFF " + name + ": got " + got + " expected " + expected); }
    }

    void Start()
    {
        GameObject pad = new GameObject("Door Sensor");
        pad.transform.position = origin;
        BoxCollider zone = pad.AddComponent<BoxCollider>();
        zone.size = new Vector3(2, 1, 2);
        zone.isTrigger = true;
        sensor = pad.AddComponent<DoorSensor>();

        GameObject panel = GameObject.CreatePrimitive(PrimitiveType.Cube);
        panel.name = "Door";
        panel.transform.position = origin + new Vector3(0, 1.5f, 2);
        panel.transform.localScale = new Vector3(2, 3, 0.2f);
        door = panel.transform;

        GameObject box = new GameObject("Crate");
        box.transform.position = origin + new Vector3(0, 0, -6);
        crateBox = box.AddComponent<BoxCollider>();
        crateBox.size = new Vector3(0.6f, 0.6f, 0.6f);
        crate = box.AddComponent<Rigidbody>();
        crate.useGravity = false;
        StartCoroutine(Play());
    }

    // What the player does runs in a fixed step, as a script's FixedUpdate would.
    void FixedUpdate()
    {
        if (pending != null) { pending(); pending = null; }
        // The door slides up while open and down while closed.
        Vector3 p = door.position;
        float target = origin.y + (sensor.DoorOpen ? 4.5f : 1.5f);
        door.position = new Vector3(p.x, Mathf.MoveTowards(p.y, target, 6f * Time.fixedDeltaTime), p.z);
    }

    IEnumerator Steps(int n)
    {
        for (int i = 0; i < n; i++) yield return new WaitForFixedUpdate();
    }
    IEnumerator Do(System.Action action)
    {
        pending = action;
        while (pending != null) yield return new WaitForFixedUpdate();
        yield return new WaitForFixedUpdate();
    }
    void Put(Vector3 at)
    {
        crate.position = at;
        crate.velocity = Vector3.zero;
    }
    bool DoorUp() { return door.position.y > origin.y + 4f; }
    bool DoorDown() { return door.position.y < origin.y + 2f; }

    // The crate's shape made again by `remake` and moved 20 m up in the same step: nothing more
    // is heard, the door closes; then back on the sensor it enters anew.
    IEnumerator PickUpAndDrop(string how, System.Action remake)
    {
        int enters = sensor.enters, stays = sensor.stays, exits = sensor.exits;
        yield return StartCoroutine(Do(() => { remake(); Put(crate.position + new Vector3(0, 20, 0)); }));
        int staysAfter = sensor.stays;
        yield return StartCoroutine(Steps(40));
        Check(how + ", lifted: no stay in the next 40 steps", sensor.stays - staysAfter == 0 && staysAfter - stays <= 1,
              (sensor.stays - stays) + " stays", "none");
        Check(how + ", lifted: no exit for a shape that is gone", sensor.exits == exits && sensor.enters == enters,
              (sensor.exits - exits) + " exits, " + (sensor.enters - enters) + " enters", "none");
        Check(how + ", lifted: the door closed", DoorDown(), door.position.y - origin.y, "1.5");
        yield return StartCoroutine(Do(() =>
        {
            crate.isKinematic = false;
            Put(origin);
        }));
        yield return StartCoroutine(Steps(40));
        Check(how + ", dropped back: the crate enters again", sensor.enters == enters + 1, sensor.enters - enters, 1);
        Check(how + ", dropped back: the door opened", DoorUp(), door.position.y - origin.y, "4.5");
    }

    IEnumerator Play()
    {
        yield return StartCoroutine(Steps(5));
        Check("the door starts closed", DoorDown(), door.position.y - origin.y, "1.5");
        // Pushed onto the sensor.
        crate.velocity = new Vector3(0, 0, 3);
        yield return new WaitForSeconds(2f);
        yield return StartCoroutine(Do(() => Put(origin)));
        yield return StartCoroutine(Steps(40));
        Check("the crate entered once", sensor.enters == 1, sensor.enters, 1);
        Check("the sensor hears it stay", sensor.stays > 30, sensor.stays, "> 30");
        Check("the door is open", DoorUp(), door.position.y - origin.y, "4.5");

        yield return StartCoroutine(PickUpAndDrop("made kinematic", () => crate.isKinematic = true));
        yield return StartCoroutine(PickUpAndDrop("collider off and on", () => { crateBox.enabled = false; crateBox.enabled = true; }));
        yield return StartCoroutine(PickUpAndDrop("detection mode changed", () =>
        {
            crate.collisionDetectionMode = crate.collisionDetectionMode == CollisionDetectionMode.Discrete
                                               ? CollisionDetectionMode.Continuous
                                               : CollisionDetectionMode.Discrete;
        }));
        yield return StartCoroutine(PickUpAndDrop("kinematic toggled", () => { crate.isKinematic = true; crate.isKinematic = false; }));

        // Made again where it lies: it enters anew and the door stays open throughout.
        int enters = sensor.enters, exits = sensor.exits;
        bool stayedOpen = true;
        yield return StartCoroutine(Do(() => { crateBox.enabled = false; crateBox.enabled = true; }));
        for (int i = 0; i < 40; i++)
        {
            yield return new WaitForFixedUpdate();
            stayedOpen &= DoorUp();
        }
        Check("switched off and on in place: enters anew", sensor.enters == enters + 1 && sensor.exits == exits,
              (sensor.enters - enters) + " enters, " + (sensor.exits - exits) + " exits", "1 enter, no exit");
        Check("switched off and on in place: the door stayed open", stayedOpen, stayedOpen, true);

        // Carried off the sensor: one exit, then silence.
        exits = sensor.exits;
        yield return StartCoroutine(Do(() => Put(origin + new Vector3(0, 0, -6))));
        yield return StartCoroutine(Steps(40));
        int stays = sensor.stays;
        yield return StartCoroutine(Steps(20));
        Check("carried off: one exit", sensor.exits == exits + 1, sensor.exits - exits, 1);
        Check("carried off: no more stays", sensor.stays == stays, sensor.stays - stays, 0);
        Check("carried off: the door closed", DoorDown(), door.position.y - origin.y, "1.5");
        Debug.Log("DO END " + ok + " " + diff);
        Application.Quit();
    }
}
