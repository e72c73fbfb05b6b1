// The generated data must be what the measurements assume: the measured
// callers where the targets put them, every kind of callers-log line, user
// records in the host's layout, and distinct lock-out names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "callers_log.h"
#include "files.h"
#include "lockout_list.h"
#include "names.h"
#include "scratch_dir.h"
#include "user_file.h"

namespace fs = std::filesystem;

namespace {

using vpltest::TempDir;

// Splits at LF; every line must have ended in CR LF.
std::vector<std::string> crlf_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        EXPECT_NE(lf, std::string::npos) << "last line without a line end";
        // EXPECT_NE only records the failure. Without the break, lf + 1 would wrap to 0 and the
        // loop would start over without end.
        if (lf == std::string::npos)
            break;
        // The test lf > start comes first so that text[lf - 1] is never a byte of the previous
        // line or one before the string.
        EXPECT_TRUE(lf > start && text[lf - 1] == '\r') << "line without CR LF at byte " << lf;
        // Drops both end bytes: for "AB\r\n" at start 0, lf is 3 and the length is 2.
        lines.push_back(text.substr(start, lf - 1 - start));
        start = lf + 1;
    }
    return lines;
}

// For an empty or all-blank line the search gives npos; min turns that into the line's size, so
// substr returns an empty string instead of throwing.
std::string trimmed(const std::string& line) { return line.substr(std::min(line.find_first_not_of(' '), line.size())); }

std::uint32_t u16(const std::string& bytes, std::size_t at)
{
    // The casts keep bytes from 0x80 up from being sign-extended where char is signed; FF 00 must
    // read as 255.
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

TEST(CallersLog, PlacesTheMeasuredCallersAndHoldsEveryKindOfLine)
{
    TempDir dir;
    const std::uint64_t target = 300 * 1024;
    bench::CallersLogInfo info = bench::write_callers_log(dir.file("a.log"), target, 7);
    std::string text = vpltest::read_file(dir.file("a.log"));
    ASSERT_EQ(text.size(), info.bytes);
    EXPECT_LE(info.bytes, target);
    // The target is an upper limit that must be nearly reached: for 307200 bytes, at least 305153.
    EXPECT_GT(info.bytes, target - 2048) << "stops well short of the size asked";

    std::vector<std::string> lines = crlf_lines(text);
    EXPECT_EQ(lines.size(), info.lines);
    // An ASSERT, since lines[0] and lines[1] are read next.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CALLER #1");
    // The blank after the name is compared too, so a longer name that starts the same way does not
    // pass.
    EXPECT_EQ(lines[1].substr(0, 3 + bench::kStartCallerName.size() + 1),
              "   " + std::string(bench::kStartCallerName) + " ");

    // With the CR LF included, a marker for caller 12 cannot match inside the one for caller 123.
    std::string end_marker = "CALLER #" + std::to_string(info.end_caller) + "\r\n";
    std::size_t at = text.find(end_marker);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find(end_marker, at + 1), std::string::npos);
    EXPECT_EQ(text.compare(at + end_marker.size(), 3 + bench::kEndCallerName.size() + 1,
                           "   " + std::string(bench::kEndCallerName) + " "),
              0);
    // Together with the next check, this puts the marker's start between 2048 and 8192 bytes
    // before the end. The subtractions cannot wrap, as the size was checked against the target
    // above.
    EXPECT_GT(at, text.size() - 8192) << "the end caller's block is not near the end";
    EXPECT_LT(at, text.size() - 2048) << "no later calls after the end caller's block";

    std::uint32_t next_caller = 1;
    int public_lines = 0, lower_case_public = 0, private_lines = 0, non_public = 0, count_lines = 0, long_lines = 0;
    for (const auto& line : lines) {
        // Markers must count up from 1 without gaps or repeats, which leaves next_caller one above
        // the last number.
        if (line.rfind("CALLER #", 0) == 0) {
            EXPECT_EQ(line, "CALLER #" + std::to_string(next_caller)) << "callers out of order";
            ++next_caller;
        }
        std::string t = trimmed(line);
        // rfind with position 0 tests only for a prefix, so a NON-PUBLIC line is not counted here
        // as well. Each comparison adds 0 or 1.
        public_lines += t.rfind("PUBLIC ", 0) == 0;
        lower_case_public += t.rfind("public ", 0) == 0;
        private_lines += t.rfind("PRIVATE ", 0) == 0;
        non_public += t.rfind("NON-PUBLIC ", 0) == 0;
        // The empty test guards t[0], and the cast is needed because isdigit is undefined for
        // negative char values.
        count_lines += !t.empty() && std::isdigit(static_cast<unsigned char>(t[0])) &&
                       t.find(" Message") != std::string::npos;
        // Adds back the CR LF that crlf_lines removed, so a line counts as long from 80 characters
        // of text.
        long_lines += line.size() + 2 > 81;
    }
    EXPECT_EQ(next_caller - 1, info.callers);
    for (int n : {public_lines, lower_case_public, private_lines, non_public, count_lines, long_lines})
        EXPECT_GT(n, 0);
    EXPECT_GT(public_lines, private_lines);
}

TEST(CallersLog, OneBlockLogHoldsOnlyTheFirstMarker)
{
    TempDir dir;
    const std::uint64_t target = 300 * 1024;
    bench::CallersLogInfo info =
        bench::write_callers_log(dir.file("one.log"), target, 7, bench::LogShape::kOneBlock);
    std::string text = vpltest::read_file(dir.file("one.log"));
    EXPECT_GT(info.bytes, target - 2048);
    std::vector<std::string> lines = crlf_lines(text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CALLER #1");
    int markers = 0;
    for (const auto& line : lines)
        markers += line.rfind("CALLER #", 0) == 0;
    EXPECT_EQ(markers, 1);
    // The end caller must still appear in this shape, although no marker of its own precedes the
    // name.
    EXPECT_NE(text.find("   " + std::string(bench::kEndCallerName) + " "), std::string::npos);
}

TEST(CallersLog, SameSeedSameBytesOtherSeedOtherBytes)
{
    TempDir dir;
    bench::write_callers_log(dir.file("a.log"), 64 * 1024, 1);
    bench::write_callers_log(dir.file("b.log"), 64 * 1024, 1);
    bench::write_callers_log(dir.file("c.log"), 64 * 1024, 2);
    EXPECT_EQ(vpltest::read_file(dir.file("a.log")), vpltest::read_file(dir.file("b.log")));
    EXPECT_NE(vpltest::read_file(dir.file("a.log")), vpltest::read_file(dir.file("c.log")));
    // No file under the .part name may be left once the log is written.
    EXPECT_FALSE(fs::exists(dir.file("a.log.part")));
}

TEST(UserFile, RecordsInTheHostLayoutWithTheMeasuredCallersLast)
{
    TempDir dir;
    const std::uint32_t count = 500;
    bench::write_user_file(dir.file("u.dat"), count, {bench::kStartCallerName, bench::kEndCallerName}, 3);
    std::string data = vpltest::read_file(dir.file("u.dat"));
    // Stops here on a wrong size, because name_of cuts records at multiples of 315 and would
    // otherwise read past the data.
    ASSERT_EQ(data.size(), count * bench::kUserRecordSize);

    // Checks the record's fields as well as returning its name, so the calls below cover the
    // layout of all 500 records.
    auto name_of = [&](std::uint32_t record) {
        std::string r = data.substr(record * bench::kUserRecordSize, bench::kUserRecordSize);
        std::size_t n = static_cast<unsigned char>(r[0]);
        EXPECT_GE(n, 1u);
        // 113 is the most that fits between the length byte and the security level at 114.
        EXPECT_LE(n, 113u);
        EXPECT_NE(u16(r, 114), 0u) << "security level";
        EXPECT_LT(u16(r, 116), 5000u) << "credit balance";
        return r.substr(1, n);
    };
    EXPECT_EQ(name_of(count - 2), bench::kStartCallerName);
    EXPECT_EQ(name_of(count - 1), bench::kEndCallerName);
    // A random name equal to a measured caller's would put a second matching record ahead of the
    // one placed at the end.
    for (std::uint32_t i = 0; i < count - 2; ++i) {
        std::string name = name_of(i);
        EXPECT_NE(name, bench::kStartCallerName);
        EXPECT_NE(name, bench::kEndCallerName);
    }
}

TEST(LockoutList, AMillionDistinctNamesThatTheToolAccepts)
{
    TempDir dir;
    const std::uint32_t count = 1000000;
    bench::write_lockout_list(dir.file("n.txt"), count);
    std::istringstream in(vpltest::read_file(dir.file("n.txt")));
    std::unordered_set<std::string> seen;
    std::vector<std::string> first;
    std::uint32_t index = 0;
    for (std::string name; std::getline(in, name); ++index) {
        // ASSERTs inside the loop end the test at the first bad name instead of reporting up to a
        // million failures.
        ASSERT_FALSE(name.empty());
        ASSERT_LE(name.size(), 31u);
        ASSERT_EQ(name.find('\0'), std::string::npos);
        // insert returns false in second when the name was already there.
        ASSERT_TRUE(seen.insert(name).second) << "duplicate " << name;
        // Samples ten lines, 0 to 900000, to confirm that lockout_list_name gives the same name as
        // the file at that index.
        if (index % 100000 == 0) {
            EXPECT_EQ(name, bench::lockout_list_name(count, index));
        }
        if (first.size() < 100)
            first.push_back(name);
    }
    // The loop raises index once per line read, so here it is the number of lines.
    EXPECT_EQ(index, count);
    // The first 100 names are enough to show that the list is not written in ascending order.
    EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));
}

} // namespace
