#include "output_target.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "options.h"
#include "text.h"

namespace zr {

namespace {

// The temporary files' names for the signal handler, which may only call
// async-signal-safe functions: fixed buffers, each set before its file exists.
constexpr int kSlots = kMaxJobs;
char g_temp_paths[kSlots][PATH_MAX];
volatile sig_atomic_t g_temp_live[kSlots];
std::mutex g_slots_mutex;
mode_t g_umask = 022;

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_temps_and_die(int sig)
{
    for (int i = 0; i < kSlots; ++i) {
        if (g_temp_live[i] != 0) {
            unlink(g_temp_paths[i]);
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_handlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_umask = umask(0);
        umask(g_umask);
        struct sigaction sa {};
        sa.sa_handler = remove_temps_and_die;
        sigemptyset(&sa.sa_mask);
        for (int sig : kFatalSignals) {
            struct sigaction old {};
            // A signal the caller ignores stays ignored.
            if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
                sigaction(sig, &sa, nullptr);
            }
        }
    });
}

// Holds the fatal signals back in this thread; a signal sent to the process
// meanwhile goes to a thread that takes it, or waits.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kFatalSignals) {
            sigaddset(&set, sig);
        }
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t old_;
};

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

std::string system_error(const std::string &what) { return cat(what, ": ", std::strerror(errno)); }

// The file a chain of symlinks ends at, existing or not; empty for a loop.
std::string link_target(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::vector<char> buf(PATH_MAX);
        const ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) {
            return {};
        }
        const std::string to(buf.data(), static_cast<size_t>(n));
        path = to.starts_with('/') ? to : cat(directory_of(path), "/", to);
    }
    return {};
}

}  // namespace

OutputTarget::~OutputTarget()
{
    if (!temp_.empty() && !committed_) {
        const SignalsHeld held;
        unlink(temp_.c_str());
        g_temp_live[slot_] = 0;
    }
}

int OutputTarget::open(const std::string &input, const std::string &output, std::string &error)
{
    if (output == "-") {
        stdout_ = true;
        return STDOUT_FILENO;
    }
    struct stat in {
    }, out{};
    const bool exists = stat(output.c_str(), &out) == 0;
    if (exists && S_ISDIR(out.st_mode)) {
        error = cat("'", output, "' is a directory");
        return -1;
    }
    if (exists && input != "-" && stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
        error = cat("'", output, "' is the input file itself; write the output to another file");
        return -1;
    }
    if (exists && (S_ISFIFO(out.st_mode) || S_ISCHR(out.st_mode))) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            error = system_error(cat("cannot write '", output, "'"));
        }
        return fd;
    }
    // Even root keeps a file that nobody may write.
    if (exists && (access(output.c_str(), W_OK) != 0 || (out.st_mode & 0222) == 0)) {
        error = cat("'", output, "' is read-only; it is not replaced");
        return -1;
    }
    target_ = link_target(output);
    if (target_.empty()) {
        error = cat("'", output, "': too many levels of symbolic links");
        return -1;
    }
    const std::string base = base_of(target_);
    if (base.empty()) {
        error = cat("'", output, "' names a directory, not a file");
        return -1;
    }
    const std::string pattern = cat(directory_of(target_), "/.", base, ".zu-XXXXXX");
    if (pattern.size() >= PATH_MAX) {
        error = cat("'", output, "': the path is too long");
        return -1;
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    install_handlers();
    int fd = -1;
    {
        // The name is published to the handler and the file created with the
        // signals held back, so that no signal falls between the two.
        const std::lock_guard lock(g_slots_mutex);
        for (int i = 0; i < kSlots && slot_ < 0; ++i) {
            slot_ = g_temp_live[i] == 0 ? i : -1;
        }
        if (slot_ < 0) {
            error = "too many outputs at once";
            return -1;
        }
        const SignalsHeld held;
        fd = mkstemp(name.data());
        if (fd >= 0) {
            std::memcpy(g_temp_paths[slot_], name.data(), name.size());
            g_temp_live[slot_] = 1;
            temp_ = name.data();
        }
    }
    if (fd < 0) {
        error = system_error(cat("cannot create a file in '", directory_of(target_), "'"));
        return -1;
    }
    // mkstemp makes the file private; give it the mode of any new file.
    if (fchmod(fd, 0666 & ~g_umask) != 0) {
        error = system_error(cat("cannot set the mode of '", temp_, "'"));
        ::close(fd);
        return -1;
    }
    return fd;
}

bool OutputTarget::commit(std::string &error)
{
    if (temp_.empty()) {
        return true;  // written in place
    }
    const SignalsHeld held;
    const bool ok = rename(temp_.c_str(), target_.c_str()) == 0;
    const int saved = errno;
    if (ok) {
        committed_ = true;
        g_temp_live[slot_] = 0;
    }
    if (!ok) {
        errno = saved;
        error = system_error(cat("cannot rename '", temp_, "' to '", target_, "'"));
    }
    return ok;
}

}  // namespace zr
