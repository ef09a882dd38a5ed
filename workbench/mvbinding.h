#pragma once
// Controls bound at run time to a named property of an object (TPersistent), looked up
// without regard to letter case. A name the object does not publish shows nothing and
// writes nothing. After a write the binder refreshes the other bound controls, but only
// once the whole commit is done (several writes in a row refresh once) and never a
// control that is being edited.
#include "mvproperties.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class TPropBinder : public QObject
{
    Q_OBJECT
public:
    explicit TPropBinder(QObject *parent = nullptr);
    ~TPropBinder() override;

    // The F3 rule for every binder of the program: the focused control, when bound, is
    // written before a command commits the current question.
    static void CommitFocusedEverywhere();

    // Binds a control (check box, line edit, plain text edit, spin box, combo box, radio
    // group) to the
    // property `name` of `object`; the object is not owned and may be null (shows
    // nothing). Binding a control again replaces its link.
    void Bind(QWidget *control, TPersistent *object, const QString &name);
    // Says why a value typed into a control cannot be written; none when it can.
    using TCheck = std::function<std::optional<QString>(const QString &value)>;
    // Checks every write through the control (it stays when the control is bound again): a
    // refused value is told and the control shows the object's value again.
    void SetCheck(QWidget *control, TCheck check);
    void Unbind(QWidget *control);
    bool IsBound(const QWidget *control) const;
    // The property name a control is bound to; empty when unbound.
    QString BoundName(const QWidget *control) const;
    // Rebinds every control that is bound to `from` (or to any object, when from is null)
    // to `to`, and refreshes.
    void SetObject(TPersistent *to, TPersistent *from = nullptr);

    // Reads every bound control's value from its object, except `except` and the control
    // being edited.
    void RefreshAll(QWidget *except = nullptr);
    void Refresh(QWidget *control);

    // Several writes in one commit: the refresh happens once, at the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Writes the value of a bound control into its object now (the F3 rule: a command
    // commits the control that has the focus before it runs). False when the control is
    // not bound, its object does not publish the name or the property is read-only.
    bool Commit(QWidget *control);
    // Commits the focused control when it is one of ours.
    void CommitFocused();

signals:
    // After a successful write through a control.
    void Written(QWidget *control, const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TLink
    {
        QPointer<QWidget> control;
        TPersistent *object = nullptr;
        QString name;
    };
    TLink *find(const QWidget *control);
    const TLink *find(const QWidget *control) const;
    void show(TLink &link);
    QVariant controlValue(QWidget *control) const;
    void write(QWidget *control);

    QList<TLink> mLinks;
    QList<std::pair<QPointer<QWidget>, TCheck>> mChecks;
    TCheck checkOf(const QWidget *control) const;
    int mUpdateDepth = 0;
    bool mPendingRefresh = false;
    QPointer<QWidget> mWritingControl;
    bool mShowing = false;
};
