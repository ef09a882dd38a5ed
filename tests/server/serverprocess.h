#pragma once
// What the server's tests and its load run share: a server process started on a free port,
// its peak memory, sockets from chosen loopback addresses and the designer's multipart body.
// Free of the test framework, so that the load run links it too.
#include <QByteArray>
#include <QString>

class QProcess;

namespace servertest {

// The boundary the designer puts between multipart parts.
extern const QByteArray kBoundary;

// The multipart body the designer sends for one file.
QByteArray MultipartBody(const QString &field, const QString &fileName, const QByteArray &bytes);

// A socket from a given loopback address (127.0.0.2, ...) to the server on that port; -1 when
// it cannot connect. A positive `waitSeconds` limits each read and write on it.
int ConnectFrom(const char *fromAddress, int port, int waitSeconds = 0);

// Whether the server has closed the connection within `ms`; what it sends meanwhile (an
// answer, a TLS alert) is read and dropped.
bool ClosedWithin(int fd, int ms);

// Waits until a started server says where it listens; its port, or 0 when it stopped or did
// not say so within `waitMs`. What it printed is added to `output`.
int WaitForListening(QProcess &process, int waitMs, QByteArray *output);

// The peak resident memory of a process in KiB (0 when unknown).
qint64 PeakResidentKib(qint64 processId);

} // namespace servertest
