using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    // A 128-bit hash (asset bundle versions): four 32-bit words, shown as 32 hexadecimal digits.
    public partial struct Hash128
    {
        uint m_u32_0, m_u32_1, m_u32_2, m_u32_3;

        public Hash128(uint u32_0, uint u32_1, uint u32_2, uint u32_3) { m_u32_0 = u32_0; m_u32_1 = u32_1; m_u32_2 = u32_2; m_u32_3 = u32_3; }
        public bool isValid { get { return m_u32_0 != 0 || m_u32_1 != 0 || m_u32_2 != 0 || m_u32_3 != 0; } }
        public override string ToString() { return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Hash128 Parse(string hashString);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_Hash128ToString(uint d0, uint d1, uint d2, uint d3);
    }
}
