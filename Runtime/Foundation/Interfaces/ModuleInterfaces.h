#pragma once
// Process-wide slots through which modules that do not link against each other offer their
// services: one pointer per interface, null until the owning module installs its
// implementation (as a rule from its setup callback) and null again after its clean-up.
// Callers check for null and fall back; no accessor logs. Setters run on the main thread;
// getters take no lock.
//
// The interfaces are abstract classes in the headers beside this one; these slots only hold
// the pointers (IRaycast, with its static helpers, is in IRaycast.h). The headers of the
// animation, GUI, text, audio, occlusion, VR, 2D physics and network interfaces declare their
// slot's pair again, with this contract, so that a caller needs only the interface's header.

class IAnimation;
class IAnimationStateNetworkProvider;
class IApplication;
class IEnlighten;
class IIMGUI;
class IPhysics2D;
class IPhysics;
class ITextModule;
class IRaycast;
class ITerrainManager;
class ITerrainPhysics;
class IAudio;
class IUmbra;
class IClusterRenderer;
class INetwork;
class IParticleSystem;
class IVRDevice;

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* value);
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* value);
// No installer in the player: always null.
IApplication* GetIApplication();
void SetIApplication(IApplication* value);
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* value);
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* value);
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* value);
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* value);
ITextModule* GetITextModule();
void SetITextModule(ITextModule* value);
IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* value);
ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* value);
ITerrainPhysics* GetITerrainPhysics();
void SetITerrainPhysics(ITerrainPhysics* value);
IAudio* GetIAudio();
void SetIAudio(IAudio* value);
IUmbra* GetIUmbra();
void SetIUmbra(IUmbra* value);
// No installer in the player: always null.
IClusterRenderer* GetIClusterRenderer();
void SetIClusterRenderer(IClusterRenderer* value);
INetwork* GetINetwork();
void SetINetwork(INetwork* value);
IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* value);
IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* value);
