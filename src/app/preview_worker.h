#pragma once
// The preview's two threads: one lists the images a run would take, the other decodes the shown
// picture and analyses it for the newest parameters. Each takes only the newest request: a request
// made while one is being carried out waits, and replaces any request still waiting. Results reach
// the UI thread through a UiBridge.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/types.h"
#include "app/bridge_to_ui.h"
#include "boxes/box_index.h"

namespace sc {

// One analysis of the shown picture.
struct PreviewResult {
    std::uint64_t request = 0;  // the number of the request it answers
    std::string path;
    // The decoded picture; null when it could not be read (`error` then says why).
    std::shared_ptr<const RgbImage> image;
    std::string error;
    AnalysisParams params;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    std::vector<RejectedRegion> rejected;
    // The boxes and regions by rows, for finding what lies under the cursor.
    BoxIndex box_index;
    BoxIndex rejected_index;
    double decode_ms = 0.0;
    double analysis_ms = 0.0;
};

// Builds the result's indexes of its boxes and regions.
void index_regions(PreviewResult& result, int width, int height);

class PreviewWorker {
public:
    using Deliver = std::function<void(std::shared_ptr<const PreviewResult>)>;
    using DeliverList = std::function<void(std::uint64_t request, std::vector<std::string> targets)>;

    // `deliver` and `deliver_list` run on the thread of `receiver`.
    PreviewWorker(QObject* receiver, Deliver deliver, DeliverList deliver_list);
    // Waits for the work under way (an analysis, a decode or a folder walk cannot be interrupted).
    ~PreviewWorker();

    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;

    // Decodes the file, dropping the picture held so far first, and analyses it with `params`.
    void load(std::uint64_t request, const std::string& path, const AnalysisParams& params);
    // Analyses the picture loaded last (or about to be) with `params`.
    void analyse(std::uint64_t request, const AnalysisParams& params);
    // Collects the targets as a run would (collect_targets).
    void list(std::uint64_t request, const std::string& file, const std::string& folder,
              const std::vector<std::string>& valid_exts);

private:
    struct Pending {
        std::uint64_t request = 0;
        std::optional<std::string> load_path;
        AnalysisParams params;
    };
    struct ListRequest {
        std::uint64_t request = 0;
        std::string file;
        std::string folder;
        std::vector<std::string> valid_exts;
    };

    void analysis_loop();
    void list_loop();

    UiBridge bridge_;
    Deliver deliver_;
    DeliverList deliver_list_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::optional<Pending> pending_;
    std::optional<ListRequest> pending_list_;
    // The picture loaded last and its path; the analysis thread's own.
    // Handed out read-only; the thread decodes the next picture into the same buffer when no one
    // else holds it any more.
    std::shared_ptr<RgbImage> image_;
    std::string image_path_;
    std::string image_error_;
    AnalysisWorkspace workspace_;

    std::thread analysis_thread_;
    std::thread list_thread_;
};

}  // namespace sc
