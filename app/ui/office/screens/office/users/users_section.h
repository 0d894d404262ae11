#pragma once

// The users tab's sections: the users table (user profiles, then therapists) with its PIN, reveal and
// delete actions and the row that creates a receptionist without login, and the invitations table with
// its form. They take values and callbacks, never the view model.

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/data/entities/office_invitation.h"
#include "app/ui/office/screens/office/users/office_users_rules.h"

class CatalogueRowsModel;
class FieldOutlinedText;
class QVBoxLayout;
class TableBody;
class TableHeader;
class TextController;
class TextEmptyList;
struct CatalogueTableOptions;
template<class T>
class FieldDropDown;
template<class T>
struct FieldDropDownOptions;

// An alert 380 wide with "Abbrechen" and the destructive `primary`; true only after `primary`.
QCoro::Task<bool> confirmDestructive(QWidget* context, QString title, QString message, QString primary);
// The same alert; runs `onConfirmed` after `primary` while `context` lives.
void askToConfirm(QWidget* context, QString title, QString message, QString primary, std::function<void()> onConfirmed);

// The painted rows of a section: the header, the body sized to its rows, and the empty text instead.
struct SectionRows {
    TableHeader* header = nullptr;
    CatalogueRowsModel* model = nullptr;
    TableBody* body = nullptr;
    TextEmptyList* empty = nullptr;
    // The header and rows of `options` added to `column`, its empty text with its symbol below them.
    static SectionRows addTo(QVBoxLayout* column, CatalogueTableOptions& options, QObject* owner);
    void show(int count);
    // The cell (its index among the row's shown cells) under the pointer in the row at `row`.
    std::optional<int> cellUnderPointer(int row) const;
};

class UsersSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::vector<UserProfile> users;
        std::vector<Therapist> therapists;
        std::vector<OfficeDevice> devices;
        bool canManageUserRoles = false;
        bool isTestPractice = false;
        std::optional<QString> currentUserUuid;
    };
    struct Callbacks {
        std::function<void(UserProfile, QString role)> onRole;
        // Answers whether the user was created; the fields clear then.
        std::function<QCoro::Task<bool>(QString firstName, QString lastName)> onCreateLocal;
        std::function<void(UserProfile)> onSetUserPin;
        std::function<void(Therapist)> onSetTherapistPin;
        std::function<void(office_users::UserRowTarget)> onReveal;
        std::function<void(qint64 id)> onDelete;
        std::function<void(UserProfile)> onAvatar;
    };

    explicit UsersSection(Callbacks callbacks, QWidget* parent = nullptr);

    void setValues(Values values);
    const std::vector<office_users::UserRow>& rows() const { return rows_; }
    TableBody* body() const { return table_.body; }
    TableHeader* header() const { return table_.header; }
    QWidget* createRow() const { return createRow_; }
    FieldOutlinedText* firstNameField() const { return firstName_; }
    FieldOutlinedText* lastNameField() const { return lastName_; }
    // "Empfang erstellen".
    void createLocal();
    // The role menu of a row that may be changed.
    void chooseRole(int row, const QPoint& at);
    void sortBy(office_users::UserSort sort, bool descending);
    // The delete question of a user row, then onDelete.
    void askDelete(const UserProfile& user);

private:
    void refresh();
    bool mayChange(const office_users::UserRow& row) const;

    Callbacks callbacks_;
    Values values_;
    std::vector<office_users::UserRow> rows_;
    office_users::UserSort sort_ = office_users::UserSort::none;
    bool descending_ = true;
    SectionRows table_;
    QWidget* createRow_ = nullptr;
    std::shared_ptr<TextController> firstNameText_;
    std::shared_ptr<TextController> lastNameText_;
    FieldOutlinedText* firstName_ = nullptr;
    FieldOutlinedText* lastName_ = nullptr;
};

class InvitationsSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onInvite;
        std::function<void(qint64 id)> onDelete;
        std::function<void(UserRole)> onRole;
    };
    // The form's fields: e-mail, first name, last name (the view model's).
    InvitationsSection(std::shared_ptr<TextController> email, std::shared_ptr<TextController> firstName,
                       std::shared_ptr<TextController> lastName, Callbacks callbacks, QWidget* parent = nullptr);

    void setValues(std::vector<OfficeInvitation> invitations, UserRole inviteRole, bool inviting);
    const std::vector<OfficeInvitation>& invitations() const { return invitations_; }
    TableBody* body() const { return rows_.body; }
    FieldOutlinedText* emailField() const { return email_; }
    QWidget* form() const { return form_; }
    QWidget* progress() const { return progress_; }
    void askDelete(const OfficeInvitation& invitation);

private:
    // The role drop-down showing `shownRole_`.
    FieldDropDownOptions<UserRole> roleOptions();

    Callbacks callbacks_;
    std::vector<OfficeInvitation> invitations_;
    SectionRows rows_;
    FieldOutlinedText* email_ = nullptr;
    FieldDropDown<UserRole>* role_ = nullptr;
    UserRole shownRole_ = UserRole::receptionist;
    QWidget* form_ = nullptr;
    QWidget* progress_ = nullptr;
};
