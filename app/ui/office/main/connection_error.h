#pragma once

#include <QWidget>

#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"

// The offline strip above every page of the application, full-screen pages included: "Keine Verbindung:
// Offlinemodus" on the error colour. Hidden until the connectivity it follows says offline.
class ConnectionError final : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionError(QWidget* parent = nullptr);

    static QString text();

    // Shown while the latest value of `online` is false.
    void follow(Stream<bool> online);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Subscription online_;
};
