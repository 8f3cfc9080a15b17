using ZelvaEngine;

// Calls of the legacy particle components' script API from managed code; the results come
// back as text (floats as whole numbers: the class library's float formatting is not used).
public static class LegacyParticleProbe
{
    static Particle[] Living(int count)
    {
        Particle[] particles = new Particle[count];
        for (int i = 0; i < count; ++i)
        {
            particles[i].energy = 1;
            particles[i].size = 1;
        }
        return particles;
    }

    public static string Limits(ParticleEmitter emitter)
    {
        emitter.particles = Living(16251);
        string result = "assigned " + emitter.particleCount;
        emitter.particles = Living(16245);
        emitter.Emit(10);
        result += " emitted " + emitter.particleCount;
        emitter.minEmission = -5;
        result += " minEmission " + (int)emitter.minEmission;
        Particle[] three = Living(3);
        three[1].energy = 0;
        three[2].energy = 2;
        three[2].startEnergy = 1;
        emitter.particles = three;
        Particle[] back = emitter.particles;
        result += " kept " + back.Length + " start " + (int)back[1].startEnergy;
        emitter.particles = null;
        result += " cleared " + emitter.particleCount;
        return result;
    }

    public static string ColorKeys(ParticleAnimator animator)
    {
        string result = "";
        try
        {
            animator.colorAnimation = new Color[4];
            result += "no exception|";
        }
        catch (ZelvaException e)
        {
            result += "ZelvaException:" + e.Message + "|";
        }
        try
        {
            animator.colorAnimation = null;
            result += "no exception|";
        }
        catch (System.NullReferenceException e)
        {
            result += "NullReferenceException:" + e.Message + "|";
        }
        Color[] keys = animator.colorAnimation;
        result += "keys " + keys.Length + " alpha0 " + (int)(keys[0].a * 255 + 0.5f);
        return result;
    }

    public static string Renderer(ParticleRenderer renderer)
    {
        renderer.uvAnimationXTile = 0;
        renderer.uvAnimationYTile = 2;
        return "x " + renderer.uvAnimationXTile + " tiles " + renderer.uvTiles.Length;
    }

    public static string Simulate(ParticleEmitter emitter)
    {
        emitter.particles = Living(1);
        emitter.Simulate(0.00001f);
        return "aged " + (emitter.particles[0].energy < 1);
    }
}
