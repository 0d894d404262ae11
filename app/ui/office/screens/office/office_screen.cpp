#include "app/ui/office/screens/office/office_screen.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/office/screens/office/meetings_section.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

OfficeScreen::OfficeScreen(std::shared_ptr<OfficeViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"OfficeScreen"_s);
    viewModel_->setDialogParent(this);
    OfficeViewModel* vm = viewModel_.get();

    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 80);
    outer->setSpacing(16);
    sections_ = new QVBoxLayout;
    sections_->setSpacing(16);
    outer->addLayout(sections_);
    outer->addStretch(1);

    meetings_ = new MeetingsSection(
        {}, {.onSave = [vm](QString title, int weekday, TimeOfDay start, TimeOfDay end) {
                 detach(vm->onSaveMeeting(weekday, start, end, std::move(title)));
             },
             .onUpdate = [vm](TherapistMeeting meeting) { detach(vm->onUpdateMeeting(std::move(meeting))); },
             .onDelete = [vm](TherapistMeeting meeting) { detach(vm->onDeleteMeeting(std::move(meeting))); }});
    addSection(meetings_);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SystemUiOverlayThemed(scroll, {.lightIcons = true}));

    connect(vm, &ViewModelBase::changed, this, &OfficeScreen::render);
    render();
}

OfficeScreen::~OfficeScreen()
{
    viewModel_->dispose();
}

void OfficeScreen::addSection(QWidget* section)
{
    sections_->addWidget(section);
}

void OfficeScreen::render()
{
    meetings_->setMeetings(viewModel_->state().meetings);
}
