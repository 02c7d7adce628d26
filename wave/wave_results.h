// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace wave {

// What the wave engine's operations return: 0 when they did what was asked
// (or had nothing to do), otherwise the step that failed, a distinct negative
// number for each step of an operation. Callers mostly do not test them.

constexpr int kWaveDone = 0;

// Initialize and AllocExtraBuffer, the engine's part of start-up.
constexpr int kStartupNoFormatBlock = -1;  // format memory not obtained or locked, or no recording device
constexpr int kStartupNoHeaders = -3;
constexpr int kStartupNoBuffers = -4;
constexpr int kStartupNoExtraBuffer = -1;

// StartRecording.
constexpr int kRecordRefused = -1;  // a conversion is running; nothing is said
constexpr int kRecordInputNotOpened = -1;
constexpr int kRecordHeadersNotPrepared = -2;
constexpr int kRecordFirstBufferNotQueued = -3;
constexpr int kRecordFileNotCreated = -4;
constexpr int kRecordNotStarted = -5;
constexpr int kRecordSecondBufferNotQueued = -6;

// StartPlaying.
constexpr int kPlayRefused = -1;  // a conversion is running or a device is open; nothing is said
constexpr int kPlayOutputNotOpened = -1;
constexpr int kPlayHeadersNotPrepared = -2;
constexpr int kPlayFileNotOpened = -3;
constexpr int kPlayFirstBufferNotSent = -4;

// SaveWaveFile; 0 also when nothing was written (refused, nothing recorded,
// the Save dialog cancelled).
constexpr int kSaveTargetNotOpened = -1;
constexpr int kSaveWaveChunkFailed = -2;
constexpr int kSaveFormatChunkFailed = -3;
constexpr int kSaveFactChunkFailed = -4;
constexpr int kSaveDataFailed = -5;

// The single steps: QueueRecordBuffer, WriteRecordedData, CreateRecordingFile,
// SendPlayBuffer, CopyWaveData.
constexpr int kStepFailed = -1;

}  // namespace wave
