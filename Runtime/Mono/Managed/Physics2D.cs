// The 2D physics module's managed types: the collision record and contact points that the
// 2D collision messages hand to scripts, and the component classes they name.
namespace ZelvaEngine
{
    public partial class Rigidbody2D : Component {}
    public partial class Collider2D : Behaviour {}
    public partial class BoxCollider2D : Collider2D {}
    public partial class CircleCollider2D : Collider2D {}

    public struct ContactPoint2D
    {
        public Vector2 m_Point;
        public Vector2 m_Normal;
        public Collider2D m_Collider;
        public Collider2D m_OtherCollider;
    }

    public class Collision2D
    {
        public Rigidbody2D m_Rigidbody;
        public Collider2D m_Collider;
        public ContactPoint2D[] m_Contacts;
        public Vector2 m_RelativeVelocity;
        public bool m_Enabled;
    }
}
