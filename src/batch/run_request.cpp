#include "batch/run_request.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "analysis/color.h"
#include "batch/paths.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

Result<RunParams, RunWarning> check_run_request(const RunRequestTexts& texts,
                                                const std::vector<std::string>& valid_exts) {
    RunParams run;
    run.out_dir = path_text(texts.out_dir);
    if (run.out_dir.empty()) return fail(RunWarning{messages::kInputErrorTitle, messages::kNoOutputFolder});

    run.targets = collect_targets(path_text(texts.file), path_text(texts.folder), valid_exts);
    if (run.targets.empty()) return fail(RunWarning{messages::kInputErrorTitle, messages::kNoTargets});

    const std::optional<std::int64_t> min_area = parse_integer(texts.min_area);
    const std::optional<double> color_tol = parse_real(texts.color_tol);
    const std::optional<double> min_extent = parse_real(texts.min_extent);
    if (!min_area || !color_tol || !min_extent) {
        return fail(RunWarning{messages::kSettingsErrorTitle, messages::kBadNumber});
    }
    AnalysisParams& analysis = run.analysis;
    analysis.min_area = *min_area;
    analysis.color_tol = *color_tol;
    analysis.min_extent = *min_extent;
    analysis.detect_hollow = texts.detect_hollow;

    const std::pair<const std::string*, Rgb*> colours[] = {
        {&texts.hex_gray, &analysis.t_gray}, {&texts.hex_red, &analysis.t_red}, {&texts.hex_pink, &analysis.t_pink}};
    for (const auto& [code, colour] : colours) {
        const Result<Rgb> parsed = hex_to_rgb(*code);
        if (!parsed) {
            return fail(RunWarning{messages::kColourCodeErrorTitle, messages::bad_colour_code(parsed.error())});
        }
        *colour = parsed.value();
    }
    return run;
}

}  // namespace sc
