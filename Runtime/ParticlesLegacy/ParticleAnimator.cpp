/*
 * Ages, colours, pushes and moves an emitter's particles in place, once per emitter update and
 * after that frame's emission. UpdateAnimator settles the end-of-effect state first, then hands
 * the living array to UpdateParticles, which removes the dead and rebuilds the bounds in the
 * shared ParticleEmitterInfo. The emitter fills that info beforehand and also asks
 * WillAutoDestruct before it emits. Random pushes come from one generator shared by the animators
 * and reseeded when a scene loads.
 */
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>

namespace
{
void ReseedAnimator()
{
    ReseedLegacyParticleRand(kAnimatorGenerator);
}

// The draw is taken even for a zero extent, so the generator advances by the same amount whatever
// the force settings are.
float Uniform(Rand& generator, float extent)
{
    return generator.GetSignedFloat() * extent;
}
} // namespace

// The default keys fade alpha in from 10 to 255 and back out. Damping 1 and growth 0 are the
// neutral values, as both end up as powers of 1.
ParticleAnimator::ParticleAnimator(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_DoesAnimateColor(true), m_ColorAnimation{ColorRGBA32(255, 255, 255, 10),
                                                                     ColorRGBA32(255, 255, 255, 180),
                                                                     ColorRGBA32(255, 255, 255, 255),
                                                                     ColorRGBA32(255, 255, 255, 180),
                                                                     ColorRGBA32(255, 255, 255, 10)},
      m_WorldRotationAxis(0.0f, 0.0f, 0.0f), m_LocalRotationAxis(0.0f, 0.0f, 0.0f), m_SizeGrow(0.0f),
      m_RndForce(0.0f, 0.0f, 0.0f), m_Force(0.0f, 0.0f, 0.0f), m_Damping(1.0f), m_StopSimulation(false),
      m_Autodestruct(0)
{
}

void ParticleAnimator::InitializeClass()
{
    GlobalCallbacks::Get().didLoadScene.Register(&ReseedAnimator);
}

void ParticleAnimator::CleanupClass()
{
    GlobalCallbacks::Get().didLoadScene.Unregister(&ReseedAnimator);
}

template <class TransferFunction> void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kColorNames[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                               "colorAnimation[3]", "colorAnimation[4]"};
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(m_ColorAnimation[i], kColorNames[i], 2048);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow", 2048);
    transfer.Transfer(m_RndForce, "rndForce", 2048);
    transfer.Transfer(m_Force, "force", 2048);
    transfer.Transfer(m_Damping, "damping", 2048);
    transfer.Transfer(m_StopSimulation, "stopSimulation", 1);
    // The three-valued state is stored as a plain bool, so 1 and 2 are written alike. Reading goes
    // through the setter, which keeps a running effect at 2 when the data says on.
    bool autodestruct = m_Autodestruct != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    if (transfer.IsReading())
        SetAutodestruct(autodestruct);
    // After every read and reference remapping.
    m_Damping = std::min(std::max(m_Damping, 0.0f), 1.0f);
}
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

bool ParticleAnimator::WillAutoDestruct(const ParticleEmitterInfo& info) const
{
    // State 2 is enough by itself, since particles have been seen. In state 1 emission must have
    // begun and stopped, or an effect that has not started yet would be destroyed.
    return m_Autodestruct != 0 && IsWorldPlaying() &&
           (m_Autodestruct == 2 || (info.hadEverEmitted && !info.isEmitting));
}

void ParticleAnimator::UpdateAnimator(LegacyParticleArray& particles, ParticleEmitterInfo& info,
                                      float deltaTime)
{
    if (particles.empty())
    {
        // The calling emitter goes on to look up the collider and renderer on this game object, so
        // the object must outlive this call.
        if (WillAutoDestruct(info) && m_GameObject != nullptr)
            DestroyObjectDelayed(m_GameObject, -100.0f);
        return;
    }
    // Comes before the stop check, so a halted simulation still records that particles have
    // existed.
    if (m_Autodestruct == 1)
        m_Autodestruct = 2;
    if (m_StopSimulation)
        return;
    info.bounds.Init();
    UpdateParticles(particles, info, deltaTime);
    // An upper bound for the size at the end of the longest life. With a largest birth size of
    // 0.1, growth 1 and energy 3 it is 0.1 × 2^3 = 0.8. Shrinking particles are largest at birth.
    info.maxParticleSize =
        m_SizeGrow < 0.0f
            ? info.maxEmitterParticleSize
            : info.maxEmitterParticleSize *
                  static_cast<float>(std::pow(double(1.0f + m_SizeGrow), double(info.maxEnergy)));
}

void ParticleAnimator::UpdateParticles(LegacyParticleArray& particles, ParticleEmitterInfo& info,
                                       float deltaTime) const
{
    const Vector3f force = m_Force * deltaTime;
    const Vector3f randomForce = m_RndForce * deltaTime;
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryComponentTransform() : nullptr;
    Vector3f axis;
    // The two axes are summed in the space the particles are simulated in, so one of them has to
    // be turned by the transform first.
    if (info.useWorldSpace)
        axis = (transform != nullptr ? transform->TransformDirection(m_LocalRotationAxis)
                                     : m_LocalRotationAxis) +
               m_WorldRotationAxis;
    else
        axis = (transform != nullptr ? transform->InverseTransformDirection(m_WorldRotationAxis)
                                     : m_WorldRotationAxis) +
               m_LocalRotationAxis;
    axis = axis * deltaTime;
    // Raising to the power of the time step makes the result independent of the frame rate:
    // damping 0.25 leaves half the speed after 0.5 s, in one step or in many.
    const float damping = static_cast<float>(std::pow(double(m_Damping), double(deltaTime)));
    const float grow = static_cast<float>(std::pow(double(1.0f + m_SizeGrow), double(deltaTime)));
    // The keys from death (0) to birth (4).
    ColorRGBA32 table[5];
    // Reversed because the lookup below runs on remaining energy, which falls towards zero over a
    // life.
    for (int k = 0; k < 5; ++k)
        table[k] = m_ColorAnimation[4 - k];
    Rand& generator = GetLegacyParticleRand(kAnimatorGenerator);

    for (size_t i = 0; i < particles.size();)
    {
        LegacyParticle& p = particles[i];
        p.energy -= deltaTime;
        if (p.energy <= 0.0f)
        {
            // The index stays put after a removal. The loop relies on the array getting shorter
            // and on slot i then holding a particle not yet visited.
            KillLegacyParticle(particles, i);
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // The cap keeps k at 3 or less, so k + 1 stays inside the table. It is needed for new
            // particles, whose energy starts a little above startEnergy.
            float t = p.startEnergy != 0.0f ? std::min(p.energy * 4.0f / p.startEnergy, 3.99999f) : 3.99999f;
            // A particle whose energies are not numbers (set so by a script) or of opposite
            // signs takes the first key rather than an index outside the table.
            if (!(t >= 0.0f))
                t = 0.0f;
            const int k = static_cast<int>(t);
            const int f = static_cast<int>((t - float(k)) * 255.0f + 0.5f);
            const ColorRGBA32& a = table[k];
            const ColorRGBA32& b = table[k + 1];
            for (int c = 0; c < 4; ++c)
            {
                // floor of a negative quotient rounds down, as the colour ramps need.
                const int difference = int(b[c]) - int(a[c]);
                // Integer division truncates towards zero, hence the separate negative branch.
                // Between the default alphas 180 and 255 with f = 128, rising gives 180 + 37 and
                // falling gives 255 - 38, so both halves of the fade meet at 217.
                const int step =
                    difference * f >= 0 ? difference * f / 256 : -((-difference * f + 255) / 256);
                p.color[c] = static_cast<uint8_t>(int(a[c]) + step);
            }
        }
        // Damping acts on the old velocity, before this step's forces are added.
        p.velocity = p.velocity * damping;
        p.velocity = p.velocity + force;
        // The random push: z, then y, then x.
        Vector3f push;
        // Separate statements fix the order of the draws, which C++ leaves open for function
        // arguments.
        push.z = Uniform(generator, randomForce.z);
        push.y = Uniform(generator, randomForce.y);
        push.x = Uniform(generator, randomForce.x);
        p.velocity = p.velocity + push;
        // Turns the velocity by adding a perpendicular part, an approximation for small angles:
        // axis (0, 0, 0.1) takes (1, 0, 0) to (1, 0.1, 0).
        p.velocity = p.velocity + Cross(axis, p.velocity);
        p.position = p.position + p.velocity * deltaTime;
        p.size = p.size * grow;
        // Covers the particle centres; their extent is reported apart, as maxParticleSize.
        info.bounds.Encapsulate(p.position);
        p.rotation = p.rotation + p.angularVelocity * deltaTime;
        ++i;
    }
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf out[5]) const
{
    // Keys are given in stored order, birth first, unlike the reversed table used while updating.
    for (int i = 0; i < 5; ++i)
        out[i] = ColorRGBAf(m_ColorAnimation[i].r / 255.0f, m_ColorAnimation[i].g / 255.0f,
                            m_ColorAnimation[i].b / 255.0f, m_ColorAnimation[i].a / 255.0f);
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf colors[5])
{
    for (int i = 0; i < 5; ++i)
        m_ColorAnimation[i] =
            ColorRGBA32(NormalizedFloatToByte(colors[i].r), NormalizedFloatToByte(colors[i].g),
                        NormalizedFloatToByte(colors[i].b), NormalizedFloatToByte(colors[i].a));
}
