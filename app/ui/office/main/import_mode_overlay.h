#pragma once

#include <memory>

#include <QWidget>

#include "platform/reactive/subscription.h"

class ImportModeService;

// The screen while the practice's data is imported on the server: nothing of the application can be used
// (and it cannot be left) until the import ends.
class ImportModeScreen final : public QWidget {
    Q_OBJECT
public:
    static QString title();

    explicit ImportModeScreen(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The data-import layer: shows ImportModeScreen while the import-mode service reports a running import.
// Without a service it never shows.
class ImportModeOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit ImportModeOverlay(std::shared_ptr<ImportModeService> service, QWidget* parent = nullptr);

    ImportModeScreen* screen() const { return screen_; }

private:
    void render();

    std::shared_ptr<ImportModeService> service_;
    Subscription listening_;
    ImportModeScreen* screen_;
};
