/*
 * Checks that the sample image builder makes whole 256-byte pages, each unlike its neighbour. Also
 * checks that the program's option parser accepts a page count only beside --write-sample-image
 * and only from 1 to 255.
 */
#include "simulator/program/program_options.h"
#include "simulator/sample_image.h"

#include <gtest/gtest.h>

namespace {

// Puts a program name first, as argv[0] would be.
std::variant<ProgramOptions, ProgramOptionsError> Parse(const QStringList& options) {
    return ParseProgramOptions(QStringList{QStringLiteral("kdt350-simulator")} + options);
}

TEST(SampleImage, WholePagesEachUnlikeTheOthers) {
    const QByteArray image = SampleImage(3);
    ASSERT_EQ(image.size(), 3 * 256);
    EXPECT_NE(image.mid(0, 256), image.mid(256, 256));
    EXPECT_NE(image.mid(256, 256), image.mid(512, 256));
}

TEST(SampleImage, PagesFromOneToTheLargestImageOnlyWithTheImage) {
    const auto pagesOf = [](const QStringList& options) {
        const auto parsed = Parse(options);
        return std::holds_alternative<ProgramOptions>(parsed)
                   ? std::get<ProgramOptions>(parsed).sampleImagePages
                   : -1;
    };
    EXPECT_EQ(pagesOf({QStringLiteral("--write-sample-image"), QStringLiteral("f")}),
              kSampleImageDefaultPages);
    EXPECT_EQ(pagesOf({QStringLiteral("--write-sample-image"), QStringLiteral("f"), QStringLiteral("--pages"),
                       QStringLiteral("255")}),
              255);
    // 0 and 256 lie outside the range and x is not a number; each parses as an error, mapped to
    // -1.
    for (const char* refused : {"0", "256", "x"}) {
        EXPECT_EQ(pagesOf({QStringLiteral("--write-sample-image"), QStringLiteral("f"),
                           QStringLiteral("--pages"), QString::fromLatin1(refused)}),
                  -1)
            << refused;
    }
    // A page count without the image option is refused.
    EXPECT_EQ(pagesOf({QStringLiteral("--pages"), QStringLiteral("3")}), -1);
}

} // namespace
