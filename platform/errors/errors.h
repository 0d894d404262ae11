#pragma once

#include <exception>
#include <string>

#include <QString>

// Exception types for the error kinds callers must tell apart. what() gives the message text as given.
class LumrikError : public std::exception {
public:
    explicit LumrikError(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const char* what() const noexcept override { return utf8_.c_str(); }
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
    std::string utf8_;
};

// An operation called in a state that does not allow it.
class StateError : public LumrikError {
public:
    using LumrikError::LumrikError;
};

// An argument that is out of range or malformed.
class ArgumentError : public LumrikError {
public:
    using LumrikError::LumrikError;
};

// Text or data that does not have the expected format.
class FormatError : public LumrikError {
public:
    using LumrikError::LumrikError;
};

// An error answered by the backend (or by the embedded backend in its place).
class BackendError : public LumrikError {
public:
    explicit BackendError(QString message, QString code = {}, QString details = {}, QString hint = {})
        : LumrikError(std::move(message)), code(std::move(code)), details(std::move(details)), hint(std::move(hint))
    {
    }
    QString code;
    QString details;
    QString hint;
};
