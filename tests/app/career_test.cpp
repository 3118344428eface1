// The career file data/kel.dat: what reading makes of every kind of file,
// the exact bytes a save writes, a save that cannot complete, and what a save
// by a player who is not root does to every kind of career file.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_driver.h"

using namespace kel_test;
namespace fs = std::filesystem;

namespace {

using Record = std::array<int, 7>;  // hiscore, the five mission bests, missions completed

Record record()
{
    const Kel_app &a = app();
    return {a.Hiscore(),       a.Mission_best(0), a.Mission_best(1),     a.Mission_best(2),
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

// Standard error goes into a pipe until text() reads it: a file would be
// cut short by the file size limit that makes the save fail.
class Stderr_pipe {
public:
    Stderr_pipe() : saved(dup(STDERR_FILENO))
    {
        EXPECT_EQ(pipe(ends), 0);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
    }
    std::string text()
    {
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::string all;
        char chunk[256];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
            all.append(chunk, static_cast<size_t>(n));
        close(ends[0]);
        return all;
    }

private:
    int saved;
    int ends[2];
};

// A save that fails part-way (here: the file size limit stops the write, as a
// full disk would) leaves the previous file as it was, leaves no temporary
// file behind and says so; the next save that can complete writes the record.
// So too for a career with a second name, which is written where it is: it
// is not cut before a career that cannot be written whole.
TEST_F(Career_file, FailedSaveLeavesThePreviousFile)
{
    const std::string mine = "11 22 33 44 55 66 3";
    const std::string previous = "1\n2\n3\n4\n5\n6\n1";
    const char second_name[] = "data/kel.bak";
    for (bool two_names : {false, true}) {
        SCOPED_TRACE(two_names ? "a second name" : "one name");
        read_from_zero(&mine);
        write_career(previous);
        std::remove(second_name);
        if (two_names) {
            ASSERT_EQ(link("data/kel.dat", second_name), 0);
        }

        rlimit old_limit;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit small = old_limit;
        small.rlim_cur = 4;
        auto old_handler = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        Stderr_pipe told;
        app().save_file();
        setrlimit(RLIMIT_FSIZE, &old_limit);
        signal(SIGXFSZ, old_handler);
        EXPECT_EQ(told.text(), "Could not save the career in data/kel.dat: File too large\n");

        EXPECT_EQ(career_bytes(), previous);
        int files = 0;
        for (const auto &entry : std::filesystem::directory_iterator("data"))
            files += entry.path().filename().string().rfind("kel.dat", 0) == 0;
        EXPECT_EQ(files, 1) << "a temporary file was left in data/";

        Stderr_pipe silent;
        app().save_file();
        EXPECT_EQ(silent.text(), "");
        EXPECT_EQ(career_bytes(), "11\n22\n33\n44\n55\n66\n3");
        if (two_names) {
            std::ifstream other(second_name);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "11\n22\n33\n44\n55\n66\n3");
        }
    }
    std::remove(second_name);
}

// A career that is no plain file. Each case runs in a forked child, which an
// alarm ends should the game wait on the file; it writes its standard error
// into save.err and exits with 0 when the record it read is all zero.
enum class Odd_career { fifo, fifo_with_career, socket };

struct Odd_career_case {
    const char *name;
    Odd_career kind;
};

const Odd_career_case odd_careers[] = {
    {"FIFO nobody writes or reads", Odd_career::fifo},
    {"FIFO holding a career, kept open by its writer", Odd_career::fifo_with_career},
    {"socket", Odd_career::socket},
};

// Lays out data/kel.dat as the case wants; returns a descriptor to keep open
// for the case's length, or -1.
int lay_out_odd_career(Odd_career kind)
{
    remove_career();
    if (kind == Odd_career::socket) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un at = {};
        at.sun_family = AF_UNIX;
        strcpy(at.sun_path, "data/kel.dat");
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
        EXPECT_EQ(listen(fd, 1), 0);
        return fd;
    }
    EXPECT_EQ(mkfifo("data/kel.dat", 0644), 0);
    if (kind == Odd_career::fifo)
        return -1;
    const int fd = open("data/kel.dat", O_RDWR);  // a writer, and it never blocks
    const std::string career = "5 6 7 8 9 10 1";
    EXPECT_EQ(write(fd, career.data(), career.size()), static_cast<ssize_t>(career.size()));
    return fd;
}

constexpr int not_all_zero = 1;

// Runs the step in a child; its status, with its standard error in told.
int in_child_on_alarm(const std::function<void()> &step, std::string &told)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open("save.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0)
            _exit(2);
        alarm(10);
        step();
        _exit(0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    std::ifstream file("save.err");
    told.assign(std::istreambuf_iterator<char>(file), {});
    return status;
}

bool exited_with(int status, int code)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// It reads as a missing file, at once: the record stays all zero.
TEST_F(Career_file, ACareerThatIsNoPlainFileReadsAsNone)
{
    for (const Odd_career_case &c : odd_careers) {
        SCOPED_TRACE(c.name);
        read_from_zero(nullptr);
        const int held = lay_out_odd_career(c.kind);
        std::string told;
        const int status = in_child_on_alarm(
            [] {
                app().read_file();
                if (record() != Record{})
                    _exit(not_all_zero);
            },
            told);
        EXPECT_TRUE(exited_with(status, 0)) << "status " << status << (WIFSIGNALED(status) ? " (a hung read)" : "");
        if (held >= 0)
            close(held);
        remove_career();
    }
}

// A save to a FIFO that nobody reads fails at once and says so, and the FIFO
// stays; one that somebody reads hands the reader the career, as a device
// the career is linked to gets it.
TEST_F(Career_file, ASaveToAFifoGoesOnlyToItsReader)
{
    const std::string mine = "7 6 5 4 3 2 1";
    for (bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader" : "no reader");
        read_from_zero(&mine);
        lay_out_odd_career(Odd_career::fifo);
        const int in = reader ? open("data/kel.dat", O_RDONLY | O_NONBLOCK) : -1;
        std::string told;
        const int status = in_child_on_alarm([] { app().save_file(); }, told);
        EXPECT_TRUE(exited_with(status, 0)) << "status " << status << (WIFSIGNALED(status) ? " (a hung save)" : "");
        EXPECT_EQ(told, reader ? "" : "Could not save the career in data/kel.dat: No such device or address\n");
        struct stat st = {};
        EXPECT_EQ(lstat("data/kel.dat", &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "data/kel.dat is no longer a FIFO";
        EXPECT_FALSE(fs::exists(fs::symlink_status("data/kel.dat.tmp")));
        if (reader) {
            char got[64] = {};
            EXPECT_EQ(read(in, got, sizeof got - 1), 13);
            EXPECT_STREQ(got, "7\n6\n5\n4\n3\n2\n1");
            close(in);
        }
        remove_career();
    }
}

// Saving over every kind of career file, as a player who is not root (root
// ignores file modes). Each case lays out a fresh folder holding data/ and
// saves/ (where a linked career lives), runs the real save in a forked child
// as the player, and looks at what became of the file.
enum class Layout {
    none,           // no career file yet
    file,           // data/kel.dat
    link,           // data/kel.dat -> ../saves/career.txt
    dangling_link,  // the same, with no career.txt yet
    hard_link,      // data/kel.dat, also named data/kel.bak
};

enum class Stale { none, file, link };  // the temporary file a crash left beside the career

enum class Outcome {
    kept,      // the old career, untouched
    replaced,  // the new career, in a new file that took the old one's place
    in_place,  // the new career, written into the old file
    created,   // the new career, in a file that was not there before
};

struct Save_case {
    const char *name;
    Layout layout;
    mode_t file_mode;    // of the career file (a link's target)
    mode_t folder_mode;  // of the folder that holds it (data/, or saves/ for a link)
    Stale stale;
    bool shared;  // the file is root's, writable by the player through its group
    int crashes;  // saves that die part-way before the one that completes
    Outcome outcome;
    mode_t mode;  // of the career file afterwards
};

constexpr mode_t player_umask = 027;  // a new file gets 0640

const Save_case save_cases[] = {
    {"read-only file", Layout::file, 0444, 0755, Stale::none, false, 0, Outcome::kept, 0444},
    {"read-only file in a read-only folder", Layout::file, 0444, 0555, Stale::none, false, 0, Outcome::kept, 0444},
    {"writable file in a read-only folder", Layout::file, 0664, 0555, Stale::none, false, 0, Outcome::in_place, 0664},
    {"link", Layout::link, 0640, 0755, Stale::none, false, 0, Outcome::replaced, 0640},
    {"link into a read-only folder", Layout::link, 0664, 0555, Stale::none, false, 0, Outcome::in_place, 0664},
    {"link to a read-only file", Layout::link, 0444, 0755, Stale::none, false, 0, Outcome::kept, 0444},
    {"dangling link", Layout::dangling_link, 0, 0755, Stale::none, false, 0, Outcome::created, 0640},
    {"plain file", Layout::file, 0644, 0755, Stale::none, false, 0, Outcome::replaced, 0644},
    {"mode wider than the umask", Layout::file, 0666, 0755, Stale::none, false, 0, Outcome::replaced, 0666},
    {"private mode", Layout::file, 0600, 0755, Stale::none, false, 0, Outcome::replaced, 0600},
    {"no file yet", Layout::none, 0, 0755, Stale::none, false, 0, Outcome::created, 0666 & ~player_umask},
    {"crashes part-way", Layout::file, 0644, 0755, Stale::none, false, 2, Outcome::replaced, 0644},
    {"crashes part-way through a link", Layout::link, 0644, 0755, Stale::none, false, 2, Outcome::replaced, 0644},
    {"stale temporary file", Layout::file, 0644, 0755, Stale::file, false, 0, Outcome::replaced, 0644},
    {"stale temporary link", Layout::file, 0644, 0755, Stale::link, false, 0, Outcome::replaced, 0644},
    {"file shared through its group", Layout::file, 0664, 0755, Stale::none, true, 0, Outcome::in_place, 0664},
    {"file with a second name", Layout::hard_link, 0644, 0755, Stale::none, false, 0, Outcome::in_place, 0644},
};

const std::string old_career = "1\n1\n1\n1\n1\n1\n1";
const std::string new_career = "7\n6\n5\n4\n3\n2\n1";
const std::string victim_bytes = "not a career";

bool as_root()
{
    return geteuid() == 0;
}
uid_t player_uid()
{
    return as_root() ? 65534 : getuid();
}
gid_t player_gid()
{
    return as_root() ? 65534 : getgid();
}

std::string bytes_of(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "<none>";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void put(const fs::path &path, const std::string &bytes, uid_t uid, mode_t mode)
{
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(chown(path.c_str(), uid, player_gid()), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
}

void make_folder(const fs::path &path)
{
    fs::create_directory(path);
    EXPECT_EQ(chown(path.c_str(), player_uid(), player_gid()), 0);
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
}

struct stat status_of(const fs::path &path)
{
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

int temp_files(const fs::path &root)
{
    int n = 0;
    for (const char *folder : {"data", "saves"})
        for (const auto &entry : fs::directory_iterator(root / folder))
            n += entry.path().filename().string().find(".tmp") != std::string::npos;
    return n;
}

// Runs the real save as the player, in root, with its standard error in
// root/save.err. A crashing save is killed by the file size limit part-way
// through its write, as a crash would stop it.
int save_as_player(const fs::path &root, bool crash)
{
    const pid_t pid = fork();
    if (pid == 0) {
        umask(player_umask);
        const int told = open((root / "save.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(root.c_str()) != 0 || told < 0 || dup2(told, STDERR_FILENO) < 0)
            _exit(2);
        if (as_root() && (setgroups(0, nullptr) != 0 || setgid(player_gid()) != 0 || setuid(player_uid()) != 0))
            _exit(3);
        if (crash) {
            const rlimit no_core = {0, 0}, small = {4, 4};
            setrlimit(RLIMIT_CORE, &no_core);
            setrlimit(RLIMIT_FSIZE, &small);
            signal(SIGXFSZ, SIG_DFL);
        }
        app().save_file();
        _exit(0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

class Career_save : public Career_file {
protected:
    void SetUp() override
    {
        Career_file::SetUp();
        char name[] = "/tmp/kel_career_save_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        make_folder(root);
        // A save in the empty folder, only to learn whether a child can become the player.
        if (as_root() && WEXITSTATUS(save_as_player(root, false)) == 3)
            GTEST_SKIP() << "cannot drop to uid/gid 65534, so file modes cannot be tested";
    }
    // A player who is not root cannot empty the read-only folders.
    void TearDown() override
    {
        std::error_code ignored;
        for (const auto &entry : fs::recursive_directory_iterator(root, ignored))
            if (entry.is_directory() && !entry.is_symlink())
                chmod(entry.path().c_str(), 0755);
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

// Lays out the case's files; returns the career file's path (a link's target).
fs::path lay_out(const fs::path &root, const Save_case &c)
{
    make_folder(root / "data");
    make_folder(root / "saves");
    const bool linked = c.layout == Layout::link || c.layout == Layout::dangling_link;
    const fs::path career = linked ? root / "saves" / "career.txt" : root / "data" / "kel.dat";
    if (linked)
        fs::create_symlink("../saves/career.txt", root / "data" / "kel.dat");
    if (c.layout != Layout::none && c.layout != Layout::dangling_link)
        put(career, old_career, c.shared ? 0 : player_uid(), c.file_mode);
    if (c.layout == Layout::hard_link)
        fs::create_hard_link(career, root / "data" / "kel.bak");
    const fs::path temp = career.string() + ".tmp";
    if (c.stale == Stale::file)
        put(temp, "stale", player_uid(), 0644);
    if (c.stale == Stale::link) {
        put(root / "victim", victim_bytes, player_uid(), 0644);
        fs::create_symlink("../victim", temp);
    }
    EXPECT_EQ(chmod(career.parent_path().c_str(), c.folder_mode), 0);
    return career;
}

TEST_F(Career_save, SavesEachKindOfFileAsThePlayer)
{
    const std::string mine = "7 6 5 4 3 2 1";
    read_from_zero(&mine);
    int case_number = 0;
    for (const Save_case &c : save_cases) {
        SCOPED_TRACE(c.name);
        if (c.shared && !as_root()) {
            printf("[ SKIPPED ] \"%s\": only root can give the file another owner\n", c.name);
            continue;
        }
        const fs::path dir = root / std::to_string(++case_number);
        make_folder(dir);
        const fs::path career = lay_out(dir, c);
        const struct stat before = status_of(career);

        for (int i = 0; i < c.crashes; ++i) {
            const int status = save_as_player(dir, true);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
            EXPECT_EQ(bytes_of(career), old_career);
            EXPECT_LE(temp_files(dir), 1) << "after crash " << i + 1;
        }
        const int status = save_as_player(dir, false);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

        const struct stat after = status_of(career);
        EXPECT_EQ(bytes_of(career), c.outcome == Outcome::kept ? old_career : new_career);
        EXPECT_EQ(bytes_of(dir / "save.err"),
                  c.outcome == Outcome::kept ? "Could not save the career in data/kel.dat: Permission denied\n" : "");
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_mode & 07777, c.mode) << std::oct << (after.st_mode & 07777);
        if (c.outcome == Outcome::kept || c.outcome == Outcome::in_place) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        }
        if (c.outcome == Outcome::replaced) {
            EXPECT_NE(after.st_ino, before.st_ino) << "the file was not replaced";
        }
        EXPECT_EQ(after.st_uid, c.shared ? 0 : player_uid());
        if (c.layout == Layout::link || c.layout == Layout::dangling_link) {
            EXPECT_TRUE(fs::is_symlink(dir / "data" / "kel.dat")) << "the link was replaced";
        }
        if (c.layout == Layout::hard_link) {
            EXPECT_EQ(bytes_of(dir / "data" / "kel.bak"), new_career);
        }
        if (c.stale == Stale::link) {
            EXPECT_EQ(bytes_of(dir / "victim"), victim_bytes);
        }
        EXPECT_EQ(temp_files(dir), 0);
    }
}

// A full disk, in a small file system of its own: no room for the new
// contents, or no inode for the temporary file. The old career stays, and
// the player is told. Mounting needs root; elsewhere the case is skipped.
enum class Full { space, inodes };
constexpr int cannot_mount = 4;

[[noreturn]] void save_on_full_disk(const fs::path &dir, Full full)
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,nr_inodes=8") != 0)
        _exit(cannot_mount);
    fs::create_directory(dir / "data");
    std::ofstream(dir / "data" / "kel.dat") << "1\n2\n3\n4\n5\n6\n1";
    if (full == Full::space)
        std::ofstream(dir / "filler") << std::string(1 << 20, 'x');
    else
        for (int i = 0; std::ofstream(dir / ("filler" + std::to_string(i))); ++i) {
        }
    const fs::path out = dir.parent_path();
    const int told = open((out / "save.err").c_str(), O_WRONLY | O_CREAT, 0644);
    if (chdir(dir.c_str()) != 0 || told < 0 || dup2(told, STDERR_FILENO) < 0)
        _exit(2);
    app().save_file();
    // The file system goes with the child: it leaves what the parent looks at.
    fs::copy_file("data/kel.dat", out / "career");
    if (fs::exists(fs::symlink_status("data/kel.dat.tmp")))
        std::ofstream(out / "temp left");
    _exit(0);
}

TEST_F(Career_file, AFullDiskKeepsTheOldCareerAndSaysSo)
{
    const std::string mine = "7 6 5 4 3 2 1";
    read_from_zero(&mine);
    for (Full full : {Full::space, Full::inodes}) {
        SCOPED_TRACE(full == Full::space ? "no space" : "no inodes");
        char name[] = "/tmp/kel_full_disk_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        const fs::path root = name;
        fs::create_directory(root / "disk");
        const pid_t pid = fork();
        if (pid == 0)
            save_on_full_disk(root / "disk", full);
        int status = -1;
        waitpid(pid, &status, 0);
        const std::string told = bytes_of(root / "save.err");
        const std::string career = bytes_of(root / "career");
        const bool temp_left = fs::exists(root / "temp left");
        fs::remove_all(root);
        if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_mount)
            GTEST_SKIP() << "cannot mount a file system of our own here";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(told, "Could not save the career in data/kel.dat: No space left on device\n");
        EXPECT_EQ(career, "1\n2\n3\n4\n5\n6\n1");
        EXPECT_FALSE(temp_left);
    }
}

}  // namespace
