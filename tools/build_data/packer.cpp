/*
 * Runs external programs through fork and execvp without a shell, and drives the dat tool once per
 * batch so that each call adds its files to one datafile.
 */
#include "packer.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

bool run(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // dat is chatty; keep the build log readable.
        if (!freopen("/dev/null", "w", stdout))
            _exit(126);
        execvp(args[0], args.data());
        // This is reached only when execvp fails. Exit codes 126 and 127 are nonzero, so the
        // parent's status check reports the failure.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool pack(const std::string &dat_tool, const std::string &datafile, const std::vector<Batch> &batches)
{
    // Deleting the old file first means the batches' -a calls add only this build's objects. The
    // first failing batch stops the packing and leaves a partial file behind.
    std::remove(datafile.c_str());
    for (const Batch &b : batches) {
        // Stored uncompressed: the game checks and loads the files in place.
        std::vector<std::string> argv = {dat_tool, "-a", "-s1", "-c0"};
        if (!b.type.empty()) {
            argv.push_back("-t");
            argv.push_back(b.type);
        }
        argv.push_back(datafile);
        argv.insert(argv.end(), b.files.begin(), b.files.end());
        if (!run(argv))
            return false;
    }
    return true;
}
