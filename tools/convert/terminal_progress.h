#pragma once
// The progress window of the conversion tools: a one-line bar on standard
// error when it is a terminal, silence otherwise. Ctrl+C acts as Cancel.

// Off: no bar even on a terminal (benchmarks).
void SetTerminalProgressEnabled(bool enabled);
// Routes SIGINT and SIGTERM to the Cancel flag at the next progress update.
void InstallInterruptAsCancel();
bool WasInterrupted();
