// The career file: read at start-up, saved after every change to the career.

#include "kel_game.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <istream>
#include <sstream>
#include <string>

#include <ext/stdio_filebuf.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kel_signals.h"

namespace {

const char career_path[] = "data/kel.dat";

bool write_all(int fd, const std::string &text)
{
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a finished rename survive a crash.
void sync_dir(const std::string &dir)
{
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// The file a chain of symbolic links ends at, so that a linked career is
// saved through its link and the link itself stays. A chain longer than the
// system follows is left as it is: opening it fails, as a plain open would.
std::string link_target(std::string path)
{
    constexpr int max_links = 40;
    for (int links = 0; links < max_links; ++links) {
        char to[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), to, sizeof to);
        if (n <= 0 || static_cast<size_t>(n) == sizeof to)
            break;
        const std::string link(to, static_cast<size_t>(n));
        path = link[0] == '/' ? link : folder_of(path) + "/" + link;
    }
    return path;
}

// The clean-up after a failed step keeps the step's reason.
void remove_keeping_errno(const std::string &path)
{
    const int reason = errno;
    unlink(path.c_str());
    errno = reason;
}

// A fixed name, so a crash part-way leaves at most one behind, which the next
// save removes (unlink never follows a link) and makes afresh.
int make_temp(const std::string &temp, mode_t mode)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(temp.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST && unlink(temp.c_str()) == 0)
        fd = open(temp.c_str(), flags, mode);
    return fd;
}

// Only a plain file with one name may be replaced: a second name, or a device
// the career was linked to, must see the new career where it is.
bool replaceable(const struct stat &old)
{
    return S_ISREG(old.st_mode) && old.st_nlink == 1;
}

// The new file must look like the old one but for its contents: the same
// owner, group and mode, so that a career shared through its group stays so.
bool take_over_attributes(int fd, const struct stat &old)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

enum class Replaced { yes, failed, no_temp };

// Writes the text into a temporary file beside path and renames it over path,
// so that path holds either its old or its new contents whatever fails on the
// way (a full disk, a crash, power loss). old is the file there now, if any.
// A failure leaves its reason in errno.
Replaced replace_file(const std::string &path, const std::string &text, const struct stat *old)
{
    if (old && !replaceable(*old))
        return Replaced::no_temp;
    const std::string temp = path + ".tmp";
    const int fd = make_temp(temp, old ? old->st_mode & 07777 : 0666);
    if (fd < 0)  // writing in place on a full disk would only cut the career short
        return errno == ENOSPC || errno == EDQUOT ? Replaced::failed : Replaced::no_temp;
    if (old && !take_over_attributes(fd, *old)) {
        close(fd);
        unlink(temp.c_str());
        return Replaced::no_temp;
    }
    const bool written = write_all(fd, text) && fsync(fd) == 0;
    const int write_reason = errno;
    const bool closed = close(fd) == 0;
    if (written && closed && rename(temp.c_str(), path.c_str()) == 0) {
        sync_dir(folder_of(path));
        return Replaced::yes;
    }
    if (!written)
        errno = write_reason;
    remove_keeping_errno(temp);
    return Replaced::failed;
}

// Whether a file of this size lies within the file-size limit.
bool within_size_limit(size_t size)
{
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
        errno = EFBIG;
        return false;
    }
    return true;
}

// The plain save: cut the file and write it where it is, unless the new
// career could not be written whole after the cut. A device the career was
// linked to may have nothing to sync.
bool write_in_place(int fd, const struct stat &old, const std::string &text)
{
    if (S_ISREG(old.st_mode) && (!within_size_limit(text.size()) || ftruncate(fd, 0) != 0))
        return false;
    return write_all(fd, text) && (fsync(fd) == 0 || errno == EINVAL);
}

// Saves over path as a plain open-for-writing would, but atomically where the
// folder allows it. The existing file is opened first, without cutting it, to
// learn whether it may be written at all: if not, nothing is written. Neither
// the open nor a write waits for a FIFO's reader: with none, the save fails.
// Returns 0, or the reason (an errno value) the save failed.
int save_over(const char *path, const std::string &text)
{
    const std::string target = link_target(path);
    const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return errno;
        return replace_file(target, text, nullptr) == Replaced::yes ? 0 : errno;
    }
    struct stat old;
    bool saved = fstat(fd, &old) == 0;
    if (saved) {
        const Replaced replaced = replace_file(target, text, &old);
        saved = replaced == Replaced::yes || (replaced == Replaced::no_temp && write_in_place(fd, old, text));
    }
    const int reason = saved ? 0 : errno;
    close(fd);
    return reason;
}

// Opens the career for reading only when it is a plain file: a FIFO, a
// socket or a device could keep the game waiting for ever, so it reads as a
// missing file does. The open itself must not wait for a FIFO's writer.
// Returns the descriptor, or -1.
int open_career_to_read()
{
    const int fd = open(career_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Reads the values in file order; the first that is missing, is no integer
// or lies outside the int range ends the reading, and it and all later
// fields keep their values.
void Kel_app::read_file()
{
    const int fd = open_career_to_read();
    if (fd < 0)
        return;
    __gnu_cxx::stdio_filebuf<char> career(fd, std::ios::in);  // closes fd
    std::istream file(&career);
    std::vector<int *> fields = {&hiscore};
    for (int &best : mission_best)
        fields.push_back(&best);
    fields.push_back(&missions_completed);
    for (int *field : fields) {
        int value;
        if (!(file >> value))
            break;
        *field = value;
    }
}

// A save that fails keeps the career in memory, and the next save tries
// again; the player is told, since the file keeps the older career.
void Kel_app::save_file()
{
    save_begins();
    if (kel_test_hooks.saving)
        kel_test_hooks.saving();
    const int reason = save_over(career_path, career_text());
    // Told before the save counts as ended: a lost display may end the game then.
    if (reason != 0)
        fprintf(stderr, "Could not save the career in %s: %s\n", career_path, strerror(reason));
    save_ends();
}

// The seven values one per line, with no line end after the last.
std::string Kel_app::career_text() const
{
    std::ostringstream text;
    text << hiscore;
    for (int best : mission_best)
        text << '\n' << best;
    text << '\n' << missions_completed;
    return text.str();
}
