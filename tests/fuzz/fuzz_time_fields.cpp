// SPDX-License-Identifier: GPL-3.0-or-later
// The typed mm:ss texts (with tenths where typed): both parsers against a
// plain reading of the rules, then the same text committed with Enter in a CD
// field and a wave field of the live window, whose offset must follow the
// rules and whose shown time must be the time in force.
//
// Input: byte 0 the current track's minutes, byte 1 its seconds (mod 60),
// byte 2 the track number (1 to 60; above 49 the disc's length limits it),
// byte 3 which fields, wave type, rate and width and whether the track lies
// past the disc's count (no length), bytes 4 to 7 the played file's length;
// the rest is the text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cd/cd_player.h"
#include "platform/time_field_text.h"
#include "resources/control_ids.h"
#include "tests/fuzz/check.h"
#include "session/session.h"
#include "tests/support/cd_access.h"
#include "tests/support/harness.h"
#include "tests/support/wave_access.h"
#include "wave/section_fields.h"
#include "wave/wave_player.h"

namespace {

Harness* harness = nullptr;

bool IsSeparator(char c) { return std::strchr(":,. /", c) != nullptr && c != '\0'; }

// The rules read literally: tokens between runs of separators, each one or two
// digits; only the first two count.
bool Tokens(std::string_view text, std::vector<int>& values) {
    values.clear();
    std::string token;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsSeparator(text[i])) {
            if (!token.empty()) {
                if (token.size() > 2) return false;
                values.push_back(std::atoi(token.c_str()));
                token.clear();
            }
            continue;
        }
        if (text[i] < '0' || text[i] > '9') return false;
        token += text[i];
    }
    return !values.empty();
}

// A time may end in a fraction: a last '.' and digits, after a text that
// separates two numbers, rounded half up to tenths (10: the next second); the
// rest is read as before. -1: no fraction.
int SplitTenths(std::string_view& text) {
    const size_t point = text.rfind('.');
    if (point == std::string_view::npos || point + 1 == text.size()) return -1;
    double fraction = 0, scale = 0.1;
    for (size_t i = point + 1; i < text.size(); ++i, scale /= 10) {
        if (text[i] < '0' || text[i] > '9') return -1;
        if (i < point + 4) fraction += (text[i] - '0') * scale;
    }
    for (size_t i = 1; i < point; ++i)
        if (IsSeparator(text[i]) && !IsSeparator(text[i - 1])) {
            text = text.substr(0, point);
            return static_cast<int>(fraction * 10 + 0.5 + 1e-9);
        }
    return -1;
}

// The wave time of a text in tenths of a second, or false when it is rejected.
bool WaveTenths(std::string_view text, uint32_t* tenths) {
    std::vector<int> values;
    const int typed = SplitTenths(text);
    if (!Tokens(text, values)) return false;
    const int seconds = values.size() == 1 ? values[0] : values[0] * 60 + values[1];
    *tenths = std::min<uint32_t>(static_cast<uint32_t>(seconds * 10 + std::max(typed, 0)), 60399);
    return true;
}

void CheckWaveParser(std::string_view text) {
    uint32_t expected = 0;
    const bool valid = WaveTenths(text, &expected);
    uint32_t tenths = 0xDEADBEEF;
    const bool accepted = wave::ParseWaveTime(text, &tenths);
    CHECK(accepted == valid);
    if (!accepted) return;
    CHECK(tenths == expected);
    CHECK(tenths <= 60399);
}

void CheckCdParser(cd::CDPlayer& cd, std::string_view text) {
    const uint32_t length = cd.LengthOfTrack(cd.CurrentTrack());
    const int lm = static_cast<int>(platform::MsfMinute(length)), ls = static_cast<int>(platform::MsfSecond(length));
    std::vector<int> values;
    std::string_view whole = text;
    const int typed = SplitTenths(whole);
    const bool tenths = typed >= 0;
    // With no length to limit against nothing is taken.
    const bool expected = Tokens(whole, values) && (lm > 0 || ls > 0);
    if (expected && typed == 10) {  // rounded up into the next second
        if (values.size() == 1) values[0] += 1;
        else if (++values[1] == 60) values[1] = 0, values[0] += 1;
    }
    uint32_t tmsf = 0xDEADBEEF;
    const bool accepted = cd.ParseCdTime(text, &tmsf);
    CHECK(accepted == expected);
    if (!accepted) return;
    const uint32_t frame = platform::TmsfFrame(tmsf);
    CHECK(frame < 75 && (tenths || frame == 0));
    tmsf = platform::PackTmsf(platform::TmsfTrack(tmsf), platform::TmsfMinute(tmsf), platform::TmsfSecond(tmsf), 0);
    int minute = 0, second = values[0];
    if (values.size() >= 2) {
        minute = std::min(values[0], lm);
        second = values[1];
    }
    if (minute == lm) {
        second = std::min(second, ls - 1);
        if (second == -1) minute -= 1, second = 59;
    } else {
        second = std::min(second, 59);
    }
    CHECK(tmsf == platform::PackTmsf(static_cast<uint32_t>(cd.CurrentTrack()), static_cast<uint32_t>(minute),
                                     static_cast<uint32_t>(second), 0));
    // A CD time never reaches the track's length.
    CHECK(minute * 60 + second < lm * 60 + ls);
    CHECK(second >= 0 && second <= 59);
}

// "%02i:%02i": two or more digits, a colon, two digits.
bool IsWholeFieldTime(const std::string& text, uint32_t* seconds) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2 || text.size() != colon + 3) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != colon && (text[i] < '0' || text[i] > '9')) return false;
    const uint32_t s = static_cast<uint32_t>(std::atoi(text.c_str() + colon + 1));
    *seconds = static_cast<uint32_t>(std::atoi(text.c_str())) * 60 + s;
    return s <= 59;
}

// "%02i:%02i", or "%02i:%02i.%i" with tenths from 1 to 9; *tenths is the whole
// time in tenths of a second and *hasTenths whether it was shown with them.
bool IsFieldTime(const std::string& text, uint32_t* tenths, bool* hasTenths) {
    std::string whole = text;
    *hasTenths = whole.size() > 2 && whole[whole.size() - 2] == '.';
    int digit = 0;
    if (*hasTenths) {
        digit = whole.back() - '0';
        if (digit < 1 || digit > 9) return false;
        whole.resize(whole.size() - 2);
    }
    uint32_t seconds = 0;
    if (!IsWholeFieldTime(whole, &seconds)) return false;
    *tenths = seconds * 10 + static_cast<uint32_t>(digit);
    return true;
}

void CommitCdField(Harness& h, int id, std::string_view text) {
    cd::CDPlayer& cd = *h.Session().Cd();
    const uint32_t before = id == ids::kCycleStartField ? cd.CycleStart() : cd.CycleEnd();
    uint32_t parsed = 0;
    const std::string_view typed = text.substr(0, platform::kTimeFieldChars);
    const bool accepted = id == ids::kCycleStartField ? cd.ParseCdTime(typed, &parsed) : cd.ParseCdEndTime(typed, &parsed);
    h.Ui().SetText(h.Main(), id, std::string(text));
    h.Enter(id);
    const uint32_t after = id == ids::kCycleStartField ? cd.CycleStart() : cd.CycleEnd();
    CHECK(after == (accepted ? parsed : before));
    // Shown as "mm:ss", or "mm:ss.t" when the time has tenths.
    std::string shownText = h.Text(id);
    std::string_view field = shownText;
    const bool tenths = SplitTenths(field) >= 0;
    CHECK(tenths == (platform::TmsfFrame(after) != 0));
    shownText.resize(field.size());
    uint32_t shown = 0;
    CHECK(IsWholeFieldTime(shownText, &shown));
    CHECK(shown == platform::TmsfMinute(after) * 60 + platform::TmsfSecond(after));
}

// The offset a wave time gives: A x time, halved for Octave Down, rounded
// down to a byte; a 16-bit start up to a whole sample. Then limited.
void CommitWaveField(Harness& h, int id, std::string_view text) {
    const wave::WavePlayer& wave = h.Wave();
    wave::WavePlayerTestAccess raw(h.Session().WaveEngine());
    const bool start = id == ids::kSectionStartField;
    const bool octaveDown = wave.PlayedFileIndex() == 0;
    const uint32_t played = wave.File(wave.PlayedFileIndex()).length;
    const uint64_t perSecond = wave.Format()->avgBytesPerSec, perTenthByte = octaveDown ? 20 : 10;
    const uint32_t& offset = start ? raw.sectionStart : raw.sectionEnd;
    uint64_t expected = offset;
    uint32_t typed = 0;
    const bool accepted = WaveTenths(text.substr(0, platform::kTimeFieldChars), &typed);
    bool limited = false;
    if (accepted) {
        expected = perSecond * typed / perTenthByte;
        if (start && wave.Format()->blockAlign == 2 && expected % 2 == 1) expected += 1;
        const uint64_t low = start ? 0 : wave.SectionStart(), high = start ? wave.SectionEnd() : played;
        limited = expected < low || expected > high;
        expected = std::clamp(expected, low, high);
    }
    h.Ui().SetText(h.Main(), id, std::string(text));
    h.Enter(id);
    CHECK(offset == expected);
    CHECK(wave.SectionStart() <= wave.SectionEnd());
    CHECK(wave.SectionEnd() <= played);
    // Shown as typed when it was taken as typed; else the time in force,
    // less than a tenth early (and no more than a byte late).
    uint32_t shown = 0;
    bool hasTenths = false;
    CHECK(IsFieldTime(h.Text(id), &shown, &hasTenths));
    if (accepted && !limited) {
        CHECK(shown == typed);
    } else {
        const uint64_t inForce = uint64_t{offset} * perTenthByte;  // tenths x A
        CHECK(shown * perSecond <= inForce + perTenthByte);
        CHECK(inForce < (shown + 1) * perSecond);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness = new Harness();
    // Closed before the window system it runs on goes at exit: the engines
    // it owns reach the window system as they are destroyed.
    std::atexit([] { delete harness; });
    if (!harness->Started()) {
        std::fprintf(stderr, "the program did not start (exit code %d)\n", harness->StartExitCode());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 8, size - 8);
    CheckWaveParser(text);

    // The current track, of a length the disc might report.
    Harness& h = *harness;
    cd::CDPlayer& cd = *h.Session().Cd();
    cd::CDPlayerTestAccess disc(cd);
    disc.currentTrack = 1 + data[2] % 60;
    disc.trackCount = (data[3] & 0x40) ? disc.currentTrack - 1 : disc.currentTrack;
    for (int32_t n = 0; n < cd::kMaxTracks; ++n) disc.trackLengths[n] = platform::PackMsf(data[0], data[1] % 60, 0);
    CheckCdParser(cd, text);
    CommitCdField(h, (data[3] & 1) ? ids::kCycleEndField : ids::kCycleStartField, text);

    // A finished recording of the given length in the given format.
    wave::WavePlayer& wave = h.Session().WaveEngine();
    wave::WavePlayerTestAccess raw(wave);
    wave::WaveSettings settings = wave.Settings();
    settings.playback = (data[3] >> 1) & 1 ? wave::PlaybackMode::RealPitch : wave::PlaybackMode::OctaveDown;
    settings.rateIndex = (data[3] >> 2) & 3;
    settings.bitsIndex = (data[3] >> 4) & 1;
    raw.recordingAvailable = false;  // so that the format follows the settings
    wave.ApplySettings(settings);
    uint32_t length;
    std::memcpy(&length, data + 4, sizeof length);
    raw.files[0].length = raw.files[1].length = length;
    raw.recordingAvailable = true;
    wave::ResetWaveSection(wave, h.Main());
    CHECK(wave.SectionStart() == 0 && wave.SectionEnd() == length);
    CommitWaveField(h, (data[3] & 0x20) ? ids::kSectionEndField : ids::kSectionStartField, text);
    CommitWaveField(h, (data[3] & 0x20) ? ids::kSectionStartField : ids::kSectionEndField, text);
    return 0;
}
