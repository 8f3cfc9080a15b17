/*
 * Turns small texture graphs into package bytes, links chosen outputs of one or more packages into
 * one binary, and evaluates that binary into pixels. A linker handle collects packages, then
 * shuffled outputs, then a selection, and its link step writes the binary that substanceHandleInit
 * parses into an engine handle. On the engine side, input values and output requests are pushed
 * first, start computes the requested outputs, and the caller fetches them before finish drops the
 * rest. Packages and linked binaries share the same input and node records, so changing one record
 * changes both formats. Both handles borrow their context.
 */
#include "Platform/SubstanceKit/SubstanceKit.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace
{
// A package opens with this magic, the version and a graph count, 12 bytes in all.
const char kPackageMagic[4] = {'Z', 'S', 'B', 'S'};
// A linked binary opens with this magic, the version and its own total size, again 12 bytes.
const char kLinkedMagic[4] = {'Z', 'S', 'L', 'K'};
// Both formats carry this one number and the readers demand an exact match, so raising it makes
// bytes written earlier unreadable.
const uint32_t kFormatVersion = 1;

// ---- Little-endian writing and bounds-checked reading ----
struct ByteWriter
{
    std::vector<uint8_t> bytes;
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v)
    {
        // Shifting puts the low byte first whatever the host's byte order: 0x1234 is written as 34
        // 12.
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(v >> (8 * i)));
    }
    void F32(float v)
    {
        uint32_t bits;
        // Copying the bit pattern avoids reading a float through an integer pointer, and the value
        // comes back bit for bit.
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Str(const std::string& s)
    {
        // The length and the copied range use the same cap, so the prefix matches the bytes after
        // it. A text longer than 65535 bytes is cut there.
        U16(uint16_t(std::min<size_t>(s.size(), 0xFFFF)));
        bytes.insert(bytes.end(), s.begin(), s.begin() + std::min<size_t>(s.size(), 0xFFFF));
    }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
};

// The checked cursor with the package's field forms: little-endian words, floats, and texts
// of a 16-bit length and that many bytes.
struct ByteReader : ByteCursor
{
    using ByteCursor::ByteCursor;

    uint16_t U16() { return U16LE(); }
    uint32_t U32() { return U32LE(); }
    float F32() { return F32LE(); }
    std::string Str()
    {
        const uint16_t n = U16();
        const uint8_t* text = Bytes(n);
        // A null pointer becomes an empty text, which looks the same as a stored empty text, so
        // callers must ask Ok() whether the read worked.
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text), n) : std::string();
    }
    // A count of records of at least `minimumRecord` bytes each that fit in what remains.
    uint32_t Count(size_t minimumRecord)
    {
        const uint32_t n = U32();
        // Dividing what remains, rather than multiplying the count, cannot overflow. With 100
        // bytes left and 23-byte records, 4 passes and 5 fails, so a corrupt count is stopped
        // before any loop or allocation depends on it.
        if (Ok() && minimumRecord != 0 && n > Remaining() / minimumRecord)
            Fail();
        // A failed count reads as 0, so the loop it controls does not run and the caller finds the
        // failure at its own Ok() check.
        return Ok() ? n : 0;
    }
};

void WriteInput(ByteWriter& w, const SubstanceKitGraphInput& input)
{
    // ReadInput must take these fields in the same order, and kInputRecordMinimum must follow any
    // change in their sizes.
    w.U32(input.uid);
    w.U8(input.type);
    w.Str(input.name);
    for (float d : input.defaults)
        w.F32(d);
}

bool ReadInput(ByteReader& r, SubstanceKitGraphInput& input)
{
    input.uid = r.U32();
    input.type = r.U8();
    input.name = r.Str();
    for (float& d : input.defaults)
        d = r.F32();
    // Fields are filled even when the data runs out, so the record means something only if this
    // returns true.
    return r.Ok();
}

void WriteNode(ByteWriter& w, const SubstanceKitGraphOutput& node)
{
    // This record has a fixed length, and kNodeRecordMinimum and ReadNode must change together
    // with it.
    w.U32(node.uid);
    w.U8(node.widthLog2);
    w.U8(node.heightLog2);
    w.U8(node.op);
    w.Raw(node.color, 4);
    w.U32(node.inputUID);
}

bool ReadNode(ByteReader& r, SubstanceKitGraphOutput& node)
{
    node.uid = r.U32();
    node.widthLog2 = r.U8();
    node.heightLog2 = r.U8();
    node.op = r.U8();
    for (uint8_t& c : node.color)
        c = r.U8();
    node.inputUID = r.U32();
    // The exponent limits bound the later shifts that turn them into pixel sizes. The op test
    // relies on kSubstanceKitOpImageInput being the highest op, so an op numbered above it is
    // refused until this bound moves.
    return r.Ok() && node.widthLog2 <= kSubstanceKitMaxSizeLog2 &&
           node.heightLog2 <= kSubstanceKitMaxSizeLog2 && node.op <= kSubstanceKitOpImageInput;
}

// UID, type byte, the length of an empty name and four floats make 23 bytes. A real name only
// makes the record longer, which is why this is a minimum.
const size_t kInputRecordMinimum = 4 + 1 + 2 + 16;
// UID, two exponents with the op, four colour bytes and the input UID make 15 bytes.
const size_t kNodeRecordMinimum = 4 + 3 + 4 + 4;

bool IsIntegerType(uint32_t type)
{
    // Inputs of these types keep their value in the ints of an engine input; types 0 to 3 use the
    // floats, and type 5 uses the image pointer.
    return type == 4 || type == 8 || type == 9 || type == 10;
}

bool IsKnownFormatCode(int code)
{
    // EncodeLevel block-compresses kSubstanceKitFormatDXT1 and kSubstanceKitFormatDXT5; any other
    // code let through here comes out as plain four-byte pixels.
    return code == 0 || code == 1 || code == 7 || code == 11 || code == 17;
}

} // namespace

// The fixed inputs and shuffled outputs a link run records and a linked binary holds (outside
// an anonymous namespace: the two handles, which the header names, hold them).
struct SubstanceKitFixedInput
{
    // A fixed input is identified by name alone, since its UID is not kept once it is fixed.
    std::string name;
    int32_t values[4];
};

struct SubstanceKitShuffledOutput
{
    // Comes from the linker handle's NewUID, so it differs from the UIDs of the source nodes that
    // the shuffle names.
    uint32_t uid = 0;
    uint32_t formatCode = 0;
    // 0 asks for the full chain down to 1x1; a larger count than the chain has is cut to it.
    int32_t mipCount = 0;
    SubstanceKitShuffle shuffle{};
    // Linker state only: WriteShuffled leaves it out, and an output starts unselected.
    bool selected = false;
};

namespace
{
void WriteShuffled(ByteWriter& w, const SubstanceKitShuffledOutput& output)
{
    // Three words, four channels of 16 bytes and the levels flag make 80 bytes, the record size
    // substanceHandleInit hands to Count. Signed fields pass through unsigned casts, so -1 is
    // stored as FFFFFFFF and reads back as -1.
    w.U32(output.uid);
    w.U32(output.formatCode);
    w.U32(uint32_t(output.mipCount));
    for (const SubstanceKitShuffleChannel& c : output.shuffle.channels)
    {
        w.U32(uint32_t(c.sourceUID));
        w.U32(uint32_t(c.sourceChannel));
        w.F32(c.levelLow);
        w.F32(c.levelHigh);
    }
    w.U32(uint32_t(output.shuffle.useLevels));
}

bool ReadShuffled(ByteReader& r, SubstanceKitShuffledOutput& output)
{
    output.uid = r.U32();
    output.formatCode = r.U32();
    output.mipCount = int32_t(r.U32());
    for (SubstanceKitShuffleChannel& c : output.shuffle.channels)
    {
        c.sourceUID = int32_t(r.U32());
        c.sourceChannel = int32_t(r.U32());
        c.levelLow = r.F32();
        c.levelHigh = r.F32();
    }
    output.shuffle.useLevels = int32_t(r.U32());
    // Only the format code is checked here. Source UIDs and channel numbers are dealt with where
    // they are used: ComputeOutput skips a source it cannot find and masks the channel to 0 to 3.
    return r.Ok() && IsKnownFormatCode(int(output.formatCode));
}
} // namespace

// ---------------------------------------------------------------------------------------
// Packages

SubstanceKitGraph SubstanceKitMakeFillGraph(const std::string& name, uint32_t inputUID,
                                            const std::string& inputName, uint32_t outputUID, int sizeLog2)
{
    // Builds the smallest useful graph: one input and one output that is filled with that input's
    // value.
    SubstanceKitGraph graph;
    graph.name = name;
    SubstanceKitGraphInput input;
    input.uid = inputUID;
    // Type 3 falls in the float range, so four floats are pushed and ToByte maps 0 to 1 onto 0 to
    // 255.
    input.type = 3;
    input.name = inputName;
    graph.inputs.push_back(input);
    SubstanceKitGraphOutput output;
    output.uid = outputUID;
    // Clamping comes before narrowing to a byte, so -1 gives 0 rather than 255, and the result
    // stays inside what ReadNode accepts.
    output.widthLog2 = output.heightLog2 = uint8_t(std::clamp(sizeLog2, 0, kSubstanceKitMaxSizeLog2));
    output.op = kSubstanceKitOpInputColor;
    output.inputUID = inputUID;
    graph.outputs.push_back(output);
    return graph;
}

std::vector<uint8_t> SubstanceKitWritePackage(const std::vector<SubstanceKitGraph>& graphs)
{
    // Each count is written just before its records, the order in which SubstanceKitReadPackage
    // consumes them. Values are not checked on the way out; an exponent or op beyond the limits is
    // refused on reading.
    ByteWriter w;
    w.Raw(kPackageMagic, 4);
    w.U32(kFormatVersion);
    w.U32(uint32_t(graphs.size()));
    for (const SubstanceKitGraph& graph : graphs)
    {
        w.Str(graph.name);
        w.U32(uint32_t(graph.inputs.size()));
        for (const SubstanceKitGraphInput& input : graph.inputs)
            WriteInput(w, input);
        w.U32(uint32_t(graph.outputs.size()));
        for (const SubstanceKitGraphOutput& output : graph.outputs)
            WriteNode(w, output);
    }
    return w.bytes;
}

bool SubstanceKitReadPackage(const void* bytes, size_t size, std::vector<SubstanceKitGraph>& graphs)
{
    // The caller's vector is emptied even when the bytes are refused. Its contents count only when
    // the function returns true, since a bad record returns at once with the graphs read so far
    // still in it.
    graphs.clear();
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, kPackageMagic, 4) != 0)
        return false;
    ByteReader r{static_cast<const uint8_t*>(bytes), size};
    r.Seek(4);
    if (r.U32() != kFormatVersion)
        return false;
    // The smallest graph is an empty name and two zero counts, 10 bytes.
    const uint32_t graphCount = r.Count(2 + 4 + 4);
    for (uint32_t g = 0; g < graphCount && r.Ok(); ++g)
    {
        SubstanceKitGraph graph;
        graph.name = r.Str();
        const uint32_t inputCount = r.Count(kInputRecordMinimum);
        for (uint32_t i = 0; i < inputCount && r.Ok(); ++i)
        {
            SubstanceKitGraphInput input;
            if (!ReadInput(r, input))
                return false;
            graph.inputs.push_back(input);
        }
        const uint32_t outputCount = r.Count(kNodeRecordMinimum);
        for (uint32_t i = 0; i < outputCount && r.Ok(); ++i)
        {
            SubstanceKitGraphOutput output;
            if (!ReadNode(r, output))
                return false;
            graph.outputs.push_back(output);
        }
        graphs.push_back(std::move(graph));
    }
    // Count and the loops stop quietly on a failure, so this is where a truncated package is
    // caught. Requiring the cursor to land exactly on the end also refuses trailing bytes.
    if (!r.Ok() || r.Position() != size)
    {
        graphs.clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Linker

struct SubstanceKitLinkerContext
{
    // Called as (kind, old UID, new UID), with kind 1 for an input and 0 for an output. It may be
    // null, in which case renames happen silently.
    SubstanceKitLinkerUIDFunction uidCallback = nullptr;
};

struct SubstanceKitLinkerHandle
{
    // Borrowed, and read whenever a package is pushed, so the context has to live at least until
    // the last push.
    SubstanceKitLinkerContext* context = nullptr;
    std::vector<SubstanceKitGraphInput> inputs;
    // Runs parallel to inputs, index for index, so the two must always grow together.
    std::vector<bool> inputFixed;
    std::vector<SubstanceKitFixedInput> fixed;
    std::vector<SubstanceKitGraphOutput> nodes;
    std::vector<SubstanceKitShuffledOutput> outputs;
    // One UID space covers inputs, nodes and shuffled outputs, so a UID names at most one thing
    // within the handle.
    std::set<uint32_t> used;
    // Backs the pointer that substanceLinkerHandleLink gives out.
    std::vector<uint8_t> linked;

    uint32_t NewUID()
    {
        // Takes one more than the highest UID in use: {5, 9} gives 10. If 0xFFFFFFFF is already
        // used, the sum wraps to 0, and the loop walks up from there to the first free number, so
        // 0 is never handed out.
        uint32_t uid = used.empty() ? 1 : *used.rbegin() + 1;
        while (uid == 0 || used.count(uid) != 0)
            ++uid;
        used.insert(uid);
        return uid;
    }
    const SubstanceKitGraphOutput* FindNode(uint32_t uid) const
    {
        // The result points into the nodes vector, so it goes stale when another package is
        // pushed.
        for (const SubstanceKitGraphOutput& node : nodes)
            if (node.uid == uid)
                return &node;
        return nullptr;
    }
};

int substanceKitLinkerContextCreate(SubstanceKitLinkerContext** context, uint32_t version, int platform)
{
    if (context == nullptr)
        return kSubstanceKitBadArgument;
    *context = nullptr;
    // Both must match exactly. The caller's pointer was set to null just before, so releasing it
    // after a failure is harmless.
    if (version != kSubstanceKitLinkerVersion || platform != kSubstanceKitLinkerPlatform)
        return kSubstanceKitBadVersion;
    *context = new (std::nothrow) SubstanceKitLinkerContext();
    return *context != nullptr ? kSubstanceKitOk : kSubstanceKitNoMemory;
}

int substanceKitLinkerContextSetCallback(SubstanceKitLinkerContext* context, int kind,
                                         SubstanceKitFunction function)
{
    if (context == nullptr || kind != kSubstanceKitLinkerCallbackUIDCollision)
        return kSubstanceKitBadArgument;
    // Callbacks arrive as one generic function type and are cast back here. The function must
    // really have the target signature, since calling it through another type is undefined.
    context->uidCallback = reinterpret_cast<SubstanceKitLinkerUIDFunction>(function);
    return kSubstanceKitOk;
}

int substanceKitLinkerContextRelease(SubstanceKitLinkerContext* context)
{
    // Null is accepted, because deleting null does nothing. Handles made from this context keep
    // their pointer to it, so no package may be pushed through them afterwards.
    delete context;
    return kSubstanceKitOk;
}

int substanceKitLinkerHandleCreate(SubstanceKitLinkerHandle** handle, SubstanceKitLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kSubstanceKitBadArgument;
    *handle = new (std::nothrow) SubstanceKitLinkerHandle();
    if (*handle == nullptr)
        return kSubstanceKitNoMemory;
    (*handle)->context = context;
    return kSubstanceKitOk;
}

int substanceKitLinkerHandleRelease(SubstanceKitLinkerHandle* handle)
{
    // Also frees the linked bytes, so copy them or finish with them before releasing the handle.
    delete handle;
    return kSubstanceKitOk;
}

int substanceLinkerHandlePushAssemblyMemory(SubstanceKitLinkerHandle* handle, const void* bytes, size_t size)
{
    if (handle == nullptr)
        return kSubstanceKitBadArgument;
    std::vector<SubstanceKitGraph> graphs;
    // The whole package is parsed before the handle is touched, so bad data leaves the earlier
    // pushes as they were.
    if (!SubstanceKitReadPackage(bytes, size, graphs))
        return kSubstanceKitBadData;
    SubstanceKitLinkerUIDFunction callback = handle->context->uidCallback;
    for (SubstanceKitGraph& graph : graphs)
    {
        // UIDs already taken by an earlier push get new ones; the caller hears of each.
        std::vector<std::pair<uint32_t, uint32_t>> inputRenames;
        for (SubstanceKitGraphInput& input : graph.inputs)
        {
            // A free UID is kept and joins the set at once, so a UID repeated within this same
            // package is renamed as well.
            if (handle->used.insert(input.uid).second)
                continue;
            const uint32_t renamed = handle->NewUID();
            if (callback != nullptr)
                callback(1, input.uid, renamed);
            inputRenames.emplace_back(input.uid, renamed);
            input.uid = renamed;
        }
        for (SubstanceKitGraphOutput& output : graph.outputs)
        {
            // Nodes refer to inputs by UID, so each reference has to follow the renames of its own
            // graph. The list is built afresh for each graph, because another graph may use the
            // same number for a different input.
            for (const auto& rename : inputRenames)
                if (output.inputUID == rename.first)
                {
                    output.inputUID = rename.second;
                    // Stopping at the first match matters because renames can chain. With UIDs 1
                    // and 2 taken, inputs 1 and 3 become 3 and 4; without the break, a node
                    // reading input 1 would go to 3 and then on to 4.
                    break;
                }
            // Tested after the inputs, so a node whose UID equals an input's UID in the same graph
            // is the one that gets a new number.
            if (handle->used.insert(output.uid).second)
                continue;
            const uint32_t renamed = handle->NewUID();
            if (callback != nullptr)
                callback(0, output.uid, renamed);
            output.uid = renamed;
        }
        for (SubstanceKitGraphInput& input : graph.inputs)
        {
            // Appended only after renaming, so the handle's lists hold final UIDs.
            handle->inputs.push_back(input);
            handle->inputFixed.push_back(false);
        }
        for (SubstanceKitGraphOutput& output : graph.outputs)
            handle->nodes.push_back(output);
    }
    return kSubstanceKitOk;
}

int substanceKitLinkerHandleAddShuffledOutput(SubstanceKitLinkerHandle* handle, uint32_t* newUID,
                                              int formatCode, int mipCount, int reserved,
                                              const SubstanceKitShuffle* shuffle)
{
    if (handle == nullptr || newUID == nullptr || shuffle == nullptr || !IsKnownFormatCode(formatCode) ||
        mipCount < 0)
        return kSubstanceKitBadArgument;
    (void)reserved;
    // Each of the four channels must name a node already in the handle, so packages are pushed
    // before outputs are added. These are node UIDs as they stand after any renaming, which the
    // UID callback reports.
    for (const SubstanceKitShuffleChannel& c : shuffle->channels)
        if (handle->FindNode(uint32_t(c.sourceUID)) == nullptr || c.sourceChannel < 0 || c.sourceChannel > 3)
            return kSubstanceKitBadIndex;
    SubstanceKitShuffledOutput output;
    // Taken after the checks, so a refused call uses up no UID.
    output.uid = handle->NewUID();
    output.formatCode = uint32_t(formatCode);
    output.mipCount = mipCount;
    // The shuffle is copied; the caller's struct is not needed after the call.
    output.shuffle = *shuffle;
    handle->outputs.push_back(output);
    *newUID = output.uid;
    return kSubstanceKitOk;
}

int substanceKitLinkerHandleFixInput(SubstanceKitLinkerHandle* handle, uint32_t uid, const int32_t values[4])
{
    if (handle == nullptr || values == nullptr)
        return kSubstanceKitBadArgument;
    // Fixing the same input twice returns kSubstanceKitBadIndex, because an input already fixed no
    // longer matches.
    for (size_t i = 0; i < handle->inputs.size(); ++i)
        if (handle->inputs[i].uid == uid && !handle->inputFixed[i])
        {
            // From now on the input is left out of the linked input list, and its values travel in
            // the fixed list by name. The engine looks there for "$outputsize"; a node that names
            // the fixed input's UID will find no engine input.
            handle->inputFixed[i] = true;
            SubstanceKitFixedInput fixed;
            fixed.name = handle->inputs[i].name;
            std::memcpy(fixed.values, values, sizeof(fixed.values));
            handle->fixed.push_back(fixed);
            return kSubstanceKitOk;
        }
    return kSubstanceKitBadIndex;
}

int substanceLinkerHandleSelectOutputs(SubstanceKitLinkerHandle* handle, int mode, uint32_t uid)
{
    if (handle == nullptr)
        return kSubstanceKitBadArgument;
    // Mode 2 clears the whole selection and ignores the UID.
    if (mode == 2)
    {
        for (SubstanceKitShuffledOutput& output : handle->outputs)
            output.selected = false;
        return kSubstanceKitOk;
    }
    if (mode != 1)
        return kSubstanceKitBadArgument;
    bool found = false;
    // Mode 1 matches on the source node, not on the UID that
    // substanceKitLinkerHandleAddShuffledOutput returned. One call can therefore select several
    // outputs that share a source, and repeated calls add to the selection.
    for (SubstanceKitShuffledOutput& output : handle->outputs)
        for (const SubstanceKitShuffleChannel& c : output.shuffle.channels)
            if (uint32_t(c.sourceUID) == uid)
            {
                output.selected = true;
                found = true;
                break;
            }
    return found ? kSubstanceKitOk : kSubstanceKitBadIndex;
}

int substanceLinkerHandleLink(SubstanceKitLinkerHandle* handle, const void** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kSubstanceKitBadArgument;
    std::vector<const SubstanceKitShuffledOutput*> selected;
    std::set<uint32_t> sources;
    // Gathers the chosen outputs and the set of nodes they draw on. The set makes a node that
    // feeds several channels or outputs count once.
    for (const SubstanceKitShuffledOutput& output : handle->outputs)
        if (output.selected)
        {
            selected.push_back(&output);
            for (const SubstanceKitShuffleChannel& c : output.shuffle.channels)
                sources.insert(uint32_t(c.sourceUID));
        }
    // Outputs start unselected, so linking before a mode 1 selection ends here.
    if (selected.empty())
        return kSubstanceKitBadState;
    ByteWriter w;
    w.Raw(kLinkedMagic, 4);
    w.U32(kFormatVersion);
    w.U32(0); // total size, patched below
    // The reader needs the count ahead of the records, so the unfixed inputs are counted in one
    // pass and written in the next.
    uint32_t inputCount = 0;
    for (size_t i = 0; i < handle->inputs.size(); ++i)
        inputCount += handle->inputFixed[i] ? 0 : 1;
    w.U32(inputCount);
    for (size_t i = 0; i < handle->inputs.size(); ++i)
        if (!handle->inputFixed[i])
            WriteInput(w, handle->inputs[i]);
    w.U32(uint32_t(handle->fixed.size()));
    for (const SubstanceKitFixedInput& fixed : handle->fixed)
    {
        w.Str(fixed.name);
        for (int32_t v : fixed.values)
            w.U32(uint32_t(v));
    }
    // This count must equal the number of nodes written below. It does because node UIDs are
    // unique within the handle and each source was found among the nodes when its output was
    // added.
    w.U32(uint32_t(sources.size()));
    for (const SubstanceKitGraphOutput& node : handle->nodes)
        if (sources.count(node.uid) != 0)
            WriteNode(w, node);
    w.U32(uint32_t(selected.size()));
    for (const SubstanceKitShuffledOutput* output : selected)
        WriteShuffled(w, *output);
    const uint32_t total = uint32_t(w.bytes.size());
    // The size field follows the magic and the version, hence offset 8. A total of 300 is stored
    // as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        w.bytes[8 + i] = uint8_t(total >> (8 * i));
    // The returned pointer belongs to the handle and stays good until the next successful link or
    // the handle's release.
    handle->linked = std::move(w.bytes);
    *data = handle->linked.data();
    *size = handle->linked.size();
    return kSubstanceKitOk;
}

// ---------------------------------------------------------------------------------------
// Engine

struct SubstanceKitContext
{
    // Passed back unchanged to the image, budget and output callbacks.
    void* userData = nullptr;
    SubstanceKitOutputComputedFunction outputComputed = nullptr;
    SubstanceKitBudgetFunction budgetExceeded = nullptr;
    // Set this and release as a pair, and leave them alone while results exist. Each falls back to
    // malloc or free on its own, so setting just one would free a buffer with the wrong allocator.
    SubstanceKitMallocFunction allocate = nullptr;
    SubstanceKitFreeFunction release = nullptr;
    SubstanceKitImageInputFunction imageInput = nullptr;
    SubstanceKitFunction ignored = nullptr;
};

// One input of a linked binary (outside an anonymous namespace: the engine handle holds them).
struct SubstanceKitEngineInput
{
    SubstanceKitGraphInput desc;
    // Floats and ints both start from the stored defaults; the input's type decides which of the
    // two is read.
    float floats[4] = {0, 0, 0, 0};
    int32_t ints[4] = {0, 0, 0, 0};
    // Borrowed from the caller of substanceKitHandlePushInput, so the image and its pixels must
    // stay alive for as long as a start may read them.
    const SubstanceKitEngineImage* image = nullptr;
};

struct SubstanceKitEngineHandle
{
    SubstanceKitContext* context = nullptr;
    std::vector<SubstanceKitEngineInput> inputs;
    std::vector<SubstanceKitFixedInput> fixed;
    std::vector<SubstanceKitGraphOutput> nodes;
    std::vector<SubstanceKitShuffledOutput> outputs;
    std::vector<uint32_t> pending;                  // output indices for the next start
    std::vector<SubstanceKitTextureResult> results; // per output index; buffer null when none
    uint8_t hardResources[kSubstanceKitHardResourcesSize] = {};
    // Counts outputs computed successfully over the handle's whole life, not calls to start;
    // finish does not reset it.
    uint32_t computeCount = 0;

    int FindOutput(uint32_t uid) const
    {
        // Returns the position used for results and pending, or -1 for an unknown UID.
        for (size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i].uid == uid)
                return int(i);
        return -1;
    }
    const SubstanceKitGraphOutput* FindNode(uint32_t uid) const
    {
        for (const SubstanceKitGraphOutput& node : nodes)
            if (node.uid == uid)
                return &node;
        return nullptr;
    }
    void FreeResults()
    {
        for (SubstanceKitTextureResult& result : results)
            if (result.buffer != nullptr)
            {
                // Reads the context, which must therefore still exist when a handle is finished or
                // released.
                if (context->release != nullptr)
                    context->release(result.buffer);
                else
                    std::free(result.buffer);
                // Nulling the pointer lets finish be followed by release without freeing a buffer
                // twice.
                result.buffer = nullptr;
            }
    }
};

int substanceKitContextCreate(SubstanceKitContext** context, void* userData, uint32_t version,
                              uint32_t reserved)
{
    if (context == nullptr)
        return kSubstanceKitBadArgument;
    *context = nullptr;
    (void)reserved;
    if (version != kSubstanceKitEngineVersion)
        return kSubstanceKitBadVersion;
    *context = new (std::nothrow) SubstanceKitContext();
    if (*context == nullptr)
        return kSubstanceKitNoMemory;
    (*context)->userData = userData;
    return kSubstanceKitOk;
}

int substanceKitContextSetCallback(SubstanceKitContext* context, int index, SubstanceKitFunction function)
{
    if (context == nullptr)
        return kSubstanceKitBadArgument;
    // A null function clears the slot and brings back the default: malloc and free for memory, or
    // no call at all for a notice.
    switch (index)
    {
    case kSubstanceKitCallbackOutputComputed:
        context->outputComputed = reinterpret_cast<SubstanceKitOutputComputedFunction>(function);
        break;
    case kSubstanceKitCallbackBudgetExceeded:
        context->budgetExceeded = reinterpret_cast<SubstanceKitBudgetFunction>(function);
        break;
    case kSubstanceKitCallbackMalloc:
        context->allocate = reinterpret_cast<SubstanceKitMallocFunction>(function);
        break;
    case kSubstanceKitCallbackFree:
        context->release = reinterpret_cast<SubstanceKitFreeFunction>(function);
        break;
    case kSubstanceKitCallbackImageInput:
        context->imageInput = reinterpret_cast<SubstanceKitImageInputFunction>(function);
        break;
    case kSubstanceKitCallbackIgnored:
        context->ignored = function;
        break;
    default:
        return kSubstanceKitBadArgument;
    }
    return kSubstanceKitOk;
}

int substanceKitContextRelease(SubstanceKitContext* context)
{
    // Release engine handles first, because they use the context to free their results.
    delete context;
    return kSubstanceKitOk;
}

int substanceHandleInit(SubstanceKitEngineHandle** handle, SubstanceKitContext* context, const void* data,
                        size_t size)
{
    if (handle == nullptr || context == nullptr || data == nullptr)
        return kSubstanceKitBadArgument;
    *handle = nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A size of 0 means that the caller does not know the length and takes it from the header. The
    // caller then vouches that the header and the length it states can be read.
    if (size != 0 && size < 12)
        return kSubstanceKitBadData;
    if (std::memcmp(bytes, kLinkedMagic, 4) != 0)
        return kSubstanceKitBadData;
    // A reader limited to the 12-byte header fetches the total before the full range is known.
    ByteReader header{bytes, 12};
    header.Seek(4);
    if (header.U32() != kFormatVersion)
        return kSubstanceKitBadVersion;
    const uint32_t total = header.U32();
    if (size == 0)
        size = total;
    // A stated size must agree with the header exactly, so neither a cut nor a padded buffer gets
    // through.
    if (total != size)
        return kSubstanceKitBadData;
    ByteReader r{bytes, size};
    r.Seek(12);
    SubstanceKitEngineHandle* made = new (std::nothrow) SubstanceKitEngineHandle();
    if (made == nullptr)
        return kSubstanceKitNoMemory;
    // From here on, errors are recorded in the cursor instead of returning, so that the single
    // check at the end can delete the half-built handle.
    made->context = context;
    const uint32_t inputCount = r.Count(kInputRecordMinimum);
    for (uint32_t i = 0; i < inputCount && r.Ok(); ++i)
    {
        SubstanceKitEngineInput input;
        ReadInput(r, input.desc);
        std::memcpy(input.floats, input.desc.defaults, sizeof(input.floats));
        // A stored default beyond the integer range (or not a number) saturates instead of
        // converting out of range.
        for (int c = 0; c < 4; ++c)
        {
            const float value = input.desc.defaults[c];
            // NaN is the one value unequal to itself and becomes 0. The upper bound is 2^31
            // because the largest int32 has no exact float; 3e9 gives INT32_MAX, while 2.7 gives 2
            // by truncation.
            input.ints[c] = !(value == value)         ? 0
                            : value >= 2147483648.0f  ? INT32_MAX
                            : value <= -2147483648.0f ? INT32_MIN
                                                      : int32_t(value);
        }
        made->inputs.push_back(input);
    }
    // An empty name's length and four integers make 18 bytes.
    const uint32_t fixedCount = r.Count(2 + 16);
    for (uint32_t i = 0; i < fixedCount && r.Ok(); ++i)
    {
        SubstanceKitFixedInput fixed;
        fixed.name = r.Str();
        for (int32_t& v : fixed.values)
            v = int32_t(r.U32());
        made->fixed.push_back(fixed);
    }
    const uint32_t nodeCount = r.Count(kNodeRecordMinimum);
    for (uint32_t i = 0; i < nodeCount && r.Ok(); ++i)
    {
        SubstanceKitGraphOutput node;
        // Forcing the failure ends the loop and sends a bad node to the shared cleanup below.
        if (!ReadNode(r, node))
            r.Fail();
        made->nodes.push_back(node);
    }
    const uint32_t outputCount = r.Count(12 + 64 + 4);
    for (uint32_t i = 0; i < outputCount && r.Ok(); ++i)
    {
        SubstanceKitShuffledOutput output;
        if (!ReadShuffled(r, output))
            r.Fail();
        made->outputs.push_back(output);
    }
    if (!r.Ok() || r.Position() != size)
    {
        delete made;
        return kSubstanceKitBadData;
    }
    // One empty slot per output. The outputs never change after this, so an output index stays
    // valid for the life of the handle.
    made->results.resize(made->outputs.size(), SubstanceKitTextureResult{});
    *handle = made;
    return kSubstanceKitOk;
}

int substanceKitHandleRelease(SubstanceKitEngineHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceKitBadArgument;
    // The result buffers are raw pointers that no destructor frees, so they go before the handle
    // does.
    handle->FreeResults();
    delete handle;
    return kSubstanceKitOk;
}

int substanceKitHandleGetInputDesc(SubstanceKitEngineHandle* handle, uint32_t index,
                                   SubstanceKitInputDescription* description)
{
    if (handle == nullptr || description == nullptr)
        return kSubstanceKitBadArgument;
    if (index >= handle->inputs.size())
        return kSubstanceKitBadIndex;
    description->uid = handle->inputs[index].desc.uid;
    description->type = handle->inputs[index].desc.type;
    // Points into the handle's own string, so it is good until the handle is released.
    description->name = handle->inputs[index].desc.name.c_str();
    return kSubstanceKitOk;
}

int substanceKitHandleSetHardResources(SubstanceKitEngineHandle* handle, int reserved, const void* record,
                                       int reserved2, int reserved3)
{
    (void)reserved;
    (void)reserved2;
    (void)reserved3;
    if (handle == nullptr || record == nullptr)
        return kSubstanceKitBadArgument;
    // Copies a fixed number of bytes, so the record must be at least
    // kSubstanceKitHardResourcesSize long. The next start reads the memory budget from this copy.
    std::memcpy(handle->hardResources, record, kSubstanceKitHardResourcesSize);
    return kSubstanceKitOk;
}

const uint8_t* substanceKitHandleGetHardResources(const SubstanceKitEngineHandle* handle)
{
    return handle != nullptr ? handle->hardResources : nullptr;
}

uint32_t substanceKitHandleGetComputeCount(const SubstanceKitEngineHandle* handle)
{
    return handle != nullptr ? handle->computeCount : 0;
}

int substanceKitHandlePushInput(SubstanceKitEngineHandle* handle, uint32_t flags, uint32_t index,
                                uint32_t type, const void* value, int reserved)
{
    (void)reserved;
    // The index is the position in the linked input list, as in substanceKitHandleGetInputDesc,
    // not a UID.
    if (handle == nullptr || index >= handle->inputs.size())
        return kSubstanceKitBadIndex;
    SubstanceKitEngineInput& input = handle->inputs[index];
    if (input.desc.type != type)
        return kSubstanceKitBadArgument;
    // A hint is checked for index and type but stores nothing, which is why it may come with a
    // null value.
    if ((flags & kSubstanceKitPushHint) != 0)
        return kSubstanceKitOk;
    if (value == nullptr)
        return kSubstanceKitBadArgument;
    // Four components are copied whatever the type, so the value must point to 16 readable bytes
    // even for a type that uses fewer. An image is kept by pointer, and a type outside the three
    // groups is refused.
    if (type <= 3)
        std::memcpy(input.floats, value, sizeof(input.floats));
    else if (IsIntegerType(type))
        std::memcpy(input.ints, value, sizeof(input.ints));
    else if (type == 5)
        input.image = static_cast<const SubstanceKitEngineImage*>(value);
    else
        return kSubstanceKitBadArgument;
    return kSubstanceKitOk;
}

int substanceKitHandlePushOutputs(SubstanceKitEngineHandle* handle, uint32_t flags, const uint32_t* uids,
                                  uint32_t count, int reserved)
{
    (void)reserved;
    if (handle == nullptr || (uids == nullptr && count != 0))
        return kSubstanceKitBadArgument;
    // UIDs are resolved into a separate list first, so one unknown UID leaves the pending list
    // unchanged.
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int index = handle->FindOutput(uids[i]);
        if (index < 0)
            return kSubstanceKitBadIndex;
        indices.push_back(uint32_t(index));
    }
    if ((flags & kSubstanceKitPushHint) != 0)
        return kSubstanceKitOk;
    // An output asked for twice before a start is computed once, in the place of its first
    // request.
    for (uint32_t index : indices)
        if (std::find(handle->pending.begin(), handle->pending.end(), index) == handle->pending.end())
            handle->pending.push_back(index);
    return kSubstanceKitOk;
}

namespace
{
uint8_t ToByte(float v)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // Adding a half rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    return uint8_t(v * 255.0f + 0.5f);
}

// Level-0 size of an output: its first source's exponents, or "$outputsize" when the graph
// has that input (pushed or fixed at link time).
void OutputSize(const SubstanceKitEngineHandle& handle, const SubstanceKitShuffledOutput& output,
                int& widthLog2, int& heightLog2)
{
    // The first channel's source sets the size; if it cannot be found, the size falls back to 1x1.
    const SubstanceKitGraphOutput* first = handle.FindNode(uint32_t(output.shuffle.channels[0].sourceUID));
    widthLog2 = first != nullptr ? first->widthLog2 : 0;
    heightLog2 = first != nullptr ? first->heightLog2 : 0;
    const int32_t* size = nullptr;
    // A "$outputsize" input of a float type is passed over, since its ints are not what the caller
    // pushes.
    for (const SubstanceKitEngineInput& input : handle.inputs)
        if (input.desc.name == "$outputsize" && IsIntegerType(input.desc.type))
            size = input.ints;
    // Runs after the inputs, so a value fixed at link time wins over a pushed one.
    for (const SubstanceKitFixedInput& fixed : handle.fixed)
        if (fixed.name == "$outputsize")
            size = fixed.values;
    if (size != nullptr)
    {
        // The values are exponents: {10, 9} means 1024 by 512. Pushed numbers are unchecked until
        // here, and the clamp keeps the shifts made from them in range.
        widthLog2 = std::clamp<int>(size[0], 0, kSubstanceKitMaxSizeLog2);
        heightLog2 = std::clamp<int>(size[1], 0, kSubstanceKitMaxSizeLog2);
    }
}

// RGBA8 pixels of a source output at the given size.
void ComputeNode(SubstanceKitEngineHandle& handle, const SubstanceKitGraphOutput& node, int width, int height,
                 std::vector<uint8_t>& rgba)
{
    // The zero fill is also the result of an image node whose callback supplies no usable image.
    rgba.assign(size_t(width) * height * 4, 0);
    // The node's own colour is the fill unless an input replaces it, so a node without a matching
    // input still gives a uniform image.
    uint8_t color[4] = {node.color[0], node.color[1], node.color[2], node.color[3]};
    int inputIndex = -1;
    for (size_t i = 0; i < handle.inputs.size(); ++i)
        if (handle.inputs[i].desc.uid == node.inputUID)
            inputIndex = int(i);
    if (node.op == kSubstanceKitOpInputColor)
    {
        if (inputIndex >= 0)
        {
            const SubstanceKitEngineInput& input = handle.inputs[size_t(inputIndex)];
            // Floats are scaled from 0 to 1, while integers are taken as byte values and clamped:
            // 300 becomes 255.
            for (int c = 0; c < 4; ++c)
                color[c] = input.desc.type <= 3 ? ToByte(input.floats[c])
                                                : uint8_t(std::clamp<int32_t>(input.ints[c], 0, 255));
        }
    }
    else if (node.op == kSubstanceKitOpImageInput)
    {
        // Without an image callback the node comes out as zeros, even if an image was pushed
        // beforehand.
        if (inputIndex >= 0 && handle.inputs[size_t(inputIndex)].desc.type == 5 && handle.context->imageInput)
        {
            SubstanceKitImageRequest request{};
            request.width = width;
            request.height = height;
            request.format = 0;
            handle.context->imageInput(&handle, handle.context->userData, uint32_t(inputIndex), nullptr,
                                       &request);
            // Read only after the callback returns, so an image pushed from inside the callback is
            // the one sampled.
            const SubstanceKitEngineImage* image = handle.inputs[size_t(inputIndex)].image;
            if (image != nullptr && image->pixels != nullptr && image->width > 0 && image->height > 0)
            {
                // The low four bits choose the channel count, 8 for three, 12 for one and anything
                // else for four; bit 0x10 makes each channel two bytes wide. Rows are taken as
                // tightly packed.
                const int layout = image->format & 0x0F;
                const int channels = layout == 8 ? 3 : layout == 12 ? 1 : 4;
                const int wide = (image->format & 0x10) != 0 ? 2 : 1;
                const uint8_t* src = static_cast<const uint8_t*>(image->pixels);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        // Nearest sampling by rounding down, which stays inside the image: 256
                        // pixels stretched to 1024 map the last x, 1023, to 255. The product is
                        // formed in 64 bits so large sizes do not overflow.
                        const int sx = int(int64_t(x) * image->width / width);
                        const int sy = int(int64_t(y) * image->height / height);
                        const uint8_t* p = src + (size_t(sy) * image->width + sx) * channels * wide;
                        uint8_t* d = &rgba[(size_t(y) * width + x) * 4];
                        // 16-bit channels are little-endian: the high byte is the second.
                        auto channel = [&](int c) { return p[c * wide + wide - 1]; };
                        if (channels == 1)
                            d[0] = d[1] = d[2] = channel(0), d[3] = 255;
                        else
                        {
                            d[0] = channel(0);
                            d[1] = channel(1);
                            d[2] = channel(2);
                            d[3] = channels == 4 ? channel(3) : 255;
                        }
                    }
            }
            return;
        }
        // An image node with no image input or no callback gives transparent black, not the node's
        // stored colour.
        color[0] = color[1] = color[2] = color[3] = 0;
    }
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::memcpy(&rgba[i], color, 4);
}

void Downsample(const std::vector<uint8_t>& src, int width, int height, std::vector<uint8_t>& dst)
{
    // A side already at 1 stays there, so a chain from a non-square image keeps shrinking the
    // longer side.
    const int w = std::max(1, width / 2);
    const int h = std::max(1, height / 2);
    // Clears the target before reading the source, so the two must be different vectors.
    dst.assign(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // When a side is 1 pixel, both samples land on that pixel, and the average is
                // still of four values.
                const int x0 = std::min(x * 2, width - 1), x1 = std::min(x * 2 + 1, width - 1);
                const int y0 = std::min(y * 2, height - 1), y1 = std::min(y * 2 + 1, height - 1);
                const int sum =
                    src[(size_t(y0) * width + x0) * 4 + c] + src[(size_t(y0) * width + x1) * 4 + c] +
                    src[(size_t(y1) * width + x0) * 4 + c] + src[(size_t(y1) * width + x1) * 4 + c];
                // Adding 2 rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 / 4 gives 11.
                dst[(size_t(y) * w + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
}

void EncodeLevel(const std::vector<uint8_t>& rgba, int width, int height, uint32_t formatCode,
                 std::vector<uint8_t>& out)
{
    if (formatCode != kSubstanceKitFormatDXT1 && formatCode != kSubstanceKitFormatDXT5)
    {
        // Appends rather than replaces, so successive calls lay the mip levels end to end, largest
        // first.
        out.insert(out.end(), rgba.begin(), rgba.end());
        return;
    }
    const bool alpha = formatCode == kSubstanceKitFormatDXT5;
    // Rounds up to whole 4x4 blocks: 6 pixels need 2 blocks, and a 1 or 2 pixel side still needs
    // one.
    const int blocksX = std::max(1, (width + 3) / 4);
    const int blocksY = std::max(1, (height + 3) / 4);
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            uint8_t block[64];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    // Texels beyond the edge repeat the last column or row, so a 1x1 level fills
                    // its block with one colour.
                    const int sx = std::min(bx * 4 + x, width - 1);
                    const int sy = std::min(by * 4 + y, height - 1);
                    std::memcpy(&block[(y * 4 + x) * 4], &rgba[(size_t(sy) * width + sx) * 4], 4);
                }
            uint8_t encoded[16];
            stb_compress_dxt_block(encoded, block, alpha ? 1 : 0, STB_DXT_NORMAL);
            // A block is 8 bytes for colour alone and 16 with alpha.
            out.insert(out.end(), encoded, encoded + (alpha ? 16 : 8));
        }
}

size_t ComputedBytes(const SubstanceKitEngineHandle& handle, uint32_t index)
{
    int wl, hl;
    OutputSize(handle, handle.outputs[index], wl, hl);
    // Estimates the uncompressed size, four bytes per pixel plus a third for the mip chain,
    // ignoring format and mip count. A 256 by 256 output counts as 349525 bytes.
    return (size_t(1) << wl) * (size_t(1) << hl) * 4 * 4 / 3;
}

bool ComputeOutput(SubstanceKitEngineHandle& handle, uint32_t index, SubstanceKitTextureResult& result)
{
    const SubstanceKitShuffledOutput& output = handle.outputs[index];
    int widthLog2, heightLog2;
    OutputSize(handle, output, widthLog2, heightLog2);
    const int width = 1 << widthLog2, height = 1 << heightLog2;
    // Starts at zero, so a channel whose source is not found stays 0, alpha included.
    std::vector<uint8_t> level(size_t(width) * height * 4, 0);
    // Each source is computed once per output, however many channels it feeds.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sources;
    // Four slots mean at most four sources, so adding one never moves pixels already computed.
    sources.reserve(4);
    for (int slot = 0; slot < 4; ++slot)
    {
        const SubstanceKitShuffleChannel& c = output.shuffle.channels[slot];
        const SubstanceKitGraphOutput* node = handle.FindNode(uint32_t(c.sourceUID));
        if (node == nullptr)
            continue;
        const std::vector<uint8_t>* computed = nullptr;
        for (const auto& entry : sources)
            if (entry.first == node->uid)
                computed = &entry.second;
        if (computed == nullptr)
        {
            sources.emplace_back(node->uid, std::vector<uint8_t>());
            ComputeNode(handle, *node, width, height, sources.back().second);
            computed = &sources.back().second;
        }
        const std::vector<uint8_t>& source = *computed;
        for (size_t p = 0; p < size_t(width) * height; ++p)
        {
            // The mask keeps the index inside the four bytes of a pixel, whatever channel number
            // the linked binary holds.
            uint8_t v = source[p * 4 + size_t(c.sourceChannel & 3)];
            if (output.shuffle.useLevels != 0)
                v = ToByte(c.levelLow + (c.levelHigh - c.levelLow) * (float(v) / 255.0f));
            level[p * 4 + size_t(slot)] = v;
        }
    }
    // The longer side decides: 1024 by 256 has max(10, 8) + 1 = 11 levels, the last of them 1x1.
    const int fullChain = std::max(widthLog2, heightLog2) + 1;
    const int levels = output.mipCount == 0 ? fullChain : std::min(output.mipCount, fullChain);
    std::vector<uint8_t> encoded;
    int w = width, h = height;
    std::vector<uint8_t> next;
    for (int l = 0; l < levels; ++l)
    {
        EncodeLevel(level, w, h, output.formatCode, encoded);
        // The last level needs no smaller copy.
        if (l + 1 < levels)
        {
            Downsample(level, w, h, next);
            level.swap(next);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    }
    void* buffer = handle.context->allocate != nullptr ? handle.context->allocate(encoded.size(), 16)
                                                       : std::malloc(encoded.size());
    if (buffer == nullptr)
        return false;
    // The result is filled in only once a buffer exists, so after a failure its pointer stays null
    // as start left it.
    std::memcpy(buffer, encoded.data(), encoded.size());
    result.buffer = buffer;
    result.width = uint16_t(width);
    result.height = uint16_t(height);
    result.pixelFormat = uint8_t(output.formatCode);
    result.channelOrder = 0;
    // Passes on the requested count, so 0 here still means a full chain and not an empty one.
    result.mipCount = uint8_t(output.mipCount);
    result.reserved = 0;
    return true;
}
} // namespace

int substanceKitHandleStart(SubstanceKitEngineHandle* handle, int reserved)
{
    (void)reserved;
    if (handle == nullptr)
        return kSubstanceKitBadArgument;
    std::vector<uint32_t> work;
    // Emptying the list first means that outputs pushed from a callback wait for the next start
    // instead of changing the list being walked.
    work.swap(handle->pending);
    uint32_t budget = 0;
    // Copied out because the record is a plain byte array with no promise of alignment. It is zero
    // until hard resources are set, and zero means no limit.
    std::memcpy(&budget, handle->hardResources + kSubstanceKitBudgetOffset, 4);
    size_t need = 0;
    for (uint32_t index : work)
        need += ComputedBytes(*handle, index);
    // Only a notice: the outputs are computed whatever the callback does. With a budget of 300000,
    // a single 256 by 256 output, estimated at 349525, triggers it.
    if (budget != 0 && need > budget && handle->context->budgetExceeded != nullptr)
        handle->context->budgetExceeded(handle, handle->context->userData);
    int status = kSubstanceKitOk;
    for (uint32_t index : work)
    {
        SubstanceKitTextureResult& result = handle->results[index];
        // A result left over from an earlier start and never fetched is freed before its slot is
        // reused.
        if (result.buffer != nullptr)
        {
            handle->context->release != nullptr ? handle->context->release(result.buffer)
                                                : std::free(result.buffer);
            result.buffer = nullptr;
        }
        if (!ComputeOutput(*handle, index, result))
        {
            // One failure does not stop the others, so a no-memory status can still leave finished
            // results to fetch.
            status = kSubstanceKitNoMemory;
            continue;
        }
        ++handle->computeCount;
        // Called once the result is stored, so the callback can take the pixels straight away. It
        // receives the output's index, whereas substanceKitHandleGetOutputData wants the UID.
        if (handle->context->outputComputed != nullptr)
            handle->context->outputComputed(handle, index, handle->context->userData);
    }
    return status;
}

int substanceKitHandleFinish(SubstanceKitEngineHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceKitBadArgument;
    // Frees results nobody fetched, so take the wanted ones first. Pushed input values survive for
    // the next round.
    handle->FreeResults();
    handle->pending.clear();
    return kSubstanceKitOk;
}

int substanceKitHandleGetOutputDesc(SubstanceKitEngineHandle* handle, uint32_t index,
                                    SubstanceKitOutputDescription* description)
{
    if (handle == nullptr || description == nullptr)
        return kSubstanceKitBadArgument;
    if (index >= handle->outputs.size())
        return kSubstanceKitBadIndex;
    const SubstanceKitShuffledOutput& output = handle->outputs[index];
    int wl, hl;
    // Worked out at the time of the call, so pushing a new "$outputsize" changes the answer even
    // before a start.
    OutputSize(*handle, output, wl, hl);
    description->uid = output.uid;
    description->formatCode = output.formatCode;
    description->width = 1u << wl;
    description->height = 1u << hl;
    description->mipCount = output.mipCount;
    return kSubstanceKitOk;
}

int substanceKitHandleGetOutputData(SubstanceKitEngineHandle* handle, int mode, uint32_t uid, int reserved,
                                    SubstanceKitTextureResult* result)
{
    (void)reserved;
    if (handle == nullptr || result == nullptr || mode != 2)
        return kSubstanceKitBadArgument;
    const int index = handle->FindOutput(uid);
    if (index < 0)
        return kSubstanceKitBadIndex;
    SubstanceKitTextureResult& stored = handle->results[size_t(index)];
    // Empty when the output has not been computed, its computation failed, or its pixels were
    // already fetched or dropped by finish.
    if (stored.buffer == nullptr)
        return kSubstanceKitBadState;
    *result = stored;
    // With the slot empty, finish and release leave these pixels alone. The new owner must free
    // them with the function that matches the context's allocator, or std::free if none was set.
    stored.buffer = nullptr; // the caller owns the pixels now
    return kSubstanceKitOk;
}
