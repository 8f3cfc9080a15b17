using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // A plane by its normal and its distance from the origin.
    public partial struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;
        // The points p with Dot(normal, p) + distance == 0; the constructors normalise the normal.
        public Plane(Vector3 inNormal, float d) { m_Normal = inNormal.normalized; m_Distance = d; }
        public Plane(Vector3 inNormal, Vector3 inPoint) { m_Normal = inNormal.normalized; m_Distance = -Vector3.Dot(m_Normal, inPoint); }
        public Plane(Vector3 a, Vector3 b, Vector3 c) { m_Normal = Vector3.Normalize(Vector3.Cross(b - a, c - a)); m_Distance = -Vector3.Dot(m_Normal, a); }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public Plane flipped { get { return new Plane(-m_Normal, -m_Distance); } }

        public void SetNormalAndPosition(Vector3 inNormal, Vector3 inPoint) { this = new Plane(inNormal, inPoint); }
        public void Set3Points(Vector3 a, Vector3 b, Vector3 c) { this = new Plane(a, b, c); }
        public void Flip() { m_Normal = -m_Normal; m_Distance = -m_Distance; }
        // Signed: positive on the side the normal points to.
        public float GetDistanceToPoint(Vector3 inPt) { return Vector3.Dot(m_Normal, inPt) + m_Distance; }
        public bool GetSide(Vector3 inPt) { return GetDistanceToPoint(inPt) > 0.0f; }
        public bool SameSide(Vector3 inPt0, Vector3 inPt1)
        {
            float d0 = GetDistanceToPoint(inPt0), d1 = GetDistanceToPoint(inPt1);
            return (d0 > 0.0f && d1 > 0.0f) || (d0 <= 0.0f && d1 <= 0.0f);
        }
        public Vector3 ClosestPointOnPlane(Vector3 point) { return point - m_Normal * GetDistanceToPoint(point); }
        // True when the ray meets the plane ahead of its origin; enter is the distance along
        // the ray (negative when the plane lies behind, 0 when the ray runs parallel).
        public bool Raycast(Ray ray, out float enter)
        {
            float along = Vector3.Dot(ray.direction, m_Normal);
            float toPlane = -Vector3.Dot(ray.origin, m_Normal) - m_Distance;
            if (Mathf.Approximately(along, 0.0f))
            {
                enter = 0.0f;
                return false;
            }
            enter = toPlane / along;
            return enter > 0.0f;
        }
        public override string ToString() { return "(normal:" + m_Normal + ", distance:" + m_Distance.ToString("F1") + ")"; }
    }

    // Frustum planes and box tests against them.
    public sealed partial class GeometryUtility
    {
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            Internal_ExtractPlanes(planes, worldToProjectionMatrix);
            return planes;
        }
        // The six planes of what the camera sees, in world space, from its projection and view.
        public static Plane[] CalculateFrustumPlanes(Camera camera)
        {
            if (camera == null)
                throw new ArgumentNullException("camera");
            return CalculateFrustumPlanes(camera.projectionMatrix * camera.worldToCameraMatrix);
        }
        internal static void Internal_ExtractPlanes(Plane[] planes, Matrix4x4 worldToProjectionMatrix) { INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Internal_ExtractPlanes(Plane[] planes, ref Matrix4x4 worldToProjectionMatrix);
        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds) { return INTERNAL_CALL_TestPlanesAABB(planes, ref bounds); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_TestPlanesAABB(Plane[] planes, ref Bounds bounds);
        public static void ExtractPlanes(Plane[] planes, Matrix4x4 worldToProjectionMatrix) { INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix); }
    }
}
