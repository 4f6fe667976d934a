#include "app/preview_worker.h"

#include <atomic>
#include <chrono>
#include <exception>

#include "analysis/image_io.h"
#include "batch/paths.h"

namespace sc {

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

PreviewWorker::PreviewWorker(QObject* receiver, Deliver deliver, DeliverList deliver_list)
    : bridge_(receiver), deliver_(std::move(deliver)), deliver_list_(std::move(deliver_list)) {
    analysis_thread_ = std::thread([this] { analysis_loop(); });
    list_thread_ = std::thread([this] { list_loop(); });
}

PreviewWorker::~PreviewWorker() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    analysis_thread_.join();
    list_thread_.join();
}

void PreviewWorker::load(std::uint64_t request, const std::string& path, const AnalysisParams& params) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_ = Pending{request, path, params};
    }
    wake_.notify_all();
}

void PreviewWorker::analyse(std::uint64_t request, const AnalysisParams& params) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A load still waiting stays a load: only its parameters are replaced.
        std::optional<std::string> load_path = pending_ ? pending_->load_path : std::nullopt;
        pending_ = Pending{request, std::move(load_path), params};
    }
    wake_.notify_all();
}

void PreviewWorker::list(std::uint64_t request, const std::string& file, const std::string& folder,
                         const std::vector<std::string>& valid_exts) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_list_ = ListRequest{request, file, folder, valid_exts};
    }
    wake_.notify_all();
}

void PreviewWorker::analysis_loop() {
    for (;;) {
        Pending job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || pending_.has_value(); });
            if (quit_) return;
            job = std::move(*pending_);
            pending_.reset();
        }
        auto result = std::make_shared<PreviewResult>();
        result->request = job.request;
        result->params = job.params;
        try {
            if (job.load_path) {
                // The old picture goes before the new one is decoded: only one is held at a time. The
                // window lets go of it before asking for the next, so its buffer is mostly free to
                // be decoded into, which spares the fresh pages of a new one. Only this thread hands
                // out the picture, so nobody can take it up again once it is this thread's alone.
                std::shared_ptr<RgbImage> decoded = std::move(image_);
                if (decoded && decoded.use_count() == 1) {
                    // The count is read relaxed; the fence orders the last reader's use of the
                    // pixels (before its release of the picture) before the writes of the decode.
                    std::atomic_thread_fence(std::memory_order_acquire);
                } else {
                    decoded = std::make_shared<RgbImage>();
                }
                image_path_ = *job.load_path;
                image_error_.clear();
                const auto start = std::chrono::steady_clock::now();
                if (const Status status = decode_image_file(image_path_, *decoded); status) {
                    image_ = std::move(decoded);
                } else {
                    image_error_ = status.error();
                }
                result->decode_ms = ms_since(start);
            }
            result->path = image_path_;
            result->image = image_;
            result->error = image_error_;
            if (image_) {
                const auto start = std::chrono::steady_clock::now();
                analyze_pixels(*image_, job.params, workspace_, result->counts, result->boxes, &result->rejected);
                index_regions(*result, image_->width, image_->height);
                result->analysis_ms = ms_since(start);
            }
        } catch (const std::exception& e) {
            // Out of memory for the region list or the picture: reported like an unreadable picture.
            image_.reset();
            result->image.reset();
            result->boxes.clear();
            result->rejected.clear();
            result->error = e.what();
        }
        bridge_.post([this, result = std::shared_ptr<const PreviewResult>(std::move(result))] { deliver_(result); });
    }
}

void index_regions(PreviewResult& result, int width, int height) {
    const auto& boxes = result.boxes;
    const auto& rejected = result.rejected;
    result.box_index = BoxIndex(boxes.size(), width, height, [&boxes](std::size_t i) {
        const SquareBox& b = boxes[i];
        return BoxBounds{b.min_x, b.min_y, b.max_x, b.max_y};
    });
    result.rejected_index = BoxIndex(rejected.size(), width, height, [&rejected](std::size_t i) {
        const RejectedRegion& r = rejected[i];
        return BoxBounds{r.min_x, r.min_y, r.max_x, r.max_y};
    });
}

void PreviewWorker::list_loop() {
    for (;;) {
        ListRequest job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || pending_list_.has_value(); });
            if (quit_) return;
            job = std::move(*pending_list_);
            pending_list_.reset();
        }
        std::vector<std::string> targets;
        try {
            targets = collect_targets(job.file, job.folder, job.valid_exts);
        } catch (const std::exception&) {
            targets.clear();
        }
        bridge_.post([this, request = job.request, targets = std::move(targets)]() mutable {
            deliver_list_(request, std::move(targets));
        });
    }
}

}  // namespace sc
