using System;
using System.Collections.Generic;

namespace ZelvaEngine
{
    // How DrawTexture fits a texture into its rectangle.
    public enum ScaleMode { StretchToFill = 0, ScaleAndCrop = 1, ScaleToFit = 2 }

    // The controls written over the style calls: the skin, boxes, text fields, sliders and
    // scrollbars, groups, scroll views, grids and textures.
    public partial class GUI
    {
        internal static GUISkin s_Skin;
        private static GUISkin s_DefaultSkin;

        // The skin the controls without a style use; the game's built-in skin unless a script
        // sets another (null goes back to the built-in one). Each OnGUI pass starts with the
        // built-in skin.
        public static GUISkin skin
        {
            get
            {
                if (s_Skin != null)
                    return s_Skin;
                return DefaultSkin();
            }
            set
            {
                s_Skin = value;
                GUISkin shown = skin;
                if (shown != null && shown.font != null)
                    GUIStyle.SetDefaultFontForGUI(shown.font);
            }
        }

        internal static GUISkin DefaultSkin()
        {
            if (s_DefaultSkin != null)
                return s_DefaultSkin;
            GUISkin loaded = null;
            try
            {
                loaded = GUIUtility.GetDefaultSkin() as GUISkin;
            }
            catch (Exception)
            {
                loaded = null;
            }
            s_DefaultSkin = loaded != null ? loaded : GUISkin.CreateFallback();
            return s_DefaultSkin;
        }

        public static void Box(Rect position, string text) { Box(position, GUIContent.Temp(text), skin.box); }
        public static void Box(Rect position, Texture image) { Box(position, GUIContent.Temp(image), skin.box); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, skin.box); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, GUIContent.Temp(text), style); }
        public static void Box(Rect position, Texture image, GUIStyle style) { Box(position, GUIContent.Temp(image), style); }
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            if (style == null)
                throw new ArgumentNullException("style");
            int id = GUIUtility.GetControlID(s_BoxHint, FocusType.Passive);
            Event e = Event.current;
            if (e != null && e.type == EventType.Repaint)
                style.Draw(position, content ?? GUIContent.none, id);
        }
        private static readonly int s_BoxHint = "Box".GetHashCode();

        // True every frame the mouse button is held on the button.
        public static bool RepeatButton(Rect position, string text) { return RepeatButton(position, GUIContent.Temp(text), skin.button); }
        public static bool RepeatButton(Rect position, Texture image) { return RepeatButton(position, GUIContent.Temp(image), skin.button); }
        public static bool RepeatButton(Rect position, GUIContent content) { return RepeatButton(position, content, skin.button); }
        public static bool RepeatButton(Rect position, string text, GUIStyle style) { return RepeatButton(position, GUIContent.Temp(text), style); }
        public static bool RepeatButton(Rect position, Texture image, GUIStyle style) { return RepeatButton(position, GUIContent.Temp(image), style); }
        public static bool RepeatButton(Rect position, GUIContent content, GUIStyle style)
        {
            if (style == null)
                throw new ArgumentNullException("style");
            int id = GUIUtility.GetControlID(s_RepeatButtonHint, FocusType.Native, position);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition))
                    {
                        GUIUtility.hotControl = id;
                        e.Use();
                    }
                    return false;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl != id)
                        return false;
                    GUIUtility.hotControl = 0;
                    e.Use();
                    return position.Contains(e.mousePosition);
                case EventType.Repaint:
                    style.Draw(position, content ?? GUIContent.none, id);
                    return id == GUIUtility.hotControl && position.Contains(e.mousePosition);
            }
            return false;
        }
        private static readonly int s_RepeatButtonHint = "repeatButton".GetHashCode();

        // Text input: a click gives the field keyboard focus; typed characters are appended
        // (up to maxLength when it is not negative) and Backspace removes the last one.
        public static string TextField(Rect position, string text) { return TextField(position, text, -1, skin.textField); }
        public static string TextField(Rect position, string text, int maxLength) { return TextField(position, text, maxLength, skin.textField); }
        public static string TextField(Rect position, string text, GUIStyle style) { return TextField(position, text, -1, style); }
        public static string TextField(Rect position, string text, int maxLength, GUIStyle style) { return DoTextField(position, text, maxLength, false, style, '\0'); }
        public static string TextArea(Rect position, string text) { return TextArea(position, text, -1, skin.textArea); }
        public static string TextArea(Rect position, string text, int maxLength) { return TextArea(position, text, maxLength, skin.textArea); }
        public static string TextArea(Rect position, string text, GUIStyle style) { return TextArea(position, text, -1, style); }
        public static string TextArea(Rect position, string text, int maxLength, GUIStyle style) { return DoTextField(position, text, maxLength, true, style, '\0'); }
        public static string PasswordField(Rect position, string password, char maskChar) { return PasswordField(position, password, maskChar, -1, skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength) { return PasswordField(position, password, maskChar, maxLength, skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, GUIStyle style) { return PasswordField(position, password, maskChar, -1, style); }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength, GUIStyle style)
        {
            return DoTextField(position, password, maxLength, false, style, maskChar == '\0' ? '*' : maskChar);
        }

        private static readonly int s_TextFieldHint = "TextField".GetHashCode();
        private static string DoTextField(Rect position, string text, int maxLength, bool multiline, GUIStyle style, char mask)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            if (style == null)
                throw new ArgumentNullException("style");
            if (maxLength >= 0 && text.Length > maxLength)
                text = text.Substring(0, maxLength);
            int id = GUIUtility.GetControlID(s_TextFieldHint, FocusType.Keyboard, position);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition))
                    {
                        GUIUtility.hotControl = id;
                        GUIUtility.keyboardControl = id;
                        e.Use();
                    }
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl == id)
                    {
                        GUIUtility.hotControl = 0;
                        e.Use();
                    }
                    break;
                case EventType.KeyDown:
                    if (GUIUtility.keyboardControl != id)
                        break;
                    if (e.keyCode == KeyCode.Backspace)
                    {
                        if (text.Length > 0)
                        {
                            text = text.Substring(0, text.Length - 1);
                            changed = true;
                        }
                        e.Use();
                    }
                    else if (e.keyCode == KeyCode.Escape && !multiline)
                    {
                        GUIUtility.keyboardControl = 0;
                        e.Use();
                    }
                    else
                    {
                        char c = e.character;
                        if (c == '\r')
                            c = '\n';
                        bool printable = c >= ' ' || (multiline && c == '\n');
                        if (c == '\t' || !printable)
                            break;
                        if (maxLength < 0 || text.Length < maxLength)
                        {
                            text += c;
                            changed = true;
                        }
                        e.Use();
                    }
                    break;
                case EventType.Repaint:
                    GUIContent shown = GUIContent.Temp(mask != '\0' ? new string(mask, text.Length) : text);
                    if (GUIUtility.keyboardControl == id)
                        style.DrawWithTextSelection(position, shown, id, shown.text.Length, shown.text.Length);
                    else
                        style.Draw(position, shown, id);
                    break;
            }
            return text;
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return HorizontalSlider(position, value, leftValue, rightValue, skin.horizontalSlider, skin.horizontalSliderThumb);
        }
        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0f, leftValue, rightValue, slider, thumb, true, GUIUtility.GetControlID(s_SliderHint, FocusType.Native, position));
        }
        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return VerticalSlider(position, value, topValue, bottomValue, skin.verticalSlider, skin.verticalSliderThumb);
        }
        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0f, topValue, bottomValue, slider, thumb, false, GUIUtility.GetControlID(s_SliderHint, FocusType.Native, position));
        }
        // A scrollbar's value runs from leftValue to rightValue - size; size is the visible part.
        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue)
        {
            return HorizontalScrollbar(position, value, size, leftValue, rightValue, skin.horizontalScrollbar);
        }
        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            return Slider(position, value, size, leftValue, rightValue, style, skin.horizontalScrollbarThumb, true,
                          GUIUtility.GetControlID(s_ScrollbarHint, FocusType.Passive, position));
        }
        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
        {
            return VerticalScrollbar(position, value, size, topValue, bottomValue, skin.verticalScrollbar);
        }
        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            return Slider(position, value, size, topValue, bottomValue, style, skin.verticalScrollbarThumb, false,
                          GUIUtility.GetControlID(s_ScrollbarHint, FocusType.Passive, position));
        }
        private static readonly int s_SliderHint = "Slider".GetHashCode();
        private static readonly int s_ScrollbarHint = "Scrollbar".GetHashCode();

        // A value between start and end - size that the mouse drags along the rectangle.
        public static float Slider(Rect position, float value, float size, float start, float end, GUIStyle slider, GUIStyle thumb, bool horiz, int id)
        {
            if (slider == null)
                throw new ArgumentNullException("slider");
            if (thumb == null)
                throw new ArgumentNullException("thumb");
            float low = Mathf.Min(start, end), high = Mathf.Max(start, end);
            float span = Mathf.Max(0f, high - low - size);
            value = Mathf.Clamp(value, low, low + span);
            float length = horiz ? position.width : position.height;
            float thumbFixed = horiz ? thumb.fixedWidth : thumb.fixedHeight;
            float total = high - low;
            float thumbLength = size > 0f && total > 0f ? Mathf.Max(length * size / total, thumbFixed > 0f ? thumbFixed : 8f)
                                                        : (thumbFixed > 0f ? thumbFixed : Mathf.Min(12f, length));
            thumbLength = Mathf.Min(thumbLength, length);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition) && e.button == 0)
                    {
                        GUIUtility.hotControl = id;
                        value = ValueAt(position, e.mousePosition, thumbLength, low, span, horiz, start > end);
                        changed = true;
                        e.Use();
                    }
                    break;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == id)
                    {
                        value = ValueAt(position, e.mousePosition, thumbLength, low, span, horiz, start > end);
                        changed = true;
                        e.Use();
                    }
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl == id)
                    {
                        GUIUtility.hotControl = 0;
                        e.Use();
                    }
                    break;
                case EventType.Repaint:
                    slider.Draw(position, GUIContent.none, id);
                    float t = span > 0f ? (value - low) / span : 0f;
                    if (start > end)
                        t = 1f - t;
                    float offset = (length - thumbLength) * t;
                    Rect thumbRect = horiz ? new Rect(position.x + offset, position.y, thumbLength, position.height)
                                           : new Rect(position.x, position.y + offset, position.width, thumbLength);
                    thumb.Draw(thumbRect, GUIContent.none, id);
                    break;
            }
            return value;
        }

        private static float ValueAt(Rect position, Vector2 mouse, float thumbLength, float low, float span, bool horiz, bool reversed)
        {
            float along = horiz ? mouse.x - position.x : mouse.y - position.y;
            float length = (horiz ? position.width : position.height) - thumbLength;
            float t = length > 0f ? Mathf.Clamp01((along - thumbLength * 0.5f) / length) : 0f;
            if (reversed)
                t = 1f - t;
            return low + span * t;
        }

        // Buttons of which one is selected; the index of the selected one.
        public static int Toolbar(Rect position, int selected, string[] texts) { return Toolbar(position, selected, GUIContent.Temp(texts), skin.button); }
        public static int Toolbar(Rect position, int selected, GUIContent[] contents) { return Toolbar(position, selected, contents, skin.button); }
        public static int Toolbar(Rect position, int selected, string[] texts, GUIStyle style) { return Toolbar(position, selected, GUIContent.Temp(texts), style); }
        public static int Toolbar(Rect position, int selected, GUIContent[] contents, GUIStyle style)
        {
            if (contents == null)
                throw new ArgumentNullException("contents");
            return SelectionGrid(position, selected, contents, Mathf.Max(1, contents.Length), style);
        }
        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount) { return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, skin.button); }
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount) { return SelectionGrid(position, selected, contents, xCount, skin.button); }
        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount, GUIStyle style) { return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, style); }
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style)
        {
            if (contents == null)
                throw new ArgumentNullException("contents");
            if (style == null)
                throw new ArgumentNullException("style");
            if (contents.Length == 0)
                return selected;
            int columns = Mathf.Max(1, xCount);
            int rows = (contents.Length + columns - 1) / columns;
            float gapX = style.margin.horizontal * 0.5f, gapY = style.margin.vertical * 0.5f;
            float cellW = (position.width - gapX * (columns - 1)) / columns;
            float cellH = (position.height - gapY * (rows - 1)) / rows;
            for (int i = 0; i < contents.Length; ++i)
            {
                Rect cell = new Rect(position.x + (i % columns) * (cellW + gapX), position.y + (i / columns) * (cellH + gapY), cellW, cellH);
                bool on = i == selected;
                if (Toggle(cell, on, contents[i] ?? GUIContent.none, style) != on)
                {
                    selected = i;
                    changed = true;
                }
            }
            return selected;
        }

        // A texture of any kind (a render texture too) drawn in the rectangle (on repaint), through
        // a style's background.
        public static void DrawTexture(Rect position, Texture image) { DrawTexture(position, image, ScaleMode.StretchToFill, true, 0f); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode) { DrawTexture(position, image, scaleMode, true, 0f); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend) { DrawTexture(position, image, scaleMode, alphaBlend, 0f); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
        {
            Event e = Event.current;
            if (e == null || e.type != EventType.Repaint)
                return;
            if (image == null)
            {
                Debug.LogError("Texture is null");
                return;
            }
            float aspect = imageAspect != 0f ? imageAspect : (image.height != 0 ? (float)image.width / image.height : 1f);
            Rect r = position;
            if (scaleMode != ScaleMode.StretchToFill && position.height > 0f)
            {
                float boxAspect = position.width / position.height;
                bool wider = aspect > boxAspect;
                if ((scaleMode == ScaleMode.ScaleToFit) == wider)
                {
                    float h = position.width / aspect;
                    r = new Rect(position.x, position.y + (position.height - h) * 0.5f, position.width, h);
                }
                else
                {
                    float w = position.height * aspect;
                    r = new Rect(position.x + (position.width - w) * 0.5f, position.y, w, position.height);
                }
            }
            if (s_TextureStyle == null)
                s_TextureStyle = new GUIStyle();
            s_TextureStyle.normal.SetBackgroundInternal(image);
            GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
            try
            {
                s_TextureStyle.Draw(new Rect(r.x - position.x, r.y - position.y, r.width, r.height), false, false, false, false);
            }
            finally
            {
                GUIClip.Pop();
                s_TextureStyle.normal.background = null;
            }
        }
        private static GUIStyle s_TextureStyle;

        // A group moves the origin of the controls inside it to its corner and clips them.
        public static void BeginGroup(Rect position) { BeginGroup(position, GUIContent.none, GUIStyle.none); }
        public static void BeginGroup(Rect position, string text) { BeginGroup(position, GUIContent.Temp(text), GUIStyle.none); }
        public static void BeginGroup(Rect position, Texture image) { BeginGroup(position, GUIContent.Temp(image), GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIContent content) { BeginGroup(position, content, GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIStyle style) { BeginGroup(position, GUIContent.none, style); }
        public static void BeginGroup(Rect position, string text, GUIStyle style) { BeginGroup(position, GUIContent.Temp(text), style); }
        public static void BeginGroup(Rect position, Texture image, GUIStyle style) { BeginGroup(position, GUIContent.Temp(image), style); }
        public static void BeginGroup(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_BeginGroupHint, FocusType.Passive);
            Event e = Event.current;
            if (style != null && style != GUIStyle.none && e != null && e.type == EventType.Repaint)
                style.Draw(position, content ?? GUIContent.none, id);
            GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
        }
        public static void EndGroup() { GUIClip.Pop(); }
        private static readonly int s_BeginGroupHint = "BeginGroup".GetHashCode();

        // What EndScrollView needs of its BeginScrollView.
        internal sealed class ScrollViewState
        {
            internal Rect position, visibleRect, viewRect;
            internal Vector2 scrollPosition;
        }
        internal static readonly Stack<ScrollViewState> s_ScrollViews = new Stack<ScrollViewState>();

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, skin.horizontalScrollbar, skin.verticalScrollbar, skin.scrollView);
        }
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, skin.horizontalScrollbar,
                                   skin.verticalScrollbar, skin.scrollView);
        }
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, horizontalScrollbar, verticalScrollbar, skin.scrollView);
        }
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar,
                                   skin.scrollView);
        }
        internal static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                                GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, GUIStyle background)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar,
                                   background, null);
        }
        internal static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                                GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, GUIStyle background, GUIScrollGroup layout)
        {
            if (horizontalScrollbar == null)
                horizontalScrollbar = GUIStyle.none;
            if (verticalScrollbar == null)
                verticalScrollbar = GUIStyle.none;
            int id = GUIUtility.GetControlID(s_ScrollviewHint, FocusType.Passive);
            Event e = Event.current;
            if (layout != null && e.type == EventType.Layout)
            {
                // The automatic layout is measuring: its rectangles are not known yet, so the
                // position stays as the script gave it.
                ScrollViewState measuring = new ScrollViewState();
                measuring.position = position;
                measuring.visibleRect = position;
                measuring.viewRect = viewRect;
                measuring.scrollPosition = scrollPosition;
                s_ScrollViews.Push(measuring);
                GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
                return scrollPosition;
            }
            float barWidth = verticalScrollbar.fixedWidth != 0f ? verticalScrollbar.fixedWidth : 15f;
            float barHeight = horizontalScrollbar.fixedHeight != 0f ? horizontalScrollbar.fixedHeight : 15f;
            bool needH = alwaysShowHorizontal || viewRect.width > position.width;
            bool needV = alwaysShowVertical || viewRect.height > position.height;
            if (needH && !needV)
                needV = viewRect.height > position.height - barHeight;
            if (needV && !needH)
                needH = viewRect.width > position.width - barWidth;
            Rect visible = new Rect(position.x, position.y, position.width - (needV ? barWidth : 0f), position.height - (needH ? barHeight : 0f));

            if (e.type == EventType.Repaint && background != null && background != GUIStyle.none)
                background.Draw(position, GUIContent.none, id);
            if (e.type == EventType.ScrollWheel && position.Contains(e.mousePosition))
            {
                scrollPosition.x += e.delta.x * 20f;
                scrollPosition.y += e.delta.y * 20f;
                changed = true;
                e.Use();
            }
            scrollPosition.x = Mathf.Clamp(scrollPosition.x, 0f, Mathf.Max(0f, viewRect.width - visible.width));
            scrollPosition.y = Mathf.Clamp(scrollPosition.y, 0f, Mathf.Max(0f, viewRect.height - visible.height));
            if (needH)
                scrollPosition.x = HorizontalScrollbar(new Rect(position.x, visible.yMax, visible.width, barHeight), scrollPosition.x,
                                                       Mathf.Min(visible.width, viewRect.width), 0f, Mathf.Max(viewRect.width, visible.width), horizontalScrollbar);
            if (needV)
                scrollPosition.y = VerticalScrollbar(new Rect(visible.xMax, position.y, barWidth, visible.height), scrollPosition.y,
                                                     Mathf.Min(visible.height, viewRect.height), 0f, Mathf.Max(viewRect.height, visible.height), verticalScrollbar);

            ScrollViewState state = new ScrollViewState();
            state.position = position;
            state.visibleRect = visible;
            state.viewRect = viewRect;
            state.scrollPosition = scrollPosition;
            s_ScrollViews.Push(state);
            GUIClip.Push(visible, new Vector2(Mathf.Round(-scrollPosition.x - viewRect.x), Mathf.Round(-scrollPosition.y - viewRect.y)), Vector2.zero, false);
            return scrollPosition;
        }
        private static readonly int s_ScrollviewHint = "scrollView".GetHashCode();

        public static void EndScrollView() { EndScrollView(true); }
        public static void EndScrollView(bool handleScrollWheel)
        {
            if (s_ScrollViews.Count == 0)
            {
                Debug.LogError("EndScrollView called without a matching BeginScrollView");
                return;
            }
            s_ScrollViews.Pop();
            GUIClip.Pop();
        }
    }

    public sealed partial class GUIStyle
    {
        // A style named by a string is the current skin's style of that name.
        public static implicit operator GUIStyle(string str)
        {
            if (str == null)
                throw new ArgumentNullException("str");
            return GUI.skin.GetStyle(str);
        }

        public override string ToString() { return "GUIStyle '" + name + "'"; }
    }
}

namespace ZelvaEngine
{
    public partial class GUI
    {
        // The transformation of the GUI's coordinates to the screen's.
        public static Matrix4x4 matrix { get { return GUIClip.GetMatrix(); } set { GUIClip.SetMatrix(value); } }

        // A part of a texture (texCoords in 0-1 texture space) stretched over the rectangle.
        public static void DrawTextureWithTexCoords(Rect position, Texture image, Rect texCoords) { DrawTextureWithTexCoords(position, image, texCoords, true); }
        public static void DrawTextureWithTexCoords(Rect position, Texture image, Rect texCoords, bool alphaBlend)
        {
            Event e = Event.current;
            if (e == null || e.type != EventType.Repaint)
                return;
            if (image == null)
            {
                Debug.LogError("Texture is null");
                return;
            }
            if (texCoords.width == 0f || texCoords.height == 0f)
                return;
            // The whole texture, scaled and moved so that the texture rectangle covers the
            // position, clipped to the position.
            float w = position.width / texCoords.width, h = position.height / texCoords.height;
            Rect whole = new Rect(-texCoords.x * w, -(1f - texCoords.yMax) * h, w, h);
            if (s_TextureStyle == null)
                s_TextureStyle = new GUIStyle();
            s_TextureStyle.normal.SetBackgroundInternal(image);
            GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
            try
            {
                s_TextureStyle.Draw(whole, false, false, false, false);
            }
            finally
            {
                GUIClip.Pop();
                s_TextureStyle.normal.background = null;
            }
        }
    }

    public partial class GUILayout
    {
        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue, params GUILayoutOption[] options)
        {
            return HorizontalScrollbar(value, size, leftValue, rightValue, GUI.skin.horizontalScrollbar, options);
        }
        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue, GUIStyle style, params GUILayoutOption[] options)
        {
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp("mmmm"), style, options);
            return GUI.HorizontalScrollbar(r, value, size, leftValue, rightValue, style);
        }
        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue, params GUILayoutOption[] options)
        {
            return VerticalScrollbar(value, size, topValue, bottomValue, GUI.skin.verticalScrollbar, options);
        }
        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue, GUIStyle style, params GUILayoutOption[] options)
        {
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp("\n\n\n\n\n"), style, options);
            return GUI.VerticalScrollbar(r, value, size, topValue, bottomValue, style);
        }
    }
}
