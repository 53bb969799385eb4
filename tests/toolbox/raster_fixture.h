#pragma once

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/toolbox/toolbox.h"

// A fresh toolbox and a small white raster as the current port.
class RasterTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;
    static constexpr TbPixel kWhite{0xff, 0xff, 0xff, 0xff};
    static constexpr TbPixel kBlack{0, 0, 0, 0xff};

    void SetUp() override
    {
        TbResetAll();
        TbSetCurrentPort(&port);
    }
    void TearDown() override { TbResetAll(); }

    // Raster coordinates of every pixel that is no longer white.
    std::set<std::pair<int, int>> Inked() const
    {
        std::set<std::pair<int, int>> inked;
        for (int y = 0; y < port.Height(); ++y)
            for (int x = 0; x < port.Width(); ++x)
                if (!(port.PixelAt(x, y) == kWhite))
                    inked.insert({x, y});
        return inked;
    }

    TbPort port{kWidth, kHeight};
};

inline void PrintTo(const TbPixel& p, std::ostream* os)
{
    *os << "rgba(" << int(p.red) << ", " << int(p.green) << ", " << int(p.blue) << ", " << int(p.alpha) << ")";
}

// A length-prefixed copy of a short literal.
struct PascalText {
    explicit PascalText(const char* text) { TbCToPascal(bytes, text); }
    unsigned char bytes[256];
};
