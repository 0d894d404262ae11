#pragma once

// The notes of the last import: which questions were not taken because the questionnaire asks them
// anyway, with a button that hides the notes.

#include <functional>

#include <QStringList>
#include <QWidget>

class ButtonIcon;

class AnamnesisImportInfoBox final : public QWidget {
    Q_OBJECT
public:
    AnamnesisImportInfoBox(const QStringList& skipped, std::function<void()> onDismiss, QWidget* parent = nullptr);

    static QString textFor(const QStringList& skipped);
    QString text() const { return text_; }
    ButtonIcon* dismissButton() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    ButtonIcon* dismiss_ = nullptr;
};
