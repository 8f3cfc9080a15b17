/*
 * Turns positions and velocities into three values per channel, a gain, a left-right pan and a
 * pitch factor, which channel mixing then applies. The listener and scale setters only store their
 * values under the system lock. WorkListed3D later walks the channels enrolled by Need3DWork and
 * has Work3D recompute those in use, so a channel whose pan level rises above zero must be
 * enrolled to be refreshed by that walk. Reverbs are separate objects in the system's list, which
 * MixReverbs feeds from one shared send buffer.
 */
#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <cmath>

// 3D: the listener, each channel's roll-off, pan and Doppler, and the 3D reverbs placed in the
// scene.

namespace AudioKit
{
namespace
{
const float kSpeedOfSound = 340.0f;

float Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector Sub(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

void Work3D(System::Impl& system, Channel::Impl& c)
{
    ++system.work3DCount;
    // Neutral values come first, so a channel at pan level 0, one without a roll-off callback or
    // one at the listener's own position keeps no result from an earlier pass.
    c.rolloff = 1.0f;
    c.pan3D = 0.0f;
    c.doppler = 1.0f;
    if (c.panLevel <= 0.0f)
        return;
    const Vector toSource = Sub(c.position3D, system.listenerPosition);
    const float distance = std::sqrt(Dot(toSource, toSource));
    if (system.rolloffCallback != nullptr)
        c.rolloff = system.rolloffCallback(ChannelHandle(c), distance);
    // At the listener's position there is no direction to pan along, and the divisions by distance
    // below would fail.
    if (distance > 1e-6f)
    {
        // With up (0,1,0) and forward (0,0,1) this gives (1,0,0), so a source at positive x pans
        // right. Swapping the operands would mirror the stereo image.
        const Vector right = Cross(system.listenerUp, system.listenerForward);
        const float rightLength = std::sqrt(Dot(right, right));
        // This is the cosine of the angle between the source and the right axis. Dividing by both
        // lengths means up and forward need not be unit vectors, and the clamp absorbs rounding.
        if (rightLength > 1e-6f)
            c.pan3D = std::clamp(Dot(toSource, right) / (rightLength * distance), -1.0f, 1.0f);
        // Velocities along the line from the source to the listener.
        const float scale = system.dopplerScale * c.dopplerLevel;
        const Vector toListener = {-toSource.x / distance, -toSource.y / distance, -toSource.z / distance};
        const float sourceSpeed = Dot(c.velocity3D, toListener) * scale;
        const float listenerSpeed = Dot(system.listenerVelocity, toListener) * scale;
        // A source closing at 34 with scale 1 gives 340 / 306, about 1.11; a listener receding at
        // 34 from a still source gives 306 / 340 = 0.9. The floor of 1 avoids a zero or negative
        // divisor at or above the speed of sound, and the outer floor keeps the pitch factor from
        // going negative.
        const float denominator = std::max(kSpeedOfSound - sourceSpeed, 1.0f);
        c.doppler = std::max(0.0f, (kSpeedOfSound - listenerSpeed) / denominator);
    }
}

void Need3DWork(System::Impl& system, Channel::Impl& c)
{
    // The in3DList flag mirrors membership of channels3D, so repeated calls cannot list a channel
    // twice.
    if (c.panLevel <= 0.0f || c.in3DList)
        return;
    c.in3DList = true;
    system.channels3D.push_back(&c);
}

void WorkListed3D(System::Impl& system)
{
    std::vector<Channel::Impl*>& listed = system.channels3D;
    // The list is compacted in place: kept never passes the entry being read, so A, B, C with B
    // leaving becomes A, C in the same order. The resize waits until the loop is over because it
    // changes the vector being walked.
    size_t kept = 0;
    for (Channel::Impl* c : listed)
    {
        // A channel that ended keeps its values until it plays again: it stays listed while
        // they are not the 2D ones, so that its next 2D use is set back as before.
        if (c->inUse)
            Work3D(system, *c);
        // Exact comparison works because Work3D assigns these very constants. A playing channel
        // moved to pan level 0 is thus reset once more and then dropped.
        const bool stays = c->panLevel > 0.0f || c->rolloff != 1.0f || c->pan3D != 0.0f || c->doppler != 1.0f;
        c->in3DList = stays;
        if (stays)
            listed[kept++] = c;
    }
    listed.resize(kept);
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    KIT_LOCK(m_Impl);
    m_Impl->rolloffCallback = callback;
    return kResultOK;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    KIT_LOCK(m_Impl);
    // The negated comparisons also reject NaN, and nothing is stored unless all three values pass.
    // A Doppler scale of 0 is valid and yields a pitch factor of 1.
    if (!(dopplerScale >= 0.0f) || !(distanceFactor > 0.0f) || !(rolloffScale >= 0.0f))
        return kResultInvalidParameter;
    m_Impl->dopplerScale = dopplerScale;
    m_Impl->distanceFactor = distanceFactor;
    m_Impl->rolloffScale = rolloffScale;
    return kResultOK;
}

Result System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    KIT_LOCK(m_Impl);
    if (dopplerScale != nullptr)
        *dopplerScale = m_Impl->dopplerScale;
    if (distanceFactor != nullptr)
        *distanceFactor = m_Impl->distanceFactor;
    if (rolloffScale != nullptr)
        *rolloffScale = m_Impl->rolloffScale;
    return kResultOK;
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    KIT_LOCK(m_Impl);
    // Index 0 is the sole listener accepted. A null vector below leaves its stored value
    // unchanged.
    if (listener != 0)
        return kResultInvalidParameter;
    if (position != nullptr)
        m_Impl->listenerPosition = *position;
    if (velocity != nullptr)
        m_Impl->listenerVelocity = *velocity;
    if (forward != nullptr)
        m_Impl->listenerForward = *forward;
    if (up != nullptr)
        m_Impl->listenerUp = *up;
    return kResultOK;
}

// Full inside the reverb's near distance, nothing beyond its far one, linear between.
float ReverbWeightAt(const Reverb::Impl& reverb, const Vector& listener)
{
    if (!reverb.active)
        return 0.0f;
    const Vector offset = Sub(listener, reverb.position);
    const float distance = std::sqrt(Dot(offset, offset));
    if (distance <= reverb.minDistance)
        return 1.0f;
    // Past this test the divisor is positive. A far distance not above the near one makes a hard
    // edge: full up to near, silent beyond.
    if (!(distance < reverb.maxDistance) || reverb.maxDistance <= reverb.minDistance)
        return 0.0f;
    // With near 10 and far 30, a listener at 15 gets (30 - 15) / 20 = 0.75.
    return (reverb.maxDistance - distance) / (reverb.maxDistance - reverb.minDistance);
}

void System::Impl::MixReverbs(float* out, unsigned int frames)
{
    if (!reverbSendActive)
        return;
    const int channels = OutputChannels();
    for (Reverb* reverb : reverbs)
    {
        Reverb::Impl& r = *reverb->m_Impl;
        // A reverb without weight is skipped entirely, so its network does not advance during that
        // block.
        if (r.weight <= 0.0f)
            continue;
        const ReverbProperties& p = r.properties;
        // Configuring before each block lets changed properties take effect at the next mix.
        r.network.Configure(sampleRate, p.room, p.roomHF, p.decayTime, p.hfReference);
        r.network.Process(reverbSend.data(), 1, out, frames, channels, r.weight);
    }
}

Result System::createReverb(Reverb** reverb)
{
    KIT_LOCK(m_Impl);
    if (reverb == nullptr)
        return kResultInvalidParameter;
    if (!m_Impl->initialised)
        return kResultNotInitialised;
    // The handle and its Impl are separate allocations, both freed by Reverb::release.
    Reverb* made = new Reverb();
    made->m_Impl = new Reverb::Impl();
    made->m_Impl->system = m_Impl;
    m_Impl->reverbs.push_back(made);
    *reverb = made;
    return kResultOK;
}

Result Reverb::release()
{
    if (System::Impl* system = m_Impl->system)
    {
        KIT_LOCK(system);
        // The reverb leaves the list before it is freed, since MixReverbs dereferences each entry.
        system->reverbs.erase(std::remove(system->reverbs.begin(), system->reverbs.end(), this),
                              system->reverbs.end());
    }
    // The lock's scope has closed by now, and the caller's pointer is dangling once this returns.
    delete m_Impl;
    delete this;
    return kResultOK;
}
Result Reverb::setActive(bool active)
{
    KIT_LOCK(m_Impl->system);
    m_Impl->active = active;
    return kResultOK;
}
Result Reverb::getActive(bool* active)
{
    if (active == nullptr)
        return kResultInvalidParameter;
    *active = m_Impl->active;
    return kResultOK;
}
Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
{
    KIT_LOCK(m_Impl->system);
    if (position != nullptr)
        m_Impl->position = *position;
    // Unlike the position, both distances are overwritten on each call.
    m_Impl->minDistance = minDistance;
    m_Impl->maxDistance = maxDistance;
    return kResultOK;
}
Result Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance)
{
    if (position != nullptr)
        *position = m_Impl->position;
    if (minDistance != nullptr)
        *minDistance = m_Impl->minDistance;
    if (maxDistance != nullptr)
        *maxDistance = m_Impl->maxDistance;
    return kResultOK;
}
Result Reverb::setProperties(const ReverbProperties* properties)
{
    KIT_LOCK(m_Impl->system);
    if (properties == nullptr)
        return kResultInvalidParameter;
    // The whole structure is copied, so the caller need not keep its own.
    m_Impl->properties = *properties;
    return kResultOK;
}
Result Reverb::getProperties(ReverbProperties* properties)
{
    if (properties == nullptr)
        return kResultInvalidParameter;
    *properties = m_Impl->properties;
    return kResultOK;
}
} // namespace AudioKit
