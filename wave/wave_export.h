#pragma once
// The export remembers, for the whole process, the name the Save dialog
// proposes next and whether an export has succeeded (after which existing
// files are overwritten without a question).

// Back to how a process starts: "Untitled.wav", nothing saved yet. For tests.
void ResetExportSession();
