/*
 * Finds a loopback port, reads the port from the server's listening line, reads files next to the
 * tests, and holds a per-user advisory file lock so that tests driving the office suite run one at
 * a time.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

int freeLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reports; closing the socket
    // frees it again.
    addr.sin_port = 0;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    ::close(fd);
    // 0 when the socket, bind or getsockname fails.
    return port;
}

int listeningPort(const QByteArray &output)
{
    const qsizetype at = output.indexOf("Listening on ");
    // Waits for the newline so that a port whose digits are still arriving is never read half.
    const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
    if (end < 0)
        return 0;
    const QByteArray line = output.mid(at, end - at);
    // Takes the text after the last colon, so "Listening on [::1]:8080" gives 8080; text that is
    // no number gives 0, and a negative number is clamped to 0.
    return std::max(0, line.mid(line.lastIndexOf(':') + 1).trimmed().toInt());
}

QByteArray readTestFile(const QString &relativePath)
{
#ifdef MV_TEST_DATA_DIR
    QFile f(QStringLiteral(MV_TEST_DATA_DIR) + QLatin1Char('/') + relativePath);
    if (f.open(QIODevice::ReadOnly))
        return f.readAll();
#else
    Q_UNUSED(relativePath);
#endif
    return {};
}

TOfficeTestLock::TOfficeTestLock()
{
    const QByteArray path = QDir::temp()
                                .filePath(QStringLiteral("mv-office-tests-%1.lock").arg(::getuid()))
                                .toLocal8Bit();
    // The file name carries the user id, so only processes of one user contend for it.
    mFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (mFd >= 0) {
        // Blocks until the lock is free, retrying when a signal interrupts the wait; closing the
        // descriptor in the destructor releases it.
        while (::flock(mFd, LOCK_EX) != 0 && errno == EINTR) {}
    }
}

TOfficeTestLock::~TOfficeTestLock()
{
    if (mFd >= 0)
        ::close(mFd);
}

} // namespace testsupport
