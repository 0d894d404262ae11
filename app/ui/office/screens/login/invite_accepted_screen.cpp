/*
 * Shows one tile per system with its download address and a button that leads on into the program.
 * The page is first built from the addresses the view model has at once, then a detached read may
 * bring others, and the view model's change signal has the tiles rebuilt. A tap on a tile ends in
 * open, the button in continueInWeb, which asks the view model for the route. The layout around
 * the tiles is built once; only the tiles are replaced.
 */
#include "app/ui/office/screens/login/invite_accepted_screen.h"

#include <functional>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/icons/asset_picture.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/built_in_config.h"
#include "platform/async/detach.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// The colour comes in by value, so the caller's stays as it was. The opacity runs from 0 to 1.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// What platformTile needs for one system. An empty address makes a tile that is shown but cannot
// be tapped.
struct Tile {
    QString name;
    Symbol icon;
    QString action;
    QString address;
    bool current = false;
};

// Builds a tile without a parent; the layout it is added to takes it over. Whether it reacts
// depends on the address alone, not on onTap: without an address the callback is dropped, the
// arrow left out and the tile faded.
QWidget* platformTile(const Tile& tile, std::function<void()> onTap)
{
    // Must fit the background chosen for the section below: the current system gets the light
    // container colour, the others the dark section.
    const QColor foreground = tile.current ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new PracticeIcon(tile.icon, 30, foreground));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(new TextTitleMedium(tile.name, {.color = foreground}));
    if (tile.current) {
        auto* badge = new TextBodySmall(u"Dein System"_s, {.color = ThemeHelpers::onSecondary()}, 700);
        badge->setContentsMargins(8, 2, 8, 2);
        badge->setAutoFillBackground(true);
        badge->setStyleSheet(u"background: %1; border-radius: 9px;"_s.arg(ThemeHelpers::secondaryColor().name()));
        badge->setObjectName(u"InviteCurrentSystemBadge"_s);
        nameRow->addWidget(badge);
    }
    nameRow->addStretch();
    texts->addLayout(nameRow);
    texts->addWidget(new TextBodySmall(tile.action, {.color = withOpacity(foreground, 0.6)}));
    layout->addLayout(texts, 1);
    const bool actionable = !tile.address.isEmpty();
    if (actionable)
        layout->addWidget(new PracticeIcon(Symbol{0xE89E}, 24, foreground));
    auto* section = new Section(row, SectionOptions{
                                         .padding = QMargins(16, 16, 16, 16),
                                         .backgroundColor = tile.current ? std::optional(ThemeHelpers::primaryContainer())
                                                                         : std::nullopt,
                                         .dark = !tile.current,
                                         .onTap = actionable ? std::move(onTap) : std::function<void()>(),
                                     });
    // The system's name is part of the object name, for example "InviteTile Windows", so that
    // single tiles can be found.
    section->setObjectName(u"InviteTile "_s + tile.name);
    if (!actionable) {
        // The effect covers the whole section, so icon, texts and background fade together and
        // need no colours of their own for this case.
        auto* faded = new QGraphicsOpacityEffect(section);
        faded->setOpacity(0.55);
        section->setGraphicsEffect(faded);
    }
    return section;
}

} // namespace

InviteAcceptedScreen::InviteAcceptedScreen(std::shared_ptr<InviteAcceptedViewModel> viewModel, Dependencies dependencies,
                                           QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), dependencies_(std::move(dependencies))
{
    viewModel_->setDialogParent(this);
    setObjectName(u"InviteAcceptedScreen"_s);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0x06, 0x67, 0x5F));
    setPalette(background);
    // A child widget does not fill itself with its palette colour unless told to, and the scroll
    // area above it is transparent.
    setAutoFillBackground(true);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* content = new QWidget;
    auto* centred = new QHBoxLayout(content);
    centred->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(520);
    centred->addStretch();
    // With stretch 1 the column takes the width up to 520 before the stretches beside it get any.
    centred->addWidget(column, 1);
    centred->addStretch();
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(32);
    auto* logo = new QLabel;
    logo->setFixedSize(56, 56);
    logo->setPixmap(QPixmap::fromImage(modulated(assetPicture(u"assets/images/lumriklogo.webp"_s), ThemeHelpers::onPrimary())
                                           .scaled(56, 56, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(new TextTitleLarge(u"Willkommen bei lumrik"_s, {.textAlign = Qt::AlignHCenter}));
    layout->addSpacing(8);
    layout->addWidget(new TextBodyLarge(u"Lade die App für dein System herunter."_s,
                                        {.textAlign = Qt::AlignHCenter, .color = withOpacity(ThemeHelpers::onPrimary(), 0.8)}));
    layout->addSpacing(32);
    // Kept as a member because rebuildTiles empties and refills this layout, while the widgets
    // around it remain.
    tiles_ = new QVBoxLayout;
    tiles_->setSpacing(8);
    layout->addLayout(tiles_);
    layout->addSpacing(32);
    auto* next = new ButtonPrimary(u"Im Web fortfahren"_s, {.onPressed = [this] { continueInWeb(); }},
                                   *dependencies_.scheduler);
    next->setObjectName(u"InviteContinue"_s);
    next->setFullWidth();
    layout->addWidget(next);
    layout->addSpacing(16);
    layout->addWidget(new TextBodySmall(u"Bei der Anmeldung entscheidest du selbst: Login-Link ohne Passwort oder "
                                        "Registrierung mit eigenem Passwort."_s,
                                        {.textAlign = Qt::AlignHCenter, .color = withOpacity(ThemeHelpers::onPrimary(), 0.6)}));
    layout->addSpacing(32);
    layout->addStretch();
    // Called by hand once, so the page has tiles before the read below has an answer and also when
    // that read fails.
    rebuildTiles();
    // Connected before the read starts, so a change it causes reaches the tiles. The connection
    // ends with this page.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &InviteAcceptedScreen::rebuildTiles);
    detach(viewModel_->loadDownloadUrls());
}

InviteAcceptedScreen::~InviteAcceptedScreen()
{
    // The view model is shared and others may still hold it, so the page ends its work explicitly
    // instead of relying on its destruction.
    viewModel_->dispose();
}

// Runs at construction and after each change of the view model. At the first run both address maps
// may be empty and thus equal, which is why the count is checked too: without it no tile would
// ever appear if the read failed.
void InviteAcceptedScreen::rebuildTiles()
{
    // Only new addresses build the tiles anew.
    if (tiles_->count() > 0 && shownUrls_ == viewModel_->state().downloadUrls)
        return;
    // The whole map is remembered, so a new address for a system whose tile does not use it also
    // leads to a rebuild.
    shownUrls_ = viewModel_->state().downloadUrls;
    while (QLayoutItem* item = tiles_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Read once because caption and address have to agree: when neither a row nor the built-in
    // value gives an address, the tile says "Bald verfügbar" and platformTile makes it inert.
    const QString windows = windowsUrl();
    // The two desktop addresses come through the view model and can be replaced by loaded rows.
    // The two store pages are fixed.
    const std::vector<Tile> tiles{
        {u"macOS"_s, Symbol{0xE30A}, u"Desktop-App laden"_s, macOsUrl(), true},
        {u"Windows"_s, Symbol{0xE30C}, windows.isEmpty() ? u"Bald verfügbar"_s : u"Desktop-App laden"_s, windows},
        {u"iPhone / iPad"_s, Symbol{0xE325}, u"Im App Store laden"_s, built_in_config::kAppStorePage},
        {u"Android"_s, Symbol{0xE859}, u"Im Play Store laden"_s, built_in_config::kPlayStorePage},
    };
    // The address is copied into the callback: the list of tiles is gone when this method returns,
    // the tap comes later.
    for (const Tile& tile : tiles)
        tiles_->addWidget(platformTile(tile, [this, address = tile.address] { open(address); }));
}

void InviteAcceptedScreen::continueInWeb()
{
    // The route is asked for at the press, so the session of that moment decides. As the new stack
    // holds just this route, there is no way back to the landing page. Without a replaceAll
    // function the press does nothing.
    if (dependencies_.navigation.replaceAll)
        dependencies_.navigation.replaceAll({viewModel_->continueRoute()});
}

void InviteAcceptedScreen::open(const QString& address)
{
    // Tiles without an address get no callback, but this method is public and can be called with
    // an empty one.
    if (address.isEmpty())
        return;
    // The launcher is a plain pointer that the page does not own, so it has to outlive the page.
    dependencies_.urls->open(QUrl(address), UrlLauncher::Mode::externalApplication);
}
