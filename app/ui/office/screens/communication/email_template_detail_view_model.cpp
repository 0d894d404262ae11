/*
 * Keeps the text, its format, the selection and the practice data behind the template editor, and
 * derives the preview HTML from them on request. Changes to the text, the state or the practice
 * notify the screen, which then reads the getters again. The practice is requested once, and the
 * preview works without it. Saving runs one at a time and reports its outcome by toast and by
 * return value.
 */
#include "app/ui/office/screens/communication/email_template_detail_view_model.h"

#include <exception>

#include "app/data/entities/email_template_defaults.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

const QString kSaved = u"Vorlage gespeichert."_s;
const QString kSaveFailed = u"Vorlage konnte nicht gespeichert werden."_s;

} // namespace

// The initialiser order matters. The base reads the default text and the toasts before both
// parameters are moved from; placeholders_ and body_ then read the members title_ and
// defaultText_, which must stay declared ahead of them.
EmailTemplateDetailViewModel::EmailTemplateDetailViewModel(Dependencies dependencies, QString title,
                                                           QString defaultText, QObject* parent)
    : StateViewModel({.isSaving = false, .format = EmailEditorUtils::inferFormat(defaultText)}, dependencies.toasts,
                     parent),
      dependencies_(std::move(dependencies)), title_(std::move(title)), defaultText_(std::move(defaultText)),
      placeholders_(EmailPlaceholder::forTitle(title_)), body_(std::make_shared<TextController>(defaultText_))
{
    // The preview follows every keystroke.
    connect(body_.get(), &TextController::textChanged, this, [this] { notifyListeners(); });
}

EmailTemplateDetailViewModel::~EmailTemplateDetailViewModel()
{
    // The controller is shared with the text field and can outlive this object.
    body_->disconnect(this);
}

void EmailTemplateDetailViewModel::attachContext()
{
    if (officeRequested_)
        return;
    // Set before loading, so a failed load is not repeated.
    officeRequested_ = true;
    detach(loadOfficePreviewData());
}

QCoro::Task<void> EmailTemplateDetailViewModel::loadOfficePreviewData()
{
    const LifeGuard::Token alive = lifeToken();
    std::optional<Office> office;
    try {
        office = co_await dependencies_.getOffice();
    } catch (const std::exception&) {
        // No practice data: the preview keeps its sample name and shows no footer.
    }
    if (!alive)
        co_return;
    office_ = std::move(office);
    notifyListeners();
}

PlaceholderValues EmailTemplateDetailViewModel::previewOverrides() const
{
    if (!office_)
        return {};
    const QString name = office_->name.value_or(QString()).trimmed();
    // A name of blanks counts as unknown and leaves the sample value in the preview.
    if (name.isEmpty())
        return {};
    return {{u"{{praxis_name}}"_s, name}};
}

QString EmailTemplateDetailViewModel::previewBodyHtml() const
{
    return EmailEditorUtils::previewBodyHtml(body_->text(), state().format, previewOverrides());
}

std::optional<QString> EmailTemplateDetailViewModel::previewFooterHtml() const
{
    if (!office_)
        return std::nullopt;
    const QString footer = office_->emailFooterHtml.value_or(QString()).trimmed();
    if (footer.isEmpty())
        return std::nullopt;
    // The footer is HTML: the practice's name goes in as text.
    PlaceholderValues overrides = previewOverrides();
    // For example, an ampersand in the name becomes &amp;.
    for (auto& entry : overrides)
        entry.second = EmailEditorUtils::escapeHtml(entry.second);
    return EmailEditorUtils::replacePlaceholdersWithPreviewValues(footer, overrides);
}

void EmailTemplateDetailViewModel::setFormat(EmailBodyFormat format)
{
    const EmailBodyFormat current = state().format;
    if (format == current)
        return;
    // Converted while the old format is still at hand, since the conversion needs both.
    const QString converted = EmailEditorUtils::convertBodyForFormat(body_->text(), current, format);
    auto next = state();
    next.format = format;
    // The format first, so the preview that the text change triggers reads the new one.
    setState(next);
    setText(converted, int(converted.size()));
}

void EmailTemplateDetailViewModel::insertPlaceholder(const QString& token)
{
    const QString text = body_->text();
    const int size = int(text.size());
    // Positions outside the text mean its end: with 10 characters, -1 and 12 both become 10, while
    // 10 itself stays.
    const auto clamp = [size](int position) { return position < 0 || position > size ? size : position; };
    int start = clamp(selection_.start);
    int end = clamp(selection_.end);
    if (start > end)
        std::swap(start, end);
    // With the cursor at 6 and the 15 characters of {{praxis_name}}, the cursor ends up at 21. A
    // selection from 2 to 5 loses those three characters to the token.
    setText(text.left(start) + token + text.mid(end), start + int(token.size()));
}

void EmailTemplateDetailViewModel::setText(const QString& text, int cursor)
{
    body_->setText(text);
    // After the field took the text, which moves its cursor.
    selection_ = {cursor, cursor};
    // The text change has already notified once, with the old selection or the field's own; this
    // second round lets the screen place the intended cursor.
    notifyListeners();
}

QCoro::Task<bool> EmailTemplateDetailViewModel::saveTemplate()
{
    // A second press during a save gets false, without a toast.
    if (state().isSaving)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    update([](EmailTemplateDetailState& s) { s.isSaving = true; });
    bool stored = false;
    try {
        // The stored text is trimmed; the one in the editor stays as typed.
        stored = co_await store(body_->text().trimmed());
    } catch (const std::exception&) {
        stored = false;
    }
    // The view model is gone: the result still goes to the caller, but neither toast nor state is
    // touched.
    if (!alive)
        co_return stored;
    if (stored)
        toastService().logInfo(dialogParent(), kSaved);
    else
        toastService().logError(dialogParent(), kSaveFailed);
    update([](EmailTemplateDetailState& s) { s.isSaving = false; });
    co_return stored;
}

QCoro::Task<bool> EmailTemplateDetailViewModel::store(QString body)
{
    // An exception from this or the calls below ends in saveTemplate, which treats it as a failed
    // save.
    const qint64 officeId = co_await dependencies_.getOfficeId();
    const QString identifier = EmailTemplateDefaults::identifierForTitle(title_);
    const std::optional<EmailTemplate> found = co_await dependencies_.getByIdentifier(officeId, identifier);
    if (!found) {
        EmailTemplate created;
        created.officeId = officeId;
        created.identifier = identifier;
        created.title = title_;
        created.body = body;
        created.deleted = false;
        const std::optional<EmailTemplate> added = co_await dependencies_.add(std::move(created));
        co_return added.has_value();
    }
    // An existing row keeps its other fields; body and title are overwritten.
    EmailTemplate changed = found->copyWith({.body = body, .title = title_});
    co_return co_await dependencies_.update(std::move(changed));
}
