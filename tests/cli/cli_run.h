#pragma once

// Runs a program of the tests (the CLI, or its Windows build through Wine) with a given standard
// input and environment, and collects its exit code and output.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace printchannel::test {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Windows writes standard error in text mode, with CR LF line ends.
inline std::string withLineFeeds(std::string text) {
    std::erase(text, '\r');
    return text;
}

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file argument as the program under test sees paths: Wine maps the Unix root to drive Z:.
inline std::string fileArgument(const fs::path& path, bool underWine) {
    if (!underWine) {
        return path.string();
    }
    std::string windows = "Z:" + fs::absolute(path).string();
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

// A program started with `input` on standard input and the environment changed by
// `environment`; finish() waits for it and collects what it wrote.
class Started {
public:
    Started(const std::string& program, const std::string& wine,
            const std::vector<std::string>& args, const std::string& input,
            const std::map<std::string, std::string>& environment) {
        static int count = 0;
        dir_ =
            fs::temp_directory_path() / ("printchannel_cli_spooler_" + std::to_string(::getpid()) +
                                         "_" + std::to_string(++count));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "in", std::ios::binary) << input;

        std::vector<std::string> argv;
        if (!wine.empty()) {
            argv.push_back(wine);
        }
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (auto& arg : argv) {
            argp.push_back(arg.data());
        }
        argp.push_back(nullptr);

        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            if (!environment.contains(variable.substr(0, variable.find('=')))) {
                env.push_back(variable);
            }
        }
        for (const auto& [name, value] : environment) {
            env.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& variable : env) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, (dir_ / "in").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) {
            pid_ = 0;
            startFailure_ = "cannot start " + argv[0];
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() { finish(); }

    CliRun finish() {
        CliRun result;
        if (pid_ != 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = 0;
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.out = readFile(dir_ / "out");
            result.err = readFile(dir_ / "err");
        } else {
            result.err = startFailure_;
        }
        fs::remove_all(dir_);
        return result;
    }

private:
    fs::path dir_;
    pid_t pid_ = 0;
    std::string startFailure_;
};

// Runs `program args` (through Wine when it is set) to its end.
inline CliRun run(const std::string& program, const std::string& wine,
           const std::vector<std::string>& args, const std::string& input = {},
           const std::map<std::string, std::string>& environment = {}) {
    return Started(program, wine, args, input, environment).finish();
}

}  // namespace printchannel::test
