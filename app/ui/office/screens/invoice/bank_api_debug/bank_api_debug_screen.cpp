/*
 * Shows the bank test page around a shared view model. The constructor builds the body once, and
 * render puts that same body into a new DetailScreen at each change, so button labels and actions
 * follow the state. Text travels both ways between the editor and the view model's TextController,
 * with syncing_ stopping the echo.
 */
#include "app/ui/office/screens/invoice/bank_api_debug/bank_api_debug_screen.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDebugSaveIcon{0xE161};  // save
constexpr Symbol kDebugFetchIcon{0xE863}; // autorenew

// The colour is written with its alpha channel, so a translucent theme colour stays translucent in
// the style sheet.
QLabel* debugText(const QString& text, const TextStyle& style)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(style.font);
    label->setStyleSheet(u"color: %1; background: transparent"_s.arg(style.color.name(QColor::HexArgb)));
    return label;
}

} // namespace

BankApiDebugScreen::BankApiDebugScreen(std::shared_ptr<BankApiDebugViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"BankApiDebugScreen"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The view model hands this widget to its toasts as their parent.
    viewModel_->setDialogParent(this);

    // Built once and handed from frame to frame, so the editor keeps its cursor while the buttons change.
    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(16, 16, 16, 16);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // In this branch editor_ and lastSaved_ stay null, so render and users of the accessors have
    // to allow for that.
    if (!viewModel_->isAdministrator()) {
        column->addWidget(debugText(u"Diese Seite ist nur für Administratoren der Praxis."_s, ThemeHelpers::bodyMediumOnPrimary()));
    } else {
        column->addWidget(debugText(u"Temporär: Diese Antwort wird vom täglichen Abruf als Server-Antwort verwendet, bis die echte Bank-API angebunden ist. JSON-Liste im Format der Bank-Antwort."_s,
                                    ThemeHelpers::bodyMediumOnPrimary()));
        lastSaved_ = debugText(QString(), ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary()));
        lastSaved_->setObjectName(u"bankApiLastSaved"_s);
        column->addWidget(lastSaved_);
        column->addSpacing(8);
        column->addWidget(debugText(u"Dummy-Response (JSON)"_s, ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary())));
        editor_ = new QPlainTextEdit;
        editor_->setObjectName(u"bankApiJsonEditor"_s);
        editor_->setAccessibleName(u"Dummy-Response (JSON)"_s);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        editor_->setFont(mono);
        editor_->setTabChangesFocus(false);
        const QColor text = ThemeHelpers::onPrimary();
        QColor selection = text;
        selection.setAlphaF(0.35);
        editor_->setStyleSheet(u"QPlainTextEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 12px; padding: 20px; "
                               "selection-background-color: %4; } QPlainTextEdit:focus { border-color: %1; }"_s
                                   .arg(text.name(), ThemeHelpers::primaryColor().name(), ThemeHelpers::white(0.6).name(QColor::HexArgb),
                                        selection.name(QColor::HexArgb)));
        // Twelve lines of the fixed font plus 44 pixels, 42 of which go to the padding and border
        // above and below. A line spacing of 16 gives 12 * 16 + 44 = 236.
        editor_->setMinimumHeight(QFontMetrics(mono).lineSpacing() * 12 + 44);
        editor_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(editor_, 1);
        const std::shared_ptr<TextController> controller = viewModel_->textController();
        // The view model starts loading in its own constructor, so the controller may already hold
        // text. Filling the editor before the connections exist keeps this first copy from being
        // written back.
        editor_->setPlainText(controller->text());
        // Capturing the shared controller keeps it alive as long as this connection. Without
        // syncing_, each key press would come back through the second connection as setPlainText,
        // which resets the cursor and the undo history.
        connect(editor_, &QPlainTextEdit::textChanged, this, [this, controller] {
            if (syncing_)
                return;
            syncing_ = true;
            controller->setText(editor_->toPlainText());
            syncing_ = false;
        });
        connect(controller.get(), &TextController::textChanged, this, [this](const QString& value) {
            if (syncing_)
                return;
            syncing_ = true;
            editor_->setPlainText(value);
            syncing_ = false;
        });
    }
    Section::Options options;
    bodyLayout->addWidget(new Section(inner, options), 1);

    connect(viewModel_.get(), &ViewModelBase::changed, this, [this] { render(); });
    render();
}

// The order matters. Expiring the guard first makes the close handlers do nothing, and
// disconnecting before dispose keeps a late change from calling render on a widget being
// destroyed. The view model is shared and may outlive the screen, so its connections are cut here
// by hand.
BankApiDebugScreen::~BankApiDebugScreen()
{
    alive_.expire();
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

// Rebuilds the frame and its buttons from the current state; the label list is cleared first so
// that it describes only this frame.
void BankApiDebugScreen::render()
{
    BankApiDebugViewModel& vm = *viewModel_;
    const BankApiDebugState& s = vm.state();
    const LifeGuard::Token alive = alive_.token();
    DetailScreen::Options options;
    options.scrollable = false;
    actionLabels_.clear();
    const auto vmPtr = viewModel_;
    if (vm.isAdministrator()) {
        // While a save runs the button carries another label and an empty function, so pressing it
        // starts nothing. Otherwise the handler holds the shared view model, not the screen.
        options.primary = {s.isSaving ? u"Speichert..."_s : u"Speichern"_s,
                           s.isSaving ? std::function<void()>() : [vmPtr] { detach(vmPtr->saveDummy()); }, kDebugSaveIcon, {}};
        options.a = {s.isTriggering ? u"Ruft ab..."_s : u"Jetzt abrufen"_s,
                     s.isTriggering ? std::function<void()>() : [vmPtr] { detach(vmPtr->triggerFetch()); }, kDebugFetchIcon, {}};
        // This handler needs the screen itself, so it tests the guard's token before using it.
        options.b = {u"Schließen"_s, [this, alive] {
                         if (alive)
                             closePage();
                     },
                     Symbols::close, {}};
        actionLabels_ << options.primary.label << options.a.label << options.b.label;
    } else {
        options.primary = {u"Schließen"_s, [this, alive] {
                               if (alive)
                                   closePage();
                           },
                           Symbols::close, {}};
        actionLabels_ << options.primary.label;
    }
    if (lastSaved_) {
        lastSaved_->setVisible(s.lastSavedAt.has_value());
        if (s.lastSavedAt)
            lastSaved_->setText(u"Zuletzt gespeichert: "_s + DateTimeFormatting::formattedDateTime(s.lastSavedAt->toLocal()));
    }
    // The body must leave the old frame first, or it would be deleted along with it, editor and
    // text included. The frame is deleted later because a press on one of its own buttons can
    // change the state and lead here.
    if (frame_) {
        DetailScreen* old = frame_;
        body_->setParent(nullptr);
        layout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    frame_ = new DetailScreen(u"bank_api_debug"_s, u"Bank-API-Debug"_s, body_, std::move(options));
    layout_->addWidget(frame_);
}

// A function given through setClosePage takes precedence; only without one is the router asked to
// go back.
void BankApiDebugScreen::closePage()
{
    if (closePage_) {
        closePage_();
        return;
    }
    try {
        routerOf(this).maybePop();
    } catch (...) {
        // Not on a route: nothing to close.
    }
}
