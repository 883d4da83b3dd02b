#pragma once
// The ostrel-backend program run as an operator runs it, for the tests that drive it from
// outside: started with its arguments, its output read line by line, stopped by a signal.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/backend/AppNetManager.h"
#include "engine/net/HttpRequest.h"

extern char** environ;

namespace backendtest {

using Com::Ostrel::App::AppNetManager;
using Com::Ostrel::App::PostObjects;

namespace fs = std::filesystem;

inline const std::string kBackend = OSTREL_BINARY_DIR "/ostrel-backend";

// The backend program, started with `args`; its output is read line by line.
class BackendProcess {
public:
    explicit BackendProcess(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all{kBackend};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, kBackend.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (rc != 0) throw std::runtime_error("cannot start " + kBackend);
    }
    ~BackendProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    // The next line it prints (without "\n"), waiting at most `seconds`; empty at the end.
    std::string line(double seconds = 10) {
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return {};
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::exchange(buffer_, {});
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Sends `signal` and waits for the exit status (-1 when it did not exit by itself).
    int stop(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// The base URLs of a listening line, in the order named.
inline std::vector<std::string> urlsOf(const std::string& line) {
    std::vector<std::string> urls;
    const std::regex url("https?://127\\.0\\.0\\.1:[0-9]+");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), url); it != std::sregex_iterator(); ++it) {
        urls.push_back(it->str());
    }
    return urls;
}

inline int portOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

inline nlohmann::json postTo(int port, const std::string& path, const PostObjects& objects) {
    httplib::Client http("127.0.0.1", port);
    const auto form = *AppNetManager::BuildForm(objects, AppNetManager::CurrentTimer());
    auto res = http.Post(path.c_str(), engine::HttpRequest::formEncode(form), "application/x-www-form-urlencoded");
    if (!res || res->status != 200) return nullptr;
    return nlohmann::json::parse(res->body, nullptr, false);
}

inline std::vector<nlohmann::json> jsonLines(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
}

}  // namespace backendtest
