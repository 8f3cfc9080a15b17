// A game script that loads its first scene again every few frames: the scene holds the
// builder's car on wheel colliders, the walker's character controller, the ball on a terrain
// collider, the audio source and the two animators, and each load adds, at run time, bodies
// with box, sphere and capsule colliders hung on hinge, fixed, spring, character and
// configurable joints, a playing audio source and an animator. Every load destroys the previous
// scene's objects, which the engine frees on its deletion thread while the new scene's game
// managers are set up. "-level-loads N" (default 40) loads that many times, "-load-every F"
// (default 5) waits that many frames between them; the script then reports and quits.
using System;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    static int loads;
    static int wanted = 40;
    static int every = 5;
    static bool argumentsRead;
    static AudioClip tone;
    int frames;

    void Start()
    {
        if (!argumentsRead)
        {
            argumentsRead = true;
            string[] args = Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < args.Length; ++i)
            {
                if (args[i] == "-level-loads")
                    wanted = int.Parse(args[i + 1]);
                else if (args[i] == "-load-every")
                    every = int.Parse(args[i + 1]);
            }
        }
        MakeRig();
    }

    void MakeRig()
    {
        GameObject anchor = new GameObject("Reload Anchor");
        anchor.transform.position = new Vector3(5.0f, 4.0f, 5.0f);
        Rigidbody anchorBody = anchor.AddComponent<Rigidbody>();
        anchorBody.isKinematic = true;
        anchor.AddComponent<BoxCollider>();

        Rigidbody previous = anchorBody;
        for (int i = 0; i < 5; ++i)
        {
            GameObject link = new GameObject("Reload Link " + i);
            link.transform.position = new Vector3(5.0f, 3.0f - i, 5.0f);
            Rigidbody body = link.AddComponent<Rigidbody>();
            if (i % 3 == 0)
                link.AddComponent<SphereCollider>();
            else if (i % 3 == 1)
                link.AddComponent<CapsuleCollider>();
            else
                link.AddComponent<BoxCollider>();
            Joint joint;
            switch (i)
            {
            case 0: joint = link.AddComponent<HingeJoint>(); break;
            case 1: joint = link.AddComponent<FixedJoint>(); break;
            case 2: joint = link.AddComponent<SpringJoint>(); break;
            case 3: joint = link.AddComponent<CharacterJoint>(); break;
            default: joint = link.AddComponent<ConfigurableJoint>(); break;
            }
            joint.connectedBody = previous;
            previous = body;
        }

        // A child body below a parent body: the parent's destruction meets the child's.
        GameObject parent = new GameObject("Reload Parent");
        parent.transform.position = new Vector3(-5.0f, 2.0f, 5.0f);
        parent.AddComponent<Rigidbody>();
        parent.AddComponent<BoxCollider>();
        GameObject child = new GameObject("Reload Child");
        child.transform.parent = parent.transform;
        child.transform.localPosition = new Vector3(0.0f, 1.5f, 0.0f);
        child.AddComponent<Rigidbody>().interpolation = RigidbodyInterpolation.Interpolate;
        child.AddComponent<SphereCollider>();

        if (tone == null)
        {
            const int rate = 44100;
            float[] samples = new float[rate / 10];
            for (int s = 0; s < samples.Length; ++s)
                samples[s] = 0.25f * (float)Math.Sin(2.0 * Math.PI * 440.0 * s / rate);
            tone = AudioClip.Create("Reload Tone", samples.Length, 1, rate, false);
            tone.SetData(samples, 0);
        }
        GameObject speaker = new GameObject("Reload Speaker");
        AudioSource source = speaker.AddComponent<AudioSource>();
        source.clip = tone;
        source.loop = true;
        source.Play();
        speaker.AddComponent<Animator>();
        speaker.AddComponent<Animation>();
    }

    void Update()
    {
        if (++frames < every)
            return;
        if (loads >= wanted)
        {
            if (frames == every)
            {
                Debug.Log("LevelReloads: loaded " + loads + " times");
                Application.Quit();
            }
            return;
        }
        ++loads;
        Application.LoadLevel(0);
    }
}

// The scene's other scripts: present so that their behaviours load, doing nothing.
public class SampleWalker : MonoBehaviour {}
public class SampleCar : MonoBehaviour {}
public class SampleGroundProbe : MonoBehaviour {}
public class SampleAnimatedCube : MonoBehaviour {}
public class SamplePhysicsAnimatedCube : MonoBehaviour {}
public class SampleAnimatorMoveBehaviour : StateMachineBehaviour {}
