// Prints the public surface of an assembly, one line per item, sorted, so that the dumps of two
// builds diff cleanly: every public or protected type with its kind, modifiers, generic
// parameters and constraints, base type and interfaces; every public or protected field (with
// its constant value), property (with its accessors), indexer, method, constructor, operator
// and event with its whole signature (parameter names, ref/out/params, default values); the
// custom attributes of each, with their arguments; the assembly's own name, references and
// attributes. Each line names its type in full, so a line reads alone.
//   mono PublicSurface.exe ASSEMBLY.dll
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Linq;
using System.Reflection;
using System.Text;

static class PublicSurface
{
    const BindingFlags kDeclared = BindingFlags.DeclaredOnly | BindingFlags.Public | BindingFlags.NonPublic |
                                   BindingFlags.Instance | BindingFlags.Static;

    static int Main(string[] args)
    {
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: mono PublicSurface.exe ASSEMBLY.dll");
            return 2;
        }
        Assembly assembly;
        Type[] types;
        try
        {
            assembly = Assembly.LoadFile(System.IO.Path.GetFullPath(args[0]));
            types = assembly.GetTypes();
        }
        catch (ReflectionTypeLoadException e)
        {
            Console.Error.WriteLine("public-surface: types of {0} could not be loaded:", args[0]);
            foreach (Exception inner in e.LoaderExceptions.Where(x => x != null))
                Console.Error.WriteLine("  " + inner.Message);
            return 1;
        }
        catch (Exception e)
        {
            Console.Error.WriteLine("public-surface: {0} could not be loaded: {1}", args[0], e.Message);
            return 1;
        }

        var lines = new List<string>();
        AssemblyName name = assembly.GetName();
        lines.Add("assembly " + name.Name + " " + name.Version);
        foreach (AssemblyName reference in assembly.GetReferencedAssemblies())
            lines.Add("assembly references " + reference.Name + " " + reference.Version);
        foreach (string attribute in Attributes(CustomAttributeData.GetCustomAttributes(assembly)))
            lines.Add("assembly attribute " + attribute);

        foreach (Type type in types.Where(IsVisible))
            Describe(type, lines);

        lines.Sort(StringComparer.Ordinal);
        var output = new StringBuilder();
        foreach (string line in lines)
            output.Append(line).Append('\n');
        Console.Out.Write(output.ToString());
        return 0;
    }

    // A type a game's code can name: public, or nested public or protected in such a type.
    static bool IsVisible(Type type)
    {
        if (type.IsNested)
            return (type.IsNestedPublic || type.IsNestedFamily || type.IsNestedFamORAssem) && IsVisible(type.DeclaringType);
        return type.IsPublic;
    }

    static bool IsVisible(MethodBase method)
    {
        return method != null && (method.IsPublic || method.IsFamily || method.IsFamilyOrAssembly);
    }

    static bool IsVisible(FieldInfo field)
    {
        return field.IsPublic || field.IsFamily || field.IsFamilyOrAssembly;
    }

    static string Access(MethodBase method)
    {
        return method.IsPublic ? "public" : "protected";
    }

    static void Describe(Type type, List<string> lines)
    {
        string owner = TypeName(type);
        var head = new StringBuilder("type " + owner + " ");
        head.Append(type.IsNested && !type.IsNestedPublic ? "protected" : "public");
        if (type.IsInterface)
            head.Append(" interface");
        else if (type.IsEnum)
            head.Append(" enum : " + TypeName(Enum.GetUnderlyingType(type)));
        else if (type.IsValueType)
            head.Append(" struct");
        else if (typeof(Delegate).IsAssignableFrom(type))
            head.Append(" delegate");
        else
            head.Append(type.IsAbstract && type.IsSealed ? " static class"
                        : type.IsAbstract ? " abstract class" : type.IsSealed ? " sealed class" : " class");
        if (type.IsSerializable && !type.IsEnum && !typeof(Delegate).IsAssignableFrom(type))
            head.Append(" serializable");
        if (type.IsExplicitLayout)
            head.Append(" explicit-layout");
        if (type.IsGenericTypeDefinition)
            head.Append(" " + GenericParameters(type.GetGenericArguments()));
        if (!type.IsEnum && !type.IsValueType && !type.IsInterface && type.BaseType != null &&
            !typeof(Delegate).IsAssignableFrom(type))
            head.Append(" base " + TypeName(type.BaseType));
        Type[] declared = DeclaredInterfaces(type);
        if (declared.Length > 0)
            head.Append(" implements " + string.Join(", ", declared.Select(TypeName).OrderBy(s => s, StringComparer.Ordinal)));
        lines.Add(head.ToString());
        foreach (string attribute in Attributes(CustomAttributeData.GetCustomAttributes(type)))
            lines.Add("type " + owner + " attribute " + attribute);

        var accessors = new HashSet<MethodInfo>();
        foreach (PropertyInfo property in type.GetProperties(kDeclared))
        {
            MethodInfo get = property.GetGetMethod(true), set = property.GetSetMethod(true);
            if (get != null)
                accessors.Add(get);
            if (set != null)
                accessors.Add(set);
            if (!IsVisible(get) && !IsVisible(set))
                continue;
            MethodInfo any = IsVisible(get) ? get : set;
            var line = new StringBuilder("property " + owner + " " + Modifiers(any) + TypeName(property.PropertyType) + " " + property.Name);
            ParameterInfo[] index = property.GetIndexParameters();
            if (index.Length > 0)
                line.Append("[" + Parameters(index) + "]");
            line.Append(" {");
            if (IsVisible(get))
                line.Append(" " + Access(get) + " get;");
            if (IsVisible(set))
                line.Append(" " + Access(set) + " set;");
            line.Append(" }");
            lines.Add(line.ToString());
            foreach (string attribute in Attributes(CustomAttributeData.GetCustomAttributes(property)))
                lines.Add("property " + owner + " " + property.Name + " attribute " + attribute);
        }
        foreach (EventInfo e in type.GetEvents(kDeclared))
        {
            MethodInfo add = e.GetAddMethod(true), remove = e.GetRemoveMethod(true), raise = e.GetRaiseMethod(true);
            foreach (MethodInfo accessor in new[] { add, remove, raise })
                if (accessor != null)
                    accessors.Add(accessor);
            if (!IsVisible(add) && !IsVisible(remove))
                continue;
            MethodInfo any = IsVisible(add) ? add : remove;
            lines.Add("event " + owner + " " + Modifiers(any) + TypeName(e.EventHandlerType) + " " + e.Name);
            foreach (string attribute in Attributes(CustomAttributeData.GetCustomAttributes(e)))
                lines.Add("event " + owner + " " + e.Name + " attribute " + attribute);
        }
        foreach (FieldInfo field in type.GetFields(kDeclared).Where(f => IsVisible(f) && !f.IsSpecialName))
        {
            var line = new StringBuilder("field " + owner + " " + (field.IsPublic ? "public " : "protected "));
            if (field.IsLiteral)
                line.Append("const ");
            else
            {
                if (field.IsStatic)
                    line.Append("static ");
                if (field.IsInitOnly)
                    line.Append("readonly ");
            }
            line.Append(TypeName(field.FieldType) + " " + field.Name);
            if (field.IsLiteral)
                line.Append(" = " + Value(field.GetRawConstantValue()));
            lines.Add(line.ToString());
            foreach (string attribute in Attributes(CustomAttributeData.GetCustomAttributes(field)))
                lines.Add("field " + owner + " " + field.Name + " attribute " + attribute);
        }
        foreach (ConstructorInfo constructor in type.GetConstructors(kDeclared).Where(IsVisible))
        {
            string signature = (constructor.IsStatic ? "static " : "") + constructor.Name + "(" + Parameters(constructor.GetParameters()) + ")";
            bool native = (constructor.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0;
            lines.Add("constructor " + owner + " " + Access(constructor) + (native ? " internalcall " : " ") + signature);
            Member("constructor " + owner + " " + signature, constructor, lines);
        }
        foreach (MethodInfo method in type.GetMethods(kDeclared).Where(m => IsVisible(m) && !accessors.Contains(m)))
        {
            string signature = method.Name +
                               (method.IsGenericMethodDefinition ? GenericParameters(method.GetGenericArguments()) : "") +
                               "(" + Parameters(method.GetParameters()) + ")";
            lines.Add("method " + owner + " " + Modifiers(method) + TypeName(method.ReturnType) + " " + signature);
            Member("method " + owner + " " + signature, method, lines);
            foreach (string attribute in Attributes(CustomAttributeData.GetCustomAttributes(method.ReturnParameter)))
                lines.Add("method " + owner + " " + signature + " return attribute " + attribute);
        }
    }

    // The attributes of a method or constructor and of its parameters.
    static void Member(string prefix, MethodBase member, List<string> lines)
    {
        foreach (string attribute in Attributes(CustomAttributeData.GetCustomAttributes(member)))
            lines.Add(prefix + " attribute " + attribute);
        foreach (ParameterInfo parameter in member.GetParameters())
            foreach (string attribute in Attributes(CustomAttributeData.GetCustomAttributes(parameter)))
                lines.Add(prefix + " parameter " + parameter.Name + " attribute " + attribute);
    }

    // The interfaces a type names itself, not those its base type or its other interfaces bring.
    static Type[] DeclaredInterfaces(Type type)
    {
        Type[] all = type.GetInterfaces();
        var inherited = new HashSet<Type>();
        if (type.BaseType != null)
            inherited.UnionWith(type.BaseType.GetInterfaces());
        foreach (Type i in all)
            inherited.UnionWith(i.GetInterfaces());
        return all.Where(i => !inherited.Contains(i) && (i.IsPublic || i.IsNestedPublic)).ToArray();
    }

    static string Modifiers(MethodInfo method)
    {
        var s = new StringBuilder(Access(method) + " ");
        // How the call is carried out: by the engine's native side or by a native library.
        if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
            s.Append("internalcall ");
        if ((method.Attributes & MethodAttributes.PinvokeImpl) != 0)
            s.Append("pinvoke ");
        if (method.IsStatic)
            s.Append("static ");
        if (method.IsAbstract)
            s.Append("abstract ");
        else if (method.IsVirtual && !method.DeclaringType.IsInterface)
        {
            bool overrides = (method.Attributes & MethodAttributes.NewSlot) == 0;
            if (method.IsFinal)
                s.Append(overrides ? "sealed override " : "");
            else
                s.Append(overrides ? "override " : "virtual ");
        }
        return s.ToString();
    }

    static string GenericParameters(Type[] parameters)
    {
        return "<" + string.Join(", ", parameters.Select(GenericParameter)) + ">";
    }

    static string GenericParameter(Type parameter)
    {
        var constraints = new List<string>();
        GenericParameterAttributes flags = parameter.GenericParameterAttributes;
        if ((flags & GenericParameterAttributes.ReferenceTypeConstraint) != 0)
            constraints.Add("class");
        if ((flags & GenericParameterAttributes.NotNullableValueTypeConstraint) != 0)
            constraints.Add("struct");
        foreach (Type constraint in parameter.GetGenericParameterConstraints())
            if (constraint != typeof(ValueType))
                constraints.Add(TypeName(constraint));
        if ((flags & GenericParameterAttributes.DefaultConstructorConstraint) != 0 &&
            (flags & GenericParameterAttributes.NotNullableValueTypeConstraint) == 0)
            constraints.Add("new()");
        if ((flags & GenericParameterAttributes.Covariant) != 0)
            constraints.Add("out");
        if ((flags & GenericParameterAttributes.Contravariant) != 0)
            constraints.Add("in");
        return constraints.Count == 0 ? parameter.Name : parameter.Name + " : " + string.Join(" ", constraints);
    }

    static string Parameters(ParameterInfo[] parameters)
    {
        return string.Join(", ", parameters.Select(Parameter));
    }

    static string Parameter(ParameterInfo parameter)
    {
        var s = new StringBuilder();
        Type type = parameter.ParameterType;
        if (parameter.IsDefined(typeof(ParamArrayAttribute), false))
            s.Append("params ");
        if (type.IsByRef)
        {
            s.Append(parameter.IsOut && !parameter.IsIn ? "out " : "ref ");
            type = type.GetElementType();
        }
        s.Append(TypeName(type) + " " + parameter.Name);
        if (parameter.IsOptional)
            s.Append(" = " + (parameter.RawDefaultValue == Missing.Value ? "(optional)" : Value(parameter.RawDefaultValue)));
        return s.ToString();
    }

    static string TypeName(Type type)
    {
        if (type.IsGenericParameter)
            return type.Name;
        if (type.IsArray)
            return TypeName(type.GetElementType()) + "[" + new string(',', type.GetArrayRank() - 1) + "]";
        if (type.IsPointer)
            return TypeName(type.GetElementType()) + "*";
        if (type.IsByRef)
            return TypeName(type.GetElementType()) + "&";
        string name = type.IsNested ? TypeName(type.DeclaringType) + "." + type.Name
                      : string.IsNullOrEmpty(type.Namespace) ? type.Name : type.Namespace + "." + type.Name;
        if (!type.IsGenericType)
            return name;
        int tick = name.LastIndexOf('`');
        if (tick >= 0)
            name = name.Substring(0, tick);
        Type[] arguments = type.GetGenericArguments();
        if (type.IsNested)
        {
            // A nested generic's arguments include its holder's; name only its own.
            int own = arguments.Length - type.DeclaringType.GetGenericArguments().Length;
            if (own <= 0)
                return name;
            arguments = arguments.Skip(arguments.Length - own).ToArray();
        }
        return name + "<" + string.Join(", ", arguments.Select(TypeName)) + ">";
    }

    static IEnumerable<string> Attributes(IList<CustomAttributeData> attributes)
    {
        return attributes.Select(Attribute).OrderBy(s => s, StringComparer.Ordinal);
    }

    static string Attribute(CustomAttributeData attribute)
    {
        var arguments = attribute.ConstructorArguments.Select(Argument).ToList();
        foreach (CustomAttributeNamedArgument named in attribute.NamedArguments.OrderBy(n => n.MemberInfo.Name, StringComparer.Ordinal))
            arguments.Add(named.MemberInfo.Name + " = " + Argument(named.TypedValue));
        return "[" + TypeName(attribute.Constructor.DeclaringType) + "(" + string.Join(", ", arguments) + ")]";
    }

    static string Argument(CustomAttributeTypedArgument argument)
    {
        var items = argument.Value as IEnumerable<CustomAttributeTypedArgument>;
        if (items != null)
            return "{" + string.Join(", ", items.Select(Argument)) + "}";
        if (argument.Value is Type)
            return "typeof(" + TypeName((Type)argument.Value) + ")";
        if (argument.ArgumentType.IsEnum)
            return "(" + TypeName(argument.ArgumentType) + ")" + Convert.ToString(argument.Value, CultureInfo.InvariantCulture);
        return Value(argument.Value);
    }

    static string Value(object value)
    {
        if (value == null)
            return "null";
        if (value is string)
            return Quote((string)value, '"');
        if (value is char)
            return Quote(value.ToString(), '\'');
        if (value is bool)
            return (bool)value ? "true" : "false";
        if (value is float)
            return ((float)value).ToString("R", CultureInfo.InvariantCulture) + "f";
        if (value is double)
            return ((double)value).ToString("R", CultureInfo.InvariantCulture) + "d";
        if (value is decimal)
            return ((decimal)value).ToString(CultureInfo.InvariantCulture) + "m";
        if (value is IFormattable)
            return ((IFormattable)value).ToString(null, CultureInfo.InvariantCulture) + " (" + value.GetType().Name + ")";
        return value.ToString();
    }

    static string Quote(string text, char quote)
    {
        var s = new StringBuilder().Append(quote);
        foreach (char c in text)
        {
            if (c == quote || c == '\\')
                s.Append('\\').Append(c);
            else if (c < ' ' || c > '~')
                s.AppendFormat("\\u{0:x4}", (int)c);
            else
                s.Append(c);
        }
        return s.Append(quote).ToString();
    }
}
