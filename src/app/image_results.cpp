/*
 * Gathers what a run reports about one image into a single ImageResult and words such results for
 * the user. The two report methods only store what they are given; image_done merges it, keeps a
 * copy if the image failed, and clears the store. One image's reports must therefore be closed by
 * image_done before the next image's begin, or the two would mix.
 */
#include "app/image_results.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "batch/paths.h"
#include "platform/path_text.h"

namespace sc {

namespace {

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

QString state_text(const ImageResult& result) {
    switch (result.state) {
        case ImageResult::State::Done: return QStringLiteral("正常");
        case ImageResult::State::Unreadable: return QStringLiteral("読み込み失敗: ") + qtext(result.reason);
        case ImageResult::State::CopyNotSaved: return QStringLiteral("画像保存失敗: ") + qtext(result.reason);
    }
    return {};
}

std::string shown_name(const std::string& path, const std::string& input_folder) {
    if (!input_folder.empty()) {
        try {
            const std::filesystem::path relative = path_from_utf8(path).lexically_normal().lexically_relative(
                path_from_utf8(input_folder).lexically_normal());
            // The comparison is on text alone, without reading the disk. With the folder "in",
            // "in/a/b.png" gives "a/b.png"; "other/b.png" gives "../other/b.png" and falls through
            // to its last component, as do an empty result and the folder itself (".").
            if (!relative.empty() && *relative.begin() != ".." && *relative.begin() != ".")
                return path_to_utf8(relative);
        } catch (...) {
            // A path that does not convert is shown by its name alone.
        }
    }
    return final_component(path);
}

ImageResultCollector::ImageResultCollector(std::vector<std::string> targets, std::string input_folder)
    : targets_(std::move(targets)), input_folder_(std::move(input_folder)) {}

void ImageResultCollector::image_analysed(std::size_t index, const SquareCounts& counts) {
    analysed_ = index;
    counts_ = counts;
}

void ImageResultCollector::image_failed(std::size_t index, ImageFailure failure, const std::string& reason) {
    failed_ = index;
    failure_ = failure;
    reason_ = reason;
}

ImageResult ImageResultCollector::image_done() {
    ImageResult result;
    // The index given with the counts wins over the failure's; with neither, the image after the
    // previous result is assumed.
    result.index = analysed_ ? *analysed_ : failed_.value_or(next_index_);
    if (result.index < targets_.size()) {
        result.path = targets_[result.index];
        result.name = shown_name(result.path, input_folder_);
    }
    if (analysed_) result.counts = counts_;
    // Counts taken above stay in the result when only saving the copy failed.
    if (failed_) {
        result.state = failure_ == ImageFailure::Unreadable ? ImageResult::State::Unreadable
                                                            : ImageResult::State::CopyNotSaved;
        result.reason = reason_;
    } else if (!analysed_) {
        // An image without any report counts as unreadable, with an empty reason.
        result.state = ImageResult::State::Unreadable;
    }
    if (result.failed()) failures_.push_back(result);

    next_index_ = result.index + 1;
    // failure_ can keep its old value, since it is read only while failed_ is set.
    analysed_.reset();
    failed_.reset();
    counts_ = {};
    reason_.clear();
    return result;
}

QString failed_images_paragraph(const std::vector<ImageResult>& failures) {
    if (failures.empty()) return {};
    // Seven failures get the heading with 5 and five lines; exactly five get the plain heading.
    QString text = failures.size() > kNamedFailures
                       ? QStringLiteral("失敗した画像（最初の %1 件）:\n").arg(kNamedFailures)
                       : QStringLiteral("失敗した画像:\n");
    const std::size_t named = std::min(failures.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i)
        text += QStringLiteral("・") + qtext(failures[i].name) + QStringLiteral(" — ") + state_text(failures[i]) +
                QStringLiteral("\n");
    text += QStringLiteral("一覧は「結果」タブにあります。");
    return text;
}

}  // namespace sc
