#pragma once

#include <QMainWindow>

// The application's main window. The runner creates it; screens are added by the shell.
class AppMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit AppMainWindow(QWidget* parent = nullptr);
};
