#pragma once
// Replacing a file in one step, for every file the program writes (settings, annotated images,
// tables). Each platform has its own source file (file_replace_posix.cpp, file_replace_windows.cpp).

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace sc {

// What replace_file does with a symbolic link at the target's path.
enum class LinkAtTarget : unsigned char {
    // The file the link points to is replaced, the link stays: a settings file kept by a dotfile
    // manager is a link into its repository.
    WriteThrough,
    // The link itself is replaced by the new file and what it points to is left alone: an output
    // file planted as a link must not let the program overwrite some other file.
    Replace,
};

// Writes `bytes` to a new temporary file (temporary_files.h) in the folder of `target`, flushes it to
// the disk and renames it over `target`, so that readers see either the old or the new file, never a
// part of one. A target that is a symbolic link is replaced as `link` says. The new file keeps what
// the system keeps of the file it replaces: its permissions on POSIX systems; its attributes (hidden,
// archive, ...) and access rights on Windows, where an existing file is replaced by ReplaceFileW. A
// read-only target (is_read_only_file) is refused on every platform, although a rename could replace
// it: its owner meant it to stay. On failure the temporary file is removed, the old file is
// untouched, and the failure's text is the target's path and the reason ("<path>: <reason>").
Status replace_file(const std::filesystem::path& target, std::string_view bytes,
                    LinkAtTarget link = LinkAtTarget::WriteThrough);

// The last step of replace_file for a temporary file that another writer made and closed (an encoder
// streaming into it): flushes `temp` to the disk, refuses a read-only `target`, gives `temp` what the
// file it replaces keeps (permissions on POSIX systems; attributes and access rights on Windows) and
// renames it over `target`, a link there included (LinkAtTarget::Replace). On failure `temp` is left
// for the caller to remove; the failure's text is "<path>: <reason>".
Status put_file_in_place(const std::filesystem::path& temp, const std::filesystem::path& target);

// The file that replace_file writes for `target`: the file a symbolic link points to, so that a save
// through a link updates the linked file instead of replacing the link (file_replace_<platform>.cpp;
// on Windows asked of the system itself, since std::filesystem there does not see symbolic links).
std::filesystem::path replaced_file(const std::filesystem::path& target);

// The refusal of a read-only `file` ("<path>: 読み取り専用のファイルです"), or success. Shared by the
// platforms' replace_file.
Status refuse_read_only(const std::filesystem::path& file);

// The folder that holds `file` ("." for a bare name): where the temporary file is made.
std::filesystem::path folder_of(const std::filesystem::path& file);

// The same for a path kept as UTF-8 text (the output files of a run), replacing a link at the path
// (LinkAtTarget::Replace), with the failure worded for the log: "ファイルを書き込めません (<path>: <reason>)", or
// "ファイル名がありません: <path>" when the path ends in no file name ("out/", "."). Never throws.
Status replace_file_utf8(const std::string& path, std::string_view bytes);

}  // namespace sc
