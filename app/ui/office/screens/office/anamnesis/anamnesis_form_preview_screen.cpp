/*
 * Builds a page on which the form can be filled in, with the answers held in memory only. Text,
 * number and textarea fields get a controller each; the map of controllers goes to both the
 * question section and the progress display. Values that the section reports arrive in answer(),
 * which stores them in answers_ and passes the whole set back to both widgets, so the two agree.
 * show() puts the page into a dialog and waits until it closes.
 */
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_preview_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

QString AnamnesisFormPreviewScreen::titleFor(const QString& name)
{
    return name.isEmpty() ? u"Vorschau"_s : u"Vorschau · "_s + name;
}

AnamnesisFormPreviewScreen::AnamnesisFormPreviewScreen(QString title, QList<AnamnesisFormField> fields,
                                                       bool showComplaints,
                                                       std::function<QWidget*()> makeComplaintsPreview,
                                                       std::function<void()> close, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields))
{
    setObjectName(u"AnamnesisFormPreviewScreen"_s);
    // The controllers must exist before the section and the progress display are built, as both
    // receive the map. It is keyed by field id, so the ids have to be unique: a repeated id would
    // replace the earlier controller.
    for (const AnamnesisFormField& field : fields_) {
        if (field.type == AnamnesisFieldType::text || field.type == AnamnesisFieldType::number
            || field.type == AnamnesisFieldType::textarea)
            controllers_[field.id] = std::make_shared<TextController>();
    }

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // complaints_ stays null when the flag is off or no factory was given.
    if (showComplaints && makeComplaintsPreview) {
        complaints_ = makeComplaintsPreview();
        column->addWidget(complaints_);
    }
    // answer() uses section_ without a null check; that holds because its only caller is the
    // callback of this section.
    if (!fields_.isEmpty()) {
        section_ = new DynamicAnamnesisSection({.formName = title, .fields = fields_, .controllers = controllers_},
                                               [this](const QString& id, const Row& value) { answer(id, value); });
        column->addWidget(section_);
    }
    column->addStretch(1);

    // The same title serves the visible header widget and the frame's own page title.
    const QString pageTitle = titleFor(title);
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(24);
    headerRow->addWidget(new TextTitleLarge(pageTitle, TextOptions{.color = ThemeHelpers::onPrimary()}));
    progress_ = new AnamnesisFormProgress(fields_, controllers_, answers_);
    headerRow->addWidget(progress_, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);

    DetailScreen::Options options;
    options.registrationId = u"anamnesis_form_preview"_s;
    options.titleWidget = header;
    options.hideBackButton = true;
    // With the back button hidden, this button is the page's way out; it runs the caller's close
    // callback.
    options.primary = {u"Schließen"_s, std::move(close), Symbol{0xE5CD}, {}};
    frame_ = new DetailScreen(u"anamnesis_form_preview"_s, pageTitle, content, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

void AnamnesisFormPreviewScreen::answer(const QString& fieldId, const Row& value)
{
    answers_[fieldId.toStdString()] = value;
    progress_->setAnswers(answers_);
    // The section's current values are copied, changed in their answers alone and set again, so
    // that the form name, the fields and the controllers carry over.
    DynamicAnamnesisSection::Values values = section_->values();
    values.answers = answers_;
    section_->setValues(std::move(values));
}

QCoro::Task<void> AnamnesisFormPreviewScreen::show(QWidget* context, QString title, QList<AnamnesisFormField> fields,
                                                   bool showComplaints, std::function<QWidget*()> makeComplaintsPreview)
{
    // The answer is ignored, true merely ends the dialog. The button keeps its own copy of close,
    // because the builder's argument is gone once the builder returns.
    QCoro::Task<std::optional<bool>> showing = showDialog<bool>(context, [&](DialogClose<bool> close) -> QWidget* {
        auto* page = new AnamnesisFormPreviewScreen(title, fields, showComplaints, makeComplaintsPreview,
                                                    [close] { close(true); });
        return new DialogFullResponsive(page);
    });
    co_await showing;
}
