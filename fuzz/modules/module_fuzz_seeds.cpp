// Writes the seed corpora of the module fuzzers, from the modules themselves, so that a module
// that lands gets seeds with no change here. Usage: module_fuzz_seeds DIR; writes DIR/text_entry
// (every control's value texts at its default, both ends and the middle, and a few texts that
// are no plain number) and DIR/settings (records at the defaults, at random controls and at the
// extremes, each whole and as a bare payload).

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/modules/module_fuzz.h"

namespace {

using namespace module_fuzz;

void Write(const std::filesystem::path& folder, int& count, const std::vector<unsigned char>& bytes)
{
    std::ofstream file(folder / ("seed-" + std::to_string(count++)), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every control but the master bypass: 0 its minimum, 1 its maximum, 2 random from `seed`.
void SetAll(Instance& instance, int how, unsigned seed)
{
    std::uint32_t state = seed * 2654435761u + 1u;
    for (const ControlInfo& control : instance.Controls()) {
        if (control.masterBypass)
            continue;
        state = state * 1664525u + 1013904223u;
        const double unit = how == 0 ? 0.0 : how == 1 ? 1.0 : (state >> 8) / 16777216.0;
        const double real = control.continuous ? control.minimum + unit * (control.maximum - control.minimum)
                                               : std::min(std::floor(unit * control.itemCount), control.maximum);
        instance.TrySetValue(control.index, instance.ToControlValue(control.index, real));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: module_fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path texts = std::filesystem::path(argv[1]) / "text_entry";
    const std::filesystem::path records = std::filesystem::path(argv[1]) / "settings";
    for (const auto& folder : {texts, records}) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    int textCount = 0;
    int recordCount = 0;
    for (std::size_t t = 0; t < Types().size(); ++t) {
        const TypeChoice& choice = Types()[t];
        const auto selector = static_cast<unsigned char>(t);
        Instance instance(choice.module, choice.type);
        instance.SetSampleRate(kRate);
        const auto& controls = instance.Controls();
        for (std::size_t c = 0; c < controls.size(); ++c) {
            const ControlInfo& control = controls[c];
            const std::int32_t original = instance.Value(control.index);
            for (const double unit : {-1.0, 0.0, 1.0, 0.5}) {
                if (unit >= 0.0) {
                    const double real = control.continuous ? control.minimum + unit * (control.maximum - control.minimum)
                                                           : std::round(control.minimum + unit * (control.maximum - control.minimum));
                    instance.TrySetValue(control.index, instance.ToControlValue(control.index, real));
                }
                const std::string text = instance.ValueText(control.index);
                std::vector<unsigned char> seed = {selector, static_cast<unsigned char>(c), 0};
                seed.insert(seed.end(), text.begin(), text.end());
                Write(texts, textCount, seed);
            }
            instance.TrySetValue(control.index, original);
        }
        for (const char* text : {"", "nan", "-inf", "1e39", " 12.5abc", "0x1p-3", "+", "-0"}) {
            std::vector<unsigned char> seed = {selector, static_cast<unsigned char>(t % controls.size()), 7};
            seed.insert(seed.end(), text, text + std::char_traits<char>::length(text));
            Write(texts, textCount, seed);
        }
        for (int how = -1; how < 5; ++how) {
            Instance source(choice.module, choice.type);
            source.SetSampleRate(kRate);
            if (how >= 0)
                SetAll(source, std::min(how, 2), static_cast<unsigned>(how));
            const std::vector<unsigned char> record = source.Settings();
            std::vector<unsigned char> whole = {selector, 0};
            whole.insert(whole.end(), record.begin(), record.end());
            Write(records, recordCount, whole);
            // The payload after the 56 header bytes and the marker.
            std::vector<unsigned char> payload = {selector, 1};
            payload.insert(payload.end(), record.begin() + 60, record.end());
            Write(records, recordCount, payload);
        }
    }
    std::printf("%d text seeds, %d settings seeds for %zu effect types\n", textCount, recordCount, Types().size());
    return 0;
}
