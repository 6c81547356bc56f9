#pragma once

// Runs a piece of a test as another user, in a child process, for what only a co-user of a
// directory meets (a sticky directory's rules). Needs root to become that user.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace splitter::testing {

// What `work`, run as the user `user` in a child process, tells: nothing when the child could
// not become that user or did not end in time.
inline std::optional<std::string> runAsAnotherUser(uid_t user, const std::function<std::string()>& work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string told = "cannot become the user";
        if (::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0) {
            told = "ran:" + work();
        }
        [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], told.data(), told.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string told;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd from{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&from, 1, 200);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break; // the child has told all
        }
        told.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (!told.starts_with("ran:")) {
        return std::nullopt;
    }
    return told.substr(4);
}

} // namespace splitter::testing
