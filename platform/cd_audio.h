// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "cdaudio" device: what the CD transport sends to the drive and what it
// gets back. Times are packed: TMSF (track, minute, second, frame; lowest byte
// first) and MSF (minute, second, frame). Every call returns 0 on success and an
// error code otherwise. Play calls return at once and play on to the end of the
// disc; door calls do not wait.
#include <cstdint>

namespace platform {

constexpr uint32_t kTimeFormatMsf = 2;
constexpr uint32_t kTimeFormatTmsf = 10;
constexpr uint32_t kModePlay = 526;
constexpr uint32_t kModeStop = 525;
constexpr uint32_t kModePause = 529;
constexpr uint32_t kModeOpen = 530;
constexpr uint32_t kModeNotReady = 524;

constexpr int kCdOk = 0;
constexpr int kCdErrorCannotLoadDriver = 266;
constexpr int kCdErrorDeviceOpen = 265;
constexpr int kCdErrorDuplicateAlias = 289;
constexpr int kCdErrorMustUseShareable = 291;
constexpr int kCdErrorInvalidDevice = 257;
constexpr int kCdErrorHardware = 262;
constexpr int kCdErrorOutOfRange = 282;

// What the drive does when it reaches the end of the passage it was told.
enum class PassageEnd { None, Loop, Stop };

// The live speed (percent of the original tempo) and pitch (cents) a drive
// plays at; 100 and 0 play the frames untouched.
constexpr int kLiveSpeedMin = 25;
constexpr int kLiveSpeedMax = 150;
constexpr int kLivePitchLimit = 1200;  // either way

enum class CdStatusItem { MediaPresent, NumberOfTracks, CurrentTrack, Position, Mode };

inline uint32_t PackTmsf(uint32_t track, uint32_t minute, uint32_t second, uint32_t frame) {
    return (track & 0xFF) | (minute & 0xFF) << 8 | (second & 0xFF) << 16 | (frame & 0xFF) << 24;
}
inline uint32_t PackMsf(uint32_t minute, uint32_t second, uint32_t frame) {
    return (minute & 0xFF) | (second & 0xFF) << 8 | (frame & 0xFF) << 16;
}
inline uint32_t TmsfTrack(uint32_t t) { return t & 0xFF; }
inline uint32_t TmsfMinute(uint32_t t) { return (t >> 8) & 0xFF; }
inline uint32_t TmsfSecond(uint32_t t) { return (t >> 16) & 0xFF; }
inline uint32_t TmsfFrame(uint32_t t) { return (t >> 24) & 0xFF; }
inline uint32_t MsfMinute(uint32_t t) { return t & 0xFF; }
inline uint32_t MsfSecond(uint32_t t) { return (t >> 8) & 0xFF; }
inline uint32_t MsfFrame(uint32_t t) { return (t >> 16) & 0xFF; }
// Sectors (75 a second) from the track's start, and back.
inline uint32_t TmsfSectors(uint32_t t) { return (TmsfMinute(t) * 60 + TmsfSecond(t)) * 75 + TmsfFrame(t); }
inline uint32_t MsfSectors(uint32_t t) { return (MsfMinute(t) * 60 + MsfSecond(t)) * 75 + MsfFrame(t); }
inline uint32_t TmsfAtSectors(uint32_t track, uint32_t sectors) {
    return PackTmsf(track, sectors / (75 * 60), sectors / 75 % 60, sectors % 75);
}

class CdAudioBackend {
public:
    virtual ~CdAudioBackend() = default;

    virtual int Open(uint32_t* deviceId) = 0;  // device type "cdaudio"
    virtual int Close(uint32_t deviceId) = 0;
    virtual int SetTimeFormat(uint32_t deviceId, uint32_t format) = 0;
    // Position is reported in the current time format (TMSF or MSF).
    virtual int Status(uint32_t deviceId, CdStatusItem item, uint32_t* value) = 0;
    virtual int TrackLength(uint32_t deviceId, uint32_t track, uint32_t* msf) = 0;
    virtual int Seek(uint32_t deviceId, uint32_t tmsf) = 0;
    virtual int Play(uint32_t deviceId) = 0;                  // from where it stands
    virtual int PlayFrom(uint32_t deviceId, uint32_t tmsf) = 0;
    virtual int Pause(uint32_t deviceId) = 0;
    virtual int Stop(uint32_t deviceId) = 0;
    virtual int DoorOpen(uint32_t deviceId) = 0;
    virtual int DoorClosed(uint32_t deviceId) = 0;
    // The passage from `fromTmsf` up to (not including) `toTmsf`, both TMSF
    // whatever the time format: playing on into its end, the drive loops back
    // to its start (a few ms crossfaded across the join) or stops there, to
    // the CD frame. PassageEnd::None, or an end not after the start, forgets
    // it. Seek, play and stop keep it.
    virtual int SetPassage(uint32_t deviceId, uint32_t fromTmsf, uint32_t toTmsf, PassageEnd atEnd) = 0;
    // How fast and how high what plays is heard: percent of the original
    // tempo (25..150) and cents (-1200..1200). 100 and 0 play the frames
    // untouched. A change while playing is heard at once, with no break; out
    // of range values are refused. Position stays the source's.
    virtual int SetLive(uint32_t deviceId, int speedPercent, int cents) = 0;
};

void InstallCdAudioBackend(CdAudioBackend* backend);
CdAudioBackend& CdAudio();

}  // namespace platform
