#pragma once

#include <QString>
#include <QWidget>

// The minimal application started instead of the real one when the services could not be registered even
// after the local database was reset: it says so, points to the download page and shows the error.
class BootErrorApp final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("lumrik konnte nicht starten");

    BootErrorApp(const QString& message, const QString& downloadPage, QWidget* parent = nullptr);

    QString message() const { return message_; }

private:
    QString message_;
};
