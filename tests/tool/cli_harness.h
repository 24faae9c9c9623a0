// Runs zu-resample through its real command line, in a scratch directory,
// and reads and writes the sound files it works on.
#ifndef ZU_TEST_CLI_HARNESS_H
#define ZU_TEST_CLI_HARNESS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <sndfile.h>

namespace zt {

struct Sound {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<int32_t> words;  // full-scale, interleaved
    int64_t frames() const { return channels == 0 ? 0 : static_cast<int64_t>(words.size()) / channels; }
};

inline void write_sound(const std::string &path, const Sound &s)
{
    SF_INFO info{};
    info.samplerate = s.rate;
    info.channels = s.channels;
    info.format = s.format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    const int sub = s.format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
        // As doubles: libsndfile writes ints to float samples unscaled.
        std::vector<double> x;
        for (int32_t w : s.words) {
            x.push_back(w / 2147483648.0);
        }
        EXPECT_EQ(sf_writef_double(f, x.data(), s.frames()), s.frames());
    } else {
        EXPECT_EQ(sf_writef_int(f, s.words.data(), s.frames()), s.frames());
    }
    sf_close(f);
}

inline Sound read_sound(const std::string &path)
{
    Sound s;
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (f == nullptr) {
        return s;
    }
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    // As doubles, which libsndfile scales from every encoding (an int read
    // of a float file is unscaled), exact for 32-bit integers; in blocks,
    // for a length written only at the end (a FLAC stream from a pipe).
    std::vector<double> x(static_cast<size_t>(4096 * info.channels));
    for (sf_count_t got; (got = sf_readf_double(f, x.data(), 4096)) > 0;) {
        for (size_t i = 0; i < static_cast<size_t>(got * info.channels); ++i) {
            s.words.push_back(static_cast<int32_t>(
                std::clamp(std::nearbyint(x[i] * 2147483648.0), -2147483648.0, 2147483647.0)));
        }
    }
    EXPECT_EQ(sf_error(f), SF_ERR_NO_ERROR) << path << ": " << sf_strerror(f);
    if (info.frames != SF_COUNT_MAX) {
        EXPECT_EQ(s.frames(), info.frames) << path;
    }
    sf_close(f);
    return s;
}

struct Major {
    int format;
    std::string extension;
};

// libsndfile's major formats in its own order, with the extension of each.
inline std::vector<Major> majors()
{
    std::vector<Major> v;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO fi{};
        fi.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &fi, sizeof fi) == 0 && fi.extension != nullptr) {
            v.push_back({fi.format, fi.extension});
        }
    }
    return v;
}

// The first major format listed with an extension; 0 for none.
inline int major_of_extension(const std::string &ext)
{
    for (const Major &m : majors()) {
        if (m.extension == ext) {
            return m.format;
        }
    }
    return 0;
}

// Bits per sample of a PCM encoding, 32 for others.
inline int sample_bits(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    default: return 32;
    }
}

inline std::string read_text(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct RunResult {
    int status = -1;  // exit status, -1 if killed
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

struct RunOptions {
    rlim_t file_size_limit = RLIM_INFINITY;  // writes beyond it fail with EFBIG
    bool stderr_tty = false;                 // standard error on a pseudo-terminal
    std::string stdin_path;                  // standard input from this file (or FIFO), else /dev/null
    std::string program = ZU_RESAMPLE_TOOL;  // the tool to run
};

// A scratch directory for one test: `dir` holds the sound files (the tool
// runs there), and the tool's standard output and error go elsewhere so
// that the listing of `dir` shows only what the tool left behind.
class CliTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zu-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        dir = root_ + "/work";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    void TearDown() override
    {
        // Only what this test made: the scratch tree, no shell.
        remove_tree(root_);
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        if (DIR *d = opendir(dir.c_str())) {
            while (const dirent *e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") {
                    names.insert(n);
                }
            }
            closedir(d);
        }
        return names;
    }

    // Starts the tool with `args`; the caller waits.
    pid_t start(const std::vector<std::string> &args, const RunOptions &o, int tty_slave)
    {
        const std::string out = root_ + "/stdout", err = root_ + "/stderr";
        // The environment, made before the fork (the child may not allocate):
        // under the leak checker, what the codec libraries keep is theirs.
        std::vector<std::string> env;
        std::string lsan = "LSAN_OPTIONS=suppressions=" ZU_TOOL_LSAN_SUPPRESSIONS;
        for (char **e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            if (v.starts_with("LSAN_OPTIONS=")) {
                lsan = v + ":suppressions=" ZU_TOOL_LSAN_SUPPRESSIONS;
            } else {
                env.push_back(v);
            }
        }
        env.push_back(lsan);
        std::vector<char *> envp;
        for (std::string &v : env) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> argv;
            std::string tool = o.program;
            argv.push_back(tool.data());
            std::vector<std::string> copy(args);
            for (std::string &a : copy) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            const int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fe = tty_slave >= 0 ? tty_slave : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int fi = open(o.stdin_path.empty() ? "/dev/null" : o.stdin_path.c_str(), O_RDONLY);
            if (fi < 0 || fo < 0 || fe < 0 || dup2(fi, 0) < 0 || dup2(fo, 1) < 0 || dup2(fe, 2) < 0 ||
                chdir(dir.c_str()) != 0) {
                _exit(127);
            }
            const rlimit lim{o.file_size_limit, o.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &lim);
            signal(SIGXFSZ, SIG_IGN);
            umask(022);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }

    RunResult finish(pid_t pid)
    {
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        return collect(st);
    }

    RunResult run(const std::vector<std::string> &args, const RunOptions &o = {})
    {
        if (!o.stderr_tty) {
            return finish(start(args, o, -1));
        }
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        grantpt(master);
        unlockpt(master);
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        const pid_t pid = start(args, o, slave);
        close(slave);
        // Drain the terminal while the tool runs, so that it never blocks on
        // it, and once more after it has ended.
        std::string tty;
        int st = 0;
        bool ended = false;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, ended ? 0 : 50) > 0 && (p.revents & POLLIN) != 0) {
                char buf[4096];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) {
                    tty.append(buf, static_cast<size_t>(n));
                    continue;
                }
            }
            if (ended) {
                break;
            }
            ended = waitpid(pid, &st, WNOHANG) == pid;
        }
        close(master);
        RunResult r = collect(st);
        r.err = tty;
        return r;
    }

    std::string dir;
    std::string stdout_path() const { return root_ + "/stdout"; }

private:
    RunResult collect(int st) const
    {
        RunResult r;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
        r.out = read_text(root_ + "/stdout");
        r.err = read_text(root_ + "/stderr");
        return r;
    }

    static void remove_tree(const std::string &p)
    {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0) {
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            if (DIR *d = opendir(p.c_str())) {
                std::vector<std::string> names;
                while (const dirent *e = readdir(d)) {
                    const std::string n = e->d_name;
                    if (n != "." && n != "..") {
                        names.push_back(n);
                    }
                }
                closedir(d);
                for (const std::string &n : names) {
                    remove_tree(p + "/" + n);
                }
            }
            rmdir(p.c_str());
        } else {
            unlink(p.c_str());
        }
    }

    std::string root_;
};

}  // namespace zt

#endif  // ZU_TEST_CLI_HARNESS_H
