/*
 * Writes RGBA rasters to PNG files in the temporary folder and reads them back to check size,
 * colour, alpha and the dropping of row padding; failures must give false or no image and leave no
 * file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/toolbox/png/png_file.h"
#include "tests/toolbox/raster_fixture.h"

namespace {

std::filesystem::path TemporaryPath(const char* name)
{
    // The process id keeps apart the files of test processes running at once.
    return std::filesystem::temp_directory_path() / ("orma-tb-" + std::to_string(::getpid()) + "-" + name);
}

}  // namespace

TEST_F(RasterTest, PngRoundTripKeepsEveryPixel)
{
    const TbColour teal{0x0000, 0x8080, 0x8080};
    TbSetForeground(&teal);
    const TbRectangle r{3, 4, 20, 30};
    TbFillRectangle(&r);
    TbPlacePen(0, kHeight - 1);
    TbDrawLine(kWidth - 1, 0);
    TbPlacePen(2, 27);
    TbDrawText(PascalText("Png 1").bytes);
    // One half-transparent pixel: alpha must survive too.
    port.Pixels()[(5 * kWidth + 5) * 4 + 3] = 0x80;

    const std::filesystem::path path = TemporaryPath("round.png");
    ASSERT_TRUE(WriteRgbaPng(path.string(), port.Width(), port.Height(), port.Pixels(), port.RowBytes()));
    const std::optional<RgbaImage> image = ReadRgbaPng(path.string());
    // Removed before the assertions, so a failing one leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, kWidth);
    EXPECT_EQ(image->height, kHeight);
    // The comparison assumes tightly packed rows of kWidth * 4 bytes.
    EXPECT_EQ(image->pixels, std::vector<std::uint8_t>(port.Pixels(), port.Pixels() + kWidth * kHeight * 4));
}

TEST(TbPng, PaddedRowsAreWrittenWithoutTheirPadding)
{
    std::vector<std::uint8_t> raster(3 * 2 * 4, 0x55);  // 2 pixels wide, rows of 3
    raster[3 * 4] = 0x99;                              // first pixel of the second row
    const std::filesystem::path path = TemporaryPath("padded.png");
    ASSERT_TRUE(WriteRgbaPng(path.string(), 2, 2, raster.data(), 12));
    const std::optional<RgbaImage> image = ReadRgbaPng(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->pixels.size(), 16u);
    // Byte 12, the first pixel of the padded second row, becomes byte 8 once each row is 2 pixels
    // of 4 bytes.
    EXPECT_EQ(image->pixels[8], 0x99);
}

TEST(TbPng, FailuresAreReportedAndLeaveNothingBehind)
{
    const std::vector<std::uint8_t> raster(16, 0);
    const std::filesystem::path missingFolder = TemporaryPath("no-such-folder") / "x.png";
    EXPECT_FALSE(WriteRgbaPng(missingFolder.string(), 2, 2, raster.data(), 8));
    // Row bytes of 7 are fewer than two 4-byte pixels.
    EXPECT_FALSE(WriteRgbaPng(TemporaryPath("bad.png").string(), 2, 2, raster.data(), 7));
    EXPECT_FALSE(std::filesystem::exists(TemporaryPath("bad.png")));
    EXPECT_FALSE(ReadRgbaPng(missingFolder.string()).has_value());

    const std::filesystem::path notPng = TemporaryPath("not.png");
    {
        std::ofstream out(notPng);
        out << "not a picture";
    }
    // A file of plain text reads as no image.
    EXPECT_FALSE(ReadRgbaPng(notPng.string()).has_value());
    std::filesystem::remove(notPng);
}
