using System;

// A set of layers as a bit mask (bit n for layer n), as the physics queries and cameras take
// it; it converts to and from int both ways.
namespace ZelvaEngine
{
    public partial struct LayerMask
    {
        public int value { get { return m_Mask; } set { m_Mask = value; } }

        public static implicit operator int(LayerMask mask) { return mask.m_Mask; }
        public static implicit operator LayerMask(int intVal) { LayerMask mask; mask.m_Mask = intVal; return mask; }

        // The mask of the named layers; names without a layer add nothing.
        public static int GetMask(params string[] layerNames)
        {
            if (layerNames == null)
                throw new ArgumentNullException("layerNames");
            int mask = 0;
            foreach (string name in layerNames)
            {
                int layer = NameToLayer(name);
                if (layer != -1)
                    mask |= 1 << layer;
            }
            return mask;
        }

        public override string ToString() { return m_Mask.ToString(); }
        public override bool Equals(object other) { return other is LayerMask && ((LayerMask)other).m_Mask == m_Mask; }
        public override int GetHashCode() { return m_Mask.GetHashCode(); }
    }
}
