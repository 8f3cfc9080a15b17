using System;
using ZelvaEngine;

// Scripts that drive particle systems through their bindings; each answers what it saw as text
// so the native test can compare it.
public static class ParticleBindingProbe
{
    // Thousandths as an integer text (the test runtime formats integers only).
    static string F(float value) { return ((int)Math.Round(value * 1000.0f)).ToString(); }

    public static string States(ParticleSystem ps)
    {
        return "stopped=" + ps.isStopped + " playing=" + ps.isPlaying + " paused=" + ps.isPaused;
    }

    public static string PlayThenPause(ParticleSystem ps)
    {
        ps.Play(false);
        string playing = States(ps);
        ps.Pause(false);
        return playing + " | " + States(ps);
    }

    static ParticleSystem.Particle[] Make(int count)
    {
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[count];
        for (int i = 0; i < count; ++i)
        {
            Vector3 position = new Vector3();
            position.x = i;
            particles[i].position = position;
            particles[i].size = 1.0f + i;
            particles[i].lifetime = 5.0f;
            particles[i].startLifetime = 5.0f;
        }
        return particles;
    }

    // The particle counts after SetParticles with sizes -1, larger than the array, 2 and 0.
    public static string SetCounts(ParticleSystem ps)
    {
        ParticleSystem.Particle[] particles = Make(5);
        ps.SetParticles(particles, -1);
        string result = ps.particleCount.ToString();
        ps.SetParticles(particles, 9);
        result += " " + ps.particleCount;
        ps.SetParticles(particles, 2);
        result += " " + ps.particleCount;
        ps.SetParticles(particles, 0);
        result += " " + ps.particleCount;
        ps.SetParticles(null, -1);
        result += " " + ps.particleCount;
        return result;
    }

    // Three particles read into ten slots marked with size 42: the count, the sizes read and
    // whether the other seven kept their mark.
    public static string ReadIntoLargerArray(ParticleSystem ps)
    {
        ps.SetParticles(Make(3), -1);
        ParticleSystem.Particle[] slots = new ParticleSystem.Particle[10];
        for (int i = 0; i < slots.Length; ++i)
            slots[i].size = 42.0f;
        int n = ps.GetParticles(slots);
        string result = n + ":";
        for (int i = 0; i < slots.Length; ++i)
            result += " " + F(slots[i].size);
        result += " null=" + ps.GetParticles(null);
        return result;
    }

    public static string Settings(ParticleSystem ps)
    {
        ps.maxParticles = -1;
        ps.startDelay = -2.0f;
        ps.playbackSpeed = 0.5f;
        ps.emissionRate = 25.0f;
        ps.startLifetime = 3.0f;
        Color c = new Color();
        c.r = 2.0f; c.g = -1.0f; c.b = 0.5f; c.a = 1.0f;
        ps.startColor = c;
        ps.simulationSpace = ParticleSystemSimulationSpace.World;
        ps.randomSeed = 4000000000u;
        ps.loop = false;
        Color back = ps.startColor;
        return ps.maxParticles + " " + F(ps.startDelay) + " " + F(ps.playbackSpeed) + " " + F(ps.emissionRate) + " " +
               F(ps.startLifetime) + " " + F(back.r) + "," + F(back.g) + "," + F(back.b) + "," + F(back.a) + " " +
               (int)ps.simulationSpace + " " + ps.randomSeed + " " + ps.loop + " " + F(ps.duration);
    }

    public static string SimulateAndEmit(ParticleSystem ps)
    {
        ps.emissionRate = 10.0f;
        ps.Simulate(1.0f, false, true);
        string result = "simulated=" + ps.particleCount + " " + States(ps) + " time=" + F(ps.time);
        ps.Clear(false);
        result += " cleared=" + ps.particleCount;
        ps.Emit(4);
        result += " emitted=" + ps.particleCount + " alive=" + ps.IsAlive(false);
        return result;
    }

    public static string RendererSettings(ParticleSystemRenderer renderer)
    {
        renderer.renderMode = ParticleSystemRenderMode.Stretch;
        renderer.lengthScale = 3.0f;
        renderer.velocityScale = -1.0f;
        renderer.cameraVelocityScale = 0.25f;
        renderer.maxParticleSize = 7.0f;
        renderer.mesh = null;
        return (int)renderer.renderMode + " " + F(renderer.lengthScale) + " " + F(renderer.velocityScale) + " " +
               F(renderer.cameraVelocityScale) + " " + F(renderer.maxParticleSize) + " " + (renderer.mesh == null);
    }

    public static string SetMesh(ParticleSystemRenderer renderer, Mesh mesh)
    {
        renderer.mesh = mesh;
        return (renderer.mesh == mesh).ToString();
    }

    // The events of the last update for one game object: their count, the collider IDs copied
    // and the total over all receivers.
    public static string Events(ParticleSystem ps, GameObject go, int slots)
    {
        ParticleCollisionEvent[] events = new ParticleCollisionEvent[slots];
        int n = ps.GetCollisionEvents(go, events);
        string result = n + "/" + ps.GetSafeCollisionEventSize() + ":";
        for (int i = 0; i < n; ++i)
            result += " " + F(events[i].intersection.x) + "@" + (events[i].collider == null ? "none" : "some");
        return result;
    }

    // What a script sees calling a binding on a destroyed or missing system.
    public static string NullSelf(ParticleSystem ps)
    {
        try
        {
            int count = ps.particleCount;
            return "no exception " + count;
        }
        catch (NullReferenceException)
        {
            return "NullReferenceException";
        }
    }
}
