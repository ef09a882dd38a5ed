#pragma once
// Small helpers shared by the test suites.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[';
    for (const QString &s : l)
        *os << '"' << s.toStdString() << "\" ";
    *os << ']';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}

namespace testsupport {

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// The port in the survey server's "Listening on HOST:PORT" line, once the whole line is in
// `output`; 0 before. Servers under test listen on port 0 and are found this way: a port
// picked free and handed over may be taken by another test in between, and two servers on
// one port share it (the server lets processes of one team share their port).
int listeningPort(const QByteArray &output);

// The bytes of a file next to the tests (MV_TEST_DATA_DIR of the suite).
QByteArray readTestFile(const QString &relativePath);

// Held while a test drives the real office suite: suites started at once by parallel test
// processes on a busy machine starve each other past any start-up wait, so they take
// turns (an advisory lock on a file shared by every test process of this user).
class TOfficeTestLock
{
public:
    TOfficeTestLock();
    ~TOfficeTestLock();
    TOfficeTestLock(const TOfficeTestLock &) = delete;
    TOfficeTestLock &operator=(const TOfficeTestLock &) = delete;

private:
    int mFd = -1;
};

// How long a test waits for the real office suite to accept its connection.
constexpr int kOfficeTestStartMs = 180000;

} // namespace testsupport
