using System;

namespace ZelvaEngine
{
    public sealed partial class RectTransform
    {
        public enum Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 }
        public enum Axis { Horizontal = 0, Vertical = 1 }

        // The lower-left corner's offset from the lower-left anchor, and the upper-right's from
        // the upper-right anchor.
        public Vector2 offsetMin
        {
            get { return anchoredPosition - Vector2.Scale(sizeDelta, pivot); }
            set
            {
                Vector2 offset = value - (anchoredPosition - Vector2.Scale(sizeDelta, pivot));
                sizeDelta -= offset;
                anchoredPosition += Vector2.Scale(offset, Vector2.one - pivot);
            }
        }
        public Vector2 offsetMax
        {
            get { return anchoredPosition + Vector2.Scale(sizeDelta, Vector2.one - pivot); }
            set
            {
                Vector2 offset = value - (anchoredPosition + Vector2.Scale(sizeDelta, Vector2.one - pivot));
                sizeDelta += offset;
                anchoredPosition += Vector2.Scale(offset, pivot);
            }
        }
        public Vector3 anchoredPosition3D
        {
            get { Vector2 p = anchoredPosition; return new Vector3(p.x, p.y, localPosition.z); }
            set
            {
                anchoredPosition = new Vector2(value.x, value.y);
                Vector3 local = localPosition;
                local.z = value.z;
                localPosition = local;
            }
        }

        // The rectangle's corners in its own space: lower left, upper left, upper right, lower
        // right.
        public void GetLocalCorners(Vector3[] fourCornersArray)
        {
            if (fourCornersArray == null)
                throw new ArgumentNullException("fourCornersArray");
            if (fourCornersArray.Length < 4)
                throw new ArgumentException("Calling GetLocalCorners with an array of fewer than 4 elements.", "fourCornersArray");
            Rect r = rect;
            fourCornersArray[0] = new Vector3(r.xMin, r.yMin, 0f);
            fourCornersArray[1] = new Vector3(r.xMin, r.yMax, 0f);
            fourCornersArray[2] = new Vector3(r.xMax, r.yMax, 0f);
            fourCornersArray[3] = new Vector3(r.xMax, r.yMin, 0f);
        }

        // The same corners in world space.
        public void GetWorldCorners(Vector3[] fourCornersArray)
        {
            if (fourCornersArray == null)
                throw new ArgumentNullException("fourCornersArray");
            if (fourCornersArray.Length < 4)
                throw new ArgumentException("Calling GetWorldCorners with an array of fewer than 4 elements.", "fourCornersArray");
            GetLocalCorners(fourCornersArray);
            for (int i = 0; i < 4; ++i)
                fourCornersArray[i] = TransformPoint(fourCornersArray[i]);
        }

        // Sets the size along the axis, keeping the anchors (and the pivot's place).
        public void SetSizeWithCurrentAnchors(Axis axis, float size)
        {
            int i = (int)axis;
            Vector2 delta = sizeDelta;
            Vector2 parentSize = ParentSize();
            float anchorSpan = (anchorMax[i] - anchorMin[i]) * parentSize[i];
            delta[i] = size - anchorSpan;
            sizeDelta = delta;
        }

        // Anchors the rectangle to one edge of its parent at the inset, with that size.
        public void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size)
        {
            int axis = edge == Edge.Top || edge == Edge.Bottom ? 1 : 0;
            bool fromEnd = edge == Edge.Top || edge == Edge.Right;
            float anchor = fromEnd ? 1f : 0f;
            Vector2 min = anchorMin, max = anchorMax;
            min[axis] = anchor;
            max[axis] = anchor;
            anchorMin = min;
            anchorMax = max;
            Vector2 delta = sizeDelta;
            delta[axis] = size;
            sizeDelta = delta;
            Vector2 position = anchoredPosition;
            position[axis] = fromEnd ? -inset - size * (1f - pivot[axis]) : inset + size * pivot[axis];
            anchoredPosition = position;
        }

        private Vector2 ParentSize()
        {
            RectTransform parentRect = parent as RectTransform;
            return parentRect != null ? parentRect.rect.size : Vector2.zero;
        }
    }
}
