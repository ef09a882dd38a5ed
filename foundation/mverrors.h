#pragma once
// The error kinds that the system raises and its screens catch and show.
#include <QString>

#include <exception>
#include <string>

class EMVError : public std::exception
{
public:
    explicit EMVError(QString message) : mMessage(std::move(message)), mUtf8(mMessage.toStdString())
    {}
    const QString &message() const { return mMessage; }
    const char *what() const noexcept override { return mUtf8.c_str(); }

private:
    QString mMessage;
    std::string mUtf8;
};

// A text that does not convert to the wanted type (integer, Boolean, float, date).
class EConvertError : public EMVError
{
public:
    using EMVError::EMVError;
};

// A dataset misuse: unknown field, closed dataset, wrong state.
class EDatabaseError : public EMVError
{
public:
    using EMVError::EMVError;
};

// A byte stream that cannot be read as expected (packets, files).
class EStreamError : public EMVError
{
public:
    using EMVError::EMVError;
};

// A file that cannot be opened or read.
class EFileError : public EMVError
{
public:
    using EMVError::EMVError;
};

// The silent abort: stops a post or delete from inside an event and is never shown.
class EAbort : public EMVError
{
public:
    EAbort() : EMVError(QStringLiteral("Operation aborted")) {}
};

// Raised where an operation needs the process-wide data service and none is set.
class ENoDataService : public EMVError
{
public:
    ENoDataService() : EMVError(QStringLiteral("Data service is not available")) {}
};
