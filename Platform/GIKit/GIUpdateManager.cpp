/*
 * Turns albedo, emission and an environment cube into irradiance texels and probe coefficients on
 * the CPU. Systems and probe sets sit in the manager's worker tables, and each system carries a
 * changed flag that decides whether it is solved. SetEnvironment only stores a pending cube;
 * ApplyEnvironment makes it current and marks the systems and probe sets for solving. Update
 * allocates missing outputs, splits the systems into one index range per thread, waits for them,
 * solves the probe sets if needed and commits the outputs. Tables and environment are shared
 * without locks, so they must not be changed while Update runs.
 */
#include "Platform/GIKit/GIUpdateManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
GeoGuid GuidFromWords(std::uint64_t low, std::uint64_t high)
{
    GeoGuid id;
    id.u64[0] = low;
    id.u64[1] = high;
    return id;
}

// The radiosity core's header: tag, width, height, 4 reserved bytes, then the system's
// identifier (16 bytes). The probe-set core's: tag, probe count, 8 reserved, identifier.
GeoGuid HeaderGuid(const KitObject* object)
{
    GeoGuid id;
    // 32 bytes are the 16 before the identifier plus the identifier itself. A shorter or missing
    // header leaves the zero identifier of a default GeoGuid.
    if (object != nullptr && object->header != nullptr && object->headerSize >= 32)
        std::memcpy(id.u64, static_cast<const unsigned char*>(object->header) + 16, 16);
    return id;
}

float ChannelToFloat(std::uint8_t value)
{
    return float(value) / 255.0f;
}

// The direction of texel (x, y) of a cube face (+X, -X, +Y, -Y, +Z, -Z) and its solid-angle
// weight.
void CubeTexelDirection(int face, int x, int y, int resolution, float direction[3], float* weight)
{
    // Maps the texel centre to -1..1 across the face: at resolution 4, x = 0 gives -0.75 and x = 3
    // gives 0.75.
    const float u = (2.0f * (float(x) + 0.5f) / float(resolution)) - 1.0f;
    const float v = (2.0f * (float(y) + 0.5f) / float(resolution)) - 1.0f;
    float d[3];
    switch (face)
    {
    case 0:
        d[0] = 1, d[1] = -v, d[2] = -u;
        break;
    case 1:
        d[0] = -1, d[1] = -v, d[2] = u;
        break;
    case 2:
        d[0] = u, d[1] = 1, d[2] = v;
        break;
    case 3:
        d[0] = u, d[1] = -1, d[2] = -v;
        break;
    case 4:
        d[0] = u, d[1] = -v, d[2] = 1;
        break;
    default:
        d[0] = -u, d[1] = -v, d[2] = -1;
        break;
    }
    // A texel on the cube face covers a solid angle proportional to 1 / distance cubed: 1 at the
    // face centre, about 0.19 at a corner, where the squared length is 3. The constant texel area
    // is left out, because CpuProbeSet::Solve divides by the sum of the weights.
    const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float length = std::sqrt(lengthSquared);
    for (int i = 0; i < 3; ++i)
        direction[i] = d[i] / length;
    *weight = 1.0f / (lengthSquared * length);
}
} // namespace

GeoGuid GetRadiosityCoreSystemId(const KitObject* radiosityCore)
{
    return HeaderGuid(radiosityCore);
}

GeoGuid GetProbeSetCoreId(const KitObject* probeSetCore)
{
    return HeaderGuid(probeSetCore);
}

void RunThreadGroupTask(const ThreadGroupTask& task)
{
    if (task.worker == nullptr)
        return;
    // The cancel object is asked only after a step that left work over, so a task with a worker
    // makes at least one step even when a stop is already wanted.
    while (task.worker->Step(task.parameter))
        if (task.cancel != nullptr && task.cancel->ShouldStop())
            break;
}

// Stores the colour relative to a shared multiplier in the fourth byte. For (2, 1, 0) the peak 2 /
// 8 = 0.25 rounds up to 64 / 255, and the result is (254, 127, 0, 64), which decodes to about (2,
// 1, 0). Negative channels become 0, and channels above kRgbmRange are clamped to it.
void EncodeRgbm(const float rgb[3], std::uint8_t out[4])
{
    const float peak = std::max(std::max(rgb[0], rgb[1]), std::max(rgb[2], 0.0f));
    float m = std::min(peak / kRgbmRange, 1.0f);
    // The multiplier is rounded up to a value a byte can hold. Rounding down would leave the peak
    // channel above 1 and clip it.
    m = std::ceil(m * 255.0f) / 255.0f;
    // Black would otherwise give a multiplier of 0 and a division by zero below; it is stored as
    // (0, 0, 0, 1).
    if (m < 1.0f / 255.0f)
        m = 1.0f / 255.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float scaled = std::min(std::max(rgb[i], 0.0f) / (m * kRgbmRange), 1.0f);
        out[i] = std::uint8_t(std::lround(scaled * 255.0f));
    }
    out[3] = std::uint8_t(std::lround(m * 255.0f));
}

void DecodeRgbm(const std::uint8_t in[4], float rgb[3])
{
    const float m = ChannelToFloat(in[3]) * kRgbmRange;
    for (int i = 0; i < 3; ++i)
        rgb[i] = ChannelToFloat(in[i]) * m;
}

// Starts out changed, so the first Update after the system is added solves it without a further
// mark. The core is read only here and no pointer to it is kept.
CpuSystem::CpuSystem(const KitObject* radiosityCore, const KitObject*, const KitBlock*)
    : m_Width(0), m_Height(0), m_Valid(false), m_Changed(true), m_Albedo(nullptr), m_Emission(nullptr)
{
    m_Valid = radiosityCore != nullptr && GetRadiosityCoreOutputSize(*radiosityCore, &m_Width, &m_Height);
    m_Id = HeaderGuid(radiosityCore);
}

CpuSystem::~CpuSystem() {}

void CpuSystem::SetEnvironmentId(std::uint64_t low, std::uint64_t high)
{
    // Setting the identifier that is already held does not cause another solve.
    const GeoGuid id = GuidFromWords(low, high);
    if (id != m_EnvironmentId)
        m_Changed = true;
    m_EnvironmentId = id;
}

// Keeps the addresses and copies nothing, so the buffers must stay alive while the system may be
// solved. Each non-zero address must point to width x height tightly packed 4-byte texels; an
// address of 0 leaves that input out of the sum.
void CpuSystem::SetInputBuffers(std::uint64_t albedoAddress, std::uint64_t emissionAddress)
{
    m_Albedo = reinterpret_cast<const std::uint8_t*>(std::uintptr_t(albedoAddress));
    m_Emission = reinterpret_cast<const std::uint8_t*>(std::uintptr_t(emissionAddress));
    // Marked even when the addresses are the same, so posting them again gets rewritten texels
    // solved.
    m_Changed = true;
}

// Runs on a worker thread when there is a thread group and touches only its own system, which is
// why systems can be solved side by side.
bool CpuSystem::Solve(const float environmentMean[3], float outputScale)
{
    if (!m_Changed || !m_Valid)
        return false;
    // The output was allocated on the calling thread before the workers started.
    std::uint8_t* output = static_cast<std::uint8_t*>(GetOutputAddress(kIrradianceOutput));
    // The changed flag stays set here, so the next Update tries the allocation and the solve
    // again.
    if (output == nullptr)
        return false;
    const int pitch = GetRowPitch(kIrradianceOutput);
    for (std::int32_t y = 0; y < m_Height; ++y)
    {
        // The output has its own row pitch, which may be wider than the texels, while the inputs
        // are indexed without padding: at width 4, texel (1, 2) starts at input byte (2 * 4 + 1) *
        // 4 = 36.
        std::uint8_t* row = output + std::ptrdiff_t(y) * pitch;
        for (std::int32_t x = 0; x < m_Width; ++x)
        {
            const std::size_t texel = (std::size_t(y) * std::size_t(m_Width) + std::size_t(x)) * 4;
            float value[3] = {0, 0, 0};
            if (m_Emission != nullptr)
                DecodeRgbm(m_Emission + texel, value);
            if (m_Albedo != nullptr)
                for (int c = 0; c < 3; ++c)
                    value[c] += ChannelToFloat(m_Albedo[texel + c]) * environmentMean[c];
            for (int c = 0; c < 3; ++c)
                value[c] *= outputScale;
            EncodeRgbm(value, row + std::size_t(x) * 4);
        }
    }
    SetWritten(kIrradianceOutput, true);
    m_Changed = false;
    return true;
}

CpuProbeSet::CpuProbeSet(const KitObject* probeSetCore, ProbeOutputL1* output)
    : m_Count(0), m_Output(output), m_Valid(false)
{
    m_Valid = probeSetCore != nullptr && GetProbeSetCoreProbeCount(*probeSetCore, &m_Count);
    m_Id = HeaderGuid(probeSetCore);
}

void CpuProbeSet::SetEnvironmentId(std::uint64_t low, std::uint64_t high)
{
    m_EnvironmentId = GuidFromWords(low, high);
}

// Every probe of the set gets the same coefficients, since only the environment enters and no
// position does. The output array must have room for m_Count entries.
void CpuProbeSet::Solve(const float* cube, int resolution)
{
    if (!m_Valid || m_Output == nullptr)
        return;
    // L0 is the weighted mean; each L1 value the weighted mean of value x direction, scaled by
    // 3 so that a constant lobe reconstructs itself. Band order: y, z, x.
    double sums[3][4] = {};
    double weights = 0;
    // Without a cube the weights stay 0, the division below is skipped and the probes are written
    // as zeros, which clears an earlier environment.
    if (cube != nullptr)
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < resolution; ++y)
                for (int x = 0; x < resolution; ++x)
                {
                    float direction[3], weight;
                    CubeTexelDirection(face, x, y, resolution, direction, &weight);
                    // Faces, rows and texels follow each other without gaps: at resolution 2, face
                    // 1, row 0, x 1 starts at float ((1 * 2 + 0) * 2 + 1) * 4 = 20.
                    const float* texel = cube + ((std::size_t(face) * resolution + y) * resolution + x) * 4;
                    for (int c = 0; c < 3; ++c)
                    {
                        sums[c][0] += double(weight) * texel[c];
                        sums[c][1] += double(weight) * texel[c] * direction[1];
                        sums[c][2] += double(weight) * texel[c] * direction[2];
                        sums[c][3] += double(weight) * texel[c] * direction[0];
                    }
                    weights += weight;
                }
    ProbeOutputL1 probe = {};
    if (weights > 0)
        for (int c = 0; c < 3; ++c)
        {
            probe.coefficients[c][0] = float(sums[c][0] / weights);
            for (int k = 1; k < 4; ++k)
                probe.coefficients[c][k] = float(3.0 * sums[c][k] / weights);
        }
    for (std::uint32_t i = 0; i < m_Count; ++i)
        m_Output[i] = probe;
}

// A linear search; AddSystem refuses an identifier already present, so at most one system can
// match.
CpuSystem* CpuWorker::FindSystem(const GeoGuid& id) const
{
    for (CpuSystem* system : systems)
        if (system->GetId() == id)
            return system;
    return nullptr;
}

CpuProbeSet* CpuWorker::FindProbeSet(const GeoGuid& id) const
{
    for (CpuProbeSet* probeSet : probeSets)
        if (probeSet->GetId() == id)
            return probeSet;
    return nullptr;
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties), m_EnvironmentResolution(0),
      m_PendingResolution(0), m_EnvironmentMean{0, 0, 0}, m_EnvironmentChanged(false), m_UpdateCount(0)
{
    if (m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->Start();
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    Shutdown();
}

// Can run twice, by hand and again from the destructor: the tables are cleared and the group
// pointer is set to null, so nothing is freed or stopped a second time. The thread group is
// stopped but not deleted.
void MultithreadCpuUpdateManager::Shutdown()
{
    for (CpuSystem* system : m_Worker.systems)
        DestroySystemObject(system);
    m_Worker.systems.clear();
    for (CpuProbeSet* probeSet : m_Worker.probeSets)
        delete probeSet;
    m_Worker.probeSets.clear();
    if (m_Properties.threadGroup != nullptr)
    {
        m_Properties.threadGroup->Stop();
        m_Properties.threadGroup = nullptr;
    }
}

// Only makes the system. It takes part in updates, and belongs to the manager, once AddSystem has
// accepted it.
CpuSystem* MultithreadCpuUpdateManager::CreateSystem(const KitObject* radiosityCore,
                                                     const KitObject* inputWorkspace,
                                                     const KitBlock* visibility, int)
{
    std::int32_t width = 0, height = 0;
    if (radiosityCore == nullptr || !GetRadiosityCoreOutputSize(*radiosityCore, &width, &height))
        return nullptr;
    return CreateSystemObject(radiosityCore, inputWorkspace, visibility);
}

CpuProbeSet* MultithreadCpuUpdateManager::CreateProbeSet(const KitObject* probeSetCore, int, int, int,
                                                         ProbeOutputL1* output)
{
    std::uint32_t count = 0;
    if (probeSetCore == nullptr || !GetProbeSetCoreProbeCount(*probeSetCore, &count))
        return nullptr;
    return new CpuProbeSet(probeSetCore, output);
}

// On true the manager owns the system and frees it in RemoveSystem or Shutdown; on false it stays
// with the caller. Cores without an identifier share the zero one, so only one such system can be
// in the table at a time.
bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr || !system->IsValid() || m_Worker.FindSystem(system->GetId()) != nullptr)
        return false;
    m_Worker.systems.push_back(system);
    return true;
}

// Ownership passes as in AddSystem. The output array given at creation is not freed with the set.
bool MultithreadCpuUpdateManager::AddProbeSet(CpuProbeSet* probeSet)
{
    if (probeSet == nullptr || !probeSet->IsValid() || m_Worker.FindProbeSet(probeSet->GetId()) != nullptr)
        return false;
    m_Worker.probeSets.push_back(probeSet);
    // A new set is solved against the current environment in the next update.
    m_EnvironmentChanged = true;
    return true;
}

void MultithreadCpuUpdateManager::RemoveSystem(const GeoGuid& id, int)
{
    std::vector<CpuSystem*>& systems = m_Worker.systems;
    for (std::size_t i = 0; i < systems.size(); ++i)
        if (systems[i]->GetId() == id)
        {
            // `id` may refer to the identifier inside this very system, so it must not be read
            // again after this call; the return below ends the search in time.
            DestroySystemObject(systems[i]);
            systems.erase(systems.begin() + std::ptrdiff_t(i));
            return;
        }
}

void MultithreadCpuUpdateManager::RemoveProbeSet(const GeoGuid& id, int)
{
    std::vector<CpuProbeSet*>& sets = m_Worker.probeSets;
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (sets[i]->GetId() == id)
        {
            delete sets[i];
            sets.erase(sets.begin() + std::ptrdiff_t(i));
            return;
        }
}

void MultithreadCpuUpdateManager::RefreshAll(int)
{
    for (CpuSystem* system : m_Worker.systems)
        system->MarkChanged(0, 0);
}

// Replaces the light with this identifier or adds a new one. The record is copied, but its falloff
// pointer is copied as a pointer, so the table must outlive the entry.
void MultithreadCpuUpdateManager::UpdateLight(const GeoGuid& id, const InputLight& light, int, int, int, int)
{
    for (auto& entry : m_Lights)
        if (entry.first == id)
        {
            entry.second = light;
            return;
        }
    m_Lights.emplace_back(id, light);
}

void MultithreadCpuUpdateManager::RemoveLight(const GeoGuid& id)
{
    for (std::size_t i = 0; i < m_Lights.size(); ++i)
        if (m_Lights[i].first == id)
        {
            m_Lights.erase(m_Lights.begin() + std::ptrdiff_t(i));
            return;
        }
}

// There is one pending environment whatever the identifier, and each call replaces it. Systems and
// probes keep using the current one until ApplyEnvironment.
void MultithreadCpuUpdateManager::SetEnvironment(const GeoGuid&, int resolution, const float* texels)
{
    // A null cube or a resolution below 1 counts as no environment: the resolution becomes 0 and
    // the range copied below is empty.
    m_PendingResolution = texels != nullptr && resolution > 0 ? resolution : 0;
    m_PendingEnvironment.assign(texels,
                                texels + std::size_t(m_PendingResolution) * m_PendingResolution * 6 * 4);
}

// Empties only the pending cube; the light goes out after the next ApplyEnvironment and Update.
void MultithreadCpuUpdateManager::RemoveEnvironment(const GeoGuid&)
{
    m_PendingResolution = 0;
    m_PendingEnvironment.clear();
}

void MultithreadCpuUpdateManager::ApplyEnvironment()
{
    // A copy, not a move, so applying again without a new SetEnvironment gives the same
    // environment.
    m_Environment = m_PendingEnvironment;
    m_EnvironmentResolution = m_PendingResolution;
    // The irradiance of this kit uses the plain mean of the cube's texels.
    double sums[3] = {0, 0, 0};
    // Each texel has four floats, of which the fourth is not used. Unlike the probe solve, this
    // mean gives texels near the cube's corners the same weight as those at a face centre.
    const std::size_t texels = m_Environment.size() / 4;
    for (std::size_t i = 0; i < texels; ++i)
        for (int c = 0; c < 3; ++c)
            sums[c] += m_Environment[i * 4 + std::size_t(c)];
    for (int c = 0; c < 3; ++c)
        m_EnvironmentMean[c] = texels > 0 ? float(sums[c] / double(texels)) : 0.0f;
    m_EnvironmentChanged = true;
    // The systems hold results of the old mean, so they must be marked or Solve would return
    // early.
    for (CpuSystem* system : m_Worker.systems)
        system->MarkChanged(0, 0);
}

// Solves one system per call. Each task has its own TaskRange, and the ranges do not overlap, so
// neither the counter nor a system is shared between threads.
bool MultithreadCpuUpdateManager::Step(void* parameter)
{
    TaskRange& range = *static_cast<TaskRange*>(parameter);
    // A range can be empty from the start when there are more threads than systems, and
    // RunThreadGroupTask calls Step before it knows that.
    if (range.next >= range.end)
        return false;
    m_Worker.systems[range.next]->Solve(m_EnvironmentMean, m_Solve.indirectOutputScale);
    ++range.next;
    // Answering false together with the last system spares a further call that would find nothing.
    return range.next < range.end;
}

void MultithreadCpuUpdateManager::Update()
{
    ++m_UpdateCount;
    // Outputs are allocated here, on the calling thread: the allocation may create textures.
    for (CpuSystem* system : m_Worker.systems)
        if (system->IsChanged() && system->GetOutputAddress(kIrradianceOutput) == nullptr)
            system->AllocateOutput(kIrradianceOutput);
    const std::size_t count = m_Worker.systems.size();
    IThreadGroup* group = m_Properties.threadGroup;
    // At least one thread is assumed, which keeps the division for the share below away from zero.
    const int threads = group != nullptr ? std::max(group->GetThreadCount(), 1) : 1;
    m_Ranges.assign(std::size_t(threads), TaskRange{0, 0});
    // The share is rounded up so that no system is left over: 5 systems on 4 threads give a share
    // of 2 and the ranges 0-2, 2-4, 4-5 and 5-5. Capping at count keeps the last ranges inside the
    // table.
    const std::size_t share = (count + std::size_t(threads) - 1) / std::size_t(threads);
    for (int i = 0; i < threads; ++i)
    {
        m_Ranges[std::size_t(i)].next = std::min(count, std::size_t(i) * share);
        m_Ranges[std::size_t(i)].end = std::min(count, std::size_t(i + 1) * share);
    }
    if (count > 0)
    {
        // The task list is made only when there is work: a scene without systems updates
        // every frame and allocates nothing.
        std::vector<ThreadGroupTask> tasks(static_cast<std::size_t>(threads));
        // The tasks point into m_Ranges, so that vector must not be resized until Execute has
        // returned.
        for (int i = 0; i < threads; ++i)
            tasks[std::size_t(i)] = ThreadGroupTask{this, nullptr, &m_Ranges[std::size_t(i)]};
        if (group != nullptr)
            group->Execute(tasks.data());
        else
            RunThreadGroupTask(tasks[0]);
    }
    // Probe sets are solved here on the calling thread, and only after an applied environment or a
    // newly added set.
    if (m_EnvironmentChanged)
    {
        for (CpuProbeSet* probeSet : m_Worker.probeSets)
            probeSet->Solve(m_Environment.empty() ? nullptr : m_Environment.data(), m_EnvironmentResolution);
        m_EnvironmentChanged = false;
    }
    // Runs for every system, solved or not, and only after the workers are done, so that no output
    // is committed while it is being written.
    for (CpuSystem* system : m_Worker.systems)
    {
        system->CommitOutput();
        system->CountUpdate();
    }
}

// The pointer leads into the light table: adding or removing a light can make it invalid, so it
// should not be kept across such calls.
const InputLight* MultithreadCpuUpdateManager::FindLight(const GeoGuid& id) const
{
    for (const auto& entry : m_Lights)
        if (entry.first == id)
            return &entry.second;
    return nullptr;
}

std::size_t GetEmissionWriterScratchSize(const KitObject* materialData)
{
    return materialData != nullptr ? 64 : 0;
}

bool WriteEmissionRectangle(const KitObject* materialData, std::uint32_t* emission, int width, int height,
                            const float scaleOffset[4], const float colour[3], void* scratch)
{
    // The material data and the scratch block are only tested for null; nothing is read from or
    // written to them.
    if (materialData == nullptr || emission == nullptr || scratch == nullptr || width <= 0 || height <= 0)
        return false;
    std::uint8_t texel[4];
    EncodeRgbm(colour, texel);
    std::uint32_t packed;
    // Copying the bytes keeps the order red, green, blue, multiplier in memory on any host, which
    // a packing with shifts would not.
    std::memcpy(&packed, texel, 4);
    // Texel centres inside [offset, offset + scale) in each direction.
    auto range = [](float scale, float offset, int size, int* first, int* last)
    {
        const double lo = double(offset) * size, hi = (double(offset) + double(scale)) * size;
        *first = int(std::max(0.0, std::ceil(lo - 0.5)));
        *last = int(std::min(double(size), std::ceil(hi - 0.5)));
    };
    int x0, x1, y0, y1;
    range(scaleOffset[0], scaleOffset[2], width, &x0, &x1);
    range(scaleOffset[1], scaleOffset[3], height, &y0, &y1);
    // The ranges are clamped to the image, so a rectangle outside it, or one too thin to hold a
    // texel centre, writes nothing and still returns true.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            emission[std::size_t(y) * std::size_t(width) + std::size_t(x)] = packed;
    return true;
}
} // namespace Enlighten
