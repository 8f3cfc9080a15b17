namespace ZelvaEngine
{
    // The root of a tree of UI elements. Scripts learn here when the canvases are about to
    // rebuild their geometry for the frame.
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        // Raised once per frame, after LateUpdate, before the canvases apply their changes.
        public static event WillRenderCanvases willRenderCanvases;

        // Called by the engine's canvas frame hook.
        static void SendWillRenderCanvases()
        {
            if (willRenderCanvases != null)
                willRenderCanvases();
        }
    }
}
