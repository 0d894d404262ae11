/*
 * Shows one of two faces and opens the list below it. Each rebuild stores the row factory and the
 * choice handler, closes an open list and replaces the face; a click on either face leads to
 * openList(), which builds the rows and passes the chosen index to the handler. The list therefore
 * belongs to the face it was opened on and does not outlast a rebuild.
 */
#include "app/ui/shared/views/fields/editable_drop_down.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/fields/editable_text_field.h"
#include "app/ui/shared/views/icons/practice_icon.h"

namespace {

// The tile without a value: the symbol, the label and the down arrow on the primary container colour.
class LabelTile final : public ClickableSurface {
public:
    LabelTile(Symbol icon, const QString& label, std::function<void()> onTap) : ClickableSurface(std::move(onTap))
    {
        setObjectName(QStringLiteral("EditableDropDownLabelTile"));
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 12, 12, 12);
        row->setSpacing(0);
        row->addSpacing(8);
        row->addWidget(new PracticeIcon(icon, 24, ThemeHelpers::onSecondary()));
        row->addSpacing(8);
        // The stretch gives the label all the spare width and so pushes the arrow to the right
        // end.
        row->addWidget(new BaseText(label, ThemeHelpers::bodyLargeOnSecondaryContainer(),
                                    ThemeHelpers::bodyLargeOnSecondaryContainer(), {.maxLines = 1}),
                       1, Qt::AlignVCenter);
        row->addWidget(new PracticeIcon(Symbols::arrowDropDown, 24, ThemeHelpers::onSecondaryContainer()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half the height makes a full pill up to 64 px: a 48 px tile gets radius 24, while a 100
        // px tile stops at 32.
        const qreal radius = std::min<qreal>(32, height() / 2.0);
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, ThemeHelpers::primaryContainer());
    }
};

} // namespace

EditableDropDownBase::~EditableDropDownBase()
{
    // The open list's callback captures this object, so the list is closed before the object goes.
    if (list_)
        list_->closeQuietly();
}

void EditableDropDownBase::rebuild(Symbol icon, std::optional<QString> valueLabel, const QString& label,
                                   std::function<QList<QWidget*>()> rows, std::function<void(int)> onChosen)
{
    rows_ = std::move(rows);
    onChosen_ = std::move(onChosen);
    if (list_)
        list_->closeQuietly();
    if (face_) {
        // Hidden at once but deleted later, because a rebuild may run while the old face is still
        // handling an event.
        face_->hide();
        face_->deleteLater();
    }
    valueTile_ = nullptr;
    labelTile_ = nullptr;
    // Created on the first rebuild only; later ones put their face into the same layout.
    if (!layout()) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // An empty string still counts as a value and gives the value tile; only a missing one gives
    // the label tile.
    if (valueLabel) {
        valueTile_ = new EditableTextField({.icon = icon,
                                            .trailingIcon = Symbols::arrowDropDown,
                                            .onTap = [this] { openList(); },
                                            .controller = std::make_shared<TextController>(*valueLabel)});
        face_ = valueTile_;
    } else {
        face_ = new QWidget;
        auto* row = new QHBoxLayout(face_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        labelTile_ = new LabelTile(icon, label, [this] { openList(); });
        row->addWidget(labelTile_, 1);
        // Where the value tile has its trailing slot.
        row->addSpacing(52);
    }
    // The face was created without a parent; adding it to the layout makes it a child of this
    // widget.
    layout()->addWidget(face_);
    // Shown now, not on the next turn: until then the layout counts the new face as hidden, and a parent
    // that places its controls by their size hints would give the label tile the value tile's height.
    face_->show();
    updateGeometry();
}

QWidget* EditableDropDownBase::anchor() const
{
    // The label tile rather than its face, so the list does not line up with the empty 52 px
    // beside it. Null before the first rebuild, when openList() does nothing.
    return valueTile_ ? static_cast<QWidget*>(valueTile_) : labelTile_;
}

void EditableDropDownBase::openList()
{
    // While a list is open another click adds no second one; the QPointer turns null by itself
    // once the list is destroyed.
    if (list_ || !anchor())
        return;
    list_ = showAnchoredList(anchor(), rows_ ? rows_() : QList<QWidget*>(),
                             {.color = ThemeHelpers::primaryContainer(),
                              .radius = 16,
                              .gap = 4,
                              .verticalPadding = 8,
                              .rowPadding = QMargins(8, 0, 8, 0)},
                             [this](int index) {
                                 if (onChosen_)
                                     onChosen_(index);
                             });
}
