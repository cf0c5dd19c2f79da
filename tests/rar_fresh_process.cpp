/*
 * Runs one extraction with the helper program at RAR_FRESH_EXTRACT_PATH in a child process and
 * reads back what that process printed. RunChild starts the child with its standard output on a
 * pipe and collects all of it. It gives an empty string unless the child exited normally with
 * status 0. RarExtractInFreshProcess then expects a first line of result, buffer flag and data
 * size, then that many data bytes, then one log entry text per line.
 */
#include "rar_fresh_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace {

std::string RunChild(std::vector<std::string> args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    // In the child, standard output becomes the pipe's write end. Exit status 127 stands for a
    // failed execv, which the parent turns into an empty result.
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char chunk[65536];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        out.append(chunk, size_t(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return out;
}

}  // namespace

RarFreshOutcome RarExtractInFreshProcess(const std::string &archive, const std::string &member,
                                         const char *password)
{
    std::vector<std::string> args = {RAR_FRESH_EXTRACT_PATH, archive, member};
    if (password)
        args.push_back(password);
    const std::string out = RunChild(args);

    RarFreshOutcome o;
    o.x.result = -1;
    size_t eol = out.find('\n');
    int result = 0, buffer = 0;
    unsigned size = 0;
    if (eol == std::string::npos || sscanf(out.c_str(), "%d %d %u", &result, &buffer, &size) != 3 ||
        out.size() < eol + 1 + size) {
        ADD_FAILURE() << "the fresh process gave no outcome for " << member << " of " << archive;
        return o;
    }
    o.x.result = result;
    o.x.buffer = buffer != 0;
    o.x.data.assign(out.begin() + long(eol + 1), out.begin() + long(eol + 1 + size));
    std::istringstream entries(out.substr(eol + 1 + size));
    for (std::string line; std::getline(entries, line);)
        o.entries.push_back(line);
    return o;
}
