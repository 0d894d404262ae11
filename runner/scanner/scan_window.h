#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "runner/scanner/scanner_option.h"

class QFormLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The runner's own scanner view, standing for the system's scanner window: source, mode and resolution of
// the open scanner, an "Erweitert" section with every other setting the scanner offers, a "Scannen" button,
// an inline error line and a progress state while a scan runs.
//
// Decided: the window has no parent, so it counts as a window of its own for quitting with the last one;
// it only shows and reports, the plug-in does the work. Every control carries the scanner's name of its
// setting as object name.
class ScanWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 640;

    explicit ScanWindow(const QString& scannerName);

    // Shows the scanner's settings: updated in place while they are the same settings, else built anew.
    void setOptions(const QList<ScannerOption>& options);
    // The inline error line; an empty text hides it.
    void setError(const QString& message);
    // While scanning the controls are locked and the progress state shows.
    void setScanning(bool scanning);
    bool isScanning() const { return scanning_; }
    bool isClosing() const { return closing_; }

signals:
    void optionEdited(const QString& name, const QVariant& value);
    void scanRequested();
    // The user (or the program) closes the window.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild(const QList<ScannerOption>& options);
    void updateValues(const QList<ScannerOption>& options);
    QWidget* controlFor(const ScannerOption& option);
    void updateEnabled();

    QFormLayout* mainForm_ = nullptr;
    QGroupBox* advanced_ = nullptr;
    QFormLayout* advancedForm_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* scanButton_ = nullptr;
    QString layoutKey_;
    bool scanning_ = false;
    bool closing_ = false;
};
