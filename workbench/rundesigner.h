#pragma once
// The designer's course from a running application to its end: the server's endpoint and
// survey-link format, the embedded browser's loader, the data module, the main window with
// its frames, and the event loop. The program's main calls it with the real prompts; a
// test program calls it with prompts that answer for a person.
class IPrompts;
class QApplication;

// What must precede the application: the allocator setting and the embedded browser's
// sandbox (it cannot run as root) and shared contexts.
void PrepareDesignerProcess();

// Runs the designer until its event loop ends; the application's exit code, or 2 when
// SURVEY_SERVER_URL is refused. `prompts` (not owned; null for the Qt dialogs) answers every
// question of the run and is taken away again at its end.
int RunDesigner(QApplication &app, IPrompts *prompts);
