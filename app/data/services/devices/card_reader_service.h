#pragma once

#include <exception>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/data/services/devices/insured_person_data.h"

// Why a health card could not be read.
enum class CardReaderError {
    unsupportedPlatform,
    noReader,
    noCard,
    notAHealthCard,
    unreadableData,
    communicationFailed,
};

// The kind's name as written in the code ("noCard").
QString cardReaderErrorName(CardReaderError error);

// The only failure the card reading raises itself. `message` carries the runner's text when the failure
// came from a coded error on the card-reader channel.
class CardReaderException : public std::exception {
public:
    explicit CardReaderException(CardReaderError error, std::optional<QString> message = std::nullopt);

    CardReaderError error() const { return error_; }
    const std::optional<QString>& message() const { return message_; }
    // "CardReaderException(noCard: null)"
    QString toString() const;
    const char* what() const noexcept override { return text_.c_str(); }

private:
    CardReaderError error_;
    std::optional<QString> message_;
    std::string text_;
};

// The German message every caller shows for a failed card read (a CardReaderException by its kind, any
// other error with one general text). Logs the failure first, as "Kartenleser: " and the error.
QString cardReaderFailureMessage(std::exception_ptr error);

// Reads the insured person's data from a health card in a reader attached to the desktop, through the
// runner's card-reader channel.
class CardReaderService {
public:
    virtual ~CardReaderService() = default;

    // The reader names in the runner's order; empty when there are none, no runner, or the runner
    // answered with an error (logged).
    virtual QCoro::Task<QStringList> listReaders() = 0;
    // Reads the card in the first reader. Fails with CardReaderException; other errors pass unchanged.
    virtual QCoro::Task<InsuredPersonData> readInsuranceCard() = 0;
};
