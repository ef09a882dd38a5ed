#pragma once
// How a screen gets the frames and windows it shows but does not make itself. Whoever
// builds the screen passes them in: the main window its own classes, a test its stand-ins.
// A screen given an empty factory goes without that part (each screen says what it does
// then), so no screen names another's class and no test reassigns a global.
#include <functional>
#include <memory>

class QWidget;
class TCodeGrid;
class TFrame;
class TOptionsPanel;
class TPersistent;
class TQuestionListFrame;
class TQuestionnaire;
class TfrBrowser;

struct TFrameFactories
{
    // The main window's question tree.
    std::function<std::unique_ptr<TQuestionListFrame>(QWidget *parent)> QuestionList;
    // The editor host's editor frame for the kinds edited by their codes, bound to the
    // host's named properties.
    std::function<std::unique_ptr<TCodeGrid>(TPersistent &host, QWidget *parent)> CodeGrid;
    // The editor host's editor frame for skips, quota checks and the other control kinds.
    std::function<std::unique_ptr<TFrame>(QWidget *parent)> ControlsEditor;
    // The editor host's options panel.
    std::function<std::unique_ptr<TOptionsPanel>(QWidget *parent)> OptionsPanel;
    // The question list's code-frame editor dialog, given the questionnaire and the frame id
    // to edit or create; it stores the frame through EnsureFrame on OK.
    std::function<void(TQuestionnaire &qnnr, int cfid, QWidget *parent)> CodeFrameEditor;
    // The sample list's "Browse" window.
    std::function<std::unique_ptr<TfrBrowser>(QWidget *parent)> Browser;
};
