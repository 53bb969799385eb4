// Renews the output digests that the plug-in folders keep, or says how far a build's output moved
// from another build's.
//
// usage: module_output_digests write [PLUGIN...]
//            renders every case and rewrites each plug-in's output_digests.txt
//        module_output_digests compare OTHER_MODULE_DIR [PLUGIN...]
//            renders every case through this build's modules and through those in
//            OTHER_MODULE_DIR, and prints each case that differs with its SER in dB
//
// The modules are this build's (or ORMA_MODULE_DIR's); the plug-ins are all that the build makes.

#include <cstdio>
#include <fstream>
#include <iostream>

#include "tests/modules/output_digests.h"

namespace {

using namespace output_digest;

int Write(const std::vector<std::string>& plugins)
{
    for (const std::string& plugin : plugins) {
        const auto module = module_test::LoadPlugin(plugin);
        const auto file = DigestFile(plugin);
        const auto kept = ReadDigests(file);
        std::ofstream out(file);
        out << "# " << plugin << ": the output digest of every case (module_output_digests write)\n";
        int changed = 0;
        for (const Case& c : Cases(*module)) {
            const std::string digest = DigestText(Digest(Render(module, c)));
            out << c.Key() << " " << digest << "\n";
            const auto was = kept.find(c.Key());
            if (was == kept.end() || was->second != digest)
                ++changed;
        }
        if (!out.flush()) {
            std::cerr << "cannot write " << file << "\n";
            return 1;
        }
        std::cout << plugin << ": " << changed << " of " << Cases(*module).size() << " digests changed\n";
    }
    return 0;
}

int Compare(const std::filesystem::path& otherDir, const std::vector<std::string>& plugins)
{
    for (const std::string& plugin : plugins) {
        const auto module = module_test::LoadPlugin(plugin);
        const auto other = Module::Load(otherDir / (plugin + ".dpm"));
        int differing = 0;
        double lowest = INFINITY;
        for (const Case& c : Cases(*module)) {
            const auto ours = Render(module, c);
            const auto theirs = Render(other, c);
            if (ours == theirs)
                continue;
            ++differing;
            const double ser = SignalToError(theirs, ours);
            lowest = std::min(lowest, ser);
            std::printf("%-8s %-30s SER %7.1f dB\n", plugin.c_str(), c.Key().c_str(), ser);
        }
        std::printf("%-8s %d of %zu cases differ", plugin.c_str(), differing, Cases(*module).size());
        if (differing > 0)
            std::printf(", lowest SER %.1f dB", lowest);
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool writing = !args.empty() && args[0] == "write";
    const bool comparing = args.size() >= 2 && args[0] == "compare";
    if (!writing && !comparing) {
        std::fprintf(stderr, "usage: %s write [PLUGIN...] | compare OTHER_MODULE_DIR [PLUGIN...]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> plugins(args.begin() + (writing ? 1 : 2), args.end());
    if (plugins.empty())
        plugins = module_test::PluginNames();
    try {
        return writing ? Write(plugins) : Compare(args[1], plugins);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
