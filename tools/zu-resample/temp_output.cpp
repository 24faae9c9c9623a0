#include "temp_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "text.h"

namespace zr {

namespace {

// The temporary file's name for the signal handler, which may only call
// async-signal-safe functions: a fixed buffer, set before the file exists.
char g_temp_path[PATH_MAX];
volatile sig_atomic_t g_temp_live = 0;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_temp_and_die(int sig)
{
    if (g_temp_live != 0) {
        unlink(g_temp_path);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_handlers()
{
    struct sigaction sa {};
    sa.sa_handler = remove_temp_and_die;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals) {
        struct sigaction old {};
        // A signal the caller ignores stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(sig, &sa, nullptr);
        }
    }
}

void block_signals(bool block)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kFatalSignals) {
        sigaddset(&set, sig);
    }
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

std::string directory_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string system_error(const std::string &what)
{
    return cat(what, ": ", std::strerror(errno));
}

}  // namespace

TempOutput::~TempOutput()
{
    if (!temp_.empty() && !committed_) {
        block_signals(true);
        unlink(temp_.c_str());
        g_temp_live = 0;
        block_signals(false);
    }
}

int TempOutput::create(const std::string &output, std::string &error)
{
    output_ = output;
    const std::string base = base_of(output);
    if (base.empty()) {
        error = cat("'", output, "' names a directory, not a file");
        return -1;
    }
    const std::string pattern = cat(directory_of(output), "/.", base, ".zu-XXXXXX");
    if (pattern.size() >= sizeof g_temp_path) {
        error = cat("'", output, "': the path is too long");
        return -1;
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    install_handlers();
    // The name is published to the handler and the file created with the
    // signals held back, so that no signal falls between the two.
    block_signals(true);
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        std::memcpy(g_temp_path, name.data(), name.size());
        g_temp_live = 1;
        temp_ = name.data();
    }
    block_signals(false);
    if (fd < 0) {
        error = system_error(cat("cannot create a file in '", directory_of(output), "'"));
        return -1;
    }
    // mkstemp makes the file private; give it the mode of any new file.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        error = system_error(cat("cannot set the mode of '", temp_, "'"));
        close(fd);
        return -1;
    }
    return fd;
}

bool TempOutput::commit(std::string &error)
{
    block_signals(true);
    const bool ok = rename(temp_.c_str(), output_.c_str()) == 0;
    const int saved = errno;
    if (ok) {
        committed_ = true;
        g_temp_live = 0;
    }
    block_signals(false);
    if (!ok) {
        errno = saved;
        error = system_error(cat("cannot rename '", temp_, "' to '", output_, "'"));
    }
    return ok;
}

std::string check_output_path(const std::string &input, const std::string &output)
{
    struct stat in {}, out {};
    if (stat(output.c_str(), &out) != 0) {
        return {};  // a new file: the directory is checked when it is created
    }
    if (S_ISDIR(out.st_mode)) {
        return cat("'", output, "' is a directory");
    }
    if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        return cat("'", output, "' is the input file itself; write the output to another file");
    }
    return {};
}

}  // namespace zr
