#include "batch/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/files.h"
#include "support/temp_folder.h"

#include "batch/run_request.h"
#include "platform/conventions.h"
#include "platform/path_text.h"
#include "support/system.h"
#include "text/failure_reasons.h"
#include "text/messages.h"

// POSIX only: permission bits for a folder that cannot be listed, which bind only a user other than root.
#ifndef _WIN32
#include "support/unprivileged.h"
#endif

namespace fs = std::filesystem;

namespace {

TEST(OutputImageName, StemOutputExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "a_Output.png"},
        {"photo.final.JPG", "photo.final_Output.JPG"},
        {"README", "README_Output"},
        {".png", ".png_Output"},
        {"..png", "..png_Output"},
        {"a.", "a_Output."},
        {"a_Output.png", "a_Output_Output.png"},
        {"写真 1.tif", "写真 1_Output.tif"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sc::output_image_name(in), out) << in;
}

TEST(JoinPath, AddsSeparatorOnlyWhenMissing) {
    EXPECT_EQ(sc::join_path("out", "a.png"), std::string("out") + sc::kPathSeparator + "a.png");
    EXPECT_EQ(sc::join_path("out/", "a.png"), "out/a.png");
    EXPECT_EQ(sc::join_path("/", "a.png"), "/a.png");
}

TEST(FinalComponent, TakesTheNameAfterTheLastSeparator) {
    EXPECT_EQ(sc::final_component("a/b/c.png"), "c.png");
    EXPECT_EQ(sc::final_component("c.png"), "c.png");
    EXPECT_EQ(sc::final_component("/x/名前, です.png"), "名前, です.png");
}

class CollectTargets : public ::testing::Test {
protected:
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        sc::testing::write_bytes(p, "x");
    }
    // The path below the test folder, with "/" between its parts on every platform.
    std::string rel(const std::string& path) const {
        std::string below = path.substr(root.string().size());
        std::replace(below.begin(), below.end(), sc::kPathSeparator, '/');
        return below;
    }

    // Before the temporary folder goes: its removal, not seeing them on Windows, would walk them.
    void TearDown() override {
        for (const fs::path& link : links) EXPECT_TRUE(sc::testing::remove_folder_link(link)) << sc::path_to_utf8(link);
    }

    sc::testing::TempFolder folder{"collect"};  // gives "locked" its rights back at the end
    fs::path root = folder.path();
    std::vector<fs::path> links;
};

TEST_F(CollectTargets, WalksDepthFirstOwnFilesFirstSortedByCodePoint) {
    touch(root / "b.png");
    touch(root / "A.JPG");
    touch(root / "a.jpeg");
    touch(root / ".png");
    touch(root / "notes.txt");
    touch(root / "x.gif");
    touch(root / "c.Tiff");
    touch(root / "sub" / "z.bmp");
    touch(root / "sub" / "deeper" / "y.tif");
    touch(root / "sub" / "deeper" / "Y.PNG");
    touch(root / "other" / "q.png");
    // Links to folders, which the walk does not follow: to a sibling, to the folder itself, and to the
    // folder it lies in under a name that looks like a picture (symbolic links or, on Windows, junctions
    // or wine's links, which MinGW's std::filesystem does not tell from folders).
    for (const auto& [target, link] :
         {std::pair{root / "other", root / "link_to_other"}, std::pair{fs::path("."), root / "self"},
          std::pair{root / "sub", root / "sub" / "loop.png"}}) {
        std::string why;
        ASSERT_TRUE(sc::testing::make_folder_link(target, link, why)) << sc::path_to_utf8(link) << ": " << why;
        links.push_back(link);
    }

    const sc::CollectedTargets collected = sc::find_targets("", root.string(), sc::default_valid_exts());
    EXPECT_TRUE(collected.unlisted.empty());
    const std::vector<std::string>& targets = collected.targets;
    std::vector<std::string> got;
    for (const auto& t : targets) got.push_back(rel(t));

    // The start folder's own files come first, in code point order; then each subfolder's tree.
    const std::vector<std::string> own = {"/.png", "/A.JPG", "/a.jpeg", "/b.png", "/c.Tiff"};
    ASSERT_GE(got.size(), own.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5), own);
    // Subfolders come in listing order, so only relative order within each tree is fixed.
    std::vector<std::string> rest(got.begin() + 5, got.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"/other/q.png", "/sub/deeper/Y.PNG", "/sub/deeper/y.tif", "/sub/z.bmp"}));
    auto pos = [&](const std::string& s) { return std::find(got.begin(), got.end(), s) - got.begin(); };
    EXPECT_LT(pos("/sub/z.bmp"), pos("/sub/deeper/Y.PNG"));
    EXPECT_EQ(pos("/sub/deeper/Y.PNG") + 1, pos("/sub/deeper/y.tif"));
}

TEST_F(CollectTargets, SingleExistingFileWinsAndKeepsItsTextAsTyped) {
    touch(root / "pic.gif");
    touch(root / "dir" / "a.png");
    const std::string file = (root / "pic.gif").string();
    EXPECT_EQ(sc::collect_targets(file, (root / "dir").string(), sc::default_valid_exts()),
              std::vector<std::string>{file});
    // A file text that names nothing falls through to the folder.
    const auto from_folder =
        sc::collect_targets((root / "missing.png").string(), (root / "dir").string(), sc::default_valid_exts());
    EXPECT_EQ(from_folder, std::vector<std::string>{(root / "dir" / "a.png").string()});
    // A folder given as the file text is not a file.
    EXPECT_TRUE(sc::collect_targets((root / "dir").string(), "", sc::default_valid_exts()).empty());
    EXPECT_TRUE(sc::collect_targets("", "", sc::default_valid_exts()).empty());
}

// POSIX only: a folder's permissions that forbid listing it (Windows has access lists instead). Such a
// folder used to be skipped without a word; now the walk names it with the system's reason, and a
// request that finds nothing else says so in its warning.
#ifndef _WIN32
TEST_F(CollectTargets, UnlistableFolderIsNamedWithItsReason) {
    if (!sc::testing::can_run_unprivileged()) GTEST_SKIP() << "no user for whom permissions bind";
    touch(root / "a.png");
    touch(root / "locked" / "b.png");
    touch(root / "only" / "locked" / "c.png");
    fs::permissions(root / "locked", fs::perms::none);
    fs::permissions(root / "only" / "locked", fs::perms::none);
    const std::string no_permission(sc::failure_text(sc::FailureCause::NoPermission));

    // What the walk and the request give, as text: the piece may run in a process of its own.
    const std::string got = sc::testing::run_unprivileged([&] {
        const sc::CollectedTargets collected = sc::find_targets("", root.string(), sc::default_valid_exts());
        std::string text;
        for (const std::string& target : collected.targets) text += "target " + target + "\n";
        std::vector<sc::UnlistedFolder> unlisted = collected.unlisted;
        std::sort(unlisted.begin(), unlisted.end(), [](const auto& x, const auto& y) { return x.path < y.path; });
        for (const sc::UnlistedFolder& gap : unlisted) text += "unlisted " + gap.path + " " + gap.reason + "\n";
        const auto refused = sc::check_run_request({"", (root / "only").string(), {{"output_dir", "out"}}}, {".png"});
        text += refused ? std::string("no warning\n") : "warning " + refused.error().text + "\n";
        const auto checked = sc::check_run_request({"", root.string(), {{"output_dir", "out"}}}, {".png"});
        text += checked ? "unlisted in the run " + std::to_string(checked.value().unlisted_folders.size()) + "\n"
                        : std::string("refused\n");
        return text;
    });
    const std::string only_locked = (root / "only" / "locked").string();
    EXPECT_EQ(got, "target " + (root / "a.png").string() + "\n" +                               //
                       "unlisted " + (root / "locked").string() + " " + no_permission + "\n" +  //
                       "unlisted " + only_locked + " " + no_permission + "\n" +                 //
                       "warning " + sc::messages::kNoTargets + "\n[フォルダー読み込み失敗] " + only_locked + " (" +
                       no_permission + ")\n" +  //
                       "unlisted in the run 2\n");
}
#endif

}  // namespace
