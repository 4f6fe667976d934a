// The table of failure causes, and how the system's error codes and the image libraries' texts are
// sorted into it.

#include "text/failure_reasons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/system_failure.h"
#include "support/param_names.h"
#include "support/printers.h"

namespace sc {
namespace {

// Checks that each kind of failure a caller can meet ends in the same table of Japanese texts,
// whether it comes as an error code, an errno value, an image library's message or an exception.
// Expected texts are mostly built with text_of from that table, so rewording a cause leaves those
// checks valid; the fallback words and the layout of sizes are spelled out here. Two parameterised
// suites walk tables of cases in which an empty cause stands for the fallback text with the
// original words in parentheses. The list of causes is kept by hand, so a new cause is checked for
// a text of its own only once it is added.
constexpr FailureCause kEveryCause[] = {
    FailureCause::NotFound,          FailureCause::NoPermission,
    FailureCause::IsAFolder,         FailureCause::NotRegularFile,
    FailureCause::EmptyFile,         FailureCause::Damaged,
    FailureCause::UnsupportedFormat, FailureCause::RleBmp,
    FailureCause::IcoImage,          FailureCause::OtherPnm,
    FailureCause::TooLarge,          FailureCause::ImplausibleSize,
    FailureCause::OutOfMemory,       FailureCause::DiskFull,
    FailureCause::ReadOnlyFile,      FailureCause::ReadOnlyFileSystem,
    FailureCause::NotAFolder,        FailureCause::InUse,
    FailureCause::NameTooLong,       FailureCause::InvalidName,
    FailureCause::ReservedName,      FailureCause::DriveNotFound,
    FailureCause::Cancelled,         FailureCause::NoImageLibrary,
    FailureCause::Unknown,
};

// Makes a std::string of the table's text so that the tests can append details to it with +.
std::string text_of(FailureCause cause) { return std::string(failure_text(cause)); }

TEST(FailureReasons, EveryCauseHasAJapaneseTextOfItsOwn) {
    std::set<std::string> texts;
    for (const FailureCause cause : kEveryCause) {
        // Names the cause in the message of any check that fails in this round of the loop.
        SCOPED_TRACE(::testing::PrintToString(cause));
        const std::string text = text_of(cause);
        // Japanese words, not a library's English: characters beyond ASCII.
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            << text;
        // insert gives false when the text is already in the set, so of two causes sharing a text
        // the later one fails here.
        EXPECT_TRUE(texts.insert(text).second) << "shared by two causes: " << text;
    }
    // A repeated text does not grow the set, so the sizes agree only if all 25 entries gave
    // different texts.
    EXPECT_EQ(texts.size(), std::size(kEveryCause));
}

TEST(FailureReasons, TooLargeGivesTheSizeAndTheLimit) {
    // 80000 × 60000 is 4800000000 pixels, over the limit of 4000000000. The limit itself is beyond
    // a signed 32-bit integer, so it must be carried in a wider type to be printed whole.
    EXPECT_EQ(too_large_text(80000, 60000, 4000000000),
              text_of(FailureCause::TooLarge) + " (80000 × 60000 画素、上限 4000000000 画素)");
    // Without a limit argument the parentheses hold the size alone.
    EXPECT_EQ(too_large_text(5, 6), text_of(FailureCause::TooLarge) + " (5 × 6 画素)");
}

TEST(FailureReasons, ImplausibleSizeGivesTheClaimAndTheBytes) {
    // The numbers appear in the order of the arguments: width, height, the bytes the file has and
    // the fewest it would need. Here 1432 is far below 1562500.
    EXPECT_EQ(implausible_size_text(20000, 20000, 1432, 1562500),
              text_of(FailureCause::ImplausibleSize) +
                  " (20000 × 20000 画素、ファイル 1432 バイト、最小 1562500 バイト)");
}

// An empty cause means that the code fits none, and the fallback text is expected.
struct ErrorCase {
    std::string name;
    std::errc code;
    std::optional<FailureCause> cause;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class SystemErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SystemErrors, AreSortedByTheirPortableCondition) {
    const ErrorCase& c = GetParam();
    // make_error_code puts the errc value in the generic category, so the table means the same on
    // every platform.
    const std::error_code error = std::make_error_code(c.code);
    EXPECT_EQ(cause_of_error(error), c.cause);
    // Only a code that fits no cause shows the system's own words, in parentheses.
    EXPECT_EQ(system_failure_text(error), c.cause ? text_of(*c.cause) : "システムエラー (" + error.message() + ")");
}

// Two codes may share a cause: both permission_denied and operation_not_permitted give
// NoPermission. The last two rows must stay unsorted; file_too_large in particular is not
// TooLarge, which is the cause given with pixel sizes.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemErrors,
    ::testing::Values(ErrorCase{"NoSuchFile", std::errc::no_such_file_or_directory, FailureCause::NotFound},
                      ErrorCase{"PermissionDenied", std::errc::permission_denied, FailureCause::NoPermission},
                      ErrorCase{"NotPermitted", std::errc::operation_not_permitted, FailureCause::NoPermission},
                      ErrorCase{"IsADirectory", std::errc::is_a_directory, FailureCause::IsAFolder},
                      ErrorCase{"NotADirectory", std::errc::not_a_directory, FailureCause::NotAFolder},
                      ErrorCase{"NotEnoughMemory", std::errc::not_enough_memory, FailureCause::OutOfMemory},
                      ErrorCase{"NoSpace", std::errc::no_space_on_device, FailureCause::DiskFull},
                      ErrorCase{"ReadOnlyFileSystem", std::errc::read_only_file_system,
                                FailureCause::ReadOnlyFileSystem},
                      ErrorCase{"Busy", std::errc::device_or_resource_busy, FailureCause::InUse},
                      ErrorCase{"NameTooLong", std::errc::filename_too_long, FailureCause::NameTooLong},
                      ErrorCase{"Cancelled", std::errc::operation_canceled, FailureCause::Cancelled},
                      ErrorCase{"InputOutput", std::errc::io_error, std::nullopt},
                      ErrorCase{"FileTooLarge", std::errc::file_too_large, std::nullopt}),
    testing::NameField{});

// POSIX only: the system category holds errno values there (Windows' own numbers are sorted in
// system_failure_windows_test.cpp), and EDQUOT has no portable condition.
#ifndef _WIN32
TEST(SystemErrorsPosix, SystemCategoryAndDiskQuota) {
    // The same errno values as in the table's conditions, but in the system category: they are
    // sorted only if the code is compared by its portable condition and not by its category.
    EXPECT_EQ(system_failure_text(std::error_code(EACCES, std::system_category())),
              text_of(FailureCause::NoPermission));
    EXPECT_EQ(system_failure_text(std::error_code(EROFS, std::system_category())),
              text_of(FailureCause::ReadOnlyFileSystem));
    // A used-up quota is told to the user as a full disk.
    EXPECT_EQ(errno_failure_text(EDQUOT), text_of(FailureCause::DiskFull));
}
#endif

// The text is a library's message as it stands; an empty cause means that nothing in it is
// recognised.
struct LibraryCase {
    std::string name;
    std::string text;
    std::optional<FailureCause> cause;
};

void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

class LibraryTexts : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryTexts, AreSortedByWhatTheySay) {
    const LibraryCase& c = GetParam();
    EXPECT_EQ(cause_of_library_text(c.text), c.cause);
    // An unrecognised message is quoted whole in the parentheses, so that the library's detail
    // still reaches the user.
    EXPECT_EQ(decode_failure_text(c.text), c.cause ? text_of(*c.cause) : "画像をデコードできません (" + c.text + ")");
}

// Similar words must not mislead the sorting: the JPEG dimension message contains "supported" but
// is TooLarge, not UnsupportedFormat. The last row has only an error number, which fits no cause.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryTexts,
    ::testing::Values(
        LibraryCase{"JpegPrematureEnd", "VipsJpeg: Premature end of input file", FailureCause::Damaged},
        LibraryCase{"JpegPrematureEndOfFile", "VipsJpeg: Premature end of JPEG file", FailureCause::Damaged},
        LibraryCase{"PngReadError", "pngload_buffer: libspng read error", FailureCause::Damaged},
        LibraryCase{"TiffTruncated", "tiff2vips: truncated tiff file", FailureCause::Damaged},
        LibraryCase{"StbCorrupt", "Corrupt BMP", FailureCause::Damaged},
        LibraryCase{"FileNotAKnownFormat", "VipsForeignLoad: \"a.png\" is not a known file format",
                    FailureCause::UnsupportedFormat},
        LibraryCase{"SourceNotInAKnownFormat", "VipsForeignLoad: source is not in a known format",
                    FailureCause::UnsupportedFormat},
        LibraryCase{"UnsupportedKind", "tiff2vips: unsupported sample format", FailureCause::UnsupportedFormat},
        LibraryCase{"JpegDimension", "VipsJpeg: Maximum supported image dimension is 65500 pixels",
                    FailureCause::TooLarge},
        LibraryCase{"StbOutOfMemory", "Out of memory", FailureCause::OutOfMemory},
        // The system's reason on a later line decides.
        LibraryCase{"OpenDenied", "unable to open \"a.png\" for reading\nunix error: Permission denied",
                    FailureCause::NoPermission},
        LibraryCase{"WriteNoSpace", "vips_target_write: write failed\nunix error: No space left on device",
                    FailureCause::DiskFull},
        LibraryCase{"Unsorted", "VipsForeignLoadHeif: libheif error code 7", std::nullopt}),
    testing::NameField{});

TEST(FailureReasons, ExceptionsInTheSameWords) {
    EXPECT_EQ(exception_failure_text(std::make_exception_ptr(std::bad_alloc())), text_of(FailureCause::OutOfMemory));
    // The "write" given to system_error becomes part of its what(), yet the expected text is the
    // cause's alone: the exception's code decides, not its message.
    EXPECT_EQ(exception_failure_text(std::make_exception_ptr(
                  std::system_error(std::make_error_code(std::errc::no_space_on_device), "write"))),
              text_of(FailureCause::DiskFull));
    // An exception of no known kind keeps its what() in parentheses after the Unknown text.
    EXPECT_EQ(exception_failure_text(std::make_exception_ptr(std::runtime_error("odd"))),
              text_of(FailureCause::Unknown) + " (odd)");
    // A null pointer holds no exception, and rethrowing it is undefined behaviour, so it has to be
    // answered without a rethrow. There are no words to quote, hence no parentheses.
    EXPECT_EQ(exception_failure_text(nullptr), text_of(FailureCause::Unknown));
}

}  // namespace
}  // namespace sc
