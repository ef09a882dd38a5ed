// Start-up of the designer: what must precede the application, the application, then the
// designer's run with the Qt dialogs (workbench/rundesigner.h).
//
// The endpoint is the one fixed at build time; SURVEY_SERVER_URL, when set, replaces it
// (https, or http on the loopback address only).
#include "rundesigner.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    PrepareDesignerProcess();
    QApplication app(argc, argv);
    return RunDesigner(app, nullptr);
}
