#pragma once
// The two engine objects, owned by the shell from start-up to shutdown and
// reached process-wide (dialogs, keyboard hook, the engines' own hooks).
class WavePlayer;
class CDPlayer;

extern WavePlayer* wavePlayer;
extern CDPlayer* cdPlayer;
