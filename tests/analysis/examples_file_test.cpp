/*
 * Checks that labelled example boxes survive being written to a file and read back, in order and
 * with every field intact. It also pins how the file stores pictures: those below its own folder
 * by relative path, so that the whole folder can be moved and read again.
 */
#include "analysis/examples_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "platform/path_text.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ExamplesFile, WrittenExamplesReadBackAndMoveWithTheirFolder) {
    sc::testing::TempFolder temp("examples");
    // A name outside ASCII shows that paths pass through the file as UTF-8.
    const fs::path photo = sc::path_from_utf8("写真.png");
    const fs::path folder = temp.path() / "set";
    const fs::path outside = temp.path() / "elsewhere" / "b.png";
    // Placeholder bytes are enough, as the test needs the files to exist but never decodes them.
    for (const fs::path& p : {folder / "sub" / photo, folder / "a.png", outside}) {
        fs::create_directories(p.parent_path());
        sc::testing::write_bytes(p, "not read here");
    }
    const std::vector<sc::LearningExample> examples{
        {sc::path_to_utf8(folder / "sub" / photo), sc::ColorClass::Gray, 1, 2, 30, 40},
        {sc::path_to_utf8(folder / "a.png"), sc::ColorClass::Unmatched, 0, 0, 9, 9},
        {sc::path_to_utf8(outside), sc::ColorClass::Pink, 5, 6, 7, 8},
    };
    const fs::path file = folder / "examples.json";
    ASSERT_TRUE(sc::write_examples_file(sc::path_to_utf8(file), examples).ok());
    const std::string text = sc::testing::read_bytes(file);
    // The stored path is relative to the examples file and uses a forward slash; the line after
    // pins "none" as the text for Unmatched.
    EXPECT_NE(text.find("\"sub/写真.png\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"class\": \"none\""), std::string::npos) << text;

    const sc::Result<std::vector<sc::LearningExample>> read = sc::read_examples_file(sc::path_to_utf8(file));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read.value().size(), examples.size());
    for (std::size_t i = 0; i < examples.size(); ++i) {
        // Normalised on both sides, so that only the location counts and not how the path is
        // spelled.
        EXPECT_EQ(sc::path_from_utf8(read.value()[i].image).lexically_normal(),
                  sc::path_from_utf8(examples[i].image).lexically_normal());
        EXPECT_EQ(read.value()[i].color, examples[i].color);
        EXPECT_EQ(std::tie(read.value()[i].min_x, read.value()[i].min_y, read.value()[i].max_x, read.value()[i].max_y),
                  std::tie(examples[i].min_x, examples[i].min_y, examples[i].max_x, examples[i].max_y));
    }

    // The folder moved elsewhere: the pictures inside it are still found; the one outside keeps its path.
    const fs::path moved = temp.path() / "moved";
    // The examples file and its pictures move together, so the relative path must now resolve
    // against the new folder.
    fs::rename(folder, moved);
    const sc::Result<std::vector<sc::LearningExample>> again =
        sc::read_examples_file(sc::path_to_utf8(moved / "examples.json"));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(sc::path_from_utf8(again.value()[0].image).lexically_normal(),
              (moved / "sub" / photo).lexically_normal());
}

}  // namespace
