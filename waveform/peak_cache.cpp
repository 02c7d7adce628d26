// SPDX-License-Identifier: GPL-3.0-or-later
#include "waveform/peak_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/safe_output.h"
#include "platform/user_folders.h"

namespace waveform {

namespace {

namespace fs = std::filesystem;

// Keeps computed peaks on disk and returns them only while the source still matches. Store and
// Load each stamp the source and build the same header from that stamp and the key, so a
// difference in either makes the comparison fail. A file holds the header, the peak bytes and a
// hash over both. Load renews the file's time and Store ends with a trim by age, so the files
// least recently used go first.
constexpr char kMagic[8] = {'L', 'N', 'T', 'P', 'E', 'A', 'K', '1'};
constexpr const char* kPrefix = "peaks-";
constexpr const char* kSuffix = ".lwp";

uint64_t Fnv(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Little-endian fields in a byte string.
template <typename T>
void Put(std::string& out, T v) {
    // Lowest byte first whatever the machine: 0x0102 as a uint32_t becomes 02 01 00 00.
    for (size_t i = 0; i < sizeof v; ++i) out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
}

struct Reader {
    const std::string& in;
    size_t at = 0;
    template <typename T>
    bool Get(T* v) {
        // Needs at to be no greater than the size, as the unsigned subtraction would wrap. A field
        // cut short leaves at and *v untouched.
        if (in.size() - at < sizeof(T)) return false;
        uint64_t x = 0;
        for (size_t i = 0; i < sizeof(T); ++i) x |= uint64_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
        at += sizeof(T);
        *v = static_cast<T>(x);
        return true;
    }
};

int64_t ModifiedNs(const struct stat& s) { return int64_t{s.st_mtim.tv_sec} * 1000000000 + s.st_mtim.tv_nsec; }

// Everything a file must agree with before its peaks count.
std::string Header(const CacheKey& key, uint64_t size, int64_t modified) {
    // The length is given because kMagic has no terminating zero.
    std::string h(kMagic, sizeof kMagic);
    Put<uint32_t>(h, static_cast<uint32_t>(key.track));
    Put<uint64_t>(h, key.frames);
    Put<uint64_t>(h, size);
    Put<int64_t>(h, modified);
    // Peaks made with another number of frames per peak are refused through this field.
    Put<uint32_t>(h, platform::kPeakFrames);
    Put<uint32_t>(h, static_cast<uint32_t>(key.source.size()));
    h += key.source;
    return h;
}

}  // namespace

std::string CacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // The desktop's rule: a relative path there is to be ignored.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/lentaro";
    return platform::folders::Home() + "/.cache/lentaro";
}

bool SourceStamp(const std::string& path, uint64_t* size, int64_t* modifiedNs) {
    struct stat s{};
    if (path.empty() || stat(path.c_str(), &s) != 0) return false;
    if (S_ISREG(s.st_mode)) {
        *size = static_cast<uint64_t>(s.st_size);
        *modifiedNs = ModifiedNs(s);
        return true;
    }
    if (!S_ISDIR(s.st_mode)) return false;
    // A folder's tracks are its files: any of them changed, added or gone
    // changes the stamp.
    uint64_t total = 0;
    // Starts from the folder's own time: removing or renaming a file updates that, while the
    // remaining files keep theirs.
    int64_t newest = ModifiedNs(s);
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(path, ec)) {
        struct stat f{};
        // Subfolders are passed over, so only files directly in the folder count.
        if (stat(e.path().c_str(), &f) != 0 || !S_ISREG(f.st_mode)) continue;
        total += static_cast<uint64_t>(f.st_size);
        newest = std::max(newest, ModifiedNs(f));
    }
    if (ec) return false;
    *size = total;
    *modifiedNs = newest;
    return true;
}

std::string PeakCache::FileOf(const CacheKey& key) const {
    std::string name = key.source;
    // The separator keeps path "a1" with track 2 apart from path "a" with track 12. The length is
    // not in the name, so a track whose length changed overwrites its old file.
    name += '\n';
    name += std::to_string(key.track);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv(name.data(), name.size())));
    return folder_ + "/" + kPrefix + hex + kSuffix;
}

std::shared_ptr<platform::WavePeaks> PeakCache::Load(const CacheKey& key) const {
    uint64_t size = 0;
    int64_t modified = 0;
    if (!SourceStamp(key.source, &size, &modified)) return nullptr;
    std::ifstream file(FileOf(key), std::ios::binary);
    if (!file) return nullptr;
    const std::string header = Header(key, size, modified);
    // Rounded up, since a last partial group of frames has a peak too; each peak takes two bytes.
    const uint64_t peaks = (key.frames + platform::kPeakFrames - 1) / platform::kPeakFrames;
    const uint64_t expected = header.size() + 2 * peaks + sizeof(uint64_t);
    std::string in;
    in.resize(static_cast<size_t>(expected) + 1);  // one more byte shows a longer file
    file.read(in.data(), static_cast<std::streamsize>(in.size()));
    // Asking for one byte too many makes the stream fail on a good file, so the count decides and
    // not the stream's state.
    if (static_cast<uint64_t>(file.gcount()) != expected) return nullptr;
    in.resize(static_cast<size_t>(expected));
    // Also catches two keys whose names hash alike, because the header holds the full path and
    // track.
    if (in.compare(0, header.size(), header) != 0) return nullptr;
    Reader r{in, static_cast<size_t>(expected - sizeof(uint64_t))};
    uint64_t sum = 0;
    if (!r.Get(&sum) || sum != Fnv(in.data(), static_cast<size_t>(expected - sizeof(uint64_t)))) return nullptr;
    std::vector<int8_t> fine(static_cast<size_t>(2 * peaks));
    std::memcpy(fine.data(), in.data() + header.size(), fine.size());
    auto out = std::make_shared<platform::WavePeaks>(key.frames);
    if (!out->Load(fine)) return nullptr;
    // Used: the last to go when the folder is trimmed.
    std::error_code ec;
    // A failure here is ignored: the peaks are still good, and the file merely looks older to
    // Trim.
    fs::last_write_time(FileOf(key), fs::file_time_type::clock::now(), ec);
    return out;
}

bool PeakCache::Store(const CacheKey& key, const platform::WavePeaks& peaks) const {
    uint64_t size = 0;
    int64_t modified = 0;
    if (!peaks.Complete() || peaks.TotalFrames() != key.frames || !SourceStamp(key.source, &size, &modified))
        return false;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    std::string data = Header(key, size, modified);
    data.append(reinterpret_cast<const char*>(peaks.Fine().data()), peaks.Fine().size());
    // The hash is computed before Put appends it, so it covers header and peaks but not itself,
    // the same range Load checks.
    Put<uint64_t>(data, Fnv(data.data(), data.size()));
    platform::files::SafeOutput out;
    std::string reason;
    if (!out.Begin(FileOf(key), reason)) return false;
    if (platform::files::Write(out.Handle(), data.data(), static_cast<uint32_t>(data.size())) !=
        static_cast<int64_t>(data.size()))
        return false;
    if (!out.Commit(reason)) return false;
    // Runs after the commit so that the new file counts towards the total.
    Trim();
    return true;
}

void PeakCache::Trim() const {
    struct Entry {
        fs::path path;
        uint64_t size;
        int64_t modified;
    };
    std::vector<Entry> entries;
    uint64_t total = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_, ec)) {
        const std::string name = e.path().filename().string();
        // Files without both prefix and suffix are neither counted nor deleted.
        if (name.rfind(kPrefix, 0) != 0 || name.size() < std::strlen(kSuffix) ||
            name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) != 0)
            continue;
        struct stat s{};
        // lstat does not follow links, so a symbolic link is skipped and its target's size never
        // enters the total.
        if (lstat(e.path().c_str(), &s) != 0 || !S_ISREG(s.st_mode)) continue;
        entries.push_back({e.path(), static_cast<uint64_t>(s.st_size), ModifiedNs(s)});
        total += static_cast<uint64_t>(s.st_size);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    for (const Entry& e : entries) {
        if (total <= maxBytes_) break;
        // The total drops only when a file is really removed; otherwise the next oldest is tried.
        // With a 64 MiB limit and three 30 MiB files, removing one brings 90 down to 60 and the
        // loop stops.
        if (fs::remove(e.path, ec)) total -= e.size;
    }
}

}  // namespace waveform
