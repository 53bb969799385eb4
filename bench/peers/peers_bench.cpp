// Side by side: each ORMA module against the open-source LV2 plug-in a user would run instead.
//
// Reads one audio file into memory and renders it through both sides of every pair in the same
// fixed blocks, the project's module through the host library's real-time entry and the peer
// through lilv. Only the render calls are timed, with the calling thread's CPU clock read once
// around the loop of blocks (a block's body is the render call and pointer arithmetic; reading
// the clock per block would cost a system call each, which would weigh on the cheap peers).
// Every round renders the whole input through fresh instances of both sides, which take turns
// every second of audio, so that a change of the machine's load weighs on both alike. The table
// gives the median over the rounds of each side's CPU time per sample and channel, and the median
// of the rounds' ratios project/peer.
//
// Channels: a pair names how many channels both sides process. The peer's main audio inputs set
// it; the project side takes its real-time type with that many inputs and outputs, or one mono
// instance per channel. The first channel is the file's first; a second is the same signal read
// half a second later, so that the two differ.
//
// Usage: peers_bench INPUT [--block N] [--rounds N] [--seconds S] [--pair TEXT] [--side both|project|peer] [--list]

#include "bench/peers/lv2_peer.h"

#include "host/audio_reader.h"
#include "host/audio_writer.h"
#include "host/control_lookup.h"
#include "host/host_error.h"
#include "host/instance.h"
#include "host/module.h"
#include "host/module_loader.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

struct ProjectSetting {
    const char* control;
    const char* text;
};

struct Pair {
    const char* label;
    const char* module;  // short name in the module folders
    std::vector<ProjectSetting> projectSettings;
    int channels;
    const char* peerUri;  // null: the module is reported alone
    std::vector<PeerSetting> peerSettings;
    double goal;  // highest ratio project/peer wanted; 0 when the peer is only a reference
};

// -48 dB and a 22.5-degree slope (ratio 1/tan(22.5 deg), 2.414:1): the de-esser's defaults, which
// its peers are set to, with the side chain high-passed at its default 8000 Hz.
constexpr float kDeessThreshold = 0.0039811F;
constexpr float kDeessRatio = 2.4142F;

// The comparable settings, one row per pair; a module that is not built yet is skipped.
const std::vector<Pair>& Pairs()
{
    static const std::vector<Pair> pairs = {
        // Pitch tracking and resynthesis of every sample against tracking and pitch shifting of
        // every sample: fat1 in Auto mode correcting fully to all 12 notes.
        {"LARYNE vs x42 fat1", "laryne", {}, 1, "http://gareus.org/oss/lv2/fat1",
         {{"mode", 0}, {"corr", 1}, {"filter", 0.1F}, {"bias", 0.5F}, {"offset", 0}, {"fastmode", 0}}, 0.8},
        {"BIV vs x42 fat1", "biv", {}, 1, "http://gareus.org/oss/lv2/fat1",
         {{"mode", 0}, {"corr", 1}, {"filter", 0.1F}, {"bias", 0.5F}, {"offset", 0}, {"fastmode", 0}}, 1.0},
        // Wide mode turns the whole signal down, as LISPA does; peak detection like LISPA's
        // attack-release follower; the peak filter flat.
        {"LISPA vs Calf Deesser", "lispa", {}, 2, "http://calf.sourceforge.net/plugins/Deesser",
         {{"mode", 0}, {"detection", 1}, {"threshold", kDeessThreshold}, {"ratio", kDeessRatio}, {"f1_freq", 8000},
          {"f2_freq", 8000}, {"f2_level", 1}, {"makeup", 1}},
         0.6},
        // A compressor set up as a de-esser: 12 dB/oct side-chain high-pass, peak detection,
        // LISPA's attack, release and 20 ms look-ahead.
        {"LISPA vs LSP Compressor Mono", "lispa", {}, 1, "http://lsp-plug.in/plugins/lv2/compressor_mono",
         {{"cm", 0}, {"sct", 0}, {"scm", 0}, {"sla", 20}, {"shpm", 1}, {"shpf", 8000}, {"al", kDeessThreshold},
          {"cr", kDeessRatio}, {"at", 10}, {"rt", 20}},
         0},
        {"KORDE vs Calf Saturator", "korde", {}, 2, "http://calf.sourceforge.net/plugins/Saturator",
         {{"drive", 5}, {"blend", 10}, {"mix", 1}, {"pre", 0}, {"post", 0}}, 0.5},
        // A fixed soft clipper without controls: far less work, for reference.
        {"KORDE vs ZamAutoSat", "korde", {}, 1, "urn:zamaudio:ZamAutoSat", {}, 0},
        {"SORVA 8 voices vs Calf MultiChorus 8 voices", "sorva", {{"# of Voices", "8 voices"}}, 2,
         "http://calf.sourceforge.net/plugins/MultiChorus", {{"voices", 8}}, 0.9},
        {"SORVA 32 voices", "sorva", {{"# of Voices", "32 voices"}}, 2, nullptr, {}, 0},
    };
    return pairs;
}

struct Options {
    std::string input;
    int block = 256;
    int rounds = 5;
    double seconds = 0;  // 0: the whole file
    std::string pairFilter;
    bool project = true;
    bool peer = true;
    bool list = false;
};

[[noreturn]] void Usage(const std::string& message)
{
    std::fprintf(stderr,
                 "%s\nusage: peers_bench INPUT [--block N] [--rounds N] [--seconds S] [--pair TEXT] "
                 "[--side both|project|peer] [--list]\n",
                 message.c_str());
    std::exit(2);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage(argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--block")
            options.block = std::atoi(value().c_str());
        else if (argument == "--rounds")
            options.rounds = std::atoi(value().c_str());
        else if (argument == "--seconds")
            options.seconds = std::atof(value().c_str());
        else if (argument == "--pair")
            options.pairFilter = value();
        else if (argument == "--side") {
            const std::string side = value();
            if (side != "both" && side != "project" && side != "peer")
                Usage("--side: both, project or peer");
            options.project = side != "peer";
            options.peer = side != "project";
        } else if (argument == "--list")
            options.list = true;
        else if (!argument.empty() && argument[0] == '-')
            Usage("unknown option " + argument);
        else if (options.input.empty())
            options.input = argument;
        else
            Usage("one input only");
    }
    if (options.block < 1 || options.block > 8192)
        Usage("--block: 1..8192");
    if (options.rounds < 1)
        Usage("--rounds: at least 1");
    if (options.input.empty() && !options.list)
        Usage("no input");
    return options;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The input in memory: channel 0 as read, channel 1 the same half a second later (cyclically).
struct Input {
    int rate = 0;
    std::int64_t frames = 0;  // whole blocks only, so that every block has the same length
    std::vector<float> channels[2];
};

Input ReadInput(const Options& options)
{
    AudioFileReader reader(options.input);
    Input input;
    input.rate = reader.Format().rate;
    const int fileChannels = reader.Channels();
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(fileChannels), std::vector<float>(65536));
    std::vector<float*> pointers;
    for (auto& buffer : buffers)
        pointers.push_back(buffer.data());
    const auto wanted = options.seconds > 0 ? static_cast<std::int64_t>(options.seconds * input.rate)
                                            : std::numeric_limits<std::int64_t>::max();
    auto& first = input.channels[0];
    first.reserve(static_cast<std::size_t>(std::min(wanted, reader.Frames().value_or(wanted))));
    while (static_cast<std::int64_t>(first.size()) < wanted) {
        const int got = reader.Read(pointers.data(), 65536);
        if (got == 0)
            break;
        first.insert(first.end(), buffers[0].begin(), buffers[0].begin() + got);
    }
    first.resize(static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(first.size()), wanted)));
    input.frames = static_cast<std::int64_t>(first.size()) / options.block * options.block;
    first.resize(static_cast<std::size_t>(input.frames));
    if (input.frames == 0)
        throw Failure(options.input + ": shorter than one block");
    const auto offset = static_cast<std::size_t>(input.rate / 2) % first.size();
    auto& second = input.channels[1];
    second.resize(first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        second[i] = first[(i + offset) % first.size()];
    return input;
}

double RmsDb(const std::vector<float>* channels, std::size_t channelCount)
{
    double sum = 0;
    std::size_t count = 0;
    for (const auto& channel : std::span(channels, channelCount)) {
        for (const float x : channel)
            sum += static_cast<double>(x) * static_cast<double>(x);
        count += channel.size();
    }
    return count && sum > 0 ? 10 * std::log10(sum / static_cast<double>(count)) : -std::numeric_limits<double>::infinity();
}

// The project side of a pair: its instances, made anew for every round.
class ProjectSide {
public:
    ProjectSide(std::shared_ptr<Module> loaded, const Pair& pair, int sampleRate)
        : module(std::move(loaded)), channels(pair.channels), rate(sampleRate), settings(pair.projectSettings)
    {
        const EffectType* whole = nullptr;
        const EffectType* mono = nullptr;
        for (const auto& candidate : module->EffectTypes()) {
            if (!candidate.IsRealTime())
                continue;
            if (!whole && candidate.inputChannels == channels && candidate.outputChannels == channels)
                whole = &candidate;
            if (!mono && candidate.inputChannels == 1 && candidate.outputChannels == 1)
                mono = &candidate;
        }
        if (!whole && !mono)
            throw Failure(module->ShortName() + " has no real-time type for " + std::to_string(channels) + " channel(s)");
        type = whole ? *whole : *mono;
        instanceCount = whole ? 1 : channels;
    }

    void MakeInstances()
    {
        instances.clear();
        for (int i = 0; i < instanceCount; ++i) {
            auto instance = std::make_unique<Instance>(module, type);
            instance->SetSampleRate(rate);
            Instance scratch(module, type);
            scratch.SetSampleRate(rate);
            for (const auto& setting : settings)
                Apply(*instance, scratch, setting);
            instance->Reset(true);
            instances.push_back(std::move(instance));
        }
    }

    // Frames [from, to) in blocks; answers the thread CPU seconds of the render calls.
    double Render(const Input& input, std::vector<std::vector<float>>& outputs, int block, std::int64_t from,
                  std::int64_t to, std::int64_t& failed)
    {
        const int inputsPerInstance = type.inputChannels;
        const int outputsPerInstance = type.outputChannels;
        std::vector<const float*> in(static_cast<std::size_t>(inputsPerInstance * instanceCount));
        std::vector<float*> out(static_cast<std::size_t>(outputsPerInstance * instanceCount));
        const double start = ThreadSeconds();
        for (std::int64_t position = from; position < to; position += block) {
            const auto at = static_cast<std::size_t>(position);
            for (std::size_t c = 0; c < in.size(); ++c)
                in[c] = input.channels[c].data() + at;
            for (std::size_t c = 0; c < out.size(); ++c)
                out[c] = outputs[c].data() + at;
            for (int k = 0; k < instanceCount; ++k)
                if (instances[static_cast<std::size_t>(k)]->RenderRealTime(in.data() + k * inputsPerInstance,
                                                                           out.data() + k * outputsPerInstance, block))
                    ++failed;
        }
        return ThreadSeconds() - start;
    }

    int OutputCount() const { return type.outputChannels * instanceCount; }
    std::string Describe() const
    {
        std::string text = module->ShortName() + " '" + FourCharName(type.code) + "' (" +
                           std::to_string(type.inputChannels) + " in, " + std::to_string(type.outputChannels) + " out)";
        if (instanceCount > 1)
            text += " x " + std::to_string(instanceCount);
        text += ", latency " + std::to_string(instances.empty() ? 0 : instances[0]->Latency());
        if (!instances.empty()) {
            const Instance& first = *instances[0];
            const char* separator = "\n      ";
            for (const auto& control : first.Controls()) {
                text += separator + control.LongName() + "=" + Trim(first.ValueText(control.index));
                separator = ", ";
            }
        }
        return text;
    }

private:
    static std::string FourCharName(std::uint32_t code)
    {
        std::string text;
        for (int shift = 24; shift >= 0; shift -= 8)
            text += static_cast<char>((code >> shift) & 0xFF);
        return text;
    }

    // A list item by its text, spaces and case aside, else the plug-in's own text entry.
    static void Apply(Instance& instance, Instance& scratch, const ProjectSetting& setting)
    {
        const ControlInfo& control = FindControl(instance, setting.control);
        if (!control.continuous) {
            const auto texts = RangeTexts(scratch, control.index);
            for (std::size_t item = 0; item < texts.size(); ++item)
                if (texts[item] && Lower(Trim(*texts[item])) == Lower(Trim(setting.text))) {
                    instance.SetValue(control.index,
                                      instance.ToControlValue(control.index, control.minimum + static_cast<double>(item)));
                    return;
                }
        }
        SetControlFromText(instance, scratch, setting.control, setting.text);
    }

    std::shared_ptr<Module> module;
    int channels;
    int rate;
    std::vector<ProjectSetting> settings;
    EffectType type;
    int instanceCount = 1;
    std::vector<std::unique_ptr<Instance>> instances;
};

class PeerSide {
public:
    PeerSide(Lv2Host& lv2, const Pair& pair) : host(lv2), uri(pair.peerUri), settings(pair.peerSettings) {}

    // False with the reason when the peer cannot be had.
    bool MakeInstance(std::string& error)
    {
        peer.reset();
        peer = Lv2Peer::Make(host, uri, settings, error);
        return peer != nullptr;
    }

    double Render(const Input& input, std::vector<std::vector<float>>& outputs, int block, std::int64_t from,
                  std::int64_t to)
    {
        const std::size_t inputs = static_cast<std::size_t>(peer->InputChannels());
        const std::size_t outputCount = static_cast<std::size_t>(peer->OutputChannels());
        std::vector<const float*> in(inputs);
        std::vector<float*> out(outputCount);
        const double start = ThreadSeconds();
        for (std::int64_t position = from; position < to; position += block) {
            const auto at = static_cast<std::size_t>(position);
            for (std::size_t c = 0; c < inputs; ++c)
                in[c] = input.channels[c].data() + at;
            for (std::size_t c = 0; c < outputCount; ++c)
                out[c] = outputs[c].data() + at;
            peer->Connect(in.data(), out.data());
            peer->Run(block);
        }
        return ThreadSeconds() - start;
    }

    const Lv2Peer& Peer() const { return *peer; }

private:
    Lv2Host& host;
    std::string uri;
    std::vector<PeerSetting> settings;
    std::unique_ptr<Lv2Peer> peer;
};

std::vector<std::vector<float>> OutputBuffers(int count, std::int64_t frames)
{
    // Zero-filled here, so that no page is first touched while the clock runs.
    return std::vector<std::vector<float>>(static_cast<std::size_t>(count),
                                           std::vector<float>(static_cast<std::size_t>(frames), 0.0F));
}

struct Row {
    std::string label;
    std::string note;  // why a side is missing
    int channels = 0;
    double project = NAN;  // median ns per sample and channel
    double peer = NAN;
    double projectSpread = NAN;  // (largest - smallest) / median over the rounds
    double peerSpread = NAN;
    double ratio = NAN;  // median of the rounds' ratios
    double goal = 0;
};

std::string Figure(double value, int decimals)
{
    if (std::isnan(value))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void PrintTable(const std::vector<Row>& rows, const Options& options, const Input& input)
{
    std::printf("\n%s, %d Hz, %.1f s, blocks of %d frames, %d rounds; CPU time of the calling thread, "
                "median ns per sample and channel (spread over the rounds), median of the rounds' ratios\n\n",
                options.input.c_str(), input.rate, static_cast<double>(input.frames) / input.rate, options.block,
                options.rounds);
    std::printf("| pair | channels | ORMA ns/sample | peer ns/sample | ratio ORMA/peer | goal |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const auto& row : rows) {
        if (!row.note.empty() && std::isnan(row.project) && std::isnan(row.peer)) {
            std::printf("| %s | %d | %s | | | %s |\n", row.label.c_str(), row.channels, row.note.c_str(),
                        row.goal > 0 ? ("at most " + Figure(row.goal, 2)).c_str() : "-");
            continue;
        }
        const double ratio = row.ratio;
        std::string goal = "-";
        if (row.goal > 0)
            goal = "at most " + Figure(row.goal, 2) + (std::isnan(ratio) ? "" : ratio <= row.goal ? ": met" : ": not met");
        const auto cell = [](double median, double spread) {
            return std::isnan(median) ? std::string("-") : Figure(median, 1) + " (" + Figure(100 * spread, 0) + "%)";
        };
        const std::string peerCell = std::isnan(row.peer) && !row.note.empty() ? row.note : cell(row.peer, row.peerSpread);
        std::printf("| %s | %d | %s | %s | %s | %s |\n", row.label.c_str(), row.channels,
                    cell(row.project, row.projectSpread).c_str(), peerCell.c_str(), Figure(ratio, 2).c_str(),
                    goal.c_str());
    }
}

void ListPairs()
{
    for (const auto& pair : Pairs()) {
        std::printf("%s: %s, %d channel(s)", pair.label, pair.module, pair.channels);
        for (const auto& setting : pair.projectSettings)
            std::printf(", %s=%s", setting.control, setting.text);
        if (pair.peerUri) {
            std::printf("\n  peer %s:", pair.peerUri);
            for (const auto& setting : pair.peerSettings)
                std::printf(" %s=%g", setting.symbol, static_cast<double>(setting.value));
        }
        if (pair.goal > 0)
            std::printf("\n  goal: ratio at most %.2f", pair.goal);
        std::printf("\n");
    }
}

Row RunPair(const Pair& pair, const Options& options, const Input& input, Lv2Host& lv2)
{
    Row row;
    row.label = pair.label;
    row.channels = pair.channels;
    row.goal = pair.goal;
    std::printf("\n== %s\n", pair.label);

    std::unique_ptr<ProjectSide> project;
    if (options.project) {
        const auto path = ModuleLoader().Resolve(pair.module);
        if (!path) {
            row.note = std::string(pair.module) + ".dpm not built yet";
            std::printf("   skipped: %s\n", row.note.c_str());
            return row;
        }
        project = std::make_unique<ProjectSide>(Module::Load(*path), pair, input.rate);
    }
    std::unique_ptr<PeerSide> peer;
    if (options.peer && pair.peerUri) {
        peer = std::make_unique<PeerSide>(lv2, pair);
        std::string error;
        if (!peer->MakeInstance(error)) {
            row.note = "peer: " + error;
            std::printf("   peer skipped: %s\n", error.c_str());
            peer.reset();
        } else if (peer->Peer().InputChannels() != pair.channels) {
            row.note = "peer has " + std::to_string(peer->Peer().InputChannels()) + " inputs";
            std::printf("   peer skipped: %s, the pair says %d\n", row.note.c_str(), pair.channels);
            peer.reset();
        }
    }
    if (!project && !peer)
        return row;

    std::vector<std::vector<float>> projectOutputs, peerOutputs;
    if (project) {
        project->MakeInstances();
        projectOutputs = OutputBuffers(project->OutputCount(), input.frames);
    }
    if (peer)
        peerOutputs = OutputBuffers(peer->Peer().OutputChannels(), input.frames);

    std::vector<double> projectTimes, peerTimes, ratios;
    std::int64_t failedBlocks = 0;
    const double samples = static_cast<double>(input.frames) * pair.channels;
    // About a second of audio, in whole blocks.
    const std::int64_t segment = std::max<std::int64_t>(1, input.rate / options.block) * options.block;
    for (int round = 0; round < options.rounds; ++round) {
        if (project)
            project->MakeInstances();
        if (peer) {
            std::string error;
            if (!peer->MakeInstance(error))
                throw Failure(error);
        }
        double projectSeconds = 0;
        double peerSeconds = 0;
        for (std::int64_t from = 0, index = 0; from < input.frames; from += segment, ++index) {
            const std::int64_t to = std::min(from + segment, input.frames);
            // Each side goes first in every other segment, so that neither always finds the
            // caches of the other.
            for (int turn = 0; turn < 2; ++turn) {
                const bool projectTurn = (turn == 0) == ((index + round) % 2 == 0);
                if (projectTurn && project)
                    projectSeconds += project->Render(input, projectOutputs, options.block, from, to, failedBlocks);
                else if (!projectTurn && peer)
                    peerSeconds += peer->Render(input, peerOutputs, options.block, from, to);
            }
        }
        std::string line = "   round " + std::to_string(round + 1) + ":";
        if (project) {
            projectTimes.push_back(1e9 * projectSeconds / samples);
            line += " ORMA " + Figure(projectTimes.back(), 1) + " ns";
        }
        if (peer) {
            peerTimes.push_back(1e9 * peerSeconds / samples);
            line += std::string(project ? "," : "") + " peer " + Figure(peerTimes.back(), 1) + " ns";
        }
        if (project && peer) {
            ratios.push_back(projectSeconds / peerSeconds);
            line += ", ratio " + Figure(ratios.back(), 3);
        }
        std::printf("%s\n", line.c_str());
    }
    if (!ratios.empty())
        row.ratio = Median(ratios);
    const auto spread = [](const std::vector<double>& times) {
        return (*std::max_element(times.begin(), times.end()) - *std::min_element(times.begin(), times.end())) /
               Median(times);
    };
    const double inputDb = RmsDb(input.channels, 1);
    if (project) {
        row.project = Median(projectTimes);
        row.projectSpread = spread(projectTimes);
        std::printf("   ORMA: %s\n      output level %.1f dB re input%s\n", project->Describe().c_str(),
                    RmsDb(projectOutputs.data(), projectOutputs.size()) - inputDb,
                    failedBlocks ? (", " + std::to_string(failedBlocks) + " blocks failed").c_str() : "");
        if (failedBlocks)
            throw Failure(std::string(pair.module) + ": render failed");
    }
    if (peer) {
        row.peer = Median(peerTimes);
        row.peerSpread = spread(peerTimes);
        const float latency = peer->Peer().OutputControl("latency");
        std::printf("   peer: %s (%s), %d in, %d out%s\n      %s\n      output level %.1f dB re input\n",
                    peer->Peer().Name().c_str(), pair.peerUri, peer->Peer().InputChannels(),
                    peer->Peer().OutputChannels(),
                    std::isnan(latency) ? "" : (", latency " + Figure(static_cast<double>(latency), 0)).c_str(),
                    peer->Peer().ControlText().c_str(), RmsDb(peerOutputs.data(), peerOutputs.size()) - inputDb);
    }
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    if (options.list) {
        ListPairs();
        return 0;
    }
    try {
        const Input input = ReadInput(options);
        Lv2Host lv2(input.rate, options.block);
        std::vector<Row> rows;
        for (const auto& pair : Pairs())
            if (options.pairFilter.empty() || Lower(pair.label).find(Lower(options.pairFilter)) != std::string::npos)
                rows.push_back(RunPair(pair, options, input, lv2));
        PrintTable(rows, options, input);
    } catch (const HostError& error) {
        std::fprintf(stderr, "peers_bench: %s\n", error.what());
        return error.Kind() == ErrorKind::BadUsage ? 2 : 1;
    }
    return 0;
}
