// Controls bound by property name.
#include "mvbinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Four properties can be written; every setter counts into writes, so a test can prove that
// nothing was written. "Upper" has only a getter and derives its value from title.
class TSample : public TPersistent
{
public:
    QString title = QStringLiteral("T");
    int number = 7;
    bool flag = true;
    int kind = 1;
    int writes = 0;

    const TPropClass &propClass() const override
    {
        // A function-local static is built once, on first use, and then shared by every TSample.
        static const TPropClass cls = [] {
            TPropClass c(QStringLiteral("TSample"), nullptr);
            c.addString<TSample>(
                QStringLiteral("Title"), [](const TSample &s) { return s.title; },
                [](TSample &s, const QString &v) {
                    s.title = v;
                    ++s.writes;
                });
            c.addInt<TSample>(
                QStringLiteral("Number"), [](const TSample &s) { return s.number; },
                [](TSample &s, int v) {
                    s.number = v;
                    ++s.writes;
                });
            c.addBool<TSample>(
                QStringLiteral("Flag"), [](const TSample &s) { return s.flag; },
                [](TSample &s, bool v) {
                    s.flag = v;
                    ++s.writes;
                });
            // Kind is published as an index into the names "a" and "b"; kind = 1 therefore selects
            // "b".
            c.addEnum<TSample>(
                QStringLiteral("Kind"), {QStringLiteral("a"), QStringLiteral("b")},
                [](const TSample &s) { return s.kind; },
                [](TSample &s, int v) {
                    s.kind = v;
                    ++s.writes;
                });
            c.addString<TSample>(QStringLiteral("Upper"),
                                 [](const TSample &s) { return s.title.toUpper(); });
            return c;
        }();
        return cls;
    }
};

struct BindingFixture : ::testing::Test
{
    // host is declared first so that it exists when the controls are created as its children, and
    // its destruction deletes them.
    QWidget host;
    TPropBinder binder;
    TSample obj;
    QLineEdit *title = new QLineEdit(&host);
    QLineEdit *upper = new QLineEdit(&host);
    QSpinBox *number = new QSpinBox(&host);
    QCheckBox *flag = new QCheckBox(&host);
    QComboBox *kind = new QComboBox(&host);
    QPlainTextEdit *memo = new QPlainTextEdit(&host);

    void SetUp() override
    {
        // The combo items follow the names of the Kind enum, so a combo index equals the stored
        // value; the spin box gets a range wider than QSpinBox's default of 0 to 99.
        kind->addItems({QStringLiteral("a"), QStringLiteral("b")});
        number->setRange(0, 1000);
    }
};

TEST_F(BindingFixture, NamesAreFoundWithoutRegardToLetterCase)
{
    // The binder finds properties by name regardless of letter case, so "tItLe" finds Title;
    // binding shows the current values at once, and each Commit writes one control back.
    binder.Bind(title, &obj, QStringLiteral("tItLe"));
    binder.Bind(number, &obj, QStringLiteral("NUMBER"));
    binder.Bind(flag, &obj, QStringLiteral("flag"));
    binder.Bind(kind, &obj, QStringLiteral("kind"));
    EXPECT_EQ(title->text(), QStringLiteral("T"));
    EXPECT_EQ(number->value(), 7);
    EXPECT_TRUE(flag->isChecked());
    EXPECT_EQ(kind->currentIndex(), 1);

    title->setText(QStringLiteral("New"));
    EXPECT_TRUE(binder.Commit(title));
    number->setValue(42);
    EXPECT_TRUE(binder.Commit(number));
    flag->setChecked(false);
    EXPECT_TRUE(binder.Commit(flag));
    kind->setCurrentIndex(0);
    EXPECT_TRUE(binder.Commit(kind));
    EXPECT_EQ(obj.title, QStringLiteral("New"));
    EXPECT_EQ(obj.number, 42);
    EXPECT_FALSE(obj.flag);
    EXPECT_EQ(obj.kind, 0);
}

TEST_F(BindingFixture, UnpublishedNameShowsAndWritesNothing)
{
    // Names that are not published leave the controls empty or unchecked, Commit returns false and
    // nothing is written.
    binder.Bind(title, &obj, QStringLiteral("NoSuchProperty"));
    binder.Bind(flag, &obj, QStringLiteral("NoSuchFlag"));
    EXPECT_EQ(title->text(), QString());
    EXPECT_FALSE(flag->isChecked());
    title->setText(QStringLiteral("x"));
    EXPECT_FALSE(binder.Commit(title));
    flag->setChecked(true);
    EXPECT_FALSE(binder.Commit(flag));
    EXPECT_EQ(obj.writes, 0);
    // A read-only property shows but is never written.
    binder.Bind(upper, &obj, QStringLiteral("upper"));
    // The read-only property is shown as "T", the upper-cased title, but Commit refuses to write
    // it.
    EXPECT_EQ(upper->text(), QStringLiteral("T"));
    upper->setText(QStringLiteral("zz"));
    EXPECT_FALSE(binder.Commit(upper));
    // No object at all.
    binder.Bind(memo, nullptr, QStringLiteral("Title"));
    EXPECT_EQ(memo->toPlainText(), QString());
}

TEST_F(BindingFixture, OtherControlsRefreshOnceAfterTheWholeCommit)
{
    binder.Bind(title, &obj, QStringLiteral("Title"));
    binder.Bind(upper, &obj, QStringLiteral("Upper"));
    binder.Bind(memo, &obj, QStringLiteral("Title"));

    // Between BeginUpdate and EndUpdate the other bound controls keep their old values; EndUpdate
    // refreshes them once, so "abc" shows as "ABC" and in the memo.
    binder.BeginUpdate();
    title->setText(QStringLiteral("abc"));
    binder.Commit(title);
    // Still inside the commit: the other controls show the old value.
    EXPECT_EQ(upper->text(), QStringLiteral("T"));
    binder.EndUpdate();
    EXPECT_EQ(upper->text(), QStringLiteral("ABC"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("abc"));
}

TEST_F(BindingFixture, ControlBeingEditedIsNotRefreshed)
{
    host.show();
    host.activateWindow();
    // The window has to be active before a control inside it can take the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    binder.Bind(title, &obj, QStringLiteral("Title"));
    binder.Bind(memo, &obj, QStringLiteral("Title"));
    memo->setFocus();
    ASSERT_TRUE(memo->hasFocus());
    memo->setPlainText(QStringLiteral("half-typed"));
    title->setText(QStringLiteral("other"));
    binder.Commit(title);
    // The memo has the focus: what the user is typing stays.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("half-typed"));
    binder.RefreshAll();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("half-typed"));
}

TEST_F(BindingFixture, FocusedControlIsWrittenBeforeACommand)
{
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    binder.Bind(title, &obj, QStringLiteral("Title"));
    title->setFocus();
    ASSERT_TRUE(title->hasFocus());
    title->setText(QStringLiteral("typed but not left"));
    // QLineEdit::setText resets the modified flag, so it is set again to look like typed input.
    title->setModified(true);
    TPropBinder::CommitFocusedEverywhere();
    EXPECT_EQ(obj.title, QStringLiteral("typed but not left"));
}

TEST_F(BindingFixture, RebindingToAnotherObjectShowsItsValues)
{
    TSample other;
    other.title = QStringLiteral("Other");
    binder.Bind(title, &obj, QStringLiteral("Title"));
    // Rebinding to other shows that object's title at once in the bound control.
    binder.SetObject(&other, &obj);
    EXPECT_EQ(title->text(), QStringLiteral("Other"));
    binder.Unbind(title);
    EXPECT_FALSE(binder.IsBound(title));
}

} // namespace
