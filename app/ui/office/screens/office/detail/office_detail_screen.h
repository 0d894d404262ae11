#pragma once

// The page "Praxis bearbeiten": the master-data section in edit mode on this editor's controllers, with
// "Abbrechen" and "Speichern" in the bottom bar. Leaving with unsaved changes (cancel or Escape) asks
// first; a successful save closes the page.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/office.h"
#include "app/ui/office/screens/office/detail/office_detail_view_model.h"
#include "app/ui/shared/views/detail/stacked_detail_screen.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class OfficeDetailsSection;

class OfficeDetailScreen final : public StackedDetailScreen<OfficeDetailViewModel> {
    Q_OBJECT
public:
    // Closes the page; the router pops it when none.
    using Close = std::function<void()>;

    // "office_" and the practice id, or "office_edit" without one.
    static QString heroTagFor(const std::optional<Office>& office);

    explicit OfficeDetailScreen(std::shared_ptr<OfficeDetailViewModel> viewModel, QWidget* parent = nullptr);
    ~OfficeDetailScreen() override;

    void setClose(Close close) { close_ = std::move(close); }

    QCoro::Task<void> handleSave();
    QCoro::Task<void> handleCancel();
    // With unsaved changes the discard question takes the key; without, the default handling does.
    bool onEscPressed(OfficeDetailViewModel& viewModel) override;

    DetailScreen* frame() const { return frame_; }
    OfficeDetailsSection* section() const { return section_; }

protected:
    QWidget* detailBuilder(OfficeDetailViewModel& viewModel) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> showDiscardDialog();
    void render();
    void focusField(OfficeField field);
    void close();

    Close close_;
    DetailScreen* frame_ = nullptr;
    OfficeDetailsSection* section_ = nullptr;
    // A focus asked for before the page was shown; showing it would take the focus otherwise.
    std::optional<OfficeField> pendingFocus_;
    bool asking_ = false;
    LifeGuard life_;
};
