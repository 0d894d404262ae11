#pragma once

// Decided:
// - One coroutine per read, one command at a time, in the fixed order: readers, "connect", SELECT, the
//   two files, then "disconnect" last whenever "connect" answered true. The disconnect is awaited after the
//   failure was caught (a coroutine cannot await inside a catch block) and never replaces the outcome.
// - READ BINARY addresses offsets with 15 bits. A file is read up to 32,767 bytes at most: the read ends
//   there with the bytes collected, rather than setting the bit that would make the offset a file id.

#include <optional>

#include <QByteArray>
#include <QPointer>

#include "app/data/services/devices/card_reader_service.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"

class CardReaderServiceImpl final : public CardReaderService {
public:
    static inline const QString kChannel = QStringLiteral("de.lumrik.praxis/card_reader");

    // Without a messenger (no runner), or a runner without the card-reader plug-in, every read fails with
    // unsupportedPlatform.
    explicit CardReaderServiceImpl(QPointer<BinaryMessenger> messenger);
    ~CardReaderServiceImpl() override;

    QCoro::Task<QStringList> listReaders() override;
    QCoro::Task<InsuredPersonData> readInsuranceCard() override;

private:
    // None when nothing serves the channel: no runner, or one without the plug-in.
    static QCoro::Task<std::optional<QStringList>> listReadersOn(QPointer<BinaryMessenger> messenger);
    // SELECT, both files, the parse; channel errors become CardReaderExceptions by the runner's code.
    static QCoro::Task<InsuredPersonData> readConnected(QPointer<BinaryMessenger> messenger);
    static QCoro::Task<std::optional<QByteArray>> readFile(QPointer<BinaryMessenger> messenger, int shortFileId);
    static QCoro::Task<QByteArray> transmit(QPointer<BinaryMessenger> messenger, QByteArray command);

    QPointer<BinaryMessenger> messenger_;
};
