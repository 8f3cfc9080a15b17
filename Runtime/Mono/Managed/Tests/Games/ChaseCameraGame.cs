// A chase camera on a smoothed car, as a racing game draws it: the player's car interpolates
// its drawn pose between physics steps and a camera follows it in LateUpdate with exponential
// smoothing. Beside it a car that extrapolates, one that does neither, and a kinematic pace car
// moved by MovePosition with interpolation, all at 5 m/s without gravity. Every frame the drawn
// cars sit within one step of their simulated place (behind it when interpolated, ahead when
// extrapolated) and the simulated cars keep pace with the plain one: the drawn pose never slows
// the simulation. The pace car reaches each of its targets; the camera never steps back. A car
// teleported by its transform between steps is where it was put at once and carries on from
// there.
// Each check prints "CH OK <name>" or "CH DIFF <name>: got <x> expected <y>"; the last line is
// "CH END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(-400, 60, 400);
    const float speed = 5f;
    Rigidbody car, ghost, plain, pace;
    Transform cam;
    Vector3 camOffset = new Vector3(0, 3, -8);
    Vector3 paceStart, paceTarget;
    bool paceMoving;
    int paceSteps, paceMisses;
    float paceWorst;
    bool watching;
    int frames, behindMisses, aheadMisses, cameraBacksteps;
    float worstBehind, worstAhead, lastCamZ;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("CH OK " + name); }
        else { diff++; Debug.Log("CH DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }

    Rigidbody Car(string name, float x, RigidbodyInterpolation mode, bool kinematic)
    {
        GameObject go = new GameObject(name);
        go.transform.position = origin + new Vector3(x, 0, 0);
        go.AddComponent<BoxCollider>().size = new Vector3(1.6f, 1f, 3.6f);
        Rigidbody body = go.AddComponent<Rigidbody>();
        body.useGravity = false;
        body.isKinematic = kinematic;
        body.interpolation = mode;
        return body;
    }

    void Start()
    {
        car = Car("Player Car", 0, RigidbodyInterpolation.Interpolate, false);
        ghost = Car("Ghost Car", 5, RigidbodyInterpolation.Extrapolate, false);
        plain = Car("Plain Car", 10, RigidbodyInterpolation.None, false);
        pace = Car("Pace Car", 15, RigidbodyInterpolation.Interpolate, true);
        Check("the player car interpolates", car.interpolation == RigidbodyInterpolation.Interpolate, car.interpolation, "Interpolate");
        GameObject camera = new GameObject("Chase Camera");
        camera.AddComponent<Camera>();
        cam = camera.transform;
        cam.position = car.transform.position + camOffset;
        lastCamZ = cam.position.z;
        paceStart = pace.position;
        StartCoroutine(Play());
    }

    void FixedUpdate()
    {
        if (!paceMoving)
            return;
        // The target of the last step is where the pace car is now.
        if (paceSteps > 0)
        {
            float off = (pace.position - paceTarget).magnitude;
            paceWorst = Mathf.Max(paceWorst, off);
            if (off > 1e-3f) paceMisses++;
        }
        paceSteps++;
        paceTarget = paceStart + new Vector3(0, 0, speed * Time.fixedDeltaTime * paceSteps);
        pace.MovePosition(paceTarget);
    }

    void LateUpdate()
    {
        float k = 1f - Mathf.Exp(-8f * Time.deltaTime);
        cam.position = Vector3.Lerp(cam.position, car.transform.position + camOffset, k);
        cam.LookAt(car.transform.position);
        if (!watching)
            return;
        frames++;
        if (cam.position.z < lastCamZ - 1e-4f) cameraBacksteps++;
        lastCamZ = cam.position.z;
        float step = speed * Time.fixedDeltaTime + 1e-3f;
        // Interpolated: between the last two steps, so behind the simulated car by less than a step.
        float behind = car.position.z - car.transform.position.z;
        worstBehind = Mathf.Max(worstBehind, Mathf.Abs(behind));
        if (behind < -1e-3f || behind > step) behindMisses++;
        // Extrapolated: ahead of the simulated car by less than a step.
        float ahead = ghost.transform.position.z - ghost.position.z;
        worstAhead = Mathf.Max(worstAhead, Mathf.Abs(ahead));
        if (ahead < -1e-3f || ahead > step) aheadMisses++;
    }

    IEnumerator Play()
    {
        yield return new WaitForFixedUpdate();
        car.velocity = new Vector3(0, 0, speed);
        ghost.velocity = new Vector3(0, 0, speed);
        plain.velocity = new Vector3(0, 0, speed);
        paceMoving = true;
        watching = true;
        yield return new WaitForSeconds(2f);
        watching = false;

        float covered = plain.position.z - origin.z;
        Check("the plain car drove on", covered > 5f, covered, "> 5 m");
        Near("the interpolated car keeps pace with the plain one", car.position.z - origin.z, covered, 1e-3f);
        Near("the extrapolated car keeps pace with the plain one", ghost.position.z - origin.z, covered, 1e-3f);
        Check("frames were drawn", frames > 10, frames, "> 10");
        Check("the drawn player car is within a step behind its simulated place", behindMisses == 0,
              behindMisses + " frames off (worst " + worstBehind + " m)", "none");
        Check("the drawn ghost car is within a step ahead of its simulated place", aheadMisses == 0,
              aheadMisses + " frames off (worst " + worstAhead + " m)", "none");
        Check("the pace car reached every target", paceSteps > 50 && paceMisses == 0,
              paceMisses + " of " + paceSteps + " steps off (worst " + paceWorst + " m)", "none");
        Check("the chase camera never stepped back", cameraBacksteps == 0, cameraBacksteps, 0);
        float lag = car.transform.position.z + camOffset.z - cam.position.z;
        Check("the chase camera trails the car by its smoothing", lag > 0f && lag < 2f, lag + " m", "0 .. 2 m");

        // A teleport between steps: the player car and the plain one are put 30 m aside.
        Vector3 jump = new Vector3(30, 0, 0);
        car.transform.position = car.transform.position + jump;
        Vector3 put = car.transform.position;
        plain.transform.position = plain.transform.position + jump;
        Near("the teleported car is where it was put", (car.position - put).magnitude, 0f, 1e-4f);
        float gap = car.position.z - plain.position.z;
        yield return new WaitForSeconds(0.5f);
        Near("the teleported car carries on with the plain one", car.position.z - plain.position.z, gap, 1e-3f);
        Near("and stays on its new line", car.position.x - origin.x, 30f, 1e-3f);
        Check("its drawn pose left the old line", Mathf.Abs(car.transform.position.x - origin.x - 30f) < 1e-3f,
              car.transform.position.x - origin.x, 30f);
        Debug.Log("CH END " + ok + " " + diff);
        Application.Quit();
    }
}
