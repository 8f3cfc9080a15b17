using System;
using System.Collections.Generic;

namespace ZelvaEngine
{
    // A size or stretch request for one control of the automatic layout (GUILayout.Width, ...).
    public sealed class GUILayoutOption
    {
        internal enum Type
        {
            fixedWidth,
            fixedHeight,
            minWidth,
            maxWidth,
            minHeight,
            maxHeight,
            stretchWidth,
            stretchHeight,
            spacing
        }

        internal readonly Type type;
        internal readonly float value;

        internal GUILayoutOption(Type type, float value)
        {
            this.type = type;
            this.value = value;
        }
    }

    // One rectangle of the automatic layout: the sizes it asks for (from its style, its content
    // and its options), whether it takes extra room, and the rectangle the layout gave it.
    internal class GUILayoutEntry
    {
        internal static readonly Rect kDummyRect = new Rect(0f, 0f, 1f, 1f);

        public float minWidth, maxWidth, minHeight, maxHeight;
        public bool stretchWidth, stretchHeight;
        public Rect rect = new Rect(0f, 0f, 0f, 0f);
        // Margins kept as numbers: the style's offsets are read once, when the entry is made.
        public int marginLeft, marginRight, marginTop, marginBottom;
        // A space or a flexible space: no margins, never collapses with its neighbours.
        public bool isSpace;
        protected GUIStyle m_Style;

        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            SetStyle(style ?? GUIStyle.none);
        }

        public GUIStyle style { get { return m_Style; } }

        public virtual void SetStyle(GUIStyle style)
        {
            m_Style = style;
            stretchWidth = style.fixedWidth == 0f && style.stretchWidth;
            stretchHeight = style.fixedHeight == 0f && style.stretchHeight;
            RectOffset margin = style.margin;
            marginLeft = margin.left;
            marginRight = margin.right;
            marginTop = margin.top;
            marginBottom = margin.bottom;
            if (style.fixedWidth != 0f)
                minWidth = maxWidth = style.fixedWidth;
            if (style.fixedHeight != 0f)
                minHeight = maxHeight = style.fixedHeight;
        }

        public virtual void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (GUILayoutOption option in options)
            {
                if (option == null)
                    continue;
                float v = option.value;
                switch (option.type)
                {
                    case GUILayoutOption.Type.fixedWidth: minWidth = maxWidth = v; stretchWidth = false; break;
                    case GUILayoutOption.Type.fixedHeight: minHeight = maxHeight = v; stretchHeight = false; break;
                    case GUILayoutOption.Type.minWidth: minWidth = v; if (maxWidth < minWidth) maxWidth = minWidth; break;
                    case GUILayoutOption.Type.maxWidth:
                        maxWidth = v;
                        if (minWidth > maxWidth) minWidth = maxWidth;
                        stretchWidth = false;
                        break;
                    case GUILayoutOption.Type.minHeight: minHeight = v; if (maxHeight < minHeight) maxHeight = minHeight; break;
                    case GUILayoutOption.Type.maxHeight:
                        maxHeight = v;
                        if (minHeight > maxHeight) minHeight = maxHeight;
                        stretchHeight = false;
                        break;
                    case GUILayoutOption.Type.stretchWidth: stretchWidth = v != 0f; break;
                    case GUILayoutOption.Type.stretchHeight: stretchHeight = v != 0f; break;
                }
            }
        }

        // Sizes first (widths, then heights once the widths are known), positions after.
        public virtual void CalcWidth() {}
        public virtual void CalcHeight() {}
        public virtual void SetHorizontal(float x, float width) { rect.x = x; rect.width = width; }
        public virtual void SetVertical(float y, float height) { rect.y = y; rect.height = height; }

        public override string ToString()
        {
            return GetType().Name + " " + rect + " w " + minWidth + "-" + maxWidth + (stretchWidth ? "+" : "") +
                   " h " + minHeight + "-" + maxHeight + (stretchHeight ? "+" : "");
        }
    }

    // A word-wrapped control: its width range comes from its words, its height from the width
    // it was given.
    internal sealed class GUIWordWrapSizeEntry : GUILayoutEntry
    {
        private readonly GUIContent m_Content;
        private readonly bool m_FixedHeight;

        public GUIWordWrapSizeEntry(GUIStyle style, GUIContent content, GUILayoutOption[] options)
            : base(0f, 0f, 0f, 0f, style)
        {
            m_Content = new GUIContent(content);
            float min, max;
            style.CalcMinMaxWidth(m_Content, out min, out max);
            minWidth = min;
            maxWidth = max;
            if (style.fixedWidth != 0f)
                minWidth = maxWidth = style.fixedWidth;
            ApplyOptions(options);
            if (options != null)
                foreach (GUILayoutOption option in options)
                    if (option != null && option.type == GUILayoutOption.Type.fixedHeight)
                        m_FixedHeight = true;
            m_FixedHeight |= style.fixedHeight != 0f;
        }

        public override void CalcHeight()
        {
            if (m_FixedHeight)
                return;
            float h = style.CalcHeight(m_Content, rect.width);
            minHeight = maxHeight = h;
        }
    }

    // A row or a column of entries, laid out along its axis with the entries' margins between
    // them (the larger of two neighbouring margins) and its style's padding around them.
    internal class GUILayoutGroup : GUILayoutEntry
    {
        public readonly List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        public bool isVertical = true;
        public float spacing;
        public int windowID = -1;
        private int m_Cursor;
        protected bool m_UserWidth, m_UserHeight;

        public GUILayoutGroup() : base(0f, 0f, 0f, 0f, GUIStyle.none) {}
        public GUILayoutGroup(GUIStyle style, GUILayoutOption[] options) : base(0f, 0f, 0f, 0f, style)
        {
            ApplyOptions(options);
        }

        public override void ApplyOptions(GUILayoutOption[] options)
        {
            base.ApplyOptions(options);
            if (options == null)
                return;
            foreach (GUILayoutOption option in options)
            {
                if (option == null)
                    continue;
                switch (option.type)
                {
                    case GUILayoutOption.Type.fixedWidth:
                    case GUILayoutOption.Type.minWidth:
                    case GUILayoutOption.Type.maxWidth: m_UserWidth = true; break;
                    case GUILayoutOption.Type.fixedHeight:
                    case GUILayoutOption.Type.minHeight:
                    case GUILayoutOption.Type.maxHeight: m_UserHeight = true; break;
                    case GUILayoutOption.Type.spacing: spacing = option.value; break;
                }
            }
        }

        public void Add(GUILayoutEntry entry) { entries.Add(entry); }
        public void ResetCursor() { m_Cursor = 0; }

        // The next entry the Layout event placed, or null when this event asks for more.
        public GUILayoutEntry GetNext()
        {
            return m_Cursor < entries.Count ? entries[m_Cursor++] : null;
        }

        public Rect GetLast()
        {
            if (m_Cursor == 0)
            {
                Debug.LogError("You cannot call GetLast immediately after beginning a group.");
                return kDummyRect;
            }
            return entries[m_Cursor - 1].rect;
        }

        private RectOffset Padding() { return style.padding; }

        // The room between two neighbours along the axis and at the two ends.
        private float Gap(GUILayoutEntry before, GUILayoutEntry after)
        {
            float a = isVertical ? before.marginBottom : before.marginRight;
            float b = isVertical ? after.marginTop : after.marginLeft;
            return Mathf.Max(a, b) + spacing;
        }
        private float LeadingRoom(RectOffset padding)
        {
            if (entries.Count == 0)
                return isVertical ? padding.top : padding.left;
            GUILayoutEntry first = entries[0];
            return isVertical ? Mathf.Max(padding.top, first.marginTop) : Mathf.Max(padding.left, first.marginLeft);
        }
        private float TrailingRoom(RectOffset padding)
        {
            if (entries.Count == 0)
                return isVertical ? padding.bottom : padding.right;
            GUILayoutEntry last = entries[entries.Count - 1];
            return isVertical ? Mathf.Max(padding.bottom, last.marginBottom) : Mathf.Max(padding.right, last.marginRight);
        }
        private float AxisRoom(RectOffset padding)
        {
            float room = LeadingRoom(padding) + TrailingRoom(padding);
            for (int i = 1; i < entries.Count; ++i)
                room += Gap(entries[i - 1], entries[i]);
            return room;
        }

        public override void CalcWidth()
        {
            float childMin, childMax;
            bool childStretch;
            MeasureChildren(true, out childMin, out childMax, out childStretch);
            Fit(ref minWidth, ref maxWidth, ref stretchWidth, childMin, childMax, childStretch, m_UserWidth, style.fixedWidth);
        }

        public override void CalcHeight()
        {
            float childMin, childMax;
            bool childStretch;
            MeasureChildren(false, out childMin, out childMax, out childStretch);
            Fit(ref minHeight, ref maxHeight, ref stretchHeight, childMin, childMax, childStretch, m_UserHeight, style.fixedHeight);
        }

        // What the children need across one axis (widths or heights), the padding and the
        // margins between them included; the children measure themselves first.
        protected void MeasureChildren(bool widths, out float childMin, out float childMax, out bool childStretch)
        {
            foreach (GUILayoutEntry e in entries)
            {
                if (widths)
                    e.CalcWidth();
                else
                    e.CalcHeight();
            }
            RectOffset padding = Padding();
            childMin = 0f;
            childMax = 0f;
            childStretch = false;
            if (isVertical == widths)
            {
                // Across the group: the widest (or tallest) child with its margins.
                foreach (GUILayoutEntry e in entries)
                {
                    float room = widths ? Mathf.Max(padding.left, e.marginLeft) + Mathf.Max(padding.right, e.marginRight)
                                        : Mathf.Max(padding.top, e.marginTop) + Mathf.Max(padding.bottom, e.marginBottom);
                    childMin = Mathf.Max(childMin, (widths ? e.minWidth : e.minHeight) + room);
                    childMax = Mathf.Max(childMax, (widths ? e.maxWidth : e.maxHeight) + room);
                    childStretch |= widths ? e.stretchWidth : e.stretchHeight;
                }
                if (entries.Count == 0)
                    childMin = childMax = widths ? padding.horizontal : padding.vertical;
                return;
            }
            // Along the group: every child and the room between them.
            float axisRoom = AxisRoom(padding);
            childMin = childMax = axisRoom;
            foreach (GUILayoutEntry e in entries)
            {
                childMin += widths ? e.minWidth : e.minHeight;
                childMax += widths ? e.maxWidth : e.maxHeight;
                childStretch |= widths ? e.stretchWidth : e.stretchHeight;
            }
        }

        // The group's own range: what its children need, unless its options or style fix it.
        private static void Fit(ref float min, ref float max, ref bool stretch, float childMin, float childMax, bool childStretch,
                                bool user, float fixedSize)
        {
            if (fixedSize != 0f)
            {
                min = max = fixedSize;
                stretch = false;
                return;
            }
            if (user)
            {
                // Options name the sizes; what the options leave open follows the children. A
                // maximum the options give holds even when the children need more.
                if (max != 0f)
                    min = min == 0f ? Mathf.Min(childMin, max) : Mathf.Min(min, max);
                else
                {
                    if (min == 0f)
                        min = childMin;
                    max = Mathf.Max(childMax, min);
                }
                return;
            }
            min = childMin;
            max = Mathf.Max(childMax, childMin);
            stretch |= childStretch;
        }

        public override void SetHorizontal(float x, float width)
        {
            base.SetHorizontal(x, width);
            RectOffset padding = Padding();
            if (isVertical)
            {
                foreach (GUILayoutEntry e in entries)
                {
                    float left = Mathf.Max(padding.left, e.marginLeft);
                    float room = width - left - Mathf.Max(padding.right, e.marginRight);
                    float w = e.stretchWidth ? Mathf.Max(room, e.minWidth) : Mathf.Clamp(room, e.minWidth, e.maxWidth);
                    e.SetHorizontal(x + left, w);
                }
                return;
            }
            float[] sizes = Distribute(width - AxisRoom(padding), false);
            float cursor = x + LeadingRoom(padding);
            for (int i = 0; i < entries.Count; ++i)
            {
                if (i > 0)
                    cursor += Gap(entries[i - 1], entries[i]);
                entries[i].SetHorizontal(cursor, sizes[i]);
                cursor += sizes[i];
            }
        }

        public override void SetVertical(float y, float height)
        {
            base.SetVertical(y, height);
            RectOffset padding = Padding();
            if (!isVertical)
            {
                foreach (GUILayoutEntry e in entries)
                {
                    float top = Mathf.Max(padding.top, e.marginTop);
                    float room = height - top - Mathf.Max(padding.bottom, e.marginBottom);
                    float h = e.stretchHeight ? Mathf.Max(room, e.minHeight) : Mathf.Clamp(room, e.minHeight, e.maxHeight);
                    e.SetVertical(y + top, h);
                }
                return;
            }
            float[] sizes = Distribute(height - AxisRoom(padding), true);
            float cursor = y + LeadingRoom(padding);
            for (int i = 0; i < entries.Count; ++i)
            {
                if (i > 0)
                    cursor += Gap(entries[i - 1], entries[i]);
                entries[i].SetVertical(cursor, sizes[i]);
                cursor += sizes[i];
            }
        }

        // Sizes along the axis: every entry its minimum; room beyond the minimums goes to the
        // entries below their maximum, in proportion to how far below they are; room beyond
        // the maximums is shared equally by the entries that stretch.
        private float[] Distribute(float available, bool vertical)
        {
            int n = entries.Count;
            float[] sizes = new float[n];
            float sumMin = 0f, sumMax = 0f;
            int stretchers = 0;
            for (int i = 0; i < n; ++i)
            {
                GUILayoutEntry e = entries[i];
                float lo = vertical ? e.minHeight : e.minWidth;
                float hi = Mathf.Max(lo, vertical ? e.maxHeight : e.maxWidth);
                sizes[i] = lo;
                sumMin += lo;
                sumMax += hi;
                if (vertical ? e.stretchHeight : e.stretchWidth)
                    ++stretchers;
            }
            if (available <= sumMin)
                return sizes;
            float t = sumMax > sumMin ? Mathf.Min(1f, (available - sumMin) / (sumMax - sumMin)) : 1f;
            float extra = available > sumMax ? available - sumMax : 0f;
            for (int i = 0; i < n; ++i)
            {
                GUILayoutEntry e = entries[i];
                float lo = vertical ? e.minHeight : e.minWidth;
                float hi = Mathf.Max(lo, vertical ? e.maxHeight : e.maxWidth);
                sizes[i] = lo + (hi - lo) * t;
                if (stretchers > 0 && (vertical ? e.stretchHeight : e.stretchWidth))
                    sizes[i] += extra / stretchers;
            }
            return sizes;
        }
    }

    // A scroll view's content: a column as tall and wide as its children want, shown through
    // a viewport that takes what room its parent gives.
    internal sealed class GUIScrollGroup : GUILayoutGroup
    {
        public float contentWidth, contentHeight;
        public bool needsHorizontal, needsVertical;
        private float m_InnerWidth;
        private bool m_BarReserved;
        public GUIStyle horizontalScrollbar, verticalScrollbar;

        public GUIScrollGroup(GUIStyle style, GUILayoutOption[] options) : base(style, options)
        {
            stretchWidth = true;
            stretchHeight = true;
            ApplyOptions(options);
        }

        // The content is as wide as its children want; the viewport needs only room for a
        // scrollbar unless the options size it, and may grow to show all of the content.
        public override void CalcWidth()
        {
            float childMin, childMax;
            bool childStretch;
            MeasureChildren(true, out childMin, out childMax, out childStretch);
            contentWidth = childMin;
            float bar = ScrollbarWidth(verticalScrollbar);
            ViewportRange(ref minWidth, ref maxWidth, m_UserWidth, childMin, childMax, bar);
        }

        public override void SetHorizontal(float x, float width)
        {
            needsHorizontal = contentWidth > width;
            m_InnerWidth = needsHorizontal ? contentWidth : width;
            m_BarReserved = false;
            // The children lie in the scrolled content, whose origin is the viewport's corner.
            base.SetHorizontal(0f, m_InnerWidth);
            rect.x = x;
            rect.width = width;
        }

        public override void CalcHeight()
        {
            float childMin, childMax;
            bool childStretch;
            MeasureChildren(false, out childMin, out childMax, out childStretch);
            contentHeight = childMin;
            float bar = ScrollbarWidth(horizontalScrollbar);
            ViewportRange(ref minHeight, ref maxHeight, m_UserHeight, childMin, childMax, bar);
        }

        private static void ViewportRange(ref float min, ref float max, bool user, float childMin, float childMax, float bar)
        {
            if (user && max != 0f)
            {
                if (min == 0f || min > max)
                    min = Mathf.Min(Mathf.Min(childMin, bar + 12f), max);
                return;
            }
            if (!user || min == 0f)
                min = Mathf.Min(childMin, bar + 12f);
            max = Mathf.Max(childMax + bar, min);
        }

        public override void SetVertical(float y, float height)
        {
            needsVertical = contentHeight > height;
            if (needsVertical && !m_BarReserved && !needsHorizontal)
            {
                // The vertical scrollbar takes its width from the content: lay the children out
                // narrower and measure their heights again.
                m_BarReserved = true;
                float x = rect.x, width = rect.width;
                base.SetHorizontal(0f, Mathf.Max(0f, m_InnerWidth - ScrollbarWidth(verticalScrollbar)));
                rect.x = x;
                rect.width = width;
                float childMin, childMax;
                bool childStretch;
                MeasureChildren(false, out childMin, out childMax, out childStretch);
                contentHeight = childMin;
            }
            float inner = needsVertical ? contentHeight : height;
            base.SetVertical(0f, inner);
            rect.y = y;
            rect.height = height;
        }

        private static float ScrollbarWidth(GUIStyle style)
        {
            if (style == null)
                return 0f;
            return style.fixedWidth != 0f ? style.fixedWidth : 15f;
        }
    }

    // The automatic layout's state: for each script behaviour and each window, the layout the
    // Layout event built, which the later events of the same frame read back in order.
    public partial class GUILayoutUtility
    {
        internal sealed class LayoutCache
        {
            internal GUILayoutGroup topLevel = new GUILayoutGroup();
            internal readonly Stack<GUILayoutGroup> groups = new Stack<GUILayoutGroup>();
            internal readonly List<GUILayoutGroup> areas = new List<GUILayoutGroup>();
            internal int areaCursor;
            internal bool laidOut;
            // A window whose rectangle the script gives: its layout does not move it.
            internal bool forcedRect;
            internal bool warned;
            internal LayoutCache() { groups.Push(topLevel); }
        }

        private static readonly Dictionary<int, LayoutCache> s_StoredLayouts = new Dictionary<int, LayoutCache>();
        private static readonly Dictionary<int, LayoutCache> s_StoredWindows = new Dictionary<int, LayoutCache>();
        internal static LayoutCache current = new LayoutCache();
        internal static readonly GUIStyle spaceStyle = NewSpaceStyle();

        private static GUIStyle NewSpaceStyle()
        {
            GUIStyle style = new GUIStyle();
            style.stretchWidth = false;
            return style;
        }

        private static bool IsLayoutEvent()
        {
            Event e = Event.current;
            return e != null && e.type == EventType.Layout;
        }

        internal static LayoutCache SelectIDList(int instanceID, bool isWindow)
        {
            Dictionary<int, LayoutCache> store = isWindow ? s_StoredWindows : s_StoredLayouts;
            LayoutCache cache;
            if (!store.TryGetValue(instanceID, out cache))
            {
                cache = new LayoutCache();
                store[instanceID] = cache;
            }
            current = cache;
            return cache;
        }

        // The start of an OnGUI pass of a behaviour that uses the automatic layout.
        internal static void Begin(int instanceID)
        {
            LayoutCache cache = SelectIDList(instanceID, false);
            StartPass(cache, -1, null, null);
        }

        private static void StartPass(LayoutCache cache, int windowID, GUIStyle style, GUILayoutOption[] options)
        {
            if (IsLayoutEvent())
            {
                cache.topLevel = style != null ? new GUILayoutGroup(style, options) : new GUILayoutGroup();
                cache.topLevel.windowID = windowID;
                cache.areas.Clear();
                cache.laidOut = false;
            }
            else
                ResetCursors(cache.topLevel);
            cache.areaCursor = 0;
            cache.warned = false;
            cache.groups.Clear();
            cache.groups.Push(cache.topLevel);
        }

        private static void ResetCursors(GUILayoutGroup group)
        {
            group.ResetCursor();
        }

        // The start of a window function's pass (GUI.Window and GUILayout.Window).
        internal static void BeginWindow(int windowID, GUIStyle style, GUILayoutOption[] options)
        {
            LayoutCache cache = SelectIDList(windowID, true);
            StartPass(cache, windowID, style ?? GUIStyle.none, options);
        }

        // After the Layout event's OnGUI (or window function): sizes and places every entry.
        internal static void Layout()
        {
            LayoutCache cache = current;
            GUILayoutGroup top = cache.topLevel;
            if (top.windowID == -1)
            {
                top.CalcWidth();
                top.SetHorizontal(0f, Screen.width);
                top.CalcHeight();
                top.SetVertical(0f, Screen.height);
            }
            else
            {
                Rect r = GetWindowRect(top.windowID);
                top.CalcWidth();
                // The window's rectangle is its smallest size; its controls may make it larger.
                float width = cache.forcedRect ? r.width : Mathf.Max(r.width, top.minWidth);
                top.SetHorizontal(0f, width);
                top.CalcHeight();
                float height = cache.forcedRect ? r.height : Mathf.Max(r.height, top.minHeight);
                top.SetVertical(0f, height);
                if (!cache.forcedRect)
                    MoveWindow(top.windowID, new Rect(r.x, r.y, width, height));
            }
            foreach (GUILayoutGroup area in cache.areas)
            {
                area.CalcWidth();
                area.SetHorizontal(0f, area.minWidth);
                area.CalcHeight();
                area.SetVertical(0f, area.minHeight);
            }
            cache.laidOut = true;
        }

        private static GUILayoutGroup TopGroup()
        {
            return current.groups.Count > 0 ? current.groups.Peek() : current.topLevel;
        }

        // A rectangle for a control of this content in this style, within the current group.
        public static Rect GetRect(GUIContent content, GUIStyle style) { return DoGetRect(content, style, null); }
        public static Rect GetRect(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return DoGetRect(content, style, options); }
        public static Rect GetRect(float width, float height) { return DoGetRect(width, width, height, height, GUIStyle.none, null); }
        public static Rect GetRect(float width, float height, GUIStyle style) { return DoGetRect(width, width, height, height, style, null); }
        public static Rect GetRect(float width, float height, params GUILayoutOption[] options) { return DoGetRect(width, width, height, height, GUIStyle.none, options); }
        public static Rect GetRect(float width, float height, GUIStyle style, params GUILayoutOption[] options) { return DoGetRect(width, width, height, height, style, options); }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight) { return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, GUIStyle.none, null); }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style) { return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, style, null); }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, params GUILayoutOption[] options) { return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, GUIStyle.none, options); }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, style, options);
        }

        // A rectangle of this width-to-height ratio.
        public static Rect GetAspectRect(float aspect) { return GetAspectRect(aspect, GUIStyle.none, null); }
        public static Rect GetAspectRect(float aspect, GUIStyle style) { return GetAspectRect(aspect, style, null); }
        public static Rect GetAspectRect(float aspect, params GUILayoutOption[] options) { return GetAspectRect(aspect, GUIStyle.none, options); }
        public static Rect GetAspectRect(float aspect, GUIStyle style, params GUILayoutOption[] options)
        {
            if (aspect <= 0f || float.IsNaN(aspect))
                throw new ArgumentException("The aspect ratio must be positive.", "aspect");
            if (!IsLayoutEvent())
                return NextRect();
            GUIAspectSizeEntry entry = new GUIAspectSizeEntry(aspect, style ?? GUIStyle.none, options);
            TopGroup().Add(entry);
            return GUILayoutEntry.kDummyRect;
        }

        // The rectangle of the control the layout placed last in the current group.
        public static Rect GetLastRect()
        {
            if (IsLayoutEvent() || !current.laidOut)
                return GUILayoutEntry.kDummyRect;
            return TopGroup().GetLast();
        }

        internal static Rect DoGetRect(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            if (style == null)
                throw new ArgumentNullException("style");
            if (!IsLayoutEvent())
                return NextRect();
            GUIContent shown = content ?? GUIContent.none;
            GUILayoutEntry entry;
            if (style.wordWrap)
                entry = new GUIWordWrapSizeEntry(style, shown, options);
            else
            {
                Vector2 size = style.CalcSize(shown);
                entry = new GUILayoutEntry(size.x, size.x, size.y, size.y, style);
                entry.ApplyOptions(options);
            }
            TopGroup().Add(entry);
            return GUILayoutEntry.kDummyRect;
        }

        internal static Rect DoGetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, GUILayoutOption[] options)
        {
            if (!IsLayoutEvent())
                return NextRect();
            GUILayoutEntry entry = new GUILayoutEntry(minWidth, maxWidth, minHeight, maxHeight, style ?? GUIStyle.none);
            entry.ApplyOptions(options);
            TopGroup().Add(entry);
            return GUILayoutEntry.kDummyRect;
        }

        internal static void AddSpace(float pixels, bool flexible)
        {
            if (!IsLayoutEvent())
            {
                NextRect();
                return;
            }
            GUILayoutGroup group = TopGroup();
            GUILayoutEntry entry = new GUILayoutEntry(0f, 0f, 0f, 0f, spaceStyle);
            entry.isSpace = true;
            entry.marginLeft = entry.marginRight = entry.marginTop = entry.marginBottom = 0;
            if (group.isVertical)
            {
                entry.minHeight = entry.maxHeight = pixels;
                entry.stretchHeight = flexible;
            }
            else
            {
                entry.minWidth = entry.maxWidth = pixels;
                entry.stretchWidth = flexible;
            }
            group.Add(entry);
        }

        // The next entry's rectangle outside the Layout event; a dummy before the first layout.
        private static Rect NextRect()
        {
            if (!current.laidOut)
                return GUILayoutEntry.kDummyRect;
            GUILayoutEntry next = TopGroup().GetNext();
            if (next == null)
            {
                Mismatch();
                return GUILayoutEntry.kDummyRect;
            }
            return next.rect;
        }

        // A script that places other controls in a later event than in the Layout event gets
        // dummy rectangles for them, with one warning per pass.
        private static void Mismatch()
        {
            if (current.warned)
                return;
            current.warned = true;
            Event e = Event.current;
            Debug.LogWarning("GUILayout: the controls of the " + (e != null ? e.rawType.ToString() : "") +
                             " event differ from those of the Layout event; the controls without a layout get a placeholder rectangle");
        }

        internal static GUILayoutGroup BeginLayoutGroup(GUIStyle style, GUILayoutOption[] options, bool vertical)
        {
            GUILayoutGroup group;
            if (IsLayoutEvent() || !current.laidOut)
            {
                group = new GUILayoutGroup(style ?? GUIStyle.none, options);
                group.isVertical = vertical;
                if (IsLayoutEvent())
                    TopGroup().Add(group);
            }
            else
            {
                group = TopGroup().GetNext() as GUILayoutGroup;
                if (group == null || group is GUIScrollGroup)
                {
                    Mismatch();
                    group = new GUILayoutGroup(style ?? GUIStyle.none, options);
                    group.isVertical = vertical;
                }
                else
                    group.ResetCursor();
            }
            current.groups.Push(group);
            return group;
        }

        internal static GUIScrollGroup BeginScrollGroup(GUIStyle style, GUIStyle horizontal, GUIStyle vertical, GUILayoutOption[] options)
        {
            GUIScrollGroup group;
            if (IsLayoutEvent() || !current.laidOut)
            {
                group = new GUIScrollGroup(style ?? GUIStyle.none, options);
                group.horizontalScrollbar = horizontal;
                group.verticalScrollbar = vertical;
                if (IsLayoutEvent())
                    TopGroup().Add(group);
            }
            else
            {
                group = TopGroup().GetNext() as GUIScrollGroup;
                if (group == null)
                {
                    Mismatch();
                    group = new GUIScrollGroup(style ?? GUIStyle.none, options);
                    group.horizontalScrollbar = horizontal;
                    group.verticalScrollbar = vertical;
                }
                else
                    group.ResetCursor();
            }
            current.groups.Push(group);
            return group;
        }

        internal static void EndLayoutGroup()
        {
            if (current.groups.Count <= 1)
            {
                Debug.LogError("EndLayoutGroup: BeginLayoutGroup must be called first.");
                return;
            }
            current.groups.Pop();
        }

        // An area: a column of fixed size, laid out on its own, whose rectangles are relative
        // to the area (the area's GUI group moves the origin there).
        internal static GUILayoutGroup BeginArea(Rect screenRect, GUIStyle style)
        {
            LayoutCache cache = current;
            GUILayoutGroup group;
            if (IsLayoutEvent() || !cache.laidOut || cache.areaCursor >= cache.areas.Count)
            {
                GUILayoutOption[] size = { GUILayout.Width(screenRect.width), GUILayout.Height(screenRect.height) };
                group = new GUILayoutGroup(style ?? GUIStyle.none, size);
                if (IsLayoutEvent())
                    cache.areas.Add(group);
            }
            else
            {
                group = cache.areas[cache.areaCursor];
                group.ResetCursor();
            }
            ++cache.areaCursor;
            cache.groups.Push(group);
            return group;
        }
    }

    // A control whose height follows its width at a fixed ratio.
    internal sealed class GUIAspectSizeEntry : GUILayoutEntry
    {
        private readonly float m_Aspect;

        public GUIAspectSizeEntry(float aspect, GUIStyle style, GUILayoutOption[] options) : base(0f, 0f, 0f, 0f, style)
        {
            m_Aspect = aspect;
            ApplyOptions(options);
            if (maxWidth == 0f && minWidth == 0f)
                stretchWidth = true;
        }

        public override void CalcHeight()
        {
            minHeight = maxHeight = rect.width / m_Aspect;
        }
    }

    // Controls placed by the automatic layout: each asks GUILayoutUtility for its rectangle and
    // draws there with the current skin's style.
    public partial class GUILayout
    {
        public static void Label(string text, params GUILayoutOption[] options) { DoLabel(GUIContent.Temp(text), GUI.skin.label, options); }
        public static void Label(Texture image, params GUILayoutOption[] options) { DoLabel(GUIContent.Temp(image), GUI.skin.label, options); }
        public static void Label(GUIContent content, params GUILayoutOption[] options) { DoLabel(content, GUI.skin.label, options); }
        public static void Label(string text, GUIStyle style, params GUILayoutOption[] options) { DoLabel(GUIContent.Temp(text), style, options); }
        public static void Label(Texture image, GUIStyle style, params GUILayoutOption[] options) { DoLabel(GUIContent.Temp(image), style, options); }
        public static void Label(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { DoLabel(content, style, options); }
        private static void DoLabel(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUI.Label(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static void Box(string text, params GUILayoutOption[] options) { DoBox(GUIContent.Temp(text), GUI.skin.box, options); }
        public static void Box(Texture image, params GUILayoutOption[] options) { DoBox(GUIContent.Temp(image), GUI.skin.box, options); }
        public static void Box(GUIContent content, params GUILayoutOption[] options) { DoBox(content, GUI.skin.box, options); }
        public static void Box(string text, GUIStyle style, params GUILayoutOption[] options) { DoBox(GUIContent.Temp(text), style, options); }
        public static void Box(Texture image, GUIStyle style, params GUILayoutOption[] options) { DoBox(GUIContent.Temp(image), style, options); }
        public static void Box(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { DoBox(content, style, options); }
        private static void DoBox(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUI.Box(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool Button(string text, params GUILayoutOption[] options) { return DoButton(GUIContent.Temp(text), GUI.skin.button, options); }
        public static bool Button(Texture image, params GUILayoutOption[] options) { return DoButton(GUIContent.Temp(image), GUI.skin.button, options); }
        public static bool Button(GUIContent content, params GUILayoutOption[] options) { return DoButton(content, GUI.skin.button, options); }
        public static bool Button(string text, GUIStyle style, params GUILayoutOption[] options) { return DoButton(GUIContent.Temp(text), style, options); }
        public static bool Button(Texture image, GUIStyle style, params GUILayoutOption[] options) { return DoButton(GUIContent.Temp(image), style, options); }
        public static bool Button(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return DoButton(content, style, options); }
        private static bool DoButton(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUI.Button(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool RepeatButton(string text, params GUILayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(text), GUI.skin.button, options); }
        public static bool RepeatButton(GUIContent content, params GUILayoutOption[] options) { return DoRepeatButton(content, GUI.skin.button, options); }
        public static bool RepeatButton(string text, GUIStyle style, params GUILayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(text), style, options); }
        public static bool RepeatButton(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return DoRepeatButton(content, style, options); }
        private static bool DoRepeatButton(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUI.RepeatButton(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool Toggle(bool value, string text, params GUILayoutOption[] options) { return DoToggle(value, GUIContent.Temp(text), GUI.skin.toggle, options); }
        public static bool Toggle(bool value, Texture image, params GUILayoutOption[] options) { return DoToggle(value, GUIContent.Temp(image), GUI.skin.toggle, options); }
        public static bool Toggle(bool value, GUIContent content, params GUILayoutOption[] options) { return DoToggle(value, content, GUI.skin.toggle, options); }
        public static bool Toggle(bool value, string text, GUIStyle style, params GUILayoutOption[] options) { return DoToggle(value, GUIContent.Temp(text), style, options); }
        public static bool Toggle(bool value, Texture image, GUIStyle style, params GUILayoutOption[] options) { return DoToggle(value, GUIContent.Temp(image), style, options); }
        public static bool Toggle(bool value, GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return DoToggle(value, content, style, options); }
        private static bool DoToggle(bool value, GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUI.Toggle(GUILayoutUtility.GetRect(content, style, options), value, content, style);
        }

        public static string TextField(string text, params GUILayoutOption[] options) { return DoTextField(text, -1, false, GUI.skin.textField, options); }
        public static string TextField(string text, int maxLength, params GUILayoutOption[] options) { return DoTextField(text, maxLength, false, GUI.skin.textField, options); }
        public static string TextField(string text, GUIStyle style, params GUILayoutOption[] options) { return DoTextField(text, -1, false, style, options); }
        public static string TextField(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options) { return DoTextField(text, maxLength, false, style, options); }
        public static string TextArea(string text, params GUILayoutOption[] options) { return DoTextField(text, -1, true, GUI.skin.textArea, options); }
        public static string TextArea(string text, int maxLength, params GUILayoutOption[] options) { return DoTextField(text, maxLength, true, GUI.skin.textArea, options); }
        public static string TextArea(string text, GUIStyle style, params GUILayoutOption[] options) { return DoTextField(text, -1, true, style, options); }
        public static string TextArea(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options) { return DoTextField(text, maxLength, true, style, options); }
        public static string PasswordField(string password, char maskChar, params GUILayoutOption[] options)
        {
            return PasswordField(password, maskChar, -1, GUI.skin.textField, options);
        }
        public static string PasswordField(string password, char maskChar, int maxLength, params GUILayoutOption[] options)
        {
            return PasswordField(password, maskChar, maxLength, GUI.skin.textField, options);
        }
        public static string PasswordField(string password, char maskChar, GUIStyle style, params GUILayoutOption[] options)
        {
            return PasswordField(password, maskChar, -1, style, options);
        }
        public static string PasswordField(string password, char maskChar, int maxLength, GUIStyle style, params GUILayoutOption[] options)
        {
            GUIContent shown = GUIContent.Temp(new string(maskChar, (password ?? "").Length));
            Rect r = GUILayoutUtility.GetRect(shown, style, options);
            return GUI.PasswordField(r, password, maskChar, maxLength, style);
        }
        private static string DoTextField(string text, int maxLength, bool multiline, GUIStyle style, GUILayoutOption[] options)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            GUIContent shown = GUIContent.Temp(text.Length == 0 ? " " : text);
            Rect r = GUILayoutUtility.GetRect(shown, style, options);
            return multiline ? GUI.TextArea(r, text, maxLength, style) : GUI.TextField(r, text, maxLength, style);
        }

        public static float HorizontalSlider(float value, float leftValue, float rightValue, params GUILayoutOption[] options)
        {
            return HorizontalSlider(value, leftValue, rightValue, GUI.skin.horizontalSlider, GUI.skin.horizontalSliderThumb, options);
        }
        public static float HorizontalSlider(float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb, params GUILayoutOption[] options)
        {
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp("mmmm"), slider, options);
            return GUI.HorizontalSlider(r, value, leftValue, rightValue, slider, thumb);
        }
        public static float VerticalSlider(float value, float topValue, float bottomValue, params GUILayoutOption[] options)
        {
            return VerticalSlider(value, topValue, bottomValue, GUI.skin.verticalSlider, GUI.skin.verticalSliderThumb, options);
        }
        public static float VerticalSlider(float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb, params GUILayoutOption[] options)
        {
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp("\n\n\n\n\n"), slider, options);
            return GUI.VerticalSlider(r, value, topValue, bottomValue, slider, thumb);
        }

        public static int Toolbar(int selected, string[] texts, params GUILayoutOption[] options) { return Toolbar(selected, GUIContent.Temp(texts), GUI.skin.button, options); }
        public static int Toolbar(int selected, GUIContent[] contents, params GUILayoutOption[] options) { return Toolbar(selected, contents, GUI.skin.button, options); }
        public static int Toolbar(int selected, string[] texts, GUIStyle style, params GUILayoutOption[] options) { return Toolbar(selected, GUIContent.Temp(texts), style, options); }
        public static int Toolbar(int selected, GUIContent[] contents, GUIStyle style, params GUILayoutOption[] options)
        {
            return SelectionGrid(selected, contents, contents != null ? contents.Length : 1, style, options);
        }
        public static int SelectionGrid(int selected, string[] texts, int xCount, params GUILayoutOption[] options) { return SelectionGrid(selected, GUIContent.Temp(texts), xCount, GUI.skin.button, options); }
        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, params GUILayoutOption[] options) { return SelectionGrid(selected, contents, xCount, GUI.skin.button, options); }
        public static int SelectionGrid(int selected, string[] texts, int xCount, GUIStyle style, params GUILayoutOption[] options) { return SelectionGrid(selected, GUIContent.Temp(texts), xCount, style, options); }
        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, GUIStyle style, params GUILayoutOption[] options)
        {
            if (contents == null)
                throw new ArgumentNullException("contents");
            int columns = Mathf.Max(1, xCount);
            int rows = (contents.Length + columns - 1) / columns;
            float cellW = 0f, cellH = 0f;
            foreach (GUIContent c in contents)
            {
                Vector2 s = style.CalcSize(c ?? GUIContent.none);
                cellW = Mathf.Max(cellW, s.x);
                cellH = Mathf.Max(cellH, s.y);
            }
            float w = cellW * columns + style.margin.horizontal * (columns - 1);
            float h = cellH * rows + style.margin.vertical * Mathf.Max(0, rows - 1);
            Rect r = GUILayoutUtility.GetRect(w, w, h, h, style, options);
            return GUI.SelectionGrid(r, selected, contents, columns, style);
        }

        public static void Space(float pixels) { GUILayoutUtility.AddSpace(pixels, false); }
        public static void FlexibleSpace() { GUILayoutUtility.AddSpace(0f, true); }

        public static void BeginHorizontal(params GUILayoutOption[] options) { BeginHorizontal(GUIContent.none, GUIStyle.none, options); }
        public static void BeginHorizontal(GUIStyle style, params GUILayoutOption[] options) { BeginHorizontal(GUIContent.none, style, options); }
        public static void BeginHorizontal(string text, GUIStyle style, params GUILayoutOption[] options) { BeginHorizontal(GUIContent.Temp(text), style, options); }
        public static void BeginHorizontal(Texture image, GUIStyle style, params GUILayoutOption[] options) { BeginHorizontal(GUIContent.Temp(image), style, options); }
        public static void BeginHorizontal(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            GUILayoutGroup g = GUILayoutUtility.BeginLayoutGroup(style, options, false);
            DrawGroupBackground(g, content, style);
        }
        public static void EndHorizontal() { GUILayoutUtility.EndLayoutGroup(); }

        public static void BeginVertical(params GUILayoutOption[] options) { BeginVertical(GUIContent.none, GUIStyle.none, options); }
        public static void BeginVertical(GUIStyle style, params GUILayoutOption[] options) { BeginVertical(GUIContent.none, style, options); }
        public static void BeginVertical(string text, GUIStyle style, params GUILayoutOption[] options) { BeginVertical(GUIContent.Temp(text), style, options); }
        public static void BeginVertical(Texture image, GUIStyle style, params GUILayoutOption[] options) { BeginVertical(GUIContent.Temp(image), style, options); }
        public static void BeginVertical(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            GUILayoutGroup g = GUILayoutUtility.BeginLayoutGroup(style, options, true);
            DrawGroupBackground(g, content, style);
        }
        public static void EndVertical() { GUILayoutUtility.EndLayoutGroup(); }

        private static void DrawGroupBackground(GUILayoutGroup group, GUIContent content, GUIStyle style)
        {
            Event e = Event.current;
            if (style != null && style != GUIStyle.none && e != null && e.type == EventType.Repaint)
                style.Draw(group.rect, content, 0);
        }

        public static void BeginArea(Rect screenRect) { BeginArea(screenRect, GUIContent.none, GUIStyle.none); }
        public static void BeginArea(Rect screenRect, string text) { BeginArea(screenRect, GUIContent.Temp(text), GUIStyle.none); }
        public static void BeginArea(Rect screenRect, Texture image) { BeginArea(screenRect, GUIContent.Temp(image), GUIStyle.none); }
        public static void BeginArea(Rect screenRect, GUIContent content) { BeginArea(screenRect, content, GUIStyle.none); }
        public static void BeginArea(Rect screenRect, GUIStyle style) { BeginArea(screenRect, GUIContent.none, style); }
        public static void BeginArea(Rect screenRect, string text, GUIStyle style) { BeginArea(screenRect, GUIContent.Temp(text), style); }
        public static void BeginArea(Rect screenRect, Texture image, GUIStyle style) { BeginArea(screenRect, GUIContent.Temp(image), style); }
        public static void BeginArea(Rect screenRect, GUIContent content, GUIStyle style)
        {
            GUILayoutUtility.BeginArea(screenRect, style);
            GUI.BeginGroup(screenRect, content, style ?? GUIStyle.none);
        }
        public static void EndArea()
        {
            GUILayoutUtility.EndLayoutGroup();
            GUI.EndGroup();
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, GUI.skin.horizontalScrollbar, GUI.skin.verticalScrollbar, GUI.skin.scrollView, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, alwaysShowHorizontal, alwaysShowVertical, GUI.skin.horizontalScrollbar, GUI.skin.verticalScrollbar,
                                   GUI.skin.scrollView, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, horizontalScrollbar, verticalScrollbar, GUI.skin.scrollView, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle style, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, GUI.skin.horizontalScrollbar, GUI.skin.verticalScrollbar, style, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, GUIStyle background, params GUILayoutOption[] options)
        {
            GUIScrollGroup g = GUILayoutUtility.BeginScrollGroup(background, horizontalScrollbar, verticalScrollbar, options);
            Rect viewport = g.rect;
            Rect content = new Rect(0f, 0f, Mathf.Max(g.contentWidth, 0f), Mathf.Max(g.contentHeight, 0f));
            return GUI.BeginScrollView(viewport, scrollPosition, content, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar,
                                       verticalScrollbar, background ?? GUIStyle.none, g);
        }
        public static void EndScrollView()
        {
            GUILayoutUtility.EndLayoutGroup();
            GUI.EndScrollView(true);
        }

        // A window whose size the layout of its controls decides (the rectangle gives its
        // position and its smallest size).
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, string text, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(text), GUI.skin.window, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, Texture image, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(image), GUI.skin.window, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, content, GUI.skin.window, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, string text, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(text), style, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, content, style, options);
        }
        private static Rect DoWindow(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            if (func == null)
                throw new ArgumentNullException("func");
            GUI.s_WindowOptions[id] = options;
            return GUI.DoWindow(id, screenRect, func, content, style, GUI.skin, false);
        }

        public static GUILayoutOption Width(float width) { return new GUILayoutOption(GUILayoutOption.Type.fixedWidth, width); }
        public static GUILayoutOption MinWidth(float minWidth) { return new GUILayoutOption(GUILayoutOption.Type.minWidth, minWidth); }
        public static GUILayoutOption MaxWidth(float maxWidth) { return new GUILayoutOption(GUILayoutOption.Type.maxWidth, maxWidth); }
        public static GUILayoutOption Height(float height) { return new GUILayoutOption(GUILayoutOption.Type.fixedHeight, height); }
        public static GUILayoutOption MinHeight(float minHeight) { return new GUILayoutOption(GUILayoutOption.Type.minHeight, minHeight); }
        public static GUILayoutOption MaxHeight(float maxHeight) { return new GUILayoutOption(GUILayoutOption.Type.maxHeight, maxHeight); }
        public static GUILayoutOption ExpandWidth(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.stretchWidth, expand ? 1f : 0f); }
        public static GUILayoutOption ExpandHeight(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.stretchHeight, expand ? 1f : 0f); }
    }
}
