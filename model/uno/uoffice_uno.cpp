// The office suite reached through its UNO bridge. Built as a plug-in so that neither the
// application nor its tests link the suite: where the suite is missing the plug-in is not
// there (or does not load) and the caller reports that no suite can be started.
//
// The suite runs in its own process; we start it with an accept string on a private pipe
// and connect. In headless mode (tests) it gets its own temporary profile and we end it
// again when the last object that uses it goes; otherwise it is left running while the
// designer runs, so the user's document stays open in its window, and asked to end when
// the designer exits. Each designer process has a pipe name of its own.
#include "uoffice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/TableColumnSeparator.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextViewCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XMacroExpander.hpp>
#include <com/sun/star/util/theMacroExpander.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <csignal>
#include <cstring>

using namespace com::sun::star;
using com::sun::star::uno::Any;
using com::sun::star::uno::Reference;
using com::sun::star::uno::Sequence;
using com::sun::star::uno::UNO_QUERY;
using com::sun::star::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace {

const char kProgramDir[] = "/usr/lib/libreoffice/program";

OUString toOU(const QString &s)
{
    return OUString(reinterpret_cast<const sal_Unicode *>(s.utf16()), sal_Int32(s.size()));
}

QString fromOU(const OUString &s)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(s.getStr()), s.getLength());
}

[[noreturn]] void raise(const char *call, const uno::Exception &e)
{
    QString msg = QString::fromLatin1(call) + QStringLiteral(" failed");
    if (!e.Message.isEmpty())
        msg += QStringLiteral(": ") + fromOU(e.Message);
    throw EOfficeError(msg);
}

// Runs one bridge call and turns the suite's exceptions into ours.
template<class F>
auto call(const char *name, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const uno::Exception &e) {
        raise(name, e);
    }
}

// The suite that this designer started for a person: asked to end when the application
// ends. A suite that refuses (a document with unsaved changes asks first) is left to the
// person; it is never killed. Its own profile goes with it.
struct TStartedSuite
{
    QString pipe;
    qint64 pid = 0;
    QString profile; // removed once the suite has ended; empty: the person's own
};

TStartedSuite &startedSuite()
{
    static TStartedSuite suite;
    return suite;
}

void endStartedSuite()
{
    const TStartedSuite suite = startedSuite();
    startedSuite() = {};
    if (suite.pid <= 0)
        return;
    try {
        Reference<uno::XComponentContext> local = cppu::defaultBootstrap_InitialComponentContext();
        Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
        Reference<uno::XComponentContext> ctx(
            resolver->resolve(toOU(QStringLiteral("uno:pipe,name=%1;urp;StarOffice."
                                                  "ComponentContext")
                                       .arg(suite.pipe))),
            UNO_QUERY_THROW);
        if (!frame::Desktop::create(ctx)->terminate())
            return; // the person keeps it, and its profile
    } catch (const uno::Exception &) {
        // Gone already, or the bridge dropped while the suite ended: either way done.
    }
    if (suite.profile.isEmpty())
        return;
    // The profile is in use until the suite's process has gone.
    QElapsedTimer timer;
    timer.start();
    while (::kill(pid_t(suite.pid), 0) == 0 && timer.elapsed() < 20000)
        QThread::msleep(100);
    if (::kill(pid_t(suite.pid), 0) != 0)
        QDir(suite.profile).removeRecursively();
}

void EndSuiteAtExit(const QString &pipe, qint64 pid, const QString &profile)
{
    static bool registered = false;
    startedSuite() = {pipe, pid, profile};
    if (!registered && QCoreApplication::instance()) {
        qAddPostRoutine(endStartedSuite);
        registered = true;
    }
}

// The running suite: its process (when we started it), the bridge's context and the
// desktop. Shared by every object taken from it, so that a document keeps its suite.
class TUnoSession
{
public:
    explicit TUnoSession(const TOfficeOptions &options) : mOptions(options) { start(); }

    ~TUnoSession()
    {
        if (!mOwnsProcess)
            return;
        // We started this suite (headless, own profile): end it, and make sure it is gone.
        try {
            if (mDesktop.is())
                mDesktop->terminate();
        } catch (const uno::Exception &) {
            // The bridge drops while the suite terminates; that is the expected end.
        }
        mDesktop.clear();
        mContext.clear();
        if (mProcess.state() != QProcess::NotRunning && !mProcess.waitForFinished(15000)) {
            mProcess.kill();
            mProcess.waitForFinished(5000);
        }
        if (!mTempProfile.isEmpty())
            QDir(mTempProfile).removeRecursively();
    }

    Reference<frame::XDesktop2> desktop() const { return mDesktop; }
    // True when the suite cannot show windows at all: an installation without any window
    // system plug-in (the packages made for servers) opens documents in windows that
    // nobody can see, and says they are visible.
    bool windowless() const { return mWindowless; }
    // True for a suite that we started and end again (headless); a user's suite and its
    // documents are left alone.
    bool ownsProcess() const { return mOwnsProcess; }

private:
    void start()
    {
        // The local bridge needs the suite's bootstrap file or Desktop::create crashes.
        const QByteArray rc = QByteArray("vnd.sun.star.pathname:") + kProgramDir + "/fundamentalrc";
        qputenv("URE_BOOTSTRAP", rc);

        QString soffice = mOptions.sofficePath;
        if (soffice.isEmpty())
            soffice = QString::fromLatin1(kProgramDir) + QStringLiteral("/soffice");
        if (!QFileInfo(soffice).isExecutable())
            throw EOfficeUnavailable(QStringLiteral("no suite at %1").arg(soffice));

        static int counter = 0;
        QString pipe;
        QStringList args;
        if (mOptions.headless) {
            pipe = QStringLiteral("mvoffice_%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++counter);
            QString profile = mOptions.profileDir;
            if (profile.isEmpty()) {
                profile =
                    QDir::tempPath() + QStringLiteral("/") + pipe + QStringLiteral("_profile");
                mTempProfile = profile;
            }
            args << QStringLiteral("--headless") << QStringLiteral("--invisible")
                 << QStringLiteral("-env:UserInstallation=")
                        + QUrl::fromLocalFile(profile).toString();
        } else {
            // One pipe and one profile per designer process: a later Print reaches the
            // suite this designer started, never one that another session started on
            // another display. The profile matters as much as the pipe: a suite started
            // with a profile that a running suite uses hands its arguments to that one
            // and exits, and the running suite then serves our pipe on its display.
            pipe = QStringLiteral("mvoffice_%1").arg(QCoreApplication::applicationPid());
            QString profile = mOptions.profileDir;
            if (profile.isEmpty()) {
                profile =
                    QDir::tempPath() + QStringLiteral("/") + pipe + QStringLiteral("_profile");
                mStartedProfile = profile;
            }
            args << QStringLiteral("-env:UserInstallation=")
                        + QUrl::fromLocalFile(profile).toString();
        }
        args << QStringLiteral("--nologo") << QStringLiteral("--norestore")
             << QStringLiteral("--nodefault")
             << QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe);

        Reference<uno::XComponentContext> local;
        try {
            local = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const uno::Exception &) {
            throw EOfficeUnavailable(QStringLiteral("the bridge cannot bootstrap"));
        }
        Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
        const OUString url =
            toOU(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe));

        // A suite that already listens on our pipe (user mode) is used as it is.
        if (!mOptions.headless && tryConnect(resolver, url))
            return;
        if (mOptions.headless) {
            mProcess.setProgram(soffice);
            mProcess.setArguments(args);
            // The suite chats on both channels (java start-up and the like).
            mProcess.setStandardOutputFile(QProcess::nullDevice());
            mProcess.setStandardErrorFile(QProcess::nullDevice());
            mProcess.start();
            if (!mProcess.waitForStarted(10000))
                throw EOfficeUnavailable(QStringLiteral("%1 did not start").arg(soffice));
            mOwnsProcess = true;
        } else {
            // The suite outlives this session object, so that the document stays open in
            // its window, but not the designer: it is ended when the designer exits.
            qint64 pid = 0;
            if (!QProcess::startDetached(soffice, args, QString(), &pid))
                throw EOfficeUnavailable(QStringLiteral("%1 did not start").arg(soffice));
            EndSuiteAtExit(pipe, pid, mStartedProfile);
        }
        QElapsedTimer timer;
        timer.start();
        while (!tryConnect(resolver, url)) {
            if (timer.elapsed() > mOptions.startTimeoutMs
                || (mOwnsProcess && mProcess.state() == QProcess::NotRunning)) {
                if (mOwnsProcess && mProcess.state() != QProcess::NotRunning) {
                    mProcess.kill();
                    mProcess.waitForFinished(5000);
                }
                if (!mTempProfile.isEmpty())
                    QDir(mTempProfile).removeRecursively();
                throw EOfficeUnavailable(QStringLiteral("no connection to the suite"));
            }
            QThread::msleep(100);
        }
    }

    bool tryConnect(const Reference<bridge::XUnoUrlResolver> &resolver, const OUString &url)
    {
        try {
            Reference<uno::XComponentContext> ctx(resolver->resolve(url), UNO_QUERY_THROW);
            mDesktop = frame::Desktop::create(ctx);
            mContext = ctx;
            mWindowless = lacksWindowSystem(ctx);
            return true;
        } catch (const uno::Exception &) {
            return false;
        }
    }

    // Asks the suite that answered where it is installed: the suite on our pipe may be
    // another installation than the one we would start.
    static bool lacksWindowSystem(const Reference<uno::XComponentContext> &ctx)
    {
        try {
            const OUString base =
                util::theMacroExpander::get(ctx)->expandMacros("$BRAND_BASE_DIR/program");
            const QString dir = QUrl(fromOU(base)).toLocalFile();
            if (dir.isEmpty() || !QFileInfo(dir).isDir())
                return false;
            return QDir(dir).entryList({QStringLiteral("libvclplug_*")}, QDir::Files).isEmpty();
        } catch (const uno::Exception &) {
            return false; // unknown: the window's own answers decide
        }
    }

    TOfficeOptions mOptions;
    QProcess mProcess;
    bool mOwnsProcess = false;
    bool mWindowless = false;
    QString mTempProfile;
    QString mStartedProfile; // a designer's own profile, removed when its suite ends
    Reference<uno::XComponentContext> mContext;
    Reference<frame::XDesktop2> mDesktop;
};

class TUnoCursor : public TOfficeCursor
{
public:
    TUnoCursor(std::shared_ptr<TUnoSession> s, Reference<text::XTextCursor> c)
        : mSession(std::move(s)), mCursor(std::move(c))
    {}

    void setParaStyleName(const QString &style) override
    {
        call("ParaStyleName", [&] {
            Reference<beans::XPropertySet> p(mCursor, UNO_QUERY_THROW);
            try {
                p->setPropertyValue("ParaStyleName", Any(toOU(style)));
            } catch (const lang::IllegalArgumentException &) {
                // The suite's own message names only its source line.
                throw EOfficeError(QStringLiteral("Unknown paragraph style \"%1\"").arg(style));
            }
        });
    }
    void setParaAdjust(int adjust) override
    {
        call("ParaAdjust", [&] {
            Reference<beans::XPropertySet> p(mCursor, UNO_QUERY_THROW);
            p->setPropertyValue("ParaAdjust", Any(sal_Int16(adjust)));
        });
    }

    std::shared_ptr<TUnoSession> mSession;
    Reference<text::XTextCursor> mCursor;
};

class TUnoTable : public TOfficeTable
{
public:
    TUnoTable(std::shared_ptr<TUnoSession> s, Reference<text::XTextTable> t,
              Reference<frame::XModel> model)
        : mSession(std::move(s)), mTable(std::move(t)), mModel(std::move(model))
    {}

    void initialize(int rows, int columns) override
    {
        call("initialize", [&] { mTable->initialize(rows, columns); });
    }
    int rowCount() const override
    {
        return call("getRows", [&] { return int(mTable->getRows()->getCount()); });
    }
    int columnCount() const override
    {
        return call("getColumns", [&] { return int(mTable->getColumns()->getCount()); });
    }
    int tableColumnRelativeSum() const override
    {
        return call("TableColumnRelativeSum", [&] {
            Reference<beans::XPropertySet> p(mTable, UNO_QUERY_THROW);
            sal_Int16 v = 0;
            p->getPropertyValue("TableColumnRelativeSum") >>= v;
            return int(v);
        });
    }
    QList<TTableColumnSeparator> tableColumnSeparators(int row) const override
    {
        return call("TableColumnSeparators", [&] {
            Sequence<text::TableColumnSeparator> seq;
            rowProps(row)->getPropertyValue("TableColumnSeparators") >>= seq;
            QList<TTableColumnSeparator> out;
            for (sal_Int32 i = 0; i < seq.getLength(); ++i)
                out.append({seq[i].Position, bool(seq[i].IsVisible)});
            return out;
        });
    }
    void setTableColumnSeparators(int row, const QList<TTableColumnSeparator> &s) override
    {
        call("TableColumnSeparators", [&] {
            Reference<beans::XPropertySet> p = rowProps(row);
            // Read the array, set each element's position, write it back.
            Sequence<text::TableColumnSeparator> seq;
            p->getPropertyValue("TableColumnSeparators") >>= seq;
            if (seq.getLength() != s.size())
                throw EOfficeError(QStringLiteral("TableColumnSeparators: row %1 has %2 "
                                                  "separators, %3 given")
                                       .arg(row)
                                       .arg(seq.getLength())
                                       .arg(s.size()));
            text::TableColumnSeparator *a = seq.getArray();
            for (sal_Int32 i = 0; i < seq.getLength(); ++i)
                a[i].Position = sal_Int16(s.at(i).position);
            p->setPropertyValue("TableColumnSeparators", Any(seq));
        });
    }
    void setCellString(const QString &cellName, const QString &text) override
    {
        call("getCellByName", [&] {
            Reference<text::XTextRange> r(cell(cellName), UNO_QUERY_THROW);
            r->setString(toOU(text));
        });
    }
    QString cellString(const QString &cellName) const override
    {
        return call("getCellByName", [&] {
            Reference<text::XTextRange> r(cell(cellName), UNO_QUERY_THROW);
            return fromOU(r->getString());
        });
    }

    QStringList cellLines(const QString &cellName) const override
    {
        return call("getViewCursor", [&] {
            Reference<text::XText> cellText(cell(cellName), UNO_QUERY_THROW);
            const QString s = fromOU(cellText->getString());
            if (!mModel.is())
                throw EOfficeError(QStringLiteral("The table has no document"));
            Reference<text::XTextViewCursorSupplier> supplier(mModel->getCurrentController(),
                                                              UNO_QUERY_THROW);
            Reference<text::XTextViewCursor> view = supplier->getViewCursor();
            // A line ends where the next letter stands lower on the page.
            view->gotoRange(cellText->getStart(), false);
            QStringList lines;
            sal_Int32 lastY = 0;
            for (qsizetype i = 0; i < s.size(); ++i) {
                const sal_Int32 y = view->getPosition().Y;
                if (i == 0 || y != lastY)
                    lines.append(QString());
                lines.last().append(s.at(i));
                lastY = y;
                view->goRight(1, false);
            }
            return lines;
        });
    }

    TDocTable content() const
    {
        TDocTable t;
        t.rows = rowCount();
        t.columns = columnCount();
        for (int r = 0; r < t.rows; ++r) {
            QStringList row;
            for (int c = 0; c < t.columns; ++c)
                row << cellString(TableCellName(c, r));
            t.cells << row;
            t.separators << tableColumnSeparators(r);
        }
        return t;
    }

    std::shared_ptr<TUnoSession> mSession;
    Reference<text::XTextTable> mTable;
    Reference<frame::XModel> mModel;

private:
    Reference<beans::XPropertySet> rowProps(int row) const
    {
        Reference<container::XIndexAccess> rows(mTable->getRows(), UNO_QUERY_THROW);
        if (row < 0 || row >= rows->getCount())
            throw EOfficeError(QStringLiteral("Table row %1 does not exist").arg(row));
        return Reference<beans::XPropertySet>(rows->getByIndex(row), UNO_QUERY_THROW);
    }
    Reference<table::XCell> cell(const QString &name) const
    {
        // The suite reads some texts that are no cell names as cells; we refuse them.
        int column = 0, row = 0;
        if (!ParseTableCellName(name, column, row))
            throw EOfficeError(QStringLiteral("Table cell \"%1\" does not exist").arg(name));
        Reference<table::XCell> c = mTable->getCellByName(toOU(name));
        if (!c.is())
            throw EOfficeError(QStringLiteral("Table cell \"%1\" does not exist").arg(name));
        return c;
    }
};

TUnoCursor &unoCursor(TOfficeCursor &c)
{
    auto *u = dynamic_cast<TUnoCursor *>(&c);
    if (!u)
        throw EOfficeError(QStringLiteral("The cursor belongs to another document"));
    return *u;
}

class TUnoText : public TOfficeText
{
public:
    TUnoText(std::shared_ptr<TUnoSession> s, Reference<text::XText> t)
        : mSession(std::move(s)), mText(std::move(t))
    {}

    std::shared_ptr<TOfficeCursor> createTextCursor() override
    {
        return call("createTextCursor", [&] {
            return std::make_shared<TUnoCursor>(mSession, mText->createTextCursor());
        });
    }
    void insertString(TOfficeCursor &cursor, const QString &text, bool absorb) override
    {
        TUnoCursor &c = unoCursor(cursor);
        call("insertString", [&] {
            mText->insertString(Reference<text::XTextRange>(c.mCursor.get()), toOU(text), absorb);
        });
    }
    void insertControlCharacter(TOfficeCursor &cursor, int character, bool absorb) override
    {
        TUnoCursor &c = unoCursor(cursor);
        call("insertControlCharacter", [&] {
            mText->insertControlCharacter(Reference<text::XTextRange>(c.mCursor.get()),
                                          sal_Int16(character), absorb);
        });
    }
    void insertTextContent(TOfficeCursor &cursor, TOfficeTable &table, bool absorb) override
    {
        TUnoCursor &c = unoCursor(cursor);
        auto *t = dynamic_cast<TUnoTable *>(&table);
        if (!t)
            throw EOfficeError(QStringLiteral("The table belongs to another document"));
        call("insertTextContent", [&] {
            Reference<text::XTextContent> content(t->mTable, UNO_QUERY_THROW);
            mText->insertTextContent(Reference<text::XTextRange>(c.mCursor.get()), content, absorb);
        });
    }

    std::shared_ptr<TUnoSession> mSession;
    Reference<text::XText> mText;
};

class TUnoDocument : public TOfficeDocument
{
public:
    TUnoDocument(std::shared_ptr<TUnoSession> s, Reference<lang::XComponent> doc)
        : mSession(std::move(s)), mDoc(std::move(doc))
    {
        Reference<text::XTextDocument> td(mDoc, UNO_QUERY);
        if (!td.is())
            throw EOfficeError(QStringLiteral("The suite did not open a text document"));
        mText = std::make_unique<TUnoText>(mSession, td->getText());
    }

    ~TUnoDocument() override
    {
        mText.reset();
        // A document of a suite that we end again is closed with its handle; a user's
        // stays open in its window.
        if (mSession->ownsProcess()) {
            try {
                if (mDoc.is())
                    mDoc->dispose();
            } catch (const uno::Exception &) {}
        }
    }

    TOfficeText &text() override { return *mText; }

    QString show() override
    {
        if (mSession->ownsProcess())
            return {}; // a suite without windows, started for tests
        try {
            Reference<frame::XModel> model(mDoc, UNO_QUERY_THROW);
            Reference<frame::XController> controller = model->getCurrentController();
            Reference<frame::XFrame> frame =
                controller.is() ? controller->getFrame() : Reference<frame::XFrame>();
            Reference<awt::XWindow2> window(
                frame.is() ? frame->getContainerWindow() : Reference<awt::XWindow>(), UNO_QUERY);
            if (!window.is() || mSession->windowless())
                return QStringLiteral("The office suite opened the document without a window. "
                                      "Install the office suite with windows "
                                      "(libreoffice-writer) to see and print it.");
            if (!window->isVisible())
                window->setVisible(true);
            if (Reference<awt::XTopWindow> top{window, UNO_QUERY}; top.is())
                top->toFront();
            if (!window->isVisible())
                return QStringLiteral("The office suite does not show the document's window.");
            return {};
        } catch (const uno::Exception &e) {
            return QStringLiteral("The office suite ended before the document could be "
                                  "shown: %1")
                .arg(fromOU(e.Message));
        }
    }

    std::shared_ptr<TOfficeTable> createTextTable() override
    {
        return call("createInstance", [&] {
            Reference<lang::XMultiServiceFactory> f(mDoc, UNO_QUERY_THROW);
            Reference<text::XTextTable> t(f->createInstance("com.sun.star.text.TextTable"),
                                          UNO_QUERY_THROW);
            return std::make_shared<TUnoTable>(mSession, t,
                                               Reference<frame::XModel>(mDoc, UNO_QUERY));
        });
    }

    TDocumentContent content() const override
    {
        return call("content", [&] {
            TDocumentContent out;
            Reference<container::XEnumerationAccess> ea(mText->mText, UNO_QUERY_THROW);
            Reference<container::XEnumeration> en = ea->createEnumeration();
            while (en->hasMoreElements()) {
                Any el = en->nextElement();
                Reference<lang::XServiceInfo> info(el, UNO_QUERY_THROW);
                TDocBlock block;
                if (info->supportsService("com.sun.star.text.TextTable")) {
                    block.isTable = true;
                    Reference<text::XTextTable> t(el, UNO_QUERY_THROW);
                    block.table =
                        TUnoTable(mSession, t, Reference<frame::XModel>(mDoc, UNO_QUERY)).content();
                } else {
                    Reference<text::XTextRange> r(el, UNO_QUERY_THROW);
                    Reference<beans::XPropertySet> p(el, UNO_QUERY_THROW);
                    OUString style;
                    sal_Int16 adjust = 0;
                    p->getPropertyValue("ParaStyleName") >>= style;
                    p->getPropertyValue("ParaAdjust") >>= adjust;
                    block.paragraph.style = fromOU(style);
                    block.paragraph.adjust = adjust;
                    block.paragraph.text = fromOU(r->getString());
                }
                out.blocks.append(block);
            }
            return out;
        });
    }

    void storeToFile(const QString &path) override
    {
        call("storeToURL", [&] {
            Reference<frame::XStorable> st(mDoc, UNO_QUERY_THROW);
            Sequence<beans::PropertyValue> props(2);
            props.getArray()[0].Name = "FilterName";
            props.getArray()[0].Value <<= OUString("writer8");
            props.getArray()[1].Name = "Overwrite";
            props.getArray()[1].Value <<= true;
            st->storeToURL(toOU(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()),
                           props);
        });
    }

private:
    std::shared_ptr<TUnoSession> mSession;
    Reference<lang::XComponent> mDoc;
    std::unique_ptr<TUnoText> mText;
};

class TUnoSuite : public TOfficeSuite
{
public:
    explicit TUnoSuite(const TOfficeOptions &o) : mSession(std::make_shared<TUnoSession>(o)) {}

    std::shared_ptr<TOfficeDocument> newTextDocument() override
    {
        return call("LoadComponentFromURL", [&] {
            Reference<frame::XComponentLoader> loader(mSession->desktop(), UNO_QUERY_THROW);
            Reference<lang::XComponent> doc = loader->loadComponentFromURL(
                "private:factory/swriter", "_blank", 0, Sequence<beans::PropertyValue>());
            return std::make_shared<TUnoDocument>(mSession, doc);
        });
    }

private:
    std::shared_ptr<TUnoSession> mSession;
};

} // namespace

extern "C" Q_DECL_EXPORT TOfficeSuite *mvCreateUnoOfficeSuite(const TOfficeOptions *options,
                                                              char *error, int errorSize)
{
    try {
        return new TUnoSuite(options ? *options : TOfficeOptions());
    } catch (const std::exception &e) {
        if (error && errorSize > 0) {
            std::strncpy(error, e.what(), size_t(errorSize - 1));
            error[errorSize - 1] = 0;
        }
        return nullptr;
    } catch (const uno::Exception &e) {
        if (error && errorSize > 0) {
            const QByteArray m = fromOU(e.Message).toUtf8();
            std::strncpy(error, m.constData(), size_t(errorSize - 1));
            error[errorSize - 1] = 0;
        }
        return nullptr;
    }
}
