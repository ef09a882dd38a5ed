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

// The bytes of a file next to the tests (MV_TEST_DATA_DIR of the suite).
QByteArray readTestFile(const QString &relativePath);

} // namespace testsupport
