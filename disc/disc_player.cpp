// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/disc_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "disc/alsa_sink.h"
#include "disc/generated_disc.h"
#include "disc/live_stretch.h"
#include "platform/cd_line.h"
#include "platform/loop_crossfade.h"

namespace platform::disc {

namespace {
enum class Mode { Stopped, Playing, Paused };
enum class DoorMove { None, Open, Close };

constexpr uint32_t kLeadInSectors = 2 * kSectorsPerSecond;
// A stepped clock moves 1 ms at a time: 44 or 45 frames.
constexpr size_t kVirtualChunk = 64;
// The player thread writes 10 ms at a time and stays at most 40 ms ahead of
// the steady clock when the output does not block (ALSA's null and file plugins).
constexpr size_t kRealChunk = kFramesPerSecond / 100;
constexpr uint64_t kRealLead = 4 * kRealChunk;
// A looped passage's last 5 ms fade into the 5 ms before its start, so the
// join is as smooth as the music is there.
constexpr size_t kJoinFrames = 221;
}  // namespace

namespace {

// The source and the passage as they were when a read was asked for.
struct ReadPlan {
    std::shared_ptr<DiscSource> disc;
    PassageEnd passageEnd;
    uint64_t passageFrom, passageTo;
    bool PassageAhead(uint64_t frame) const { return passageEnd != PassageEnd::None && frame < passageTo; }
};

// Reads frames as they are to be heard: in a looped passage the last
// kJoinFrames before its end are crossfaded with those before its start,
// which the loop then continues from.
void ReadPlayed(const ReadPlan& plan, uint64_t frame, int16_t* out, size_t n, int16_t* joinSource) {
    plan.disc->Read(frame, out, n);
    if (plan.passageEnd != PassageEnd::Loop || !plan.PassageAhead(frame)) return;
    const uint64_t fade = std::min<uint64_t>(kJoinFrames, plan.passageTo - plan.passageFrom);
    platform::LoopCrossfade join;
    if (!platform::PlanLoopCrossfade(plan.passageFrom, plan.passageTo, fade, 1, frame, n, &join)) return;
    const auto count = static_cast<size_t>(join.frames);
    const auto silent = static_cast<size_t>(join.silent);
    std::fill(joinSource, joinSource + 2 * silent, int16_t{0});
    if (count > silent) plan.disc->Read(join.leadFrom, joinSource + 2 * silent, count - silent);
    int16_t* at = out + 2 * join.offset;
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 2; ++c) {
            const float mixed = platform::CrossfadeMix(static_cast<float>(at[2 * i + c]),
                                                       static_cast<float>(joinSource[2 * i + c]),
                                                       join.firstIndex + i, fade);
            at[2 * i + c] = platform::RoundToInt16(mixed);
        }
    }
}

// Source frames for the stretcher from `feedAt`, as the untouched path would
// play them: round a looped passage without a break, up to a passage's stop
// or `end`. The CD line gets the source's own frames.
size_t FeedFrom(const ReadPlan& plan, uint64_t end, uint64_t& feedAt, int16_t* out, size_t want, int16_t* joinSource) {
    size_t done = 0;
    while (done < want && feedAt < end) {
        const bool ahead = plan.PassageAhead(feedAt);
        uint64_t n = std::min<uint64_t>(want - done, end - feedAt);
        if (ahead) n = std::min(n, plan.passageTo - feedAt);
        ReadPlayed(plan, feedAt, out + 2 * done, static_cast<size_t>(n), joinSource);
        CdLine::Instance().Write(out + 2 * done, static_cast<size_t>(n), static_cast<uint32_t>(feedAt));
        feedAt += n;
        done += static_cast<size_t>(n);
        if (ahead && feedAt == plan.passageTo) {
            if (plan.passageEnd != PassageEnd::Loop) break;
            feedAt = plan.passageFrom;
        }
    }
    return done;
}

}  // namespace

struct DiscPlayer::State {
    mutable std::mutex mutex;
    // Held while the source is read outside `mutex`: one reader at a time.
    std::mutex readMutex;
    std::condition_variable wake;
    bool stepped = false;  // the clock steps the player; no player thread
    // Shared with the player thread while it moves a tray or reloads a drive
    // without the lock, so a source changed meanwhile outlives that call.
    std::shared_ptr<DiscSource> disc;
    int openError = 0;
    int forcedError = 0;
    bool held = false;
    bool refuseDirect = false;

    bool open = false;
    uint32_t deviceId = 0;
    uint32_t nextId = 1;
    uint32_t timeFormat = kTimeFormatMsf;

    bool doorOpen = false;
    bool media = false;
    DoorMove pendingDoor = DoorMove::None;  // a real tray the player thread moves
    Mode mode = Mode::Stopped;
    uint64_t position = 0;    // frames heard from the start of the disc
    uint64_t generation = 0;  // changes at every play, seek or stop the thread must follow
    PassageEnd passageEnd = PassageEnd::None;
    uint64_t passageFrom = 0;  // frames of the disc; the end is not played
    uint64_t passageTo = 0;
    int16_t joinSource[2 * kJoinFrames] = {};  // for reads on virtual time
    bool quit = false;
    // Live speed and pitch. Engaged at a play when not at 100 % and 0, or by a
    // change while playing; it stays engaged until the next halt, so a return
    // to 100 % glides rather than jumps.
    LiveStretch live;
    bool liveOn = false;
    bool liveRestart = true;  // the next render starts a fresh stream
    uint64_t feedAt = 0;      // the next source frame the stretcher takes

    uint64_t lastMs = 0;
    int16_t chunk[2 * kVirtualChunk] = {};
    std::vector<int16_t> captured;
    size_t captureLimit = 0;
    // The source's titles as of its last read, copied where the player thread
    // may be reading the disc again.
    std::string discTitle;
    std::vector<std::string> trackTitles;

    int CheckId(uint32_t id) const { return open && id == deviceId ? kCdOk : kCdErrorInvalidDevice; }
    uint64_t End() const { return media ? disc->TotalFrames() : 0; }
    // A drive without a disc in it has no tracks.
    void Load() {
        media = disc && disc->TrackCount() > 0;
        CopyTitles();
    }
    // Called on the thread that last read the disc's table of contents.
    void CopyTitles() {
        discTitle = media ? disc->DiscTitle() : std::string();
        trackTitles.clear();
        for (int t = 1; media && t <= disc->TrackCount(); ++t) trackTitles.push_back(disc->TrackTitle(t));
    }

    void Halt(Mode next) {
        mode = next;
        ++generation;
        CdLine::Instance().SetPlaying(next == Mode::Playing);
        liveOn = live.Active();
        liveRestart = true;
    }

    uint32_t Tmsf(uint64_t frame) const {
        const int track = disc->TrackAt(frame);
        const uint64_t sectors = frame / kFramesPerSector - disc->TrackStart(track);
        return PackTmsf(track, static_cast<uint32_t>(sectors / (60 * kSectorsPerSecond)),
                        static_cast<uint32_t>(sectors / kSectorsPerSecond % 60),
                        static_cast<uint32_t>(sectors % kSectorsPerSecond));
    }

    static uint32_t Msf(uint64_t sectors) {
        return PackMsf(static_cast<uint32_t>(sectors / (60 * kSectorsPerSecond)),
                       static_cast<uint32_t>(sectors / kSectorsPerSecond % 60),
                       static_cast<uint32_t>(sectors % kSectorsPerSecond));
    }

    // A time in the current format as a frame of the disc; false when it names
    // no track of this disc. Times past the end of the disc stop at its end.
    bool FrameOf(uint32_t time, uint64_t* frame) const {
        uint64_t sector;
        if (timeFormat == kTimeFormatTmsf) {
            const int track = static_cast<int>(TmsfTrack(time));
            if (track < 1 || track > disc->TrackCount()) return false;
            sector = disc->TrackStart(track) +
                     (uint64_t{TmsfMinute(time)} * 60 + TmsfSecond(time)) * kSectorsPerSecond + TmsfFrame(time);
        } else {
            const uint64_t absolute =
                (uint64_t{MsfMinute(time)} * 60 + MsfSecond(time)) * kSectorsPerSecond + MsfFrame(time);
            sector = absolute > kLeadInSectors ? absolute - kLeadInSectors : 0;
        }
        *frame = std::min(sector * kFramesPerSector, End());
        return true;
    }

    // The passage applies to play that has not yet passed its end.
    bool PassageAhead(uint64_t frame) const { return passageEnd != PassageEnd::None && frame < passageTo; }
    // How many of `want` frames from `frame` play before the passage ends.
    size_t RunBeforePassageEnd(uint64_t frame, size_t want) const {
        return PassageAhead(frame) ? static_cast<size_t>(std::min<uint64_t>(want, passageTo - frame)) : want;
    }

    // What a read needs of the state, taken under the lock, so the read
    // itself can go on without it.
    ReadPlan Plan() const { return {disc, passageEnd, passageFrom, passageTo}; }
    void ReadPlayed(uint64_t frame, int16_t* out, size_t n) { disc::ReadPlayed(Plan(), frame, out, n, joinSource); }

    // Output frames through the stretcher; a fresh stream starts at `from`.
    size_t RenderLive(int16_t* out, size_t n, uint64_t from) {
        if (liveRestart) {
            live.Flush();
            feedAt = from;
            liveRestart = false;
        }
        const ReadPlan plan = Plan();
        const uint64_t end = End();
        return live.Render(out, n, [&](int16_t* buf, size_t want) {
            return FeedFrom(plan, end, feedAt, buf, want, joinSource);
        });
    }

    // The source frame being heard while `backlog` source frames given to the
    // stretcher have not been heard.
    uint64_t LiveHeard(double backlog) const {
        auto back = static_cast<uint64_t>(backlog);
        uint64_t at = feedAt;
        if (passageEnd == PassageEnd::Loop && passageTo > passageFrom && at >= passageFrom && at <= passageTo) {
            const uint64_t length = passageTo - passageFrom;
            back %= length;
            return at - passageFrom >= back ? at - back : at + length - back;
        }
        return at >= back ? at - back : 0;
    }

    // Frames now heard: to the CD line, and to the test capture on virtual time.
    void Heard(const int16_t* frames, size_t count, uint64_t firstFrame) {
        CdLine::Instance().Write(frames, count, static_cast<uint32_t>(firstFrame));
        Capture(frames, count);
    }
    void Capture(const int16_t* frames, size_t count) {
        if (stepped && captured.size() < 2 * captureLimit) {
            const size_t room = captureLimit - captured.size() / 2;
            const size_t take = std::min(room, count);
            captured.insert(captured.end(), frames, frames + 2 * take);
        }
    }
};

// The player thread of the real clock: reads ahead, writes to ALSA, and moves
// the heard position with the steady clock and the sound card.
class DiscPlayer::RealOutput {
public:
    explicit RealOutput(State& state) : state_(state), thread_([this] { Run(); }) {}
    ~RealOutput() {
        {
            std::lock_guard lock(state_.mutex);
            state_.quit = true;
        }
        state_.wake.notify_all();
        thread_.join();
    }

private:
    using SteadyTime = std::chrono::steady_clock;

    void MoveTray(std::unique_lock<std::mutex>& lock) {
        const DoorMove move = std::exchange(state_.pendingDoor, DoorMove::None);
        const std::shared_ptr<DiscSource> disc = state_.disc;
        if (!disc) return;
        // Tray motors take seconds; status queries must not wait for them.
        lock.unlock();
        const bool present = move == DoorMove::Open ? (disc->OpenTray(), false) : disc->CloseTray();
        lock.lock();
        if (state_.disc == disc && !state_.doorOpen) {
            state_.media = present;
            state_.position = 0;
            state_.CopyTitles();
        }
    }

    // A drive whose tray we did not open may get a disc by hand.
    bool WantsPoll() const {
        return state_.disc && state_.disc->HasTray() && !state_.media && !state_.doorOpen;
    }

    void Poll(std::unique_lock<std::mutex>& lock) {
        if (state_.wake.wait_for(lock, std::chrono::seconds(2)) == std::cv_status::no_timeout) return;
        if (!WantsPoll() || state_.pendingDoor != DoorMove::None) return;
        const std::shared_ptr<DiscSource> disc = state_.disc;
        lock.unlock();
        const bool present = disc->Reload();
        lock.lock();
        if (state_.disc == disc && WantsPoll() && state_.pendingDoor == DoorMove::None) {
            state_.media = present;
            state_.position = 0;
            state_.CopyTitles();
        }
    }

    void Run() {
        std::unique_lock lock(state_.mutex);
        uint64_t followed = ~uint64_t{0};
        // Positions on the line of play: as the disc's frames up to a looped
        // passage's end, then round the passage again and again.
        uint64_t start = 0, readAt = 0, written = 0;
        uint64_t loopFrom = 0, loopTo = 0, stopAt = 0;
        auto onDisc = [&](uint64_t played) {
            if (loopTo == 0 || played < loopTo) return played;
            return loopFrom + (played - loopTo) % (loopTo - loopFrom);
        };
        SteadyTime::time_point startTime;
        while (!state_.quit) {
            if (state_.pendingDoor != DoorMove::None) {
                MoveTray(lock);
                continue;
            }
            if (state_.mode != Mode::Playing) {
                if (followed != ~uint64_t{0}) {
                    followed = ~uint64_t{0};
                    lock.unlock();
                    sink_.Drop();
                    lock.lock();
                }
                if (WantsPoll()) {
                    Poll(lock);
                } else {
                    state_.wake.wait(lock);
                }
                continue;
            }
            if (followed != state_.generation) {
                followed = state_.generation;
                start = readAt = state_.position;
                written = 0;
                liveEnded_ = false;
                const bool ahead = state_.PassageAhead(start);
                const bool loops = ahead && state_.passageEnd == PassageEnd::Loop;
                loopFrom = loops ? state_.passageFrom : 0;
                loopTo = loops ? state_.passageTo : 0;
                stopAt = ahead && state_.passageEnd == PassageEnd::Stop ? state_.passageTo : ~uint64_t{0};
                startTime = SteadyTime::now();
                lock.unlock();
                sink_.Drop();
                lock.lock();
                continue;
            }
            const auto elapsedUs =
                std::chrono::duration_cast<std::chrono::microseconds>(SteadyTime::now() - startTime).count();
            const uint64_t elapsed = static_cast<uint64_t>(elapsedUs) * kFramesPerSecond / 1000000;
            const uint64_t end = loopTo != 0 ? ~uint64_t{0} : std::min(state_.End(), stopAt);
            lock.unlock();
            const uint64_t queued = std::min<uint64_t>(sink_.Delay(), written);
            lock.lock();
            if (followed != state_.generation) continue;
            if (state_.liveOn) {
                RunLive(lock, elapsed, queued, onDisc(readAt), written);
                continue;
            }
            const uint64_t heard = std::min(start + std::min(elapsed, written - queued), end);
            state_.position = onDisc(heard);
            if (heard >= end) {
                state_.Halt(Mode::Stopped);
                continue;
            }
            if (readAt < end && written < elapsed + kRealLead) {
                const uint64_t from = onDisc(readAt);
                const size_t n = state_.RunBeforePassageEnd(
                    from, static_cast<size_t>(std::min<uint64_t>(kRealChunk, end - readAt)));
                // A source may be slow to read (a drive, a file far into a
                // seek): the window's status queries must not wait for it.
                const ReadPlan plan = state_.Plan();
                lock.unlock();
                {
                    std::lock_guard reading(state_.readMutex);
                    ReadPlayed(plan, from, buffer_, n, joinSource_);
                }
                lock.lock();
                if (followed != state_.generation) continue;  // moved meanwhile: read again from there
                readAt += n;
                lock.unlock();
                sink_.Write(buffer_, n);
                CdLine::Instance().Write(buffer_, n, static_cast<uint32_t>(from));
                lock.lock();
                if (followed == state_.generation) written += n;
            } else {
                state_.wake.wait_for(lock, std::chrono::milliseconds(5));
            }
        }
    }

    // One turn of the live path: output frames are counted in `written` and
    // the heard position is the source frame that output stands for. A
    // stream engaged while playing starts where the bare reads stopped. The
    // thread's own stretcher runs, and the source is read, without the lock.
    void RunLive(std::unique_lock<std::mutex>& lock, uint64_t elapsed, uint64_t queued, uint64_t bareReadAt,
                 uint64_t& written) {
        if (state_.liveRestart) {
            state_.liveRestart = false;
            state_.feedAt = bareReadAt;
            live_.Flush();
        }
        const uint64_t heard = std::min(elapsed, written - queued);
        state_.position = state_.LiveHeard(live_.Backlog(written - heard));
        if (liveEnded_ && heard >= written) {
            state_.position = state_.feedAt;
            state_.Halt(Mode::Stopped);
            return;
        }
        if (liveEnded_ || written >= elapsed + kRealLead) {
            state_.wake.wait_for(lock, std::chrono::milliseconds(5));
            return;
        }
        const uint64_t generation = state_.generation;
        const ReadPlan plan = state_.Plan();
        const uint64_t end = state_.End();
        const int speed = state_.live.SpeedPercent(), cents = state_.live.Cents();
        uint64_t feedAt = state_.feedAt;
        lock.unlock();
        live_.Set(speed, cents);
        const size_t n = live_.Render(buffer_, kRealChunk, [&](int16_t* buf, size_t want) {
            return FeedFrom(plan, end, feedAt, buf, want, joinSource_);
        });
        lock.lock();
        // What the stretcher took stays taken, unless a halt starts afresh.
        if (!state_.liveRestart) state_.feedAt = feedAt;
        if (generation != state_.generation) return;
        liveEnded_ = n < kRealChunk;
        lock.unlock();
        sink_.Write(buffer_, n);
        lock.lock();
        if (generation == state_.generation) written += n;
    }

    State& state_;
    LiveStretch live_;             // the thread's own: it runs without the lock
    bool liveEnded_ = false;       // the stretcher has given its last frame
    AlsaSink sink_;
    int16_t buffer_[2 * kRealChunk] = {};
    int16_t joinSource_[2 * kJoinFrames] = {};
    std::thread thread_;
};

DiscPlayer::DiscPlayer(std::unique_ptr<DiscSource> disc, Clock& clock, int openError)
    : clock_(clock), state_(std::make_unique<State>()) {
    state_->disc = std::move(disc);
    state_->Load();
    state_->openError = openError;
    state_->lastMs = clock.NowMs();
    state_->stepped = clock.Subscribe(this, 10);
    if (!state_->stepped) real_ = std::make_unique<RealOutput>(*state_);
    InstallCdPassageSource(this);
}

DiscPlayer::~DiscPlayer() {
    if (CdPassages() == this) InstallCdPassageSource(nullptr);
    if (state_->stepped) clock_.Unsubscribe(this);
    real_.reset();
}

bool DiscPlayer::PassageFrames(uint32_t fromTmsf, uint32_t toTmsf, uint64_t* from, uint64_t* to) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (s.refuseDirect || !s.open || !s.media || s.doorOpen) return false;
    const uint32_t format = s.timeFormat;
    s.timeFormat = kTimeFormatTmsf;
    const bool known = s.FrameOf(fromTmsf, from) && s.FrameOf(toTmsf, to);
    s.timeFormat = format;
    return known && *to > *from;
}

// Outside the state lock, as the player thread reads, and never at the same
// time as it.
void DiscPlayer::ReadPassage(uint64_t frame, int16_t* interleavedStereo, size_t frames) {
    std::shared_ptr<DiscSource> disc;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->media) disc = state_->disc;
    }
    std::lock_guard reading(state_->readMutex);
    if (disc) disc->Read(frame, interleavedStereo, frames);
    else std::fill(interleavedStereo, interleavedStereo + 2 * frames, int16_t{0});
}

int DiscPlayer::Open(uint32_t* deviceId) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (s.forcedError != 0) return s.forcedError;
    if (s.openError != 0) return s.openError;
    if (s.held || s.open) return kCdErrorMustUseShareable;
    s.open = true;
    s.deviceId = s.nextId++;
    s.timeFormat = kTimeFormatMsf;
    *deviceId = s.deviceId;
    return kCdOk;
}

int DiscPlayer::Close(uint32_t deviceId) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (int rc = s.CheckId(deviceId)) return rc;
    // Nothing plays a digital disc once its device is closed.
    if (s.mode != Mode::Stopped) s.Halt(Mode::Stopped);
    s.open = false;
    return kCdOk;
}

int DiscPlayer::SetTimeFormat(uint32_t deviceId, uint32_t format) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (int rc = s.CheckId(deviceId)) return rc;
    if (format != kTimeFormatMsf && format != kTimeFormatTmsf) return kCdErrorOutOfRange;
    s.timeFormat = format;
    return kCdOk;
}

int DiscPlayer::Status(uint32_t deviceId, CdStatusItem item, uint32_t* value) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (int rc = s.CheckId(deviceId)) return rc;
    switch (item) {
    case CdStatusItem::MediaPresent:
        *value = s.media ? 1 : 0;
        return kCdOk;
    case CdStatusItem::Mode:
        if (s.doorOpen) *value = kModeOpen;
        else if (!s.media) *value = kModeNotReady;
        else if (s.mode == Mode::Playing) *value = kModePlay;
        else if (s.mode == Mode::Paused) *value = kModePause;
        else *value = kModeStop;
        return kCdOk;
    default:
        break;
    }
    if (!s.media) return kCdErrorHardware;
    switch (item) {
    case CdStatusItem::NumberOfTracks:
        *value = static_cast<uint32_t>(s.disc->TrackCount());
        return kCdOk;
    case CdStatusItem::CurrentTrack:
        *value = static_cast<uint32_t>(s.disc->TrackAt(s.position));
        return kCdOk;
    case CdStatusItem::Position:
        *value = s.timeFormat == kTimeFormatTmsf ? s.Tmsf(s.position)
                                                 : State::Msf(s.position / kFramesPerSector + kLeadInSectors);
        return kCdOk;
    default:
        return kCdErrorOutOfRange;
    }
}

int DiscPlayer::TrackLength(uint32_t deviceId, uint32_t track, uint32_t* msf) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (int rc = s.CheckId(deviceId)) return rc;
    if (!s.media) return kCdErrorHardware;
    if (track < 1 || track > static_cast<uint32_t>(s.disc->TrackCount())) return kCdErrorOutOfRange;
    *msf = State::Msf(s.disc->TrackSectors(static_cast<int>(track)));
    return kCdOk;
}

int DiscPlayer::Seek(uint32_t deviceId, uint32_t time) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (int rc = s.CheckId(deviceId)) return rc;
    if (!s.media) return kCdErrorHardware;
    uint64_t frame;
    if (!s.FrameOf(time, &frame)) return kCdErrorOutOfRange;
    // A seek leaves the drive stopped at the new place.
    s.position = frame;
    s.Halt(Mode::Stopped);
    return kCdOk;
}

int DiscPlayer::Play(uint32_t deviceId) {
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        if (int rc = s.CheckId(deviceId)) return rc;
        if (!s.media) return kCdErrorHardware;
        if (s.mode == Mode::Playing) return kCdOk;
        s.Halt(s.position >= s.End() ? Mode::Stopped : Mode::Playing);
        if (s.mode == Mode::Playing) CdLine::Instance().PlayStarts(s.position);
    }
    state_->wake.notify_all();
    return kCdOk;
}

int DiscPlayer::PlayFrom(uint32_t deviceId, uint32_t time) {
    if (int rc = Seek(deviceId, time)) return rc;
    return Play(deviceId);
}

int DiscPlayer::Pause(uint32_t deviceId) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (int rc = s.CheckId(deviceId)) return rc;
    if (!s.media) return kCdErrorHardware;
    if (s.mode == Mode::Playing) s.Halt(Mode::Paused);
    return kCdOk;
}

int DiscPlayer::Stop(uint32_t deviceId) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (int rc = s.CheckId(deviceId)) return rc;
    if (!s.media) return kCdErrorHardware;
    s.Halt(Mode::Stopped);
    return kCdOk;
}

int DiscPlayer::DoorOpen(uint32_t deviceId) {
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        if (int rc = s.CheckId(deviceId)) return rc;
        s.Halt(Mode::Stopped);
        s.passageEnd = PassageEnd::None;
        s.doorOpen = true;
        s.media = false;
        s.position = 0;
        if (s.disc && s.disc->HasTray()) {
            if (!s.stepped) s.pendingDoor = DoorMove::Open;
            else s.disc->OpenTray();
        }
    }
    state_->wake.notify_all();
    return kCdOk;
}

int DiscPlayer::DoorClosed(uint32_t deviceId) {
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        if (int rc = s.CheckId(deviceId)) return rc;
        if (!s.doorOpen) return kCdOk;
        s.doorOpen = false;
        s.position = 0;
        if (s.disc && s.disc->HasTray()) {
            // Present once the drive has read the table of contents again.
            s.media = false;
            if (!s.stepped) {
                s.pendingDoor = DoorMove::Close;
            } else {
                s.media = s.disc->CloseTray();
                s.CopyTitles();
            }
        } else {
            s.Load();
        }
    }
    state_->wake.notify_all();
    return kCdOk;
}

int DiscPlayer::SetPassage(uint32_t deviceId, uint32_t fromTmsf, uint32_t toTmsf, PassageEnd atEnd) {
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        if (int rc = s.CheckId(deviceId)) return rc;
        s.passageEnd = PassageEnd::None;
        if (atEnd == PassageEnd::None) return kCdOk;
        if (!s.media) return kCdErrorHardware;
        const uint32_t format = s.timeFormat;
        s.timeFormat = kTimeFormatTmsf;
        uint64_t from = 0, to = 0;
        const bool known = s.FrameOf(fromTmsf, &from) && s.FrameOf(toTmsf, &to);
        s.timeFormat = format;
        if (!known) return kCdErrorOutOfRange;
        if (to <= from) return kCdOk;
        s.passageFrom = from;
        s.passageTo = to;
        s.passageEnd = atEnd;
        // A loop whose end moves before the frame being played (a nudge
        // while it plays) goes round again now, not on into what follows.
        if (atEnd == PassageEnd::Loop && s.mode == Mode::Playing && s.position >= to) s.position = from;
        // The stretcher may have taken frames past the new end: it starts
        // afresh from the frame heard.
        if (atEnd == PassageEnd::Loop && s.mode == Mode::Playing && s.liveOn && s.feedAt >= to) s.liveRestart = true;
        // The player thread takes the passage up where it stands.
        if (!s.stepped && s.mode == Mode::Playing) ++s.generation;
    }
    state_->wake.notify_all();
    return kCdOk;
}

int DiscPlayer::SetLive(uint32_t deviceId, int speedPercent, int cents) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (int rc = s.CheckId(deviceId)) return rc;
    if (speedPercent < kLiveSpeedMin || speedPercent > kLiveSpeedMax || cents < -kLivePitchLimit ||
        cents > kLivePitchLimit)
        return kCdErrorOutOfRange;
    s.live.Set(speedPercent, cents);
    // Playing bare, the stretcher takes over from where the bare path is.
    if (s.mode == Mode::Playing && !s.liveOn && s.live.Active()) {
        s.liveOn = true;
        s.liveRestart = true;
    }
    return kCdOk;
}

void DiscPlayer::InsertDisc(std::unique_ptr<DiscSource> disc) { PutIn(std::move(disc), false); }

void DiscPlayer::RemoveDisc() { InsertDisc(nullptr); }

void DiscPlayer::ChangeSource(std::unique_ptr<DiscSource> disc) { PutIn(std::move(disc), true); }

void DiscPlayer::PutIn(std::unique_ptr<DiscSource> disc, bool clearOpenError) {
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        s.Halt(Mode::Stopped);
        s.passageEnd = PassageEnd::None;
        s.disc = std::move(disc);
        s.doorOpen = false;
        s.pendingDoor = DoorMove::None;
        if (clearOpenError) s.openError = 0;
        s.Load();
        s.position = 0;
    }
    state_->wake.notify_all();
}

std::string DiscPlayer::DiscTitle() const {
    std::lock_guard lock(state_->mutex);
    return state_->discTitle;
}

std::string DiscPlayer::TrackTitle(int track) const {
    std::lock_guard lock(state_->mutex);
    const auto& titles = state_->trackTitles;
    return track >= 1 && static_cast<size_t>(track) <= titles.size() ? titles[static_cast<size_t>(track - 1)]
                                                                      : std::string();
}

void DiscPlayer::SetHeldElsewhere(bool held) {
    std::lock_guard lock(state_->mutex);
    state_->held = held;
}

void DiscPlayer::RefuseDirectReads(bool refuse) {
    std::lock_guard lock(state_->mutex);
    state_->refuseDirect = refuse;
}

void DiscPlayer::ForceOpenError(int code) {
    std::lock_guard lock(state_->mutex);
    state_->forcedError = code;
}

bool DiscPlayer::IsOpen() const {
    std::lock_guard lock(state_->mutex);
    return state_->open;
}

bool DiscPlayer::IsPlaying() const {
    std::lock_guard lock(state_->mutex);
    return state_->mode == Mode::Playing;
}

uint64_t DiscPlayer::PositionFrame() const {
    std::lock_guard lock(state_->mutex);
    return state_->position;
}

void DiscPlayer::CaptureOutput(size_t maxFrames) {
    std::lock_guard lock(state_->mutex);
    state_->captured.clear();
    state_->captured.shrink_to_fit();
    state_->captured.reserve(2 * maxFrames);
    state_->captureLimit = maxFrames;
}

std::vector<int16_t> DiscPlayer::CapturedOutput() const {
    std::lock_guard lock(state_->mutex);
    return state_->captured;
}

std::unique_ptr<DiscSource> DiscPlayer::MakeSyntheticDisc(const std::vector<uint32_t>& secondsPerTrack) {
    return disc::MakeSyntheticDisc(secondsPerTrack);
}

void DiscPlayer::AdvanceTo(uint64_t nowMs) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (nowMs < s.lastMs) s.lastMs = nowMs;  // the clock was reset
    // Whole frames due by each millisecond, so no rounding drifts.
    uint64_t due = nowMs * kFramesPerSecond / 1000 - s.lastMs * kFramesPerSecond / 1000;
    s.lastMs = nowMs;
    while (due > 0 && s.mode == Mode::Playing) {
        if (s.liveOn) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(due, kVirtualChunk));
            const size_t n = s.RenderLive(s.chunk, want, s.position);
            s.Capture(s.chunk, n);
            due -= n;
            s.position = s.LiveHeard(s.live.Backlog(0));
            if (n < want) {
                s.position = s.feedAt;
                s.Halt(Mode::Stopped);
            }
            continue;
        }
        const uint64_t end = s.End();
        const bool ahead = s.PassageAhead(s.position);
        const size_t n = s.RunBeforePassageEnd(
            s.position, static_cast<size_t>(std::min<uint64_t>({due, kVirtualChunk, end - s.position})));
        if (n > 0) {
            s.ReadPlayed(s.position, s.chunk, n);
            s.Heard(s.chunk, n, s.position);
            s.position += n;
            due -= n;
        }
        if (ahead && s.position == s.passageTo) {
            if (s.passageEnd == PassageEnd::Loop) s.position = s.passageFrom;
            else s.Halt(Mode::Stopped);
        } else if (s.position >= end) {
            s.Halt(Mode::Stopped);
        }
    }
}

}  // namespace platform::disc
