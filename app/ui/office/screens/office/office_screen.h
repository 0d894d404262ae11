#pragma once

// The "Praxis" tab: the practice's tabs in the blurred tab-bar layout. Which tabs show follows the
// practice row (rooms), the rights and the role of the person using the device; the tab bar is rebuilt
// only when that set changes, the pages themselves are built once.
//
// "Bearbeiten" (and a double tap on a field) opens the full-page master-data editor with the current
// practice row; the VAT-id field opens it focused there.

#include <functional>
#include <map>
#include <memory>

#include <QList>
#include <QWidget>

#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/office/office_view_model.h"

class AnamnesisFormsSection;
class BankLinkTile;
class EmailDomainTile;
class QuestionnairePinSection;
class AppointmentSettingsSection;
class CalendarSettingsSection;
class DocumentsSection;
class GeneralDocumentsSection;
class MeetingsSection;
class OfficeDetailsSection;
class PracticeSettingsSection;
class QHBoxLayout;
class RolePermissionsSection;
class QVBoxLayout;
class TabBarBlurredLayout;

// The tab keys shown, in order.
QStringList officeTabKeys(const OfficePermissions& permissions, UserRole role, bool roomManagementEnabled);
QString officeTabLabel(const QString& key);
// The settings cards side by side from this width.
constexpr int kOfficeSettingsTwoColumnsFrom = 900;

class OfficeScreen final : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(PageRouteInfo)>;
    struct Pages {
        std::function<QWidget*()> rooms;
        std::function<QWidget*()> leistungen;
        std::function<QWidget*()> accidentInsurers;
        std::function<QWidget*()> history;
        // The practice's mail server card (practice server only), shown to administrators.
        std::function<QWidget*()> mailSettings;
    };

    explicit OfficeScreen(std::shared_ptr<OfficeViewModel> viewModel, Pages pages = {}, QWidget* parent = nullptr);
    ~OfficeScreen() override;

    OfficeViewModel& viewModel() const { return *viewModel_; }
    MeetingsSection* meetingsSection() const { return meetings_; }
    OfficeDetailsSection* detailsSection() const { return details_; }
    AppointmentSettingsSection* appointmentSettings() const { return appointmentSettings_; }
    CalendarSettingsSection* calendarSettings() const { return calendarSettings_; }
    PracticeSettingsSection* practiceSettings() const { return practiceSettings_; }
    GeneralDocumentsSection* generalDocumentsSection() const { return generalDocuments_; }
    EmailDomainTile* emailDomainTile() const { return domainTile_; }
    BankLinkTile* bankLinkTile() const { return bankTile_; }
    QuestionnairePinSection* questionnairePinSection() const { return pinCard_; }
    // Null without a practice server.
    QWidget* mailSettingsCard() const { return mailSettings_; }
    // Built with the tab "Benutzer und Geräte"; null before.
    RolePermissionsSection* rolePermissionsSection() const { return rolePermissions_; }
    // Appends a section under the master data.
    void addSection(QWidget* section);
    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }

    QStringList tabKeys() const { return shownKeys_; }
    TabBarBlurredLayout* tabs() const { return tabs_; }
    // Switches to the tab with that key; false when it is not shown.
    bool showTab(const QString& key);
    QString currentTab() const;
    // How many columns the settings cards stand in.
    int settingsColumns() const { return settingsColumns_; }
    // The inner tab keys of "Dokumente".
    QStringList documentTabKeys() const { return documentKeys_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void rebuildTabs();
    void rebuildDocumentTabs();
    void arrangeSettings(int width);
    void go(PageRouteInfo route);
    void openEditor(std::optional<QString> focusField);
    QWidget* page(const QString& key);
    QWidget* scrolling(QWidget* content);
    void askDiscard();
    void confirmDeleteDocument(const OfficeDocument& document);
    void confirmDeleteForm(const AnamnesisForm& form);
    // The sender-domain and bank-link tiles and the questionnaire PIN card.
    void buildLinks();
    void renderLinks();

    std::shared_ptr<OfficeViewModel> viewModel_;
    Pages pages_;
    Navigate navigate_;
    QVBoxLayout* root_ = nullptr;
    TabBarBlurredLayout* tabs_ = nullptr;
    QStringList shownKeys_;
    std::map<QString, QWidget*> pageWidgets_;
    QVBoxLayout* sections_ = nullptr;
    MeetingsSection* meetings_ = nullptr;
    OfficeDetailsSection* details_ = nullptr;
    QWidget* editButton_ = nullptr;
    QWidget* settingsHost_ = nullptr;
    QHBoxLayout* settingsRow_ = nullptr;
    QVBoxLayout* settingsLeft_ = nullptr;
    QVBoxLayout* settingsRight_ = nullptr;
    int settingsColumns_ = 0;
    AppointmentSettingsSection* appointmentSettings_ = nullptr;
    CalendarSettingsSection* calendarSettings_ = nullptr;
    PracticeSettingsSection* practiceSettings_ = nullptr;
    QWidget* documentsPage_ = nullptr;
    QVBoxLayout* documentsLayout_ = nullptr;
    TabBarBlurredLayout* documentTabs_ = nullptr;
    QStringList documentKeys_;
    GeneralDocumentsSection* generalDocuments_ = nullptr;
    DocumentsSection* consentDocuments_ = nullptr;
    AnamnesisFormsSection* forms_ = nullptr;
    std::map<QString, QWidget*> documentPages_;
    // The content layouts of the document pages, inset below the inner tab bar.
    QList<QVBoxLayout*> documentPageLayouts_;
    bool askingDiscard_ = false;
    EmailDomainTile* domainTile_ = nullptr;
    BankLinkTile* bankTile_ = nullptr;
    QuestionnairePinSection* pinCard_ = nullptr;
    QWidget* mailSettings_ = nullptr;
    // The tab "Benutzer und Geräte": its sections in one column, the rights last.
    QWidget* usersPage();
    void showRights();
    RolePermissionsSection* rolePermissions_ = nullptr;
};
