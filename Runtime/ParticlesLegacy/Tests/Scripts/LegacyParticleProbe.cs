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

    public static string UVTiles(ParticleRenderer renderer)
    {
        string result = "";
        try
        {
            renderer.uvTiles = null;
            result += "no exception|";
        }
        catch (System.NullReferenceException e)
        {
            result += "NullReferenceException:" + e.Message + "|";
        }
        Rect[] three = new Rect[3];
        three[2].height = 0.75f;
        renderer.uvTiles = three;
        Rect[] back = renderer.uvTiles;
        result += "set " + back.Length + " last " + (int)(back[2].height * 100);
        // A change of the tile counts replaces the script's frames by the generated ones.
        renderer.uvAnimationXTile = 2;
        renderer.uvAnimationYTile = 2;
        result += " generated " + renderer.uvTiles.Length;
        renderer.uvAnimationCycles = -1;
        result += " cycles " + (int)renderer.uvAnimationCycles;
        return result;
    }

    public static string ExplicitEmission(ParticleEmitter emitter)
    {
        emitter.particles = Living(16250);
        Vector3 zero = new Vector3(0, 0, 0);
        Color white;
        white.r = white.g = white.b = white.a = 1;
        emitter.Emit(zero, zero, 1, 1, white);
        string result = "at the limit " + emitter.particleCount;
        emitter.ClearParticles();
        Color odd;
        odd.r = 2;
        odd.g = 0.5f;
        odd.b = -1;
        odd.a = 1;
        emitter.Emit(new Vector3(1, 2, 3), zero, 1, 2, odd, 90, 0);
        Particle p = emitter.particles[0];
        result += " one " + emitter.particleCount + " red " + (int)(p.color.r * 255 + 0.5f) + " green " +
                  (int)(p.color.g * 255 + 0.5f) + " blue " + (int)(p.color.b * 255 + 0.5f) + " rotation " +
                  (int)(p.rotation + 0.5f) + " energy " + (int)p.startEnergy;
        return result;
    }

    public static string Simulate(ParticleEmitter emitter)
    {
        emitter.particles = Living(1);
        emitter.Simulate(0.00001f);
        return "aged " + (emitter.particles[0].energy < 1);
    }
}
