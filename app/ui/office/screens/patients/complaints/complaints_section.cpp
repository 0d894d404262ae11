#include "app/ui/office/screens/patients/complaints/complaints_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/complaints/body_widget.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

TextOptions faint()
{
    return TextOptions{.color = ThemeHelpers::black(0.6)};
}

// A tappable box; the whole of it runs `onTap`.
class TapTile final : public QWidget {
public:
    explicit TapTile(std::function<void()> onTap) : onTap_(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.setPen(QPen(Section::defaultBorderColor(), 1));
        painter.drawPath(path);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

ComplaintBodyCanvas::ComplaintBodyCanvas(PainAreaStrokeMapper::Points points,
                                         std::function<void(std::optional<QPointF>)> onPoint, QWidget* parent)
    : QWidget(parent), points_(std::move(points)), onPoint_(std::move(onPoint))
{
    setObjectName(u"ComplaintBodyCanvas"_s);
    setFixedHeight(kHeight);
    setCursor(Qt::CrossCursor);
}

QSize ComplaintBodyCanvas::sizeHint() const
{
    return {int(BodyWidget::widthFor(kHeight)), kHeight};
}

QRectF ComplaintBodyCanvas::area() const
{
    const qreal width = BodyWidget::widthFor(kHeight);
    return QRectF((this->width() - width) / 2, 0, width, kHeight);
}

void ComplaintBodyCanvas::setPoints(const PainAreaStrokeMapper::Points& points)
{
    if (points == points_)
        return;
    points_ = points;
    update();
}

void ComplaintBodyCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = area();
    painter.translate(box.topLeft());
    const QPainterPath outline = BodyWidget::bodyOutline(box.size());
    painter.fillPath(outline, ThemeHelpers::withAlpha(ThemeHelpers::error(), 40));
    painter.setPen(QPen(ThemeHelpers::withAlpha(ThemeHelpers::error(), 140), 1.2));
    painter.drawPath(outline);
    painter.setClipPath(outline);
    painter.setPen(QPen(ThemeHelpers::error(), kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const PainAreaStrokeMapper::Points pixels = BodyWidget::scaled(points_, box.size());
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        if (!pixels[i])
            continue;
        if (i + 1 < pixels.size() && pixels[i + 1])
            painter.drawLine(*pixels[i], *pixels[i + 1]);
        else
            painter.drawPoint(*pixels[i]);
    }
}

void ComplaintBodyCanvas::report(const QPointF& local)
{
    const QRectF box = area();
    if (box.isEmpty())
        return;
    const QPointF share((local.x() - box.left()) / box.width(), (local.y() - box.top()) / box.height());
    if (share.x() < 0 || share.x() > 1 || share.y() < 0 || share.y() > 1)
        return;
    points_.append(share);
    update();
    if (onPoint_)
        onPoint_(share);
}

void ComplaintBodyCanvas::mousePressEvent(QMouseEvent* event)
{
    drawing_ = true;
    report(event->position());
}

void ComplaintBodyCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (drawing_)
        report(event->position());
}

void ComplaintBodyCanvas::mouseReleaseEvent(QMouseEvent*)
{
    if (!drawing_)
        return;
    drawing_ = false;
    points_.append(std::nullopt);
    if (onPoint_)
        onPoint_(std::nullopt);
}

const QStringList ComplaintEntryWidget::kDurations{u"< 1 Woche"_s,  u"1–4 Wochen"_s, u"1–3 Monate"_s,
                                                   u"3–12 Monate"_s, u"1–3 Jahre"_s,  u"3–5 Jahre"_s,
                                                   u"5–8 Jahre"_s,  u"> 8 Jahre"_s};
const QStringList ComplaintEntryWidget::kPainCharacters{u"stechend"_s, u"ziehend"_s,  u"brennend"_s,
                                                        u"dumpf"_s,    u"drückend"_s, u"pochend"_s};
const QStringList ComplaintEntryWidget::kSuggestions{
    u"Bandscheibenvorfall"_s, u"Bänderriss"_s,     u"Zerrung"_s,          u"Bruch / Fraktur"_s, u"Prellung"_s,
    u"Arthrose"_s,            u"Sehnenentzündung"_s, u"Muskelschmerz"_s,  u"Rückenschmerz"_s,   u"Nackenschmerz"_s,
    u"Schulterschmerz"_s,     u"Knieschmerz"_s,     u"Hüftschmerz"_s,      u"Ischias"_s,         u"Hexenschuss"_s,
    u"Sportverletzung"_s,     u"Entzündung"_s,      u"Karpaltunnelsyndrom"_s};

ComplaintEntryWidget::ComplaintEntryWidget(int index, int count, ComplaintEntry entry,
                                           std::shared_ptr<TextController> description,
                                           ComplaintEntryCallbacks callbacks, QWidget* parent)
    : QWidget(parent), index_(index), count_(count), entry_(std::move(entry)), callbacks_(std::move(callbacks))
{
    setObjectName(u"ComplaintEntryWidget"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    // Header: number badge, title and place, delete button.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* badge = new QLabel(QString::number(index + 1));
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 16px; font-weight: 600; }"_s.arg(
        ThemeHelpers::secondaryColor().name(), ThemeHelpers::onSecondary().name()));
    header->addWidget(badge);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TextTitleMedium(title(), TextOptions{.dark = true}));
    place_ = new TextBodySmall(placeText(), faint());
    titles->addWidget(place_);
    header->addLayout(titles, 1);
    if (callbacks_.onDelete) {
        delete_ = new ButtonIcon(Symbol{0xE872}, callbacks_.onDelete, ThemeHelpers::error());
        delete_->setToolTip(u"Beschwerde löschen"_s);
        delete_->button()->setToolTip(u"Beschwerde löschen"_s);
        header->addWidget(delete_, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    column->addSpacing(16);

    // The body map with its label and reset button.
    auto* map = new QWidget;
    auto* mapColumn = new QVBoxLayout(map);
    mapColumn->setContentsMargins(0, 0, 0, 0);
    mapColumn->setSpacing(4);
    mapColumn->addWidget(new TextBodyMedium(u"Beschwerde einzeichnen"_s, TextOptions{.dark = true}));
    canvas_ = new ComplaintBodyCanvas(entry_.bodyPoints, callbacks_.onAddPoint);
    mapColumn->addWidget(canvas_);
    auto* captions = new QHBoxLayout;
    captions->addStretch(1);
    captions->addWidget(new TextBodySmall(u"Vorne"_s, faint()));
    captions->addSpacing(150);
    captions->addWidget(new TextBodySmall(u"Hinten"_s, faint()));
    captions->addStretch(1);
    mapColumn->addLayout(captions);
    reset_ = new ButtonOutlined(u"Zurücksetzen"_s, {.onPressed = callbacks_.onClearPoints,
                                                    .outlineColor = ThemeHelpers::error(),
                                                    .foregroundColor = ThemeHelpers::error(),
                                                    .icon = Symbol{0xE166}});
    mapColumn->addWidget(reset_, 0, Qt::AlignHCenter);

    // The fields.
    auto* fields = new QWidget;
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(8);
    FieldText::Options what;
    what.label = u"Was ist es? (z. B. Bandscheibenvorfall, Zerrung, Bruch)"_s;
    what.controller = description;
    what.suggestions = kSuggestions;
    what.dark = true;
    fieldColumn->addWidget(new FieldText(std::move(what)));
    FieldDropDown<QString>::Options since;
    since.label = u"Seit wann bestehen die Beschwerden?"_s;
    since.items = kDurations;
    if (!entry_.complaintDuration.isEmpty())
        since.value = entry_.complaintDuration;
    since.itemLabel = [](const QString& item) { return item; };
    since.onChanged = [this](const QString& value) {
        if (callbacks_.onDuration)
            callbacks_.onDuration(value);
    };
    duration_ = new FieldDropDown<QString>(std::move(since));
    fieldColumn->addWidget(duration_);
    fieldColumn->addSpacing(4);
    auto* painRow = new QHBoxLayout;
    painRow->addWidget(new TextBodyMedium(u"Schmerzstärke"_s, TextOptions{.dark = true}), 1);
    painValue_ = new TextTitleSmall(QString::number(entry_.painLevel) + u" / 10"_s, TextOptions{.dark = true});
    painRow->addWidget(painValue_);
    fieldColumn->addLayout(painRow);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(u"painSlider"_s);
    slider_->setRange(0, 10);
    slider_->setSingleStep(2);
    slider_->setPageStep(2);
    slider_->setTickInterval(2);
    slider_->setValue(int(entry_.painLevel));
    slider_->setStyleSheet(
        u"QSlider::groove:horizontal { height: 8px; border-radius: 4px; margin: 0 8px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:0.5 #E0A23C, stop:1 %2); }"
        " QSlider::handle:horizontal { width: 20px; margin: -6px 0; border-radius: 10px; background: %3; }"_s.arg(
            ThemeHelpers::statusGreen().name(), ThemeHelpers::statusRed().name(), ThemeHelpers::primaryColor().name()));
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // Steps of two, as the scale shows them.
        const int stepped = (value + 1) / 2 * 2;
        if (stepped != value) {
            slider_->setValue(stepped);
            return;
        }
        if (callbacks_.onPainLevel && stepped != entry_.painLevel)
            callbacks_.onPainLevel(stepped);
    });
    fieldColumn->addWidget(slider_);
    auto* scale = new QHBoxLayout;
    scale->addWidget(new TextBodySmall(u"Keine"_s, faint()));
    scale->addStretch(1);
    scale->addWidget(new TextBodySmall(u"Mittel"_s, faint()));
    scale->addStretch(1);
    scale->addWidget(new TextBodySmall(u"Stark"_s, faint()));
    fieldColumn->addLayout(scale);
    chipsHost_ = new QVBoxLayout;
    chipsHost_->setContentsMargins(0, 0, 0, 0);
    fieldColumn->addLayout(chipsHost_);
    rebuildChips();
    fieldColumn->addSpacing(4);
    auto* operatedRow = new QHBoxLayout;
    auto* operatedTexts = new QVBoxLayout;
    operatedTexts->setSpacing(2);
    operatedTexts->addWidget(new TextBodyMedium(u"Bereits operiert"_s, TextOptions{.dark = true}));
    operatedTexts->addWidget(new TextBodySmall(u"Wurde die betroffene Stelle schon operiert?"_s, faint()));
    operatedRow->addLayout(operatedTexts, 1);
    operatedText_ = new TextBodyMedium(entry_.operated ? u"Operiert"_s : u"Nicht operiert"_s, TextOptions{.dark = true});
    operatedRow->addWidget(operatedText_, 0, Qt::AlignVCenter);
    operatedRow->addSpacing(8);
    operated_ = new SwitchDefault(entry_.operated, [this](bool on) {
        if (callbacks_.onOperated)
            callbacks_.onOperated(on);
    });
    operatedRow->addWidget(operated_, 0, Qt::AlignVCenter);
    fieldColumn->addLayout(operatedRow);
    fieldColumn->addStretch(1);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(map, 1);
    body->addWidget(fields, 1);
    column->addLayout(body);
    reset_->setVisible(!entry_.bodyPoints.isEmpty());
}

QString ComplaintEntryWidget::title() const
{
    return count_ > 1 ? u"Beschwerde "_s + QString::number(index_ + 1) : u"Beschwerde"_s;
}

QString ComplaintEntryWidget::placeText() const
{
    return entry_.bodyPoints.isEmpty() ? u"Noch keine Stelle markiert"_s : u"Stelle am Körper markiert"_s;
}

QWidget* ComplaintEntryWidget::resetButton() const
{
    return reset_;
}

void ComplaintEntryWidget::rebuildChips()
{
    delete chips_;
    const QSet<QString> selected(entry_.painCharacter.begin(), entry_.painCharacter.end());
    chips_ = new ChipsRow(u"Schmerzcharakter"_s, kPainCharacters, selected, [this](const QString& character) {
        if (callbacks_.onPainCharacter)
            callbacks_.onPainCharacter(character);
    });
    chipsHost_->addWidget(chips_);
}

void ComplaintEntryWidget::setEntry(const ComplaintEntry& entry)
{
    const bool charactersChanged = entry.painCharacter != entry_.painCharacter;
    entry_ = entry;
    place_->setText(placeText());
    canvas_->setPoints(entry.bodyPoints);
    reset_->setVisible(!entry.bodyPoints.isEmpty());
    auto since = duration_->options();
    const std::optional<QString> duration =
        entry.complaintDuration.isEmpty() ? std::nullopt : std::optional<QString>(entry.complaintDuration);
    if (since.value != duration) {
        since.value = duration;
        duration_->update(std::move(since));
    }
    painValue_->setText(QString::number(entry.painLevel) + u" / 10"_s);
    if (slider_->value() != entry.painLevel) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(entry.painLevel));
    }
    operatedText_->setText(entry.operated ? u"Operiert"_s : u"Nicht operiert"_s);
    if (operated_->value() != entry.operated)
        operated_->setValue(entry.operated);
    // The chips are rebuilt after the click that changed them has returned.
    if (charactersChanged)
        QMetaObject::invokeMethod(this, [this] { rebuildChips(); }, Qt::QueuedConnection);
}

void ComplaintEntryWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 32, 32);
    painter.fillPath(path, ThemeHelpers::primaryContainer());
}

ComplaintsSection::ComplaintsSection(Callbacks callbacks, bool formal, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    setObjectName(u"ComplaintsSection"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    entries_ = new QVBoxLayout;
    entries_->setSpacing(16);
    column->addLayout(entries_);
    addTile_ = new TapTile([this] {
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
    if (int(entries.size()) == widgets_.size()) {
        for (int i = 0; i < widgets_.size(); ++i)
            widgets_[i]->setEntry(entries[size_t(i)]);
        return;
    }
    for (ComplaintEntryWidget* widget : std::as_const(widgets_)) {
        widget->hide();
        widget->deleteLater();
    }
    widgets_.clear();
    const int count = int(entries.size());
    for (int i = 0; i < count; ++i) {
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
        if (count > 1)
            bound.onDelete = [this, i] {
                if (callbacks_.onDelete)
                    callbacks_.onDelete(i);
            };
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
            QStringList characters = entries_[size_t(i)].painCharacter;
            if (characters.contains(value))
                characters.removeAll(value);
            else
                characters.append(value);
            updateComplaint(i, {.painCharacter = characters});
        },
        .onOperated = [this](int i, bool on) { updateComplaint(i, {.operated = on}); },
        .onDelete = [this](int i) {
            if (i < 0 || size_t(i) >= entries_.size())
                return;
            entries_.erase(entries_.begin() + i);
            descriptions_.erase(descriptions_.begin() + i);
            QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
        },
        .onAdd = [this] {
            entries_.push_back(ComplaintEntry{});
            descriptions_.push_back(std::make_shared<TextController>());
            render();
        },
    };
    section_ = new ComplaintsSection(std::move(callbacks));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    render();
}

void AnamnesisComplaintsPreview::updateComplaint(int index, const ComplaintEntry::Changes& changes)
{
    if (index < 0 || size_t(index) >= entries_.size())
        return;
    entries_[size_t(index)] = entries_[size_t(index)].copyWith(changes);
    render();
}

void AnamnesisComplaintsPreview::render()
{
    section_->setEntries(entries_, descriptions_);
}
