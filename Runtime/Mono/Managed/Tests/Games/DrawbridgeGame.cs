// A drawbridge, as a castle game builds one: the deck turns about a hinge at the near bank and
// rests on both banks; once the game is running, a chain is made, hung from the winch at the top
// of the tower and hooked to the deck's far end, each hinge given its body after it was added.
// The winch then hauls the deck up and lets it down again. The chain must stay on its winch and
// its hook, the deck on its hinge, and nothing may fly apart when the chain is hooked up.
// Then the bad hook-ups: the chain hooked to its own body, its winch destroyed under it, and
// the destroyed winch given again.
// Each check prints "DB OK <name>" or "DB DIFF <name>: got <x> expected <y>"; the last line is
// "DB END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    Vector3 origin = new Vector3(-300, 0, 300);
    GameObject deck, chain, winch;
    Rigidbody winchBody;
    HingeJoint top, hook;
    Vector3 winchRest;
    float haul; // metres the winch has hauled the chain up
    float haulSpeed;

    const float DeckLength = 6f, ChainLength = 7.5f;

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("DB OK " + name); }
        else { diff++; Debug.Log("DB DIFF " + name + ": got " + got + " expected " + expected); }
    }
    void Near(string name, float got, float expected, float tol) { Check(name, Mathf.Abs(got - expected) <= tol, got, expected + " +- " + tol); }
    static bool Finite(Vector3 v) { return !float.IsNaN(v.x + v.y + v.z) && !float.IsInfinity(v.x + v.y + v.z); }

    GameObject Box(string name, Vector3 at, Vector3 size, float mass)
    {
        GameObject g = new GameObject(name);
        g.transform.position = origin + at;
        g.AddComponent<BoxCollider>().size = size;
        if (mass > 0f)
            g.AddComponent<Rigidbody>().mass = mass;
        return g;
    }

    Vector3 DeckFarEnd() { return deck.transform.TransformPoint(new Vector3(DeckLength / 2, 0, 0)); }
    Vector3 DeckNearEnd() { return deck.transform.TransformPoint(new Vector3(-DeckLength / 2, 0, 0)); }
    Vector3 ChainTop() { return chain.transform.TransformPoint(new Vector3(0, ChainLength / 2, 0)); }
    Vector3 ChainBottom() { return chain.transform.TransformPoint(new Vector3(0, -ChainLength / 2, 0)); }
    // The deck's rise about its hinge, in degrees.
    float DeckAngle()
    {
        Vector3 along = DeckFarEnd() - DeckNearEnd();
        return Mathf.Atan2(along.y, along.x) * Mathf.Rad2Deg;
    }

    void Start()
    {
        // The two banks, and the deck lying on them, hinged to the world at its near end.
        Box("Near bank", new Vector3(0, 0, 0), new Vector3(1, 0.7f, 3), 0f);
        Box("Far bank", new Vector3(DeckLength, 0, 0), new Vector3(1, 0.7f, 3), 0f);
        deck = Box("Deck", new Vector3(DeckLength / 2, 0.5f, 0), new Vector3(DeckLength, 0.3f, 2), 20f);
        HingeJoint bankHinge = deck.AddComponent<HingeJoint>();
        bankHinge.anchor = new Vector3(-DeckLength / 2, 0, 0);
        bankHinge.axis = Vector3.forward;
        // The winch at the top of the tower, above the deck's far end: moved by the game only.
        winch = Box("Winch", new Vector3(DeckLength, 0.5f + ChainLength, 0), new Vector3(0.4f, 0.4f, 0.4f), 50f);
        winchBody = winch.GetComponent<Rigidbody>();
        winchBody.isKinematic = true;
        winchRest = winch.transform.position;
        StartCoroutine(Play());
    }

    void FixedUpdate()
    {
        if (winch == null || haulSpeed == 0f)
            return;
        haul = Mathf.Clamp(haul + haulSpeed * Time.fixedDeltaTime, 0f, 3f);
        winchBody.MovePosition(winchRest + new Vector3(0, haul, 0));
    }

    IEnumerator Play()
    {
        // The bridge stands a moment before the chain comes.
        yield return new WaitForSeconds(0.3f);
        Vector3 deckBefore = deck.transform.position;

        // The chain is made now: each hinge is added first, then told its anchor and its body,
        // as a game hooks a chain up at run time.
        chain = Box("Chain", new Vector3(DeckLength, 0.5f + ChainLength / 2, 0), new Vector3(0.1f, ChainLength, 0.1f), 1f);
        top = chain.AddComponent<HingeJoint>();
        top.anchor = new Vector3(0, ChainLength / 2, 0);
        top.axis = Vector3.forward;
        top.connectedBody = winchBody;
        hook = chain.AddComponent<HingeJoint>();
        hook.anchor = new Vector3(0, -ChainLength / 2, 0);
        hook.axis = Vector3.forward;
        hook.connectedBody = deck.GetComponent<Rigidbody>();
        Check("the hook names the deck", hook.connectedBody == deck.GetComponent<Rigidbody>(), hook.connectedBody, "the deck");
        Near("the hook's connected anchor is the deck's far end", Vector3.Distance(hook.connectedAnchor, new Vector3(DeckLength / 2, 0, 0)), 0f, 0.01f);

        yield return new WaitForSeconds(0.5f);
        Check("nothing flew apart", Finite(chain.transform.position) && Vector3.Distance(chain.transform.position, winchRest - new Vector3(0, ChainLength / 2, 0)) < 0.1f, chain.transform.position, winchRest - new Vector3(0, ChainLength / 2, 0));
        Near("hooked: the chain hangs from the winch", Vector3.Distance(ChainTop(), winch.transform.position), 0f, 0.05f);
        Near("hooked: the chain holds the deck's far end", Vector3.Distance(ChainBottom(), DeckFarEnd()), 0f, 0.05f);
        Near("hooked: the deck still lies on its banks", Vector3.Distance(deck.transform.position, deckBefore), 0f, 0.05f);

        // The winch hauls the chain 3 m up: the deck turns up about its hinge.
        haulSpeed = 1.5f;
        yield return new WaitForSeconds(2.5f);
        Near("raised: the winch hauled 3 m", haul, 3f, 0.01f);
        Check("raised: the deck turned up", DeckAngle() > 20f, DeckAngle(), "> 20 degrees");
        Near("raised: the deck stays on its hinge", Vector3.Distance(DeckNearEnd(), origin + new Vector3(0, 0.5f, 0)), 0f, 0.05f);
        Near("raised: the chain still hangs from the winch", Vector3.Distance(ChainTop(), winch.transform.position), 0f, 0.05f);
        Near("raised: the chain still holds the deck", Vector3.Distance(ChainBottom(), DeckFarEnd()), 0f, 0.05f);

        // Let down again onto the far bank.
        haulSpeed = -1.5f;
        yield return new WaitForSeconds(3f);
        Near("lowered: the deck lies flat again", DeckAngle(), 0f, 2f);
        Near("lowered: the chain still holds the deck", Vector3.Distance(ChainBottom(), DeckFarEnd()), 0f, 0.05f);
        Near("lowered: the chain still hangs from the winch", Vector3.Distance(ChainTop(), winch.transform.position), 0f, 0.05f);

        // Bad hook-ups: the chain's own body is refused and the hook keeps the deck. The winch
        // destroyed under the chain leaves the chain held where it hangs, and the destroyed winch
        // given to the top hinge again is no body: the hinge holds to the world there.
        hook.connectedBody = chain.GetComponent<Rigidbody>();
        Check("its own body refused: the hook keeps the deck", hook.connectedBody == deck.GetComponent<Rigidbody>(), hook.connectedBody, "the deck");
        Vector3 heldAt = ChainTop();
        Destroy(winch);
        haulSpeed = 0f;
        yield return new WaitForSeconds(0.5f);
        Check("the winch is gone", winchBody == null, winchBody, "null");
        Check("winch gone: nothing is not a number", Finite(chain.transform.position) && Finite(deck.transform.position), chain.transform.position + " " + deck.transform.position, "finite");
        Near("winch gone: the chain hangs where it was", Vector3.Distance(ChainTop(), heldAt), 0f, 0.05f);
        Near("winch gone: the chain still holds the deck", Vector3.Distance(ChainBottom(), DeckFarEnd()), 0f, 0.05f);
        top.connectedBody = winchBody;
        Check("the destroyed winch given again: no body", top.connectedBody == null, top.connectedBody, "null");
        yield return new WaitForSeconds(0.5f);
        Near("held to the world where it hung", Vector3.Distance(ChainTop(), heldAt), 0f, 0.05f);

        Debug.Log("DB END " + ok + " " + diff);
        Application.Quit();
    }
}
