#pragma once

// The editor page of one e-mail template: the text in plain text or HTML, a live preview as the patient
// will see it, and the template's placeholders to insert at the cursor. Wide windows put the placeholders
// in a narrow column on the right; narrow ones stack everything. "Abbrechen" with changes asks first.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/communication/email_template_detail_view_model.h"
#include "platform/async/life_guard.h"
#include "platform/time/clock.h"

class ChipsRow;
class DetailScreen;
class EmailPreviewCard;
class FieldText;
class QGridLayout;
class Section;

class EmailTemplateDetailScreen final : public QWidget {
    Q_OBJECT
public:
    // Wider than this, the placeholders stand in a column of their own.
    static constexpr int kTwoColumnWidth = 700;
    using Close = std::function<void()>;

    EmailTemplateDetailScreen(std::shared_ptr<EmailTemplateDetailViewModel> viewModel,
                              const Clock& clock = Clock::system(), QWidget* parent = nullptr);
    ~EmailTemplateDetailScreen() override;

    // Closes the page; the router pops it when none.
    void setClose(Close close) { close_ = std::move(close); }

    QCoro::Task<void> save();
    QCoro::Task<void> cancel();

    EmailTemplateDetailViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    FieldText* textField() const { return text_; }
    ChipsRow* formatChips() const { return formatChips_; }
    EmailPreviewCard* preview() const { return preview_; }
    Section* placeholderSection() const { return placeholders_; }
    bool isTwoColumns() const { return twoColumns_ == 1; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void renderBar();
    void placeSections();
    void syncCursor();
    void close();
    bool mayLeave();

    std::shared_ptr<EmailTemplateDetailViewModel> viewModel_;
    const Clock& clock_;
    Close close_;
    DetailScreen* frame_ = nullptr;
    QGridLayout* grid_ = nullptr;
    Section* textSection_ = nullptr;
    ChipsRow* formatChips_ = nullptr;
    FieldText* text_ = nullptr;
    EmailPreviewCard* preview_ = nullptr;
    Section* placeholders_ = nullptr;
    // -1 before the first layout, then 0 (one column) or 1.
    int twoColumns_ = -1;
    std::optional<bool> barBuiltSaving_;
    bool closing_ = false;
    bool popHookInstalled_ = false;
    LifeGuard life_;
};
