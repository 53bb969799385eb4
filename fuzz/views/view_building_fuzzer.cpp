// Builds an editor window from arbitrary layout rows, the way a process's CreateCustomView does,
// with every standard view kind registered and bound to a small process's controls, then draws
// it, redraws after control changes and clicks and drags through it.
//
// Input: lines of text. Each line is one row: its first four bytes place the view (left, top,
// width, height in pixels of a 64 x 48 window, or outside it), the rest is the description. The
// last line's bytes also make the mouse paths.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/library/dae_error.h"
#include "platform/library/effect_process.h"
#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"
#include "platform/library/views/editor_window.h"
#include "platform/library/views/standard_views.h"
#include "platform/toolbox/toolbox.h"
#include "tests/views/editor_test_view_kinds.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr std::size_t kMaximumRows = 24;

struct Row {
    int left, top, width, height;
    std::string description;
};

std::vector<Row> Rows(std::string_view input)
{
    std::vector<Row> rows;
    while (!input.empty() && rows.size() < kMaximumRows) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (line.size() < 4)
            continue;
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(line[i]); };
        // Mostly inside the window, now and then far outside it.
        const int left = byte(0) >= 0xf0 ? 800 : byte(0) % (kWidth + 8) - 4;
        rows.push_back(Row{left, byte(1) % (kHeight + 8) - 4, byte(2) % 70, byte(3) % 55, std::string(line.substr(4))});
    }
    return rows;
}

class FuzzProcess : public virtual CEffectProcess, public CEffectProcessRTAS {
public:
    FuzzProcess(const std::vector<Row>& layout)
        : rows(layout), type(FourCharCode("fzRT"), FourCharCode("OFuz"), 0, 1)
    {
        Initialize(&type);
    }

    void CreateControls() override
    {
        AddControl(new CPluginControl_Linear(FourCharCode("sld1"), "Level", 0.0, 1.0, 0.016, 0.5, true,
                                             kFirstUnitPrefix, kLastUnitPrefix, 1));
        AddControl(new CPluginControl_List(FourCharCode("list"), "List", {"one", "two", "three"}, 1, true));
        AddControl(new CPluginControl_OnOff(FourCharCode("swch"), "Switch", 0, true, nullptr, nullptr));
        AddControl(new CPluginControl_List(FourCharCode("only"), "Single", {"alone"}, 0, true));
    }

    CPlugInView* CreateCustomView() override
    {
        std::unique_ptr<CNoResourceView> root(CNoResourceView::Create());
        root->SetSize(kWidth, kHeight);
        for (const Row& row : rows)
            root->AddSubViewFromDescription(row.description.c_str(), row.left, row.top, row.width, row.height, true);
        return root.release();
    }

    void RenderAudio(float**, float**, std::int32_t) override {}

private:
    const std::vector<Row>& rows;
    CEffectTypeRTAS type;
};

void RegisterKinds()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    InstallStandardViewCreators();
    RegisterEditorTestViewKinds();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RegisterKinds();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<Row> rows = Rows(input);
    std::unique_ptr<FuzzProcess> process;
    try {
        process = std::make_unique<FuzzProcess>(rows);
    } catch (const CDAEError& error) {
        if (error.GetCode() != kViewNullCheckError)
            std::abort();
        return 0;
    }

    std::vector<std::uint8_t> raster(kWidth * kHeight * 4, 0);
    AttachEditorWindow(*process, raster.data(), kWidth, kHeight, 0);
    for (std::int32_t index = 1; index <= process->GetNumControls(); ++index)
        process->StoreControlValue(index, static_cast<std::int32_t>(size * 2654435761u));

    // Mouse paths from the input's last bytes: a click, then a drag of up to eight points.
    const std::size_t tail = size < 18 ? 0 : size - 18;
    std::vector<TbPoint> path;
    for (std::size_t i = tail; i + 1 < size; i += 2) {
        path.push_back(TbPoint{static_cast<std::int16_t>(data[i + 1] % (kHeight + 20) - 10),
                               static_cast<std::int16_t>(data[i] % (kWidth + 20) - 10)});
    }
    if (!path.empty()) {
        ClickEditorWindow(*process, path.data(), 1);
        ClickEditorWindow(*process, path.data(), path.size());
    }
    DrawEditorWindow(*process);
    DetachEditorWindow(*process);
    return 0;
}
