// A shooter's guns on a small sound pool: the game allows one voice in all, so every shot's
// one-shot and the alarm share one channel. A shot stopped in a frame frees it and the alarm
// takes it in that same frame; the alarm must play on, and the gun's later Stop (which once
// reached the alarm's voice) must leave it alone. Then the gun fires and stops a thousand times
// in one frame, a burst of one-shots meets the full pool, and last the default pool of 512,
// full of eight guns' one-shots, gives the alarm a channel one gun's stop freed. Each check
// prints "OP OK <name>" or "OP DIFF <name>: got <x> expected <y>"; the last line is
// "OP END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    const int Rate = 44100;
    int ok, diff;

    void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("OP OK " + name); }
        else { diff++; Debug.Log("OP DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static AudioClip Tone(string name, int samples, float frequency)
    {
        AudioClip clip = AudioClip.Create(name, samples, 1, Rate, false);
        float[] data = new float[samples];
        for (int i = 0; i < samples; i++) data[i] = 0.2f * Mathf.Sin(2f * Mathf.PI * frequency * i / Rate);
        clip.SetData(data, 0);
        return clip;
    }

    AudioSource MakeSource(string name, AudioClip clip)
    {
        AudioSource source = new GameObject(name).AddComponent<AudioSource>();
        source.playOnAwake = false;
        source.clip = clip;
        return source;
    }

    IEnumerator Frames(int count)
    {
        for (int i = 0; i < count; i++)
            yield return null;
    }

    IEnumerator Start()
    {
        AudioConfiguration config = AudioSettings.GetConfiguration();
        config.numRealVoices = 1;
        config.numVirtualVoices = 1;
        Check("the audio system restarts with a pool of one", AudioSettings.Reset(config), false, true);
        yield return null;

        AudioClip shot = Tone("Shot", Rate * 2, 880f);
        AudioClip alarm = Tone("Alarm", Rate * 30, 440f);
        AudioSource gun = MakeSource("Gun", shot);
        AudioSource siren = MakeSource("Siren", alarm);

        for (int round = 0; round < 5; round++)
        {
            gun.PlayOneShot(shot, 0.8f);
            yield return StartCoroutine(Frames(3));
            Check("round " + round + ": the shot plays", gun.isPlaying, gun.isPlaying, true);
            // The shot stops and the alarm starts on its channel in the same frame.
            gun.Stop();
            siren.Play();
            yield return StartCoroutine(Frames(3));
            Check("round " + round + ": the alarm plays on the freed channel", siren.isPlaying, siren.isPlaying, true);
            int heard = siren.timeSamples;
            // The gun's Stop, pause and volume reach only the gun.
            gun.Stop();
            gun.volume = 0f;
            gun.Pause();
            gun.UnPause();
            gun.volume = 1f;
            yield return StartCoroutine(Frames(3));
            int later = siren.timeSamples;
            Check("round " + round + ": the gun's Stop leaves the alarm playing", siren.isPlaying && later > heard, siren.isPlaying + " at " + later, "True past " + heard);
            Check("round " + round + ": the gun is quiet", !gun.isPlaying, gun.isPlaying, false);
            siren.Stop();
            yield return null;
        }

        // A thousand shots fired and stopped in one frame, each on the channel the last freed.
        for (int i = 0; i < 1000; i++)
        {
            gun.Play();
            gun.Stop();
        }
        gun.Play();
        yield return StartCoroutine(Frames(3));
        Check("after a thousand plays and stops the last play plays", gun.isPlaying, gun.isPlaying, true);
        int gunAt = gun.timeSamples;
        yield return StartCoroutine(Frames(3));
        Check("and goes on", gun.timeSamples > gunAt, gun.timeSamples, "past " + gunAt);
        gun.Stop();
        yield return null;

        // A burst of one-shots into the full pool: the first takes the channel, the rest find
        // none, and the game goes on.
        siren.Play();
        yield return null;
        for (int i = 0; i < 20; i++)
            gun.PlayOneShot(shot);
        yield return StartCoroutine(Frames(3));
        Check("the full pool keeps the alarm", siren.isPlaying, siren.isPlaying, true);
        siren.Stop();
        yield return StartCoroutine(Frames(2));
        gun.PlayOneShot(shot);
        yield return StartCoroutine(Frames(2));
        Check("a one-shot plays once the pool has room", gun.isPlaying, gun.isPlaying, true);

        // The default pool of 512 channels, full of one-shots of eight guns: one gun's shots stop
        // and the alarm starts on a channel they freed, in the same frame.
        siren.Stop();
        config.numVirtualVoices = 512;
        config.numRealVoices = 32;
        Check("the audio system restarts with 512 channels", AudioSettings.Reset(config), false, true);
        yield return null;
        AudioSource[] guns = new AudioSource[8];
        for (int g = 0; g < guns.Length; g++)
        {
            guns[g] = MakeSource("Gun " + g, shot);
            for (int i = 0; i < 64; i++)
                guns[g].PlayOneShot(shot, 0.1f);
        }
        yield return StartCoroutine(Frames(2));
        guns[3].Stop();
        siren.Play();
        yield return StartCoroutine(Frames(3));
        Check("in the full pool the alarm plays on a freed channel", siren.isPlaying, siren.isPlaying, true);
        int sirenAt = siren.timeSamples;
        guns[3].Stop();
        yield return StartCoroutine(Frames(3));
        Check("and the stopped gun's Stop leaves it playing", siren.isPlaying && siren.timeSamples > sirenAt, siren.isPlaying + " at " + siren.timeSamples, "True past " + sirenAt);
        Check("the other guns play on", guns[0].isPlaying && guns[7].isPlaying && !guns[3].isPlaying, guns[0].isPlaying + "/" + guns[7].isPlaying + "/" + guns[3].isPlaying, "True/True/False");

        Debug.Log("OP END " + ok + " " + diff);
        Application.Quit();
    }
}
