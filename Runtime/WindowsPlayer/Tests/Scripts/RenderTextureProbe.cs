using System;
using ZelvaEngine;

// Managed calls of the render texture bindings inside a started engine.
public static class RenderTextureProbe
{
    public static string Describe(RenderTexture gone)
    {
        RenderTexture rt = new RenderTexture(64, 32, 24, RenderTextureFormat.ARGB32);
        string shape = rt.width + "x" + rt.height + "," + rt.depth + "," + rt.format + "," + rt.isPowerOfTwo + "," + rt.sRGB;
        rt.depth = 8; int sixteen = rt.depth;
        rt.depth = 0; int none = rt.depth;
        rt.depth = 32; int twentyFour = rt.depth;
        rt.isCubemap = true;
        bool cube = rt.isCubemap;
        rt.isVolume = false;
        string depths = sixteen + "," + none + "," + twentyFour + "|" + cube + "," + rt.isCubemap + "," + rt.isVolume;
        rt.antiAliasing = 2; rt.volumeDepth = 3; rt.useMipMap = true; rt.enableRandomWrite = true;
        string settings = rt.antiAliasing + "," + rt.volumeDepth + "," + rt.useMipMap + "," + rt.enableRandomWrite;
        rt.antiAliasing = 1; rt.volumeDepth = 1; rt.useMipMap = false; rt.enableRandomWrite = false;
        RenderTexture npot = new RenderTexture(48, 32, 0);
        string created = rt.IsCreated() + "," + rt.Create() + "," + rt.IsCreated() + "," + npot.isPowerOfTwo;
        rt.width = 128;
        rt.isCubemap = true;
        string refused = rt.width + "," + rt.isCubemap;
        bool buffer = !rt.colorBuffer.Equals(new RenderBuffer());
        rt.Release();
        string released = rt.IsCreated() + "," + buffer;
        RenderTexture.active = rt;
        bool active = RenderTexture.active == rt;
        RenderTexture.active = null;
        string activeState = active + "," + (RenderTexture.active == null) + "," + rt.IsCreated();
        bool zeros = gone.colorBuffer.Equals(new RenderBuffer()) && gone.depthBuffer.Equals(new RenderBuffer());
        Vector2 offset = gone.GetTexelOffset();
        return shape + "|" + depths + "|" + settings + "|" + created + "|" + refused + "|" + released + "|" + activeState + "|" +
               zeros + "," + (offset.x == 0 && offset.y == 0) + "|" + RenderTexture.SupportsStencil(rt) + "," + RenderTexture.enabled;
    }

    public static string Temporaries()
    {
        RenderTexture odd = RenderTexture.GetTemporary(64, 64, 0, RenderTextureFormat.ARGB32, RenderTextureReadWrite.Default, 3);
        RenderTexture temp = RenderTexture.GetTemporary(32, 16, 16, RenderTextureFormat.ARGB32);
        string made = (odd == null) + "," + temp.width + "x" + temp.height + "," + temp.depth + "," + temp.IsCreated();
        RenderTexture.ReleaseTemporary(temp);
        RenderTexture.ReleaseTemporary(null);
        RenderTexture again = RenderTexture.GetTemporary(32, 16, 16, RenderTextureFormat.ARGB32);
        RenderTexture other = RenderTexture.GetTemporary(32, 16, 16, RenderTextureFormat.ARGB32);
        string reuse = (again == temp) + "," + (other != temp);
        RenderTexture.ReleaseTemporary(again);
        RenderTexture.ReleaseTemporary(other);
        RenderTexture.ReleaseTemporary(new RenderTexture(8, 8, 0));
        return made + "|" + reuse;
    }
}
