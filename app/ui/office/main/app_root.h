#pragma once

#include <QPointer>
#include <QWidget>

// Where the start-up runs its application: the forced-update page, the boot error or the practice
// application. Each runApp replaces what ran before.
class AppRoot final : public QWidget {
    Q_OBJECT
public:
    explicit AppRoot(QWidget* parent = nullptr);

    // Shows `app` (taking it over) in place of the one before.
    void runApp(QWidget* app);
    QWidget* app() const { return app_; }

private:
    QPointer<QWidget> app_;
};
