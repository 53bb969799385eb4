#pragma once

// The empty exported functions the modules carry: no arguments, no result, nothing calls them.
// Include this header in one source of the module and export the names the plug-in lists, one
// line each; all of them are aliases of the one empty body below:
//
//     ORMA_EXPORT_WORKAROUND(BiQuadWorkaround)
//     ORMA_EXPORT_WORKAROUND(DownsampleWorkaround)
//     ORMA_EXPORT_WORKAROUND(SmoothWorkaround)
//
// On this platform they are exported under their plain C names.

extern "C" {
[[maybe_unused]] static void OrmaEmptyWorkaround() noexcept {}
}

#define ORMA_EXPORT_WORKAROUND(name)                                                                \
    extern "C" __attribute__((visibility("default"), alias("OrmaEmptyWorkaround"))) void name() noexcept;
