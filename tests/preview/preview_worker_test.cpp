// The preview's analysis thread: a request made while an analysis is under way stops it, and only
// the newest request is answered.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/window_fixture.h"
#include "imageio/image_io.h"
#include "preview/preview_worker.h"
#include "support/images.h"

namespace sc::testing {
namespace {

TEST(PreviewWorkerStop, ARequestMadeDuringAnAnalysisStopsItAndOnlyTheNewestIsAnswered) {
    TempFolder folder{"preview-worker"};
    RgbImage picture = make_image(80, 60);
    fill_rect(picture, 10, 10, 8, 8, kRed);
    fill_rect(picture, 40, 30, 4, 4, kGray);  // area 16: counted with the default minimum, not with 20
    const std::string path = (folder.path() / "p.png").string();
    ASSERT_TRUE(write_image_file(path, picture).ok());

    AnalysisParams wide;  // counts both squares
    AnalysisParams narrow;
    narrow.min_area = 20;  // counts the red square alone
    AnalysisParams middle;
    middle.min_area = 17;

    QObject receiver;
    std::vector<std::shared_ptr<const PreviewResult>> answers;
    std::vector<std::uint64_t> started;  // on the analysis thread; read after it has answered
    PreviewWorker* worker = nullptr;
    auto preview = std::make_unique<PreviewWorker>(
        &receiver, [&](std::shared_ptr<const PreviewResult> result) { answers.push_back(std::move(result)); },
        [](std::uint64_t, std::vector<std::string>) {},
        [&](std::uint64_t request) {
            started.push_back(request);
            // The user changes a field again while request 2 is being analysed.
            if (request == 2) worker->analyse(3, narrow);
        });
    worker = preview.get();

    preview->load(1, path, wide);
    ASSERT_TRUE(process_events_until([&] { return answers.size() == 1; }));
    preview->analyse(2, middle);
    ASSERT_TRUE(process_events_until([&] { return answers.size() == 2; }));
    drain_events();
    // Joined: what the analysis thread wrote is ours to read.
    preview.reset();

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]->request, 1u);
    EXPECT_EQ(answers[0]->counts.total, 2);
    // Request 2's analysis began and was dropped; request 3 answered for the newest values.
    EXPECT_EQ(started, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(answers[1]->request, 3u);
    EXPECT_EQ(answers[1]->params.min_area, 20);
    EXPECT_EQ(answers[1]->counts.total, 1);
    EXPECT_EQ(answers[1]->counts.red, 1);
    EXPECT_NE(answers[1]->image, nullptr);
}

}  // namespace
}  // namespace sc::testing
