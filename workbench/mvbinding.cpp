/*
 * Keeps widgets and named properties of TPersistent objects in step both ways. Bind records a link
 * (control, object, property name), connects the control's finish signal or focus-out filter to
 * write, and shows the current value. show pushes a property into a control with its signals
 * blocked; Commit reads the control's value back, runs an optional check and sets the property.
 * While a write is in progress the depth counter is raised, so the refresh it causes waits until
 * the outermost update ends. Every binder is listed process-wide so CommitFocusedEverywhere can
 * flush the focused control.
 */
#include "mvbinding.h"

#include "mvprompts.h"
#include "mvradiogroup.h"
#include "mvtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace {

QList<TPropBinder *> &binders()
{
    // The list holds raw pointers; each binder adds itself on construction and removes itself in
    // its destructor.
    static QList<TPropBinder *> list;
    return list;
}

} // namespace

TPropBinder::TPropBinder(QObject *parent) : QObject(parent)
{
    binders().append(this);
}

TPropBinder::~TPropBinder()
{
    binders().removeAll(this);
}

void TPropBinder::CommitFocusedEverywhere()
{
    // The loop walks a copy, so a binder made or destroyed during a commit does not change the
    // list being walked.
    const auto list = binders();
    for (TPropBinder *b : list)
        b->CommitFocused();
}

TPropBinder::TLink *TPropBinder::find(const QWidget *control)
{
    for (TLink &l : mLinks)
        if (l.control == control)
            return &l;
    return nullptr;
}

const TPropBinder::TLink *TPropBinder::find(const QWidget *control) const
{
    for (const TLink &l : mLinks)
        if (l.control == control)
            return &l;
    return nullptr;
}

bool TPropBinder::IsBound(const QWidget *control) const
{
    return find(control) != nullptr;
}

QString TPropBinder::BoundName(const QWidget *control) const
{
    const TLink *l = find(control);
    return l ? l->name : QString();
}

void TPropBinder::Bind(QWidget *control, TPersistent *object, const QString &name)
{
    if (!control)
        return;
    // Binding a control that is already bound only moves its link to the new object and name. Its
    // signals stay connected once, so a rebind never doubles the writes.
    if (TLink *l = find(control)) {
        l->object = object;
        l->name = name;
        show(*l);
        return;
    }
    mLinks.append({QPointer<QWidget>(control), object, name});
    if (auto *cb = qobject_cast<QCheckBox *>(control)) {
        connect(cb, &QCheckBox::clicked, this, [this, cb] { write(cb); });
    } else if (auto *le = qobject_cast<QLineEdit *>(control)) {
        connect(le, &QLineEdit::editingFinished, this, [this, le] {
            // editingFinished also fires when focus leaves without an edit; isModified limits
            // writes to real edits, and show clears that flag on each refresh.
            if (le->isModified())
                write(le);
        });
    } else if (auto *sb = qobject_cast<QSpinBox *>(control)) {
        connect(sb, &QSpinBox::editingFinished, this, [this, sb] { write(sb); });
    } else if (auto *co = qobject_cast<QComboBox *>(control)) {
        connect(co, qOverload<int>(&QComboBox::activated), this, [this, co] { write(co); });
        // An editable combo also commits typed text when its line edit finishes, not only when an
        // item is picked.
        if (co->isEditable())
            connect(co->lineEdit(), &QLineEdit::editingFinished, this, [this, co] { write(co); });
    } else if (auto *pt = qobject_cast<QPlainTextEdit *>(control)) {
        // A plain-text edit has no finish signal, so eventFilter commits it on focus-out.
        pt->installEventFilter(this);
    } else if (auto *rg = qobject_cast<TRadioGroup *>(control)) {
        connect(rg, &TRadioGroup::Clicked, this, [this, rg] { write(rg); });
    }
    // Removes every link whose guarded pointer has become null.
    connect(control, &QObject::destroyed, this,
            [this] { mLinks.removeIf([](const TLink &l) { return l.control.isNull(); }); });
    show(mLinks.last());
}

void TPropBinder::SetCheck(QWidget *control, TCheck check)
{
    // Any earlier check for this control is replaced, and checks whose control is gone are
    // dropped, so a control keeps at most one check.
    mChecks.removeIf([control](const auto &c) { return c.first.isNull() || c.first == control; });
    mChecks.append({control, std::move(check)});
}

TPropBinder::TCheck TPropBinder::checkOf(const QWidget *control) const
{
    for (const auto &[widget, check] : mChecks)
        if (widget == control)
            return check;
    return {};
}

void TPropBinder::Unbind(QWidget *control)
{
    mLinks.removeIf([control](const TLink &l) { return l.control == control; });
    if (control) {
        disconnect(control, nullptr, this, nullptr);
        if (auto *co = qobject_cast<QComboBox *>(control); co && co->lineEdit())
            disconnect(co->lineEdit(), nullptr, this, nullptr);
        control->removeEventFilter(this);
    }
}

void TPropBinder::SetObject(TPersistent *to, TPersistent *from)
{
    for (TLink &l : mLinks)
        if (!from || l.object == from)
            l.object = to;
    RefreshAll();
}

void TPropBinder::RefreshAll(QWidget *except)
{
    for (TLink &l : mLinks) {
        // The control whose commit caused this refresh is skipped, so its value is not overwritten
        // in the middle of the write.
        if (!l.control || l.control == except || l.control == mWritingControl)
            continue;
        // A control the user is typing in keeps what it shows.
        if (l.control->hasFocus() && !qobject_cast<QCheckBox *>(l.control.data()))
            continue;
        show(l);
    }
}

void TPropBinder::Refresh(QWidget *control)
{
    if (TLink *l = find(control))
        show(*l);
}

void TPropBinder::BeginUpdate()
{
    ++mUpdateDepth;
}

void TPropBinder::EndUpdate()
{
    // Only the outermost EndUpdate refreshes, and only when a commit deferred its refresh. An
    // EndUpdate at depth zero does nothing.
    if (mUpdateDepth > 0 && --mUpdateDepth == 0 && mPendingRefresh) {
        mPendingRefresh = false;
        RefreshAll();
    }
}

void TPropBinder::show(TLink &l)
{
    QWidget *c = l.control;
    if (!c)
        return;
    // With no object or an unknown name, the control shows its empty state: unchecked, blank,
    // spin-box minimum, no combo item, or radio value -1.
    const bool published = l.object && l.object->hasProperty(l.name);
    const QVariant v = published ? l.object->property(l.name) : QVariant();
    mShowing = true;
    // mShowing and the signal blocker together keep the values set here from coming back through
    // write as a commit.
    const QSignalBlocker block(c);
    if (auto *cb = qobject_cast<QCheckBox *>(c)) {
        cb->setChecked(published && v.toBool());
    } else if (auto *le = qobject_cast<QLineEdit *>(c)) {
        le->setText(published ? mv::VariantToText(v) : QString());
        le->setModified(false);
    } else if (auto *sb = qobject_cast<QSpinBox *>(c)) {
        sb->setValue(published ? v.toInt() : sb->minimum());
    } else if (auto *co = qobject_cast<QComboBox *>(c)) {
        const TPropInfo *info = l.object ? l.object->propClass().find(l.name) : nullptr;
        if (!published)
            co->setCurrentIndex(-1);
        else if (info && (info->kind == TPropKind::pkEnum || info->kind == TPropKind::pkInteger)
                 && !co->isEditable())
            co->setCurrentIndex(v.toInt());
        else
            co->setCurrentText(mv::VariantToText(v));
    } else if (auto *pt = qobject_cast<QPlainTextEdit *>(c)) {
        pt->setPlainText(published ? mv::VariantToText(v) : QString());
        pt->document()->setModified(false);
    } else if (auto *rg = qobject_cast<TRadioGroup *>(c)) {
        rg->SetValue(published ? v.toInt() : -1);
    }
    mShowing = false;
}

QVariant TPropBinder::controlValue(QWidget *c) const
{
    const TLink *l = find(c);
    const TPropInfo *info = l && l->object ? l->object->propClass().find(l->name) : nullptr;
    if (auto *cb = qobject_cast<QCheckBox *>(c))
        return cb->isChecked();
    if (auto *le = qobject_cast<QLineEdit *>(c)) {
        if (info && info->kind == TPropKind::pkInteger)
            return mv::StrToInt(le->text());
        return le->text();
    }
    if (auto *sb = qobject_cast<QSpinBox *>(c))
        return sb->value();
    if (auto *co = qobject_cast<QComboBox *>(c)) {
        if (info && (info->kind == TPropKind::pkEnum || info->kind == TPropKind::pkInteger)
            && !co->isEditable())
            return co->currentIndex();
        return co->currentText();
    }
    if (auto *pt = qobject_cast<QPlainTextEdit *>(c))
        return pt->toPlainText();
    if (auto *rg = qobject_cast<TRadioGroup *>(c))
        return rg->ItemIndex() >= 0 ? QVariant(rg->Value()) : QVariant();
    return {};
}

bool TPropBinder::Commit(QWidget *control)
{
    TLink *l = find(control);
    if (!l || !l->object)
        return false;
    const TPropInfo *info = l->object->propClass().find(l->name);
    // A link with no object, an unknown name or a read-only property refuses the commit.
    if (!info || !info->write)
        return false;
    if (const TCheck check = checkOf(control)) {
        // The check sees the value as text. A refusal shows the reason and puts the stored value
        // back into the control.
        if (const std::optional<QString> why = check(controlValue(control).toString())) {
            Prompts().ShowMessage(*why);
            show(*l);
            return false;
        }
    }
    bool ok = false;
    // The raised depth defers any refresh that setProperty causes. ok stays false unless the write
    // inside Guarded returns true.
    ++mUpdateDepth;
    mWritingControl = control;
    Guarded({}, [&] { ok = l->object->setProperty(l->name, controlValue(control)); });
    mWritingControl = nullptr;
    // Only a successful write clears the modified flags, so a failed edit is still pending at the
    // next focus change.
    if (ok) {
        if (auto *le = qobject_cast<QLineEdit *>(control))
            le->setModified(false);
        if (auto *pt = qobject_cast<QPlainTextEdit *>(control))
            pt->document()->setModified(false);
        mPendingRefresh = true;
        emit Written(control, l->name);
    }
    --mUpdateDepth;
    if (mUpdateDepth == 0 && mPendingRefresh) {
        mPendingRefresh = false;
        // The refresh skips control itself, which already shows what was written.
        RefreshAll(control);
    }
    return ok;
}

void TPropBinder::CommitFocused()
{
    QWidget *w = QApplication::focusWidget();
    // An editable combo box gives the focus to its line edit.
    while (w && !find(w))
        w = w->parentWidget() && qobject_cast<QComboBox *>(w->parentWidget()) ? w->parentWidget()
                                                                              : nullptr;
    if (w)
        Commit(w);
}

void TPropBinder::write(QWidget *control)
{
    if (!mShowing)
        Commit(control);
}

bool TPropBinder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (auto *pt = qobject_cast<QPlainTextEdit *>(watched); pt && pt->document()->isModified())
            write(pt);
    }
    // The event is passed on unchanged, so the memo still gets its focus-out.
    return QObject::eventFilter(watched, event);
}
