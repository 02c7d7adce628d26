// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile.h"

#include "platform/files.h"
#include "platform/safe_output.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::profile {

namespace {

namespace files = platform::files;

constexpr const char* kFileName = "LENTARO.INI";
constexpr size_t kMaxFileBytes = 1 << 20;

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

// The file as it stands: missing (a first run), read, or refused with the
// reason why. A file that cannot be read whole must never be rewritten from
// what little was read, and one far larger than six settings is not ours to
// load or rewrite.
struct Loaded {
    bool refused = false;
    std::string why;
    std::vector<std::string> lines;
};

Loaded Load(const std::string& path) {
    Loaded loaded;
    auto refuse = [&](const std::string& why) {
        loaded.refused = true;
        loaded.why = why;
        loaded.lines.clear();
        return loaded;
    };
    // Looked at before it is opened: opening a FIFO would wait for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse("it is not a regular file");
    const files::FileHandle f = files::OpenRead(path);
    if (f == files::kInvalidFile) {
        if (errno == ENOENT) return loaded;  // a dangling link too: its target is made by the first save
        return refuse(std::string("it cannot be read (") + std::strerror(errno) + ")");
    }
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        files::Close(f);
        return refuse("it is not a regular file");
    }
    if (st.st_size > static_cast<off_t>(kMaxFileBytes)) {
        files::Close(f);
        return refuse("it is larger than 1 MiB");
    }
    std::string text;
    char block[4096];
    for (;;) {
        errno = 0;
        const int64_t n = files::Read(f, block, sizeof block);
        if (n < 0) {
            const int saved = errno;
            files::Close(f);
            return refuse(std::string("it cannot be read (") + std::strerror(saved ? saved : EIO) + ")");
        }
        if (n == 0) break;
        text.append(block, static_cast<size_t>(n));
        if (text.size() > kMaxFileBytes) {  // grew while read
            files::Close(f);
            return refuse("it is larger than 1 MiB");
        }
    }
    files::Close(f);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        loaded.lines.emplace_back(text, at, end - at);
        at = end + 1;
    }
    return loaded;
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

// Writes the whole file beside the old one (or beside the file a link leads
// to), then renames it over: a reader sees the old file or the new one, never
// half of either, and a link stays a link.
std::string writeProblem;

bool Fail(const std::string& why) {
    writeProblem = why;
    return false;
}

bool ReplaceFile(const std::string& path, const std::vector<std::string>& lines) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!MakeFolders(folder)) return Fail(std::string("its folder cannot be made (") + std::strerror(errno) + ")");
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // A file the next start would refuse to read loses every setting in it.
    if (text.size() > kMaxFileBytes) return Fail("it would be larger than 1 MiB");

    files::SafeOutput out;
    std::string reason;
    if (!out.Begin(path, reason)) return Fail(reason);
    errno = 0;
    if (files::Write(out.Handle(), text.data(), static_cast<uint32_t>(text.size())) !=
        static_cast<int64_t>(text.size()))
        return Fail(std::string("it cannot be written (") + std::strerror(errno ? errno : EIO) + ")");
    return out.Commit(reason) || Fail(reason);
}

}  // namespace

std::string FilePath() { return ConfigFolder() + "/" + kFileName; }

size_t GetString(const char* section, const char* key, const char* fallback, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    std::string value = fallback ? fallback : "";
    if (section && key) {
        const std::vector<std::string> lines = Load(FilePath()).lines;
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

std::vector<std::pair<std::string, std::string>> ReadSection(const char* section) {
    std::vector<std::pair<std::string, std::string>> keys;
    const std::vector<std::string> lines = Load(FilePath()).lines;
    const size_t header = FindSection(lines, section);
    if (header == std::string::npos) return keys;
    const size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i) {
        std::string_view k, v;
        if (!KeyValue(lines[i], k, v)) continue;
        const bool seen = std::any_of(keys.begin(), keys.end(), [&](const auto& kv) { return SameName(kv.first, k); });
        if (!seen) keys.emplace_back(std::string(k), std::string(v));
    }
    return keys;
}

namespace {

// Puts one key's new value (null: no key) into the lines; false when it cannot be written.
bool Apply(std::vector<std::string>& lines, const char* section, const char* key, const char* value) {
    size_t header = FindSection(lines, section);
    if (!key) {  // no key: the whole section goes
        if (header != std::string::npos)
            lines.erase(lines.begin() + static_cast<long>(header),
                        lines.begin() + static_cast<long>(SectionEnd(lines, header)));
        return true;
    }
    if (!*key || std::strchr(key, '=') || std::strchr(key, '\n') || (value && std::strchr(value, '\n'))) return false;

    const std::string entry = value ? std::string(key) + "=" + value : std::string();
    if (header == std::string::npos) {
        if (!value) return true;
        // Appended piece by piece: "[" + std::string(...) trips gcc 12's -Wrestrict.
        lines.push_back(std::string("[").append(section).append("]"));
        lines.push_back(entry);
        return true;
    }
    size_t end = SectionEnd(lines, header);
    bool found = false;
    for (size_t i = header + 1; i < end;) {
        std::string_view k, v;
        if (!KeyValue(lines[i], k, v) || !SameName(k, key)) {
            ++i;
        } else if (value && !found) {
            lines[i++] = entry;
            found = true;
        } else {
            // A hand-made second line of the key would be read once this one has gone.
            lines.erase(lines.begin() + static_cast<long>(i));
            --end;
        }
    }
    if (found || !value) return true;
    // After the section's last entry, before the blank lines that end it.
    size_t at = end;
    while (at > header + 1 && Trim(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<long>(at), entry);
    return true;
}

}  // namespace

bool WriteStrings(const char* section, const std::vector<Entry>& entries) {
    if (!section || !*section) return false;
    const std::string path = FilePath();
    Loaded loaded = Load(path);
    if (loaded.refused) return Fail(loaded.why);
    std::vector<std::string>& lines = loaded.lines;
    // A value written as it stands leaves the file alone: no rewrite, no sync.
    const std::vector<std::string> before = lines;
    for (const Entry& e : entries) {
        if (!Apply(lines, section, e.key.c_str(), e.value ? e.value->c_str() : nullptr))
            return Fail("a value holds a line break");
    }
    return lines == before || ReplaceFile(path, lines);
}

bool WriteString(const char* section, const char* key, const char* value) {
    if (!key) {  // no key: the whole section goes, which one entry cannot say
        if (!section || !*section) return false;
        const std::string path = FilePath();
        Loaded loaded = Load(path);
        if (loaded.refused) return Fail(loaded.why);
        const std::vector<std::string> before = loaded.lines;
        Apply(loaded.lines, section, nullptr, nullptr);
        return loaded.lines == before || ReplaceFile(path, loaded.lines);
    }
    return WriteStrings(section, {{key, value ? std::optional<std::string>(value) : std::nullopt}});
}

std::string WriteProblem() { return writeProblem; }

std::string Problem() {
    const std::string path = FilePath();
    const Loaded loaded = Load(path);
    return loaded.refused ? "'" + path + "': " + loaded.why : std::string();
}

}  // namespace platform::profile
