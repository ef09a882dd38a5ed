/*
 * Helpers for the server tests: building a one-file multipart body, opening a TCP socket from a
 * chosen loopback source, polling until a connection is closed, waiting for a server to print its
 * port, and reading a process's peak memory. Each function keeps no state between calls.
 */
#include "serverprocess.h"

#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {

const QByteArray kBoundary = "0A1B2C3D_Synapse_boundary";

// Builds one part framed by kBoundary, followed by the closing boundary that ends the body.
QByteArray MultipartBody(const QString &field, const QString &fileName, const QByteArray &bytes)
{
    QByteArray b;
    b += "--" + kBoundary + "\r\n";
    b += "content-disposition: form-data; name=\"" + field.toUtf8() + "\"; filename=\""
         + fileName.toUtf8() + "\"\r\n";
    b += "Content-Type: Application/octet-string\r\n\r\n";
    b += bytes;
    b += "\r\n--" + kBoundary + "--\r\n";
    return b;
}

int ConnectFrom(const char *fromAddress, int port, int waitSeconds)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, fromAddress, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Timeouts and TCP_NODELAY are set only when waitSeconds is positive.
    if (waitSeconds > 0) {
        timeval tv{waitSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    // Binding before connecting makes the server see fromAddress as the source. Port zero in from
    // lets the system pick the local port.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ClosedWithin(int fd, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        char b[4096];
        const ssize_t n = ::recv(fd, b, sizeof b, MSG_DONTWAIT);
        // Zero bytes means an orderly close, and an error other than "no data yet", such as a
        // reset, also counts as closed. Received data is dropped and read again at once; the loop
        // sleeps only when nothing is waiting.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return true;
        if (n < 0)
            QThread::msleep(50);
    }
    return false;
}

int WaitForListening(QProcess &process, int waitMs, QByteArray *output)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs) {
        process.waitForReadyRead(200);
        *output += process.readAllStandardOutput();
        // The port is parsed from everything read so far, so a line split across reads is still
        // found.
        if (const int port = testsupport::listeningPort(*output))
            return port;
        if (process.state() == QProcess::NotRunning)
            break;
    }
    return 0;
}

qint64 PeakResidentKib(qint64 processId)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(processId));
    if (processId <= 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace servertest
