// A pause menu: opening it pauses the listener, and the menu's code calls Play on the level's
// music (as menus do to "make sure it plays"). The music must stay where it was, not restart,
// and go on from there when the menu closes; the menu's own click, which ignores the listener's
// pause, plays meanwhile. Then Play on the music when it plays (it restarts), when the game
// paused it itself (it resumes) and when it was stopped (it starts from the beginning). Each
// check prints "LP OK <name>" or "LP DIFF <name>: got <x> expected <y>"; the last line is
// "LP END <ok> <diff>".
using System.Collections;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    const int Rate = 44100;
    int ok, diff;

    void Check(string name, bool pass, object got, object expected)
    {
        if (pass) { ok++; Debug.Log("LP OK " + name); }
        else { diff++; Debug.Log("LP DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static AudioClip Tone(string name, int samples)
    {
        AudioClip clip = AudioClip.Create(name, samples, 1, Rate, false);
        float[] data = new float[samples];
        for (int i = 0; i < samples; i++) data[i] = 0.2f * Mathf.Sin(2f * Mathf.PI * 262f * i / Rate);
        clip.SetData(data, 0);
        return clip;
    }

    IEnumerator Frames(int count)
    {
        for (int i = 0; i < count; i++)
            yield return null;
    }

    // Frames pass until the source has played past `samples` (bounded, for a stuck clock).
    IEnumerator PlayedPast(AudioSource source, int samples)
    {
        for (int frames = 0; source.timeSamples <= samples && frames < 100000; frames++)
            yield return null;
    }

    IEnumerator Start()
    {
        AudioClip theme = Tone("Theme", Rate * 20);
        AudioSource music = new GameObject("Music").AddComponent<AudioSource>();
        music.playOnAwake = false;
        music.clip = theme;
        AudioSource click = new GameObject("Menu click").AddComponent<AudioSource>();
        click.playOnAwake = false;
        click.clip = Tone("Click", Rate * 20);
        click.ignoreListenerPause = true;

        music.Play();
        yield return StartCoroutine(PlayedPast(music, Rate / 5));
        Check("the music plays", music.isPlaying, music.isPlaying, true);

        // The menu opens.
        AudioListener.pause = true;
        yield return null;
        int before = music.timeSamples;
        click.Play();
        yield return StartCoroutine(Frames(3));
        Check("the listener's pause holds the music", music.timeSamples == before, music.timeSamples, before);
        music.Play();
        yield return StartCoroutine(Frames(3));
        int during = music.timeSamples;
        Check("Play during the listener's pause keeps the music's place", during == before, during, before);
        int clickAt = click.timeSamples;
        yield return StartCoroutine(PlayedPast(click, clickAt));
        Check("the menu's click plays through the pause", click.timeSamples > clickAt, click.timeSamples, "past " + clickAt);
        Check("the music is still held", music.timeSamples == before, music.timeSamples, before);

        // The menu closes.
        AudioListener.pause = false;
        yield return StartCoroutine(PlayedPast(music, before));
        int after = music.timeSamples;
        Check("the music goes on from its place", after > before && after < before + Rate, after, "just past " + before);
        Check("the music plays", music.isPlaying, music.isPlaying, true);
        click.Stop();

        // Play on a playing source restarts it (two seconds in, so that a slow frame after the
        // restart cannot carry it as far again).
        yield return StartCoroutine(PlayedPast(music, Rate * 2));
        int playing = music.timeSamples;
        music.Play();
        yield return null;
        Check("Play on a playing source restarts it", music.timeSamples < playing, music.timeSamples, "below " + playing);

        // Play on a source the game paused resumes it.
        yield return StartCoroutine(PlayedPast(music, Rate / 5));
        music.Pause();
        yield return null;
        int paused = music.timeSamples;
        music.Play();
        yield return StartCoroutine(PlayedPast(music, paused));
        Check("Play on a paused source resumes it", music.timeSamples > paused && music.timeSamples < paused + Rate, music.timeSamples, "just past " + paused);

        // Play on a stopped source starts it from the beginning.
        yield return StartCoroutine(PlayedPast(music, Rate * 2));
        music.Stop();
        yield return null;
        music.Play();
        yield return null;
        Check("Play on a stopped source starts it anew", music.isPlaying && music.timeSamples < Rate * 2, music.timeSamples, "below " + Rate * 2);

        // The menu opened and closed many times in one frame, Play called between.
        for (int i = 0; i < 100; i++)
        {
            AudioListener.pause = true;
            music.Play();
            AudioListener.pause = false;
        }
        yield return StartCoroutine(Frames(2));
        Check("the music plays after a hundred menus in a frame", music.isPlaying && !AudioListener.pause, music.isPlaying, true);

        Debug.Log("LP END " + ok + " " + diff);
        Application.Quit();
    }
}
