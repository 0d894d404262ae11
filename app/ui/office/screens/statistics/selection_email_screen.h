#pragma once

// The page for one e-mail to the patients the statistics filters select: the selection and its filters,
// the subject and text (plain or HTML), a live preview with the practice footer, and the placeholders to
// insert into the field last focused. Wider than 900 pixels the selection and the placeholders stand in a
// narrower right column. A sent request closes the page; every failure keeps the input.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/statistics/selection_email_view_model.h"
#include "platform/async/life_guard.h"
#include "platform/time/clock.h"

class ChipsRow;
class DetailScreen;
class EmailPreviewCard;
class FieldText;
class QGridLayout;
class Section;

class SelectionEmailScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTwoColumnWidth = 900;
    using Close = std::function<void()>;

    SelectionEmailScreen(std::shared_ptr<SelectionEmailViewModel> viewModel, const Clock& clock = Clock::system(),
                         QWidget* parent = nullptr);
    ~SelectionEmailScreen() override;

    // Closes the page; the router pops it when none.
    void setClose(Close close) { close_ = std::move(close); }

    QCoro::Task<void> send();

    SelectionEmailViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    FieldText* subjectField() const { return subject_; }
    FieldText* textField() const { return text_; }
    ChipsRow* formatChips() const { return formatChips_; }
    EmailPreviewCard* preview() const { return preview_; }
    Section* selectionSection() const { return selection_; }
    Section* placeholderSection() const { return placeholders_; }
    bool isTwoColumns() const { return twoColumns_ == 1; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void renderBar();
    void placeSections();
    void watchFields();
    void syncCursors();
    void close();

    std::shared_ptr<SelectionEmailViewModel> viewModel_;
    const Clock& clock_;
    Close close_;
    DetailScreen* frame_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QWidget* left_ = nullptr;
    Section* writeSection_ = nullptr;
    ChipsRow* formatChips_ = nullptr;
    FieldText* subject_ = nullptr;
    FieldText* text_ = nullptr;
    EmailPreviewCard* preview_ = nullptr;
    Section* selection_ = nullptr;
    Section* placeholders_ = nullptr;
    // -1 before the first layout, then 0 (one column) or 1.
    int twoColumns_ = -1;
    std::optional<bool> barBuiltSending_;
    LifeGuard life_;
};
