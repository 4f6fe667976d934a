#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

namespace sc::testing {

namespace {

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

bool can_run_unprivileged() { return ::geteuid() != 0 || ::getpwnam("nobody") != nullptr; }

std::string run_unprivileged(const std::function<std::string()>& piece) {
    if (::geteuid() != 0) return piece();

    // Looked up before the fork: the user database may need locks that a child must not take.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) throw std::runtime_error("no user \"nobody\" to run as");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(60);  // a piece that hangs ends the child, and the test fails instead of waiting
        // Supplementary groups first: they would keep root's group rights after the switch.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            write_all(channel[1], "could not become nobody");
            ::_exit(2);
        }
        int status = 0;
        std::string text;
        try {
            text = piece();
        } catch (const std::exception& e) {
            text = std::string("the piece threw: ") + e.what();
            status = 1;
        } catch (...) {
            text = "the piece threw";
            status = 1;
        }
        write_all(channel[1], text);
        ::close(channel[1]);
        // No destructors, no atexit handlers: they belong to the parent's state.
        ::_exit(status);
    }
    ::close(channel[1]);
    const std::string text = read_all(channel[0]);
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the unprivileged child failed (status " + std::to_string(status) + "): " + text);
    }
    return text;
}

}  // namespace sc::testing
