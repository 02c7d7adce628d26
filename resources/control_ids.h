// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every control, menu item and timer id of the program, named once. The
// templates beside this header, the engines, the shell and the tests all use
// these names; the numbers are the windows' own and never change.
namespace ids {

// Main window "Lentaro".
constexpr int kStatusBar = 2;
constexpr int kPositionDisplay = 200;
constexpr int kCdPlay = 201;
constexpr int kCdPause = 202;
constexpr int kCdStop = 203;
constexpr int kCdEject = 204;
constexpr int kCdRew = 205;
constexpr int kCdForw = 206;
constexpr int kTrackList = 207;
constexpr int kCycleStartField = 208;
constexpr int kCdCycleBox = 209;
constexpr int kCycleEndField = 210;
constexpr int kWavePlay = 211;
constexpr int kWaveStop = 212;
constexpr int kWaveRec = 213;
constexpr int kWaveDrop = 214;
constexpr int kSectionStartField = 215;
constexpr int kSectionCycleBox = 216;
constexpr int kSectionEndField = 217;
constexpr int kWavePositionDisplay = 230;  // where the wave plays or records, in tenths
// The CD pane's live speed (percent, a slider and a field) and pitch
// (semitones and cents); Tab reaches them between the cycle end field and
// wave Play.
constexpr int kLiveSpeedField = 231;
constexpr int kLiveSemitonesField = 232;
constexpr int kLiveCentsField = 233;
constexpr int kLiveSpeedSlider = 234;
// The waveform strips: the CD's current track with its cycle, and the
// recording (or its converted file) with its section. Mouse only, outside
// the Tab ring.
constexpr int kCdWaveform = 235;
constexpr int kWaveWaveform = 236;

// Menu "Lentaro".
constexpr int kMenuSaveUnconverted = 130;
constexpr int kMenuSaveConverted = 131;
constexpr int kMenuExit = 150;
constexpr int kMenuOpenFile = 132;
constexpr int kMenuOpenFolder = 133;
constexpr int kMenuOpenDrive = 134;
constexpr int kMenuOpenDemo = 135;
constexpr int kMenuRecentFirst = 140;  // File > Recent: 140 to 147, the most recent first
constexpr int kRecentItems = 8;
constexpr int kMenuWaveSettings = 160;
constexpr int kMenuOctaveDown = 161;
constexpr int kMenuRealPitch = 162;
constexpr int kMenuCdSettings = 163;
// Menu "Practice": the keys for hands on the instrument.
constexpr int kMenuCdPlayPause = 170;
constexpr int kMenuCdStop = 171;
constexpr int kMenuCdCycle = 172;
constexpr int kMenuRec = 173;
constexpr int kMenuWavePlayStop = 174;
constexpr int kMenuWaveCycle = 175;
constexpr int kMenuStepSlower = 176;
constexpr int kMenuStepFaster = 177;
constexpr int kMenuCycleStartBack = 178;
constexpr int kMenuCycleStartOn = 179;
constexpr int kMenuCycleEndBack = 180;
constexpr int kMenuCycleEndOn = 181;
constexpr int kMenuLiveSlower = 182;
constexpr int kMenuLiveFaster = 183;
constexpr int kMenuLoops = 184;
constexpr int kMenuPreviousLoop = 185;
constexpr int kMenuNextLoop = 186;
constexpr int kMenuHelpIndex = 397;
constexpr int kMenuUsingHelp = 399;
constexpr int kMenuAbout = 400;

// Buttons every dialog has.
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;
constexpr int kDialogHelp = 9;

// Dialog "CDSettings": which button the focus goes to after CD Play.
constexpr int kFocusToPauseRadio = 101;
constexpr int kFocusToStopRadio = 102;
constexpr int kFocusGroupBox = 103;

// Dialog "WaveSettings": the four lists and the choice of conversion engine.
constexpr int kSampleFrequencyList = 101;
constexpr int kBitsPerSampleList = 102;
constexpr int kTimeStretchList = 103;
constexpr int kFftSizeList = 104;
constexpr int kClassicEngineRadio = 105;
constexpr int kStudioEngineRadio = 106;
constexpr int kEngineGroupBox = 107;
constexpr int kWaveSettingsNote = 110;  // says when a change waits for the next recording
constexpr int kClimbCheckBox = 111;     // "Climb to full speed"
constexpr int kPassesPerStepList = 112; // passes at each step: "1" to "20"
constexpr int kPracticeGroupBox = 113;

// Dialog "Loops": the source's named loops. OK makes the chosen one the cycle.
constexpr int kLoopList = 101;
constexpr int kLoopNameField = 102;
constexpr int kLoopAdd = 103;
constexpr int kLoopRename = 104;
constexpr int kLoopDelete = 105;
constexpr int kLoopNote = 106;  // why an action was refused

// Progress window "StatusDlg".
constexpr int kProgressText = 1;
constexpr int kProgressCancel = 2;

// Timers of the main window.
constexpr int kCdTimer = 3;
constexpr int kScanTimer = 4;
// Posted once, not periodic: a climbing playback asks for its next step.
constexpr int kLadderTimer = 5;
// Ten times a second: the positions shown while the CD or the wave plays.
constexpr int kPositionTimer = 6;
// Once, not periodic: a slider move held back so a drag does not flood the player.
constexpr int kLiveSliderTimer = 7;

}  // namespace ids
