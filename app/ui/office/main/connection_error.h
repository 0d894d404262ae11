#pragma once

#include <QWidget>

// The offline strip over the main scaffold's pages: "Keine Verbindung: Offlinemodus" on the error colour.
class ConnectionError final : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionError(QWidget* parent = nullptr);

    static QString text();

protected:
    void paintEvent(QPaintEvent* event) override;
};
