#pragma once
// The modal dialog in which a longer text is edited as a whole: the code grids, the
// code-frame editor and the language frame hand it their lines and take them back on OK.
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QDialogButtonBox;
class QPlainTextEdit;

class TTextEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TTextEditor(QWidget *parent = nullptr);

    void SetText(const QString &text);
    // Lines are separated by "\n", as the memo gives them.
    QString GetText() const;

    // Says why a text cannot be taken; none when it can.
    using TCheck = std::function<std::optional<QString>(const QString &text)>;
    // OK runs the check first: a refused text is told and the dialog stays open with it.
    void SetCheck(TCheck check) { mCheck = std::move(check); }

    // Shows the text through the prompts service; the edited text when closed with OK,
    // none otherwise.
    static std::optional<QString> Edit(const QString &text, QWidget *parent = nullptr,
                                       TCheck check = {});

    QPlainTextEdit *Memo1;
    QDialogButtonBox *ButtonPanel;

private:
    void okClicked();
    TCheck mCheck;
};
