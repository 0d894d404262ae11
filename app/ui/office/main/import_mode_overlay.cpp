#include "app/ui/office/main/import_mode_overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/data/services/sync/import_mode_service.h"
#include "app/ui/shared/theme/app_theme.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

QString ImportModeScreen::title()
{
    return u"Daten werden übertragen"_s;
}

ImportModeScreen::ImportModeScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"ImportModeScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* content = new QWidget(this);
    content->setMaximumWidth(520);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    column->addWidget(new PracticeIcon({0xF3DC, SymbolStyle::rounded}, 44), 0, Qt::AlignHCenter);
    const TextOptions centred{.textAlign = Qt::AlignCenter};
    column->addWidget(new TextTitleLarge(title(), centred));
    column->addWidget(new TextBodyLarge(u"Die Praxisdaten werden gerade eingespielt. Solange das läuft, bleibt lumrik "
                                        u"geschlossen — sonst würden Termine und Rezepte nur halb fertig angezeigt."_s,
                                        centred));
    column->addWidget(new LinearProgressBar(std::nullopt, ThemeHelpers::white(0.24), ThemeHelpers::white(), 4));
    column->addWidget(new TextBodyLarge(
        u"Sobald alles übertragen ist, öffnet sich lumrik von selbst — es ist nichts zu tun."_s, centred));
    outer->addStretch(1);
    outer->addWidget(content, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

void ImportModeScreen::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemeHelpers::theme().scaffoldBackground);
}

void ImportModeScreen::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void ImportModeScreen::keyPressEvent(QKeyEvent* event)
{
    // Nothing leaves this screen, Escape included.
    event->accept();
}

ImportModeOverlay::ImportModeOverlay(std::shared_ptr<ImportModeService> service, QWidget* parent)
    : QWidget(parent), service_(std::move(service))
{
    setObjectName(u"ImportModeOverlay"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new ImportModeScreen(this);
    layout->addWidget(screen_);
    if (service_)
        listening_ = service_->addListener([this] { render(); });
    render();
}

void ImportModeOverlay::render()
{
    setVisible(service_ && service_->isImportRunning());
}
