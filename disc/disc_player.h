// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The digital "cdaudio" device. Drives and laptops today have no analog CD
// cable, so the player reads a disc's 44100 Hz stereo frames itself, plays them
// on the audio output and hands the same frames, as they are heard, to the CD
// line (platform/cd_line.h), which the recording input listens to.
//
// Sources, chosen by LENTARO_CD (see CreateDiscPlayer):
//   unset     the first CD drive libcdio finds, else the demo disc
//   demo      the built-in demo disc below; needs no file
//   none      no CD device: every open fails with 266 (no driver)
//   a path    a drive's device node; a disc image libcdio opens (.cue, .toc,
//             .nrg); an audio file libsndfile or FFmpeg reads (one track); or a
//             folder of audio files (one track each, sorted by name, at most 99,
//             255 minutes in all).
//             Audio files are read as they play, brought to 44100 Hz stereo
//             (libsamplerate) and padded with silence to a whole CD frame.
// A source that cannot be read (missing or unreadable path, an image or audio
// file that does not decode, an audio file of no length) leaves a device whose
// every open fails with 262, after one line on standard error naming the path
// and the reason. LENTARO_CDOUT names the ALSA PCM the player writes to
// (default "default"); without a usable output the disc still plays, silently.
//
// The demo disc, five tracks (notes in equal temperament, A4 = 440 Hz; every
// note begins on a whole second or half second of its track, with 10 ms fades):
//   1  0:45  the C major scale C4 D4 E4 F4 G4 A4 B4 C5, one note a second,
//            restarting every 8 s: second k of the track plays note k mod 8
//   2  1:00  a steady A4, 440 Hz, throughout
//   3  0:30  the A minor chord A3 C4 E4 (220, 261.63, 329.63 Hz) throughout
//   4  1:20  a melody in half-second notes, one 8 s phrase played ten times:
//            E4 E4 F4 G4 | G4 F4 E4 D4 | C4 C4 D4 E4 | E4 D4 D4 (rest)
//   5  0:25  a chromatic climb: second k plays A3 + k semitones, A3 to A5
// Both channels carry the same signal. The tracks lie end to end from 0:00.
//
// Times are whole seconds plus CD frames (75 a second), as a drive reports
// them. In TMSF the position counts from the start of the current track; in
// MSF it counts from the start of the disc plus the drive's 2 s lead-in. Seek
// and play-from take their time in the current time format (MSF after open).
// Position, current track and mode follow what has been heard, not what has
// been read ahead. On failure a status query leaves its value untouched.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc_source.h"
#include "platform/cd_audio.h"
#include "platform/cd_passage.h"
#include "platform/clock.h"

namespace platform::disc {

// Open error of a source that cannot be read: not one of the four codes the
// transport names, so it shows "Unknown open error".
constexpr int kCdErrorBadSource = kCdErrorHardware;

class DiscPlayer;

// `lentaroCd` is the value of LENTARO_CD, or nullptr when it is unset.
std::unique_ptr<DiscPlayer> CreateDiscPlayer(const char* lentaroCd, Clock& clock);
// The built-in demo disc, for tests and the harness.
std::unique_ptr<DiscPlayer> CreateDemoDiscPlayer(Clock& clock);

// On a clock that steps its listeners, frames advance as it steps (listener
// order 10, before the waveform devices, so a recording hears what was played
// in the same step); output is dropped or captured for tests. On the steady
// clock a player thread writes to ALSA, paced by the sound card.
class DiscPlayer : public CdAudioBackend, public CdPassageSource, private Clock::Listener {
public:
    // `disc` may be null (an empty drive). A non-zero `openError` makes every
    // open fail with it (no driver, a source that cannot be read).
    DiscPlayer(std::unique_ptr<DiscSource> disc, Clock& clock, int openError = 0);
    ~DiscPlayer() override;
    DiscPlayer(const DiscPlayer&) = delete;
    DiscPlayer& operator=(const DiscPlayer&) = delete;

    int Open(uint32_t* deviceId) override;
    int Close(uint32_t deviceId) override;
    int SetTimeFormat(uint32_t deviceId, uint32_t format) override;
    int Status(uint32_t deviceId, CdStatusItem item, uint32_t* value) override;
    int TrackLength(uint32_t deviceId, uint32_t track, uint32_t* msf) override;
    int Seek(uint32_t deviceId, uint32_t time) override;
    int Play(uint32_t deviceId) override;
    int PlayFrom(uint32_t deviceId, uint32_t time) override;
    int Pause(uint32_t deviceId) override;
    int Stop(uint32_t deviceId) override;
    int DoorOpen(uint32_t deviceId) override;
    int DoorClosed(uint32_t deviceId) override;
    int SetPassage(uint32_t deviceId, uint32_t fromTmsf, uint32_t toTmsf, PassageEnd atEnd) override;
    int SetLive(uint32_t deviceId, int speedPercent, int cents) override;

    // A passage read straight from the source (the player is installed as
    // the CdPassageSource while it lives).
    bool PassageFrames(uint32_t fromTmsf, uint32_t toTmsf, uint64_t* from, uint64_t* to) override;
    void ReadPassage(uint64_t frame, int16_t* interleavedStereo, size_t frames) override;

    // A source opened while the program runs takes the place of the one in the
    // drive, as a disc change: the drive stops, the door is shut, and a device
    // that could not open for want of a source opens from now on.
    void ChangeSource(std::unique_ptr<DiscSource> disc);
    // The source's names, as of the disc last read; empty where it has none.
    std::string DiscTitle() const;
    std::string TrackTitle(int track) const;

    // Test controls.
    void InsertDisc(std::unique_ptr<DiscSource> disc);  // closes the door on it
    void RemoveDisc();                                  // the drive is empty
    void SetHeldElsewhere(bool held);                   // opens fail with 291
    void ForceOpenError(int code);                      // 0 for none
    void RefuseDirectReads(bool refuse);                // passages play in real time
    bool IsOpen() const;
    bool IsPlaying() const;
    uint64_t PositionFrame() const;  // frames heard from the start of the disc
    // Stepped clock: keep the first `maxFrames` stereo frames played from now
    // on (0 drops them again).
    void CaptureOutput(size_t maxFrames);
    std::vector<int16_t> CapturedOutput() const;

    // Both test-disc makers, in generated_disc.h, are reachable from here too.
    static std::unique_ptr<DiscSource> MakeSyntheticDisc(const std::vector<uint32_t>& secondsPerTrack);

private:
    struct State;
    class RealOutput;

    void AdvanceTo(uint64_t nowMs) override;
    void PutIn(std::unique_ptr<DiscSource> disc, bool clearOpenError);

    Clock& clock_;
    std::unique_ptr<State> state_;
    std::unique_ptr<RealOutput> real_;
};

}  // namespace platform::disc
