// A run stopped at every moment it asks whether to stop (before an image, in its decode, its
// analysis, its strips, its copy's encoding), one image at a time and two at once: the images cut
// short leave no copy and no temporary file, and the log, the table and the copies name exactly the
// images done. The moments are chosen by counting the checks, not by timing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/stop_token.h"
#include "batch/run.h"
#include "imageio/image_io.h"
#include "support/files.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace sc::testing {
namespace {

constexpr int kImages = 3;

struct Recording : RunReporter {
    std::vector<std::string> lines;
    void log(const std::string& line) override { lines.push_back(line); }
    void progress(std::size_t) override {}
};

struct StopRunCase {
    std::string name;
    unsigned jobs;
    bool strips;  // every picture read strip by strip, its copy written strip by strip
};

class StopAtEveryCheck : public ::testing::TestWithParam<StopRunCase> {
protected:
    void SetUp() override {
        fs::create_directories(in);
        for (int i = 0; i < kImages; ++i) {
            RgbImage image = make_image(40, 24);
            fill_rect(image, 2, 2, 6, 6, kGray);
            fill_rect(image, 20, 14 - 4 * i, 6, 6, kRed);
            const fs::path file = in / ("p" + std::to_string(i) + ".png");
            ASSERT_TRUE(write_image_file(file.string(), image).ok());
            targets.push_back(file.string());
        }
    }

    RunParams params(const StopToken& stop) const {
        RunParams p;
        p.targets = targets;
        p.out_dir = out.string();
        p.jobs = GetParam().jobs;
        p.stop = stop;
        if (GetParam().strips) {
            p.strip_pixels = 1;
            p.strip_rows = 8;
        }
        return p;
    }

    // Runs with a stop after `checks` checks; the number of checks the run made.
    std::int64_t run_stopped_after(std::int64_t checks, RunOutcome& outcome, Recording& rep) const {
        fs::remove_all(out);
        fs::create_directories(out);
        StopSource stop;
        stop.request_stop_after_checks(checks);
        outcome = run_batch(params(stop.token()), rep);
        return stop.checks_made();
    }

    // What the folder, the log and the table say must agree on the images done.
    void expect_only_images_done(const RunOutcome& outcome, const Recording& rep) const {
        std::vector<std::string> done;  // "p1", ... from the image lines
        const std::regex image_line(R"(^\[\d+/3\] (p\d)\.png: )");
        for (const std::string& line : rep.lines) {
            std::smatch m;
            if (std::regex_search(line, m, image_line)) done.push_back(m[1].str());
        }
        ASSERT_EQ(done.size(), outcome.processed);
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));  // in target order

        std::vector<std::string> expected_files;
        for (const std::string& name : done) expected_files.push_back(name + "_Output.png");
        if (!done.empty()) expected_files.push_back("square_results.csv");
        std::sort(expected_files.begin(), expected_files.end());
        // No temporary file, no copy of an image cut short.
        EXPECT_EQ(names_in(out), expected_files);
        for (const std::string& name : done) {
            RgbImage copy;
            const Status decoded = decode_image_file((out / (name + "_Output.png")).string(), copy);
            EXPECT_TRUE(decoded.ok()) << name << ": " << decoded.error();
        }
        if (done.empty()) return;
        const std::string table = read_bytes(out / "square_results.csv");
        std::vector<std::string> rows;
        const std::regex row(R"((p\d)\.png,)");
        for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it) {
            rows.push_back((*it)[1].str());
        }
        EXPECT_EQ(rows, done);
        EXPECT_EQ(outcome.table, TableStatus::Written);
    }

    TempFolder folder{"stop-run"};
    fs::path in = folder.path() / "in";
    fs::path out = folder.path() / "out";
    std::vector<std::string> targets;
};

TEST_P(StopAtEveryCheck, LeavesExactlyTheImagesDone) {
    RunOutcome outcome;
    Recording full;
    const std::int64_t total = run_stopped_after(std::int64_t{1} << 40, outcome, full);
    ASSERT_EQ(outcome.processed, static_cast<std::size_t>(kImages));
    ASSERT_FALSE(outcome.stopped);
    // Every image asks many times: before it starts, and all through its decode, analysis and copy.
    ASSERT_GE(total, 10 * kImages);

    std::vector<bool> processed_seen(kImages + 1, false);
    std::size_t last_processed = 0;
    for (std::int64_t after = 0; after < total; ++after) {
        SCOPED_TRACE("stopped after " + std::to_string(after) + " of " + std::to_string(total) + " checks");
        Recording rep;
        const std::int64_t made = run_stopped_after(after, outcome, rep);
        expect_only_images_done(outcome, rep);
        if (HasFailure()) return;
        // One at a time, a run that saw the stop was cut short by it. With two images at once the
        // checks come in another order each time: a run may ask fewer times than `after`, or see the
        // stop only once every image is done.
        if (made > after && GetParam().jobs == 1) {
            EXPECT_LT(outcome.processed, static_cast<std::size_t>(kImages));
        }
        EXPECT_EQ(outcome.stopped, outcome.processed < static_cast<std::size_t>(kImages));
        if (outcome.stopped) {
            ASSERT_GE(rep.lines.size(), 2u);
            EXPECT_EQ(rep.lines[rep.lines.size() - 2],
                      "\n[中止] " + std::to_string(outcome.processed) + "/3 件で中止しました");
        }
        processed_seen[outcome.processed] = true;
        if (GetParam().jobs == 1) {
            // One at a time, a later stop never leaves fewer images done.
            EXPECT_GE(outcome.processed, last_processed);
            last_processed = outcome.processed;
        }
    }
    // The sweep stopped the run before its first image, and after each of the others.
    for (std::size_t k = 0; k < static_cast<std::size_t>(kImages); ++k) EXPECT_TRUE(processed_seen[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Table, StopAtEveryCheck,
                         ::testing::Values(StopRunCase{"OneJobWhole", 1, false}, StopRunCase{"OneJobStrips", 1, true},
                                           StopRunCase{"TwoJobsWhole", 2, false},
                                           StopRunCase{"TwoJobsStrips", 2, true}),
                         NameField());

}  // namespace
}  // namespace sc::testing
