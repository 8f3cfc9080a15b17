using System;
using System.Runtime.CompilerServices;

namespace ZelvaEngine
{
    public sealed partial class Texture2D : Texture {}
}
