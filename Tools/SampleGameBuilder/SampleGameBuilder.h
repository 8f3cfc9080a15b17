#pragma once
// Writes the sample game's data folder: "mainData" with the global managers the player's
// start-up reads (player, build, quality and graphics settings, input, time, scripting,
// resources, the shader map, start-up methods) followed by the first scene's game objects (a script
// behaviour of the game's "SamplePlayer" class on "Sample Player", a spot light on "Sample
// Light", a camera on "Sample Camera", a directional light on "Sample Sun" and a lit quad on
// "Sample Quad", with the quad's mesh, material and shader) and its script asset, the
// scene's shared assets "sharedassets0.assets", the built-in resource file "Resources/zelva
// default resources" (the error and clear shaders, the splash resources and the deferred
// passes' volume meshes), the engine assembly
// "Managed/ZelvaEngine.dll", the game's script assembly "Managed/Assembly-CSharp.dll"
// (compiled from SamplePlayer.cs at build time) and the managed runtime layer under "Mono"
// (with the runtime configuration; the class libraries are the machine's unless copied).

#include <string>
#include <utility>
#include <vector>

extern const char* const kSampleTextInitial;
// The GUI text scene's texture colour, red, green, blue bytes (opaque).
extern const int kSampleGUITextureColor[3];
extern const int kSampleTextFontSize;

// The most point lights the pixel-lights scene has, and the pixel lights its quality levels allow.
constexpr int kSampleMaxPixelLights = 8;

struct SampleGameOptions
{
    std::string dataFolder;     // created when missing
    std::string engineAssembly; // ZelvaEngine.dll to copy; empty: not copied
    std::string monoRuntime;    // the runtime layer (libmono.so) to copy; empty: not copied
    std::string gameAssembly = ZELVA_SAMPLE_GAME_ASSEMBLY; // the compiled game script; empty: not copied
    // With the runtime layer the folder gets the runtime configuration "Mono/etc/mono/config".
    // The class libraries are the runtime package's, found by the player where it runs; this
    // folder's libraries (the package's "/usr/lib/mono/4.5") are copied into "Managed/mono/4.5"
    // for a machine without the package. Empty: none copied.
    std::string classLibraries;
    // The game's own tags (numbered from 20000 in this order) and layers (8-31, with names).
    std::vector<std::string> tags;
    std::vector<std::pair<int, std::string>> layers;
    std::string productName = "Zelva Sample";
    std::string companyName = "Zelva Samples";
    // The player settings' "forceSingleInstance": a second player of the same executable
    // refuses to start.
    bool forceSingleInstance = false;
    // The player settings' "m_ShowZelvaSplashScreen": windowed runs show the splash first.
    bool showSplashScreen = false;
    // Starts the managed runtime from the data folder and writes the script behaviour's
    // fields with the values the script's ApplyChosenValues gives them (needs the engine and
    // game assemblies and the runtime layer). A process can start the runtime only once, so
    // callers that start it themselves afterwards leave this off.
    bool scriptFieldValues = false;
    // Adds "Sample Constant Force", an object with a ConstantForce and no Rigidbody (the
    // player reports the missing body at every fixed step).
    bool constantForceWithoutBody = false;
    // Adds "Sample Walker", a character controller standing on "Sample Floor" that its script
    // walks along +x with SimpleMove at every fixed step, and "Sample Car", a rigid body on
    // four wheel colliders that its script drives along +z with motor torque.
    bool moversScene = false;
    // Adds "Sample Cloth", a 5 x 5 grid sheet on a skinned mesh renderer with a Cloth, whose
    // script "SampleCloth" reports the cloth's vertices and coefficients, pins every particle,
    // tries bad settings and fades the cloth out.
    bool clothScene = false;
    // Adds the audio scene to the first scene: "Sample Listener" (an audio listener at the
    // origin facing +z) and "Sample Audio Source" at (0, 0, 4), which plays on awake the
    // clip "Sample Tone" (kSampleToneFile in the data folder) at volume 0.5, logarithmic
    // rolloff, MinDistance 1, spatial blend 1, Doppler level 0. The clip is also in the
    // resources table under "sampleaudio/tone".
    bool audioScene = false;
    // The audio settings' "Disable Audio": the player starts no audio system at all.
    bool disableAudio = false;
    // Spoils the scene's NavMeshData: "magic", "short" or "empty" (see AddSampleNavigation).
    std::string navMeshFault;
    // Adds "Sample Skinned Quad", a root facing the camera drawn by a skinned mesh renderer
    // with three bones (children "Sample Bone 0" to "Sample Bone 2"), whose mesh's vertices
    // all name bone skinnedQuadBoneIndex: 3 (past the three bind poses) is bad data the
    // player reports, 0 a quad the player skins.
    bool skinnedQuad = false;
    int skinnedQuadBoneIndex = 0;
    // The player settings' "gpuSkinning".
    bool gpuSkinning = false;
    // Adds "Sample Agent" with a NavMeshAgent: "near" (on the mesh) or "far" (off it).
    std::string navMeshAgent;
    // Adds "Sample Obstacle", a carving NavMeshObstacle box of size (1, 2, 1) at (4, 0, 2) in the
    // middle of the sample mesh, "Sample Carve Agent" (a NavMeshAgent at (1, 0, 2) with the
    // script "SampleNavCarve", which paths across the obstacle and reports the navigation script
    // API) and "Sample Doomed Agent", a NavMeshAgent the script destroys.
    bool navMeshObstacle = false;
    // The scene's NavMeshData is the crowd mesh instead (see AddSampleNavigation): 160 x 160
    // units of 2-unit cells in 10 x 10 tiles, a 4 x 4-unit hole in the middle of every tile.
    bool crowdNavMesh = false;
    // Adds the ducking scene (see AddSampleMixerScene): the mixer "Sample Mixer" whose group
    // "Music" ducks under the group "Voice" through "Duck Volume", and two 2D sources playing
    // on awake into them the clips kSampleMusicFile and kSampleVoiceFile.
    bool mixerScene = false;
    // Adds the movie scene: "Sample Movie" (a 16 x 16, 1 s movie with the comment
    // "DURATION=1" and no audio) in the resources table under kSampleMoviePath, and "Sample
    // Movie Report", whose script SampleMovieReport plays it at a capture frame rate of 25
    // and prints its duration and state, and the clip and echo filter checks.
    bool movieScene = false;
    // Writes the files the sample script downloads when a run names a server in
    // ZELVA_SAMPLE_MEDIA_URL into this folder (none when empty): "tone.wav" (stereo 16-bit
    // 44100 Hz, 0.5 s: a 441 Hz cosine of amplitude 0.5 on the left, 882 Hz of amplitude 0.25 on
    // the right), the same bytes as "tone.bin", "tone.ogg" (Ogg Vorbis, stereo 44100 Hz, 0.5 s
    // of a 440 Hz sine), "voice.wav" (mono 16-bit 22050 Hz, 8000 frames)
    // and "movie.ogv" (a 16 x 16 movie of 25 frames a second lasting 1 s, comment "DURATION=1",
    // with a stereo 22050 Hz Vorbis tone).
    std::string downloadMediaFolder;
    // Adds "Sample Procedural Material" (generated at load from the package "Sample Fill
    // Package": one 16 x 16 RAW output "Sample Fill_diffuse" filled from its colour input
    // "color", kSampleProceduralColor; its output is kept in the output cache, folder
    // "90000000000000000", file "2.cache") and draws "Sample Quad" with it through the unlit
    // shader "Sample/Procedural", which shows the texture's pixels as they are.
    bool proceduralMaterial = false;
    // Adds "Sample Picture Terrain" (a 33 x 33 ramp rising along x, 32 x 4 x 32, at
    // kSampleTerrainPictureOrigin, on layer 4, drawn with the custom material "Sample Terrain
    // Colour", an unlit kSampleTerrainColor) and "Sample Terrain Camera": orthographic (half
    // height 20) straight down over the terrain's centre, drawing only layer 4 after the sample
    // camera, cleared to kSampleTerrainClearColor. The terrain has two trees of the prefab
    // "Sample Picture Tree", a kSampleTreeSize box in kSampleTreeColor: one at
    // kSampleTreePicturePosition, within the terrain's billboard distance
    // (kSampleTreeBillboardDistance, no cross-fade) of the camera, drawn as its mesh, and one at
    // kSampleFarTreePicturePosition beyond it, drawn as a billboard from the imposter texture.
    // A third tree at kSampleLODTreePicturePosition is of the prefab "Sample Picture LOD Tree",
    // the same box as LOD 0 of an LOD group, drawn as a copy of that level's renderer.
    bool terrainPicture = false;
    // Adds "Sample Splat Terrain" (flat to 0.16 units, 128 x 8 x 128, at kSampleSplatTerrainOrigin, on layer
    // 4) drawn with the built-in diffuse terrain shaders the builder writes: two splat layers,
    // red on the left half (x below 64) and green on the right, a base-map distance of
    // kSampleSplatBasemapDistance, and grass quads (kSampleGrassColor, 6 x 6) over the samples
    // of kSampleGrassArea in detail patch (0, 0); "Sample Splat Terrain Camera": orthographic
    // (half height kSampleSplatCameraSize), pitched kSampleSplatCameraPitch degrees down looking
    // along +z at the terrain's centre from kSampleSplatCameraDistance away, drawing layer 4
    // last, cleared to kSampleTerrainClearColor; and the script "SampleSplatTerrainScript",
    // which calls Application.CaptureScreenshot("splat_terrain.png") in its third frame and
    // prints "captured".
    bool splatTerrain = false;
    // The sky scene: "Sample Camera" clears with its sky, a Skybox component whose material
    // "Sample Sky" draws each of the six cube faces in its own flat colour
    // (kSampleSkyFaceColors, faces +z, -z, +x, -x, +y, -y); "Sample Quad" is not drawn.
    bool skyScene = false;
    // The shadow scene: "Sample Sun" casts hard shadows, "Sample Quad" is drawn with a lit
    // material that receives them, and "Sample Shadow Cube" (a cube of half-size
    // kSampleShadowCubeHalfSize at kSampleShadowCubePosition, between the quad and the sun)
    // casts one onto the quad.
    bool shadowScene = false;
    // The batching scene: kSampleBatchCubeCount small cubes ("Sample Batch Cube 0" ...) of one
    // mesh, each turned its own way, in a row in front of "Sample Quad" and drawn with its
    // material, so that the render loop hands them to the mesh renderers' batch together. They
    // lie on layer kSampleBatchCubeLayer, which only the sun lights.
    bool batchingScene = false;
    // The spot-light scene ("default", "explicit", "shadows" or "point"; empty for none):
    // "Sample Quad" and "Sample Sun" are off; "Sample Spot Floor", a floor 40 m square a metre under the
    // camera, is drawn with the built-in "Legacy Shaders/Diffuse". "Sample Light" (range 10, an
    // important pixel light, a 60-degree cone) hangs half a metre over the floor 3 m ahead of the camera,
    // turned 30 degrees down, so that the floor crosses the light's own plane in view: "default" keeps the
    // default cookie, "explicit" gives it "Sample Spot Cookie" (32 x 32, no mip maps, a cross), "shadows"
    // adds hard shadows to the default cookie, "point" makes it a point light of the same range and place. On
    // a deferred path the floor takes "Sample/Lit", which the deferred light pass lights.
    std::string spotLightScene;
    // Above 0, the pixel-lights scene: that many cubes ("Sample Lit Cube 0" ...) of one mesh in
    // layers of 40 x 25 from 12 m ahead of the camera, each turned its own way (a fixed random
    // sequence), drawn with the built-in "Legacy Shaders/Diffuse" under "Sample Sun", and
    // `pixelLights` point lights ("Sample Pixel Light 0" ...; range 10, important, so each is
    // drawn as a pixel light in its own additive pass) over the wall a metre in front of it.
    // Every quality level allows kSampleMaxPixelLights pixel lights; "Sample Quad" and "Sample
    // Light" are off.
    int pixelLightsScene = 0;
    int pixelLights = kSampleMaxPixelLights;
    // Above 0: every quality level's shadow cascade count (1, 2 or 4).
    int shadowCascades = 0;
    // The deferred scene: "Sample Camera" renders on the deferred shading path; "Sample/Lit"
    // gains a geometry-buffer pass (albedo, normal, a white lighting target) and the graphics
    // settings' deferred shader "Hidden/Sample-DeferredShading" lights it (pass 0: one
    // directional light, N.L times the albedo; pass 1: the lighting buffer over the clear).
    bool deferredScene = false;
    // The legacy deferred scene: "Sample Camera" renders on the legacy deferred lighting path;
    // "Sample/Lit" gains a base pass (the world normal into the normals buffer) and a final
    // pass (albedo times the light buffer), and the graphics settings' legacy deferred shader
    // "Hidden/Sample-PrePassLighting" multiplies each directional light's N.L into the light
    // buffer.
    bool legacyDeferredScene = false;
    // The vertex-lit scene: "Sample Camera" renders on the vertex-lit path and "Sample/Lit"
    // gains a vertex pass that lights the quad by the first vertex light (its colour times
    // N.L in view space).
    bool vertexLitScene = false;
    // "Sample Sun" is orange and dimmed (colour kSampleTintedSunColor, intensity
    // kSampleTintedSunIntensity) instead of white at intensity 1: a colour the linear colour
    // space turns into another, so that each path shows which colour it shades with.
    bool tintedSun = false;
    // The player settings' colour space is linear (the player falls back to gamma where the
    // device cannot write sRGB).
    bool linearColorSpace = false;
    // The effects scene (see AddSampleEffectsScene): "Sample Halo", "Sample Lens Flare" (with
    // the flare asset "Sample Flare") and "Sample Projector" in front of the camera, the halo
    // and flare layers on "Sample Camera", and the shaders "Hidden/Internal-Halo" and
    // "Hidden/Internal-Flare" in the shader map. The projector is stored with near 0 and far
    // 0.005, which load as 0.01 and 0.02; its script "SampleEffectsReport" logs what loaded.
    bool effectsScene = false;
    // With the effects scene: the halo and flare shaders left out of the data and the flare
    // asset without its texture (the player draws the rest).
    bool effectsSceneMissingResources = false;
    // The primitive scene: "Sample Primitives" runs the script "SamplePrimitives", which makes
    // one primitive of each kind with GameObject.CreatePrimitive (see SamplePrimitives.cs).
    bool primitiveScene = false;
    // The 2D joints scene: "Sample Pendulum", a box body on a HingeJoint2D 2 from its world
    // pivot (60, 10), starting level beside it at (62, 10), and "Sample Rope", a box body on
    // a DistanceJoint2D with maximum distance only, 2, starting 1 below its anchor (70, 10);
    // the pendulum's script "SampleJoints2D" prints both at fixed step 100.
    bool joints2DScene = false;
    // The text scene: "Sample Text", a TextMesh at (0, 0, kSampleQuadDistance - 1) showing
    // kSampleTextInitial in the dynamic font "DejaVu Sans" (size kSampleTextFontSize, no
    // embedded data: the installed face of that family draws it), anchored middle-centre and
    // drawn by a mesh renderer with the font's material (shader "Sample/Text": the texture's
    // coverage times the vertex colour, blended). Its script "SampleText" sets the text to
    // "Hello" and prints it back and whether the installed fonts hold "DejaVu Sans". The quad
    // is not drawn.
    bool textScene = false;
    // The GUI scene: "Sample GUI A" and "Sample GUI B", whose scripts (SampleGUIPrinter,
    // SampleGUIThrowing) print every OnGUI call (B raises at frame 3), and "Sample GUI Report",
    // whose script keeps the font asset "Sample GUI Font" (line spacing 18.9) and prints its
    // line height, a made font's, a text generator's counts and the errors of a null result list
    // and a disposed generator, then quits at frame 5.
    bool guiScene = false;
    // The legacy GUI scene: "Sample Legacy GUI", a RectTransform of size delta (120, 40) with
    // the child RectTransform "Sample Legacy GUI Rect" (the defaults) and the script
    // "SampleLegacyGUI", which prints its transform's type and the child's rectangle as it
    // sets the child's anchors, size delta, pivot and anchored position, then in its first
    // OnGUI the results of the style and state classes, and quits at frame 3.
    bool legacyGUIScene = false;
    // The GUI text scene: "Sample Camera" gains a GUILayer; "Sample GUI Texture" (a GUITexture
    // of the opaque colour kSampleGUITextureColor centred at viewport (0.25, 0.5), a fifth of
    // the view wide and high) and "Sample GUI Text" (a pixel-correct GUIText "GUI" of the
    // built-in font, anchored middle-centre at viewport (0.5, 0.5), drawn after the texture)
    // with the script "SampleGUIText", which prints what the GUI text's script members answer
    // and its screen rectangle in its first frames. The quad is not drawn.
    bool guiTextScene = false;
    // The drawing-features scene: "Sample Line" (a red line renderer, top left), "Sample Screen"
    // (a quad showing "Sample Target", the render texture "Sample Target Camera" clears to
    // magenta, top right), "Sample Feature Particles" (a particle system with a yellow
    // material, bottom right), "Sample Sprite" (a green sprite, bottom left) and "Sample Trail"
    // (a blue trail renderer moved by the script "SampleTrailMover", bottom), drawn with the
    // flat shader "Sample/Flat" (the screen with "Sample/Textured"). Their places on the
    // quad's plane are below.
    bool featuresScene = false;
    // The canvas scene: "Sample Overlay Canvas" (a screen-space overlay canvas) with the
    // elements "Sample Overlay A" and "Sample Overlay B" and, below "Sample Faded Group" (a
    // CanvasGroup of alpha 0.5), "Sample Faded"; and "Sample Camera Canvas" (a screen-space
    // camera canvas of the sample camera, plane distance 3) with "Sample Camera Element".
    // Every element is a RectTransform with a CanvasRenderer and no mesh yet; the canvases'
    // default material takes the built-in "UI/Default". The overlay canvas's script
    // "SampleCanvasReport" prints a line per frame (the first 60) from the canvases'
    // "willRenderCanvases" event. The quad is not drawn.
    bool canvasScene = false;
    // The built-in check scene: "Sample Builtin Check", whose script "SampleBuiltinCheck" makes
    // everything it draws at run time with the built-in resources alone (OnGUI controls, an
    // overlay canvas's text and image, a terrain, a sprite, a particle system) and takes the
    // screenshot "builtins.png" in frame 5.
    bool builtinCheckScene = false;
    // The showcase scene: the sample's own objects switched off and a small world drawn with the
    // built-in resources alone (see ShowcaseScene.cpp); its script takes "showcase.png".
    bool showcaseScene = false;
    // The avatar scene: "Rig" > "Body" > "Pelvis" (each child 1 above its parent), whose script
    // "SampleAvatarBuilder" on "Rig" builds generic avatars of the rig with the root-motion
    // transforms "Nope" and "Pelvis" and with a null game object, and prints what it gets.
    bool avatarScene = false;
    // The director animation scene: the script "SampleDirectorAnimation" builds animation, mixer
    // and clip playables over the sample's "EventClip" and prints what they answer.
    bool directorAnimationScene = false;
    // The animator scene: the controller "Sample Controller" (float "Speed" 0; "Idle", a still
    // clip, and "Move", a looping 1 s clip of local x 0 to 2; Idle to Move when Speed > 0.5, no
    // exit time, duration 0; the behaviour "SampleAnimatorMoveBehaviour" on Move) and "Sample
    // Animated Cube" with an Animator playing it and the script "SampleAnimatedCube", which
    // captures 50 frames per second, sets Speed to 1 at frame 10 and logs its state at frames
    // 5, 20, 40 and 70.
    bool animatorScene = false;
    // The humanoid scene: "Sample Humanoid" (a T-pose humanoid of the animator tests) with an
    // Animator on its human avatar playing a looping 1 s muscle clip that swings the left arm on
    // an IK-pass layer, and the script "SampleHumanoid", which captures 50 frames per second,
    // counts its OnAnimatorIK calls, sets a left-hand IK goal in them from frame 20 on, and logs
    // the calls and the left hand at frames 5, 19 and 30.
    bool humanoidScene = false;
    // The animation API scene: "AnimationApi", an Animation holding the legacy 3 s clip
    // "ApiClip" (not played automatically), whose script "SampleAnimationApi" calls the human
    // tables, the curve edits, the legacy animation and state calls and the human avatar build
    // through the script API and prints what it gets.
    bool animationApi = false;
    // The animator API scene: "Sample Animator Api", an Animator without a controller whose
    // script "SampleAnimatorApi" calls the Animator's script API and prints what it gets (with
    // the animator scene alongside, also the sample controller's clip infos and parameters).
    bool animatorApi = false;
    // The optimised animator scene: "Sample Optimized Character", a bone chain whose Animator
    // plays a looping clip of its "Hips/Spine/Chest"; its script "SampleOptimizedCharacter"
    // builds a generic avatar of it, optimises the hierarchy keeping Chest exposed, and logs
    // the character's children and Chest's position at frames 20 and 40 (50 per second).
    bool optimizedAnimatorScene = false;
    // The peer benchmark's animator: "Peer Animated", an Animator whose controller "Peer Blend
    // Controller" blends three looping clips by the float "Blend" (Tools/peer-bench's W22 makes
    // thousands of it).
    bool peerAnimatorScene = false;
    // The animator sampling scene: "SampledClip" (muscle data moving its object from x 0 to 2
    // and the child "Arm" from z 0 to 4 over 1 s, and a legacy curve holding Arm at x 5), the
    // legacy "ZeroTurn" (rotation keys (0, 0, 0, 0)), "Sampling With Controller" whose
    // animator plays "Sampling Controller" and whose script "SampleAnimatorSampling" samples
    // the clips on it and on "Sampling Without Controller" (an animator alone), each with a
    // child "Arm", and prints the sampled transforms.
    bool animatorSampling = false;
    // Every quality level without anti-aliasing (a one-sample back buffer), as the deferred
    // paths draw.
    bool noAntiAliasing = false;
    // Root game objects added to the second build scene, for load-time measurements.
    int manyObjects = 0;
    // The damaged objects, for the runs that check how the player reports bad data: the spot
    // light's cookie is 128 x 64 ("Spotlight cookies must be square"), "Sample Odd Mesh" is
    // stored with seven channel records ("Unknown shader channel count"), "Sample Corrupt
    // Compressed Mesh" with 7 position items ("Corrupt compressed mesh"), the scene settings with
    // foreign occlusion data (the rebake warning), both LOD groups list the quad's renderer, the
    // lightmap settings map a real-time GI system whose GI folder is not shipped ("Failed opening
    // GI file"), the second scene's lightmaps are in another mode (the merge's warning), and
    // "Sample Damaged Objects", a root of its own, makes the sample's scripts also make the calls
    // the engine refuses with an error or a warning. Without it the sample's run logs none.
    bool damagedObjects = false;
    // The plain scene: the first scene's own objects alone ("Sample World" with "Sample Player",
    // "Sample Light", "Sample Camera", "Sample Sun" and "Sample Quad"), without the sample's other
    // roots and their script components, for a game assembly of a developer's own.
    bool plainScene = false;
};

// False with a reason when something could not be written. `wrongInput`, when given, is set
// when the failure is the input's rather than the writing's: a game assembly without the class
// "SamplePlayer" (known when the builder runs the managed runtime, scriptFieldValues), which the
// command line refuses as it does a wrong argument.
bool BuildSampleGame(const SampleGameOptions& options, std::string& error, bool* wrongInput = nullptr);

// The names of the sample's game objects, in the order they are stored.
extern const char* const kSampleGameObjectNames[];
extern const int kSampleGameObjectCount;
// "Sample Quad": a square of half-size kSampleQuadHalfSize at kSampleQuadDistance in front of
// the camera, facing it, coloured kSampleQuadColor (RGB) by a lit material; "Sample Sun": a
// white directional light of intensity 1 whose light meets the quad kSampleSunAngle degrees
// (in degrees) off its normal. A forward render shows the quad as colour x cos(angle).
extern const float kSampleQuadDistance;
extern const float kSampleQuadHalfSize;
extern const float kSampleQuadColor[3];
extern const float kSampleSunAngle;
// The tinted sun's colour (RGB) and intensity (SampleGameOptions::tintedSun).
extern const float kSampleTintedSunColor[3];
extern const float kSampleTintedSunIntensity;
// The features scene's places (x, y on the quad's plane): the line's start x, y and end x, the
// screen's, the particles' and the sprite's centres.
extern const float kSampleFeatureLine[3];
extern const float kSampleFeatureScreen[2];
extern const float kSampleFeatureParticles[2];
extern const float kSampleFeatureSprite[2];
// The height of the trail "Sample Trail" leaves between x = -0.9 and 0.9.
extern const float kSampleFeatureTrailY;
// The settings the builder gives the scene's camera on "Sample Camera" (after Reset).
class Camera;
void ApplySampleCameraSettings(Camera& camera);
// The game's script assembly and the class of its script.
extern const char* const kSampleGameAssemblyName;
extern const char* const kSampleScriptClassName;
// The physics objects: a static floor box of size (10, 1, 10) at the origin and a unit box
// with a rigid body that starts at (0, 3, 0).
extern const char* const kSampleFloorName;
extern const char* const kSampleFallingBoxName;
// The physics objects are roots of their own, stored after the other game objects: the two
// above, then "Sample 2D Ground" and "Sample 2D Box" (a static 2D box and a falling one),
// "Sample 2D Edge" and "Sample 2D Polygon" (a polygon body falling onto an edge).
extern const int kSamplePhysicsObjectCount;
// The particle systems and the plane the fountain's particles bounce on, roots of their own
// after the physics objects: "Sample Sparks", "Sample Fountain" and "Sample Fountain Floor".
extern const int kSampleParticleObjectCount;
// "Sample Scene Loader", a root of its own after the particle systems (and the navigation
// objects), whose script loads the second build scene "level0" additively when it starts.
extern const int kSampleLightmapObjectCount;
// "Sample LOD Near" and "Sample LOD Far", roots of their own after the scene loader, both
// listing the quad's renderer in their LOD groups.
extern const int kSampleLODObjectCount;
// "Sample Terrain", a root of its own after the LOD groups (the terrain picture's objects are
// not counted: they come with their option only).
extern const int kSampleTerrainObjectCount;

// The audio scene's clip: a mono 16-bit 44100 Hz WAV of kSampleToneSeconds of a cosine of
// kSampleToneHz and amplitude 0.5, stored whole in this resource file of the data folder.
extern const char* const kSampleToneFile;
extern const int kSampleToneHz;
extern const float kSampleToneSeconds;
// "Sample Skinned Quad": a square of half-size kSampleSkinnedQuadHalfSize at
// kSampleSkinnedQuadPosition (above and left of "Sample Quad", in front of it), facing the
// camera; bone 0 sits kSampleSkinnedQuadBoneShift to the right of it, so the skinned quad is
// drawn that far right of its own place.
extern const float kSampleSkinnedQuadPosition[3];
extern const float kSampleSkinnedQuadHalfSize;
extern const float kSampleSkinnedQuadBoneShift;

// The ducking scene's clips (16-bit mono 44100 Hz WAV files in the data folder).
extern const char* const kSampleMusicFile;
extern const char* const kSampleVoiceFile;
// The colour input of "Sample Procedural Material" (RGBA, 0..1).
extern const float kSampleProceduralColor[4];
extern const float kSampleTerrainColor[4];
extern const float kSampleTerrainClearColor[4];
extern const float kSampleTerrainPictureOrigin[3];
// The splat terrain scene (see SampleGameOptions::splatTerrain).
extern const float kSampleSplatTerrainOrigin[3];
extern const float kSampleSplatTerrainSize;
extern const float kSampleSplatBasemapDistance;
extern const float kSampleSplatCameraSize;
extern const float kSampleSplatCameraPitch;
extern const float kSampleSplatCameraDistance;
extern const float kSampleGrassColor[4];
extern const float kSampleGrassHeight;
// Terrain-relative x0, z0, x1, z1 of the grass (inside detail patch (0, 0) of 4 x 4, which spans
// 0..32).
extern const float kSampleGrassArea[4];
// The tree in the terrain picture scene.
extern const float kSampleTreeColor[4];
extern const float kSampleTreeSize[2];            // width, height
extern const float kSampleTreePicturePosition[2]; // normalised x, z on the picture terrain
extern const float kSampleFarTreePicturePosition[2];
extern const float kSampleLODTreePicturePosition[2];
extern const float kSampleTreeBillboardDistance;
// The sky scene's face colours (RGB), in the order of the sky cube's faces.
extern const float kSampleSkyFaceColors[6][3];
// The shadow scene's cube.
extern const float kSampleShadowCubePosition[3];
extern const float kSampleShadowCubeHalfSize;
// The batching scene's cubes.
extern const int kSampleBatchCubeCount;
extern const float kSampleBatchCubeHalfSize;
// Their layer: neither the spot light nor the script's light lights it.
extern const int kSampleBatchCubeLayer;
extern const char* const kSampleMoviePath;
// "Sample Readme": a text asset of the resources table, stored under kSampleReadmePath with
// the text kSampleReadmeText; "Sample Application Report"'s script logs it.
extern const char* const kSampleReadmePath;
extern const char* const kSampleReadmeText;
// "Sample Application Report", a root of its own.
extern const int kSampleApplicationObjectCount;
// "Sample Animation Clips", a root of its own stored after it, whose script reports the four
// clips stored in the resources table under "sampleclips/", and "Mover", a root playing the
// legacy clip "Slide" on its Animation, whose script "SampleMover" reports it.
extern const int kSampleAnimationObjectCount;
