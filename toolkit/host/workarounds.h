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

// Defined (not inline, not static) so that the aliases below have a body in this translation unit
// to point at; a second source including this header fails to link, which is the rule anyway.
extern "C" __attribute__((visibility("hidden"), used)) void OrmaEmptyWorkaround() noexcept {}

#define ORMA_EXPORT_WORKAROUND(name)                                                                \
    extern "C" __attribute__((visibility("default"), alias("OrmaEmptyWorkaround"))) void name() noexcept;
