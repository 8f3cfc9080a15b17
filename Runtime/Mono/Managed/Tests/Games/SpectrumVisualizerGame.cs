// A music visualiser: a looping tone played by a source, drawn as a spectrum through each of
// the six FFT windows and as a level meter over the last 4,096 samples of the source and of the
// listener, read every frame as such a visualiser reads them. The tone sits on bin 20 of 512:
// through the rectangular window its neighbours hold nothing, through the others the share of
// the window's main lobe. The meter's 4,096 samples are all the tone (no silence at the front).
// A low-pass filter added while the tone plays quiets what the listener hears at once. Requests
// the engine cannot answer (a window that is no FFTWindow, spectrum arrays that are not a power
// of two from 64 to 8,192, an output array past the 16,384 samples kept) each log one message
// and leave no stale or NaN values in the array.
// Each check prints "VZ OK <name>" or "VZ DIFF <name>: got <x> expected <y>"; the last line is
// "VZ END <ok> <diff>".
using System.Collections;
using System.Collections.Generic;
using ZelvaEngine;

public class SamplePlayer : MonoBehaviour
{
    int ok, diff;
    int messages;
    AudioSource source;
    readonly float[] meter = new float[4096];

    void Check(string name, bool good, object got, object expected)
    {
        if (good) { ok++; Debug.Log("VZ OK " + name); }
        else { diff++; Debug.Log("VZ DIFF " + name + ": got " + got + " expected " + expected); }
    }

    static float Rms(float[] samples, int from, int count)
    {
        double sum = 0;
        for (int i = from; i < from + count; i++) sum += samples[i] * samples[i];
        return Mathf.Sqrt((float)(sum / count));
    }

    static bool AllNumbers(float[] values)
    {
        foreach (float v in values) if (float.IsNaN(v) || float.IsInfinity(v)) return false;
        return true;
    }

    static bool AllZero(float[] values)
    {
        foreach (float v in values) if (v != 0f) return false;
        return true;
    }

    void Counted(string condition, string stackTrace, LogType type)
    {
        if (type == LogType.Error || type == LogType.Warning) messages++;
    }

    // The meter of a visualiser: the newest 4,096 samples of the source, every frame.
    void Update()
    {
        if (source != null) source.GetOutputData(meter, 0);
    }

    IEnumerator Start()
    {
        int rate = AudioSettings.outputSampleRate;
        Check("the player mixes at a rate", rate > 0, rate, "> 0");
        // 20 periods in 1,024 samples, the clip 16 such stretches long: it loops seamlessly.
        const float amplitude = 0.447f; // 0.316 RMS
        float[] wave = new float[1024 * 16];
        for (int i = 0; i < wave.Length; i++) wave[i] = amplitude * Mathf.Sin(2 * Mathf.PI * 20 * (i % 1024) / 1024f);
        AudioClip tone = AudioClip.Create("Bin 20", wave.Length, 1, rate, false);
        tone.SetData(wave, 0);
        GameObject speaker = new GameObject("Speaker");
        source = speaker.AddComponent<AudioSource>();
        source.clip = tone;
        source.loop = true;
        source.playOnAwake = false;
        source.Play();
        yield return new WaitForSeconds(0.75f);

        // The meter: 4,096 samples of the tone, none left silent at the front.
        float front = Rms(meter, 0, 3072), back = Rms(meter, 3072, 1024);
        Check("the source's meter hears the tone", back > 0.1f, back, "> 0.1");
        Check("the source's 4,096 samples are all the tone", Mathf.Abs(front - back) <= 0.02f * back, front, back + " +- 2%");
        float[] heard = new float[4096];
        AudioListener.GetOutputData(heard, 0);
        float heardFront = Rms(heard, 0, 3072), heardBack = Rms(heard, 3072, 1024);
        Check("the listener hears the tone", heardBack > 0.1f, heardBack, "> 0.1");
        Check("the listener's 4,096 samples are all the tone", Mathf.Abs(heardFront - heardBack) <= 0.02f * heardBack, heardFront, heardBack + " +- 2%");

        // Each window's leak into the two bins beside the tone's.
        FFTWindow[] windows = { FFTWindow.Rectangular, FFTWindow.Triangle, FFTWindow.Hamming, FFTWindow.Hanning, FFTWindow.Blackman, FFTWindow.BlackmanHarris };
        float[] leaks = { 0f, 0.405f, 0.426f, 0.5f, 0.595f, 0.681f };
        float[] bins = new float[512];
        for (int w = 0; w < windows.Length; w++)
        {
            source.GetSpectrumData(bins, 0, windows[w]);
            int peak = 0;
            for (int k = 1; k < bins.Length; k++) if (bins[k] > bins[peak]) peak = k;
            float leak = (bins[19] + bins[21]) / 2f / bins[20];
            Check(windows[w] + ": the tone is on bin 20", peak == 20, peak, 20);
            Check(windows[w] + ": its neighbours hold the window's leak", Mathf.Abs(leak - leaks[w]) <= 0.03f, leak, leaks[w] + " +- 0.03");
            AudioListener.GetSpectrumData(bins, 0, windows[w]);
            float heardLeak = (bins[19] + bins[21]) / 2f / bins[20];
            Check(windows[w] + ": the listener's spectrum too", Mathf.Abs(heardLeak - leaks[w]) <= 0.03f, heardLeak, leaks[w] + " +- 0.03");
        }

        // Requests past what the engine answers: one message each, the array left clean.
        Application.logMessageReceived += Counted;
        int[] refusedLengths = { 32, 63, 8193, 16384 };
        foreach (int length in refusedLengths)
        {
            float[] spectrum = new float[length];
            for (int i = 0; i < length; i++) spectrum[i] = 7f;
            int before = messages;
            source.GetSpectrumData(spectrum, 0, FFTWindow.Hanning);
            Check("a spectrum of " + length + " is refused with one message", messages - before == 1, messages - before, 1);
            Check("and its array is cleared", AllZero(spectrum), "stale values", "zeros");
        }
        int[] answeredLengths = { 64, 8192 };
        foreach (int length in answeredLengths)
        {
            float[] spectrum = new float[length];
            int before = messages;
            AudioListener.GetSpectrumData(spectrum, 0, FFTWindow.BlackmanHarris);
            Check("a spectrum of " + length + " is answered without a message", messages == before && AllNumbers(spectrum), messages - before, 0);
        }
        foreach (int window in new int[] { -1, 6, 100 })
        {
            int before = messages;
            source.GetSpectrumData(bins, 0, (FFTWindow)window);
            Check("window " + window + " is refused with one message", messages - before == 1 && AllZero(bins), messages - before, 1);
        }
        foreach (int length in new int[] { 0, 1, 16384 })
        {
            float[] output = new float[length];
            int before = messages;
            source.GetOutputData(output, 0);
            Check("an output of " + length + " is answered without a message", messages == before && AllNumbers(output), messages - before, 0);
        }
        float[] longest = new float[16385];
        for (int i = 0; i < longest.Length; i++) longest[i] = 7f;
        int beforeLongest = messages;
        AudioListener.GetOutputData(longest, 0);
        Check("an output of 16385 is answered with one warning", messages - beforeLongest == 1, messages - beforeLongest, 1);
        Check("its first sample, older than the samples kept, is 0", longest[0] == 0f, longest[0], 0f);
        Check("and the rest is the tone", Rms(longest, 1, 16384) > 0.1f && AllNumbers(longest), Rms(longest, 1, 16384), "> 0.1");
        Application.logMessageReceived -= Counted;

        // A low-pass filter added while the tone plays: the listener hears it at once, without
        // another Play.
        AudioLowPassFilter lowPass = speaker.AddComponent<AudioLowPassFilter>();
        lowPass.cutoffFrequency = 100f;
        Check("still playing", source.isPlaying, source.isPlaying, true);
        yield return new WaitForSeconds(0.75f);
        AudioListener.GetOutputData(heard, 0);
        float filtered = Rms(heard, 0, 4096);
        Check("the filter added quiets what the listener hears", filtered < 0.25f * heardBack, filtered, "< " + 0.25f * heardBack);

        Debug.Log("VZ END " + ok + " " + diff);
        Application.Quit();
    }
}
