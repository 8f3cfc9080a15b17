// A top-down shooter on the sample's floor: crates are rigid bodies, shots are raycasts that
// skip the player's own layer, bullets are fast rigid bodies, and a pickup is a trigger zone.
// Each check prints "SH OK <name>" or "SH DIFF <name>: got <x> expected <y>"; the last line is
// "SH END <ok> <diff>".
using System;
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class Crate : MonoBehaviour
{
    public int health = 2;
    public int bulletHits;
    public Vector3 lastImpulse, lastRelative;
    public string lastOther = "";
    public int contactCount;
    public string badIndex = "", nullArray = "";
    public int copied;
    public void Damage(int amount) { health -= amount; if (health <= 0) Destroy(gameObject); }
    void OnCollisionEnter(Collision collision)
    {
        if (collision.gameObject.name != "Bullet") return;
        bulletHits++;
        lastOther = collision.gameObject.name;
        lastImpulse = collision.impulse;
        lastRelative = collision.relativeVelocity;
        contactCount = collision.contacts.Length;
        foreach (ContactPoint c in collision)
            if (c.otherCollider != collision.collider) contactCount = -1;
        if (collision.rigidbody == null || collision.transform.name != "Bullet") contactCount = -2;
        try { collision.GetContact(collision.contactCount); } catch (IndexOutOfRangeException) { badIndex = "IndexOutOfRangeException"; }
        try { collision.GetContacts(null); } catch (ArgumentNullException) { nullArray = "ArgumentNullException"; }
        copied = collision.GetContacts(new ContactPoint[1]);
    }
}

public class Pickup : MonoBehaviour
{
    public static int collected;
    public static string by = "";
    public static int exits;
    void OnTriggerEnter(Collider other) { collected++; by = other.attachedRigidbody != null ? other.attachedRigidbody.name : other.name; }
    void OnTriggerExit(Collider other) { exits++; }
}

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    const int PlayerLayer = 8, EnemyLayer = 9;
    GameObject player;
    List<GameObject> crates = new List<GameObject>();
    Rigidbody runner;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("SH OK " + name); }
        else { diff++; Debug.Log("SH DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    GameObject MakeCrate(Vector3 at)
    {
        GameObject c = GameObject.CreatePrimitive(PrimitiveType.Cube);
        c.name = "Crate " + crates.Count;
        c.layer = EnemyLayer;
        c.transform.position = at;
        Rigidbody body = c.AddComponent<Rigidbody>();
        body.mass = 5f;
        c.AddComponent<Crate>();
        crates.Add(c);
        return c;
    }

    void Start()
    {
        player = GameObject.CreatePrimitive(PrimitiveType.Capsule);
        player.name = "Shooter";
        player.layer = PlayerLayer;
        player.transform.position = new Vector3(-4, 1.5f, 0);
        Check("layer set", player.layer == PlayerLayer, player.layer, PlayerLayer);
        MakeCrate(new Vector3(0, 1.0f, 0));
        MakeCrate(new Vector3(2, 1.0f, 0));
        MakeCrate(new Vector3(0, 1.0f, 3));

        GameObject zone = new GameObject("Ammo Pickup");
        zone.transform.position = new Vector3(3, 1, -3);
        BoxCollider box = zone.AddComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = new Vector3(2, 2, 2);
        zone.AddComponent<Pickup>();
        Check("trigger flag", box.isTrigger, box.isTrigger, true);

        GameObject r = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        r.name = "Runner";
        r.transform.position = new Vector3(3, 1.0f, -4.5f);
        runner = r.AddComponent<Rigidbody>();
        runner.useGravity = false;
        runner.constraints = RigidbodyConstraints.FreezeRotation;
        StartCoroutine(Play());
    }

    IEnumerator Play()
    {
        yield return new WaitForSeconds(0.5f);
        foreach (GameObject c in crates)
            Near(c.name + " rests on the floor", c.transform.position.y, 1.0f, 0.05f);

        // Aim from inside the shooter: without a mask the ray stops in its own capsule.
        Vector3 muzzle = player.transform.position + Vector3.down * 0.5f;
        RaycastHit hit;
        bool own = Physics.Raycast(muzzle + Vector3.left * 2, Vector3.right, out hit, 20f);
        Check("ray without a mask hits the shooter first", own && hit.collider.gameObject == player, own ? hit.collider.name : "nothing", "Shooter");
        int enemies = 1 << EnemyLayer;
        bool h = Physics.Raycast(new Ray(muzzle, Vector3.right), out hit, 20f, enemies);
        Check("shot at the enemies' layer hits the first crate", h && hit.collider.name == "Crate 0", h ? hit.collider.name : "nothing", "Crate 0");
        if (h)
        {
            Near("hit distance", hit.distance, 3.5f, 0.05f);
            Near("hit normal faces the shooter", hit.normal.x, -1f, 1e-3f);
            Check("hit.rigidbody", hit.rigidbody != null && hit.rigidbody.gameObject.name == "Crate 0", hit.rigidbody, "Crate 0's body");
            Check("hit.transform", hit.transform == crates[0].transform, hit.transform, "Crate 0");
            hit.collider.GetComponent<Crate>().Damage(1);
            hit.rigidbody.AddForceAtPosition(Vector3.right * 20f, hit.point, ForceMode.Impulse);
        }
        bool missSelf = Physics.Raycast(muzzle, Vector3.right, 20f, ~(1 << PlayerLayer));
        Check("shot skipping the own layer hits something", missSelf, missSelf, true);
        RaycastHit[] all = Physics.RaycastAll(muzzle, Vector3.right, 20f, enemies);
        Check("RaycastAll through both crates in a row", all.Length == 2, all.Length, 2);
        bool ignored = Physics.Raycast(new Vector3(0, 1, -4), Vector3.forward, 20f, 1 << PlayerLayer);
        Check("a mask of the shooter's layer alone misses the crates", !ignored, ignored, false);
        Collider[] around = Physics.OverlapSphere(new Vector3(0, 1, 0), 4f, enemies);
        Check("OverlapSphere on the enemies' layer", around.Length == 3, around.Length, 3);
        Check("trigger hit only when asked", Physics.Raycast(new Vector3(3, 5, -3), Vector3.down, 10f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Collide), false, true);
        RaycastHit down;
        Physics.Raycast(new Vector3(3, 5, -3), Vector3.down, out down, 10f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore);
        Check("trigger skipped with Ignore", down.collider != null && down.collider.name == "Sample Floor", down.collider, "Sample Floor");

        // A bullet: a small fast body, continuous collision.
        GameObject bullet = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        bullet.name = "Bullet";
        bullet.transform.localScale = Vector3.one * 0.2f;
        bullet.transform.position = new Vector3(0, 1.0f, 1.5f);
        Rigidbody b = bullet.AddComponent<Rigidbody>();
        b.mass = 0.1f;
        b.useGravity = false;
        b.collisionDetectionMode = CollisionDetectionMode.ContinuousDynamic;
        b.velocity = new Vector3(0, 0, 20f);
        Physics.IgnoreCollision(bullet.GetComponent<Collider>(), player.GetComponent<Collider>());

        // The runner walks through the pickup.
        runner.velocity = new Vector3(0, 0, 4f);
        yield return new WaitForSeconds(0.6f);
        Crate target = crates[2].GetComponent<Crate>();
        Check("bullet hit the far crate", target.bulletHits == 1 && target.lastOther == "Bullet", target.bulletHits + " " + target.lastOther, "1 Bullet");
        Check("collision contacts name the bullet", target.contactCount > 0, target.contactCount, "> 0");
        Check("GetContact past the contacts raises", target.badIndex == "IndexOutOfRangeException", target.badIndex, "IndexOutOfRangeException");
        Check("GetContacts(null) raises", target.nullArray == "ArgumentNullException", target.nullArray, "ArgumentNullException");
        Check("GetContacts fills as many as fit", target.copied == 1, target.copied, 1);
        Check("collision impulse pushes along +z", target.lastImpulse.z > 0f, target.lastImpulse, "z > 0");
        Check("the far crate was pushed", crates[2].transform.position.z > 3.0f, crates[2].transform.position.z, "> 3");
        // 4 m/s against the floor's friction: it slides most of a metre.
        Check("the first crate took the impulse", crates[0].transform.position.x > 0.3f, crates[0].transform.position.x, "> 0.3");
        Check("pickup collected by the runner", Pickup.collected == 1 && Pickup.by == "Runner", Pickup.collected + " " + Pickup.by, "1 Runner");
        yield return new WaitForSeconds(0.5f);
        Check("runner left the pickup", Pickup.exits == 1, Pickup.exits, 1);

        crates[0].GetComponent<Crate>().Damage(1);
        yield return null;
        Check("a destroyed crate is null", crates[0] == null, crates[0] == null, true);
        Check("IgnoreLayerCollision round trip", !Physics.GetIgnoreLayerCollision(PlayerLayer, EnemyLayer), true, false);
        Physics.IgnoreLayerCollision(PlayerLayer, EnemyLayer);
        Check("IgnoreLayerCollision set", Physics.GetIgnoreLayerCollision(PlayerLayer, EnemyLayer), false, true);
        Physics.IgnoreLayerCollision(PlayerLayer, EnemyLayer, false);
        Debug.Log("SH END " + ok + " " + diff);
        Application.Quit();
    }
}
