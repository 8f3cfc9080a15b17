#pragma once
// The sample's asset bundle for the web runs: a stored web stream ("ZelvaRaw") whose
// serialized file "CAB-sample-web" holds the bundle object "sample" and one named object,
// "Sample Web Cube", at "assets/sample/cube.asset". The builder writes it on request; a
// local server hands it to the sample script's cached download.

#include <string>

extern const char* const kSampleWebBundleAssetPath;
extern const char* const kSampleWebBundleAssetName;

// Writes the web stream to `path`; false with the reason in `error`. Call after the sample's
// classes are registered (BuildSampleGame does it).
bool WriteSampleWebBundle(const std::string& path, std::string& error);
