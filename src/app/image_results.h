#pragma once
// What a run came to for each image, gathered from the run's own reports as they arrive, for the
// results list and the closing box. No second reading of the table: the images that failed have no
// row in it.

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/run.h"
#include "pixels/types.h"

namespace sc {

struct ImageResult {
    enum class State { Done, Unreadable, CopyNotSaved };

    std::size_t index = 0;  // the image's place among the run's targets
    std::string path;       // as the run took it
    std::string name;       // relative to the run's input folder; the file's name when it is not below it
    State state = State::Done;
    SquareCounts counts;  // counted: Done and CopyNotSaved
    std::string reason;   // a failure's reason, as the log gives it

    bool failed() const { return state != State::Done; }
    bool counted() const { return state != State::Unreadable; }
};

// "正常", "読み込み失敗: {reason}" or "画像保存失敗: {reason}": the words of the log's lines and the
// closing box's counts.
QString state_text(const ImageResult& result);

// The name of a target in the results list: its path below `input_folder` (empty: none), or its
// file's name.
std::string shown_name(const std::string& path, const std::string& input_folder);

// Turns the reports of one image after another into their results, on the run's thread. The run
// reports an image's counts (readable images only) and its failure (if any), then its progress.
class ImageResultCollector {
public:
    ImageResultCollector(std::vector<std::string> targets, std::string input_folder);

    void image_analysed(std::size_t index, const SquareCounts& counts);
    void image_failed(std::size_t index, ImageFailure failure, const std::string& reason);
    // At the image's progress: the image whose reports came since the last one.
    ImageResult image_done();

    // Every image that failed so far, in the run's order.
    const std::vector<ImageResult>& failures() const { return failures_; }

private:
    std::vector<std::string> targets_;
    std::string input_folder_;
    std::size_t next_index_ = 0;  // the image expected next when its lines do not say
    std::optional<std::size_t> analysed_;
    SquareCounts counts_;
    std::optional<std::size_t> failed_;
    ImageFailure failure_ = ImageFailure::Unreadable;
    std::string reason_;
    std::vector<ImageResult> failures_;
};

// The closing box's paragraph on failed images: the first kNamedFailures of them with their
// reasons, and where the rest are. Empty without failures.
inline constexpr std::size_t kNamedFailures = 5;
QString failed_images_paragraph(const std::vector<ImageResult>& failures);

}  // namespace sc
