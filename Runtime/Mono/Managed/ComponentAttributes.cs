using System;
using System.Collections.Generic;

namespace ZelvaEngine
{
    // Declares components a script needs on its game object: adding the script adds them
    // first, and they cannot be removed while the script depends on them.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true, Inherited = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }
        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    // A game object may carry only one component of a script class with this attribute,
    // its derived classes included.
    [AttributeUsage(AttributeTargets.Class, Inherited = false, AllowMultiple = false)]
    public sealed class DisallowMultipleComponent : Attribute {}

    internal static class AttributeHelperEngine
    {
        public static bool CheckIsEditorScript(Type klass) { return false; }

        // The types that the class and its bases require, the class's own first; null when
        // none does.
        public static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type type = klass; type != null && type != typeof(MonoBehaviour); type = type.BaseType)
            {
                object[] attributes = type.GetCustomAttributes(typeof(RequireComponent), false);
                foreach (object attribute in attributes)
                {
                    RequireComponent require = (RequireComponent)attribute;
                    if (required == null)
                        required = new List<Type>();
                    if (require.m_Type0 != null)
                        required.Add(require.m_Type0);
                    if (require.m_Type1 != null)
                        required.Add(require.m_Type1);
                    if (require.m_Type2 != null)
                        required.Add(require.m_Type2);
                }
            }
            return required == null ? null : required.ToArray();
        }

        // The furthest base (the type itself included) that disallows a second component of
        // its kind, so that the widest rule holds; null when none does.
        public static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type result = null;
            for (Type current = type; current != null && current != typeof(MonoBehaviour); current = current.BaseType)
                if (current.GetCustomAttributes(typeof(DisallowMultipleComponent), false).Length != 0)
                    result = current;
            return result;
        }
    }
}
