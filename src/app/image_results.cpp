#include "app/image_results.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "batch/paths.h"
#include "platform/path_text.h"
#include "text/messages.h"

namespace sc {

namespace {

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

// The place "[i/n] ..." at the start of an image's line names, 0-based; empty for another line.
std::optional<std::size_t> labelled_index(const std::string& line, std::size_t target_count) {
    if (line.size() < 4 || line.front() != '[') return std::nullopt;
    std::size_t at = 1;
    std::size_t number = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && number <= target_count) {
        number = number * 10 + static_cast<std::size_t>(line[at] - '0');
        ++at;
    }
    if (at == 1 || at >= line.size() || line[at] != '/' || number == 0 || number > target_count) return std::nullopt;
    return number - 1;
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

// The reason on the line after an image's failure line, without the words around it in the log.
std::string reason_of(const std::string& line, const std::string& file_name) {
    for (const std::string& before :
         {messages::image_not_saved(file_name, ""), messages::image_unreadable_reason("")}) {
        if (starts_with(line, before)) return line.substr(before.size());
    }
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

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

void ImageResultCollector::line(const std::string& text, bool failure) {
    if (!labelled_) labelled_ = labelled_index(text, targets_.size());
    if (failure) failure_lines_.push_back(text);
}

ImageResult ImageResultCollector::image_done() {
    ImageResult result;
    result.index = analysed_ ? *analysed_ : labelled_.value_or(next_index_);
    if (result.index < targets_.size()) {
        result.path = targets_[result.index];
        result.name = shown_name(result.path, input_folder_);
    }
    if (analysed_) {
        result.counts = counts_;
        if (!failure_lines_.empty()) result.state = ImageResult::State::CopyNotSaved;
    } else {
        result.state = ImageResult::State::Unreadable;
    }
    // The first failure line names the image; the next one says why.
    if (result.failed() && failure_lines_.size() > 1)
        result.reason = reason_of(failure_lines_[1], final_component(result.path));
    if (result.failed()) failures_.push_back(result);

    next_index_ = result.index + 1;
    analysed_.reset();
    labelled_.reset();
    counts_ = {};
    failure_lines_.clear();
    return result;
}

QString failed_images_paragraph(const std::vector<ImageResult>& failures) {
    if (failures.empty()) return {};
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
