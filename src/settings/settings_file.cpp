#include "settings/settings_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "settings/ini_format.h"

namespace printchannel {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

std::string cannotBeRead(int error) {
    return "it cannot be read (" + reasonOf(error) + ")";
}

constexpr const char* tooLarge = "it is larger than 4 MiB";

// A settings file's text as read from the disk.
struct FileText {
    bool exists = false;
    std::string text;
    std::optional<std::string> problem;  // why there is no text, in words
};

// Reads through `readSome` (which works as read(2) does) to the end into `text`, but never more
// than a byte past the bound, so that a file that grew past it since it was looked at is refused
// all the same. The problem in words, if any.
template <typename ReadSome>
std::optional<std::string> readBounded(ReadSome readSome, std::string& text) {
    char chunk[64 * 1024];
    for (;;) {
        const long long got = readSome(chunk, sizeof chunk);
        if (got < 0)
            return cannotBeRead(errno);
        if (got == 0)
            return std::nullopt;
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > maxSettingsFileSize)
            return tooLarge;
    }
}

#ifdef _WIN32

// An environment variable in UTF-8 (getenv would give it in the ANSI code page).
std::string environmentValue(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    if (!value || !*value)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string text(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), size, nullptr, nullptr);
    return text;
}

FileText readFileText(const std::string& path) {
    FileText result;
    const fs::path file = pathOf(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found)
        return result;
    result.exists = true;
    if (error) {
        result.problem = "it cannot be read (" + error.message() + ")";
        return result;
    }
    if (status.type() == fs::file_type::directory) {
        result.problem = "it is a folder";
        return result;
    }
    if (status.type() != fs::file_type::regular) {
        result.problem = "it is not a regular file";
        return result;
    }
    if (fs::file_size(file, error) > maxSettingsFileSize && !error) {
        result.problem = tooLarge;
        return result;
    }
    const int fd = _wopen(file.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        result.problem = cannotBeRead(errno);
        return result;
    }
    result.problem = readBounded(
        [fd](char* buffer, std::size_t size) -> long long {
            return _read(fd, buffer, static_cast<unsigned>(size));
        },
        result.text);
    _close(fd);
    return result;
}

int openNewFile(const fs::path& file) {
    return _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const int written = _write(fd, text.data(), static_cast<unsigned>(text.size()));
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return _commit(fd) == 0;
}

void closeFile(int fd) {
    _close(fd);
}

// Windows gives a new file the permissions of its folder.
void keepPermissions(int, const fs::path&) {}

int processId() {
    return static_cast<int>(GetCurrentProcessId());
}

#else

std::optional<std::string> notRegularFile(mode_t mode) {
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    if (!S_ISREG(mode))
        return "it is not a regular file";
    return std::nullopt;
}

FileText readFileText(const std::string& path) {
    FileText result;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return result;
        result.exists = true;
        result.problem = cannotBeRead(errno);
        return result;
    }
    result.exists = true;
    // Only a regular file is opened: opening a device can do something, and a FIFO would wait
    // for a writer.
    if ((result.problem = notRegularFile(info.st_mode)))
        return result;
    if (static_cast<std::uintmax_t>(info.st_size) > maxSettingsFileSize) {
        result.problem = tooLarge;
        return result;
    }
    // Should the path have become something else since, O_NONBLOCK keeps the open from waiting
    // and the second look refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.problem = cannotBeRead(errno);
        return result;
    }
    if (::fstat(fd, &info) != 0 || (result.problem = notRegularFile(info.st_mode))) {
        if (!result.problem)
            result.problem = cannotBeRead(errno);
        ::close(fd);
        return result;
    }
    result.text.reserve(static_cast<std::size_t>(info.st_size));
    result.problem = readBounded(
        [fd](char* buffer, std::size_t size) -> long long {
            ssize_t got;
            do
                got = ::read(fd, buffer, size);
            while (got < 0 && errno == EINTR);
            return got;
        },
        result.text);
    ::close(fd);
    return result;
}

int openNewFile(const fs::path& file) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::fsync(fd) == 0;
}

void closeFile(int fd) {
    ::close(fd);
}

// The replacement gets the mode of the file it replaces (a new file: 0666 less the umask).
void keepPermissions(int fd, const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0)
        ::fchmod(fd, info.st_mode & 07777);
}

int processId() {
    return static_cast<int>(::getpid());
}

#endif

// The values of one settings file, each naming the file, or the problem that makes the whole
// file count for nothing.
struct FileValues {
    std::vector<SettingsValue> values;
    std::optional<std::string> problem;
};

FileValues readFileValues(const std::string& path) {
    FileText file = readFileText(path);
    if (file.problem)
        return {{}, std::move(file.problem)};
    FileValues result;
    // One value per key, the last one (section and key joined by a NUL, as settingsFromValues
    // does), so that a file that repeats a key costs no more than one that does not.
    std::unordered_map<std::string, std::size_t> keys;
    std::optional<std::string> problem = readIniText(file.text, [&](const IniLine& line) {
        if (line.kind != IniLine::Kind::entry)
            return;
        const auto [found, added] =
            keys.try_emplace(line.section + '\0' + line.key, result.values.size());
        if (added)
            result.values.push_back({line.section, line.key, line.value, path});
        else
            result.values[found->second].value = line.value;
    });
    if (problem)
        return {{}, std::move(problem)};
    return result;
}

// Replaces the file at `target` with `text`: a new file in the same folder, renamed over it.
std::optional<std::string> replaceFile(const fs::path& target, std::string_view text) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return "its folder cannot be made (" + error.message() + ")";

    thread_local std::minstd_rand names(std::random_device{}());
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // Hidden, and named after the file, so that whoever finds one left over knows it.
        std::u8string name = u8".";
        name += target.filename().u8string();
        for (const std::string& part : {std::string(".new-"), std::to_string(processId()),
                                        std::string("-"), std::to_string(names())})
            name.append(part.begin(), part.end());
        temporary = target;
        temporary.replace_filename(name);
        fd = openNewFile(temporary);
        if (fd < 0 && (errno != EEXIST || attempt == 20))
            return "a new file cannot be made in its folder (" + reasonOf(errno) + ")";
    }
    keepPermissions(fd, target);
    const bool written = writeAll(fd, text);
    const int writeError = errno;
    closeFile(fd);
    if (!written) {
        fs::remove(temporary, error);
        return "it cannot be written (" + reasonOf(writeError) + ")";
    }
    fs::rename(temporary, target, error);
    if (error) {
        const std::string reason = error.message();
        fs::remove(temporary, error);
        return "the new file cannot take its place (" + reason + ")";
    }
    return std::nullopt;
}

}  // namespace

std::string userSettingsFilePath() {
#ifdef _WIN32
    const std::string base = environmentValue(L"LOCALAPPDATA");
    if (base.empty())
        return {};
    return base + "\\PrintChannel\\PrintChannel\\printchannel.conf";
#else
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/PrintChannel/PrintChannel/printchannel.conf";
#endif
}

std::string systemSettingsFilePath() {
#ifdef _WIN32
    const std::string base = environmentValue(L"PROGRAMDATA");
    if (base.empty())
        return {};
    return base + "\\PrintChannel\\printchannel.conf";
#else
    return "/etc/xdg/PrintChannel/printchannel.conf";
#endif
}

Settings readSettingsFile(const std::string& path) {
    return readLayeredSettings(path, {});
}

Settings readLayeredSettings(const std::string& userFile, const std::string& systemFile) {
    std::vector<SettingsValue> values;
    std::vector<SettingsProblem> fileProblems;
    // The user's values come last: the last value of a key is the one that counts.
    for (const std::string* file : {&systemFile, &userFile}) {
        if (file->empty() || (file == &systemFile && systemFile == userFile))
            continue;
        FileValues read = readFileValues(*file);
        if (read.problem)
            fileProblems.push_back({"", std::move(*read.problem), std::nullopt, *file});
        for (SettingsValue& value : read.values)
            values.push_back(std::move(value));
    }
    Settings settings = settingsFromValues(userFile, values);
    // A file that counts for nothing touches every print, before any problem of a key.
    settings.problems.insert(settings.problems.begin(), fileProblems.rbegin(), fileProblems.rend());
    return settings;
}

std::optional<std::string> writeSetting(const std::string& path, std::string_view section,
                                        std::string_view key, std::string_view value) {
    const auto cannotWrite = [&](const std::string& why) {
        return "cannot write \"" + path + "\": " + why;
    };
    if (section.empty() || key.empty())
        return cannotWrite("no section or key is given");
    if (!isUtf8(section) || !isUtf8(key) || !isUtf8(value))
        return cannotWrite("the setting is not UTF-8 text");

    fs::path target = pathOf(path);
    std::error_code error;
    // A link stays a link: the file it points to is replaced.
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        target = fs::canonical(target, error);
        if (error)
            return cannotWrite("the link cannot be followed (" + error.message() + ")");
    }
    FileText file = readFileText(path);
    if (file.problem)
        return cannotWrite(*file.problem);

    // The names as the reader gives them, so that "general" is "General" as there.
    const std::string sectionName = iniSectionName(iniKeyText(section));
    std::optional<IniLine> keyLine;        // the key's last line, which the reader takes
    std::optional<IniLine> lastOfSection;  // the section's last key=value or [section] line
    bool anyLine = false;
    if (std::optional<std::string> problem = readIniText(file.text, [&](const IniLine& line) {
            anyLine = true;
            if (line.section != sectionName || line.kind == IniLine::Kind::blank ||
                line.kind == IniLine::Kind::comment)
                return;
            lastOfSection = line;
            if (line.kind == IniLine::Kind::entry && line.key == key)
                keyLine = line;
        }))
        return cannotWrite(*problem);

    const std::string entry = iniKeyText(key) + "=" + iniValueText(value);
    const std::string lineBreak = lineBreakOf(file.text);
    std::string text = std::move(file.text);
    if (keyLine) {
        text.replace(keyLine->begin, keyLine->contentEnd - keyLine->begin, entry);
    } else if (lastOfSection && lastOfSection->end == lastOfSection->contentEnd) {
        text.insert(lastOfSection->end, lineBreak + entry);  // it ends the file without a break
    } else if (lastOfSection) {
        text.insert(lastOfSection->end, entry + lineBreak);
    } else {
        if (!text.empty() && text.back() != '\n' && text.back() != '\r')
            text += lineBreak;
        if (anyLine)
            text += lineBreak;
        text += '[';
        text += iniKeyText(sectionName);
        text += ']' + lineBreak + entry + lineBreak;
    }
    if (std::optional<std::string> problem = replaceFile(target, text))
        return cannotWrite(*problem);
    return std::nullopt;
}

}  // namespace printchannel
