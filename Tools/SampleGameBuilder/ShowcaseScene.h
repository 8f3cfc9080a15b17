#pragma once
// The showcase scene's part in the builder (zelva_sample_builder DATA --showcase-scene): the
// sample's own sun casts hard shadows and its spot light and quad are switched off; the script
// "SampleShowcase" (SampleBuiltins.cs), on an object the builder adds, makes the rest at run
// time with the built-in resources alone and takes the screenshot "showcase.png".

class Light;
class MeshRenderer;

void ConfigureSampleShowcase(Light& sun, Light& spot, MeshRenderer& quad);
