#pragma once
// Installs the workbench's real frames into the factories of the screens that host them
// (the question editor host's editor frames, the question list's code-frame dialog).
// The program calls it once before its main window is made; tests that bring their own
// stand-ins set the factories themselves.
void InstallWorkbenchFrames();
