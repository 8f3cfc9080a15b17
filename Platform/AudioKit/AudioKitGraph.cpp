#include "Platform/AudioKit/AudioKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The mixing graph: units and their connections, channel groups, and the walk that mixes a block
// from the output down to the channels.

namespace AudioKit
{
// Connects input -> output; false when the input already feeds the output or when the link
// would close a loop.
bool Reaches(DSP* from, DSP* to)
{
    if (from == to)
        return true;
    for (DSPConnection* connection : from->m_Impl->outputs)
        if (Reaches(connection->m_Impl->output, to))
            return true;
    return false;
}

DSPConnection* Connect(DSP* output, DSP* input)
{
    DSPConnection* connection = new DSPConnection;
    connection->m_Impl = new DSPConnection::Impl;
    connection->m_Impl->face = connection;
    connection->m_Impl->input = input;
    connection->m_Impl->output = output;
    output->m_Impl->inputs.push_back(connection);
    input->m_Impl->outputs.push_back(connection);
    return connection;
}

namespace
{
// The block a unit gave when last mixed: its own buffer, or the one a group head passed through.
const std::vector<float>& ForwardedBlock(const DSP::Impl& dsp)
{
    const DSP::Impl* unit = &dsp;
    while (unit->forwarded != nullptr)
        unit = unit->forwarded->m_Impl;
    return unit->buffer;
}

// A group head that passed its input's block through keeps that block as its own once the
// input stops being its input or is about to mix another block.
void TakeForwardedBlock(DSP::Impl& head)
{
    if (head.forwarded == nullptr)
        return;
    const std::vector<float>& block = ForwardedBlock(head);
    head.buffer.resize(block.size());
    for (size_t k = 0; k < block.size(); ++k)
        head.buffer[k] = block[k] + 0.0f; // what mixing it at 1 writes: in * 1 + 0
    head.forwarded = nullptr;
}
} // namespace

void Disconnect(DSPConnection* connection)
{
    DSPConnection::Impl& c = *connection->m_Impl;
    if (c.output->m_Impl->forwarded == c.input)
        TakeForwardedBlock(*c.output->m_Impl);
    std::vector<DSPConnection*>& ins = c.output->m_Impl->inputs;
    ins.erase(std::remove(ins.begin(), ins.end(), connection), ins.end());
    std::vector<DSPConnection*>& outs = c.input->m_Impl->outputs;
    outs.erase(std::remove(outs.begin(), outs.end(), connection), outs.end());
    delete connection->m_Impl;
    delete connection;
}

void DisconnectAllOf(DSP* dsp, bool inputs, bool outputs)
{
    while (inputs && !dsp->m_Impl->inputs.empty())
        Disconnect(dsp->m_Impl->inputs.back());
    while (outputs && !dsp->m_Impl->outputs.empty())
        Disconnect(dsp->m_Impl->outputs.back());
}

DSP* NewDSP(System::Impl& system, DSP::Impl::Kind kind, const char* name)
{
    DSP* dsp = new DSP;
    dsp->m_Impl = new DSP::Impl;
    dsp->m_Impl->system = &system;
    dsp->m_Impl->face = dsp;
    dsp->m_Impl->kind = kind;
    CopyName(dsp->m_Impl->name, sizeof(dsp->m_Impl->name), name);
    system.dsps.push_back(dsp);
    return dsp;
}

void DeleteDSP(System::Impl& system, DSP* dsp)
{
    DisconnectAllOf(dsp, true, true);
    system.dsps.erase(std::remove(system.dsps.begin(), system.dsps.end(), dsp), system.dsps.end());
    delete dsp->m_Impl;
    delete dsp;
}

bool IsLiveDSP(System::Impl& system, DSP* dsp)
{
    return dsp != nullptr && std::find(system.dsps.begin(), system.dsps.end(), dsp) != system.dsps.end();
}

ChannelGroup* NewGroup(System::Impl& system, const char* name)
{
    ChannelGroup* group = new ChannelGroup;
    group->m_Impl = new ChannelGroup::Impl;
    group->m_Impl->system = &system;
    group->m_Impl->face = group;
    group->m_Impl->name = name != nullptr ? name : "";
    group->m_Impl->head = NewDSP(system, DSP::Impl::kGroupHead, group->m_Impl->name.c_str());
    group->m_Impl->head->m_Impl->group = group;
    group->m_Impl->tail = group->m_Impl->head;
    system.groups.push_back(group);
    return group;
}

void Attach(ChannelGroup* parent, ChannelGroup* child)
{
    ChannelGroup::Impl& c = *child->m_Impl;
    if (c.parent != nullptr)
    {
        std::vector<ChannelGroup*>& siblings = c.parent->m_Impl->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    DisconnectAllOf(c.head, false, true);
    c.parent = parent;
    parent->m_Impl->children.push_back(child);
    Connect(parent->m_Impl->tail, c.head);
}

void ConnectChannel(Channel::Impl& channel, ChannelGroup* group)
{
    DisconnectAllOf(channel.unit, false, true);
    channel.group = group;
    Connect(group->m_Impl->tail, channel.unit);
}

namespace
{
// out[k] = in[k] * mix + 0 (or out[k] += in[k] * mix when adding) over count floats, four at a
// time in vector registers: each lane computes what the scalar expression computes (products
// are never fused with the sums here), so the result is the scalar loop's bit for bit. The
// two buffers never overlap (a unit never reads itself).
void MixInto(float* __restrict out, const float* __restrict in, size_t count, float mix, bool add)
{
    typedef float Four __attribute__((vector_size(16)));
    const Four m = {mix, mix, mix, mix};
    const Four zero = {0.0f, 0.0f, 0.0f, 0.0f};
    size_t k = 0;
    if (add)
    {
        for (; k + 4 <= count; k += 4)
        {
            Four a, b;
            std::memcpy(&a, in + k, sizeof a);
            std::memcpy(&b, out + k, sizeof b);
            b = b + a * m;
            std::memcpy(out + k, &b, sizeof b);
        }
        for (; k < count; ++k)
            out[k] += in[k] * mix;
        return;
    }
    for (; k + 4 <= count; k += 4)
    {
        Four a;
        std::memcpy(&a, in + k, sizeof a);
        a = a * m + zero;
        std::memcpy(out + k, &a, sizeof a);
    }
    for (; k < count; ++k)
        out[k] = in[k] * mix + 0.0f;
}

// Whether a channel's unit can be mixed straight into the one unit it feeds, instead of into
// its own buffer that is then added: it feeds nothing else, at a mix of exactly 1, and sends
// nothing to the 3D reverbs, and (when adding to a sum) it plays a sound whose layout reaches
// each output sample once. A sum of the kit's is never -0: its first input is written as
// x * mix + 0 or x + 0, and adding to a value that is not -0 never gives -0. The unit's own
// buffer then does not hold the block (nothing else reads it).
bool MixesStraight(const DSP::Impl& unit, const DSPConnection::Impl& connection, bool adding)
{
    if (unit.kind != DSP::Impl::kChannelUnit || !unit.active || unit.outputs.size() != 1 ||
        connection.mix != 1.0f || unit.mixedBlock == unit.system->block)
        return false;
    const Channel::Impl& c = *unit.channel->m_Impl;
    if (c.system->reverbSendActive && c.reverbSend > 0.0f)
        return false;
    if (!adding)
        return c.source == nullptr;
    return c.source == nullptr && c.sound != nullptr &&
           ReachesEachSampleOnce(c.sound->m_Impl->data.channels, unit.system->OutputChannels());
}

// Whether a unit is a group head that would only copy its one input: gain 1, that input at a
// mix of exactly 1 and read by nothing else (so its block stays the head's until the head
// mixes again).
bool ForwardsItsInput(const DSP::Impl& d)
{
    if (d.kind != DSP::Impl::kGroupHead || d.inputs.size() != 1)
        return false;
    const ChannelGroup::Impl& group = *d.group->m_Impl;
    const DSPConnection::Impl& connection = *d.inputs[0]->m_Impl;
    return !group.mute && group.volume == 1.0f && connection.mix == 1.0f &&
           connection.input->m_Impl->outputs.size() == 1;
}
} // namespace

namespace
{
// Appends a block that ended at DSP clock `end` to the group's history, after silence for the
// frames since the newest one kept (blocks left unmixed). A head that passed its input's block
// through keeps what copying it would have written (-0 as +0).
void RecordHistory(ChannelGroup::Impl& group, const float* block, unsigned int frames, int channels,
                   bool forwarded, uint64_t end)
{
    const size_t ring = size_t(kWaveHistoryFrames);
    const size_t width = size_t(channels);
    if (group.history.size() != ring * width)
    {
        group.history.assign(ring * width, 0.0f);
        group.historyNext = 0;
        group.historyClock = end > frames ? end - frames : 0;
    }
    const uint64_t start = end > frames ? end - frames : 0;
    const uint64_t unmixed = start > group.historyClock ? start - group.historyClock : 0;
    for (uint64_t k = 0, zeros = std::min<uint64_t>(unmixed, ring); k < zeros; ++k)
    {
        std::fill_n(group.history.data() + group.historyNext * width, width, 0.0f);
        group.historyNext = (group.historyNext + 1) % ring;
    }
    const size_t skipped = frames > ring ? frames - ring : 0; // older than the ring holds
    const float* from = block + skipped * width;
    for (size_t left = frames - skipped; left > 0;)
    {
        const size_t run = std::min(left, ring - group.historyNext);
        float* to = group.history.data() + group.historyNext * width;
        if (forwarded)
            for (size_t k = 0; k < run * width; ++k)
                to[k] = from[k] + 0.0f;
        else
            std::memcpy(to, from, sizeof(float) * run * width);
        group.historyNext = (group.historyNext + run) % ring;
        from += run * width;
        left -= run;
    }
    group.historyClock = end;
}

float* MixDSP(DSP* dsp, unsigned int frames);
} // namespace

float* ReadDSP(DSP* dsp, unsigned int frames)
{
    DSP::Impl& d = *dsp->m_Impl;
    const bool mixedAlready = d.mixedBlock == d.system->block;
    float* out = MixDSP(dsp, frames);
    if (!mixedAlready && d.kind == DSP::Impl::kGroupHead && d.group->m_Impl->keepsHistory)
    {
        System::Impl& system = *d.system;
        RecordHistory(*d.group->m_Impl, out, frames, system.OutputChannels(), d.forwarded != nullptr,
                      system.dspClock + frames);
    }
    return out;
}

namespace
{
// The unit's block, mixed (ReadDSP without the group's history).
float* MixDSP(DSP* dsp, unsigned int frames)
{
    DSP::Impl& d = *dsp->m_Impl;
    System::Impl& system = *d.system;
    const int channels = system.OutputChannels();
    const size_t count = size_t(frames) * channels;
    if (d.mixedBlock == system.block)
    {
        const std::vector<float>& block = ForwardedBlock(d);
        if (block.size() == count)
            return const_cast<float*>(block.data());
    }
    // A head that passed this unit's last block through and is not mixing now keeps it.
    for (DSPConnection* connection : d.outputs)
    {
        DSP::Impl& output = *connection->m_Impl->output->m_Impl;
        if (output.forwarded == dsp && output.mixedBlock != system.block)
            TakeForwardedBlock(output);
    }
    d.mixedBlock = system.block;
    d.silentBlock = true;
    d.forwarded = nullptr;
    if (!d.active)
    {
        d.buffer.assign(count, 0.0f);
        return d.buffer.data();
    }
    if (d.kind == DSP::Impl::kChannelUnit)
    {
        d.buffer.resize(count);
        d.silentBlock = !RenderChannel(*d.channel->m_Impl, d.buffer.data(), frames, channels, false);
        if (d.silentBlock)
            std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
        // The channel's send to the 3D reverbs: its mono mix at its room level.
        const float send = d.channel->m_Impl->reverbSend;
        if (system.reverbSendActive && send > 0.0f && system.reverbSend.size() == frames)
            for (unsigned int f = 0; f < frames; ++f)
            {
                float sum = 0.0f;
                for (int ch = 0; ch < channels; ++ch)
                    sum += d.buffer[size_t(f) * channels + ch];
                system.reverbSend[f] += sum / float(channels) * send;
            }
    }
    else if (ForwardsItsInput(d))
    {
        // A group head of gain 1 with one input at a mix of 1 passes that input's block on
        // instead of copying it: the units it feeds read in where they would read in * 1 + 0,
        // which differs only in a -0 for +0, and a unit adding it to a sum (never -0) or
        // writing it at a mix gets the same bits either way.
        DSP* input = d.inputs[0]->m_Impl->input;
        const float* in = ReadDSP(input, frames);
        d.forwarded = input;
        d.silentBlock = input->m_Impl->silentBlock;
        return const_cast<float*>(in);
    }
    else
    {
        // The inputs' sum, each at its mix. By index: the list does not change while mixing
        // (changes wait for the lock). The first input that sounds is written over the buffer
        // rather than added to a cleared one: in[k] * mix + 0 is the sum 0 + in[k] * mix, bit
        // for bit (a -0 included). An input left silent (all +0: nothing played or reached
        // it) is not added: at a finite mix that adds +0 or -0, which changes no sum.
        d.buffer.resize(count);
        float* out = d.buffer.data();
        bool written = false;
        for (size_t i = 0; i < d.inputs.size(); ++i)
        {
            DSPConnection::Impl& connection = *d.inputs[i]->m_Impl;
            if (MixesStraight(*connection.input->m_Impl, connection, written))
            {
                // The channel's block goes straight into the sum: (x + 0) * 1 + 0 is x + 0,
                // and a sum that is never -0 plus x + 0 is the sum plus x, bit for bit.
                DSP::Impl& unit = *connection.input->m_Impl;
                unit.mixedBlock = system.block;
                unit.silentBlock = !RenderChannel(*unit.channel->m_Impl, out, frames, channels, written);
                written = written || !unit.silentBlock;
                continue;
            }
            const float* in = ReadDSP(connection.input, frames);
            const float mix = connection.mix;
            if (connection.input->m_Impl->silentBlock && std::isfinite(mix))
                continue;
            MixInto(out, in, count, mix, written);
            written = true;
        }
        if (!written)
            std::fill(out, out + count, 0.0f);
        d.silentBlock = !written;
    }
    if (d.bypass)
        return d.buffer.data();
    // An effect may make sound out of silence (a tail, a user unit's own): only the output
    // and a group's head, which only scales, keep a silent block silent.
    if (d.kind != DSP::Impl::kGroupHead && d.kind != DSP::Impl::kChannelUnit && d.kind != DSP::Impl::kRoot)
        d.silentBlock = false;
    switch (d.kind)
    {
    case DSP::Impl::kUser:
        if (d.description.read != nullptr)
        {
            d.scratch.assign(d.buffer.begin(), d.buffer.end());
            d.state.instance = dsp;
            d.description.read(&d.state, d.scratch.data(), d.buffer.data(), frames, channels, channels);
        }
        break;
    case DSP::Impl::kBuiltin:
        ProcessBuiltin(d, d.buffer.data(), frames, channels);
        break;
    case DSP::Impl::kGroupHead:
    {
        const ChannelGroup::Impl& group = *d.group->m_Impl;
        const float gain = group.mute ? 0.0f : group.volume;
        if (!std::isfinite(gain))
            d.silentBlock = false; // 0 x an infinite gain is no silence
        if (gain != 1.0f)
            for (float& value : d.buffer)
                value *= gain;
        break;
    }
    default:
        break;
    }
    return d.buffer.data();
}
} // namespace

// Whether reading the unit this block could give anything but silence, or leave something a
// later block would hear: a playing channel, an effect of the kit's own (its memory rings on)
// or a user unit not declared skippable, at the unit or anywhere below it. Each unit is
// looked at once a block; the counters of the declared units that would be read are gathered.
bool MaySound(DSP* dsp, System::Impl& system)
{
    DSP::Impl& d = *dsp->m_Impl;
    if (d.silenceCheckedBlock == system.block)
        return false;
    d.silenceCheckedBlock = system.block;
    if (!d.active)
        return false; // silence, without reading its inputs
    if (d.kind == DSP::Impl::kChannelUnit)
        return d.channel->m_Impl->inUse; // a channel's unit reads its sound, not its inputs
    if (!d.bypass)
    {
        if (d.kind == DSP::Impl::kBuiltin)
            return true;
        if (d.kind == DSP::Impl::kUser && d.description.read != nullptr)
        {
            if (!d.skippableWhenSilent)
                return true;
            if (d.skippedFrames != nullptr)
                system.skippedFrameCounters.push_back(d.skippedFrames);
        }
    }
    for (DSPConnection* connection : d.inputs)
        if (MaySound(connection->m_Impl->input, system))
            return true;
    return false;
}

// The real voices: the playing channels of lowest priority value, up to the software count.
void ChooseRealVoices(System::Impl& system)
{
    std::vector<Channel::Impl*>& playing = system.playingScratch;
    playing.clear();
    for (Channel* channel : system.channels)
        if (channel->m_Impl->inUse)
            playing.push_back(channel->m_Impl);
    if (int(playing.size()) <= system.softwareChannels)
    {
        for (Channel::Impl* c : playing)
            c->virtualVoice = false;
        return;
    }
    std::stable_sort(playing.begin(), playing.end(),
                     [](const Channel::Impl* a, const Channel::Impl* b)
                     { return a->priority < b->priority; });
    for (size_t i = 0; i < playing.size(); ++i)
        playing[i]->virtualVoice = int(i) >= system.softwareChannels;
}

// The free channel that ended longest ago (a stale handle meets a reused channel late); null
// when every channel plays.
Channel* FreeChannel(System::Impl& system)
{
    Channel* chosen = nullptr;
    for (Channel* candidate : system.channels)
        if (!candidate->m_Impl->inUse &&
            (chosen == nullptr || candidate->m_Impl->endOrder < chosen->m_Impl->endOrder))
            chosen = candidate;
    return chosen;
}

// ---- ChannelGroup ----

Result ChannelGroup::release()
{
    System::Impl& system = *m_Impl->system;
    KIT_LOCK(&system);
    if (m_Impl->isMaster)
        return kResultBadCall;
    // Its subgroups and channels move to the master group.
    for (ChannelGroup* child : std::vector<ChannelGroup*>(m_Impl->children))
        Attach(system.master, child);
    for (Channel* channel : system.channels)
        if (channel->m_Impl->inUse && channel->m_Impl->group == this)
            ConnectChannel(*channel->m_Impl, system.master);
    if (m_Impl->parent != nullptr)
    {
        std::vector<ChannelGroup*>& siblings = m_Impl->parent->m_Impl->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Units added to the group stay with the program; the group's own head goes.
    for (DSP* dsp : std::vector<DSP*>(system.dsps))
        if (dsp != m_Impl->head && dsp->m_Impl->kind != DSP::Impl::kChannelUnit &&
            Reaches(dsp, m_Impl->head) && dsp->m_Impl->kind != DSP::Impl::kGroupHead)
            DisconnectAllOf(dsp, true, true);
    DeleteDSP(system, m_Impl->head);
    system.groups.erase(std::remove(system.groups.begin(), system.groups.end(), this), system.groups.end());
    delete m_Impl;
    delete this;
    return kResultOK;
}

Result ChannelGroup::addGroup(ChannelGroup* group)
{
    KIT_LOCK(m_Impl->system);
    System::Impl& system = *m_Impl->system;
    if (group == nullptr ||
        std::find(system.groups.begin(), system.groups.end(), group) == system.groups.end())
        return kResultInvalidHandle;
    if (group == this || group->m_Impl->isMaster)
        return kResultInvalidParameter;
    for (ChannelGroup* g = this; g != nullptr; g = g->m_Impl->parent)
        if (g == group)
            return kResultDSPConnection;
    Attach(this, group);
    return kResultOK;
}

Result ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    KIT_LOCK(m_Impl->system);
    System::Impl& system = *m_Impl->system;
    if (!IsLiveDSP(system, dsp))
        return kResultInvalidHandle;
    DSP::Impl& d = *dsp->m_Impl;
    if (d.kind != DSP::Impl::kUser && d.kind != DSP::Impl::kBuiltin)
        return kResultInvalidParameter;
    if (!d.inputs.empty() || !d.outputs.empty())
        return kResultDSPConnection;
    // The unit goes between the head and what fed it: units run in the order added.
    DSP* head = m_Impl->head;
    std::vector<DSP*> feeding;
    for (DSPConnection* input : head->m_Impl->inputs)
        feeding.push_back(input->m_Impl->input);
    DisconnectAllOf(head, true, false);
    for (DSP* input : feeding)
        Connect(dsp, input);
    DSPConnection* made = Connect(head, dsp);
    if (m_Impl->tail == head)
        m_Impl->tail = dsp;
    if (connection != nullptr)
        *connection = made;
    return kResultOK;
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParameter;
    *dsp = m_Impl->head;
    return kResultOK;
}

Result ChannelGroup::setVolume(float volume)
{
    KIT_LOCK(m_Impl->system);
    if (!(volume >= 0.0f))
        return kResultInvalidParameter;
    m_Impl->volume = volume;
    return kResultOK;
}
Result ChannelGroup::getVolume(float* volume)
{
    if (volume == nullptr)
        return kResultInvalidParameter;
    *volume = m_Impl->volume;
    return kResultOK;
}
Result ChannelGroup::setPitch(float pitch)
{
    KIT_LOCK(m_Impl->system);
    if (!(pitch >= 0.0f) || pitch > 100.0f)
        return kResultInvalidParameter;
    m_Impl->pitch = pitch;
    return kResultOK;
}
Result ChannelGroup::getPitch(float* pitch)
{
    if (pitch == nullptr)
        return kResultInvalidParameter;
    *pitch = m_Impl->pitch;
    return kResultOK;
}
Result ChannelGroup::setMute(bool mute)
{
    KIT_LOCK(m_Impl->system);
    m_Impl->mute = mute;
    return kResultOK;
}
Result ChannelGroup::getMute(bool* mute)
{
    if (mute == nullptr)
        return kResultInvalidParameter;
    *mute = m_Impl->mute;
    return kResultOK;
}
Result ChannelGroup::setPaused(bool paused)
{
    KIT_LOCK(m_Impl->system);
    m_Impl->paused = paused;
    return kResultOK;
}
Result ChannelGroup::getPaused(bool* paused)
{
    if (paused == nullptr)
        return kResultInvalidParameter;
    *paused = m_Impl->paused;
    return kResultOK;
}
Result ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return kResultInvalidParameter;
    *group = m_Impl->parent;
    return kResultOK;
}
Result ChannelGroup::getName(char* name, int nameLength)
{
    CopyName(name, nameLength, m_Impl->name.c_str());
    return kResultOK;
}
Result ChannelGroup::getNumGroups(int* count)
{
    KIT_LOCK(m_Impl->system);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = static_cast<int>(m_Impl->children.size());
    return kResultOK;
}
Result ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    KIT_LOCK(m_Impl->system);
    if (group == nullptr || index < 0 || index >= static_cast<int>(m_Impl->children.size()))
        return kResultInvalidParameter;
    *group = m_Impl->children[size_t(index)];
    return kResultOK;
}
Result ChannelGroup::getNumChannels(int* count)
{
    KIT_LOCK(m_Impl->system);
    if (count == nullptr)
        return kResultInvalidParameter;
    int found = 0;
    for (Channel* channel : m_Impl->system->channels)
        found += channel->m_Impl->inUse && channel->m_Impl->group == this ? 1 : 0;
    *count = found;
    return kResultOK;
}
Result ChannelGroup::getChannel(int index, Channel** channel)
{
    KIT_LOCK(m_Impl->system);
    if (channel == nullptr || index < 0)
        return kResultInvalidParameter;
    for (Channel* candidate : m_Impl->system->channels)
        if (candidate->m_Impl->inUse && candidate->m_Impl->group == this && index-- == 0)
        {
            *channel = ChannelHandle(*candidate->m_Impl);
            return kResultOK;
        }
    return kResultInvalidParameter;
}
Result ChannelGroup::getWaveData(float* values, int count, int channelOffset)
{
    KIT_LOCK(m_Impl->system);
    System::Impl& system = *m_Impl->system;
    const int channels = system.OutputChannels();
    if (values == nullptr || count <= 0 || count > kWaveHistoryFrames || channelOffset < 0 ||
        channelOffset >= channels)
        return kResultInvalidParameter;
    ChannelGroup::Impl& group = *m_Impl;
    if (!group.keepsHistory)
    {
        // From now on the group keeps its output; what it has so far is its last block, when
        // that is the block just mixed.
        group.keepsHistory = true;
        const DSP::Impl& head = *group.head->m_Impl;
        const std::vector<float>& last = ForwardedBlock(head);
        if (head.mixedBlock == system.block && !last.empty())
            RecordHistory(group, last.data(), unsigned(last.size() / size_t(channels)), channels,
                          head.forwarded != nullptr, system.dspClock);
    }
    const size_t ring = size_t(kWaveHistoryFrames);
    const bool kept = group.history.size() == ring * size_t(channels);
    // The frames since the newest one kept were not mixed into the group: silence.
    const uint64_t unmixed =
        kept && system.dspClock > group.historyClock ? system.dspClock - group.historyClock : 0;
    for (int i = 0; i < count; ++i)
    {
        const uint64_t age = uint64_t(count - 1 - i); // 0: the newest frame
        float value = 0.0f;
        if (kept && age >= unmixed && age - unmixed < ring)
        {
            const size_t frame = (group.historyNext + ring - 1 - size_t(age - unmixed)) % ring;
            value = group.history[frame * size_t(channels) + size_t(channelOffset)];
        }
        values[i] = value;
    }
    return kResultOK;
}

namespace
{
// The window's weight of sample n of `size`.
double WindowWeight(FFTWindow window, int n, int size)
{
    const double pi = 3.14159265358979323846;
    const double x = double(n) / double(size - 1); // 0 to 1 over the samples
    switch (window)
    {
    case kFFTWindowRectangular:
        return 1.0;
    case kFFTWindowTriangle:
        return 1.0 - std::fabs(2.0 * x - 1.0);
    case kFFTWindowHamming:
        return 0.54 - 0.46 * std::cos(2.0 * pi * x);
    case kFFTWindowHanning:
        return 0.5 - 0.5 * std::cos(2.0 * pi * x);
    case kFFTWindowBlackman:
        return 0.42 - 0.5 * std::cos(2.0 * pi * x) + 0.08 * std::cos(4.0 * pi * x);
    case kFFTWindowBlackmanHarris:
        return 0.35875 - 0.48829 * std::cos(2.0 * pi * x) + 0.14128 * std::cos(4.0 * pi * x) -
               0.01168 * std::cos(6.0 * pi * x);
    }
    return 1.0;
}

// The discrete Fourier transform of re + i im in place (size a power of two): iterative
// radix 2, bit-reversed order first.
void Transform(std::vector<double>& re, std::vector<double>& im)
{
    const size_t size = re.size();
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    const double pi = 3.14159265358979323846;
    for (size_t length = 2; length <= size; length <<= 1)
    {
        const size_t half = length / 2;
        for (size_t k = 0; k < half; ++k)
        {
            const double angle = -2.0 * pi * double(k) / double(length);
            const double wr = std::cos(angle), wi = std::sin(angle);
            for (size_t start = 0; start < size; start += length)
            {
                const size_t a = start + k, b = a + half;
                const double br = re[b] * wr - im[b] * wi, bi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - br;
                im[b] = im[a] - bi;
                re[a] += br;
                im[a] += bi;
            }
        }
    }
}
} // namespace

Result ChannelGroup::getSpectrum(float* values, int count, int channelOffset, FFTWindow window)
{
    if (values == nullptr || count < 64 || count > 8192 || (count & (count - 1)) != 0 ||
        window < kFFTWindowRectangular || window > kFFTWindowBlackmanHarris)
        return kResultInvalidParameter;
    const int samples = count * 2;
    std::vector<float> wave(size_t(samples), 0.0f);
    const Result result = getWaveData(wave.data(), samples, channelOffset);
    if (result != kResultOK)
        return result;
    std::vector<double> re(static_cast<size_t>(samples), 0.0), im(static_cast<size_t>(samples), 0.0);
    for (int n = 0; n < samples; ++n)
        re[size_t(n)] = double(wave[size_t(n)]) * WindowWeight(window, n, samples);
    Transform(re, im);
    // Each bin's magnitude, scaled so that a full-scale sine on a bin reads 1 through the
    // rectangular window (and the window's mean through the others).
    for (int k = 0; k < count; ++k)
        values[k] = static_cast<float>(
            std::sqrt(re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)]) * 2.0 / samples);
    return kResultOK;
}
Result ChannelGroup::setUserData(void* data)
{
    m_Impl->userData = data;
    return kResultOK;
}
Result ChannelGroup::getUserData(void** data)
{
    if (data == nullptr)
        return kResultInvalidParameter;
    *data = m_Impl->userData;
    return kResultOK;
}
} // namespace AudioKit
