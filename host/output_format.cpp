#include "host/output_format.h"

#include "host/host_error.h"
#include "host/word_length.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension without its dot, in lower case.
std::string ExtensionOf(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    return Lower(extension.empty() ? extension : extension.substr(1));
}

// The names users give some containers besides libsndfile's own.
constexpr std::pair<const char*, int> kCommonNames[] = {
    {"aif", SF_FORMAT_AIFF}, {"aifc", SF_FORMAT_AIFF}, {"ogg", SF_FORMAT_OGG},
    {"opus", SF_FORMAT_OGG}, {"mp3", SF_FORMAT_MPEG},  {"snd", SF_FORMAT_AU}};

// The container an extension names, or 0. Names that libsndfile gives to several containers
// ("wav": WAV, WAVEX, NIST) go to the first by code unless one is `preferred`.
int ContainerOfExtension(const std::string& extension, int preferred)
{
    for (const auto& [name, major] : kCommonNames)
        if (extension == name)
            return major;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension ||
            Lower(info.extension) != extension)
            continue;
        if (info.format == preferred)
            return preferred;
        if (found == 0 || info.format < found)
            found = info.format;
    }
    return found;
}

// The byte order in which libsndfile writes `subtype` into AIFC rather than AIFF: 16-bit words
// little-endian ('sowt'); float is AIFC in its own order. libsndfile's other AIFC forms of PCM are
// its own ('42n1', '23ni', 'raw '), which other readers refuse.
int AifcEndianness(int subtype) { return subtype == SF_FORMAT_PCM_16 ? SF_ENDIAN_LITTLE : 0; }

// Whether the container (AIFC where `aifc`) holds `subtype` at `rate`.
bool Holds(int major, bool aifc, int subtype, int rate)
{
    if (aifc)
        return (subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) &&
               Writable(major | subtype | AifcEndianness(subtype), rate, 1);
    return Writable(major | subtype, rate, 1);
}

// The sample formats a container holds, by their names ("8-bit, 16-bit or 24-bit").
std::string HeldSampleFormats(int major, bool aifc, int rate)
{
    static const int kCandidates[] = {SF_FORMAT_PCM_S8,  SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
                                      SF_FORMAT_PCM_32,  SF_FORMAT_FLOAT,  SF_FORMAT_DOUBLE, SF_FORMAT_VORBIS,
                                      SF_FORMAT_OPUS,    SF_FORMAT_MPEG_LAYER_III,           SF_FORMAT_ULAW,
                                      SF_FORMAT_ALAW};
    std::vector<std::string> names;
    for (const int subtype : kCandidates) {
        const std::string name = SampleFormatName(subtype);
        if (Holds(major, aifc, subtype, rate) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    if (names.empty())
        return "none that this host writes";
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}

// The extensions naming a container that this host writes, in alphabetical order.
std::vector<std::string> WrittenExtensions()
{
    static const std::vector<std::string> extensions = [] {
        static const int kSamples[] = {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT, SF_FORMAT_PCM_S8,
                                       SF_FORMAT_VORBIS, SF_FORMAT_OPUS,   SF_FORMAT_MPEG_LAYER_III};
        // SD2 keeps its header in a resource fork, which a descriptor does not reach.
        const auto writable = [](int major) {
            return major != SF_FORMAT_SD2 && std::any_of(std::begin(kSamples), std::end(kSamples),
                               [major](int subtype) { return Writable(major | subtype, 44100, 1); });
        };
        std::vector<std::string> names;
        for (const auto& [name, major] : kCommonNames)
            if (writable(major))
                names.emplace_back(name);
        int count = 0;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
        for (int i = 0; i < count; ++i) {
            SF_FORMAT_INFO info{};
            info.format = i;
            if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension &&
                writable(info.format))
                names.push_back(Lower(info.extension));
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }();
    return extensions;
}

}  // namespace

bool Writable(int format, int rate, int channels)
{
    SF_INFO info{};
    info.format = format;
    info.samplerate = rate;
    info.channels = channels;
    return sf_format_check(&info) != 0;
}

bool StreamsIntoPipe(int major)
{
    static const int kStreamed[] = {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_FLAC, SF_FORMAT_AU,
                                    SF_FORMAT_OGG, SF_FORMAT_RAW};
    return std::find(std::begin(kStreamed), std::end(kStreamed), major) != std::end(kStreamed);
}

std::string RefusedByPipe(const std::string& name, const std::string& container)
{
    return name + ": a pipe takes no " + container +
           " (its header is completed last); it takes WAV, FLAC, AU, OGG or RAW";
}

void CheckWrittenExtension(const std::string& extension, const std::string& what)
{
    const auto written = WrittenExtensions();
    if (std::find(written.begin(), written.end(), extension) != written.end())
        return;
    std::string list;
    for (std::size_t i = 0; i < written.size(); ++i)
        list += (i == 0 ? "." : i + 1 == written.size() ? " or ." : ", .") + written[i];
    throw UsageError(what + ": orma writes no ." + extension + " files; it writes " + list);
}

OutputChoice OutputFormat(const AudioFormat& input, const std::string& inputPath, int channels, int bits,
                          bool asFloat, const std::string& outputPath, const std::string& formatName,
                          bool intoStream)
{
    const int inputMajor = input.format & SF_FORMAT_TYPEMASK;
    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    const std::string extension = formatName.empty() ? ExtensionOf(outputPath) : Lower(formatName);
    int major = inputMajor;
    if (!extension.empty() && extension != ExtensionOf(inputPath)) {
        CheckWrittenExtension(extension, outputPath);
        major = ContainerOfExtension(extension, inputMajor);
    }
    // ".wav" says WAV; RF64 only when ".rf64" names it or the render passes 4 GiB (FitLength).
    if (major == SF_FORMAT_RF64 && extension != "rf64")
        major = channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
    if (major == SF_FORMAT_SD2)
        throw UsageError(outputPath + ": orma writes no SD2 files (their header lives in a resource fork)");
    const bool aifc = extension == "aifc";
    const std::string container = aifc ? "AIFC" : FileFormatName(major);
    const auto holds = [&](int subtype) { return Holds(major, aifc, subtype, input.rate); };
    // 8-bit samples are unsigned in the WAV family and signed elsewhere, but Wave64 takes them
    // unsigned, as WAV does: whichever the container holds.
    const int eightBit = IsWaveFamily(major) || !holds(SF_FORMAT_PCM_S8) ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    // The input's byte order only within its own container; AIFC's is the sample format's.
    const auto endianness = [&](int subtype) {
        return aifc ? AifcEndianness(subtype) : major == inputMajor ? input.format & SF_FORMAT_ENDMASK : 0;
    };

    const auto refuse = [&](const std::string& what) {
        return UsageError(outputPath + ": " + container + " cannot hold " + what + "; it holds " +
                          HeldSampleFormats(major, aifc, input.rate));
    };
    int asked = 0;
    if (asFloat)
        asked = SF_FORMAT_FLOAT;
    else if (bits == 8)
        asked = eightBit;
    else if (bits == 16)
        asked = SF_FORMAT_PCM_16;
    else if (bits == 24)
        asked = SF_FORMAT_PCM_24;
    else if (bits == 32)
        asked = SF_FORMAT_PCM_32;

    OutputChoice choice;
    choice.format = {0, input.rate, channels};
    if (asked != 0) {
        if (!holds(asked))
            throw refuse(SampleFormatName(asked) + " samples");
        choice.format.format = major | asked | endianness(asked);
    } else {
        // The input's sample format, else the nearest the container holds (words wider than 16
        // bits as float rather than 16 bits); ".opus" names Opus in the Ogg container, which
        // otherwise takes Vorbis first. A codec's samples are carried as the PCM they decode to
        // where the container holds PCM: a codec of the input's would change their count (ADPCM's
        // blocks) or be one that readers refuse.
        const bool eightBitInput = inputSubtype == SF_FORMAT_PCM_U8 || inputSubtype == SF_FORMAT_PCM_S8;
        const bool opusNamed = major == SF_FORMAT_OGG && extension == "opus";
        const bool codecOnly = !holds(SF_FORMAT_PCM_16) && !holds(SF_FORMAT_PCM_24) && !holds(SF_FORMAT_FLOAT);
        const bool wide = SourceBits(inputSubtype) > 16;
        const bool codecInput = IntegerBits(inputSubtype) == 0 && inputSubtype != SF_FORMAT_FLOAT &&
                                inputSubtype != SF_FORMAT_DOUBLE;
        const int decoded = SourceBits(inputSubtype) == 16   ? SF_FORMAT_PCM_16
                            : SourceBits(inputSubtype) == 32 ? SF_FORMAT_PCM_32
                                                             : SF_FORMAT_PCM_24;
        const int candidates[] = {opusNamed                  ? SF_FORMAT_OPUS
                                  : eightBitInput            ? eightBit
                                  : codecInput && !codecOnly ? decoded
                                                             : inputSubtype,
                                  SF_FORMAT_PCM_24,
                                  wide ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16,
                                  wide ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT,
                                  SF_FORMAT_PCM_32,
                                  SF_FORMAT_VORBIS,
                                  SF_FORMAT_OPUS,
                                  SF_FORMAT_MPEG_LAYER_III};
        for (const int subtype : candidates) {
            if (holds(subtype)) {
                choice.format.format = major | subtype | endianness(subtype);
                break;
            }
        }
        if (choice.format.format == 0)
            throw refuse(SampleFormatName(inputSubtype) + " samples");
        // The extension of a container that holds only codecs names the codec: nothing to say.
        const int subtype = choice.format.format & SF_FORMAT_SUBMASK;
        if (!codecOnly && SampleFormatName(subtype) != SampleFormatName(inputSubtype))
            choice.note = codecInput ? outputPath + ": written as " + SampleFormatName(subtype) +
                                           " PCM, decoded from the input's " + SampleFormatName(inputSubtype)
                                     : outputPath + ": " + container + " holds no " +
                                           SampleFormatName(inputSubtype) + " samples; written as " +
                                           SampleFormatName(subtype);
    }
    static const int kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
    if ((choice.format.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS &&
        std::find(std::begin(kOpusRates), std::end(kOpusRates), input.rate) == std::end(kOpusRates))
        throw UsageError(outputPath + ": Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not the input's " +
                         std::to_string(input.rate) + " Hz; .ogg writes Vorbis at any rate");
    if (!Writable(choice.format.format, choice.format.rate, channels))
        throw UsageError(outputPath + ": cannot write " + std::to_string(channels) + " channel(s) of " +
                         DescribeFormat(choice.format) + " at " + std::to_string(input.rate) + " Hz");
    if (intoStream && !StreamsIntoPipe(major))
        throw UsageError(RefusedByPipe(outputPath, container));
    return choice;
}

std::uint32_t WaveChannelMask(const std::vector<int>& map)
{
    // The mask's bits from the lowest, in the order its channels must come.
    static const int kSpeakers[] = {
        SF_CHANNEL_MAP_FRONT_LEFT,      SF_CHANNEL_MAP_FRONT_RIGHT,          SF_CHANNEL_MAP_FRONT_CENTER,
        SF_CHANNEL_MAP_LFE,             SF_CHANNEL_MAP_REAR_LEFT,            SF_CHANNEL_MAP_REAR_RIGHT,
        SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, SF_CHANNEL_MAP_REAR_CENTER,
        SF_CHANNEL_MAP_SIDE_LEFT,       SF_CHANNEL_MAP_SIDE_RIGHT,           SF_CHANNEL_MAP_TOP_CENTER,
        SF_CHANNEL_MAP_TOP_FRONT_LEFT,  SF_CHANNEL_MAP_TOP_FRONT_CENTER,     SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
        SF_CHANNEL_MAP_TOP_REAR_LEFT,   SF_CHANNEL_MAP_TOP_REAR_CENTER,      SF_CHANNEL_MAP_TOP_REAR_RIGHT};
    std::uint32_t mask = 0;
    int next = 0;
    for (int speaker : map) {
        // Apple's names for the same places.
        if (speaker == SF_CHANNEL_MAP_LEFT)
            speaker = SF_CHANNEL_MAP_FRONT_LEFT;
        else if (speaker == SF_CHANNEL_MAP_RIGHT)
            speaker = SF_CHANNEL_MAP_FRONT_RIGHT;
        else if (speaker == SF_CHANNEL_MAP_CENTER || speaker == SF_CHANNEL_MAP_MONO)
            speaker = SF_CHANNEL_MAP_FRONT_CENTER;
        const int* found = std::find(std::begin(kSpeakers) + next, std::end(kSpeakers), speaker);
        if (found == std::end(kSpeakers))
            return 0;
        next = static_cast<int>(found - std::begin(kSpeakers));
        mask |= 1u << next;
        ++next;
    }
    return mask;
}

std::optional<std::uint32_t> OutputChannelMask(std::optional<std::uint32_t> statedMask, const std::vector<int>& map,
                                               int inputChannels, int outputChannels)
{
    const std::uint32_t stated = statedMask ? *statedMask : map.empty() ? 0 : WaveChannelMask(map);
    if (inputChannels == outputChannels || stated == 0)
        return stated;
    return std::nullopt;
}
