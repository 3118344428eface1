// The career file data/kel.dat: what reading makes of every kind of file,
// the exact bytes a save writes, and a save that cannot complete.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "app_driver.h"

using namespace kel_test;

namespace {

using Record = std::array<int, 7>;  // hiscore, the five mission bests, missions completed

Record record()
{
    const Kel_app &a = app();
    return {a.Hiscore(),        a.Mission_best(0), a.Mission_best(1), a.Mission_best(2),
            a.Mission_best(3), a.Mission_best(4), a.Missions_completed()};
}

// Reading keeps the fields it cannot read, so each case starts from the
// all-zero record the game starts with.
void read_from_zero(const std::string *bytes)
{
    write_career("0 0 0 0 0 0 0");
    app().read_file();
    ASSERT_EQ(record(), Record{});
    if (bytes)
        write_career(*bytes);
    else
        remove_career();
    app().read_file();
}

std::string written(const Record &r)
{
    std::string text;
    for (size_t i = 0; i < r.size(); ++i)
        text += std::to_string(r[i]) + (i + 1 < r.size() ? "\n" : "");
    return text;
}

class Career_file : public testing::Test {
protected:
    void SetUp() override { app(); }
};

struct Read_case {
    const char *name;
    const char *bytes;  // null: no file at all
    Record expected;
};

const Read_case read_cases[] = {
    {"no file", nullptr, {}},
    {"empty", "", {}},
    {"white space only", " \t\r\n\v\f \n", {}},
    {"two values", "5 7", {5, 7}},
    {"short with line ends", "4\n5\n6\n", {4, 5, 6}},
    {"value followed by a letter", "12abc 3 4", {12}},
    {"letter first", "x1 2 3", {}},
    {"sign alone", "1 2 - 3", {1, 2}},
    {"hexadecimal is a zero and a letter", "0x1F 2", {0}},
    {"int range bounds", "2147483647 -2147483648 1", {INT_MAX, INT_MIN, 1}},
    {"just above the range", "2147483648 5 6", {}},
    {"just below the range", "-2147483649 5 6", {}},
    {"out of range later", "3 4 99999999999999999999 5", {3, 4}},
    {"plus signs and leading zeros", "+5 +0 007 -0012 00 +000 0001", {5, 0, 7, -12, 0, 0, 1}},
    {"eighth value ignored", "1 2 3 4 5 6 7 8 nonsense", {1, 2, 3, 4, 5, 6, 7}},
    {"LF, no final line end", "1\n2\n3\n4\n5\n6\n7", {1, 2, 3, 4, 5, 6, 7}},
    {"CR LF, no final line end", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", {1, 2, 3, 4, 5, 6, 7}},
    {"CR LF with final line end", "9\r\n8\r\n7\r\n6\r\n5\r\n4\r\n3\r\n", {9, 8, 7, 6, 5, 4, 3}},
    {"one line, mixed white space", "\t10 \v20\f30  40\r50\n\n60 70", {10, 20, 30, 40, 50, 60, 70}},
    {"negative values", "-1 -2 -3 -4 -5 -6 -7", {-1, -2, -3, -4, -5, -6, -7}},
    {"decimal point stops", "1 2.5 3", {1, 2}},
};

TEST_F(Career_file, ReadsEachKindOfFile)
{
    for (const Read_case &c : read_cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes ? c.bytes : "";
        read_from_zero(c.bytes ? &bytes : nullptr);
        EXPECT_EQ(record(), c.expected);
    }
}

// The next save writes the values as they were read, in the written form:
// no sign but a minus, no leading zeros, nothing past the seventh value.
TEST_F(Career_file, SaveWritesTheReadValuesInTheWrittenForm)
{
    for (const Read_case &c : read_cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes ? c.bytes : "";
        read_from_zero(c.bytes ? &bytes : nullptr);
        app().save_file();
        EXPECT_EQ(career_bytes(), written(c.expected));
    }
}

TEST_F(Career_file, ExactBytes)
{
    const std::string zeros = "0 0 0 0 0 0 0";
    read_from_zero(&zeros);
    app().save_file();
    EXPECT_EQ(career_bytes(), "0\n0\n0\n0\n0\n0\n0");
    EXPECT_EQ(career_bytes().size(), 13u);

    const std::string mixed = "+0042 -7 2147483647 -2147483648 0 100 5";
    read_from_zero(&mixed);
    app().save_file();
    EXPECT_EQ(career_bytes(), "42\n-7\n2147483647\n-2147483648\n0\n100\n5");
}

TEST_F(Career_file, SaveCreatesAMissingFile)
{
    remove_career();
    app().save_file();
    EXPECT_EQ(career_bytes(), written(record()));
}

TEST_F(Career_file, RoundTripsWithEitherLineEnd)
{
    const Record records[] = {
        {},
        {1, 2, 3, 4, 5, 6, 7},
        {INT_MAX, INT_MIN, -1, 0, 1, 123456, 5},
    };
    for (const Record &r : records) {
        std::string lf = written(r);
        read_from_zero(&lf);
        ASSERT_EQ(record(), r);
        app().save_file();
        ASSERT_EQ(career_bytes(), lf);
        app().read_file();
        EXPECT_EQ(record(), r);

        std::string crlf;
        for (char ch : lf)
            crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        read_from_zero(&crlf);
        EXPECT_EQ(record(), r);
    }
}

// A save that fails part-way (here: the file size limit stops the write, as a
// full disk would) leaves the previous file as it was, and leaves no
// temporary file behind; the next save that can complete writes the record.
TEST_F(Career_file, FailedSaveLeavesThePreviousFile)
{
    const std::string mine = "11 22 33 44 55 66 3";
    read_from_zero(&mine);
    const std::string previous = "1\n2\n3\n4\n5\n6\n1";
    write_career(previous);

    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 4;
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    app().save_file();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(career_bytes(), previous);
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator("data"))
        files += entry.path().filename().string().rfind("kel.dat", 0) == 0;
    EXPECT_EQ(files, 1) << "a temporary file was left in data/";

    app().save_file();
    EXPECT_EQ(career_bytes(), "11\n22\n33\n44\n55\n66\n3");
}

}  // namespace
