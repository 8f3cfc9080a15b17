using System;
using ZelvaEngine;

// Reads and writes canvases and canvas groups through their script properties.
public static class CanvasBindingProbe
{
    public static string SetModeThroughNested(Canvas nested)
    {
        string before = nested.isRootCanvas + " " + (int)nested.renderMode;
        nested.renderMode = RenderMode.ScreenSpaceOverlay;
        return before + " -> " + (int)nested.renderMode;
    }

    public static string Describe(Canvas canvas)
    {
        return canvas.isRootCanvas + " " + (int)canvas.renderMode + " " + canvas.scaleFactor + " " +
               canvas.referencePixelsPerUnit + " " + canvas.planeDistance + " " + canvas.sortingOrder + " " +
               (canvas.worldCamera == null ? "no camera" : "camera");
    }

    public static string SetRootValues(Canvas canvas)
    {
        canvas.scaleFactor = 2;
        canvas.referencePixelsPerUnit = 50;
        canvas.planeDistance = 7;
        canvas.overridePixelPerfect = true;
        return canvas.scaleFactor + " " + canvas.referencePixelsPerUnit + " " + canvas.planeDistance + " " +
               canvas.overridePixelPerfect;
    }

    public static string Group(CanvasGroup group)
    {
        string before = group.alpha + " " + group.interactable + " " + group.blocksRaycasts + " " + group.ignoreParentGroups;
        group.alpha = 0.25f;
        group.interactable = false;
        group.blocksRaycasts = false;
        group.ignoreParentGroups = true;
        return before + " -> " + group.alpha + " " + group.interactable + " " + group.blocksRaycasts + " " +
               group.ignoreParentGroups;
    }

    public static string NullSelf(Canvas canvas)
    {
        try
        {
            return "mode " + (int)canvas.renderMode;
        }
        catch (NullReferenceException)
        {
            return "NullReferenceException";
        }
    }
}
