#include "platform/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::profile {

namespace {

constexpr const char* kFileName = "LENTARO.INI";

std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// "[name]" gives name; anything else nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// "key=value" gives key and value; anything else (comments, blanks) nothing.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') return false;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return !key.empty();
}

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir ? pw->pw_dir : "";
    }
    if (h.empty()) h = "/tmp";
    return h + "/.config";
}

bool MakeFolders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/') {
            const std::string part = folder.substr(0, at);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The first section of that name: the index of its header line, or npos.
size_t FindSection(const std::vector<std::string>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (name && SameName(*name, section)) return i;
    }
    return std::string::npos;
}

// One past the last line of the section whose header is at `header`.
size_t SectionEnd(const std::vector<std::string>& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && !SectionName(lines[i])) ++i;
    return i;
}

// Writes the whole file beside the old one, then renames it over: a reader
// sees the old file or the new one, never half of either.
bool ReplaceFile(const std::string& path, const std::vector<std::string>& lines) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!MakeFolders(folder)) return false;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat old {};
    ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

std::string FilePath() { return ConfigFolder() + "/" + kFileName; }

size_t GetString(const char* section, const char* key, const char* fallback, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    std::string value = fallback ? fallback : "";
    if (section && key) {
        const std::vector<std::string> lines = ReadLines(FilePath());
        const size_t header = FindSection(lines, section);
        if (header != std::string::npos) {
            const size_t end = SectionEnd(lines, header);
            for (size_t i = header + 1; i < end; ++i) {
                std::string_view k, v;
                if (KeyValue(lines[i], k, v) && SameName(k, key)) {
                    value = std::string(v);
                    break;
                }
            }
        }
    }
    const size_t n = std::min(value.size(), outSize - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return n;
}

bool WriteString(const char* section, const char* key, const char* value) {
    if (!section || !*section) return false;
    const std::string path = FilePath();
    std::vector<std::string> lines = ReadLines(path);
    size_t header = FindSection(lines, section);

    if (!key) {  // no key: the whole section goes
        if (header == std::string::npos) return true;
        lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(SectionEnd(lines, header)));
        return ReplaceFile(path, lines);
    }
    if (std::strchr(key, '=') || std::strchr(key, '\n') || (value && std::strchr(value, '\n'))) return false;

    const std::string entry = value ? std::string(key) + "=" + value : std::string();
    if (header == std::string::npos) {
        if (!value) return true;
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
        return ReplaceFile(path, lines);
    }
    const size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i) {
        std::string_view k, v;
        if (KeyValue(lines[i], k, v) && SameName(k, key)) {
            if (value) {
                lines[i] = entry;
            } else {
                lines.erase(lines.begin() + static_cast<long>(i));
            }
            return ReplaceFile(path, lines);
        }
    }
    if (!value) return true;
    // After the section's last entry, before the blank lines that end it.
    size_t at = end;
    while (at > header + 1 && Trim(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<long>(at), entry);
    return ReplaceFile(path, lines);
}

}  // namespace platform::profile
