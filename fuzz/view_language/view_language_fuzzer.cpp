// Feeds arbitrary bytes to the view-description parser and reads whatever parses the way the
// views do: lists in turn, items as numbers and texts, class-list keys.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/library/view_language/view_language.h"

namespace {

std::int32_t Answer()
{
    return 42;
}

ViewRegistry& FuzzRegistry()
{
    // Built by the lambda on the first call only; every later input parses against this same
    // registry.
    static ViewRegistry registry = [] {
        ViewRegistry r;
        r.AddSliderPict(nullptr);
        // Each view kind is registered by name with a null creator, since this fuzzer only parses
        // and reads.
        for (const char* kind : {"BackgroundPictView", "PictBackgroundTextEditor", "PictureView", "CustomTextPopup",
                 "PictButton", "AreaGraph", "PointEditor", "PictMeterView"})
            r.AddViewKind(kind, nullptr);
        r.AddFunction("version", Answer);
        return r;
    }();
    return registry;
}

std::int64_t Walk(const ViewItem& list, int depth)
{
    const ViewListReader reader(list);
    std::int64_t sum = 0;
    // The loop runs to Size() inclusive, so each reader is also asked for the index one past its
    // last item.
    for (std::size_t i = 0; i <= reader.Size(); ++i) {
        sum += reader.NumberAt(i).value_or(0);
        if (const auto text = reader.TextAt(i))
            sum += static_cast<std::int64_t>(text->size());
        // Nested lists are walked recursively, one level deeper each time.
        if (const ViewItem* item = reader.At(i); item != nullptr && item->kind == ViewItemKind::kList)
            sum += Walk(*item, depth + 1);
    }
    // The reads at fixed offsets after a found key or keyword may land past the list's end.
    if (const auto key = reader.FindKey("TextColor"))
        sum += reader.NumberAt(*key + 3).value_or(0);
    if (const auto keyword = reader.FindKeyword(kKeywordSliderId))
        sum += reader.NumberAt(*keyword + 1).value_or(0);
    return sum + depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ViewParseResult result = ParseViewDescription(text, FuzzRegistry());
    if (!result.Parsed()) {
        // A failed parse must report an offset within the input and return no lists; otherwise the
        // trap stops the run as a crash.
        if (result.offset > size || !result.description.lists.empty())
            __builtin_trap();
        return 0;
    }
    ViewParseState state(result.description);
    // The volatile sink keeps the walks' sums from being discarded as unused.
    volatile std::int64_t sink = 0;
    while (const ViewItem* list = state.TakeList())
        sink = sink + Walk(*list, 0);
    return 0;
}
