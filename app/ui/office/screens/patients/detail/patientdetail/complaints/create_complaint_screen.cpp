/*
 * Shows the form for one new complaint and closes the page once it is saved. Input from the entry
 * widget goes straight to the view model, and each change comes back through render(), which sets
 * the whole entry on the widget again. The description takes another path: the widget is given the
 * view model's text object directly. Saving runs as a detached task and checks before closing that
 * the screen is still there and visible.
 */
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/create_complaint_screen.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/screens/shared/body/complaint_entry_widget.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/sections/section.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kSaveSymbol{0xE161}; // save

// The rounded box with a thin on-primary border the entry card sits in.
class BorderedBox final : public QWidget {
public:
    explicit BorderedBox(QWidget* child)
    {
        auto* layout = new QVBoxLayout(this);
        // One pixel on each side keeps the child off the border line.
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen of width 1 is centred on its path, so the half-pixel inset puts the line on whole
        // pixels: at a width of 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 1
        // and 199 to 200.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 32, 32);
        painter.setPen(QPen(Section::defaultBorderColor(), 1));
        painter.drawPath(path);
    }
};

} // namespace

CreateComplaintScreen::CreateComplaintScreen(std::shared_ptr<CreateComplaintViewModel> viewModel,
                                             std::function<void()> close, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), close_(std::move(close))
{
    setObjectName(u"CreateComplaintScreen"_s);
    const qint64 patientId = viewModel_->patientId();
    // A plain pointer, so the handlers do not prolong the view model's life; viewModel_ holds it
    // for the screen.
    CreateComplaintViewModel* vm = viewModel_.get();
    entry_ = new ComplaintEntryWidget(
        0, 1, vm->state().entry, vm->description(),
        {.onAddPoint = [vm](std::optional<QPointF> point) { vm->addBodyPoint(point); },
         .onClearPoints = [vm] { vm->clearBodyPoints(); },
         .onDuration = [vm](const QString& duration) { vm->updateDuration(duration); },
         .onPainLevel = [vm](qint64 level) { vm->updatePainLevel(double(level)); },
         .onPainCharacter = [vm](const QString& character) { vm->togglePainCharacter(character); },
         .onOperated = [vm](bool operated) { vm->updateOperated(operated); }});
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BorderedBox(entry_));
    column->addStretch(1);

    DetailScreen::Options options;
    options.registrationId = u"create_complaint_"_s + QString::number(patientId);
    options.primary = BarButton{u"Speichern"_s,
                                [this, alive = life_.token()] {
                                    if (alive)
                                        detach(save());
                                },
                                kSaveSymbol};
    detail_ = new DetailScreen(u"create-complaint-"_s + QString::number(patientId), u"Beschwerde erstellen"_s, content,
                               std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail_);

    viewModel_->setDialogParent(this);
    // No first render() is needed, because the entry widget was constructed with the current
    // entry.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &CreateComplaintScreen::render);
}

CreateComplaintScreen::~CreateComplaintScreen()
{
    // Ends the view model explicitly, since other holders of the shared pointer could keep it
    // alive beyond the page.
    viewModel_->dispose();
}

void CreateComplaintScreen::render()
{
    entry_->setEntry(viewModel_->state().entry);
}

QCoro::Task<void> CreateComplaintScreen::save()
{
    // Taken before the wait, because afterwards even reading a member is allowed only if the
    // screen still exists.
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<bool> saving = viewModel_->save();
    const bool saved = co_await saving;
    // The order matters: isVisible() may be called only once alive is known to hold. A failed save
    // leaves the page open with its input. A hidden screen closes nothing, as the pop acts on the
    // router and could hit another page.
    if (!alive || !saved || !isVisible())
        co_return;
    // A given close function replaces the router's pop; the two never both run.
    if (close_) {
        close_();
        co_return;
    }
    if (AppRouter* router = AppRouter::of(this))
        router->maybePop();
}
