#pragma once

// The tests' editor process linked in directly, with a window raster of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"
#include "platform/library/views/editor_window.h"
#include "platform/library/views/standard_views.h"
#include "platform/toolbox/toolbox.h"
#include "tests/views/editor_test_process.h"

class EditorRig : public CEditorTestProcess, public CEffectProcessRTAS {
public:
    EditorRig() : type(FourCharCode("edRT"), FourCharCode("OEdt"), 0, 1) { Initialize(&type); }
    void RenderAudio(float**, float**, std::int32_t) override {}

    double Real(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Continuous&>(*GetControl(index)).GetValueAsDouble();
    }
    std::int32_t Index(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Discrete&>(*GetControl(index)).GetValueIndex();
    }
    // A host change (the store path).
    void StoreIndex(std::int32_t index, std::int32_t item)
    {
        StoreControlValue(index, dynamic_cast<const CPluginControl_Discrete&>(*GetControl(index)).IndexToControlValue(item));
    }

private:
    CEffectTypeRTAS type;
};

// A window point from x (across) and y (down).
inline TbPoint At(int x, int y)
{
    return TbPoint{static_cast<std::int16_t>(y), static_cast<std::int16_t>(x)};
}

inline TbPixel Opaque(const TbColour& colour)
{
    return TbPixel{static_cast<std::uint8_t>(colour.red >> 8), static_cast<std::uint8_t>(colour.green >> 8),
                   static_cast<std::uint8_t>(colour.blue >> 8), 0xff};
}

inline void PrintTo(const TbPixel& p, std::ostream* os)
{
    *os << "rgba(" << int(p.red) << ", " << int(p.green) << ", " << int(p.blue) << ", " << int(p.alpha) << ")";
}

// A fresh Toolbox and registry with the test table's kinds, the rig built on them, and a window
// raster the size of its editor (attached on request).
class EditorTest : public ::testing::Test {
protected:
    static constexpr int kWidth = CEditorTestProcess::kWindowWidth;
    static constexpr int kHeight = CEditorTestProcess::kWindowHeight;

    void SetUp() override
    {
        TbResetAll();
        ModuleViewRegistry().Clear();
        InstallStandardViewCreators();
        RegisterEditorTestViewKinds();
        rig = std::make_unique<EditorRig>();
    }
    void TearDown() override
    {
        rig.reset();
        ModuleViewRegistry().Clear();
        TbResetAll();
    }

    void Attach() { AttachEditorWindow(*rig, raster.data(), kWidth, kHeight, 0); }

    TbPixel Pixel(int x, int y) const
    {
        const std::uint8_t* p = raster.data() + (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
        return TbPixel{p[0], p[1], p[2], p[3]};
    }

    // A press at the first point, held along the others, released at the last.
    void Mouse(std::initializer_list<TbPoint> path) { ClickEditorWindow(*rig, path.begin(), path.size()); }

    template <typename View>
    View& Find(const char (&id)[5])
    {
        CPlugInView* view = rig->GetRootView()->FindSubviewById(FourCharCode(id));
        EXPECT_NE(dynamic_cast<View*>(view), nullptr) << id;
        return dynamic_cast<View&>(*view);
    }

    std::unique_ptr<EditorRig> rig;
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
};
