#!/usr/bin/env bash
# The layout snapshot's tools, each on inputs whose answer is known:
# - structure-figures on a small tree whose folders include each other in a pair, a circle of
#   three and a library folder inside a folder (tests, generated sources and a build folder in
#   the tree are left out), and on the project's own tree;
# - public-surface on an assembly of every kind of member, and again after one constant, one
#   default value and one attribute argument changed;
# - data-folder-hashes with a stand-in builder, then one changed data byte; and with the build's
#   real builder, twice;
# - layout-snapshot --compare on equal records, a differing one and a missing one;
# - check-bindings-headers on a small tree with a header promising another library's function,
#   the same tree mended, and folders that are not a source tree; and on a tree whose binding
#   files stand too high, outside the libraries or on a stale line of the waiting list, then
#   mended.
#   layout_tools.sh BUILD-FOLDER
set -uo pipefail
tools=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }
expect_line() { grep -qxF -- "$2" <<<"$1" || fail "no line \"$2\" in:"$'\n'"$1"; }
expect_no_line() { ! grep -qF -- "$2" <<<"$1" || fail "a line with \"$2\" in:"$'\n'"$1"; }
put() { mkdir -p "$(dirname "$work/tree/$1")" && cat >"$work/tree/$1"; }

case="structure of a small tree"
put CMakeLists.txt </dev/null
put Runtime/Low/CMakeLists.txt </dev/null
put Runtime/High/CMakeLists.txt </dev/null
put Runtime/High/Sub/CMakeLists.txt </dev/null
for folder in A B C; do put Runtime/$folder/CMakeLists.txt </dev/null; done
put Runtime/Low/Low.h <<<'#include "Runtime/High/High.h"'
put Runtime/Low/Low.cpp <<<'#include "Runtime/Low/Low.h"'
# High includes Low twice (two files) and Low includes High once: the pair's lighter way, Low's
# one include, is the arrow that runs back up.
put Runtime/High/High.h <<<'#include "Runtime/Low/Low.h"'
put Runtime/High/High.cpp <<<$'#include "Runtime/Low/Low.h"\n#include "Runtime/High/Sub/Sub.h"'
# A library folder inside the High folder, included both ways: a pair of library folders, but
# no pair of folders.
put Runtime/High/Sub/Sub.h <<<'#include "Runtime/High/High.h"'
# A circle of three folders without a pair: one arrow must run back up.
put Runtime/A/A.h <<<'#include "Runtime/B/B.h"'
put Runtime/B/B.h <<<'#include "Runtime/C/C.h"'
put Runtime/C/C.h <<<'#  include <Runtime/A/A.h>'
# Included beside the includer, as the compiler finds it.
put Runtime/C/C.cpp <<<'#include "C.h"'
# Left out: tests, generated sources, a configured build folder and includes of them.
put Runtime/Low/Tests/LowTests.cpp <<<'#include "Runtime/A/A.h"'
put Runtime/Low/Bindings.gen.cpp <<<'#include "Runtime/C/C.h"'
put Runtime/A/A.cpp <<<'#include "Runtime/Low/Tests/Helper.h"'
put Runtime/Low/Tests/Helper.h <<<'#include "Runtime/C/C.h"'
put build/CMakeCache.txt </dev/null
put build/Generated.h <<<'#include "Runtime/B/B.h"'
put Runtime/B/B.cpp <<<'#include "build/Generated.h"'
out=$("$tools/structure-figures" "$work/tree" 2>&1) || fail "exit code $?: $out"
expect_line "$out" "include arrows that run back up (folders): 2"
expect_line "$out" "folder pairs that include each other: 1"
expect_line "$out" "library folder pairs that include each other: 2"
expect_line "$out" "include arrows that run back up (library folders): 3"
expect_line "$out" "  Runtime/Low/ -> Runtime/High/ (1)"
expect_line "$out" "    Runtime/Low/Low.h includes Runtime/High/High.h"
expect_line "$out" "  Runtime/High/ <-> Runtime/Low/ (2, 1)"
expect_line "$out" "  Runtime/High/ <-> Runtime/High/Sub/ (1, 1)"
# Which arrow of the circle runs up depends on the order chosen; exactly one of its three does.
folder_arrows=$(awk '/^include arrows that run back up \(folders\), with/ {on = 1; next} on && /^$/ {exit} on' <<<"$out")
circle=$(grep -cE '^  Runtime/(A|B|C)/ -> Runtime/(A|B|C)/ \(1\)$' <<<"$folder_arrows")
[ "$circle" -eq 1 ] || fail "$circle arrows of the circle run back up, expected 1"
expect_no_line "$out" "Tests/"
expect_no_line "$out" ".gen."
expect_no_line "$out" "build/"

case="structure of this tree"
out=$("$tools/structure-figures" 2>&1) || fail "exit code $?: $out"
grep -qE '^include arrows that run back up \(folders\): [0-9]+$' <<<"$out" || fail "no figure of arrows back up: $out"
grep -qE '^  [0-9]+ .*Runtime/WindowsPlayer/' <<<"$out" || fail "the player's folder is on no floor"

case="structure of no tree"
"$tools/structure-figures" "$work/tree/Runtime" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a folder without a CMakeLists.txt is taken as a tree"

case="public surface"
cat >"$work/Surface.cs" <<'CS'
using System;
namespace Probe
{
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class NoteAttribute : Attribute
    {
        public NoteAttribute(string text) { Text = text; }
        public string Text { get; private set; }
        public int Level;
    }
    public enum Mode : byte { Off = 0, On = 7 }
    [Note("shown", Level = 3)]
    public class Widget : IDisposable
    {
        public const float Ratio = 1.5f;
        public static readonly string Name = "w";
        protected int count;
        internal int hidden;
        private int secret;
        public Widget() {}
        protected Widget(int n) { count = n; }
        public int this[string key] { get { return 0; } protected set {} }
        public virtual Mode Run(ref int a, out string b, Mode m = Mode.On, params object[] rest) { b = ""; return m; }
        public T Make<T>() where T : class, new() { return new T(); }
        public static Widget operator +(Widget a, Widget b) { return a; }
        public event EventHandler Changed;
        public void Dispose() { if (Changed != null) Changed(this, null); }
        internal void Hidden() {}
        public class Inner { protected internal void Seen() {} }
        private class Private { public void NotSeen() {} }
    }
    public struct Point { public int X; }
    public static class Tools { public static int Twice(this int x) { return x * 2; } }
    public delegate void Handler(int code);
    class NotPublic { public void NotSeen() {} }
}
CS
mcs -nologo -target:library -out:"$work/Surface.dll" "$work/Surface.cs" >/dev/null 2>&1 || fail "the probe does not compile"
out=$("$tools/public-surface" "$work/Surface.dll" 2>&1) || fail "exit code $?: $out"
for line in \
  "type Probe.Widget public class base System.Object implements System.IDisposable" \
  "type Probe.Widget attribute [Probe.NoteAttribute(\"shown\", Level = 3 (Int32))]" \
  "type Probe.Mode public enum : System.Byte" \
  "field Probe.Mode public const Probe.Mode On = 7 (Byte)" \
  "field Probe.Widget public const System.Single Ratio = 1.5f" \
  "field Probe.Widget public static readonly System.String Name" \
  "field Probe.Widget protected System.Int32 count" \
  "constructor Probe.Widget protected .ctor(System.Int32 n)" \
  "property Probe.Widget public System.Int32 Item[System.String key] { public get; protected set; }" \
  "method Probe.Widget public virtual Probe.Mode Run(ref System.Int32 a, out System.String b, Probe.Mode m = 7 (Byte), params System.Object[] rest)" \
  "method Probe.Widget public T Make<T : class new()>()" \
  "method Probe.Widget public static Probe.Widget op_Addition(Probe.Widget a, Probe.Widget b)" \
  "method Probe.Widget public System.Void Dispose()" \
  "event Probe.Widget public System.EventHandler Changed" \
  "method Probe.Widget.Inner protected System.Void Seen()" \
  "type Probe.Point public struct" \
  "type Probe.Tools public static class base System.Object" \
  "method Probe.Tools public static System.Int32 Twice(System.Int32 x)" \
  "type Probe.Handler public delegate"; do
  expect_line "$out" "$line"
done
for hidden in hidden secret Hidden NotSeen Private NotPublic add_Changed get_Item; do
  expect_no_line "$out" " $hidden"
done
LC_ALL=C sort -C <<<"$out" || fail "the lines are not sorted"
sed -e 's/Ratio = 1.5f/Ratio = 2.5f/' -e 's/Mode m = Mode.On/Mode m = Mode.Off/' -e 's/Level = 3/Level = 4/' \
  "$work/Surface.cs" >"$work/Surface2.cs"
mkdir -p "$work/Surface2"
mcs -nologo -target:library -out:"$work/Surface2/Surface.dll" "$work/Surface2.cs" >/dev/null 2>&1 || fail "the changed probe does not compile"
after=$("$tools/public-surface" "$work/Surface2/Surface.dll" 2>&1)
expect_line "$after" "field Probe.Widget public const System.Single Ratio = 2.5f"
expect_line "$after" "type Probe.Widget attribute [Probe.NoteAttribute(\"shown\", Level = 4 (Int32))]"
expect_line "$after" "method Probe.Widget public virtual Probe.Mode Run(ref System.Int32 a, out System.String b, Probe.Mode m = 0 (Byte), params System.Object[] rest)"
# Only the lines of the three changed items differ (Run's parameter attributes carry its signature).
others=$(diff <(echo "$out") <(echo "$after") | grep '^[<>]' | grep -vE ' Ratio = |\[Probe\.NoteAttribute\(| Run\(' || true)
[ -z "$others" ] || fail "other lines differ: $others"

case="data folder hashes"
# A stand-in builder that writes what a real one writes: data files, an assembly, the runtime
# layer's library and a link.
mkdir -p "$work/fake/bin" "$work/fake/managed" "$work/fake/lib"
cp "$work/Surface.dll" "$work/fake/managed/ZelvaEngine.dll"
touch "$work/fake/lib/libmono.so"
cat >"$work/fake/bin/zelva_sample_builder" <<'SH'
#!/usr/bin/env bash
folder=$1
mkdir -p "$folder/Managed" "$folder/Mono"
printf 'level %s' "${*: -1}" >"$folder/level0"
printf 'data' >"$folder/mainData"
cp "$(dirname "$0")/../managed/ZelvaEngine.dll" "$folder/Managed/ZelvaEngine.dll"
head -c 64 /dev/urandom >"$folder/Mono/libmono.so"
ln -s /usr/lib/mono "$folder/Managed/mono"
SH
chmod +x "$work/fake/bin/zelva_sample_builder"
first=$("$tools/data-folder-hashes" "$work/fake" 2>&1) || fail "exit code $?: $first"
expect_line "$first" "link  sample/Managed/mono -> /usr/lib/mono"
expect_line "$first" "machine code, not hashed  showcase/Mono/libmono.so"
expect_line "$first" "$(printf data | sha256sum | cut -d' ' -f1)  sample/mainData"
grep -qE '^[0-9a-f]{64}  sample/Managed/ZelvaEngine.dll$' <<<"$first" ||
  fail "the assembly's line: $(grep ZelvaEngine <<<"$first")"
[ "$(grep -c '  sample/' <<<"$first")" -eq 5 ] || fail "not five entries of the sample folder: $first"
# One data byte changed: that file's line alone differs.
sed -i 's/data/date/' "$work/fake/bin/zelva_sample_builder"
changed=$("$tools/data-folder-hashes" "$work/fake" 2>&1)
[ "$(diff <(echo "$first") <(echo "$changed") | grep -c '^[<>]')" -eq 4 ] ||
  fail "a changed mainData changed other lines:"$'\n'"$(diff <(echo "$first") <(echo "$changed"))"
"$tools/data-folder-hashes" "$work/tree" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a folder without a builder is taken as a build"

case="data folder hashes of the build"
out=$("$tools/data-folder-hashes" "$build" 2>&1) || fail "exit code $?: $out"
for file in level0 mainData sharedassets0.assets "Resources/zelva default resources" Managed/Assembly-CSharp.dll; do
  for folder in sample showcase; do
    grep -qE "^[0-9a-f]{64}  $folder/$file( |$)" <<<"$out" || fail "no hash of $folder/$file"
  done
done
[ "$("$tools/data-folder-hashes" "$build" 2>&1)" = "$out" ] || fail "two runs of the builder wrote different bytes"

case="compare"
mkdir -p "$work/a" "$work/b"
for record in structure.txt public-surface.txt data-folders.txt; do
  printf 'include arrows that run back up (folders): 13\nfolder pairs that include each other: 4\n\nlist\n' >"$work/a/$record"
  cp "$work/a/$record" "$work/b/$record"
done
out=$("$tools/layout-snapshot" --compare "$work/a" "$work/b" 2>&1)
code=$?
[ $code -eq 0 ] || fail "equal records: exit code $code: $out"
expect_line "$out" "public-surface.txt: identical (4 lines)"
expect_line "$out" "  include arrows that run back up (folders): 13 -> 13"
printf 'include arrows that run back up (folders): 10\nfolder pairs that include each other: 4\n\nlist\n' >"$work/b/structure.txt"
echo "method Extra" >>"$work/b/public-surface.txt"
out=$("$tools/layout-snapshot" --compare "$work/a" "$work/b" 2>&1)
code=$?
[ $code -eq 1 ] || fail "differing records: exit code $code, expected 1: $out"
expect_line "$out" "  include arrows that run back up (folders): 13 -> 10"
expect_line "$out" "public-surface.txt: differs:"
expect_line "$out" "+method Extra"
expect_line "$out" "data-folders.txt: identical (4 lines)"
rm "$work/b/data-folders.txt"
"$tools/layout-snapshot" --compare "$work/a" "$work/b" >/dev/null 2>&1
code=$?
[ $code -eq 2 ] || fail "a missing record: exit code $code, expected 2"

case="bindings headers"
# A small source tree: the camera's header declares its own table and one that the player
# defines; the lighting header only its own.
bind=$work/bind
mkdir -p "$bind/Runtime/Camera" "$bind/Runtime/Lighting" "$bind/Runtime/Player"
echo 'project(Zelva CXX)' >"$bind/CMakeLists.txt"
for lib in Camera Lighting Player; do : >"$bind/Runtime/$lib/CMakeLists.txt"; done
printf 'void AddCameraBindings(int& table);\nvoid AddScreenBindings(int& table);\n' >"$bind/Runtime/Camera/CameraScriptBindings.h"
printf 'void AddCameraBindings(int& table)\n{\n}\n' >"$bind/Runtime/Camera/CameraBindings.cpp"
printf 'void AddLightBindings(int& table);\n' >"$bind/Runtime/Lighting/LightingScriptBindings.h"
printf 'ZELVA_DEFINE_BINDING_TABLE_ADDER(AddLightBindings, kLights)\n' >"$bind/Runtime/Lighting/LightBindings.cpp"
printf 'void AddScreenBindings(int& table)\n{\n}\n' >"$bind/Runtime/Player/ScreenBindings.cpp"
out=$("$tools/check-bindings-headers" "$bind" 2>&1)
code=$?
[ $code -eq 1 ] || fail "a header promising another library's function: exit code $code, expected 1: $out"
expect_line "$out" "  Runtime/Camera/CameraScriptBindings.h: AddScreenBindings (defined in Runtime/Player/ScreenBindings.cpp)"
expect_no_line "$out" "AddLightBindings"
expect_no_line "$out" "AddCameraBindings"
# Declared where it is defined, the tree passes.
printf 'void AddCameraBindings(int& table);\n' >"$bind/Runtime/Camera/CameraScriptBindings.h"
out=$("$tools/check-bindings-headers" "$bind" 2>&1)
code=$?
[ $code -eq 0 ] || fail "headers declaring only their own functions: exit code $code, expected 0: $out"
# Folders that are not a source tree are refused, not passed as clean.
mkdir -p "$work/notree/Runtime" "$work/otherproject/Runtime" "$work/noruntime"
echo 'project(Other CXX)' >"$work/otherproject/CMakeLists.txt"
echo 'project(Zelva CXX)' >"$work/noruntime/CMakeLists.txt"
for folder in "$work/missing" "$work/notree" "$work/otherproject" "$work/noruntime"; do
  out=$("$tools/check-bindings-headers" "$folder" 2>&1)
  code=$?
  [ $code -eq 2 ] || fail "not a source tree ($folder): exit code $code, expected 2: $out"
  expect_no_line "$out" "declare only what"
done
"$tools/check-bindings-headers" "$bind" "$bind" >/dev/null 2>&1
code=$?
[ $code -eq 2 ] || fail "two trees: exit code $code, expected 2"

case="where binding files stand"
# Libraries from the bottom: Mono; Meshes and Physics2D on it; Camera on Meshes; the player on
# all. Each binding file of the player includes what its row says.
stand=$work/stand
sput() { mkdir -p "$(dirname "$stand/$1")" && cat >"$stand/$1"; }
echo 'project(Zelva CXX)' | sput CMakeLists.txt
for lib in Mono Meshes Physics2D Camera Player; do sput Runtime/$lib/CMakeLists.txt </dev/null; done
sput Runtime/Mono/Support.h </dev/null
sput Runtime/Meshes/Mesh.h <<<'#include "Runtime/Mono/Support.h"'
sput Runtime/Physics2D/Query.h <<<'#include "Runtime/Mono/Support.h"'
sput Runtime/Camera/Camera.h <<<'#include "Runtime/Meshes/Mesh.h"'
sput Runtime/Player/Input.h <<<'#include "Runtime/Camera/Camera.h"'
sput Runtime/Player/Shell.h <<<$'#include "Runtime/Physics2D/Query.h"\n#include "Runtime/Camera/Camera.h"'
printf 'void AddMathBindings(int& table);\nvoid AddInputBindings(int& table);\n' | sput Runtime/Player/PlayerScriptBindings.h
# The player's header declares what the math file defines, so it does not hold the file up:
# the file needs nothing above Mono.
printf '#include "Runtime/Mono/Support.h"\n#include "Runtime/Player/PlayerScriptBindings.h"\nvoid AddMathBindings(int& table)\n{\n}\n' |
  sput Runtime/Player/MathBindings.cpp
# Camera holds the mesh it includes too.
printf '#include "Runtime/Camera/Camera.h"\n#include "Runtime/Meshes/Mesh.h"\n' | sput Runtime/Player/BillboardBindings.cpp
# No library below the player holds both the camera and the 2D queries.
printf '#include "Runtime/Camera/Camera.h"\n#include "Runtime/Physics2D/Query.h"\n' | sput Runtime/Player/CameraBindings.cpp
# A header of the player's own that declares nothing of the file holds it in the player.
printf '#include "Runtime/Mono/Support.h"\n#include "Runtime/Player/Shell.h"\n' | sput Runtime/Player/ScreenBindings.cpp
printf '#include "Runtime/Player/Input.h"\n#include "Runtime/Player/PlayerScriptBindings.h"\nvoid AddInputBindings(int& table)\n{\n}\n' |
  sput Runtime/Player/InputBindings.cpp
# Outside the libraries, named as generated.
printf '#include "Runtime/Mono/Support.h"\n' | sput artifacts/generated/DebugBindings.gen.cpp
out=$("$tools/check-bindings-headers" "$stand" 2>&1)
code=$?
[ $code -eq 1 ] || fail "binding files standing too high: exit code $code, expected 1: $out"
expect_line "$out" "  Runtime/Player/MathBindings.cpp (in Runtime/Player/): the lowest library holding what it includes: Runtime/Mono/"
expect_line "$out" "  artifacts/generated/DebugBindings.gen.cpp: a binding file outside Runtime/; it belongs to a library there"
expect_line "$out" "  Runtime/Player/BillboardBindings.cpp (in Runtime/Player/): the lowest library holding what it includes: Runtime/Camera/"
expect_no_line "$out" "CameraBindings"
expect_no_line "$out" "ScreenBindings"
expect_no_line "$out" "InputBindings"
# Mended: the math file moved to Mono with its declaration, the billboard to the cameras, the
# generated one gone.
mv "$stand/Runtime/Player/MathBindings.cpp" "$stand/Runtime/Mono/MathBindings.cpp"
sed -i '/AddMathBindings/d' "$stand/Runtime/Player/PlayerScriptBindings.h"
echo 'void AddMathBindings(int& table);' | sput Runtime/Mono/MonoScriptBindings.h
sed -i 's|Runtime/Player/PlayerScriptBindings.h|Runtime/Mono/MonoScriptBindings.h|' "$stand/Runtime/Mono/MathBindings.cpp"
mv "$stand/Runtime/Player/BillboardBindings.cpp" "$stand/Runtime/Camera/BillboardBindings.cpp"
rm -r "$stand/artifacts"
out=$("$tools/check-bindings-headers" "$stand" 2>&1)
code=$?
[ $code -eq 0 ] || fail "binding files where they belong: exit code $code, expected 0: $out"
expect_line "$out" "check-bindings-headers: 2 bindings headers declare only what their own library defines; 5 binding files stand in the lowest library that holds what they include"

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "layout tools: all cases passed"
