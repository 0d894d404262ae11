/*
 * Shows audit entries page by page and rebuilds its body from a few fields when its state changes.
 * load() marks the section as loading and detaches a fetch, which stores either the entries with
 * their page or an error and renders again. Record names come through a second, independent
 * coroutine. Both coroutines can outlive the widget, so after a wait they test a token, expired by
 * the destructor, before they touch it. Hidden entries are filtered out when drawn, not when
 * fetched.
 */
#include "app/ui/office/screens/shared/history/history_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/history/history_texts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/images/supabase_image.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kHistorySymbol{0xE889};

// Clicks on a practice-wide entry open its record.
class HistoryTile final : public ClickableSurface {
public:
    explicit HistoryTile(std::function<void()> onTap, QWidget* parent = nullptr)
        : ClickableSurface(std::move(onTap), parent)
    {
        // Asks the base class, because onTap has been moved from by now; an entry without an
        // action keeps the normal cursor.
        if (hasOnClick())
            setCursor(Qt::PointingHandCursor);
    }

protected:
    // The ink of a tappable entry: a rounded highlight of radius 16 under the pointer.
    void paintEvent(QPaintEvent*) override
    {
        if (!isHighlighted())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeHelpers::white(0.06));
        painter.drawRoundedRect(rect(), 16, 16);
    }
};

} // namespace

HistorySection::HistorySection(Dependencies dependencies, Options options, QWidget* parent)
    : QWidget(parent), d_(std::move(dependencies)), options_(std::move(options))
{
    setObjectName(u"HistorySection"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    body_ = new QVBoxLayout(content);
    // Both branches place the content that holds body_, which render() fills; only the compact one
    // adds a scroll area of its own.
    if (options_.compact) {
        body_->setContentsMargins(16, 8, 16, 16);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
        scroll->viewport()->setAutoFillBackground(false);
        // Has to follow setWidget, because QScrollArea switches the background fill on for the
        // widget it takes over.
        content->setAutoFillBackground(false);
        outer->addWidget(scroll);
    } else {
        body_->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new Section(content, {.title = u"Historie"_s, .padding = QMargins(16, 8, 16, 16), .icon = kHistorySymbol}));
    }
    render();
    // Started before the first page, and neither waits for the other: whichever finishes last
    // brings names and entries together on screen.
    if (d_.recordNames)
        detach(fetchNames(this, life_.token()));
    load(0);
}

HistorySection::~HistorySection()
{
    // Runs while the members still exist; a fetch that resumes later finds the token expired and
    // leaves the widget alone.
    life_.expire();
}

void HistorySection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // the window coming back, not the tab
    // The first showing is left out because the constructor has already begun page 0, and a
    // running load is not doubled. The history of a single record is not read again.
    if (shownBefore_ && !options_.recordId && !loading_)
        load(0);
    shownBefore_ = true;
}

void HistorySection::load(int page)
{
    // The old entries and page_ are kept during the load; render() tests loading_ first, so the
    // progress indicator replaces them and the page buttons too.
    loading_ = true;
    error_.reset();
    render();
    detach(fetch(this, life_.token(), page));
}

QCoro::Task<void> HistorySection::fetch(HistorySection* self, LifeGuard::Token alive, int page)
{
    std::optional<std::vector<AuditEntry>> entries;
    try {
        // The throw sends a missing audit log down the same path as a failed read.
        if (!self->d_.fetchPage)
            throw StateError(u"no audit log"_s);
        AuditService::Filter filter{.recordId = self->options_.recordId, .tableName = self->options_.tableName};
        // The offset counts entries, not pages: with 50 to a page, page 2 starts at 100.
        entries = co_await self->d_.fetchPage(page * AuditService::kPageSize, filter);
    } catch (...) {
        entries.reset();
    }
    // Once the await has resumed, nothing of self may be used before this test, as the widget may
    // be gone.
    if (!alive)
        co_return;
    // page_ moves only together with its entries, so after a failure it still names the last page
    // that loaded, or 0.
    if (entries) {
        self->entries_ = std::move(*entries);
        self->page_ = page;
    } else {
        self->error_ = u"Historie konnte nicht geladen werden."_s;
    }
    self->loading_ = false;
    self->render();
}

QCoro::Task<void> HistorySection::fetchNames(HistorySection* self, LifeGuard::Token alive)
{
    history_texts::RecordNames names;
    try {
        names = co_await self->d_.recordNames();
    } catch (...) {
        co_return;
    }
    if (!alive)
        co_return;
    self->names_ = std::move(names);
    // During a load the names are only stored, since the render that ends the load picks them up.
    if (!self->loading_)
        self->render();
}

QStringList HistorySection::headlines() const
{
    QStringList lines;
    // Empty while loading or after an error, as the entries still held are not on screen then.
    if (loading_ || error_)
        return lines;
    for (const AuditEntry& entry : entries_) {
        if (history_texts::isVisible(entry))
            lines << history_texts::headline(entry, names_);
    }
    return lines;
}

QWidget* HistorySection::tileFor(const AuditEntry& entry)
{
    // A tap needs the practice-wide view, a callback, a table that can be opened and a record id;
    // otherwise the tile gets no handler.
    const bool tappable = !options_.recordId && d_.openRecord && history_texts::isOpenableTable(entry.tableName)
                          && entry.recordId;
    // The handler holds its own copy of the entry, since the next load replaces entries_ while
    // this tile may still be waiting for its deletion.
    auto* tile = new HistoryTile(tappable ? std::function<void()>([this, entry] { d_.openRecord(this, entry); })
                                          : std::function<void()>());
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new TextBodyMedium(history_texts::headline(entry, names_), TextOptions{.color = ThemeHelpers::onPrimary()}));
    for (const history_texts::DetailLine& line : history_texts::detailLines(entry, names_)) {
        auto* text = new TextBodySmall(line.text, TextOptions{.color = ThemeHelpers::white(0.8)});
        if (!line.imageUrl) {
            column->addWidget(text);
            continue;
        }
        auto* withImage = new QHBoxLayout;
        withImage->setSpacing(8);
        withImage->addWidget(text);
        withImage->addWidget(new SupabaseImage(line.imageUrl, {.width = 40, .height = 40, .fit = ImageFit::cover, .borderRadius = 8}));
        withImage->addStretch(1);
        column->addLayout(withImage);
    }
    row->addLayout(column, 1);
    row->addWidget(new TextBodySmall(DateTimeFormatting::formattedDateTime(entry.createdAt.toLocal()),
                                     TextOptions{.color = ThemeHelpers::white(0.7)}),
                   0, Qt::AlignTop);
    return tile;
}

void HistorySection::render()
{
    // A page button may be what asked for this render: its row goes once the click is done.
    if (shown_) {
        shown_->hide();
        shown_->deleteLater();
    }
    shown_ = new QWidget;
    auto* column = new QVBoxLayout(shown_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    body_->addWidget(shown_);
    if (loading_) {
        column->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary()), 0, Qt::AlignCenter);
        return;
    }
    if (error_) {
        column->addWidget(new TextBodyMedium(*error_, TextOptions{.color = ThemeHelpers::onPrimary()}));
        column->addSpacing(8);
        auto* retry = new ButtonOutlined(u"Erneut versuchen"_s, {.onPressed = [this] { load(page_); }});
        retry->setObjectName(u"Erneut versuchen"_s);
        column->addWidget(retry, 0, Qt::AlignLeft);
        return;
    }
    // Points into entries_, which does not change during this call; tileFor copies what has to
    // last longer.
    std::vector<const AuditEntry*> visible;
    for (const AuditEntry& entry : entries_) {
        if (history_texts::isVisible(entry))
            visible.push_back(&entry);
    }
    // Only the first page says that there is nothing; a later page without entries still has its
    // way back.
    if (visible.empty() && page_ == 0) {
        column->addWidget(new TextEmptyList(u"Noch keine Änderungen vorhanden."_s, kHistorySymbol, ThemeHelpers::onPrimary()),
                          0, Qt::AlignCenter);
    }
    for (size_t i = 0; i < visible.size(); ++i) {
        if (i > 0)
            column->addWidget(new DividerColored(ThemeHelpers::white(0.15)));
        column->addWidget(tileFor(*visible[i]));
    }
    // hasNextPage() counts fetched entries, hidden ones included: of 50 fetched with 3 hidden, 47
    // tiles show and the next page is still offered. With exactly 50 entries in all, the second
    // page is offered too and comes back empty.
    if (page_ > 0 || hasNextPage()) {
        auto* pages = new QHBoxLayout;
        pages->setSpacing(12);
        pages->addStretch(1);
        auto* back = new ButtonOutlined(u"Zurück"_s, {.onPressed = page_ > 0 ? std::function<void()>([this] { load(page_ - 1); })
                                                                           : std::function<void()>()});
        back->setObjectName(u"Zurück"_s);
        pages->addWidget(back);
        pages->addWidget(new TextBodySmall(u"Seite "_s + QString::number(page_ + 1), TextOptions{.color = ThemeHelpers::onPrimary()}));
        auto* next = new ButtonSecondary(u"Nächste Seite"_s, {.onPressed = hasNextPage() ? std::function<void()>([this] { load(page_ + 1); })
                                                                                         : std::function<void()>()});
        next->setObjectName(u"Nächste Seite"_s);
        pages->addWidget(next);
        pages->addStretch(1);
        column->addSpacing(12);
        column->addLayout(pages);
    }
    column->addStretch(1);
}

QCoro::Task<void> showRecordHistoryDialog(QWidget* context, HistorySection::Dependencies dependencies,
                                          qint64 recordId, QString tableName)
{
    auto* box = new QWidget;
    // The compact section scrolls inside this box, so long and short pages leave the dialog's
    // height alone.
    box->setFixedHeight(560);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // The record id narrows the filter and also turns tapping off, whatever openRecord holds.
    layout->addWidget(new HistorySection(std::move(dependencies),
                                         {.tableName = std::move(tableName), .recordId = recordId, .compact = true}));
    // Named before the await: g++ 12 destroys an aggregate temporary of a co_await twice.
    DialogAlertContent::Options options{.title = u"Historie"_s,
                                        .content = box,
                                        .cancelLabel = u"Schließen"_s,
                                        // Read-only: nothing to confirm, one way out.
                                        .showPrimary = false};
    co_await DialogAlertContent::show(context, std::move(options));
}
