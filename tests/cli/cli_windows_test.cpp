// What a Windows user types and has: drive letters, names that Windows keeps for devices, NUL, and
// a command line that the program splits itself. Windows only.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "platform/devices.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/images.h"
#include "support/system.h"
#include "support/system_windows.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"

namespace fs = std::filesystem;

namespace {

using sc::testing::ProgramRun;

std::string utf8(const fs::path& path) { return sc::path_to_utf8(path); }
std::string text_of(sc::FailureCause cause) { return std::string(sc::failure_text(cause)); }

// The "\\?\" form, in which Windows takes every name for a file: how the tests make and remove files
// with reserved names.
fs::path verbatim(const fs::path& path) { return fs::path(L"\\\\?\\" + fs::absolute(path).wstring()); }

// A letter that names no drive on this machine ("Q:"), or empty when all are taken.
std::string missing_drive() {
    for (char letter = 'Q'; letter <= 'Y'; ++letter) {
        const std::wstring root{static_cast<wchar_t>(letter), L':', L'\\'};
        if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) return std::string{letter, ':'};
    }
    return {};
}

class CliWindows : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root / "in"); }

    ProgramRun run(const std::vector<std::string>& args) { return sc::testing::run_program(SC_CLI_PATH, args, root); }
    ProgramRun run_line(const std::string& arguments) {
        return sc::testing::run_command_line(SC_CLI_PATH, arguments, root);
    }

    // A white picture with one gray square, written where Windows would take the name for a device.
    void picture(const fs::path& file) {
        sc::RgbImage img = sc::testing::make_image(20, 20);
        sc::testing::fill_rect(img, 4, 4, 6, 6, sc::testing::kGray);
        const fs::path made = root / "made.png";
        const sc::Status written = sc::write_image_file(utf8(made), img);
        ASSERT_TRUE(written.ok()) << written.error();
        ASSERT_TRUE(MoveFileExW(made.c_str(), verbatim(file).c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
    }

    void TearDown() override {
        // The folder's removal would not reach files whose names are devices.
        for (const fs::path& file : reserved_files) DeleteFileW(verbatim(file).c_str());
    }

    sc::testing::TempFolder folder{"cli-windows"};
    fs::path root = folder.path();
    std::vector<fs::path> reserved_files;
};

// Names that Windows keeps for devices, in any case, with or without an extension, inside a folder:
// read where the system takes them for files, otherwise refused with the rule as the reason, never
// "not found" nor an attempt to read the console.
TEST_F(CliWindows, ReservedDeviceNamesAreRefusedWithTheRule) {
    const std::vector<std::string> names = {"CON.png", "LPT9.png", "NUL.bmp", "aux.jpg", "com1.tif", "con", "ok.png"};
    for (const std::string& name : names) {
        reserved_files.push_back(root / "in" / name);
        picture(root / "in" / name);
    }
    // Reserved on every Windows, with or without the rules for extensions.
    for (const char* bare : {"CON", "con", "NUL", "Aux", "com1", "LPT9", "prn"}) {
        EXPECT_TRUE(sc::names_device(root / "in" / bare)) << bare;
    }
    for (const char* file : {"ok.png", "CONSOLE.png", "com10.tif", "xnul.bmp", "nul_Output.png", "LPT.png"}) {
        EXPECT_FALSE(sc::names_device(root / "in" / file)) << file;
    }

    const ProgramRun r = run({"-o", utf8(root / "out"), utf8(root / "in")});
    std::string expected;
    // The folder's own files in code-point order, as the walk takes them; "con" has no extension
    // and is not taken.
    const std::vector<std::string> taken = {"CON.png", "LPT9.png", "NUL.bmp", "aux.jpg", "com1.tif", "ok.png"};
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const std::string head = "[" + std::to_string(i + 1) + "/6] " + taken[i];
        if (sc::names_device(root / "in" / taken[i])) {
            expected += head + ": 読み込み失敗\r\n  -> " + text_of(sc::FailureCause::ReservedName) + "\r\n";
        } else {
            expected += head + ": 灰=1, 赤=0, 桃=0 (合計=1) -> " + sc::path_to_utf8(fs::path(taken[i]).stem()) +
                        "_Output" + sc::path_to_utf8(fs::path(taken[i]).extension()) + " 保存\r\n";
        }
    }
    EXPECT_EQ(r.status, sc::names_device(root / "in" / "CON.png") ? 3 : 0) << r.err;
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;

    // Named as the one input, a device name gives the same reason.
    const ProgramRun single = run({"-o", utf8(root / "out"), utf8(root / "in" / "CON")});
    EXPECT_EQ(single.status, 2);
    EXPECT_EQ(single.err, "対象の画像ファイルまたは入力フォルダを指定してください。\r\n  INPUT: " +
                              utf8(root / "in" / "CON") + " (" + text_of(sc::FailureCause::ReservedName) + ")\r\n");
}

// -o on a drive that is not there says so; a bare drive is that drive's current folder, as "copy x D:"
// takes it; NUL as the --details file takes the table and keeps nothing.
TEST_F(CliWindows, DrivesAndNulAsOutputs) {
    sc::RgbImage img = sc::testing::make_image(20, 20);
    sc::testing::fill_rect(img, 4, 4, 6, 6, sc::testing::kGray);
    ASSERT_TRUE(sc::write_image_file(utf8(root / "in" / "a.png"), img).ok());

    const std::string drive = missing_drive();
    ASSERT_FALSE(drive.empty());
    for (const std::string& out : {drive + "\\out", drive, drive + "\\"}) {
        const ProgramRun r = run({"-o", out, utf8(root / "in")});
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_EQ(r.err,
                  "出力フォルダーを作成できません: " + out + ": " + text_of(sc::FailureCause::DriveNotFound) + "\r\n");
    }

    // The bare drive of the current folder: the copies go into the current folder.
    const fs::path here = root / "here";
    fs::create_directories(here);
    const fs::path before = fs::current_path();
    fs::current_path(here);
    const std::string bare = utf8(here.root_name());
    const ProgramRun r = run({"-o", bare, "--details", "NUL", utf8(root / "in")});
    fs::current_path(before);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_regular_file(here / "a_Output.png")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(here / "square_results.csv"));

    for (const char* nul : {"NUL", "nul", "Nul"}) {
        const ProgramRun details =
            run({"-q", "--no-images", "--details", nul, "-o", utf8(root / "out"), utf8(root / "in")});
        EXPECT_EQ(details.status, 0) << nul << ": " << details.err;
        EXPECT_EQ(details.err, "") << nul;
    }
    EXPECT_EQ(sc::testing::files_in(root / "out").size(), 1u);  // the table only, no file called NUL
}

// The command line as cmd hands it over, split by the program: a quoted path that ends in a backslash
// makes its closing quote a character and joins the arguments after it. The refusal names what it
// looked for and why.
TEST_F(CliWindows, QuotedPathEndingInABackslashIsNamedInTheRefusal) {
    sc::RgbImage img = sc::testing::make_image(20, 20);
    ASSERT_TRUE(sc::write_image_file(utf8(root / "in" / "a.png"), img).ok());
    const std::string in = utf8(root / "in");
    const std::string out = utf8(root / "out");
    const std::string head = "対象の画像ファイルまたは入力フォルダを指定してください。\r\n  ";
    const auto hint = [](const std::string& argument) {
        return "  引数「" + argument +
               "」: \\ で終わる引用の \\\" は引用符の文字になり、後の引数とつながります。末尾の \\ を省くか \\\\ "
               "と書いてください。 (a quoted path ended in a backslash: \\\" is a literal quote there and joined the "
               "arguments after it; leave the last backslash out or double it)\r\n";
    };
    const struct {
        std::string line;
        int status;
        std::string err;
    } cases[] = {
        {"\"" + in + "\\\" -o \"" + out + "\"", 2,
         head + "INPUT: " + in + "\" -o " + out + " (" + text_of(sc::FailureCause::NotFound) + ")\r\n" +
             hint(in + "\" -o " + out)},
        {"-o \"" + out + "\\\" \"" + in + "\"", 2,
         head + "INPUT が指定されていません (no INPUT given)\r\n" + hint(out + "\" " + in)},
        {"-o \"" + out + "\" \"" + in + "\\\\\"", 0, ""},
        {"-o " + out + " " + in + "\\", 0, ""},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run_line(c.line);
        EXPECT_EQ(r.status, c.status) << c.line;
        EXPECT_EQ(r.err, c.err) << c.line;
    }
}

}  // namespace
