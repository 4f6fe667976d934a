#include "batch/run_request.h"

#include "batch/paths.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

Result<RunParams, RunWarning> check_run_request(const RunRequestTexts& texts,
                                                const std::vector<std::string>& valid_exts) {
    RunParams run;
    for (const SettingRow& row : setting_rows()) {
        if (row.kind == SettingKind::Folder) run.out_dir = path_text(field_of(texts.fields, row));
    }
    if (run.out_dir.empty()) return fail(RunWarning{messages::kInputErrorTitle, messages::kNoOutputFolder});

    CollectedTargets collected = find_targets(path_text(texts.file), path_text(texts.folder), valid_exts);
    run.targets = std::move(collected.targets);
    run.unlisted_folders = std::move(collected.unlisted);
    if (run.targets.empty()) {
        // A folder that could not be listed may be why there is nothing: the warning names it.
        std::string text = messages::kNoTargets;
        for (const UnlistedFolder& folder : run.unlisted_folders)
            text += "\n" + valid_utf8(messages::folder_unlisted(folder.path, folder.reason));
        return fail(RunWarning{messages::kInputErrorTitle, std::move(text)});
    }

    // Every number is read before the one warning that covers them all; then the colour codes, the
    // first one that does not read giving its own reason; switches always read.
    bool numbers_read = true;
    for (const SettingRow& row : setting_rows()) {
        if (is_number_kind(row.kind) && !read_field(row, field_of(texts.fields, row))) numbers_read = false;
    }
    if (!numbers_read) return fail(RunWarning{messages::kSettingsErrorTitle, messages::kBadNumber});

    for (const SettingRow& row : setting_rows()) {
        if (row.kind == SettingKind::Folder) continue;
        const Result<SettingValue, FieldProblem> value = read_field(row, field_of(texts.fields, row));
        if (!value) {
            return fail(RunWarning{messages::kColourCodeErrorTitle, messages::bad_colour_code(value.error().reason)});
        }
        put_into(row, value.value(), run.analysis);
    }
    return run;
}

}  // namespace sc
