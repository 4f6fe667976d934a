// Windows' file systems take names that differ only in case for one file: two images whose copies'
// names differ so are a clash of one output name, and the later image's copy is the one left, with
// several jobs as with one.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/run.h"
#include "imageio/image_io.h"
#include "support/files.h"
#include "support/images.h"
#include "support/temp_folder.h"

namespace sc::testing {
namespace {

namespace fs = std::filesystem;

struct Quiet : RunReporter {
    void log(const std::string&) override {}
    void progress(std::size_t) override {}
};

// A noisy picture, slow to encode, so that a small one after it would finish first if both ran
// unordered.
RgbImage slow_picture(int side) {
    RgbImage image = make_image(side, side);
    std::uint32_t seed = 7;
    for (std::uint8_t& v : image.pixels) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 26);
    }
    return image;
}

TEST(CaseOnlyClash, TheLaterImagesCopyIsLeftWhateverTheJobs) {
    init_image_library();
    const TempFolder folder("case-clash");
    fs::create_directories(folder / "in" / "sub");
    const std::string big = (folder / "in" / "A.png").string();
    const std::string small = (folder / "in" / "sub" / "a.png").string();
    ASSERT_TRUE(write_image_file(big, slow_picture(700)).ok());
    ASSERT_TRUE(write_image_file(small, make_image(40, 20)).ok());
    for (const unsigned jobs : {1u, 2u, 2u, 2u}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        const fs::path out = folder / ("out" + std::to_string(jobs));
        fs::remove_all(out);
        fs::create_directories(out);
        RunParams params;
        params.targets = {big, small};
        params.out_dir = out.string();
        params.jobs = jobs;
        Quiet reporter;
        run_batch(params, reporter);
        const std::vector<std::string> names = names_in(out);
        ASSERT_EQ(names.size(), 2u);  // one copy and the table
        RgbImage copy;
        ASSERT_TRUE(decode_image_file((out / names[0]).string(), copy).ok()) << names[0];
        EXPECT_EQ(copy.width, 40);
    }
}

}  // namespace
}  // namespace sc::testing
