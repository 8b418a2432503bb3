#pragma once

class CDemoStage;

// Runs the real Launcher program, put into the demo folder beside its settings, on the
// desktop and waits until the player closes it; the services tell what they serve
// meanwhile. The process's exit code: 0 when the Launcher ran and ended with its code 0.
int RunShownLauncher(CDemoStage& stage);
