/*
 * Builds the users table and the invitations table, each with a form below it, and reports what
 * the user does through callbacks. Both sections follow the same path: setValues stores the data,
 * the row count goes to SectionRows::show, and the column lambdas read the stored vector when
 * cells are needed, so the vector has to be replaced before the count is announced. Taps, menus
 * and buttons change no data here; new values arrive through the next setValues. Deletions first
 * pass a confirmation that runs as a detached coroutine and acts only while its widget lives.
 */
#include "app/ui/office/screens/office/users/users_section.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using office_users::UserRow;
using office_users::UserSort;

namespace {

constexpr Symbol kUsersIcon{0xE7EF};
constexpr Symbol kInviteIcon{0xE158};
constexpr Symbol kPinIcon{0xE897};     // a lock
constexpr Symbol kRevealIcon{0xE8F4};  // an eye
constexpr Symbol kCreateIcon{0xE7FE};  // a person with a plus

// The order in which both the role menu and the invitation drop-down offer the roles.
const QList<UserRole> kRoles{UserRole::admin, UserRole::therapist, UserRole::receptionist};

FieldOutlinedText* formField(const QString& hint, std::shared_ptr<TextController> controller)
{
    return new FieldOutlinedText({.hint = hint, .controller = std::move(controller)});
}

// All parameters are taken by value because the coroutine goes on after its caller has returned;
// references would dangle once the dialog is awaited.
QCoro::Task<void> confirmThen(QPointer<QWidget> context, QString title, QString message, QString primary,
                              std::function<void()> onConfirmed)
{
    const bool confirmed = co_await confirmDestructive(context.data(), std::move(title), std::move(message), std::move(primary));
    // The context is tested after the await because the widget can be destroyed while the dialog
    // is open. QPointer is null then, and a callback that captured the widget is not run.
    if (confirmed && context && onConfirmed)
        onConfirmed();
}

} // namespace

QCoro::Task<bool> confirmDestructive(QWidget* context, QString title, QString message, QString primary)
{
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(context, {.title = std::move(title),
                                                                          .message = std::move(message),
                                                                          .maxWidth = 380,
                                                                          .primaryLabel = std::move(primary),
                                                                          .destructive = true});
    const std::optional<bool> answer = co_await asking;
    // A dialog that closes without an answer counts as a refusal.
    co_return answer.value_or(false);
}

void askToConfirm(QWidget* context, QString title, QString message, QString primary, std::function<void()> onConfirmed)
{
    detach(confirmThen(context, std::move(title), std::move(message), std::move(primary), std::move(onConfirmed)));
}

SectionRows SectionRows::addTo(QVBoxLayout* column, CatalogueTableOptions& options, QObject* owner)
{
    const CatalogueHeaderAndRows made = addCatalogueHeaderAndRows(column, options, owner, 0, 0);
    SectionRows rows{made.header, made.model, made.body, new TextEmptyListOnPrimary(options.emptyText, options.emptyIcon)};
    // Adding the empty text to the layout of a widget makes that widget its parent and owner, so
    // the struct can hold plain pointers and be copied freely.
    column->addWidget(rows.empty, 0, Qt::AlignHCenter);
    return rows;
}

void SectionRows::show(int count)
{
    // The model takes the new count before the size hint is read, since the fixed height has to
    // fit the new rows. A count of 0 hides header and body and leaves only the empty text.
    model->reset(count);
    header->setVisible(count > 0);
    body->setVisible(count > 0);
    body->setFixedHeight(body->sizeHint().height());
    empty->setVisible(count == 0);
}

// The tap handler receives only a row number, so the column is found by laying the row out again
// with its own delegate and looking for the box that holds the cursor. It reads the cursor's
// present position, so it has to be called while the tap is being handled. A point outside the
// boxes gives nullopt.
std::optional<int> SectionRows::cellUnderPointer(int row) const
{
    const QModelIndex index = model->index(row, 0);
    const QPoint at = body->viewport()->mapFromGlobal(QCursor::pos());
    const QList<TableBodyRow::CellBox> boxes
        = body->rowDelegate()->layoutRow(body->rowRect(index), body->cellsAt(index), body->screenWidth());
    for (const TableBodyRow::CellBox& box : boxes) {
        if (box.rect.contains(at))
            return box.cell;
    }
    return std::nullopt;
}

UsersSection::UsersSection(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), firstNameText_(std::make_shared<TextController>()),
      lastNameText_(std::make_shared<TextController>())
{
    setObjectName(u"UsersSection"_s);
    using CatalogueCells::over;
    TableColumns columns;
    // The lambdas of all columns capture this and read values_ on each call, which is why the
    // columns are built once and never rebuilt when values change.
    columns << over({.title = u"Benutzer"_s, .flex = 3, .sortKey = u"name"_s}, rows_, [this](const UserRow& row, int) {
        // The identity cell: avatar, name and the subtitle with the active devices.
        TableBodyColumn cell;
        cell.avatar = true;
        cell.imagePath = row.imageUrl();
        const int devices = office_users::activeDeviceCountFor(values_.devices, row.uuid());
        QString second = row.subtitle() + office_users::deviceCountSuffix(devices);
        // The suffix stands alone when the subtitle is empty, as for a user named by the e-mail
        // address: " · 2 Geräte" loses its three leading characters and becomes "2 Geräte".
        if (second.startsWith(u" · "_s))
            second = second.mid(3);
        // The line break is added only with a second text, so a row without one does not end in an
        // empty line.
        cell.text = second.isEmpty() ? row.name() : row.name() + u'\n' + second;
        cell.maxLines = 2;
        if (row.therapist)
            cell.therapist = row.therapist;
        return cell;
    });
    columns << over({.title = u"Rolle"_s, .sortKey = u"role"_s}, rows_, [this](const UserRow& row, int) {
        TableBodyColumn cell = CatalogueCells::text(row.roleLabel());
        if (mayChange(row)) {
            // The role opens its menu on a tap: shown like a drop-down.
            cell.text = row.roleLabel() + u" ▾"_s;
        }
        return cell;
    });
    columns << over({.width = CatalogueCells::kActionWidth}, rows_, [this](const UserRow& row, int) {
        if (!values_.canManageUserRoles || values_.isTestPractice)
            return TableBodyColumn{};
        // The row is captured by copy, because refresh replaces rows_ and a reference could dangle
        // before the action runs. Rows are made with either a user or a therapist, and that
        // decides which callback gets the PIN request.
        return CatalogueCells::iconAction(kPinIcon, row.hasPin() ? u"PIN ändern"_s : u"PIN vergeben"_s, [this, row] {
            if (row.user && callbacks_.onSetUserPin)
                callbacks_.onSetUserPin(*row.user);
            else if (row.therapist && callbacks_.onSetTherapistPin)
                callbacks_.onSetTherapistPin(*row.therapist);
        });
    });
    columns << over({.width = CatalogueCells::kActionWidth}, rows_, [this](const UserRow& row, int) {
        // Besides the permission, this action needs an existing PIN, so a row offering to assign
        // one has no reveal action beside it.
        if (!values_.canManageUserRoles || values_.isTestPractice || !row.hasPin())
            return TableBodyColumn{};
        return CatalogueCells::iconAction(kRevealIcon, u"PIN anzeigen"_s, [this, row] {
            if (callbacks_.onReveal)
                callbacks_.onReveal(row.target());
        });
    });
    columns << over({.width = CatalogueCells::kActionWidth}, rows_, [this](const UserRow& row, int) {
        if (!mayChange(row))
            return TableBodyColumn{};
        // mayChange is true only for rows with a user, which makes this dereference valid.
        return CatalogueCells::deleteAction([this, user = *row.user] { askDelete(user); });
    });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header reports ascending while sortBy expects descending, hence the negation: ascending
    // by name becomes sortBy(name, false). Any key other than "role" sorts by name.
    CatalogueTableOptions options{.columns = columns,
                                  .onSort =
                                      [this](const QString& key, bool ascending) {
                                          // A descending direction negates the comparison.
                                          sortBy(key == u"role" ? UserSort::role : UserSort::name, !ascending);
                                      },
                                  .onRowTap =
                                      [this](int row) {
                                          if (row < 0 || row >= int(rows_.size()))
                                              return;
                                          const std::optional<int> cell = table_.cellUnderPointer(row);
                                          const UserRow& tapped = rows_[std::size_t(row)];
                                          // The numbers are positions in the column list above, 0
                                          // for the identity and 1 for the role; a column inserted
                                          // before them would shift both. The avatar needs a user
                                          // and the permission but not mayChange, so managers
                                          // reach their own avatar here although their own role
                                          // stays fixed.
                                          if (cell == 1 && mayChange(tapped))
                                              chooseRole(row, QCursor::pos());
                                          else if (cell == 0 && tapped.user && values_.canManageUserRoles
                                                   && callbacks_.onAvatar)
                                              callbacks_.onAvatar(*tapped.user);
                                      },
                                  .emptyText = u"Keine Benutzer vorhanden."_s,
                                  .emptyIcon = kUsersIcon};
    table_ = SectionRows::addTo(column, options, this);

    createRow_ = new QWidget;
    auto* create = new QHBoxLayout(createRow_);
    create->setContentsMargins(8, 16, 8, 0);
    create->setSpacing(8);
    firstName_ = formField(u"Vorname"_s, firstNameText_);
    lastName_ = formField(u"Nachname"_s, lastNameText_);
    create->addWidget(firstName_, 1);
    create->addWidget(lastName_, 1);
    auto* button = new ButtonSecondary(u"Empfang erstellen"_s, {.onPressed = [this] { createLocal(); }, .icon = kCreateIcon});
    button->setToolTip(u"Empfang ohne E-Mail: meldet sich nur per PIN am Sperrbildschirm an."_s);
    create->addWidget(button);
    column->addWidget(createRow_);

    auto* section = new Section(content, {.title = u"Benutzer"_s, .padding = QMargins(8, 16, 8, 16)});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    // This has to follow the creation of table_ and createRow_, which refresh uses. With the
    // default values it shows the empty text and hides the create row.
    refresh();
}

// The arrow in the role cell, the delete action, the tap and chooseRole all ask this one method,
// so a row looks changeable exactly when it reacts.
bool UsersSection::mayChange(const UserRow& row) const
{
    return office_users::mayChangeRow(row, values_.canManageUserRoles, values_.currentUserUuid);
}

void UsersSection::setValues(Values values)
{
    // The values are replaced as a whole, while the sorting lives in its own members and survives
    // new data.
    values_ = std::move(values);
    refresh();
}

void UsersSection::sortBy(UserSort sort, bool descending)
{
    sort_ = sort;
    descending_ = descending;
    refresh();
}

void UsersSection::refresh()
{
    // The rows come before the count: show resets the model, and cells asked for after that are
    // read from rows_.
    rows_ = office_users::userRows(values_.users, values_.therapists, sort_, descending_);
    table_.show(int(rows_.size()));
    createRow_->setVisible(values_.canManageUserRoles);
}

void UsersSection::createLocal()
{
    if (!callbacks_.onCreateLocal)
        return;
    // The lambda captures nothing and takes its state as parameters, because captures live in the
    // lambda object, which is gone when createLocal returns, while parameters are kept in the
    // coroutine's frame. Adding a capture here would leave it dangling after the first suspension.
    auto run = [](QPointer<UsersSection> self, QCoro::Task<bool> creating) -> QCoro::Task<void> {
        const bool created = co_await creating;
        // The names are cleared only on success, so a failed attempt keeps the typed text for
        // another try. The section itself may have been destroyed during the wait, hence the
        // second test.
        if (created && self) {
            self->firstNameText_->clear();
            self->lastNameText_->clear();
        }
    };
    detach(run(QPointer<UsersSection>(this),
               callbacks_.onCreateLocal(firstNameText_->text().trimmed(), lastNameText_->text().trimmed())));
}

void UsersSection::chooseRole(int row, const QPoint& at)
{
    // The method is public and takes a bare index, so range and permission are checked again here
    // even though the tap handler has done so. The mayChange test also guarantees the user read
    // below.
    if (row < 0 || row >= int(rows_.size()) || !mayChange(rows_[std::size_t(row)]))
        return;
    // A copy, since new values can replace rows_ while the menu is open and the chosen role must
    // still go to the user it was opened for.
    const UserProfile user = *rows_[std::size_t(row)].user;
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu must outlive this function; it deletes itself on closing,
    // or goes with the section as its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTitle(u"Rolle"_s);
    for (UserRole role : kRoles) {
        // Passing this as the context object drops the connection when the section is destroyed.
        // The menu shows label(role), while the callback receives the text from dbValue(role).
        menu->addAction(label(role), this, [this, user, role] {
            if (callbacks_.onRole)
                callbacks_.onRole(user, dbValue(role));
        });
    }
    menu->popup(at);
}

void UsersSection::askDelete(const UserProfile& user)
{
    // The callback and the id are copied so that the confirmation depends neither on this section
    // nor on the passed user, which may be gone by the time the dialog is answered.
    std::function<void(qint64)> onDelete = callbacks_.onDelete;
    const qint64 id = user.id;
    askToConfirm(this, u"Benutzer löschen"_s,
                       u"Möchtest du den Benutzer "_s + user.formattedName() + u" wirklich löschen?"_s, u"Löschen"_s, [onDelete, id] {
                           if (onDelete)
                               onDelete(id);
                       });
}

InvitationsSection::InvitationsSection(std::shared_ptr<TextController> email, std::shared_ptr<TextController> firstName,
                                       std::shared_ptr<TextController> lastName, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    setObjectName(u"InvitationsSection"_s);
    using CatalogueCells::over;
    TableColumns columns;
    columns << over({.title = u"Einladungen"_s, .flex = 3}, invitations_,
                    [](const OfficeInvitation& invitation, int) { return CatalogueCells::text(invitation.email); });
    // As in the users table, the action holds its own copy of the entry, so it still names the
    // right invitation after the list has been replaced.
    columns << over({.width = CatalogueCells::kActionWidth}, invitations_, [this](const OfficeInvitation& invitation, int) {
        return CatalogueCells::deleteAction([this, invitation] { askDelete(invitation); });
    });
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    CatalogueTableOptions options{.columns = columns, .emptyText = u"Noch keine Einladungen"_s, .emptyIcon = kInviteIcon};
    rows_ = SectionRows::addTo(column, options, this);

    form_ = new QWidget;
    auto* form = new QHBoxLayout(form_);
    form->setContentsMargins(8, 16, 8, 0);
    form->setSpacing(8);
    form->addWidget(formField(u"Vorname"_s, std::move(firstName)), 1);
    form->addWidget(formField(u"Nachname"_s, std::move(lastName)), 1);
    email_ = formField(u"E-Mail"_s, std::move(email));
    form->addWidget(email_, 2);
    // roleOptions reads shownRole_, which its member initializer has already set to receptionist.
    role_ = new FieldDropDown<UserRole>(roleOptions());
    role_->setMinimumWidth(140);
    form->addWidget(role_);
    // onInvite carries no arguments: the typed texts sit in the controllers that the caller passed
    // in and still shares.
    form->addWidget(new ButtonSecondary(u"Einladen"_s, {.onPressed = [this] {
                                                            if (callbacks_.onInvite)
                                                                callbacks_.onInvite();
                                                        },
                                                        .icon = kInviteIcon}));
    column->addWidget(form_);
    progress_ = new CircularProgressIndicator(ThemeHelpers::onPrimary(), 32);
    column->addWidget(progress_, 0, Qt::AlignHCenter);

    auto* section = new Section(content, {.title = u"Einladungen"_s, .padding = QMargins(8, 16, 8, 16)});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    // Comes last because it uses rows_, role_, form_ and progress_. The role equals the initial
    // shownRole_, so the drop-down is not updated a second time.
    setValues({}, UserRole::receptionist, false);
}

void InvitationsSection::setValues(std::vector<OfficeInvitation> invitations, UserRole inviteRole, bool inviting)
{
    invitations_ = std::move(invitations);
    rows_.show(int(invitations_.size()));
    // An unchanged role leaves the drop-down untouched when only the invitations or the progress
    // change. shownRole_ has to be assigned before roleOptions is called, since the options take
    // their value from it.
    if (inviteRole != shownRole_) {
        shownRole_ = inviteRole;
        role_->update(roleOptions());
    }
    // Form and progress indicator exclude each other, so no second invitation can be sent from the
    // form while one is running.
    form_->setVisible(!inviting);
    progress_->setVisible(inviting);
}

FieldDropDownOptions<UserRole> InvitationsSection::roleOptions()
{
    return {.label = u"Rolle"_s,
            .items = kRoles,
            .value = shownRole_,
            .itemLabel = [](const UserRole& role) { return label(role); },
            .onChanged =
                [this](const UserRole& role) {
                    // The choice is only reported; shownRole_ follows when the owner hands the
                    // role back through setValues.
                    if (callbacks_.onRole)
                        callbacks_.onRole(role);
                },
            .onPrimary = true};
}

void InvitationsSection::askDelete(const OfficeInvitation& invitation)
{
    // Without an id there is nothing to pass to onDelete, so the question is not asked at all.
    if (!invitation.id)
        return;
    std::function<void(qint64)> onDelete = callbacks_.onDelete;
    const qint64 id = *invitation.id;
    askToConfirm(this, u"Einladung löschen"_s,
                       u"Möchtest du die Einladung "_s + invitation.email + u" wirklich löschen?"_s, u"Löschen"_s, [onDelete, id] {
                           if (onDelete)
                               onDelete(id);
                       });
}
