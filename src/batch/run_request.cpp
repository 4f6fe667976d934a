/*
 * Turns the typed texts of a run request into run parameters, or into the single warning that
 * refuses it, and words the reason when an input yields no image. Checks run from the output
 * folder to the targets to the setting fields, each returning at the first refusal, so a caller
 * gets complete parameters or none. Setting fields are handled by walking the setting rows, so a
 * new row needs no code here unless its kind needs other treatment.
 */
#include "batch/run_request.h"

#include <filesystem>
#include <system_error>

#include "batch/paths.h"
#include "platform/devices.h"
#include "platform/path_text.h"
#include "platform/system_failure.h"
#include "text/failure_reasons.h"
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

    // The walk comes before the settings are looked at, so a request with both no image and a bad
    // number is refused for the image.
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
    // This pass drops the values it reads: it only settles whether the number warning is due,
    // before a colour code can claim the refusal.
    for (const SettingRow& row : setting_rows()) {
        if (is_number_kind(row.kind) && !read_field(row, field_of(texts.fields, row))) numbers_read = false;
    }
    if (!numbers_read) return fail(RunWarning{messages::kSettingsErrorTitle, messages::kBadNumber});

    for (const SettingRow& row : setting_rows()) {
        // The folder row was already taken into out_dir and has no place among the analysis
        // parameters.
        if (row.kind == SettingKind::Folder) continue;
        const Result<SettingValue, FieldProblem> value = read_field(row, field_of(texts.fields, row));
        if (!value) {
            return fail(RunWarning{messages::kColourCodeErrorTitle, messages::bad_colour_code(value.error().reason)});
        }
        put_into(row, value.value(), run.analysis);
    }
    return run;
}

std::string why_no_targets(const std::string& input, const std::vector<std::string>& valid_exts) {
    const std::filesystem::path path = path_from_utf8(path_text(input));
    // Asked before the file system is, so a device name gets its own reason whatever a status
    // query would say of it.
    if (names_device(path)) return std::string(failure_text(FailureCause::ReservedName));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Must precede the test of `error`: a missing path can set that too, and would then get the
    // system's general wording.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::string(failure_text(FailureCause::NotFound));
    if (error) return system_failure_text(error);
    if (std::filesystem::is_directory(status)) {
        std::string extensions;
        for (const std::string& ext : valid_exts) extensions += (extensions.empty() ? "" : " ") + ext;
        return messages::no_images_in_folder(extensions);
    }
    return std::string(failure_text(FailureCause::NotRegularFile));
}

}  // namespace sc
