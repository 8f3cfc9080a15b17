// HID report parsing of a game pad with 8 axes, 1 hat and 12 buttons over 100,000 recorded
// reports: HidDevice::ParseReport against a plain loop that copies the same reports (the
// baseline: the least a reader must do with each report). Prints the ratio.
#include "Benchmarks/RatioReporter.h"
#include "Platform/Win32/Hid.h"
#include "Runtime/WindowsPlayer/Input/RawInputManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Times two loops over one shared buffer of made-up reports and prints how many times longer the
// first takes. The descriptor, the report buffer and the opened device are built on first use
// inside function-local statics, ahead of the timed loops, so their cost stays out of the results.
// The parsing case feeds the buffer to the device, the copying case only moves its bytes. main
// runs both through a reporter that collects times by benchmark name, then looks the two names up.
constexpr int kHidBenchReports = 100000;
constexpr std::uint16_t kHidBenchReportLength = 21; // report number, 8 x 16-bit axes, hat and buttons
const std::u16string kHidBenchPath = u"\\\\?\\HID#BENCH_PAD";

std::vector<std::uint8_t> HidBenchDescriptor()
{
    win32::HidDescriptorWriter writer(1, 5, kHidBenchReportLength);
    // Offsets are in bits from the start of the report: 8 for the report number, 16 * 8 = 128 for
    // the axes and 4 for the hat, so the buttons begin at bit 140. Indices must not collide
    // either: buttons take 0 to 11, axes 12 to 19 and the hat 20.
    writer.AddButtons(1, 12, 0, 11, 8 + 16 * 8 + 4);
    const std::uint16_t usages[8] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
    for (std::uint16_t axis = 0; axis < 8; ++axis)
        writer.AddValue(1, usages[axis], static_cast<std::uint16_t>(12 + axis), 16,
                        static_cast<std::uint16_t>(8 + 16 * axis), 0, 65535);
    writer.AddValue(1, 0x39, 20, 4, 8 + 16 * 8, 0, 7);
    return writer.Bytes();
}

const std::vector<std::uint8_t>& HidBenchReports()
{
    static const std::vector<std::uint8_t> reports = []
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kHidBenchReports) * kHidBenchReportLength);
        // A fixed, nonzero seed gives the same reports on each run. Zero would stay zero through
        // the xor and shift steps below.
        std::uint32_t x = 2463534242u;
        for (std::uint8_t& b : bytes)
        {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<std::uint8_t>(x);
        }
        // The random fill also covered the first byte of each report, so the report number is set
        // back to 0 there, once every 21 bytes.
        for (int i = 0; i < kHidBenchReports; ++i)
            bytes[static_cast<std::size_t>(i) * kHidBenchReportLength] = 0;
        return bytes;
    }();
    return reports;
}

HidDevice& HidBenchDevice()
{
    static HidDevice* device = []
    {
        // The pad has to be registered under this path before Open asks for the same path.
        win32::HidRegisterDevice(kHidBenchPath, HidBenchDescriptor(), u"Bench pad");
        auto* opened = new HidDevice(0);
        if (!opened->Open(kHidBenchPath, 0))
            std::fprintf(stderr, "the benchmark pad did not open\n");
        return opened;
    }();
    return *device;
}

void BM_HidParseReport(benchmark::State& state)
{
    HidDevice& device = HidBenchDevice();
    const std::vector<std::uint8_t>& reports = HidBenchReports();
    for (auto _ : state)
    {
        for (int i = 0; i < kHidBenchReports; ++i)
            device.ParseReport(reports.data() + static_cast<std::size_t>(i) * kHidBenchReportLength,
                               kHidBenchReportLength);
        // Emptied once per batch, so button events from one batch do not pile up into the next.
        device.GetJoystick()->pendingButtons.clear();
        benchmark::DoNotOptimize(device.GetJoystick()->axes[0]);
    }
    state.SetItemsProcessed(state.iterations() * kHidBenchReports);
}

void BM_HidCopyReports(benchmark::State& state)
{
    const std::vector<std::uint8_t>& reports = HidBenchReports();
    std::uint8_t buffer[kHidBenchReportLength];
    for (auto _ : state)
    {
        for (int i = 0; i < kHidBenchReports; ++i)
        {
            std::memcpy(buffer, reports.data() + static_cast<std::size_t>(i) * kHidBenchReportLength,
                        kHidBenchReportLength);
            // Each copy overwrites the last one, so without these two barriers the compiler could
            // drop most of them.
            benchmark::DoNotOptimize(buffer);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kHidBenchReports);
}

BENCHMARK(BM_HidParseReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HidCopyReports)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    // The last entry of the list is left out of the count, as the closing null of argv is.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_HidParseReport");
    auto base = reporter.functionTimes.find("BM_HidCopyReports");
    // A name filter on the command line can leave out either case. No ratio is printed then, and a
    // zero base time is not divided by.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
        std::printf("HidParseReport / HidCopyReports: %.3f\n", ours->second / base->second);
    benchmark::Shutdown();
    return 0;
}
