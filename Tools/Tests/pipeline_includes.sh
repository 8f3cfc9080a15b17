#!/usr/bin/env bash
# Tools/check-pipeline-includes on a small checkout: each row puts one include or getter call
# into one file and says whether the check lists it; then the tree without them passes, and a
# folder that is no checkout is refused.
set -uo pipefail
tools=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$1]: $2"; failures=$((failures + 1)); }

tree=$work/tree
mkdir -p "$tree"
git -C "$tree" init -q
put() { mkdir -p "$(dirname "$tree/$1")" && printf '%s\n' "$2" >"$tree/$1" && git -C "$tree" add "$1"; }
put Runtime/Rendering/Base.cpp '#include "Runtime/Rendering/CameraView.h"'

# name | file | include or call line | listed (1) or not (0) | the line listed, when not the
# file's line itself
rows=(
  "camera header in a source|Runtime/Rendering/Culling.cpp|#include \"Runtime/Camera/Camera.h\"|1"
  "render manager in a sub-folder's header|Runtime/Rendering/Shadows/Maps.h|#include \"Runtime/Camera/RenderManager.h\"|1"
  "LOD manager written with spaces and brackets|Runtime/Rendering/Scene.cpp|  #  include <Runtime/Camera/LODGroupManager.h>|1"
  "the pipeline's tests may build cameras|Runtime/Rendering/Tests/LoopTests.cpp|#include \"Runtime/Camera/Camera.h\"|0"
  "the camera folder itself|Runtime/Camera/Camera.cpp|#include \"Runtime/Camera/Camera.h\"|0"
  "another camera header|Runtime/Rendering/Bindings.cpp|#include \"Runtime/Camera/CameraScriptBindings.h\"|0"
  "a commented-out include|Runtime/Rendering/Old.cpp|// #include \"Runtime/Camera/Camera.h\"|0"
  "global settings getter in a source|Runtime/Rendering/Fog.cpp|    const RenderSettings* s = GetRenderSettings();|1|Runtime/Rendering/Fog.cpp:1: GetRenderSettings"
  "a getter the pipeline called before its record held the value|Runtime/Rendering/BatchRenderer.cpp|    const BuildSettings* settings = GetBuildSettings();|1|Runtime/Rendering/BatchRenderer.cpp:1: GetBuildSettings"
  "the view being rendered, looked up|Runtime/Rendering/ImageFilters.cpp|    CameraView* camera = GetCurrentCameraView();|1|Runtime/Rendering/ImageFilters.cpp:1: GetCurrentCameraView"
  "render services getter in a sub-folder|Runtime/Rendering/Loops/Loop.cpp|if (GetCameraRenderServices ().executeCommandBuffers)|1|Runtime/Rendering/Loops/Loop.cpp:1: GetCameraRenderServices"
  "a member of the same name|Runtime/Rendering/Fog.cpp|    const RenderSettings* s = scene->GetRenderSettings();|0"
  "a getter of another name|Runtime/Rendering/Fog.cpp|    const RenderSettings* s = GetRenderSettingsOf(scene);|0"
  "the pipeline's tests install managers|Runtime/Rendering/Tests/FogTests.cpp|    GetRenderSettings();|0"
  "the script bindings|Runtime/Rendering/RenderingBindings.cpp|    GetQualitySettings();|0"
  "a getter in the camera library|Runtime/Camera/Camera.cpp|    GetLightManager();|0"
  "the light component in a source|Runtime/Rendering/LightCulling.cpp|#include \"Runtime/Lighting/Light.h\"|1"
  "the light manager in a loop's header|Runtime/Rendering/Loops/Deferred.h|#include <Runtime/Lighting/LightManager.h>|1"
  "the light's record|Runtime/Rendering/LightCulling.h|#include \"Runtime/Lighting/LightRenderData.h\"|0"
  "the light bindings may take the component|Runtime/Rendering/LightScriptBindings.cpp|#include \"Runtime/Lighting/Light.h\"|0"
  "a light component pointer in the pipeline|Runtime/Rendering/Shadows/Maps.cpp|    const Light* light = nullptr;|1"
  "a light component reference in a loop|Runtime/Rendering/Loops/Forward.cpp|int ShadowsOf(const Light &light);|1"
  "a record named like the component|Runtime/Rendering/Loops/Forward.cpp|int ShadowsOf(const LightRenderData& light);|0"
  "a visible light|Runtime/Rendering/Loops/Forward.cpp|void Apply(const VisibleLight& light);|0"
  "the pipeline's tests may build components|Runtime/Rendering/Tests/LightTests.cpp|    Light* light = nullptr;|0"
  "the component writing a device value|Runtime/Lighting/Light.cpp|    SetDeviceBuiltinVector(kLightColor0, color);|1"
  "the component writing the pass keywords|Runtime/Lighting/Light.cpp|    ShaderKeywordSet& keywords = GetGlobalPassKeywords();|1"
  "the component writing the global sheet|Runtime/Lighting/Light.cpp|    if (auto* sheet = ShaderLab::GetGlobalPropertySheet())|1"
  "another lighting source may write them|Runtime/Lighting/RenderSettings.cpp|    SetDeviceBuiltinVector(kFog, color);|0"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name file line listed expected <<<"$row"
  [ -n "$expected" ] || expected="$file:1:$line"
  put "$file" "$line"
  out=$("$tools/check-pipeline-includes" "$tree" 2>&1)
  code=$?
  if [ "$listed" = 1 ]; then
    [ $code -eq 1 ] || fail "$name" "exit code $code, expected 1: $out"
    grep -qxF -- "$expected" <<<"$out" || fail "$name" "no line \"$expected\" in: $out"
  else
    [ $code -eq 0 ] || fail "$name" "exit code $code, expected 0: $out"
  fi
  git -C "$tree" rm -q -f "$file"
done

out=$("$tools/check-pipeline-includes" "$tree" 2>&1)
[ $? -eq 0 ] || fail "clean tree" "not passed: $out"
mkdir -p "$work/plain"
"$tools/check-pipeline-includes" "$work/plain" >/dev/null 2>&1
code=$?
[ $code -eq 2 ] || fail "no checkout" "exit code $code, expected 2"

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "check-pipeline-includes: all cases passed"
