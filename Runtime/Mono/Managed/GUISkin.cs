using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // The look of the immediate-mode GUI: one style per kind of control, the custom styles a
    // game adds, and the text-editing settings. The built-in game skin is stored with these
    // fields, in this order.
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] private Font m_Font;
        [SerializeField] private GUIStyle m_box;
        [SerializeField] private GUIStyle m_button;
        [SerializeField] private GUIStyle m_toggle;
        [SerializeField] private GUIStyle m_label;
        [SerializeField] private GUIStyle m_textField;
        [SerializeField] private GUIStyle m_textArea;
        [SerializeField] private GUIStyle m_window;
        [SerializeField] private GUIStyle m_horizontalSlider;
        [SerializeField] private GUIStyle m_horizontalSliderThumb;
        [SerializeField] private GUIStyle m_verticalSlider;
        [SerializeField] private GUIStyle m_verticalSliderThumb;
        [SerializeField] private GUIStyle m_horizontalScrollbar;
        [SerializeField] private GUIStyle m_horizontalScrollbarThumb;
        [SerializeField] private GUIStyle m_horizontalScrollbarLeftButton;
        [SerializeField] private GUIStyle m_horizontalScrollbarRightButton;
        [SerializeField] private GUIStyle m_verticalScrollbar;
        [SerializeField] private GUIStyle m_verticalScrollbarThumb;
        [SerializeField] private GUIStyle m_verticalScrollbarUpButton;
        [SerializeField] private GUIStyle m_verticalScrollbarDownButton;
        [SerializeField] private GUIStyle m_ScrollView;
        [SerializeField] private GUIStyle[] m_CustomStyles;
        [SerializeField] private GUISettings m_Settings = new GUISettings();

        // The styles by name (without case), rebuilt when a style is replaced.
        private Dictionary<string, GUIStyle> m_Styles;

        public Font font { get { return m_Font; } set { m_Font = value; if (GUI.s_Skin == this) GUIStyle.SetDefaultFontForGUI(value); } }
        public GUIStyle box { get { return Style(ref m_box, "box"); } set { Replace(ref m_box, value); } }
        public GUIStyle button { get { return Style(ref m_button, "button"); } set { Replace(ref m_button, value); } }
        public GUIStyle toggle { get { return Style(ref m_toggle, "toggle"); } set { Replace(ref m_toggle, value); } }
        public GUIStyle label { get { return Style(ref m_label, "label"); } set { Replace(ref m_label, value); } }
        public GUIStyle textField { get { return Style(ref m_textField, "textfield"); } set { Replace(ref m_textField, value); } }
        public GUIStyle textArea { get { return Style(ref m_textArea, "textarea"); } set { Replace(ref m_textArea, value); } }
        public GUIStyle window { get { return Style(ref m_window, "window"); } set { Replace(ref m_window, value); } }
        public GUIStyle horizontalSlider { get { return Style(ref m_horizontalSlider, "horizontalslider"); } set { Replace(ref m_horizontalSlider, value); } }
        public GUIStyle horizontalSliderThumb { get { return Style(ref m_horizontalSliderThumb, "horizontalsliderthumb"); } set { Replace(ref m_horizontalSliderThumb, value); } }
        public GUIStyle verticalSlider { get { return Style(ref m_verticalSlider, "verticalslider"); } set { Replace(ref m_verticalSlider, value); } }
        public GUIStyle verticalSliderThumb { get { return Style(ref m_verticalSliderThumb, "verticalsliderthumb"); } set { Replace(ref m_verticalSliderThumb, value); } }
        public GUIStyle horizontalScrollbar { get { return Style(ref m_horizontalScrollbar, "horizontalscrollbar"); } set { Replace(ref m_horizontalScrollbar, value); } }
        public GUIStyle horizontalScrollbarThumb { get { return Style(ref m_horizontalScrollbarThumb, "horizontalscrollbarthumb"); } set { Replace(ref m_horizontalScrollbarThumb, value); } }
        public GUIStyle horizontalScrollbarLeftButton { get { return Style(ref m_horizontalScrollbarLeftButton, "horizontalscrollbarleftbutton"); } set { Replace(ref m_horizontalScrollbarLeftButton, value); } }
        public GUIStyle horizontalScrollbarRightButton { get { return Style(ref m_horizontalScrollbarRightButton, "horizontalscrollbarrightbutton"); } set { Replace(ref m_horizontalScrollbarRightButton, value); } }
        public GUIStyle verticalScrollbar { get { return Style(ref m_verticalScrollbar, "verticalscrollbar"); } set { Replace(ref m_verticalScrollbar, value); } }
        public GUIStyle verticalScrollbarThumb { get { return Style(ref m_verticalScrollbarThumb, "verticalscrollbarthumb"); } set { Replace(ref m_verticalScrollbarThumb, value); } }
        public GUIStyle verticalScrollbarUpButton { get { return Style(ref m_verticalScrollbarUpButton, "verticalscrollbarupbutton"); } set { Replace(ref m_verticalScrollbarUpButton, value); } }
        public GUIStyle verticalScrollbarDownButton { get { return Style(ref m_verticalScrollbarDownButton, "verticalscrollbardownbutton"); } set { Replace(ref m_verticalScrollbarDownButton, value); } }
        public GUIStyle scrollView { get { return Style(ref m_ScrollView, "scrollview"); } set { Replace(ref m_ScrollView, value); } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; m_Styles = null; } }
        public GUISettings settings { get { if (m_Settings == null) m_Settings = new GUISettings(); return m_Settings; } }

        // The style of that name (the built-in kinds by their names, then the custom styles),
        // or null.
        public GUIStyle FindStyle(string styleName)
        {
            if (styleName == null)
                throw new ArgumentNullException("styleName");
            if (m_Styles == null)
                BuildStyleCache();
            GUIStyle style;
            return m_Styles.TryGetValue(styleName, out style) ? style : null;
        }

        // As FindStyle, but a missing style is warned about and answered with GUIStyle.none.
        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            Event e = Event.current;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "' " + (e != null ? e.type.ToString() : ""));
            return GUIStyle.none;
        }

        public IEnumerator<GUIStyle> GetEnumerator()
        {
            if (m_Styles == null)
                BuildStyleCache();
            return m_Styles.Values.GetEnumerator();
        }

        private void BuildStyleCache()
        {
            Dictionary<string, GUIStyle> styles = new Dictionary<string, GUIStyle>(StringComparer.OrdinalIgnoreCase);
            styles["box"] = box;
            styles["button"] = button;
            styles["toggle"] = toggle;
            styles["label"] = label;
            styles["window"] = window;
            styles["textfield"] = textField;
            styles["textarea"] = textArea;
            styles["horizontalslider"] = horizontalSlider;
            styles["horizontalsliderthumb"] = horizontalSliderThumb;
            styles["verticalslider"] = verticalSlider;
            styles["verticalsliderthumb"] = verticalSliderThumb;
            styles["horizontalscrollbar"] = horizontalScrollbar;
            styles["horizontalscrollbarthumb"] = horizontalScrollbarThumb;
            styles["horizontalscrollbarleftbutton"] = horizontalScrollbarLeftButton;
            styles["horizontalscrollbarrightbutton"] = horizontalScrollbarRightButton;
            styles["verticalscrollbar"] = verticalScrollbar;
            styles["verticalscrollbarthumb"] = verticalScrollbarThumb;
            styles["verticalscrollbarupbutton"] = verticalScrollbarUpButton;
            styles["verticalscrollbardownbutton"] = verticalScrollbarDownButton;
            styles["scrollview"] = scrollView;
            if (m_CustomStyles != null)
                foreach (GUIStyle custom in m_CustomStyles)
                    if (custom != null && !string.IsNullOrEmpty(custom.name))
                        styles[custom.name] = custom;
            m_Styles = styles;
        }

        private void Replace(ref GUIStyle field, GUIStyle value)
        {
            field = value;
            m_Styles = null;
        }

        // A style the skin's data lacks gets the settings of that kind of control.
        private GUIStyle Style(ref GUIStyle field, string kind)
        {
            if (field == null)
                field = DefaultStyle(kind);
            return field;
        }

        internal static GUIStyle DefaultStyle(string kind)
        {
            GUIStyle s = new GUIStyle();
            s.name = kind;
            s.normal.textColor = new Color(0.9f, 0.9f, 0.9f, 1f);
            switch (kind)
            {
                case "label":
                    s.padding = new RectOffset(3, 3, 3, 3);
                    s.margin = new RectOffset(4, 4, 4, 4);
                    s.wordWrap = true;
                    break;
                case "button":
                case "toggle":
                    s.padding = new RectOffset(6, 6, 3, 3);
                    s.margin = new RectOffset(4, 4, 4, 4);
                    s.alignment = kind == "button" ? TextAnchor.MiddleCenter : TextAnchor.MiddleLeft;
                    if (kind == "toggle")
                    {
                        s.padding = new RectOffset(15, 0, 3, 0);
                        s.stretchWidth = false;
                    }
                    break;
                case "box":
                    s.padding = new RectOffset(4, 4, 4, 4);
                    s.margin = new RectOffset(4, 4, 4, 4);
                    s.alignment = TextAnchor.UpperCenter;
                    break;
                case "textfield":
                case "textarea":
                    s.padding = new RectOffset(3, 3, 3, 3);
                    s.margin = new RectOffset(4, 4, 4, 4);
                    s.clipping = TextClipping.Clip;
                    s.wordWrap = kind == "textarea";
                    break;
                case "window":
                    s.padding = new RectOffset(8, 8, 20, 8);
                    s.alignment = TextAnchor.UpperCenter;
                    s.stretchWidth = true;
                    break;
                case "horizontalslider":
                case "horizontalscrollbar":
                    s.fixedHeight = kind == "horizontalslider" ? 12f : 15f;
                    s.margin = new RectOffset(4, 4, 4, 4);
                    break;
                case "verticalslider":
                case "verticalscrollbar":
                    s.fixedWidth = kind == "verticalslider" ? 12f : 15f;
                    s.stretchWidth = false;
                    s.stretchHeight = true;
                    s.margin = new RectOffset(4, 4, 4, 4);
                    break;
                case "horizontalsliderthumb":
                case "verticalsliderthumb":
                    s.fixedWidth = 12f;
                    s.fixedHeight = 12f;
                    break;
                case "horizontalscrollbarthumb":
                    s.fixedHeight = 15f;
                    break;
                case "verticalscrollbarthumb":
                    s.fixedWidth = 15f;
                    break;
                case "scrollview":
                    s.stretchWidth = true;
                    s.stretchHeight = true;
                    break;
            }
            return s;
        }

        // Makes this skin the built-in game skin: the font, and every kind of control with its
        // usual sizes, text colours and backgrounds. The textures come in the built-in table's
        // order: box, button (active, hover, on hover, on, normal), horizontal scrollbar thumb,
        // horizontal scrollbar, horizontal slider, slider thumb (active, normal, hover), toggle
        // (active, hover, on hover, on, on active, normal), vertical scrollbar thumb, vertical
        // scrollbar, vertical slider, window (on, normal), text field (normal, on, hover).
        internal void MakeBuiltinLook(Font font, Texture2D[] textures)
        {
            if (textures == null || textures.Length < 26)
                throw new ArgumentException("the game skin takes 26 textures");
            m_Font = font;
            Color text = new Color(0.9f, 0.9f, 0.9f, 1f);
            Color bright = new Color(1f, 1f, 1f, 1f);

            m_box = Looked("box", 6, textures[0], null, null, null, null, null, null);
            m_box.normal.textColor = new Color(0.8f, 0.8f, 0.8f, 1f);
            m_button = Looked("button", 6, textures[5], textures[2], textures[1], textures[4], textures[3], textures[1], null);
            m_button.hover.textColor = bright;
            m_button.active.textColor = bright;
            m_button.onNormal.textColor = bright;
            m_toggle = Looked("toggle", 6, textures[17], textures[13], textures[12], textures[15], textures[14], textures[16], null);
            m_label = Looked("label", 0, null, null, null, null, null, null, null);
            m_textField = Looked("textfield", 3, textures[23], textures[25], null, textures[24], null, null, textures[24]);
            m_textArea = Looked("textarea", 3, textures[23], textures[25], null, textures[24], null, null, textures[24]);
            m_window = Looked("window", 8, textures[22], null, null, textures[21], null, null, null);
            m_window.border = new RectOffset(8, 8, 18, 8);
            m_horizontalSlider = Looked("horizontalslider", 3, textures[8], null, null, null, null, null, null);
            m_horizontalSliderThumb = Looked("horizontalsliderthumb", 4, textures[10], textures[11], textures[9], null, null, null, null);
            m_verticalSlider = Looked("verticalslider", 3, textures[20], null, null, null, null, null, null);
            m_verticalSliderThumb = Looked("verticalsliderthumb", 4, textures[10], textures[11], textures[9], null, null, null, null);
            m_horizontalScrollbar = Looked("horizontalscrollbar", 4, textures[7], null, null, null, null, null, null);
            m_horizontalScrollbarThumb = Looked("horizontalscrollbarthumb", 4, textures[6], null, null, null, null, null, null);
            m_horizontalScrollbarLeftButton = Looked("horizontalscrollbarleftbutton", 0, null, null, null, null, null, null, null);
            m_horizontalScrollbarRightButton = Looked("horizontalscrollbarrightbutton", 0, null, null, null, null, null, null, null);
            m_verticalScrollbar = Looked("verticalscrollbar", 4, textures[19], null, null, null, null, null, null);
            m_verticalScrollbarThumb = Looked("verticalscrollbarthumb", 4, textures[18], null, null, null, null, null, null);
            m_verticalScrollbarUpButton = Looked("verticalscrollbarupbutton", 0, null, null, null, null, null, null, null);
            m_verticalScrollbarDownButton = Looked("verticalscrollbardownbutton", 0, null, null, null, null, null, null, null);
            m_ScrollView = Looked("scrollview", 0, null, null, null, null, null, null, null);
            m_label.normal.textColor = text;
            m_CustomStyles = new GUIStyle[0];
            m_Styles = null;
        }

        // A kind's default style with its backgrounds (null leaves a look without one) and the
        // same border on every side.
        private static GUIStyle Looked(string kind, int border, Texture2D normal, Texture2D hover, Texture2D active,
                                       Texture2D onNormal, Texture2D onHover, Texture2D onActive, Texture2D focused)
        {
            GUIStyle s = DefaultStyle(kind);
            s.border = new RectOffset(border, border, border, border);
            s.normal.background = normal;
            s.hover.background = hover;
            s.active.background = active;
            s.onNormal.background = onNormal;
            s.onHover.background = onHover;
            s.onActive.background = onActive;
            s.focused.background = focused;
            if (hover != null)
                s.hover.textColor = new Color(1f, 1f, 1f, 1f);
            if (onNormal != null)
                s.onNormal.textColor = new Color(0.95f, 0.95f, 1f, 1f);
            return s;
        }

        // The skin used while no skin asset can be read: every kind of control with its usual
        // sizes, no textures.
        internal static GUISkin CreateFallback()
        {
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            if (ReferenceEquals(skin, null))
                return null;
            skin.name = "GameSkin";
            return skin;
        }
    }

    // The text-editing settings of a skin.
    [Serializable]
    public sealed class GUISettings
    {
        [SerializeField] private bool m_DoubleClickSelectsWord = true;
        [SerializeField] private bool m_TripleClickSelectsLine = true;
        [SerializeField] private Color m_CursorColor = Color.white;
        // Flashes per second; below zero the system's caret blink rate is used.
        [SerializeField] private float m_CursorFlashSpeed = -1f;
        [SerializeField] private Color m_SelectionColor = new Color(0.5f, 0.5f, 1f, 1f);

        public bool doubleClickSelectsWord { get { return m_DoubleClickSelectsWord; } set { m_DoubleClickSelectsWord = value; } }
        public bool tripleClickSelectsLine { get { return m_TripleClickSelectsLine; } set { m_TripleClickSelectsLine = value; } }
        public Color cursorColor { get { return m_CursorColor; } set { m_CursorColor = value; } }
        public float cursorFlashSpeed
        {
            get { return m_CursorFlashSpeed >= 0f ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed(); }
            set { m_CursorFlashSpeed = value; }
        }
        public Color selectionColor { get { return m_SelectionColor; } set { m_SelectionColor = value; } }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float Internal_GetCursorFlashSpeed();
    }
}
