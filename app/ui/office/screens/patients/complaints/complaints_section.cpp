/*
 * Shows complaint cards above an add tile and reports what happens on them, with the card's
 * position, to the owner's callbacks. Data comes in through setEntries, which updates the cards
 * when the count is unchanged and rebuilds them otherwise. AnamnesisComplaintsPreview is such an
 * owner: its callbacks change its entries and then call render, which hands the full list back to
 * the section. It keeps entries and description controllers in two vectors that must grow and
 * shrink together, since the index is all that links them.
 */
#include "app/ui/office/screens/patients/complaints/complaints_section.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

// A tappable box; the whole of it runs `onTap`.
class TapTile final : public ClickableSurface {
public:
    explicit TapTile(std::function<void()> onTap) : ClickableSurface(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the 1 wide pen, which is centred on the path, wholly inside
        // the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.setPen(QPen(Section::defaultBorderColor(), 1));
        painter.drawPath(path);
    }
};

} // namespace

ComplaintsSection::ComplaintsSection(Callbacks callbacks, bool formal, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    setObjectName(u"ComplaintsSection"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The cards get a layout of their own, so that rebuilt ones can be appended at its end and
    // still stand above the tile.
    entries_ = new QVBoxLayout;
    entries_->setSpacing(16);
    column->addLayout(entries_);
    addTile_ = new TapTile([this] {
        // Each callback may be left unset; calling an empty std::function would throw.
        if (callbacks_.onAdd)
            callbacks_.onAdd();
    });
    addTile_->setObjectName(u"Weitere Beschwerde erstellen"_s);
    auto* tileRow = new QHBoxLayout(addTile_);
    tileRow->setContentsMargins(16, 16, 16, 16);
    tileRow->addStretch(1);
    tileRow->addWidget(new TextTitleSmall(u"+  Weitere Beschwerde erstellen"_s, TextOptions{.dark = true}));
    tileRow->addStretch(1);
    column->addWidget(addTile_);
    Section::Options options;
    options.title = u"Beschwerden"_s;
    options.icon = Symbol{0xE3F3}; // healing
    options.subtitle = formal ? u"Markieren Sie die betroffene Stelle am Körper"_s
                              : u"Markiere die betroffene Stelle am Körper"_s;
    options.dark = false;
    options.padding = QMargins(16, 16, 16, 16);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(body, options));
}

void ComplaintsSection::setEntries(const std::vector<ComplaintEntry>& entries,
                                   const std::vector<std::shared_ptr<TextController>>& descriptions)
{
    // Keeping the cards matters because every added point comes back through here: a rebuild would
    // replace the card while the user is still drawing on it. On this path `descriptions` is not
    // read; the cards keep the controllers they were built with.
    if (int(entries.size()) == widgets_.size()) {
        for (int i = 0; i < widgets_.size(); ++i)
            widgets_[i]->setEntry(entries[size_t(i)]);
        return;
    }
    // The old cards are hidden at once, since deleteLater only takes effect back in the event loop
    // and they would otherwise show beside the new ones. Deferred deletion also lets a card finish
    // if its own callback led here.
    for (ComplaintEntryWidget* widget : std::as_const(widgets_)) {
        widget->hide();
        widget->deleteLater();
    }
    widgets_.clear();
    const int count = int(entries.size());
    for (int i = 0; i < count; ++i) {
        // The position is captured by value and holds until the next rebuild. A changed count
        // renews all cards for that reason: once card 1 of 0, 1, 2 is gone, the former card 2 has
        // to report as 1.
        ComplaintEntryCallbacks bound{
            .onAddPoint = [this, i](std::optional<QPointF> point) { if (callbacks_.onAddPoint) callbacks_.onAddPoint(i, point); },
            .onClearPoints = [this, i] { if (callbacks_.onClearPoints) callbacks_.onClearPoints(i); },
            .onDuration = [this, i](const QString& value) { if (callbacks_.onDuration) callbacks_.onDuration(i, value); },
            .onPainLevel = [this, i](qint64 value) { if (callbacks_.onPainLevel) callbacks_.onPainLevel(i, value); },
            .onPainCharacter = [this, i](const QString& value) {
                if (callbacks_.onPainCharacter)
                    callbacks_.onPainCharacter(i, value);
            },
            .onOperated = [this, i](bool on) { if (callbacks_.onOperated) callbacks_.onOperated(i, on); },
        };
        // A sole card gets no onDelete, so the user cannot empty the list from here.
        if (count > 1)
            bound.onDelete = [this, i] {
                if (callbacks_.onDelete)
                    callbacks_.onDelete(i);
            };
        // A list of controllers shorter than the entries is accepted; the surplus cards get a null
        // controller.
        const std::shared_ptr<TextController> description =
            size_t(i) < descriptions.size() ? descriptions[size_t(i)] : nullptr;
        auto* widget = new ComplaintEntryWidget(i, count, entries[size_t(i)], description, std::move(bound));
        entries_->addWidget(widget);
        widgets_.append(widget);
    }
}

AnamnesisComplaintsPreview::AnamnesisComplaintsPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"AnamnesisComplaintsPreview"_s);
    entries_.push_back(ComplaintEntry{});
    descriptions_.push_back(std::make_shared<TextController>());
    ComplaintsSection::Callbacks callbacks{
        .onAddPoint = [this](int i, std::optional<QPointF> point) {
            if (i < 0 || size_t(i) >= entries_.size())
                return;
            // The change carries the whole list of points, so the new one is appended to a copy. A
            // null is appended like any point and ends the stroke.
            PainAreaStrokeMapper::Points points = entries_[size_t(i)].bodyPoints;
            points.append(point);
            updateComplaint(i, {.bodyPoints = points});
        },
        .onClearPoints = [this](int i) { updateComplaint(i, {.bodyPoints = PainAreaStrokeMapper::Points()}); },
        .onDuration = [this](int i, const QString& value) { updateComplaint(i, {.complaintDuration = value}); },
        .onPainLevel = [this](int i, qint64 value) { updateComplaint(i, {.painLevel = value}); },
        .onPainCharacter = [this](int i, const QString& value) {
            if (i < 0 || size_t(i) >= entries_.size())
                return;
            updateComplaint(i, {.painCharacter = entries_[size_t(i)].withPainCharacterToggled(value).painCharacter});
        },
        .onOperated = [this](int i, bool on) { updateComplaint(i, {.operated = on}); },
        .onDelete = [this](int i) {
            if (i < 0 || size_t(i) >= entries_.size())
                return;
            entries_.erase(entries_.begin() + i);
            descriptions_.erase(descriptions_.begin() + i);
            // The call comes from inside the card being deleted, so the rebuild waits until its
            // handler has returned. With `this` as context, Qt drops the queued call if the
            // preview is destroyed first.
            QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
        },
        .onAdd = [this] {
            entries_.push_back(ComplaintEntry{});
            descriptions_.push_back(std::make_shared<TextController>());
            // No queueing is needed here: the tile that was clicked stays when the cards are
            // rebuilt.
            render();
        },
    };
    section_ = new ComplaintsSection(std::move(callbacks));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    // The section starts without cards, so this first call goes from count 0 to 1 and builds the
    // blank one.
    render();
}

void AnamnesisComplaintsPreview::updateComplaint(int index, const ComplaintEntry::Changes& changes)
{
    // Until the queued render after a deletion has run, cards still report old positions; one past
    // the end is ignored.
    if (index < 0 || size_t(index) >= entries_.size())
        return;
    entries_[size_t(index)] = entries_[size_t(index)].copyWith(changes);
    render();
}

void AnamnesisComplaintsPreview::render()
{
    section_->setEntries(entries_, descriptions_);
}
