/*
 * Shows a patient's media as a grid of painted tiles inside a titled section, or a single line of
 * text when there is nothing to show. The constructor decides between the two; only the tile case
 * creates the grid, so a null gridLayout_ marks the text case. Tiles report clicks by their index
 * in the image list, and arrange places them again whenever a resize changes the column count.
 */
#include "app/ui/office/screens/patients/detail/patient_images_section.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kImageSymbol{0xE3F4};
constexpr Symbol kVideoTileSymbol{0xE04B};
constexpr Symbol kDocumentSymbol{0xE873};
constexpr Symbol kMediaSectionSymbol{0xE413};

} // namespace

PatientImageTile::PatientImageTile(const PatientImage& image, QWidget* parent) : QAbstractButton(parent), image_(image)
{
    setCursor(Qt::PointingHandCursor);
    // The trimmed title is kept as the button's text, which paintEvent reads; a missing or blank
    // title becomes empty and gets no caption band.
    setText(image.title.value_or(QString()).trimmed());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PatientImageTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    // The clip rounds the corners of everything painted after it, including the square-cornered
    // caption band.
    painter.setClipPath(clip);
    QColor fill = ThemeHelpers::primaryColor();
    fill.setAlphaF(0.2);
    painter.fillRect(rect(), fill);
    const Symbol symbol = image_.isVideo() ? kVideoTileSymbol : image_.isDocument() ? kDocumentSymbol : kImageSymbol;
    PracticeIcon::paint(painter, QRectF(rect()), symbol, 40, ThemeHelpers::white(0.7));
    if (!text().isEmpty()) {
        // The band covers the bottom 28 pixels and darkens downwards so the white title stays
        // legible. On a tile 140 wide the text box is 128 by 20, and a longer title is elided to
        // fit.
        const QRectF band(0, height() - 28, width(), 28);
        QLinearGradient shade(band.topLeft(), band.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 170));
        painter.fillRect(band, shade);
        QFont font = ThemeHelpers::bodySmall().font;
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QRectF textBox = band.adjusted(6, 4, -6, -4);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(textBox.width())));
    }
}

PatientImagesSection::PatientImagesSection(std::optional<qint64> patientId, std::vector<PatientImage> images,
                                           bool isLoading, bool isUploading, std::function<void(int)> onOpen,
                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"PatientImagesSection"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The order matters: a missing patient id wins even if images were passed, and the loading
    // text appears only while the list is empty, so images already present stay visible during a
    // reload.
    if (!patientId)
        emptyText_ = u"Bitte zuerst den Patienten speichern."_s;
    else if (images.empty() && isLoading)
        emptyText_ = u"Wird geladen..."_s;
    else if (images.empty())
        emptyText_ = u"Noch keine Bilder, Videos oder Dokumente vorhanden."_s;
    if (!emptyText_.isEmpty()) {
        column->addWidget(new TextBodyMedium(emptyText_, TextOptions{.color = ThemeHelpers::onPrimary()}));
    } else {
        grid_ = new QWidget;
        gridLayout_ = new QGridLayout(grid_);
        gridLayout_->setContentsMargins(0, 0, 0, 0);
        gridLayout_->setSpacing(12);
        for (size_t i = 0; i < images.size(); ++i) {
            auto* tile = new PatientImageTile(images[i]);
            // Each connection copies onOpen and uses the tile as context, so it ends with the
            // tile.
            QObject::connect(tile, &QAbstractButton::clicked, tile, [onOpen, i] {
                if (onOpen)
                    onOpen(int(i));
            });
            tiles_.push_back(tile);
        }
        column->addWidget(grid_);
        // The width may not be final yet; resizeEvent corrects the column count later.
        arrange();
    }
    if (isUploading)
        column->addWidget(new TextBodySmall(u"Wird hochgeladen..."_s, TextOptions{.color = ThemeHelpers::onPrimary()}));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(body, {.title = u"Bilder / Videos"_s, .padding = QMargins(16, 8, 16, 16), .icon = kMediaSectionSymbol}));
}

int PatientImagesSection::columnsFor(int width)
{
    // Measured on the whole section, not the grid: 899 gives 3 columns, 600 still gives 3, 599
    // gives 2.
    return width >= 900 ? 4 : width >= 600 ? 3 : 2;
}

void PatientImagesSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void PatientImagesSection::arrange()
{
    if (!gridLayout_)
        return;
    const int columns = columnsFor(width());
    // columns_ starts at 0, which columnsFor never returns, so the first call always places the
    // tiles; later calls with an unchanged count do nothing.
    if (columns == columns_)
        return;
    columns_ = columns;
    for (PatientImageTile* tile : tiles_)
        gridLayout_->removeWidget(tile);
    // Tile index 5 lands in row 1, column 2 with three columns, and in row 2, column 1 with two.
    for (size_t i = 0; i < tiles_.size(); ++i)
        gridLayout_->addWidget(tiles_[i], int(i) / columns, int(i) % columns);
    // Runs over all 4 possible columns because the layout remembers stretch factors: after going
    // from 4 to 2, columns 2 and 3 would otherwise keep claiming width. The bound must match the
    // largest value of columnsFor.
    for (int c = 0; c < 4; ++c)
        gridLayout_->setColumnStretch(c, c < columns ? 1 : 0);
}
