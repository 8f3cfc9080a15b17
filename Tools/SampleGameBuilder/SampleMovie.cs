using System;
using ZelvaEngine;

// The movie scene's report: plays "Sample Movie" from the resources table at a capture frame
// rate of 25, prints its duration and whether it plays, checks the clip data refusals and the
// echo filter's whole-millisecond delay, and at frame 60 prints whether the movie still plays
// (it lasts 1 s: 25 frames), and reads back from a camera texture that is not playing. Numbers are written with integer arithmetic only: the class
// library's float formatting is not available to the player's scripts.
public class SampleMovieReport : MonoBehaviour
{
    MovieTexture m_Movie;
    int m_Frame;

    static void Report(string text)
    {
        Console.WriteLine("SampleMovie: " + text);
    }

    // Two decimals of a non-negative value.
    static string Hundredths(float value)
    {
        int hundredths = (int)(value * 100.0f + 0.5f);
        int fraction = hundredths % 100;
        return (hundredths / 100) + "." + (fraction < 10 ? "0" : "") + fraction;
    }

    void Start()
    {
        Time.captureFramerate = 25;
        m_Movie = Resources.Load("SampleMovies/Movie", typeof(MovieTexture)) as MovieTexture;
        if (m_Movie == null)
        {
            Report("no movie");
            return;
        }
        float duration = m_Movie.duration;
        Report("duration " + (duration < 0.0f ? "-" + Hundredths(-duration) : Hundredths(duration)));
        m_Movie.Play();
        Report("playing " + m_Movie.isPlaying);

        AudioClip clip = AudioClip.Create("Sample Data", 100, 1, 44100, false);
        try
        {
            clip.SetData(new float[0], 0);
            Report("SetData accepted an empty array");
        }
        catch (ArgumentException e)
        {
            Report(e.Message);
        }
        try
        {
            clip.SetData(new float[10], 100);
            Report("SetData accepted offset 100");
        }
        catch (ArgumentException e)
        {
            Report(e.Message);
        }

        // A filter needs a source (or listener) on its game object.
        gameObject.AddComponent<AudioSource>();
        AudioEchoFilter echo = gameObject.AddComponent<AudioEchoFilter>();
        echo.delay = 499.7f;
        Report("echo " + (int)echo.delay);

        // A camera texture that is not playing: its name, a refused pixel and a refused array.
        WebCamTexture camera = new WebCamTexture();
        Report("webcam device " + camera.deviceName + ", cameras " + WebCamTexture.devices.Length);
        Color pixel = camera.GetPixel(0, 0);
        Report("webcam pixel " + (int)(pixel.r * 255) + " " + (int)(pixel.g * 255) + " " + (int)(pixel.b * 255) + " " +
               (int)(pixel.a * 255));
        Color32[] wrong = camera.GetPixels32(new Color32[5]);
        Report("webcam GetPixels32 " + (wrong == null ? "null" : "an array"));
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 60 && m_Movie != null)
            Report("frame 60 playing " + m_Movie.isPlaying);
    }
}
