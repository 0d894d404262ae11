#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// The minimal application started instead of the real one when the services could not be registered even
// after the local database was reset: it says so, points to the download page and shows the error (at
// most 12 lines, the last cut with "…"). It depends on nothing that may itself have failed: fixed colours,
// fixed texts, the system font and the single locale en-US.
class BootErrorApp final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("lumrik konnte nicht starten");
    static constexpr int kMaxMessageLines = 12;

    BootErrorApp(const QString& message, const QString& downloadPage, QWidget* parent = nullptr);

    QString message() const { return message_; }
    // The lines of the message as drawn at the current width.
    QStringList shownMessageLines() const;

private:
    QString message_;
    QWidget* detail_ = nullptr;
};
