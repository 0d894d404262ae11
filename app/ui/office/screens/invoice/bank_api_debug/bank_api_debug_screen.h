#pragma once

// The bank interface test page: the note, when the answer was last saved and the JSON editor, with
// "Speichern", "Jetzt abrufen" and "Schließen". Anyone but an administrator sees only that the page is not
// for them.

#include <functional>
#include <memory>

#include <QStringList>
#include <QWidget>

#include "app/ui/office/screens/invoice/bank_api_debug/bank_api_debug_view_model.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

class BankApiDebugScreen final : public QWidget {
    Q_OBJECT
public:
    explicit BankApiDebugScreen(std::shared_ptr<BankApiDebugViewModel> viewModel, QWidget* parent = nullptr);
    ~BankApiDebugScreen() override;

    void setClosePage(std::function<void()> close) { closePage_ = std::move(close); }

    BankApiDebugViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* lastSaved() const { return lastSaved_; }
    // The bottom bar's labels: primary, then the others.
    QStringList actionLabels() const { return actionLabels_; }

private:
    void render();
    void closePage();

    std::shared_ptr<BankApiDebugViewModel> viewModel_;
    std::function<void()> closePage_;
    QVBoxLayout* layout_ = nullptr;
    DetailScreen* frame_ = nullptr;
    QWidget* body_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* lastSaved_ = nullptr;
    QStringList actionLabels_;
    bool syncing_ = false;
    LifeGuard alive_;
};
