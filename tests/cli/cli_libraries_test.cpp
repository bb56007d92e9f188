// The shared libraries that printchannel-cli loads: no Qt at all, and libcups only for a command
// that asks the spooler. Each process start pays for every library it loads, which for a script
// that prints receipt after receipt is most of a receipt's time.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run.h"

namespace printchannel {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::readFile;

const fs::path dataDir = PRINTCHANNEL_TEST_DATA_DIR;

std::string outputOf(const std::string& command) {
    std::string output;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    return output;
}

TEST(CliLibraries, LinksNeitherQtNorLibcups) {
    const std::string linked = outputOf("ldd '" PRINTCHANNEL_CLI "'");
    ASSERT_NE(linked.find("libc.so"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libQt"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libcups"), std::string::npos) << linked;
}

// The names of the libraries that the dynamic loader loaded for `args`, at the start and later
// (dlopen), as its own log (LD_DEBUG=files) gives them.
std::string loadedFor(const std::vector<std::string>& args, const std::string& input) {
    const fs::path dir =
        fs::temp_directory_path() / ("printchannel_cli_libraries_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const CliRun run = test::run(PRINTCHANNEL_CLI, {}, args, input,
                                 {{"LD_DEBUG", "files"},
                                  {"LD_DEBUG_OUTPUT", (dir / "loader").string()},
                                  {"HOME", dir.string()},
                                  {"XDG_CONFIG_HOME", dir.string()},
                                  // No scheduler: the spooler command fails, after loading.
                                  {"CUPS_SERVER", (dir / "no-cupsd.sock").string()}});
    std::string log;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with("loader"))
            log += readFile(entry.path());
    }
    fs::remove_all(dir);
    std::string loaded;
    for (std::size_t at = log.find("file="); at != std::string::npos;
         at = log.find("file=", at + 1)) {
        loaded += log.substr(at + 5, log.find_first_of(" \n", at) - at - 5) + "\n";
    }
    return loaded;
}

TEST(CliLibraries, OnlySpoolerCommandsLoadLibcups) {
    const std::string message = readFile(dataDir / "typical.json");
    const struct {
        std::vector<std::string> args;
        bool spooler;
    } cases[] = {
        {{"compose"}, false},
        {{"compose", "--profile", "58mm"}, false},
        // Nothing listens on port 1: each fails at once, past the point of choosing the printer.
        {{"status", "network:127.0.0.1:1"}, false},
        {{"print", "--printer", "network:127.0.0.1:1", "--timeout", "1"}, false},
        {{"status", "serial:/nonexistent/ttyS9"}, false},
        {{"status", "usb:FFFF:FFFF"}, false},
        {{"print", "--printer", "usb:FFFF:FFFF", "--timeout", "1"}, false},
        // The spooler's own commands do load it.
        {{"printers"}, true},
        {{"print", "--printer", "Kitchen", "--timeout", "1"}, true},
    };
    for (const auto& c : cases) {
        const std::string loaded = loadedFor(c.args, message);
        const std::string command = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        // The C library at least: the loader's log was read.
        ASSERT_NE(loaded.find("libc.so"), std::string::npos) << command << "\n" << loaded;
        EXPECT_EQ(loaded.find("libcups") != std::string::npos, c.spooler) << command << "\n"
                                                                          << loaded;
        EXPECT_EQ(loaded.find("libQt"), std::string::npos) << command << "\n" << loaded;
    }
}

}  // namespace
}  // namespace printchannel
